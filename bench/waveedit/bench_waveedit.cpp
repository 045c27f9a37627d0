// The editor's effects on a ten-minute stereo 44100 Hz document, beside sox doing
// each to the same WAV file without dither. Both sides read the file, apply the
// effect to all of it and write the result, each in a process of its own; ours
// keeps its undo record as the editor does. Then the memory run: a one-hour
// document opened, five whole-document effects, five undos, the samples checked
// against the file, peak resident memory beside the document's PCM.
//   build/bin/bench_waveedit [--runs=N] [--skip-memory]
#include "../common/ChildRun.h"
#include "waveeditor/WaveDocument.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using benchrun::median;
using benchrun::Run;
using benchrun::spawnAndWait;

namespace {

// Also the number of frames writeTrack generates and writes at a time, so one block is one second.
constexpr int kRate = 44100;

// Music-like stereo: two tones with a slow swell and a little noise.
void writeTrack(const QString &path, int seconds)
{
    // 64-bit from the start; the hour-long track has 158,760,000 frames and 635,040,000 bytes of
    // samples, which still fits the 32-bit size fields of the header.
    const int64_t frames = int64_t(kRate) * seconds;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray h;
    // WAV fields are little-endian, so the lowest byte goes first: 44100, or 0xAC44, is written as
    // 44 AC 00 00.
    auto u32 = [&h](quint32 v) { for (int i = 0; i < 4; ++i) h.append(char(v >> (8 * i))); };
    auto u16 = [&h](quint16 v) { h.append(char(v)); h.append(char(v >> 8)); };
    h.append("RIFF");
    u32(quint32(36 + frames * 4));
    h.append("WAVEfmt ");
    // Format chunk of 16 bytes: PCM, two channels, the rate, bytes per second, 4 bytes per frame,
    // 16 bits per sample. With the RIFF and data headers this makes the 44 bytes that main
    // subtracts to get the PCM size.
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    h.append("data");
    u32(quint32(frames * 4));
    f.write(h);
    std::vector<int16_t> block(size_t(kRate) * 2);
    // The fixed seed makes the noise, and so the file, the same on each run. The generator relies
    // on unsigned 32-bit wraparound.
    uint32_t noise = 7;
    for (int64_t at = 0; at < frames; at += kRate) {
        const int64_t n = std::min<int64_t>(kRate, frames - at);
        for (int64_t i = 0; i < n; ++i) {
            const double t = double(at + i) / kRate;
            noise = noise * 1664525u + 1013904223u;
            // The parts peak at 0.35, 0.1 and 0.02, together 0.47, so the left channel stays
            // within about 12,220 and the right within 9,400. Both fit 16 bits with room for the
            // amplify effect.
            const double v = 0.35 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.2 * t)) +
                             0.1 * std::sin(2 * M_PI * 1320 * t) + (int(noise >> 16) - 32768) / 32768.0 * 0.02;
            block[size_t(2 * i)] = int16_t(v * 26000);
            block[size_t(2 * i + 1)] = int16_t(v * 20000);
        }
        f.write(reinterpret_cast<const char *>(block.data()), n * 4);
    }
}

// The names are the contract between parent and child: main passes a key of its sox table on the
// command line and applyOne looks it up here with at(), which throws for an unknown name. An
// effect added to one table needs an entry in the other.
const std::map<std::string, std::function<bool(WaveDocument &)>> &effects()
{
    static const std::map<std::string, std::function<bool(WaveDocument &)>> all = {
        {"amplify", [](WaveDocument &d) { return d.Amplify(125); }},
        {"normalize", [](WaveDocument &d) { return d.Normalize(98); }},
        {"fade", [](WaveDocument &d) { return d.Fade(0, 100); }},
        {"reverse", [](WaveDocument &d) { return d.Reverse(); }},
        {"echo", [](WaveDocument &d) { return d.Echo(150, 30); }},
        {"stretch", [](WaveDocument &d) { return d.Stretch(120); }},
    };
    return all;
}

// The child of the timing runs: open, one effect with its undo record, save.
// The effect's own time goes to the file `times`.
int applyOne(const std::string &effect, const QString &in, const QString &out, const QString &temp,
             const QString &times)
{
    WaveDocument d;
    d.TempFolder = temp;
    if (!d.OpenFile(in))
        return 1;
    // The clock starts after the file is open and stops before it is saved, so only the effect and
    // its undo record are timed.
    const auto t0 = std::chrono::steady_clock::now();
    // An effect that leaves nothing to undo counts as a failure, since the time is meant to
    // include keeping that record.
    if (!effects().at(effect)(d) || !d.WaveCanUndo())
        return 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    QFile f(times);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(s, 'f', 6)) <= 0)
        return 1;
    return d.SaveDocument(out) ? 0 : 1;
}

// Reads in blocks of 1,048,576 frames, 4 MiB of stereo samples, so the check does not request the
// whole document at once in the process whose peak memory is being measured. An hour takes 152
// blocks.
QByteArray hashOf(const WaveDocument &d)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    const int64_t frames = d.SampleCount();
    for (int64_t at = 0; at < frames; at += 1 << 20) {
        const auto s = d.samples(at, std::min<int64_t>(1 << 20, frames - at));
        h.addData(QByteArrayView(reinterpret_cast<const char *>(s.data()), qsizetype(s.size() * 2)));
    }
    return h.result();
}

// The child of the memory run.
int fiveAndBack(const QString &in, const QString &temp)
{
    WaveDocument d;
    d.TempFolder = temp;
    if (!d.OpenFile(in))
        return 1;
    // Only the digest is kept for the comparison, not a second copy of the samples.
    const QByteArray before = hashOf(d);
    for (const char *e : {"amplify", "normalize", "fade", "reverse", "echo"})
        if (!effects().at(e)(d))
            return 1;
    // The count must match the number of effects applied above; undoing fewer would leave a
    // changed document and fail the hash comparison.
    for (int i = 0; i < 5; ++i)
        if (!d.WaveUndo())
            return 1;
    if (hashOf(d) != before) {
        std::fprintf(stderr, "the samples did not come back\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same program serves as parent and child. The argument count includes the program name,
    // so these tests must follow the argument lists that main passes to spawnAndWait below.
    if (argc == 7 && std::string(argv[1]) == "--apply")
        return applyOne(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                        QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6]));
    if (argc == 4 && std::string(argv[1]) == "--five")
        return fiveAndBack(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    int runs = 3;
    bool memory = true;
    for (int i = 1; i < argc; ++i) {
        // rfind with position 0 tests for a prefix, and 7 is the length of "--runs=". Text that is
        // not a number gives 0, which is raised to 1 so the medians have a value.
        if (std::string(argv[i]).rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::string(argv[i]) == "--skip-memory")
            memory = false;
    }

    QTemporaryDir dir;
    auto path = [&dir](const char *name) { return QFile::encodeName(dir.filePath(name)).toStdString(); };
    const QString track = dir.filePath("ten.wav");
    writeTrack(track, 600);
    // The program starts itself again for each measurement, so its path has to be known, and it is
    // available only once the QCoreApplication exists.
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string in = path("ten.wav"), ours = path("ours.wav"), theirs = path("sox.wav"),
                      temp = QFile::encodeName(dir.path()).toStdString();
    // Settings that match effects(): 98 percent is 20 * log10(0.98) = -0.1755 dB, and a length of
    // 120 percent is a tempo of 1 / 1.2 = 0.833333. Being a std::map, it gives the table its rows
    // in alphabetical order.
    const std::map<std::string, std::vector<std::string>> sox = {
        {"amplify", {"vol", "1.25"}},
        {"normalize", {"gain", "-n", "-0.1755"}},
        {"fade", {"fade", "t", "600"}},
        {"reverse", {"reverse"}},
        {"echo", {"echo", "1", "1", "150", "0.3"}},
        {"stretch", {"tempo", "-s", "0.833333"}},
    };
    const std::string times = path("times.txt");
    std::printf("effects on a 600 s stereo document (%.1f MiB of PCM), median of %d runs\n"
                "ours: the effect with its undo record (the editor's wait); whole: ours reading, applying, writing;\n"
                "sox: reading, applying, writing (sox -D)\n"
                "%-10s %9s %9s %9s %7s %10s %10s\n",
                double(QFile(track).size() - 44) / 1048576.0, runs, "effect", "ours s", "whole s", "sox s", "ratio",
                "ours MiB", "sox MiB");
    for (const auto &[name, soxArgs] : sox) {
        std::vector<double> a, w, b, ma, mb;
        for (int i = 0; i < runs; ++i) {
            // Each round runs our child and then sox on the same input, so both sides meet similar
            // machine conditions. The child leaves the effect's own time in the times file, while
            // o.seconds covers the whole process.
            const Run o = spawnAndWait({self, "--apply", name, in, ours, temp, times});
            QFile t(QString::fromStdString(times));
            t.open(QIODevice::ReadOnly);
            a.push_back(t.readAll().toDouble());
            std::vector<std::string> args{"sox", "-D", "-V1", in, theirs};
            args.insert(args.end(), soxArgs.begin(), soxArgs.end());
            const Run s = spawnAndWait(args);
            w.push_back(o.seconds), b.push_back(s.seconds);
            ma.push_back(o.maxKb / 1024.0), mb.push_back(s.maxKb / 1024.0);
        }
        // The ratio sets our effect time alone, not the whole run, against the full sox run; below
        // 1 means the editor's wait is the shorter.
        std::printf("%-10s %9.3f %9.3f %9.3f %7.2f %10.1f %10.1f\n", name.c_str(), median(a), median(w), median(b),
                    median(a) / median(b), median(ma), median(mb));
    }
    // The two results, about 100 MiB for most effects, are dropped before the hour-long file of
    // about 606 MiB is written to the same folder.
    QFile::remove(QString::fromStdString(ours));
    QFile::remove(QString::fromStdString(theirs));
    if (!memory)
        return 0;

    const QString hour = dir.filePath("hour.wav");
    writeTrack(hour, 3600);
    const double pcmMb = double(QFile(hour).size() - 44) / 1048576.0;
    // A process of its own, so the peak covers this one document's work and nothing from the
    // timing runs.
    const Run m = spawnAndWait({self, "--five", QFile::encodeName(hour).toStdString(), temp});
    // maxKb / 1024 is in MiB like pcmMb, so their quotient is a plain factor: a peak of 908 MiB
    // over 605.6 MiB prints as 1.50. The goal is only printed and does not affect the exit code.
    std::printf("one hour (%.1f MiB of PCM): open, amplify, normalize, fade, reverse, echo, five undos, samples back "
                "exactly: %.1f s, peak %.1f MiB = %.2f x the PCM (goal < 2)\n",
                pcmMb, m.seconds, m.maxKb / 1024.0, m.maxKb / 1024.0 / pcmMb);
    return 0;
}
