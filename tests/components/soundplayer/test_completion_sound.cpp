/*
 * Plays a small generated WAV through CompletionSound and checks what it reports. SDL's driver is
 * chosen through environment variables, so no sound card is needed. Each command's outcome is read
 * from Error afterwards, with 0 for success.
 */
#include "common/TestDirs.h"
#include "soundplayer/CompletionSound.h"
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// A short 16-bit stereo WAV of a sine-free ramp.
void writeWav(const QString &path, int rate, int frames)
{
    QByteArray data;
    for (int i = 0; i < frames * 2; ++i) {
        // Values run from -10000 to 9999 and then wrap, so they stay within 16 bits.
        qint16 s = qToLittleEndian<qint16>(qint16((i * 37) % 20000 - 10000));
        data.append(reinterpret_cast<const char *>(&s), 2);
    }
    auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // The 36 counts "WAVE" (4), the whole fmt chunk (24) and the data chunk's header (8); a frame
    // is 2 channels of 2 bytes, hence 4.
    QByteArray wav = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(rate) +
                     u32(rate * 4) + u16(4) + u16(16) + "data" + u32(data.size()) + data;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(wav);
}
} // namespace

TEST(CompletionSound, PlaysAWavFileToTheEnd)
{
    TestDir dir;
    // The disk driver writes what would be heard to a file.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", dir.file("heard.raw").toLocal8Bit());
    writeWav(dir.file("Complete.wav"), 22050, 22050 / 5);

    CompletionSound mm;
    mm.Notify = true;
    mm.Wait = true;
    mm.DeviceType = "WaveAudio";
    mm.FileName = dir.file("Complete.wav");
    QSignalSpy done(&mm, &CompletionSound::done);
    mm.Command("Open");
    ASSERT_EQ(mm.Error, 0) << mm.ErrorMessage.toStdString();
    // In milliseconds: 4410 frames at 22050 Hz last 0.2 s.
    EXPECT_EQ(mm.Length(), 200);
    mm.From = 0;
    mm.Command("Play");
    EXPECT_EQ(mm.Error, 0);
    // No event loop runs here, so with Wait set the signal must come before Command returns.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(mm.mode(), CompletionSound::Mode::Open);
    mm.Command("Close");
    EXPECT_EQ(mm.mode(), CompletionSound::Mode::NotOpen);
    EXPECT_GT(QFile(dir.file("heard.raw")).size(), 0);
}

TEST(CompletionSound, FailuresAreReportedNotThrown)
{
    TestDir dir;
    qputenv("SDL_AUDIODRIVER", "dummy");
    CompletionSound mm;
    mm.Command("Play");
    EXPECT_EQ(mm.Error, 5); // nothing open
    mm.FileName = dir.file("missing.wav");
    mm.Command("Open");
    EXPECT_EQ(mm.Error, 3);
    QFile f(dir.file("bad.wav"));
    f.open(QIODevice::WriteOnly);
    // The length is explicit because the text holds zero bytes: without it the write would stop
    // after 5 bytes.
    f.write("RIFF\x10\0\0\0WAVEjunk", 16);
    f.close();
    mm.FileName = dir.file("bad.wav");
    mm.Command("Open");
    EXPECT_EQ(mm.Error, 3);
    // The 1 must replace the 3 left by the failed Open.
    mm.Command("Rewind");
    EXPECT_EQ(mm.Error, 1);
    mm.Command("Close"); // closing what is not open is fine
    EXPECT_EQ(mm.Error, 0);
}
