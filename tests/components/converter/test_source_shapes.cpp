// Sources as other programs write them: lame, flac, oggenc and ffmpeg files, a FLAC
// written to a pipe (no length stated), an Ogg stream recording (no end flag), each
// with the tags programs append after the audio. A whole one converts to what the
// ffmpeg command decodes of it; one cut short or overwritten in its middle fails as
// damaged.
#include "components/converter/ConvTestUtil.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"

#include "common/MediaFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace convtest;

namespace {

const QString kServer = WL_BIN_DIR "/wavelorn-converter";

// Appends what taggers put after the audio, in the order given: "v1" (ID3v1), "lyrics3"
// (a Lyrics3 v2 block), "ape" (an APEv2 tag by mutagen with a front cover whose bytes
// hold MPEG and FLAC frame syncs), "id3foot" (an ID3v2.4 tag with a footer); "noeos"
// clears the end flag of an Ogg stream's last page, as a recording that was stopped.
const char *kTail = R"(
import struct, sys
from mutagen.apev2 import APEv2, APEValue, BINARY
path = sys.argv[1]
def syncsafe(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
for kind in sys.argv[2:]:
    if kind == 'ape':
        cover = b'\xff\xd8\xff\xe0' + bytes(range(256)) * 16 + b'\xff\xfb\x90\x64' * 64 + b'\xff\xf8\xc9\x18' * 64 + b'\xff\xd9'
        t = APEv2()
        t['Title'] = 'Whole'
        t['Cover Art (Front)'] = APEValue(b'front.jpg\0' + cover, BINARY)
        t.save(path)
        continue
    if kind == 'noeos':
        from mutagen.ogg import OggPage
        with open(path, 'rb') as f:
            pages = []
            while True:
                try:
                    pages.append(OggPage(f))
                except EOFError:
                    break
        assert pages[-1].last
        pages[-1].last = False
        with open(path, 'wb') as f:
            f.write(b''.join(p.write() for p in pages))
        continue
    if kind == 'v1':
        add = b'TAG' + b'Whole'.ljust(30, b'\0') + b'Tagger'.ljust(30, b'\0') + b'Album'.ljust(30, b'\0') + b'2001' + b'\0' * 30 + b'\x0c'
    elif kind == 'lyrics3':
        fields = b''.join(k + b'%05d' % len(v) + v for k, v in
                          ((b'IND', b'00'), (b'ETT', b'A title that is well over thirty characters long'), (b'EAR', b'Somebody')))
        body = b'LYRICSBEGIN' + fields
        add = body + b'%06d' % len(body) + b'LYRICS200'
    elif kind == 'id3foot':
        frame = b'TIT2' + syncsafe(6) + b'\0\0' + b'\x03Whole'
        add = b'ID3\x04\x00\x10' + syncsafe(len(frame)) + frame + b'3DI\x04\x00\x10' + syncsafe(len(frame))
    else:
        sys.exit('unknown kind ' + kind)
    with open(path, 'ab') as f:
        f.write(add)
)";

using Make = std::function<bool(const QString &wav, const QString &to)>;

bool tool(const QString &program, const QStringList &args)
{
    int rc = -1;
    runTool(program, args, &rc);
    return rc == 0;
}

Make ffmpeg(const QStringList &codec)
{
    return [codec](const QString &wav, const QString &to) {
        return tool("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + codec + QStringList{to});
    };
}

Make command(const QString &program, const QStringList &before, const QStringList &after = {})
{
    return [=](const QString &wav, const QString &to) { return tool(program, before + QStringList{wav} + after + QStringList{to}); };
}

// A FLAC file written to a pipe from raw samples: its STREAMINFO states 0 samples.
bool flacFromPipe(const QString &wav, const QString &to)
{
    return tool("bash", {"-c", "set -o pipefail; sox \"$1\" -t raw - | flac -s --force-raw-format --endian=little "
                               "--sign=signed --channels=2 --bps=16 --sample-rate=44100 -c - > \"$2\"",
                         "flac", wav, to}) &&
           runTool("metaflac", {"--show-total-samples", to}).trimmed() == "0";
}

bool tail(const QString &path, const QStringList &kinds)
{
    bool ok = false;
    media::runPython(kTail, QStringList{path} + kinds, &ok);
    return ok;
}

// Random bytes (never 0xFF, so no frame sync) over an eighth of the file at its middle,
// at most 64 KiB.
bool garbleMiddle(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray b = f.readAll();
    QRandomGenerator random(81);
    const qsizetype size = std::min<qsizetype>(64 * 1024, b.size() / 8);
    for (qsizetype i = b.size() / 2 - size / 2; i < b.size() / 2 + size / 2; ++i) b[i] = char(random.bounded(255));
    return f.seek(0) && f.write(b) == b.size();
}

bool cut(const QString &path, int percent)
{
    QFile f(path);
    return f.resize(f.size() * percent / 100);
}

// Seconds of audio the ffmpeg command decodes from a file.
double ffmpegSeconds(const QString &path)
{
    return double(runTool("ffmpeg", {"-v", "quiet", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"}).size()) /
           (4.0 * 44100);
}

class SourceShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        conv.setServerPath(kServer);
        QObject::connect(&conv, &AudioConverter::ConvertBlock, [this](int p) { done = p == 100; });
        QObject::connect(&conv, &AudioConverter::Error, [this](int c) { error = c; });
        conv.SetPCMFormat(44100, 2, 16);
        wav = dir.file("tone.wav");
        ASSERT_TRUE(writeSineWav(wav, 44100, 2, 4.0));
    }

    // Decodes source to a WAV file; 0 or the Error code.
    int decode(const QString &source, const QString &to)
    {
        done = false;
        error = -1;
        conv.DecodeToPCM(source, to);
        if (!platform::waitUntil([this] { return done || error >= 0; }, 120000, 10)) return -2;
        return error >= 0 ? error : 0;
    }

    TestDir dir;
    AudioConverter conv;
    QString wav;
    bool done = false;
    int error = -1;
};

} // namespace

TEST_F(SourceShapes, WholeFilesConvertWhateverFollowsTheirAudioAndDamagedOnesFail)
{
    struct Base {
        const char *name, *ext;
        Make make;
        QStringList after;   // done to the whole file before any row
    };
    const Base bases[] = {
        {"lame-cbr", "mp3", command("lame", {"--quiet", "-b", "128"})},            // with its Info frame
        {"lame-vbr", "mp3", command("lame", {"--quiet", "-V", "2"})},              // with its Xing frame
        {"lame-no-xing", "mp3", command("lame", {"--quiet", "-t", "-b", "128"})},  // states no length
        {"ffmpeg", "mp2", ffmpeg({"-c:a", "mp2"})},                                // states no length
        {"flac", "flac", command("flac", {"-s", "-f"}, {"-o"})},
        {"flac-pipe", "flac", flacFromPipe},
        {"ffmpeg", "wv", ffmpeg({"-c:a", "wavpack"})},
        {"oggenc", "ogg", command("oggenc", {"-Q"}, {"-o"})},
        {"ffmpeg", "opus", ffmpeg({"-c:a", "libopus"})},
        {"recording", "ogg", command("oggenc", {"-Q"}, {"-o"}), {"noeos"}},
        {"recording", "opus", ffmpeg({"-c:a", "libopus"}), {"noeos"}},
    };
    struct Row {
        const char *name;
        QStringList tails;
        std::function<bool(const QString &)> damage;   // null: the file is whole
    };
    const Row rows[] = {
        {"whole", {}, nullptr},
        {"id3v1", {"v1"}, nullptr},
        {"lyrics3-id3v1", {"lyrics3", "v1"}, nullptr},
        {"ape-cover-id3v1", {"ape", "v1"}, nullptr},
        {"id3v2-footer", {"id3foot"}, nullptr},
        {"cut-2", {}, [](const QString &p) { return cut(p, 98); }},
        {"garbage-middle", {}, garbleMiddle},
    };
    for (const Base &b : bases) {
        const QString whole = dir.file(QStringLiteral("%1.%2").arg(b.name, b.ext));
        ASSERT_TRUE(b.make(wav, whole)) << b.name << "." << b.ext;
        if (!b.after.isEmpty()) ASSERT_TRUE(tail(whole, b.after));
        for (const Row &r : rows) {
            SCOPED_TRACE(QStringLiteral("%1.%2 %3").arg(b.name, b.ext, r.name).toStdString());
            const QString source = dir.file(QStringLiteral("%1-%2.%3").arg(b.name, r.name, b.ext));
            QFile::remove(source);
            ASSERT_TRUE(QFile::copy(whole, source));
            if (!r.tails.isEmpty()) ASSERT_TRUE(tail(source, r.tails));
            if (r.damage) ASSERT_TRUE(r.damage(source));
            const QString out = source + ".wav";
            const int code = decode(source, out);
            if (r.damage) {
                EXPECT_EQ(code, conv::SourceDamaged) << conv.lastErrorText().toStdString();
                EXPECT_FALSE(QFile::exists(out));
                continue;
            }
            EXPECT_EQ(code, 0) << conv.lastErrorText().toStdString();
            if (code != 0) continue;
            const double seconds = runTool("soxi", {"-D", out}).trimmed().toDouble();
            EXPECT_NEAR(seconds, ffmpegSeconds(source), 0.005);
            // What follows the audio adds nothing to it (the ffmpeg command keeps an MP3
            // file's padding when an APE tag follows it: 24 ms).
            EXPECT_NEAR(seconds, ffmpegSeconds(whole), 0.03);
        }
    }
}
