// Discavel's own Monkey's Audio compressor, where the Monkey's Audio library is
// missing: every level decodes with FFmpeg to exactly the source, mono and stereo, short
// and across frames; the header and tag as mutagen reads them; the formats it leaves to
// the library.
#include "EncoderFixtures.h"
#include "common/TestDirs.h"
#include "discavel/DiscavelError.h"
#include "discavel/encoders/EncoderAPE.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

quint16 le16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// What makes a lossless coder slip: tones under noise, silence, full-scale square waves
// (the largest side channel and residuals: escape codes, predictor sums past 32 bits) and
// single-sample clicks, each for a while, over and over.
QByteArray hardPcm(int frames, int channels)
{
    QByteArray pcm = tonePcm(frames, channels);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    quint32 noise = 1;
    for (int i = 0; i < frames; ++i) {
        const int part = i / 3000 % 5;
        for (int c = 0; c < channels; ++c) {
            qint16 &v = s[i * channels + c];
            noise = noise * 1664525u + 1013904223u;
            const int jitter = int(noise >> 22) - 512;
            if (part == 1)
                v = qint16(qBound(-32768, v + jitter, 32767));
            else if (part == 2)
                v = 0;
            else if (part == 3)
                v = (i / (7 + c)) % 2 ? qint16(32767) : qint16(-32768);
            else if (part == 4 && i % 500 == 0)
                v = c ? qint16(-32768) : qint16(32767);
        }
    }
    return pcm;
}

} // namespace

TEST(EncoderApe, OwnCompressorDecodesToTheSourceAtEveryLevel)
{
    void *real = dlopen(EncoderAPE::LibraryName, RTLD_NOW);
    ASSERT_EQ(real, nullptr) << "this test runs where the Monkey's Audio library is not installed";
    TestDir dir;
    // 20 s spans three frames and a short last one, 10 s two; 1000 blocks is less than
    // one Encode.
    const struct {
        int frames, channels, rate;
    } sources[] = {{20 * 44100, 2, 44100}, {10 * 44100, 1, 44100}, {1000, 2, 44100}, {1000, 1, 48000}};
    for (const auto &src : sources) {
        const QByteArray pcm = hardPcm(src.frames, src.channels);
        for (qint32 level : {1000, 2000, 3000, 4000, 5000}) {
            SCOPED_TRACE(QString("%1 blocks, %2 channels, level %3").arg(src.frames).arg(src.channels).arg(level).toStdString());
            EncoderAPE ape;
            ape.setCompressionLevel(level);
            const QString path = dir.file(QString("%1-%2-%3.ape").arg(src.frames).arg(src.channels).arg(level));
            const EncodeRun run = encode(ape, path, pcm, src.rate, src.channels);
            ASSERT_EQ(run.init, 0);
            EXPECT_EQ(run.blockSize, 8192);
            EXPECT_EQ(run.encodes, QList<qint32>(run.encodes.size(), 0));
            EXPECT_EQ(run.deinit, 0);
            if (level == 1000) { // the header is the same at every level but for the level
                const QJsonObject stream = probeStream(path);
                EXPECT_EQ(stream["codec_name"].toString(), "ape");
                EXPECT_EQ(stream["channels"].toInt(), src.channels);
                EXPECT_EQ(stream["sample_rate"].toString(), QString::number(src.rate));
            }
            EXPECT_TRUE(decode(path) == pcm) << "decoded samples differ";
            const QByteArray file = readFile(path);
            EXPECT_EQ(le16(file, 4), 3990);                       // file version
            EXPECT_EQ(le16(file, 52), level);                     // compression level
            EXPECT_EQ(file.right(ape.TagBytes().size()), ape.TagBytes()); // the tag right behind the audio
        }
    }
}

TEST(EncoderApe, OwnCompressorFileAsOtherReadersSeeIt)
{
    TestDir dir;
    // Blocks split across Encode calls at odd byte counts, as a converter may hand them.
    const QByteArray pcm = hardPcm(30000, 2);
    EncoderAPE ape; // no level set: normal
    ape.setArtist("Artist");
    ape.setAlbum("Album");
    ape.setTitle(QString::fromUtf8("Tïtle"));
    ape.setSongYear("2001");
    ape.setGenre("Rock");
    ape.setTrackNr("3");
    ape.setComment("Comment");
    const QString path = dir.file("t.ape");
    qint32 block = 0;
    ASSERT_EQ(ape.Init(path, 44100, 2, 16, block), 0);
    for (qsizetype at = 0, step = 4097; at < pcm.size(); at += step, step = step == 4097 ? 8191 : 4097)
        ASSERT_EQ(ape.Encode(pcm.constData() + at, qint32(qMin<qsizetype>(step, pcm.size() - at))), 0);
    ASSERT_EQ(ape.DeInit(), 0);
    EXPECT_TRUE(decode(path) == pcm);
    EXPECT_EQ(filesIn(dir.path()), QStringList {"t.ape"}); // no spool or unfinished file left

    const QByteArray seen = mutagen(R"(
import sys, json, mutagen.monkeysaudio
f = mutagen.monkeysaudio.MonkeysAudio(sys.argv[1])
print(json.dumps({"version": f.info.version, "channels": f.info.channels, "rate": f.info.sample_rate,
                  "bits": f.info.bits_per_sample, "length": round(f.info.length, 4),
                  "tags": {k: str(v).rstrip("\0") for k, v in f.tags.items()}}))
)", {path});
    EXPECT_EQ(QJsonDocument::fromJson(seen).object(),
              (QJsonObject {{"version", 3.99}, {"channels", 2}, {"rate", 44100}, {"bits", 16},
                            {"length", double(qRound(30000.0 / 44100 * 10000)) / 10000},
                            {"tags", QJsonObject {{"Artist", "Artist"}, {"Album", "Album"},
                                                  {"Title", QString::fromUtf8("Tïtle")}, {"Year", "2001"},
                                                  {"Genre", "Rock"}, {"TrackNumber", "3"}, {"Comment", "Comment"}}}}))
        << seen.toStdString();
}

TEST(EncoderApe, WithoutTheLibraryOtherFormatsThrowAndMakeNothing)
{
    TestDir dir;
    for (auto [channels, bits] : {std::pair<qint16, qint16> {2, 8}, {2, 24}, {3, 16}}) {
        EncoderAPE ape;
        qint32 block = 0;
        try {
            ape.Init(dir.file("a.ape"), 44100, channels, bits, block);
            ADD_FAILURE() << "Init must throw for " << channels << " channels, " << bits << " bits";
        } catch (const DiscavelError &e) {
            EXPECT_EQ(e.Number(), 48);
            EXPECT_TRUE(e.Description().contains("libMAC.so")) << e.Description().toStdString();
        }
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}
