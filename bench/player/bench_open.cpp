// How long the main window stops answering when Play meets a song whose open
// takes long: a WAV whose LIST/INFO chunk holds a great many entries (FFmpeg
// files each one in its metadata dictionary with a linear search). Each run
// times, on the same file:
//   - the window: from the click on Play to the window serving the next event
//     queued after it (a zero timer), and how long until the deck gave the song
//     up (its open limit) or played it;
//   - the peer: ffprobe opening the same file (Debian's ffmpeg), which is what
//     an FFmpeg open of it costs, so what a window that opened the song on its
//     own thread would stop answering for.
// The two take turns within each run; every run is printed.
//
//   bench_open [--runs N] [--entries N[,N...]]   (default: 2 runs of 100000 and 250000 entries)
//
// Run it as a normal user (runuser -u bench -- build/bin/bench_open); it works
// in its own temporary folders and needs no display (offscreen).
#include "../../tests/common/CraftedWav.h"
#include "core/Globals.h"
#include "deckplayer/DeckPlayer.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "queue/ConversionQueue.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

struct WindowRun {
    double answerMs = -1;   // click to the next queued event served
    double endedS = -1;     // click to the deck playing or giving the song up
    QString outcome;
};

WindowRun windowRun(const QString &app, const QString &media, const QString &song)
{
    WindowRun r;
    G = ProgramValues();
    {
        QFile config(QDir(app).filePath("Config.dat"));
        if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            config.write(media.toUtf8() + "\r\n");   // not the first start
    }
    auto w = std::make_unique<frmDialog>();
    w->Form_Load();
    w->tmrUpdates->stop();
    w->queue->AddOne(song, QFileInfo(song).fileName());
    w->queue->selectItem(0);

    bool served = false;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    QTimer::singleShot(0, w.get(), [&] {
        served = true;
        r.answerMs = double(clock.nsecsElapsed()) / 1e6;
    });
    platform::waitUntil([&] { return served; }, -1, 1);
    platform::waitUntil([&] { return !w->Amp3dj1->isOpening(0); }, -1, 5);
    r.endedS = double(clock.nsecsElapsed()) / 1e9;
    r.outcome = w->Amp3dj1->LoadError(0).isEmpty() ? QStringLiteral("played")
                                                   : QStringLiteral("passed over: ") + w->Amp3dj1->LoadError(0);
    w->Amp3dj1->StopSong(0);
    w->close();
    w.reset();
    // The given-up open ends before the peer runs.
    platform::waitUntil([] { return platform::Worker::running() == 0; }, -1, 5);
    return r;
}

double ffprobeSeconds(const QString &song, bool *ok)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", song});
    p.waitForFinished(-1);
    const double s = double(clock.nsecsElapsed()) / 1e9;
    *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("WAVELORN_NO_INIT_DELAY", "1");
    QApplication qapp(argc, argv);
    int runs = 2;
    QList<int> entries{100000, 250000};
    const QStringList args = qapp.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = args[++i].toInt();
        } else if (args[i] == "--entries" && i + 1 < args.size()) {
            entries.clear();
            for (const QString &n : args[++i].split(','))
                entries << n.toInt();
        } else {
            std::fprintf(stderr, "usage: bench_open [--runs N] [--entries N[,N...]]\n");
            return args[i] == "--help" ? 0 : 2;
        }
    }
    QTemporaryDir app, media, priv;
    platform::setAppPath(app.path());
    platform::setMediaFolder(media.path());
    platform::setPrivateFolder(priv.path());
    // No window of the program waits for an answer here.
    platform::setModalHandler([](QDialog *) { return int(QDialog::Rejected); });
    platform::setMessageHandler([](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::Ok;
    });

    // The process's first Play starts the sound system and loads FFmpeg, once:
    // a plain song takes that out of the runs.
    {
        const QString plain = QDir(media.path()).filePath(QStringLiteral("plain.wav"));
        if (!crafted::writeInfoHeavyWav(plain, 0))
            return 1;
        const WindowRun w = windowRun(app.path(), media.path(), plain);
        std::printf("warm-up, a plain WAV: window answered %.2f ms after Play (deck: %s)\n", w.answerMs,
                    qPrintable(w.outcome));
    }
    for (const int n : entries) {
        const QString song = QDir(media.path()).filePath(QStringLiteral("info-%1.wav").arg(n));
        if (!crafted::writeInfoHeavyWav(song, n)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(song));
            return 1;
        }
        std::printf("WAV of %d INFO entries, %.2f MB, three top-level chunks\n", n, QFileInfo(song).size() / 1e6);
        std::fflush(stdout);
        for (int run = 1; run <= runs; ++run) {
            const WindowRun w = windowRun(app.path(), media.path(), song);
            bool ok = false;
            const double probe = ffprobeSeconds(song, &ok);
            std::printf("  run %d: window answered %.2f ms after Play (deck: %s, after %.1f s); "
                        "ffprobe opened it in %.1f s%s\n",
                        run, w.answerMs, qPrintable(w.outcome), w.endedS, probe, ok ? "" : " (failed)");
            std::fflush(stdout);
        }
    }
    return 0;
}
