// Sources that state no length (FLAC and WavPack written to a pipe, ADTS, an MP3 without a
// Xing frame), by how they end: whole; whole and followed by far more bytes than any tag
// (20 MiB of zeros or junk after ten minutes of WavPack, 40 MiB of zeros after an MP3, 20
// MiB of zeros after an Ogg Vorbis file);
// cut to a third; the last 30 % zeroed in place (a download stopped at 70 %); cut by half
// of its frames and followed by bytes. Each converts to what the ffmpeg command decodes of
// it, and one whose end was left out says so in words that never claim one frame was lost.
#include "components/converter/ConvTestUtil.h"
#include "components/converter/DecodeFixture.h"
#include "converter/AudioConvert.h"
#include "platform/AudioLayout.h"
#include "platform/Wait.h"

#include "common/AudioShapes.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace convtest;

namespace {


bool sh(const QString &script, const QStringList &args)
{
    int rc = -1;
    runTool("bash", QStringList{"-c", "set -o pipefail; " + script, "sh"} + args, &rc, 300000);
    return rc == 0;
}

// Stereo 16-bit at 44.1 kHz of `seconds`: a tone under quiet noise, so that the codecs
// keep a few hundred kbit/s of it.
QString lavfi(int seconds)
{
    return QStringLiteral("ffmpeg -v error -f lavfi -i sine=f=440:d=%1 -f lavfi -i anoisesrc=d=%1:a=0.05 "
                          "-filter_complex amerge -ac 2 -ar 44100")
        .arg(seconds);
}

// Sample frames at 44.1 kHz stereo the ffmpeg command decodes of path.
int64_t ffmpegFrames(const QString &path)
{
    const QByteArray n = runTool("bash", {"-c", "ffmpeg -v quiet -i \"$1\" -f s16le -ac 2 -ar 44100 - | wc -c", "sh", path},
                                 nullptr, 300000);
    return n.trimmed().toLongLong() / 4;
}

enum class Cut {
    Whole,
    Third,          // cut to its first third
    ZeroedEnd,      // its last 30 % zeroed in place
    HalfAndBytes,   // cut in the middle of the file (of a frame), 256 KiB of random bytes after
};
enum class After { Nothing, Zeros20M, Junk20M, Zeros40M };

using UnknownEnds = DecodeFixture;

} // namespace

TEST_F(UnknownEnds, AnEndLeftOutIsNamedAsCutByAnUnknownAmountAndBytesAfterTheAudioAreNone)
{
    struct Source {
        const char *name;
        int seconds;
        QString make;   // $1: the file to make
    };
    const Source sources[] = {
        {"pipe.flac", 30,
         lavfi(30) + " -f s16le - | flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                     "--sample-rate=44100 -c - > \"$1\""},
        {"pipe.wv", 30, lavfi(30) + " -c:a wavpack -f wv - | cat > \"$1\""},
        {"ffmpeg.aac", 30, lavfi(30) + " -c:a aac -b:a 128k -f adts \"$1\""},
        // Ten minutes, for what follows to weigh against the audio as it does in a song.
        {"long-pipe.wv", 600, lavfi(600) + " -c:a wavpack -f wv - | cat > \"$1\""},
        {"cbr.mp3", 60, lavfi(60) + " -f wav - | lame --quiet -t -b 128 - \"$1\""},
        // Its last page states its length; what follows it is passed the same way.
        {"ffmpeg.ogg", 60, lavfi(60) + " -c:a libvorbis -f ogg \"$1\""},
    };
    struct Row {
        const char *source;
        Cut cut;
        After after;
        // Converts up to its last whole frame, so named; else whole. An ADTS frame carries
        // no checksum: one cut and ending among other bytes may decode as it stands, and
        // converts unnamed then (a whole frame followed by bytes reads the same).
        bool endLeftOut;
        bool unnamedToo = false;
    };
    const Row rows[] = {
        {"pipe.flac", Cut::Whole, After::Nothing, false},
        {"pipe.flac", Cut::Third, After::Nothing, true},
        {"pipe.flac", Cut::ZeroedEnd, After::Nothing, true},
        {"pipe.wv", Cut::Whole, After::Nothing, false},
        {"pipe.wv", Cut::HalfAndBytes, After::Nothing, true},
        {"ffmpeg.aac", Cut::Whole, After::Nothing, false},
        {"ffmpeg.aac", Cut::HalfAndBytes, After::Nothing, true, true},
        {"long-pipe.wv", Cut::Whole, After::Zeros20M, false},
        {"long-pipe.wv", Cut::Whole, After::Junk20M, false},
        {"cbr.mp3", Cut::Whole, After::Zeros40M, false},
        {"ffmpeg.ogg", Cut::Whole, After::Zeros20M, false},
    };
    for (const Source &s : sources) {
        bool used = false;
        for (const Row &r : rows) used = used || QLatin1String(r.source) == QLatin1String(s.name);
        ASSERT_TRUE(used) << s.name;
        ASSERT_TRUE(sh(s.make, {dir.file(QStringLiteral("whole-%1").arg(s.name))})) << s.name;
    }
    for (const Row &r : rows) {
        const QString whole = dir.file(QStringLiteral("whole-%1").arg(r.source));
        const QString path = dir.file(QStringLiteral("%1-%2-%3").arg(int(r.cut)).arg(int(r.after)).arg(r.source));
        SCOPED_TRACE(path.toStdString());
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray b = in.readAll();
        const qint64 size = b.size();
        switch (r.cut) {
        case Cut::Whole: break;
        case Cut::Third: b.truncate(size / 3); break;
        case Cut::ZeroedEnd: b.replace(size - size * 3 / 10, size * 3 / 10, QByteArray(size * 3 / 10, '\0')); break;
        case Cut::HalfAndBytes: b = b.left(size / 2) + shapes::junkBytes(256 << 10, 7); break;
        }
        switch (r.after) {
        case After::Nothing: break;
        case After::Zeros20M: b += QByteArray(20 << 20, '\0'); break;
        case After::Junk20M: b += shapes::junkBytes(20 << 20, 11); break;
        case After::Zeros40M: b += QByteArray(40 << 20, '\0'); break;
        }
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(b) == b.size());
        }
        b.clear();
        const QList<shapes::Packet> packets = shapes::packets(whole);
        ASSERT_FALSE(packets.isEmpty());
        // The finder ends a whole one's audio where it ends in the file alone, whatever follows.
        if (r.cut == Cut::Whole) {
            EXPECT_EQ(platform::audio::find(path.toStdString()).audioEnd, platform::audio::find(whole.toStdString()).audioEnd);
        }
        const QString wav = path + ".wav";
        const int code = decode(path, wav);
        ASSERT_EQ(code, 0) << conv.lastErrorText().toStdString();
        const int64_t frames = runTool("soxi", {"-s", wav}).trimmed().toLongLong();
        QFile::remove(wav);
        // The most a frame of it holds (and the decoder's delay), in sample frames.
        const int64_t frame = int64_t(1.5 * ffmpegFrames(whole) / packets.size()) + 2048;
        if (r.endLeftOut) {
            if (!r.unnamedToo || !conv.lastNote().isEmpty()) {
                EXPECT_EQ(conv.lastNote(), QString::fromLatin1(conv::EndCutShort));
            }
            // What the ffmpeg command decodes of it, less the frame it decodes in part or
            // as noise at most; never more.
            const int64_t ffmpeg = ffmpegFrames(path);
            EXPECT_LE(frames, ffmpeg + 2048);
            EXPECT_GE(frames, ffmpeg - frame);
        } else {
            EXPECT_EQ(conv.lastNote(), QString());
            EXPECT_NEAR(double(frames), double(ffmpegFrames(whole)), 0.005 * 44100);
        }
        QFile::remove(path);
    }
}
