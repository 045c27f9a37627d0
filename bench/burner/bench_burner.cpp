// The burners writing to image-file drives, each beside a peer on the same input:
//  - a data CD of 300 MB of files, read back and compared, beside xorriso writing
//    the same files to a stdio: drive and checking it with -check_media;
//  - an audio CD of ten 4-minute WAV files as a BIN/CUE pair, beside sox joining
//    them into one raw file. The time is the writing; the read-back is reported
//    beside it (verify_s).
//   build/bin/bench_burner [--benchmark_filter=...]
#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int DataFiles = 30;
constexpr qint64 DataFileBytes = 10LL * 1024 * 1024;
constexpr int Tracks = 10;
constexpr qint64 TrackBytes = 4LL * 60 * 176400;

QTemporaryDir *g_dir = nullptr;
QString path(const QString &name) { return g_dir->filePath(name); }

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

void makeInputs()
{
    QDir().mkpath(path("data"));
    QByteArray block(int(DataFileBytes), Qt::Uninitialized);
    QRandomGenerator g(7);
    for (int i = 0; i < DataFiles; ++i) {
        g.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        QFile f(path(QStringLiteral("data/song%1.mp3").arg(i, 2, 10, QChar('0'))));
        f.open(QIODevice::WriteOnly);
        f.write(block);
    }
    QDir().mkpath(path("wav"));
    QByteArray pcm(int(TrackBytes), Qt::Uninitialized);
    const QByteArray fmt = QByteArray("fmt ") + le32(16) + QByteArray::fromHex("0100020044ac000010b1020004001000");
    for (int t = 0; t < Tracks; ++t) {
        g.fillRange(reinterpret_cast<quint32 *>(pcm.data()), pcm.size() / 4);
        QFile f(path(QStringLiteral("wav/track%1.wav").arg(t + 1, 2, 10, QChar('0'))));
        f.open(QIODevice::WriteOnly);
        f.write("RIFF" + le32(quint32(4 + fmt.size() + 8 + pcm.size())) + "WAVE" + fmt + "data" + le32(quint32(pcm.size())));
        f.write(pcm);
    }
}

QStringList files(const QString &folder)
{
    QStringList out;
    for (const QString &n : QDir(path(folder)).entryList(QDir::Files, QDir::Name))
        out << path(folder + '/' + n);
    return out;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One burn on a fresh image drive; the seconds until the writing ended and until it was checked.
template <class Burner, class Fill, class Burn>
bool burnOnce(const QString &image, Fill fill, Burn burn, double &writeSeconds, double &totalSeconds, QString &error)
{
    qputenv("WAVELORN_BURNER_DRIVES", ("stdio:" + image).toLocal8Bit());
    Burner b;
    b.InitBurner();
    b.setPollInterval(5);
    fill(b);
    bool over = false;
    QElapsedTimer clock;
    QObject::connect(&b, &CdBurner::ClosingDisc, [&](const QString &stage) {
        if (stage == QLatin1String("Closing") && writeSeconds == 0)
            writeSeconds = clock.nsecsElapsed() / 1e9;
    });
    QObject::connect(&b, &CdBurner::BurnDone, [&] { over = true; });
    QObject::connect(&b, &CdBurner::BurnError, [&](const QString &e) { over = true, error = e; });
    writeSeconds = 0;
    clock.start();
    if (!burn(b)) {
        error = b.LastError();
        return false;
    }
    platform::waitUntil([&] { return over; }, 1800000, 5);
    totalSeconds = clock.nsecsElapsed() / 1e9;
    return error.isEmpty();
}

void removeAll(const QStringList &paths)
{
    for (const QString &p : paths)
        QFile::remove(p);
}

// Our burner, once per iteration, on a fresh image; writingOnly leaves the
// read-back out of the time (it is reported as verify_s either way).
template <class Burner, class Fill, class Burn>
void oursBench(benchmark::State &state, const QString &name, Fill fill, Burn burn, bool writingOnly, qint64 bytes)
{
    const QString image = path(name + ".iso");
    double verify = 0;
    for (auto _ : state) {
        double write = 0, total = 0;
        QString error;
        if (!burnOnce<Burner>(image, fill, burn, write, total, error))
            state.SkipWithError(error.toStdString().c_str());
        state.SetIterationTime(writingOnly ? write : total);
        verify += total - write;
        removeAll({image, path(name + ".bin"), path(name + ".cue")});
    }
    state.counters["verify_s"] = verify / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_DataCD_Ours(benchmark::State &state)
{
    oursBench<DataBurner>(
        state, "ours",
        [](DataBurner &b) {
            for (const QString &f : files("data"))
                b.AddFile(QString(), f);
        },
        [](DataBurner &b) { return b.BurnDataCD(false, true, true) != 0; }, false, DataFiles * DataFileBytes);
}

void BM_DataCD_Xorriso(benchmark::State &state)
{
    const QString image = path("xorriso.iso");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = run("xorriso", {"-report_about", "SORRY", "-outdev", "stdio:" + image, "-joliet", "on", "-map",
                                        path("data"), "/", "-commit"}) &&
                        run("xorriso", {"-report_about", "SORRY", "-indev", "stdio:" + image, "-check_media", "--"});
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!ok)
            state.SkipWithError("xorriso failed");
        removeAll({image});
    }
    state.SetBytesProcessed(state.iterations() * DataFiles * DataFileBytes);
}

void BM_AudioCD_Ours(benchmark::State &state)
{
    oursBench<AudioBurner>(
        state, "ours-audio",
        [](AudioBurner &b) {
            for (const QString &f : files("wav"))
                b.AddTrack(f);
        },
        [](AudioBurner &b) { return b.BurnAudioCD(false, true, true) != 0; }, true, Tracks * TrackBytes);
}

void BM_AudioCD_Sox(benchmark::State &state)
{
    const QString raw = path("sox.raw");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = run("sox", files("wav") + QStringList{"-t", "raw", raw});
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!ok)
            state.SkipWithError("sox failed");
        removeAll({raw});
    }
    state.SetBytesProcessed(state.iterations() * Tracks * TrackBytes);
}

} // namespace

// Ours and the peer take turns, so both meet the same state of the page cache.
BENCHMARK(BM_DataCD_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DataCD_Xorriso)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AudioCD_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AudioCD_Sox)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    makeInputs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
