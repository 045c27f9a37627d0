#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
QString makeAudio(const TestDir &dir, const QString &name)
{
    const QString path = dir.file(name);
    int rc = -1;
    runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-y", path}, &rc);
    return rc == 0 ? path : QString();
}
} // namespace

TEST(TagHolder, WritesAndReadsBack)
{
    TestDir dir;
    for (const char *name : {"a.mp3", "b.ogg", "c.flac"}) {
        SCOPED_TRACE(name);
        const QString file = makeAudio(dir, name);
        ASSERT_FALSE(file.isEmpty());
        TagHolder *h = TagHolder::instance();
        h->Clear();
        h->HolderTitle = "Título";
        h->HolderArtist = "Artist";
        h->HolderAlbum = "Album";
        h->HolderYear = "1999";
        h->HolderTrack = 7;
        h->HolderGenreIndex = 17; // "Rock"
        ASSERT_TRUE(h->WriteTagFile(file));
        h->Clear();
        ASSERT_TRUE(h->ReadTagFile(file));
        EXPECT_EQ(h->HolderTitle, "Título");
        EXPECT_EQ(h->HolderAlbum, "Album");
        EXPECT_EQ(h->HolderYear, "1999");
        EXPECT_EQ(h->HolderTrack, 7);
        EXPECT_EQ(h->HolderGenre, "Rock");
        // An independent reader sees the same title.
        const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=title:stream_tags=title",
                                                     "-of", "default=nw=1:nk=1", file});
        EXPECT_TRUE(QString::fromUtf8(probe).contains("Título"));
    }
    EXPECT_FALSE(TagHolder::instance()->ReadTagFile(dir.file("none.mp3")));
}

TEST(TagAttributes, NamesEventsAndEdits)
{
    TestDir dir;
    const QString file = makeAudio(dir, "song.mp3");
    ASSERT_FALSE(file.isEmpty());
    TagAttributes tags;
    tags.setFileName(file);
    tags.AddAttribute("Title", "One");
    tags.AddAttribute("WM/AlbumTitle", "Two");
    tags.AddAttribute("WM/Lyrics", "la la");
    ASSERT_TRUE(tags.Save());

    QSignalSpy spy(&tags, &TagAttributes::ReadTags);
    ASSERT_TRUE(tags.setFileName(file));
    QStringList seen;
    for (const QList<QVariant> &args : spy)
        seen << args[0].toString() + '=' + args[1].toString();
    EXPECT_TRUE(seen.contains("Title=One"));
    EXPECT_TRUE(seen.contains("WM/AlbumTitle=Two"));
    EXPECT_TRUE(seen.contains("WM/Lyrics=la la"));

    tags.DeleteAttribute("WM/AlbumTitle");
    ASSERT_TRUE(tags.Save());
    tags.setFileName(file);
    EXPECT_TRUE(tags.attribute("WM/AlbumTitle").isEmpty());
    EXPECT_EQ(tags.attribute("title"), "One");
    EXPECT_FALSE(tags.setFileName(dir.file("missing.mp3")));
}
