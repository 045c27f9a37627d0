// The six-step clean-up of a ripped track (crop start, crop end, normalise 98 %,
// amplify 125 %, fade in 2 s, fade out 2 s) through the clean-up window on a
// five-minute stereo 44100 Hz track, beside sox doing the same chain:
//   sox in mid.wav silence 1 0.1 1% reverse silence 1 0.1 1% reverse
//   sox mid.wav out.wav norm -0.175 vol 1.25 fade t 2 -0 2
// (sox needs two runs: its fade-out needs a known length, which the silence effect
// takes away). Each side runs in a process of its own so that its peak memory
// (maximum resident set) is its own. Runs alternate; medians and ratios at the end.
//   build/bin/bench_cleanup [--runs=N]
#include "../common/ChildRun.h"
#include "convert/frmNormalise.h"
#include "core/Globals.h"
#include "waveeditor/WaveDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using benchrun::median;
using benchrun::Run;
using benchrun::spawnAndWait;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 300;

// Three seconds of silence, the music, four seconds of silence.
void writeTrack(const QString &path)
{
    const int frames = kRate * kSeconds;
    QByteArray b;
    b.reserve(44 + frames * 4);
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    auto u16 = [&b](quint16 v) { b.append(char(v)); b.append(char(v >> 8)); };
    b.append("RIFF");
    u32(36 + frames * 4);
    b.append("WAVEfmt ");
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    b.append("data");
    u32(frames * 4);
    uint32_t noise = 7;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        if (t >= 3 && t < kSeconds - 4) {
            noise = noise * 1664525u + 1013904223u;
            v = 0.35 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.2 * t)) +
                0.1 * std::sin(2 * M_PI * 1320 * t) + (int(noise >> 16) - 32768) / 32768.0 * 0.02;
        }
        const auto s = quint16(int16_t(v * 26000));
        u16(s), u16(quint16(int16_t(v * 20000)));
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

Run total(Run a, Run b) { return {a.seconds + b.seconds, std::max(a.maxKb, b.maxKb)}; }

// The child that cleans one track through the window, as the batch does.
int cleanOne(int argc, char **argv, const QString &path)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    G.flgNormalise = G.flgAmplify = G.flgFadeIn = G.flgFadeOut = G.flgCropStart = G.flgCropEnd = 1;
    G.FadeInValue = G.FadeOutValue = 2;
    WaveDocument player;
    frmNormalise window(&player, path);
    window.RunPostProcessing();
    return window.saved() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--clean")
        return cleanOne(argc, argv, QString::fromLocal8Bit(argv[2]));
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));

    QTemporaryDir dir;
    const QString track = dir.filePath("track.wav");
    writeTrack(track);
    const double pcmMb = double(QFile(track).size() - 44) / 1048576.0;
    const std::string self = QFile::encodeName(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[0]))).toStdString();
    const std::string ours = QFile::encodeName(dir.filePath("ours.wav")).toStdString();
    const std::string in = QFile::encodeName(dir.filePath("in.wav")).toStdString();
    const std::string mid = QFile::encodeName(dir.filePath("mid.wav")).toStdString();
    const std::string out = QFile::encodeName(dir.filePath("sox.wav")).toStdString();

    std::printf("clean-up of a %d s stereo track (%.1f MiB of PCM), %d runs\n%4s %9s %9s %7s %11s %11s\n", kSeconds,
                pcmMb, runs, "run", "ours s", "sox s", "ratio", "ours MiB", "sox MiB");
    std::vector<double> tOurs, tSox, mOurs, mSox;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(QString::fromStdString(ours));
        QFile::copy(track, QString::fromStdString(ours));
        const Run a = spawnAndWait({self, "--clean", ours});
        QFile::remove(QString::fromStdString(in));
        QFile::copy(track, QString::fromStdString(in));
        // Two statements: the second run reads what the first writes, and the order in
        // which a call's arguments are worked out is the compiler's.
        const Run trim = spawnAndWait({"sox", "-V1", in, mid, "silence", "1", "0.1", "1%", "reverse", "silence", "1",
                                       "0.1", "1%", "reverse"});
        const Run rest = spawnAndWait({"sox", "-V1", mid, out, "norm", "-0.175", "vol", "1.25", "fade", "t", "2", "-0",
                                       "2"});
        const Run b = total(trim, rest);
        tOurs.push_back(a.seconds);
        tSox.push_back(b.seconds);
        mOurs.push_back(a.maxKb / 1024.0);
        mSox.push_back(b.maxKb / 1024.0);
        std::printf("%4d %9.3f %9.3f %7.2f %11.1f %11.1f\n", i + 1, a.seconds, b.seconds, a.seconds / b.seconds,
                    a.maxKb / 1024.0, b.maxKb / 1024.0);
    }
    const double mo = median(mOurs);
    std::printf("median: ours %.3f s, sox %.3f s: ratio %.2f (goal <= 1.0); peak memory ours %.1f MiB = %.2f x the "
                "PCM (goal < 2), sox %.1f MiB\n",
                median(tOurs), median(tSox), median(tOurs) / median(tSox), mo, mo / pcmMb, median(mSox));
    return 0;
}
