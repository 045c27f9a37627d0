#include "platform/Paths.h"
#include "platform/Wait.h"
#include <QTimer>
#include <gtest/gtest.h>

TEST(Paths, NamesFromPaths)
{
    struct Case { const char *path, *display, *type, *title; };
    const Case cases[] = {
        {"/music/Song.mp3", "Song.mp3", "MP3", "Song"},
        {"/music/Track.flac", "Track.flac", "LAC", "Track."},
        {"C:\\My Media\\a.wav", "a.wav", "WAV", "a"},
        {"noext", "noext", "EXT", "n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::displayName(c.path), c.display) << c.path;
        EXPECT_EQ(platform::fileType(c.path), c.type) << c.path;
        EXPECT_EQ(platform::titleOf(c.path), c.title) << c.path;
    }
    EXPECT_EQ(platform::extension("/a.b/c"), "");
    EXPECT_EQ(platform::extension("/a/c.Flac"), "FLAC");
}

TEST(Wait, ReturnsWhenTimerSetsFlag)
{
    bool flag = false;
    QTimer::singleShot(30, [&] { flag = true; });
    EXPECT_TRUE(platform::waitUntil([&] { return flag; }, 30000));
    EXPECT_FALSE(platform::waitUntil([] { return false; }, 20));
}
