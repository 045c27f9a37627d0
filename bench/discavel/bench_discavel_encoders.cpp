// Discavel's encoders on five minutes of 44.1 kHz stereo PCM, each beside the command a
// user would run for the same file with the same settings, in the same run:
//   MP3 CBR 192 and VBR (32..192, quality 3) beside lame; Ogg Vorbis quality 0.4 beside
//   oggenc -q 4; WMA 128 kbit/s beside ffmpeg -c:a wmav2; WAV 22050 Hz mono 8-bit beside sox;
//   APE at each level (fast 1000 .. insane 5000, Discavel's own compressor where the
//   Monkey's Audio library is missing) beside ffmpeg -c:a flac at its default level.
// And the ID3 writer tagging 1,000 MP3 files beside TagLib writing the same ID3v2.3
// frames and ID3v1 tag: untagged files (the audio moves behind the new tag: ours through
// a new file put in place, TagLib in place) and files as the MP3 encoder leaves them, with
// an empty tag's room in front of the audio.
//   build/bin/bench_discavel_encoders [--benchmark_filter=...]
// Both sides read the same WAV file from the page cache and write a file of their own;
// cpu_s is the CPU time of one run (of the peer's process for the commands).
#include "discavel/encoders/EncoderAPE.h"
#include "discavel/encoders/EncoderMP3.h"
#include "discavel/encoders/EncoderOGG.h"
#include "discavel/encoders/EncoderWAV.h"
#include "discavel/encoders/EncoderWMA.h"
#include "discavel/tags/modID3Tags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int Rate = 44100, Seconds = 300;
constexpr int TaggedFiles = 1000;

QTemporaryDir *g_dir = nullptr;
QString path(const QString &name) { return g_dir->filePath(name); }

// Music-like audio: a chord whose notes change every second, with a little noise.
void makeSource()
{
    QFile wav(path("source.wav"));
    wav.open(QIODevice::WriteOnly);
    const quint32 bytes = quint32(Rate) * Seconds * 4;
    QByteArray h(44, '\0');
    char *p = h.data();
    memcpy(p, "RIFF", 4), qToLittleEndian(quint32(36 + bytes), p + 4), memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian(quint32(16), p + 16), qToLittleEndian(quint16(1), p + 20), qToLittleEndian(quint16(2), p + 22);
    qToLittleEndian(quint32(Rate), p + 24), qToLittleEndian(quint32(Rate * 4), p + 28);
    qToLittleEndian(quint16(4), p + 32), qToLittleEndian(quint16(16), p + 34), memcpy(p + 36, "data", 4);
    qToLittleEndian(bytes, p + 40);
    wav.write(h);
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> n(-0.02, 0.02);
    std::vector<qint16> second(size_t(Rate) * 2);
    for (int s = 0; s < Seconds; ++s) {
        const double root = 110.0 * std::pow(2.0, (s * 5 % 12) / 12.0);
        for (int i = 0; i < Rate; ++i) {
            const double t = double(s * Rate + i) / Rate;
            const double v = 0.25 * std::sin(2 * M_PI * root * t) + 0.15 * std::sin(2 * M_PI * root * 1.26 * t)
                             + 0.1 * std::sin(2 * M_PI * root * 1.5 * t);
            second[size_t(2 * i)] = qint16((v + n(noise)) * 32000);
            second[size_t(2 * i + 1)] = qint16((0.8 * v + n(noise)) * 32000);
        }
        wav.write(reinterpret_cast<const char *>(second.data()), qint64(second.size() * 2));
    }
}

// CPU seconds (user and system) of this process or of its finished children, so that the
// two sides compare on a busy machine too.
double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads the source's PCM block by block, as a rip hands it over, into the encoder.
void runEncoder(benchmark::State &state, discavel::IEncoder &encoder, const QString &out)
{
    const double cpu = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QFile in(path("source.wav"));
        in.open(QIODevice::ReadOnly);
        in.seek(44);
        qint32 block = 0;
        if (encoder.Init(out, Rate, 2, 16, block) != 0) {
            state.SkipWithError("Init failed");
            return;
        }
        QByteArray buffer(block, Qt::Uninitialized);
        for (qint64 n; (n = in.read(buffer.data(), block)) > 0;)
            if (encoder.Encode(buffer.constData(), qint32(n)) != 0) {
                state.SkipWithError("Encode failed");
                encoder.Abort();
                return;
            }
        if (encoder.DeInit() != 0)
            state.SkipWithError("DeInit failed");
    }
    state.counters["output_kB"] = double(QFileInfo(out).size()) / 1000;
    state.counters["cpu_s"] = (cpuSeconds(RUSAGE_SELF) - cpu) / double(state.iterations());
}

void runPeer(benchmark::State &state, const QString &program, const QStringList &args, const QString &out)
{
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError((program + " failed: " + p.readAllStandardError()).toStdString().c_str());
            return;
        }
    }
    state.counters["output_kB"] = double(QFileInfo(out).size()) / 1000;
    state.counters["cpu_s"] = (cpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}

void BM_Mp3Cbr192_Discavel(benchmark::State &state)
{
    discavel::EncoderMP3 e;
    e.setBitrate(192);
    runEncoder(state, e, path("ours-cbr.mp3"));
}
void BM_Mp3Cbr192_Lame(benchmark::State &state)
{
    runPeer(state, "lame", {"--quiet", "-b", "192", "-m", "j", "-q", "5", "--nores", "-o", path("source.wav"), path("lame-cbr.mp3")},
            path("lame-cbr.mp3"));
}
void BM_Mp3Vbr_Discavel(benchmark::State &state)
{
    discavel::EncoderMP3 e;
    e.setVBR(true);
    e.setBitrate(32);
    e.setVBRMaxBitrate(192);
    e.setVBRQuality(3);
    runEncoder(state, e, path("ours-vbr.mp3"));
}
void BM_Mp3Vbr_Lame(benchmark::State &state)
{
    runPeer(state, "lame",
            {"--quiet", "-V", "3", "--vbr-new", "-b", "32", "-B", "192", "-F", "-m", "j", "-q", "5", "--nores", "-o",
             path("source.wav"), path("lame-vbr.mp3")},
            path("lame-vbr.mp3"));
}
void BM_OggQ4_Discavel(benchmark::State &state)
{
    discavel::EncoderOGG e; // quality 0.4
    runEncoder(state, e, path("ours.ogg"));
}
void BM_OggQ4_Oggenc(benchmark::State &state)
{
    runPeer(state, "oggenc", {"-Q", "-q", "4", "-o", path("oggenc.ogg"), path("source.wav")}, path("oggenc.ogg"));
}
void BM_Wma128_Discavel(benchmark::State &state)
{
    discavel::EncoderWMA e;
    e.SelectFormat(0, e.CodecFormats(0).indexOf("128 kbit/s, 44100 Hz, stereo"));
    runEncoder(state, e, path("ours.wma"));
}
void BM_Wma128_Ffmpeg(benchmark::State &state)
{
    runPeer(state, "ffmpeg", {"-v", "error", "-y", "-i", path("source.wav"), "-c:a", "wmav2", "-b:a", "128k", path("ffmpeg.wma")},
            path("ffmpeg.wma"));
}
void BM_Wav22050Mono8_Discavel(benchmark::State &state)
{
    discavel::EncoderWAV e;
    e.SetFormatX(22050, 1, 8);
    runEncoder(state, e, path("ours-low.wav"));
}
void BM_Wav22050Mono8_Sox(benchmark::State &state)
{
    runPeer(state, "sox", {path("source.wav"), "-r", "22050", "-c", "1", "-b", "8", path("sox-low.wav")}, path("sox-low.wav"));
}

void BM_Ape_Discavel(benchmark::State &state)
{
    discavel::EncoderAPE e;
    e.setCompressionLevel(qint32(state.range(0)));
    runEncoder(state, e, path(QStringLiteral("ours-%1.ape").arg(state.range(0))));
}
void BM_Flac_Ffmpeg(benchmark::State &state)
{
    runPeer(state, "ffmpeg", {"-v", "error", "-y", "-i", path("source.wav"), "-c:a", "flac", path("ffmpeg.flac")},
            path("ffmpeg.flac"));
}

// ---------------------------------------------------------------- ID3

discavel::ID3TagInfo record(int i);

// 1,000 MP3 files of 120 frames (128 kbit/s, about 50 kB) in a fresh folder, untagged or
// with the room the MP3 encoder leaves for the tag.
void makeFiles(const QString &folder, bool room)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QByteArray frames;
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF), frame[1] = char(0xFB), frame[2] = char(0x90), frame[3] = char(0x40);
    for (int i = 0; i < 120; ++i)
        frame[100] = char(i), frames += frame;
    for (int i = 0; i < TaggedFiles; ++i) {
        QFile f(folder + QStringLiteral("/%1.mp3").arg(i));
        f.open(QIODevice::WriteOnly);
        if (room)
            f.write(discavel::ID3v2Room(record(i)));
        f.write(frames);
    }
}

discavel::ID3TagInfo record(int i)
{
    discavel::ID3TagInfo t;
    t.Artist = "Some Artist";
    t.Album = "An Album";
    t.Title = QStringLiteral("Title %1").arg(i);
    t.SongYear = "2001";
    t.Genre = "Rock";
    t.Comment = "Ripped with Discavel";
    t.TrackNr = QString::number(i % 20 + 1);
    return t;
}

// Fresh files for every run; tag(path, index) tags one, false when it fails.
void tagFiles(benchmark::State &state, const QString &folder, const std::function<bool(const QString &, int)> &tag)
{
    for (auto _ : state) {
        state.PauseTiming();
        makeFiles(folder, state.range(0));
        state.ResumeTiming();
        for (int i = 0; i < TaggedFiles; ++i)
            if (!tag(folder + QStringLiteral("/%1.mp3").arg(i), i))
                state.SkipWithError("tagging failed");
    }
}

void BM_Id3Tags_Discavel(benchmark::State &state)
{
    tagFiles(state, path("id3-ours"), [](const QString &file, int i) {
        const discavel::ID3TagInfo t = record(i);
        return discavel::WriteID3v1Tag(file, t) && discavel::WriteID3v2Tag(file, t);
    });
}

void BM_Id3Tags_TagLib(benchmark::State &state)
{
    tagFiles(state, path("id3-taglib"), [](const QString &file, int i) {
        const discavel::ID3TagInfo t = record(i);
        auto text = [](const QString &s) { return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8); };
        TagLib::MPEG::File f(QFile::encodeName(file).constData(), false);
        for (TagLib::Tag *tag : {static_cast<TagLib::Tag *>(f.ID3v2Tag(true)), static_cast<TagLib::Tag *>(f.ID3v1Tag(true))}) {
            tag->setArtist(text(t.Artist));
            tag->setAlbum(text(t.Album));
            tag->setTitle(text(t.Title));
            tag->setYear(2001);
            tag->setGenre("Rock");
            tag->setComment(text(t.Comment));
            tag->setTrack(unsigned(i % 20 + 1));
        }
        return f.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
    });
}

} // namespace

#define PAIR(a, b, n)                                                                                                  \
    BENCHMARK(a)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n);                                         \
    BENCHMARK(b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n)
PAIR(BM_Mp3Cbr192_Discavel, BM_Mp3Cbr192_Lame, 3);
PAIR(BM_Mp3Vbr_Discavel, BM_Mp3Vbr_Lame, 3);
PAIR(BM_OggQ4_Discavel, BM_OggQ4_Oggenc, 3);
PAIR(BM_Wma128_Discavel, BM_Wma128_Ffmpeg, 3);
PAIR(BM_Wav22050Mono8_Discavel, BM_Wav22050Mono8_Sox, 3);
BENCHMARK(BM_Flac_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ape_Discavel)->DenseRange(1000, 5000, 1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Argument 0: untagged files; 1: files with the encoder's room.
BENCHMARK(BM_Id3Tags_Discavel)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Id3Tags_TagLib)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Id3Tags_Discavel)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Id3Tags_TagLib)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    makeSource();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
