// Converts the same 5-minute WAV with our converter server (and the recorder for AAC)
// and with the ffmpeg command, side by side: MP3 (LAME CBR 192k), Ogg (quality 5),
// AAC (128k) and WMA (128k). Each of our runs starts a fresh server, as the ffmpeg
// command starts a fresh process. Also reports the server's peak memory for a
// two-hour source (a sparse WAV of silence).
//   build/bin/bench_converter [--benchmark_filter=...]
#include "converter/AudioConvert.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <unistd.h>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_src;

QString path(const QString &name) { return g_dir->filePath(name); }

QByteArray wavHeader(int rate, int channels, quint32 dataBytes)
{
    QByteArray b;
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    auto u16 = [&b](quint16 v) { b.append(char(v)); b.append(char(v >> 8)); };
    b.append("RIFF");
    u32(36 + dataBytes);
    b.append("WAVEfmt ");
    u32(16), u16(1), u16(quint16(channels)), u32(quint32(rate)), u32(quint32(rate * channels * 2)),
        u16(quint16(channels * 2)), u16(16);
    b.append("data");
    u32(dataBytes);
    return b;
}

// Five minutes of a chord with some noise, so the encoders have real work.
void makeSource()
{
    const int rate = 44100, seconds = 300;
    QFile f(g_src);
    f.open(QIODevice::WriteOnly);
    f.write(wavHeader(rate, 2, quint32(rate * seconds * 4)));
    std::vector<int16_t> block(size_t(rate) * 2);
    uint32_t noise = 1;
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i) {
            const double t = double(s * rate + i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double n = (int(noise >> 16) - 32768) / 32768.0 * 0.02;
            const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 330 * t * (1 + 0.001 * std::sin(t)))
                             + 0.1 * std::sin(2 * M_PI * 1760 * t) + n;
            block[size_t(i) * 2] = int16_t(v * 32767 * 0.8);
            block[size_t(i) * 2 + 1] = int16_t(v * 32767 * 0.7);
        }
        f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * 2));
    }
}

void runOurs(benchmark::State &state, const std::function<void(AudioConverter &)> &go)
{
    for (auto _ : state) {
        AudioConverter conv;
        conv.setServerPath(QCoreApplication::applicationDirPath() + "/wavelorn-converter");
        int error = -1;
        bool done = false;
        QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { done = p == 100; });
        QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
        go(conv);
        platform::waitUntil([&] { return done || error >= 0; }, 600000, 20);
        if (error >= 0) state.SkipWithError(conv.lastErrorText().toUtf8().constData());
    }
}

void runFfmpeg(benchmark::State &state, const QStringList &codecArgs, const QString &out)
{
    for (auto _ : state) {
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-y", "-i", g_src} + codecArgs << out);
        p.waitForFinished(-1);
        if (p.exitCode() != 0) state.SkipWithError("ffmpeg failed");
    }
}

void BM_Ours_MP3_CBR192(benchmark::State &s)
{
    runOurs(s, [](AudioConverter &c) {
        c.MP3Settings()->EncoderBitrate = 192;
        c.EncodeMP3(g_src, path("ours.mp3"));
    });
}
void BM_Ffmpeg_MP3_CBR192(benchmark::State &s)
{
    // Same LAME algorithm quality as our default (EncoderQuality 5).
    runFfmpeg(s, {"-c:a", "libmp3lame", "-b:a", "192k", "-compression_level", "5"}, path("ff.mp3"));
}
void BM_Ours_Ogg_Q5(benchmark::State &s)
{
    runOurs(s, [](AudioConverter &c) {
        c.SetOggFormat(44100, 2, 128, 0, 0, 500);
        c.EncodeOgg(g_src, path("ours.ogg"));
    });
}
void BM_Ffmpeg_Ogg_Q5(benchmark::State &s) { runFfmpeg(s, {"-c:a", "libvorbis", "-q:a", "5"}, path("ff.ogg")); }
void BM_Ours_WMA_128(benchmark::State &s)
{
    runOurs(s, [](AudioConverter &c) {
        c.SetWMAFormat(44100, 128, 2);
        c.EncodeWMA(g_src, path("ours.wma"));
    });
}
void BM_Ffmpeg_WMA_128(benchmark::State &s) { runFfmpeg(s, {"-c:a", "wmav2", "-b:a", "128k"}, path("ff.wma")); }
void BM_Ours_AAC_128(benchmark::State &state)
{
    for (auto _ : state) {
        SoundRecorder rec;
        int result = -1;
        QObject::connect(&rec, &SoundRecorder::ConversionDone, [&](int r) { result = r; });
        rec.setTargetFormat(SoundRecorder::TargetExternal);
        rec.setExternalEncoderRawAAC(false);
        rec.setExternalEncoder(1);
        rec.setExternalEncoderParameters("-q 100 -b 128 -c 44100");
        if (rec.ConvertFile(44100, 2, 16, path("ours.m4a"), g_src) != 0) state.SkipWithError("not started");
        platform::waitUntil([&] { return result >= 0; }, 600000, 20);
        if (result != 0) state.SkipWithError("AAC failed");
    }
}
void BM_Ffmpeg_AAC_128(benchmark::State &s) { runFfmpeg(s, {"-c:a", "aac", "-b:a", "128k"}, path("ff.m4a")); }

// Peak memory of the server converting a two-hour source (reported, not timed for speed).
void BM_Ours_TwoHourSource_PeakMemory(benchmark::State &state)
{
    const QString big = path("twohours.wav");
    const quint32 bytes = quint32(44100u * 4u * 7200u);
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        f.write(wavHeader(44100, 2, bytes));
        f.resize(44 + qint64(bytes));  // sparse: reads as silence, costs no disk
    }
    double peakMb = 0;
    for (auto _ : state) {
        AudioConverter conv;
        conv.setServerPath(QCoreApplication::applicationDirPath() + "/wavelorn-converter");
        int error = -1;
        bool done = false;
        QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { done = p == 100; });
        QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
        conv.SetALAWFormat(8000, 1);
        conv.EncodeALAW(big, path("twohours-alaw.wav"));
        platform::waitUntil([&] { return done || error >= 0; }, 600000, 20);
        QFile status(QString("/proc/%1/status").arg(conv.serverProcessId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) peakMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        if (error >= 0) state.SkipWithError("conversion failed");
    }
    state.counters["server_peak_MB"] = peakMb;
    QFile::remove(big);
}

} // namespace

BENCHMARK(BM_Ours_MP3_CBR192)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ffmpeg_MP3_CBR192)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Ogg_Q5)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ffmpeg_Ogg_Q5)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_AAC_128)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ffmpeg_AAC_128)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_WMA_128)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ffmpeg_WMA_128)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_TwoHourSource_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_src = dir.filePath("five-minutes.wav");
    makeSource();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
