// Converts the same 5-minute WAV with our converter server (and the recorder for AAC),
// and decodes the same MP3 of it (with tags after its audio) to WAV,
// and with the ffmpeg command, with the same settings, in interleaved runs (ours, then
// ffmpeg, then ours again ...) so that a change in the machine's load touches both
// sides alike. Prints each run's times and ratio, then the medians and their ratio.
// Each of our runs starts a fresh server, as the ffmpeg command starts a fresh process.
// Also reports the server's peak memory for a two-hour source (a sparse WAV of silence).
//   build/bin/bench_converter [--runs=N] [--filter=text]
#include "../common/BenchWav.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_src;

QString path(const QString &name) { return g_dir->filePath(name); }

// Five minutes of a chord with some noise, so the encoders have real work.
void makeSource()
{
    const int rate = 44100, seconds = 300;
    QFile f(g_src);
    f.open(QIODevice::WriteOnly);
    f.write(bench::wavHeader(rate, 2, quint32(rate * seconds * 4)));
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

// One conversion through a fresh converter object and server; false when it failed.
bool runOurs(const std::function<void(AudioConverter &)> &go, qint64 *serverPeakKb = nullptr)
{
    AudioConverter conv;
    conv.setServerPath(QCoreApplication::applicationDirPath() + "/wavelorn-converter");
    int error = -1;
    bool done = false;
    QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { done = p == 100; });
    QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
    go(conv);
    platform::waitUntil([&] { return done || error >= 0; }, 600000, 20);
    if (serverPeakKb) {
        QFile status(QString("/proc/%1/status").arg(conv.serverProcessId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) *serverPeakKb = line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    if (error >= 0) std::fprintf(stderr, "failed: %s\n", qPrintable(conv.lastErrorText()));
    return done && error < 0;
}

bool runAac()
{
    SoundRecorder rec;
    int result = -1;
    QObject::connect(&rec, &SoundRecorder::ConversionDone, [&](int r) { result = r; });
    rec.setTargetFormat(SoundRecorder::TargetExternal);
    rec.setExternalEncoderRawAAC(false);
    rec.setExternalEncoder(1);
    rec.setExternalEncoderParameters("-q 100 -b 128 -c 44100");
    if (rec.ConvertFile(44100, 2, 16, path("ours.m4a"), g_src) != 0) return false;
    platform::waitUntil([&] { return result >= 0; }, 600000, 20);
    return result == 0;
}

bool runFfmpeg(const QString &source, const QStringList &codecArgs, const QString &out)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y", "-i", source} + codecArgs << out);
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The MP3 of the source as lame writes it, with what taggers put after its audio: a
// Lyrics3 block, an APE tag with a cover whose bytes look like frames, and ID3v1. The
// converter looks for them before it reads and keeps its reads to the audio.
bool makeTaggedMp3(const QString &to)
{
    QProcess p;
    p.start("lame", {"--quiet", "-b", "192", g_src, to});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const QByteArray lyrics = "LYRICSBEGININD0000200ETT00048A title of forty-eight characters, a Lyrics3 one";
    QByteArray cover;
    for (int i = 0; i < 4096; ++i) cover += QByteArray("\xFF\xFB\x90\x64\xFF\xF8\xC9\x18", 8);
    const QByteArray item = le32(quint32(cover.size())) + le32(2) + "Cover Art (Front)" + QByteArray(1, '\0') + cover;
    auto ape = [&](quint32 flags) { return "APETAGEX" + le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(flags) + QByteArray(8, '\0'); };
    QFile f(to);
    return f.open(QIODevice::Append)
           && f.write(lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200" + ape(0xA0000000)
                      + item + ape(0x80000000) + "TAG" + QByteArray(125, 'x')) > 0;
}

struct Pair {
    const char *name;
    std::function<bool()> ours;
    QStringList ffmpegArgs;
    QString ffmpegOut;
    QString ffmpegSource = g_src;   // the same source as ours
};

double seconds(const std::function<bool()> &run, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = run() && *ok;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    QString filter;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith("--filter=")) filter = a.mid(9);
    }
    QTemporaryDir dir;
    g_dir = &dir;
    g_src = dir.filePath("five-minutes.wav");
    makeSource();

    const QString tagged = dir.filePath("tagged.mp3");
    if (!makeTaggedMp3(tagged)) std::fprintf(stderr, "no tagged MP3 source: is lame installed?\n");

    const std::vector<Pair> pairs = {
        // A compressed source with tags after its audio, decoded to WAV.
        {"MP3+tags to WAV", [tagged] { return runOurs([&tagged](AudioConverter &c) {
             c.SetPCMFormat(44100, 2, 16);
             c.DecodeToPCM(tagged, path("ours-decoded.wav"));
         }); }, {}, path("ff-decoded.wav"), tagged},
        // LAME at the same algorithm quality as our default (EncoderQuality 5).
        {"MP3 CBR 192k", [] { return runOurs([](AudioConverter &c) {
             c.MP3Settings()->EncoderBitrate = 192;
             c.EncodeMP3(g_src, path("ours.mp3"));
         }); }, {"-c:a", "libmp3lame", "-b:a", "192k", "-compression_level", "5"}, path("ff.mp3")},
        {"Ogg quality 5", [] { return runOurs([](AudioConverter &c) {
             c.SetOggFormat(44100, 2, 128, 0, 0, 500);
             c.EncodeOgg(g_src, path("ours.ogg"));
         }); }, {"-c:a", "libvorbis", "-q:a", "5"}, path("ff.ogg")},
        // The program's default Ogg setting: a nominal 128 kbit/s.
        {"Ogg nominal 128k", [] { return runOurs([](AudioConverter &c) {
             c.SetOggFormat(44100, 2, 128, 0, 0, -1);
             c.EncodeOgg(g_src, path("ours-128.ogg"));
         }); }, {"-c:a", "libvorbis", "-b:a", "128k"}, path("ff-128.ogg")},
        {"AAC 128k", [] { return runAac(); }, {"-c:a", "aac", "-b:a", "128k"}, path("ff.m4a")},
        {"WMA 128k", [] { return runOurs([](AudioConverter &c) {
             c.SetWMAFormat(44100, 128, 2);
             c.EncodeWMA(g_src, path("ours.wma"));
         }); }, {"-c:a", "wmav2", "-b:a", "128k"}, path("ff.wma")},
    };

    std::printf("%-18s %4s %10s %10s %7s\n", "setting", "run", "ours ms", "ffmpeg ms", "ratio");
    std::vector<QString> summary;
    for (const Pair &p : pairs) {
        if (!filter.isEmpty() && !QString(p.name).contains(filter, Qt::CaseInsensitive)) continue;
        std::vector<double> ours, ff;
        bool ok = true;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(seconds(p.ours, &ok));
            ff.push_back(seconds([&p] { return runFfmpeg(p.ffmpegSource, p.ffmpegArgs, p.ffmpegOut); }, &ok));
            std::printf("%-18s %4d %10.0f %10.0f %7.2f\n", p.name, i + 1, ours.back() * 1000, ff.back() * 1000,
                        ours.back() / ff.back());
            std::fflush(stdout);
        }
        summary.push_back(QString::asprintf("%-18s %10.0f %10.0f %7.2f%s", p.name, bench::median(ours) * 1000,
                                            bench::median(ff) * 1000, bench::median(ours) / bench::median(ff), ok ? "" : "  (a run failed)"));
    }
    std::printf("\nmedians of %d runs\n%-18s %10s %10s %7s\n", runs, "setting", "ours ms", "ffmpeg ms", "ratio");
    for (const QString &line : summary) std::printf("%s\n", qPrintable(line));

    if (filter.isEmpty() || filter.contains("memory", Qt::CaseInsensitive)) {
        // Peak memory of the server converting a two-hour source.
        const QString big = path("twohours.wav");
        const quint32 bytes = quint32(44100u * 4u * 7200u);
        {
            QFile f(big);
            f.open(QIODevice::WriteOnly);
            f.write(bench::wavHeader(44100, 2, bytes));
            f.resize(44 + qint64(bytes));  // sparse: reads as silence, costs no disk
        }
        qint64 peakKb = -1;
        const bool ok = runOurs([&](AudioConverter &c) {
            c.SetALAWFormat(8000, 1);
            c.EncodeALAW(big, path("twohours-alaw.wav"));
        }, &peakKb);
        std::printf("\ntwo-hour source to A-law: server peak memory %.1f MB%s\n", peakKb / 1024.0,
                    ok ? "" : " (failed)");
        QFile::remove(big);
    }
    return 0;
}
