// Discavel's encoders on five minutes of 44.1 kHz stereo PCM, each beside the command a
// user would run for the same file with the same settings, in the same run:
//   MP3 CBR 192 and VBR (32..192, quality 3) beside lame; Ogg Vorbis quality 0.4 beside
//   oggenc -q 4; WMA 128 kbit/s beside ffmpeg -c:a wmav2; WAV 22050 Hz mono 8-bit beside sox;
//   APE at each level (fast 1000 .. insane 5000, Discavel's own compressor where the
//   Monkey's Audio library is missing) beside ffmpeg -c:a flac at its default level, on
//   that source and on five minutes of music made with sox and espeak-ng; a summary at
//   the end gives each level's CPU time as a multiple of FLAC's and its size beside the
//   level below it.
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
#include <map>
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

// A chord whose notes change every second, under noise (about -34 dB).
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

// Runs a command of the fixtures; false (and why, on standard error) when it fails.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return false;
}

// Music as a record has it, made with sox: plucked strings playing arpeggios over a
// chord progression, a filtered bass and pad with tremolo, kick and hi-hat, a voice
// (espeak-ng) over it all, and a room's reverb. Five minutes, 44.1 kHz stereo.
bool makeMusic()
{
    std::mt19937 pick(7);
    const QStringList chords[4] = {{"C3", "E3", "G3", "C4"}, {"G2", "B2", "D3", "G3"}, {"A2", "C3", "E3", "A3"},
                                   {"F2", "A2", "C3", "F3"}};
    const QStringList track {"-V1", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16"};
    // A chain of effects per quarter second (two voices, one a channel); sox plays the
    // chains in turn.
    QStringList strings = track + QStringList {path("strings.wav")}, beat = track + QStringList {path("beat.wav")};
    QStringList pad = track + QStringList {path("pad.wav")};
    auto chain = [](QStringList &command, const QStringList &effects) {
        if (command.last().startsWith('/'))
            command << effects; // the first
        else
            command << ":" << effects;
    };
    for (int step = 0; step < Seconds * 4; ++step) {
        const QStringList &chord = chords[step / 8 % 4];
        QString high = chord[int(pick() % 4)], low = chord[int(pick() % 4)];
        if (pick() % 2)
            high.replace('3', '4').replace('2', '3');
        chain(strings, {"synth", "0.25", "pluck", high, "pluck", low, "vol", "0.5"});
        if (step % 2)
            chain(beat, {"synth", "0.25", "whitenoise", "whitenoise", "vol", "0.3", "highpass", "5000", "fade", "0", "0.25", "0.2"});
        else
            chain(beat, {"synth", "0.25", "sine", "120-40", "sine", "120-40", "vol", "0.7", "fade", "0", "0.25", "0.2"});
        if (step % 8 == 0)
            chain(pad, {"synth", "2", "sawtooth", QString(chord[0]).replace('3', '2').replace('2', '1'), "triangle", chord[2],
                        "vol", "0.4", "lowpass", "700", "tremolo", "5", "20", "fade", "0.05", "2", "0.2"});
    }
    const QString voice = "Rip the disc, then play it back. Every level of the encoder must do better than the one "
                          "below it, on music and on speech alike.";
    return run("sox", strings) && run("sox", beat) && run("sox", pad)
           && run("espeak-ng", {"-w", path("voice.wav"), voice})
           && run("sox", {"-V1", path("voice.wav"), "-r", QString::number(Rate), "-c", "2", "-b", "16", path("voice44.wav"),
                          "repeat", QString::number(Seconds / 4)})
           && run("sox", {"-V1", "-m", "-v", "0.8", path("strings.wav"), "-v", "0.6", path("pad.wav"), "-v", "0.5",
                          path("beat.wav"), "-v", "0.5", path("voice44.wav"), "-b", "16", path("music.wav"), "reverb",
                          "30", "trim", "0", QString::number(Seconds), "gain", "-n", "-1"});
}

// CPU seconds (user and system) of this process or of its finished children, so that the
// two sides compare on a busy machine too.
double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Where a WAV file's samples begin.
qint64 dataOffset(QFile &wav)
{
    wav.seek(12);
    for (QByteArray chunk; (chunk = wav.read(8)).size() == 8;) {
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("data"))
            return wav.pos();
        wav.seek(wav.pos() + size + (size & 1));
    }
    return -1;
}

// Reads the source's PCM block by block, as a rip hands it over, into the encoder.
void runEncoder(benchmark::State &state, discavel::IEncoder &encoder, const QString &out,
                const QString &source = QStringLiteral("source.wav"))
{
    const double cpu = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QFile in(path(source));
        if (!in.open(QIODevice::ReadOnly) || dataOffset(in) < 0) {
            state.SkipWithError("no source");
            return;
        }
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

// APE on both sources: the chord under noise (0) and the music (1), beside FLAC on the
// same; FLAC runs first, so that each level's CPU time is also given as a multiple of
// FLAC's, with the level the file was written at (a level whose filters came out larger
// keeps the lower one's).
const char *const ApeSources[2] = {"source.wav", "music.wav"};
struct ApeRun {
    double cpu = 0, kB = 0;
    int written = 0;
};
ApeRun g_flac[2];
std::map<std::pair<int, int>, ApeRun> g_ape; // by source and level

void BM_Ape_Discavel(benchmark::State &state)
{
    const int level = int(state.range(0)), source = int(state.range(1));
    discavel::EncoderAPE e;
    e.setCompressionLevel(level);
    const QString out = path(QStringLiteral("ours-%1-%2.ape").arg(source).arg(level));
    runEncoder(state, e, out, ApeSources[source]);
    QFile file(out);
    ApeRun &r = g_ape[{source, level}];
    r.cpu = state.counters["cpu_s"];
    r.kB = state.counters["output_kB"];
    r.written = file.open(QIODevice::ReadOnly) ? qFromLittleEndian<quint16>(file.read(54).constData() + 52) : 0;
    state.counters["level_written"] = r.written;
    if (g_flac[source].cpu > 0)
        state.counters["cpu_x_flac"] = r.cpu / g_flac[source].cpu;
}
void BM_Flac_Ffmpeg(benchmark::State &state)
{
    const int source = int(state.range(0));
    const QString out = path(QStringLiteral("ffmpeg-%1.flac").arg(source));
    runPeer(state, "ffmpeg", {"-v", "error", "-y", "-i", path(ApeSources[source]), "-c:a", "flac", out}, out);
    g_flac[source] = {state.counters["cpu_s"], state.counters["output_kB"], 0};
}

// The APE runs again side by side: CPU against FLAC's, and each level's size against the
// level below it.
void printApeSummary()
{
    for (int source = 0; source < 2; ++source) {
        if (g_flac[source].cpu <= 0)
            continue;
        printf("APE on %s: FLAC %.3f s, %.1f kB\n", ApeSources[source], g_flac[source].cpu, g_flac[source].kB);
        double below = 0;
        for (int level = 1000; level <= 5000; level += 1000) {
            const auto r = g_ape.find({source, level});
            if (r == g_ape.end())
                continue;
            printf("  level %d: %.3f s = %.2f x FLAC, %.1f kB, written at %d%s\n", level, r->second.cpu,
                   r->second.cpu / g_flac[source].cpu, r->second.kB, r->second.written,
                   below > 0 && r->second.kB > below ? ", LARGER than the level below" : "");
            below = r->second.kB;
        }
    }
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
BENCHMARK(BM_Flac_Ffmpeg)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ape_Discavel)->ArgsProduct({{1000, 2000, 3000, 4000, 5000}, {0}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Flac_Ffmpeg)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ape_Discavel)->ArgsProduct({{1000, 2000, 3000, 4000, 5000}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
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
    if (!makeMusic())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printApeSummary();
    return 0;
}
