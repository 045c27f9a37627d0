// Rips a generated 30-minute BIN/CUE image (10 tracks of 3 minutes) track by track to
// WAV files with the Discavel control, beside cd-paranoia reading the same image into
// the same files: with -Z (no verification, the same work as ours) and plain.
//   build/bin/bench_discavel [--benchmark_filter=...]
#include "discavel/cDiscavel.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int Tracks = 10;
constexpr int TrackSectors = 3 * 60 * 75;
constexpr int SectorBytes = 2352;

QTemporaryDir *g_dir = nullptr;
QString g_cue;

QString path(const QString &name) { return g_dir->filePath(name); }

// Music-like audio: a chord that changes with every track (sines from a table, so
// that making the image takes little of the run).
void makeImage()
{
    QFile bin(path("disc.bin"));
    bin.open(QIODevice::WriteOnly);
    std::vector<qint16> sector(SectorBytes / 2);
    constexpr int TableSize = 1 << 14;
    std::vector<double> table(TableSize);
    for (int i = 0; i < TableSize; ++i)
        table[size_t(i)] = std::sin(2 * M_PI * i / TableSize);
    QByteArray cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < Tracks; ++t) {
        const int at = t * TrackSectors;
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:00\n")
                   .arg(t + 1, 2, 10, QChar('0'))
                   .arg(at / 4500, 2, 10, QChar('0'))
                   .arg(at / 75 % 60, 2, 10, QChar('0'))
                   .toLatin1();
        const double step = 110.0 * (t + 2) / 44100.0 * TableSize;
        double phase = 0;
        for (int s = 0; s < TrackSectors; ++s) {
            for (int i = 0; i < SectorBytes / 4; ++i, phase += step) {
                const double v = 0.3 * table[size_t(qint64(phase) % TableSize)] +
                                 0.2 * table[size_t(qint64(phase * 1.5) % TableSize)];
                sector[size_t(2 * i)] = qint16(v * 32000);
                sector[size_t(2 * i + 1)] = qint16(v * 30000);
            }
            bin.write(reinterpret_cast<const char *>(sector.data()), SectorBytes);
        }
    }
    QFile c(path("disc.cue"));
    c.open(QIODevice::WriteOnly);
    c.write(cue);
    g_cue = c.fileName();
}

// Every WAV file complete: its header (46 bytes from Discavel, 44 from cd-paranoia) and the audio.
void checkOutputs(benchmark::State &state, const QString &folder, const QString &pattern, int header)
{
    qint64 total = 0;
    for (int t = 1; t <= Tracks; ++t)
        total += QFileInfo(folder + '/' + pattern.arg(t, 2, 10, QChar('0'))).size();
    if (total != qint64(Tracks) * (TrackSectors * SectorBytes + header))
        state.SkipWithError("the WAV files are not complete");
}

// Each run rips into an empty folder, as a user rips a new disc: replacing files of the
// same names makes the kernel write each new file out before it takes the old one's place.
void emptyFolder(benchmark::State &state, const QString &folder)
{
    state.PauseTiming();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    state.ResumeTiming();
}

void BM_Discavel(benchmark::State &state)
{
    qputenv("WAVELORN_CD_DRIVES", g_cue.toLocal8Bit());
    const QString out = path("discavel");
    QDir().mkpath(out);
    for (auto _ : state) {
        emptyFolder(state, out);
        cDiscavel control;
        bool ended = false;
        QString error;
        QObject::connect(&control, &cDiscavel::Done, [&] { ended = true; });
        QObject::connect(&control, &cDiscavel::Error, [&](qint32, const QString &text) { ended = true, error = text; });
        control.Init();
        control.setDeviceIndex(0);
        control.setConvertTo(eConvertTo::WAV);
        control.setWAV_WrtieHeader(true);
        for (int t = 1; t <= Tracks && error.isEmpty(); ++t) {
            ended = false;
            control.setTrackNumber(t);
            control.setDestinationFileName(out + QStringLiteral("/track%1.wav").arg(t, 2, 10, QChar('0')));
            control.Rip();
            platform::waitUntil([&] { return ended; }, 600000, 1000);
        }
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    checkOutputs(state, out, QStringLiteral("track%1.wav"), 46);
    state.SetBytesProcessed(state.iterations() * qint64(Tracks) * TrackSectors * SectorBytes);
}

void runParanoia(benchmark::State &state, const QStringList &extra, const QString &folder)
{
    QDir().mkpath(folder);
    for (auto _ : state) {
        emptyFolder(state, folder);
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start("cd-paranoia", QStringList {"-d", g_cue, "-q", "-B"} + extra + QStringList {"1-"});
        if (!p.waitForFinished(1800000) || p.exitCode() != 0)
            state.SkipWithError("cd-paranoia failed");
    }
    checkOutputs(state, folder, QStringLiteral("track%1.cdda.wav"), 44);
    state.SetBytesProcessed(state.iterations() * qint64(Tracks) * TrackSectors * SectorBytes);
}

void BM_CdParanoiaNoVerify(benchmark::State &state) { runParanoia(state, {"-Z"}, path("paranoia-Z")); }
void BM_CdParanoia(benchmark::State &state) { runParanoia(state, {}, path("paranoia")); }

} // namespace

BENCHMARK(BM_Discavel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CdParanoiaNoVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CdParanoia)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    makeImage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
