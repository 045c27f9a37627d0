// Batches through the conversion batch with the real converter server, each keeping
// the record of its new files as the program does (see BenchRecord.h):
//   long:  20 one-minute WAV files to MP3, beside the ffmpeg command converting the
//          same files one after another with the same LAME settings (128 kbit/s CBR,
//          joint stereo, algorithm quality 5);
//   short: 200 one-second WAV files to MP3, beside the same batch without the
//          record, which there costs most for its share of the work.
// The runs alternate; each run's times are printed, then the medians, their ratios
// and the share of the wall time that the program itself (not the server) spent on a
// processor during the batch.
//   build/bin/bench_batch [--runs=N] [--only=long|short] [--records FOLDER]
#include "../common/BenchRecord.h"
#include "../common/BenchWav.h"
#include "convert/ConversionBatch.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/RunRecord.h"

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

QTemporaryDir *g_dir = nullptr;

void writeWav(const QString &path, int index, int seconds)
{
    const QByteArray b = bench::toneTrackWav(index, seconds, 26000, 26000);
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

// One batch through the program's conversion batch, keeping the record in records
// (none when empty); returns the wall time and sets the program's own processor share.
double runOurs(const QStringList &files, const QString &records, double *cpuShare, bool *ok)
{
    const QString out = g_dir->filePath("ours");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    if (!records.isEmpty())
        platform::runrecord::begin(QFile::encodeName(records).toStdString());
    BenchHost host;
    host.paths = files;
    G = ProgramValues();
    G.AppPath = g_dir->path();
    G.OutputFolder = out;
    G.flgDoneSound = 0;
    double wall = 0;
    {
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
        wall = clock.nsecsElapsed() / 1e9;
        *cpuShare = (cpuSeconds() - cpu0) / wall;
    }
    platform::runrecord::end();
    *ok = *ok && QFileInfo::exists(out + "/" + QFileInfo(files.last()).completeBaseName() + ".mp3");
    return wall;
}

double runFfmpeg(const QStringList &files, bool *ok)
{
    const QString out = g_dir->filePath("ffmpeg");
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    for (const QString &f : files) {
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

QStringList makeFiles(const QString &folder, int count, int seconds)
{
    QDir().mkpath(g_dir->filePath(folder));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << g_dir->filePath(QString("%1/f%2.wav").arg(folder).arg(i));
        writeWav(files.back(), i, seconds);
    }
    return files;
}

void longCase(int runs, const QString &records)
{
    const QStringList files = makeFiles("long", 20, 60);
    std::vector<double> ours, ffmpeg, shares;
    bool ok = true;
    std::printf("\n20 files of 60 s to MP3 128 kbit/s CBR, the batch keeping the record\n%4s %10s %10s %7s %10s\n",
                "run", "batch s", "ffmpeg s", "ratio", "own cpu %");
    for (int i = 0; i < runs; ++i) {
        double share = 0;
        ours.push_back(runOurs(files, records, &share, &ok));
        shares.push_back(share);
        ffmpeg.push_back(runFfmpeg(files, &ok));
        std::printf("%4d %10.2f %10.2f %7.2f %10.1f\n", i + 1, ours.back(), ffmpeg.back(), ours.back() / ffmpeg.back(),
                    100 * share);
        std::fflush(stdout);
    }
    std::printf("long, median: batch %.2f s, ffmpeg one after another %.2f s: ratio %.2f (goal <= 1.2); "
                "program's own processor time %.1f %% of the wall time (goal < 10 %%)%s\n",
                median(ours), median(ffmpeg), median(ours) / median(ffmpeg), 100 * median(shares),
                ok ? "" : "; a run FAILED");
}

void shortCase(int runs, const QString &records)
{
    const QStringList files = makeFiles("short", 200, 1);
    std::vector<double> kept, bare;
    bool ok = true;
    std::printf("\n200 files of 1 s to MP3 128 kbit/s CBR, with and without the record\n%4s %14s %14s %7s\n", "run",
                "with record s", "without s", "ratio");
    for (int i = 0; i < runs; ++i) {
        double share = 0;
        // Each run starts with the other one, so that neither always meets a busier disk.
        if (i % 2 == 0) {
            kept.push_back(runOurs(files, records, &share, &ok));
            bare.push_back(runOurs(files, QString(), &share, &ok));
        } else {
            bare.push_back(runOurs(files, QString(), &share, &ok));
            kept.push_back(runOurs(files, records, &share, &ok));
        }
        std::printf("%4d %14.2f %14.2f %7.3f\n", i + 1, kept.back(), bare.back(), kept.back() / bare.back());
        std::fflush(stdout);
    }
    std::printf("short, median: with the record %.2f s, without %.2f s: ratio %.3f (goal <= 1.05)%s\n", median(kept),
                median(bare), median(kept) / median(bare), ok ? "" : "; a run FAILED");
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
    int runs = 3;
    QString only;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
        if (a.startsWith("--only=")) only = a.mid(7);
    }
    const QString records = bench::recordFolder(app.arguments());
    QDir().mkpath(records);
    std::printf("the batch keeps the record of its new files in %s\n", qPrintable(records));
    if (only.isEmpty() || only == "long") longCase(runs, records);
    if (only.isEmpty() || only == "short") shortCase(runs, records);
    return 0;
}
