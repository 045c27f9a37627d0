// The sound's playback through SDL's disk driver: what reaches the "device" is the
// range asked for, sample for sample, with the recorder's volume.
#include "common/TestDirs.h"
#include "platform/Wait.h"
#include "recorder/RecorderSound.h"
#include "recorder/SoundRecorder.h"
#include "waveeditor/WaveDocument.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(RecorderPlayback, TheDiskDriverReceivesExactlyTheRange)
{
    TestDir dir;
    const QString out = dir.file("device.raw");
    // Before SDL starts in this process.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(out));
    qputenv("SDL_DISKAUDIODELAY", "1");

    SoundRecorder rec;
    RecorderSound *s = rec.RecordedSound();
    // One second whose every sample is non-zero and differs from its neighbours.
    std::vector<int16_t> clip(44100 * 2);
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = int16_t(1000 + int(i % 20000));
    WaveDocument::setClipboard(44100, 2, clip);
    rec.SetLoadMode(1);
    ASSERT_EQ(rec.PasteSoundFromClipboard(44100, 2, 16, QString()), 0);
    ASSERT_TRUE(platform::waitUntil([s] { return !s->busy(); }, 10000));

    QSignalSpy started(&rec, &SoundRecorder::PlaybackStarted), done(&rec, &SoundRecorder::PlaybackDone);
    s->PlayRange(250, 500);
    ASSERT_EQ(started.count(), 1);
    ASSERT_TRUE(platform::waitUntil([&done] { return done.count() == 1; }, 10000));
    platform::waitFor(100);
    s->StopSound();

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto *p = reinterpret_cast<const int16_t *>(bytes.constData());
    const size_t n = size_t(bytes.size()) / 2;
    size_t first = 0;
    while (first < n && p[first] == 0) ++first;
    size_t last = n;
    while (last > first && p[last - 1] == 0) --last;
    const int64_t a = WaveDocument::msToFrames(250, 44100), b = WaveDocument::msToFrames(500, 44100);
    ASSERT_EQ(int64_t(last - first), (b - a) * 2);
    EXPECT_TRUE(std::equal(p + first, p + last, clip.begin() + a * 2));

    // An edit while playing stops playback and says so, as FreeSound does.
    QSignalSpy stopped(&rec, &SoundRecorder::PlaybackStopped);
    s->PlayRange(0, -1);
    ASSERT_EQ(s->DeleteRange(0, 100), 0);
    EXPECT_EQ(stopped.count(), 1);
    ASSERT_TRUE(platform::waitUntil([s] { return !s->busy(); }, 10000));
    s->PlayRange(0, -1);
    s->FreeSound();
    EXPECT_EQ(stopped.count(), 2);
}
