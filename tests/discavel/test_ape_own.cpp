// Discavel's own Monkey's Audio compressor, where the Monkey's Audio library is
// missing: every level decodes with FFmpeg (frame checksums checked) to exactly the
// source, mono and stereo, short and across frames, and is no larger than the level
// below; the header and tag as mutagen reads them; the formats it leaves to the library.
#include "EncoderFixtures.h"
#include "common/TestDirs.h"
#include "discavel/DiscavelError.h"
#include "discavel/encoders/EncoderAPE.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <vector>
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

// Music-like sound, where each level's longer filters pay: a pad of chords with harmonics
// and vibrato, bass, kick, snare and hi-hat (bursts of noise) in a room whose echoes die
// away slowly, and a little noise.
QByteArray musicPcm(int frames, int channels)
{
    const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
    auto hz = [](double note) { return 440 * std::pow(2.0, (note - 69) / 12); };
    std::vector<double> mix[2] = {std::vector<double>(size_t(frames)), std::vector<double>(size_t(frames))};
    uint32_t seed = 5;
    auto noise = [&seed] { // about normal, from four uniform draws
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            seed = seed * 1664525u + 1013904223u, sum += (seed >> 8) / double(1 << 24) - 0.5;
        return sum * 1.7;
    };
    double pad[3][6] = {}, bass = 0, kick = 0, snareLow = 0, hatLow = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / 44100;
        const int *chord = chords[int(t / 2) % 4];
        double l = 0, r = 0;
        for (int k = 0; k < 3; ++k) { // a pad: harmonics, vibrato, a slow swell
            const double f = hz(chord[k]) * (1 + 0.003 * std::sin(2 * M_PI * 5.5 * t + k));
            const double swell = std::min(1.0, std::fmod(t, 2.0) / 0.3) * (0.8 + 0.2 * std::sin(2 * M_PI * 0.25 * t));
            for (int h = 1; h <= 6; ++h) {
                pad[k][h - 1] += 2 * M_PI * f * h / 44100;
                const double v = 0.05 * swell * std::sin(pad[k][h - 1]) / h;
                l += v * (1 - 0.15 * k), r += v * (0.7 + 0.15 * k);
            }
        }
        const double beat = std::fmod(t, 0.5), bar = std::fmod(t, 1.0), eighth = std::fmod(t, 0.25);
        bass += 2 * M_PI * hz(chord[0] - 24) / 44100;
        const double b = 0.25 * std::exp(-beat * 4) * (std::sin(bass) + 0.5 * std::sin(2 * bass) + 0.25 * std::sin(3 * bass));
        kick += 2 * M_PI * (50 + 100 * std::exp(-bar * 30)) / 44100;
        const double k = 0.35 * std::exp(-bar * 12) * std::sin(kick);
        const double n = noise(), h = noise();
        snareLow += 0.3 * (n - snareLow);
        hatLow += 0.5 * (h - hatLow);
        const double snare = 0.12 * std::exp(-std::fmod(t + 0.5, 1.0) * 18) * (snareLow + 0.5 * std::sin(2 * M_PI * 190 * t));
        const double hat = 0.03 * std::exp(-eighth * 60) * (h - hatLow);
        mix[0][size_t(i)] = l + b + k + 0.9 * snare + 0.6 * hat;
        mix[1][size_t(i)] = r + b + k + snare + hat;
    }
    for (auto &m : mix) { // a room: four echoes that die away slowly
        std::vector<double> wet(m.size());
        for (size_t delay : {1557, 1617, 1491, 1422}) {
            std::vector<double> comb(delay);
            for (size_t i = 0; i < m.size(); ++i) {
                double &c = comb[i % delay];
                wet[i] += 0.06 * c;
                c = m[i] + 0.8 * c;
            }
        }
        for (size_t i = 0; i < m.size(); ++i)
            m[i] += wet[i];
    }
    QByteArray pcm(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double x = channels == 1 ? (mix[0][size_t(i)] + mix[1][size_t(i)]) / 2 : mix[size_t(c)][size_t(i)];
            s[i * channels + c] = qToLittleEndian(qint16(std::lround(std::tanh(x * 0.9) * 32767 + noise() * 0.5)));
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
    // one Encode. A higher level never gives a larger file; on the music each level's own
    // filters give a smaller one (the header names the level the file was written at).
    const struct {
        const char *name;
        QByteArray pcm;
        int channels, rate;
        bool ownLevelsWin;
    } sources[] = {
        {"hard", hardPcm(20 * 44100, 2), 2, 44100, false}, {"hard", hardPcm(10 * 44100, 1), 1, 44100, false},
        {"hard", hardPcm(1000, 2), 2, 44100, false},       {"hard", hardPcm(1000, 1), 1, 48000, false},
        {"music", musicPcm(5 * 44100, 2), 2, 44100, true}, {"music", musicPcm(5 * 44100, 1), 1, 44100, true},
    };
    const QList<qint32> levels {1000, 2000, 3000, 4000, 5000};
    int keptLower = 0;
    for (const auto &src : sources) {
        const int frames = int(src.pcm.size() / 2 / src.channels);
        const QString name = QString("%1-%2-%3").arg(src.name).arg(frames).arg(src.channels);
        QStringList paths;
        for (qint32 level : levels) {
            SCOPED_TRACE(QString("%1, level %2").arg(name).arg(level).toStdString());
            EncoderAPE ape;
            ape.setCompressionLevel(level);
            paths << dir.file(QString("%1-%2.ape").arg(name).arg(level));
            const EncodeRun run = encode(ape, paths.last(), src.pcm, src.rate, src.channels);
            ASSERT_EQ(run.init, 0);
            EXPECT_EQ(run.blockSize, 8192);
            EXPECT_EQ(run.encodes, QList<qint32>(run.encodes.size(), 0));
            EXPECT_EQ(run.deinit, 0);
            const QByteArray file = readFile(paths.last());
            EXPECT_EQ(le16(file, 4), 3990); // file version
            EXPECT_EQ(file.right(ape.TagBytes().size()), ape.TagBytes()); // the tag right behind the audio
        }
        // The header is the same at every level but for the level.
        const QJsonObject stream = probeStream(paths.first());
        EXPECT_EQ(stream["codec_name"].toString(), "ape") << name.toStdString();
        EXPECT_EQ(stream["channels"].toInt(), src.channels) << name.toStdString();
        EXPECT_EQ(stream["sample_rate"].toString(), QString::number(src.rate)) << name.toStdString();
        const QList<QByteArray> decoded = decodeApe(paths);
        qint64 lowerSize = std::numeric_limits<qint64>::max();
        for (int i = 0; i < levels.size(); ++i) {
            SCOPED_TRACE(QString("%1, level %2").arg(name).arg(levels[i]).toStdString());
            EXPECT_TRUE(decoded[i] == src.pcm) << "decoded samples differ";
            const QByteArray file = readFile(paths[i]);
            const int written = le16(file, 52);
            EXPECT_EQ(written % 1000, 0);
            EXPECT_LE(written, levels[i]);
            keptLower += written < levels[i];
            EXPECT_LE(file.size(), lowerSize);
            if (src.ownLevelsWin) {
                EXPECT_EQ(written, levels[i]);
                EXPECT_LT(file.size(), lowerSize);
            }
            lowerSize = file.size();
        }
    }

    // On the hard sounds a lower level's filters win at times: those files decode too.
    EXPECT_GT(keptLower, 0);

    // The checksums are checked: one frame's, changed, fails the decoding.
    QByteArray file = readFile(dir.file("music-220500-2-2000.ape"));
    const quint32 firstFrame = qFromLittleEndian<quint32>(file.constData() + 52 + 24);
    file[firstFrame] = char(file[firstFrame] ^ 1); // the low byte of the first word, the checksum
    QFile changed(dir.file("changed.ape"));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly) && changed.write(file) == file.size());
    changed.close();
    EXPECT_EQ(decode(changed.fileName()), "ffmpeg failed");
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
