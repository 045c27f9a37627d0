// Rips a generated 10-track BIN/CUE image (10 minutes of music-like audio) to WAV files
// with the sound recorder, paranoia checking on, beside cd-paranoia (libcdio's port, its
// default full paranoia) reading the same image into the same kind of files; the two
// alternate, three runs each, and each run and the medians are printed. Then it
// measures the CPU the CD window takes while it only polls an idle drive, beside an
// idle dialog, over the same wall time.
//   build/bin/bench_cdrip [--runs N] [--idle-seconds S]
#include "cd/RipHost.h"
#include "cd/RipRecorder.h"
#include "cd/frmRipCD.h"
#include "core/Globals.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Tracks = 10;
constexpr int TrackSectors = 60 * 75;
constexpr int SectorBytes = 2352;

QString makeImage(const QString &dir)
{
    QFile bin(dir + "/disc.bin");
    bin.open(QIODevice::WriteOnly);
    std::vector<qint16> sector(SectorBytes / 2);
    QByteArray cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < Tracks; ++t) {
        const int at = t * TrackSectors;
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:00\n")
                   .arg(t + 1, 2, 10, QChar('0'))
                   .arg(at / 4500, 2, 10, QChar('0'))
                   .arg(at / 75 % 60, 2, 10, QChar('0'))
                   .toLatin1();
        const double f = 110.0 * (t + 2);
        for (int s = 0; s < TrackSectors; ++s) {
            for (int i = 0; i < SectorBytes / 4; ++i) {
                const double n = double(qint64(at + s) * (SectorBytes / 4) + i) / 44100.0;
                const double v = 0.3 * std::sin(2 * M_PI * f * n) + 0.2 * std::sin(2 * M_PI * f * 1.5 * n);
                sector[size_t(2 * i)] = qint16(v * 32000);
                sector[size_t(2 * i + 1)] = qint16(v * 30000);
            }
            bin.write(reinterpret_cast<const char *>(sector.data()), SectorBytes);
        }
    }
    QFile cueFile(dir + "/disc.cue");
    cueFile.open(QIODevice::WriteOnly);
    cueFile.write(cue);
    return cueFile.fileName();
}

double ripOurs(SoundRecorder &rec, const QString &outDir)
{
    QDir().mkpath(outDir);
    QElapsedTimer clock;
    clock.start();
    for (int t = 1; t <= Tracks; ++t) {
        bool ended = false;
        const auto c = QObject::connect(&rec, &SoundRecorder::TrackRipped, [&](int, int, int result) {
            ended = true;
            if (result != 0)
                std::fprintf(stderr, "track %d: %s\n", t, qPrintable(rec.RipErrorText()));
        });
        rec.RipTrackToWav(0, t, QStringLiteral("%1/%2 Track.wav").arg(outDir).arg(t, 2, 10, QChar('0')));
        platform::waitUntil([&] { return ended; }, -1, 5);
        QObject::disconnect(c);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double ripPeer(const QString &cue, const QString &outDir)
{
    QDir().mkpath(outDir);
    QProcess p;
    p.setWorkingDirectory(outDir);
    QElapsedTimer clock;
    clock.start();
    p.start("cd-paranoia", {"-d", cue, "-B", "-q", QStringLiteral("1-%1").arg(Tracks)});
    p.waitForFinished(-1);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "cd-paranoia: %s\n", p.readAllStandardError().constData());
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Share of one core the process used while the event loop ran for seconds.
double idleLoad(double seconds)
{
    const double before = cpuSeconds();
    platform::waitFor(int(seconds * 1000));
    return (cpuSeconds() - before) / seconds * 100.0;
}

struct BenchHost : RipHost {
    explicit BenchHost(SoundRecorder *r) : port(soundRecorderPort(r)) {}
    RipRecorder &recorder() override { return *port; }
    std::unique_ptr<RipRecorder> port;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 3;
    double idleSeconds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = qMax(1, args[i + 1].toInt());
        if (args[i] == "--idle-seconds")
            idleSeconds = qMax(1.0, args[i + 1].toDouble());
    }
    QTemporaryDir dir;
    const QString cue = makeImage(dir.path());
    qputenv("WAVELORN_CD_DRIVES", cue.toLocal8Bit());
    SoundRecorder rec;
    rec.CDDriveCount();
    rec.SetCDOption(1); // paranoia checking, as the CD window sets it

    std::printf("Ripping %d tracks (%d minutes) to WAV, paranoia checking on both sides\n", Tracks, Tracks * TrackSectors / 4500);
    std::vector<double> ours, peer;
    for (int r = 0; r < runs; ++r) {
        ours.push_back(ripOurs(rec, dir.filePath(QStringLiteral("ours%1").arg(r))));
        peer.push_back(ripPeer(cue, dir.filePath(QStringLiteral("peer%1").arg(r))));
        std::printf("  run %d: recorder %8.0f ms   cd-paranoia %8.0f ms\n", r + 1, ours.back(), peer.back());
        QDir(dir.filePath(QStringLiteral("ours%1").arg(r))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("peer%1").arg(r))).removeRecursively();
    }
    std::printf("  median: recorder %8.0f ms   cd-paranoia %8.0f ms\n", median(ours), median(peer));

    // Idle: the CD window polling a drive without a disc (the image renamed away), with
    // no CD database set, beside a plain dialog.
    QFile::rename(cue, cue + ".away");
    G.AppPath = dir.path();
    BenchHost host(&rec);
    {
        QDialog plain;
        plain.show();
        std::printf("Idle for %.0f s: plain dialog %.2f %% of a core\n", idleSeconds, idleLoad(idleSeconds));
    }
    {
        frmRipCD cd(host);
        cd.show();
        std::printf("Idle for %.0f s: CD window polling %.2f %% of a core\n", idleSeconds, idleLoad(idleSeconds));
    }
    return 0;
}
