// Ten ripped tracks of four minutes converted to MP3 (LAME 192 kbit/s CBR) from the
// main window: "Extract Audio" with a CD window that leaves the WAV files in Temp as a
// rip does, then DoCD queues, converts and tags them in one batch. Beside it, in the
// same run, the ffmpeg command converts and tags the same files one after another
// with the same settings. The runs alternate; each run's times are printed, then the
// medians, their ratio and DoCD's own share of the run (everything but the batch:
// listing the rip folder, filling the queue, deleting the files afterwards).
//   build/bin/bench_docd [--runs=N] [--tracks=N] [--seconds=S]
#include "../common/BenchWav.h"
#include "cd/frmRipCD.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

int g_tracks = 10;
int g_seconds = 240;

QByteArray wav(int index) { return bench::toneTrackWav(index, g_seconds, 26000, 20000); }

QString trackName(int i) { return QStringLiteral("%1 Track %2").arg(i + 1, 2, 10, QChar('0')).arg(i + 1); }

// The batch's span: the queue list is disabled as it starts and enabled as it ends.
struct BatchSpan : QObject {
    QElapsedTimer *clock = nullptr;
    double start = -1, end = -1;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::EnabledChange) {
            const bool on = static_cast<QWidget *>(o)->isEnabled();
            if (!on && start < 0)
                start = clock->nsecsElapsed() / 1e9;
            else if (on && start >= 0 && end < 0)
                end = clock->nsecsElapsed() / 1e9;
        }
        return false;
    }
};

struct Run {
    double wall = 0, own = 0;
};

Run runOurs(frmDialog &w, const QStringList &sources, const QString &app, const QString &out, bool *ok)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    G.OutputFolder = out;
    const QString temp = app + "/Temp";
    QDir().mkpath(temp);
    QElapsedTimer clock;
    double closed = 0;
    // The CD window: the tracks are "ripped" (hard links to the prepared files, so the
    // copying stays out of the measurement) and the window closes.
    platform::setModalHandler([&](QDialog *d) {
        if (!qobject_cast<frmRipCD *>(d))
            return int(QDialog::Rejected);
        for (int i = 0; i < sources.size(); ++i) {
            const QString dst = temp + '/' + trackName(i) + ".wav";
            if (::link(QFile::encodeName(sources[i]).constData(), QFile::encodeName(dst).constData()) != 0)
                *ok = false;
            G.TrackNames[size_t(i + 1)] = QStringLiteral("Track %1").arg(i + 1);
            G.TrackOfRow[size_t(i + 1)] = int16_t(i + 1);
        }
        G.CurrentArtist = QStringLiteral("The Band");
        G.CurrentAlbum = QStringLiteral("The Album");
        G.CurrentYear = QStringLiteral("2024");
        G.flgRipStarted = 1;
        G.flgRipCancelled = 0;
        clock.start();
        return int(QDialog::Accepted);
    });
    BatchSpan span;
    span.clock = &clock;
    w.lstvQueue->installEventFilter(&span);
    w.mnuExtractAudio->trigger();
    closed = clock.nsecsElapsed() / 1e9;
    w.lstvQueue->removeEventFilter(&span);
    Run r;
    r.wall = closed;
    r.own = span.start >= 0 && span.end >= 0 ? closed - (span.end - span.start) : closed;
    *ok = *ok && QDir(out).entryList({"*.mp3"}, QDir::Files).size() == sources.size() &&
          QDir(temp).entryList(QDir::Files).isEmpty();
    return r;
}

double runFfmpeg(const QStringList &sources, const QString &out, bool *ok)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sources.size(); ++i) {
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-y", "-i", sources[i], "-c:a", "libmp3lame", "-b:a", "192k",
                           "-joint_stereo", "1", "-compression_level", "5", "-id3v2_version", "3",
                           "-metadata", QStringLiteral("title=Track %1").arg(i + 1), "-metadata", "artist=The Band",
                           "-metadata", "album=The Album", "-metadata", "date=2024", "-metadata",
                           QStringLiteral("track=%1").arg(i + 1), out + '/' + trackName(i) + ".mp3"});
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

QString probe(const QString &file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate", "-of", "csv=p=0",
                        file});
    p.waitForFinished(-1);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WAVELORN_NO_INIT_DELAY", "1");
    qputenv("WAVELORN_CDDB_SERVER", "off");
    qputenv("WAVELORN_CD_DRIVES", "");
    qputenv("WAVELORN_BURNER_DRIVES", "");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication qapp(argc, argv);
    int runs = 3;
    for (const QString &a : qapp.arguments().mid(1)) {
        if (a.startsWith("--runs="))
            runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith("--tracks="))
            g_tracks = std::clamp(a.mid(9).toInt(), 1, 99);
        else if (a.startsWith("--seconds="))
            g_seconds = std::clamp(a.mid(10).toInt(), 1, 3600);
    }

    QTemporaryDir dir;
    const QString app = dir.filePath("app"), media = dir.filePath("media"), priv = dir.filePath("private");
    for (const QString &f : {app, media, priv, dir.filePath("src")})
        QDir().mkpath(f);
    platform::setAppPath(app);
    platform::setMediaFolder(media);
    platform::setPrivateFolder(priv);
    platform::setMessageHandler([](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::Ok;
    });
    {
        QFile config(app + "/Config.dat");
        config.open(QIODevice::WriteOnly);
        config.write(media.toUtf8() + "\r\n");
    }
    QStringList sources;
    for (int i = 0; i < g_tracks; ++i) {
        sources << dir.filePath("src/" + trackName(i) + ".wav");
        QFile f(sources.back());
        f.open(QIODevice::WriteOnly);
        f.write(wav(i));
    }

    G = ProgramValues();
    frmDialog w;
    w.Form_Load();
    G.flgDoneSound = 0;
    if (auto s = w.AudioConvert1->MP3Settings())
        s->EncoderBitrate = 192;

    std::vector<double> ours, ffmpeg, own;
    bool ok = true;
    std::printf("%d ripped tracks of %d s to MP3 192 kbit/s CBR, tagged\n%4s %10s %10s %7s %10s\n", g_tracks,
                g_seconds, "run", "DoCD s", "ffmpeg s", "ratio", "own %");
    for (int i = 0; i < runs; ++i) {
        const Run r = runOurs(w, sources, app, dir.filePath("ours"), &ok);
        ours.push_back(r.wall);
        own.push_back(r.own / r.wall);
        ffmpeg.push_back(runFfmpeg(sources, dir.filePath("ffmpeg"), &ok));
        std::printf("%4d %10.2f %10.2f %7.2f %10.3f\n", i + 1, ours.back(), ffmpeg.back(), ours.back() / ffmpeg.back(),
                    100 * own.back());
        std::fflush(stdout);
    }
    std::printf("bit rates: DoCD %s, ffmpeg %s\n", qPrintable(probe(dir.filePath("ours/" + trackName(0) + ".mp3"))),
                qPrintable(probe(dir.filePath("ffmpeg/" + trackName(0) + ".mp3"))));
    std::printf("median: DoCD %.2f s, ffmpeg one after another %.2f s: ratio %.2f (goal <= 1.1); "
                "DoCD's own work %.3f %% of the run (goal < 1 %%)%s\n",
                median(ours), median(ffmpeg), median(ours) / median(ffmpeg), 100 * median(own),
                ok ? "" : "; a run FAILED");
    return ok ? 0 : 1;
}
