// A batch of 20 one-minute WAV files converted to MP3 by the conversion batch with the
// real converter server, beside the ffmpeg command converting the same files one after
// another with the same LAME settings (128 kbit/s CBR, joint stereo, algorithm quality 5).
// The runs alternate (ours, ffmpeg, ours ...); each run's times are printed, then the
// medians, their ratio and the share of the wall time that the program itself (not the
// server) spent on a processor during the batch.
//   build/bin/bench_batch [--runs=N]
#include "../common/BenchWav.h"
#include "convert/ConversionBatch.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kFiles = 20;
constexpr int kSeconds = 60;   // long enough that encoding, not process start-up, dominates
QTemporaryDir *g_dir = nullptr;
QStringList g_files;

void writeWav(const QString &path, int index)
{
    const QByteArray b = bench::toneTrackWav(index, kSeconds, 26000, 26000);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

class BenchHost : public BatchHost {
public:
    QStringList paths;
    int selected = 0, posn = 0;
    int rowCount() const override { return int(paths.size()); }
    QString displayName(int r) const override { return r >= 0 && r < paths.size() ? platform::displayName(paths[r]) : QString(); }
    QString fullPath(int r) const override { return r >= 0 && r < paths.size() ? paths[r] : QString(); }
    int selectedRow() const override { return selected; }
    void selectRow(int r) override { if (r < paths.size()) selected = r; }
    int lstPosn() const override { return posn; }
    void setLstPosn(int r) override { posn = r; }
    int chosenFormat() const override { return fmt::MP3; }
    QString GetFolders(const QString &, const QString &, const QString &) override { return G.OutputFolder; }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One batch through the program's conversion batch; returns the wall time and sets the
// program's own processor share.
double runOurs(double *cpuShare, bool *ok)
{
    const QString out = g_dir->filePath("ours");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    BenchHost host;
    host.paths = g_files;
    G = ProgramValues();
    G.AppPath = g_dir->path();
    G.OutputFolder = out;
    G.flgDoneSound = 0;
    ConversionBatch batch(&host);
    AudioConverter converter;
    converter.setServerPath(QStringLiteral(WL_BIN_DIR "/wavelorn-converter"));
    converter.setBatchMode(true);
    converter.SetBlockInterval(500);
    batch.attachConverter(&converter);
    QElapsedTimer clock;
    const double cpu0 = cpuSeconds();
    clock.start();
    batch.btnStart_Click();
    const double wall = clock.nsecsElapsed() / 1e9;
    *cpuShare = (cpuSeconds() - cpu0) / wall;
    *ok = *ok && QFileInfo::exists(out + QString("/f%1.mp3").arg(kFiles - 1));
    return wall;
}

double runFfmpeg(bool *ok)
{
    const QString out = g_dir->filePath("ffmpeg");
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    for (const QString &f : g_files) {
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-y", "-i", f, "-c:a", "libmp3lame", "-b:a", "128k", "-joint_stereo", "1",
                           "-compression_level", "5", out + "/" + QFileInfo(f).completeBaseName() + ".mp3"});
        p.waitForFinished(-1);
        *ok = *ok && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setMessageHandler([](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::Ok;
    });
    platform::setModalHandler([](QDialog *) { return 1; });
    QTemporaryDir dir;
    g_dir = &dir;
    for (int i = 0; i < kFiles; ++i) {
        g_files << dir.filePath(QString("f%1.wav").arg(i));
        writeWav(g_files.back(), i);
    }
    int runs = 3;
    for (const QString &a : app.arguments().mid(1))
        if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());

    std::vector<double> ours, ffmpeg, shares;
    bool ok = true;
    std::printf("%d files of %d s to MP3 128 kbit/s CBR\n%4s %10s %10s %7s %10s\n", kFiles, kSeconds, "run", "batch s",
                "ffmpeg s", "ratio", "own cpu %");
    for (int i = 0; i < runs; ++i) {
        double share = 0;
        ours.push_back(runOurs(&share, &ok));
        shares.push_back(share);
        ffmpeg.push_back(runFfmpeg(&ok));
        std::printf("%4d %10.2f %10.2f %7.2f %10.1f\n", i + 1, ours.back(), ffmpeg.back(), ours.back() / ffmpeg.back(),
                    100 * share);
        std::fflush(stdout);
    }
    std::printf("median: batch %.2f s, ffmpeg one after another %.2f s: ratio %.2f (goal <= 1.2); "
                "program's own processor time %.1f %% of the wall time (goal < 10 %%)%s\n",
                median(ours), median(ffmpeg), median(ours) / median(ffmpeg), 100 * median(shares),
                ok ? "" : "; a run FAILED");
    return 0;
}
