// Playback of the wave-editor document through SDL's disk driver: what would
// be heard is compared with the document.
#include "common/Deadlines.h"
#include "waveeditor/WaveDocument.h"

#include "WaveFixtures.h"
#include "common/TestDirs.h"
#include "platform/Wait.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wavetest;

namespace {

class WavePlayback : public ::testing::Test {
protected:
    TestDir dir;
    QString heard;
    void SetUp() override
    {
        heard = dir.file("heard.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(heard));
        qputenv("SDL_DISKAUDIODELAY", "0");
    }
    void TearDown() override { qputenv("SDL_AUDIODRIVER", "dummy"); }

    // The document's samples, as the bytes the device was given.
    static QByteArray bytes(const std::vector<int16_t> &s)
    {
        return QByteArray(reinterpret_cast<const char *>(s.data()), qsizetype(s.size() * 2));
    }
};

} // namespace

TEST_F(WavePlayback, PlaysTheDocumentOrItsSelectionAndSaysWhenDone)
{
    const auto s = sine(20000, 440, 12000);
    ASSERT_TRUE(writeFile(dir.file("in.wav"), wavBytes(44100, 2, s)));
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection);
        QFile::remove(heard);
        WaveDocument doc;
        ASSERT_TRUE(doc.OpenFile(dir.file("in.wav")));
        if (selection) {
            doc.setSelectionStart(5000);
            doc.setSelectionEnd(9000);
            doc.setSelectionActive(true);
        }
        QSignalSpy done(&doc, &WaveDocument::WavePlaybackDone);
        QSignalSpy state(&doc, &WaveDocument::StateChanged);
        QSignalSpy levels(&doc, &WaveDocument::OutputLevel);
        ASSERT_TRUE(doc.StartPlayback());
        EXPECT_EQ(doc.playState(), WaveDocument::PlayState::Playing);
        ASSERT_TRUE(platform::waitUntil([&] { return done.count() > 0; }, 10000));
        EXPECT_EQ(doc.playState(), WaveDocument::PlayState::Stopped);
        EXPECT_EQ(state.count(), 2);
        EXPECT_GT(levels.count(), 0);
        const auto played = selection ? doc.samples(5000, 4000) : doc.samples();
        EXPECT_EQ(doc.CurrentPosition(), selection ? 9000 : 20000);
        const QByteArray out = readFile(heard);
        // The disk driver writes what it was given, once and whole. SDL writes silence
        // while the device waits to start (longer on a busy machine) and after the end.
        const QByteArray expect = bytes(played);
        const qsizetype at = out.indexOf(expect);
        ASSERT_GE(at, 0);
        EXPECT_EQ(out.left(at), QByteArray(at, '\0'));
        const qsizetype after = at + expect.size();
        EXPECT_EQ(out.mid(after), QByteArray(out.size() - after, '\0'));
    }
}

TEST_F(WavePlayback, PauseResumeStopAndAnEditStopsPlayback)
{
    // Ten seconds, written to the device at the real pace so there is time to pause.
    qputenv("SDL_DISKAUDIODELAY", "20");
    WaveDocument doc;
    ASSERT_TRUE(doc.NewDocument(44100, 2));
    ASSERT_TRUE(doc.InsertSilenceMs(10000));
    doc.setSelectionActive(false);
    doc.setSelectionStart(0);
    QSignalSpy state(&doc, &WaveDocument::StateChanged);
    QSignalSpy done(&doc, &WaveDocument::WavePlaybackDone);
    ASSERT_TRUE(doc.StartPlayback());
    ASSERT_TRUE(platform::waitUntil([&] { return doc.CurrentPosition() > 0; }, kHangMs));
    doc.PausePlayback();
    EXPECT_EQ(doc.playState(), WaveDocument::PlayState::Paused);
    const int64_t at = doc.CurrentPosition();
    platform::waitUntil([] { return false; }, 100);
    EXPECT_EQ(doc.CurrentPosition(), at);
    doc.ResumePlayback();
    EXPECT_EQ(doc.playState(), WaveDocument::PlayState::Playing);
    ASSERT_TRUE(doc.Amplify(50));   // an edit stops playback first
    EXPECT_EQ(doc.playState(), WaveDocument::PlayState::Stopped);
    EXPECT_EQ(state.count(), 4);
    EXPECT_EQ(done.count(), 0);
    // Nothing to play: refused.
    ASSERT_TRUE(doc.NewDocument(44100, 2));
    EXPECT_FALSE(doc.StartPlayback());
}

TEST_F(WavePlayback, ALoopedSelectionRepeatsWithoutAGapUntilItIsCleared)
{
    const auto s = sine(20000, 440, 12000);
    ASSERT_TRUE(writeFile(dir.file("in.wav"), wavBytes(44100, 2, s)));
    // At the real pace, so that several passes play before the selection is cleared.
    qputenv("SDL_DISKAUDIODELAY", "10");
    WaveDocument doc;
    ASSERT_TRUE(doc.OpenFile(dir.file("in.wav")));
    doc.setLoopSelection(true);
    doc.setSelectionStart(5000);
    doc.setSelectionEnd(6000);   // shorter than one device buffer: the wrap falls inside one
    doc.setSelectionActive(true);
    QSignalSpy done(&doc, &WaveDocument::WavePlaybackDone);
    ASSERT_TRUE(doc.StartPlayback());
    ASSERT_TRUE(platform::waitUntil([&] { return QFileInfo(heard).size() > 4 * 1000 * 4 * 3; }, 10000));
    EXPECT_EQ(done.count(), 0);
    doc.setSelectionActive(false);   // the pass in hand ends it
    ASSERT_TRUE(platform::waitUntil([&] { return done.count() > 0; }, 10000));

    const QByteArray out = readFile(heard);
    const QByteArray pass = bytes(doc.samples(5000, 1000));
    qsizetype at = out.indexOf(pass);
    ASSERT_GE(at, 0);
    int passes = 0;
    while (out.mid(at, pass.size()) == pass) {
        ++passes;
        at += pass.size();
    }
    EXPECT_GE(passes, 3);
    // After the last pass only the device's trailing silence.
    EXPECT_EQ(out.mid(at), QByteArray(out.size() - at, '\0'));
}
