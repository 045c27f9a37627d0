// The deck player beside ffplay (Debian's ffmpeg, -nodisp -autoexit) on the same
// MP3 and FLAC files, both writing through SDL's disk driver paced in real time,
// in alternating runs of one program run:
//   - processor time (user + system) per minute played,
//   - from starting the player to its first non-silent sample,
//   - peak memory, also for a two-hour file (10 s of it for ffplay; seeks
//     across the whole file for ours);
// and, for the deck player alone (ffplay has no such thing):
//   - the time SeekSong takes (also across an hour of VOX, beside the ffmpeg command
//     decoding it up to the same places),
//   - the silence between two songs in continuous play (MP3s: encoder delay and
//     padding must not be heard);
// and the whole program: Wavelorn started on the MP3 (its spectrum shown, as
// it is by default while a song plays) beside ffplay -nodisp, processor time
// over the same stretch of playing, in the same runs. It shows its window on
// $DISPLAY (run under xvfb-run on a machine without one; QT_QPA_PLATFORM=
// offscreen works too).
//
//   bench_player [--seconds N] [--runs N] [--skip-long] [--program PATH] [--skip-gui] [--only-gui]
//                [--spectrum-paths]                       (--help says what each does)
//
// --only-gui measures the whole program beside ffplay and nothing else. ffplay's
// own figure swings between runs (its threads wake 200 times a second, and what
// a wake-up costs depends on what else the machine does): each run's pair is
// printed, and the ratio is of the medians. --spectrum-paths measures the
// whole program twice a run, its spectrum written straight into the window's
// backing store and through Qt's paint event, and nothing else.
//
// The same program is the deck player's side: bench_player --play FILE,
// --seek FILE or --gap A B runs one job and leaves.
#include "../common/ChildRun.h"
#include "deckplayer/DeckPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// --- the deck player's side (a child process) ------------------------------------

int playJob(const QStringList &args)
{
    DeckPlayer p;
    p.SetPlayerVolume(0, 100);
    const QString mode = args.value(0);
    int done = 0;
    std::vector<double> seeks;
    QObject::connect(&p, &DeckPlayer::SongDone, &p, [&](int) {
        ++done;
        if (mode == "--gap" && done == 1)
            return; // the deck goes on to the queued song by itself, as continuous play has it
        QCoreApplication::quit();
    });
    p.LoadSong(0, args.value(1));
    if (mode == "--gap")
        p.QueueSong(0, args.value(2), 0, 0);
    p.PlaySong(0);
    if (mode == "--seek") {
        // Across the song, then two seconds more and out.
        auto *t = new QTimer(&p);
        int step = 0;
        QObject::connect(t, &QTimer::timeout, &p, [&, t] {
            if (step < 9) {
                QElapsedTimer e;
                e.start();
                p.setPositionUnit(4);
                p.SeekSong(0, 10 + step * 10);
                p.setPositionUnit(0);
                seeks.push_back(e.nsecsElapsed() / 1e6);
                ++step;
            } else {
                t->stop();
                QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
            }
        });
        t->start(250);
    }
    QCoreApplication::exec();
    p.closeDevice();
    if (!seeks.empty()) {
        double sum = 0;
        for (double s : seeks)
            sum += s;
        std::printf("seek %.2f %.2f\n", sum / double(seeks.size()), *std::max_element(seeks.begin(), seeks.end()));
    }
    return 0;
}

// --- the comparison -----------------------------------------------------------------------

// In a forked child: runs the program, never returns.
[[noreturn]] void execute(const QString &program, const QStringList &args)
{
    std::vector<std::string> argv{QFile::encodeName(program).toStdString()};
    for (const QString &a : args)
        argv.push_back(a.toLocal8Bit().toStdString());
    benchrun::execArgs(argv);
}

struct Run {
    double cpu = 0;        // seconds
    double latencyMs = 0;  // start to first non-silent sample
    double maxRssMb = 0;
    QByteArray out;        // what the child printed
};

// Starts a program with the disk driver writing to `heard`, waits for it, and
// measures it. `floatFrames`: the file holds float stereo (else 16-bit stereo).
Run runChild(const QString &program, const QStringList &args, const QString &heard, bool floatFrames,
             const QString &extraEnv = {})
{
    QFile::remove(heard);
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", QFile::encodeName(heard).constData(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        if (!extraEnv.isEmpty())
            putenv(strdup(extraEnv.toLocal8Bit().constData()));
        execute(program, args);
    }
    close(pipeFd[1]);
    // The file appears when the child opens its audio device.
    double opened = -1;
    int status = 0;
    rusage usage{};
    QByteArray printed;
    for (;;) {
        if (opened < 0 && QFileInfo::exists(heard))
            opened = clock.nsecsElapsed() / 1e6;
        const pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid)
            break;
        QThread::usleep(500);
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        printed.append(buf, int(n));
    close(pipeFd[0]);

    Run run;
    run.out = printed;
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxRssMb = usage.ru_maxrss / 1024.0;
    QFile f(heard);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        const int frameBytes = floatFrames ? 8 : 4;
        qint64 first = -1;
        for (qint64 i = 0; i + frameBytes <= data.size(); i += frameBytes) {
            bool silent = true;
            if (floatFrames) {
                float v[2];
                std::memcpy(v, data.constData() + i, 8);
                silent = v[0] == 0 && v[1] == 0;
            } else {
                int16_t v[2];
                std::memcpy(v, data.constData() + i, 4);
                silent = v[0] == 0 && v[1] == 0;
            }
            if (!silent) {
                first = i / frameBytes;
                break;
            }
        }
        run.latencyMs = first < 0 || opened < 0 ? -1 : opened + first * 1000.0 / 44100.0;
    }
    return run;
}

// Processor seconds a running process (or, with `thread`, its main thread) has
// used so far (user + system).
double cpuSoFar(pid_t pid, bool thread = false)
{
    QFile f(thread ? QString("/proc/%1/task/%1/stat").arg(pid) : QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold blanks) in parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Starts a program playing through the disk driver and measures the processor
// time it spends over `seconds` of playing, from 3 s after it opens its device
// (what is left of its start-up is not the cost of playing); then ends it.
double cpuWhilePlaying(const QString &program, const QStringList &args, const QString &heard, double seconds,
                       const QStringList &env = {}, double *guiThread = nullptr)
{
    QFile::remove(heard);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", QFile::encodeName(heard).constData(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        for (const QString &e : env)
            putenv(strdup(e.toLocal8Bit().constData()));
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execute(program, args);
    }
    QElapsedTimer clock;
    clock.start();
    double used = -1;
    while (clock.elapsed() < 60000) {
        if (QFileInfo::exists(heard)) {
            QThread::sleep(3);
            const double from = cpuSoFar(pid), fromGui = cpuSoFar(pid, true);
            QThread::usleep(useconds_t(seconds * 1e6));
            used = cpuSoFar(pid) - from;
            if (guiThread)
                *guiThread = cpuSoFar(pid, true) - fromGui;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1;
        QThread::usleep(2000);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return used;
}

bool ffmpeg(const QStringList &args)
{
    QStringList all = {"-v", "error", "-y"};
    all += args;
    const pid_t pid = fork();
    if (pid == 0)
        execute("ffmpeg", all);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The longest stretch of silence between the first and last sound (ms).
double longestInnerSilenceMs(const QString &heard)
{
    QFile f(heard);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    const auto *v = reinterpret_cast<const float *>(data.constData());
    const qint64 frames = data.size() / 8;
    qint64 first = -1, last = -1;
    for (qint64 i = 0; i < frames; ++i)
        if (v[i * 2] != 0 || v[i * 2 + 1] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    qint64 run = 0, longest = 0;
    for (qint64 i = first; i >= 0 && i <= last; ++i) {
        run = v[i * 2] == 0 && v[i * 2 + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 1000.0 / 44100.0;
}

} // namespace

const char Usage[] =
    "usage: bench_player [--seconds N] [--runs N] [--skip-long] [--program PATH] [--skip-gui] [--only-gui]\n"
    "                    [--spectrum-paths]\n"
    "\n"
    "The deck player beside ffplay on the same MP3 and FLAC files, both through SDL's disk\n"
    "driver in real time, in alternating runs: processor time per minute played, time to the\n"
    "first sound, peak memory; SeekSong's time, the silence between two songs in continuous\n"
    "play, and a two-hour file's memory; then the whole program playing with its spectrum\n"
    "shown beside ffplay -nodisp (on $DISPLAY, or QT_QPA_PLATFORM=offscreen).\n"
    "\n"
    "  --seconds N     length of the songs made for it (default 20)\n"
    "  --runs N        runs of each side (default 3)\n"
    "  --skip-long     leave out the two-hour file\n"
    "  --program PATH  the wavelorn program to measure (default: beside this one)\n"
    "  --skip-gui      leave out the whole program\n"
    "  --only-gui      measure the whole program and nothing else\n"
    "  --spectrum-paths  the whole program's spectrum written into the window's backing store\n"
    "                  against Qt's paint event (WAVELORN_SPECTRUM_PAINT=1), GUI thread and\n"
    "                  whole program, and nothing else\n"
    "  --help          this text\n";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!args.isEmpty() && (args[0] == "--play" || args[0] == "--seek" || args[0] == "--gap"))
        return playJob(args);
    for (int i = 0; i < args.size(); ++i) {
        static const QStringList known = {"--seconds", "--runs",     "--skip-long",     "--program",
                                          "--skip-gui", "--only-gui", "--spectrum-paths"};
        const bool valued = args[i] == "--seconds" || args[i] == "--runs" || args[i] == "--program";
        if (!known.contains(args[i])) {
            std::fprintf(stderr, "bench_player: unknown option %s\n%s", qPrintable(args[i]), Usage);
            return 2;
        }
        if (valued)
            ++i;
    }

    const int seconds = args.contains("--seconds") ? args.value(args.indexOf("--seconds") + 1).toInt() : 20;
    const int runs = args.contains("--runs") ? args.value(args.indexOf("--runs") + 1).toInt() : 3;
    const bool skipLong = args.contains("--skip-long");
    const bool skipGui = args.contains("--skip-gui");
    const bool onlyGui = args.contains("--only-gui");
    const bool spectrumPaths = args.contains("--spectrum-paths");
    const QString program = args.contains("--program") ? args.value(args.indexOf("--program") + 1)
                                                        : QCoreApplication::applicationDirPath() + "/wavelorn";
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const QString src = QString("sine=frequency=440:duration=%1").arg(seconds);
    const QString noise = QString("anoisesrc=d=%1:c=pink:a=0.3").arg(seconds);
    std::printf("making files (%d s songs)...\n", seconds);
    std::fflush(stdout);
    const QString mp3 = dir.filePath("song.mp3"), flac = dir.filePath("song.flac");
    ffmpeg({"-f", "lavfi", "-i", noise, "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "192k", mp3});
    ffmpeg({"-f", "lavfi", "-i", noise, "-ac", "2", "-ar", "44100", "-c:a", "flac", flac});
    const QString a = dir.filePath("a.mp3"), b = dir.filePath("b.mp3");
    ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=4:c=white:a=0.3", "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", a});
    ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=4:c=brown:a=0.3", "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", b});
    const QString heard = dir.filePath("heard.raw");

    if (!onlyGui && !spectrumPaths)
        std::printf("\n%-6s %-12s %12s %14s %10s\n", "file", "player", "cpu s/min", "start ms", "peak MB");
    for (const QString &file : onlyGui || spectrumPaths ? QStringList() : QStringList{mp3, flac}) {
        std::vector<double> cpuOurs, cpuPeer, latOurs, latPeer, rssOurs, rssPeer;
        for (int i = 0; i < runs; ++i) {
            const Run ours = runChild(self, {"--play", file}, heard, true);
            const Run peer = runChild("ffplay", {"-nodisp", "-autoexit", "-loglevel", "error", file}, heard, false);
            cpuOurs.push_back(ours.cpu * 60.0 / seconds);
            cpuPeer.push_back(peer.cpu * 60.0 / seconds);
            latOurs.push_back(ours.latencyMs);
            latPeer.push_back(peer.latencyMs);
            rssOurs.push_back(ours.maxRssMb);
            rssPeer.push_back(peer.maxRssMb);
        }
        const QString type = QFileInfo(file).suffix();
        std::printf("%-6s %-12s %12.3f %14.1f %10.1f\n", qPrintable(type), "deck player", median(cpuOurs),
                    median(latOurs), median(rssOurs));
        std::printf("%-6s %-12s %12.3f %14.1f %10.1f\n", qPrintable(type), "ffplay", median(cpuPeer),
                    median(latPeer), median(rssPeer));
        std::fflush(stdout);
    }

    if (spectrumPaths && QFileInfo(program).isExecutable()) {
        // The spectrum's two ways to the screen in the same program: bars written
        // straight into the window's backing store, or Qt's own paint event.
        const double span = std::max(2, seconds - 7);
        std::vector<double> storeGui, paintGui, storeAll, paintAll;
        std::printf("\nspectrum drawn while the MP3 plays, processor seconds a minute (GUI thread / whole program):\n");
        for (int i = 0; i < runs; ++i) {
            for (const bool paint : {false, true}) {
                QTemporaryDir home;
                for (const char *d : {"app", "media", "private"})
                    QDir(home.path()).mkpath(d);
                QFile(home.filePath("app/Config.dat")).open(QIODevice::WriteOnly);
                QStringList env = {"WAVELORN_APP_PATH=" + home.filePath("app"),
                                   "WAVELORN_MEDIA_DIR=" + home.filePath("media"),
                                   "WAVELORN_PRIVATE_DIR=" + home.filePath("private"), "WAVELORN_NO_INIT_DELAY=1",
                                   "WAVELORN_CDDB_SERVER=off", "WAVELORN_CD_DRIVES=", "WAVELORN_BURNER_DRIVES="};
                if (paint)
                    env << "WAVELORN_SPECTRUM_PAINT=1";
                double gui = -1;
                const double all = cpuWhilePlaying(program, {mp3}, heard, span, env, &gui) * 60.0 / span;
                (paint ? paintGui : storeGui).push_back(gui * 60.0 / span);
                (paint ? paintAll : storeAll).push_back(all);
                std::printf("run %d, %-13s %.3f / %.3f\n", i + 1, paint ? "paint event:" : "store:", gui * 60.0 / span,
                            all);
                std::fflush(stdout);
            }
        }
        std::printf("median GUI thread: store %.3f, paint event %.3f, ratio %.2f; whole program: store %.3f, paint "
                    "event %.3f, ratio %.2f\n",
                    median(storeGui), median(paintGui), median(paintGui) > 0 ? median(storeGui) / median(paintGui) : 0.0,
                    median(storeAll), median(paintAll), median(paintAll) > 0 ? median(storeAll) / median(paintAll) : 0.0);
        std::fflush(stdout);
        return 0;
    }

    if (!skipGui && QFileInfo(program).isExecutable()) {
        // The whole program against ffplay over the same stretch of the song.
        const double span = std::max(2, seconds - 7);
        std::vector<double> ours, peer;
        for (int i = 0; i < runs; ++i) {
            QTemporaryDir home;
            for (const char *d : {"app", "media", "private"})
                QDir(home.path()).mkpath(d);
            // Settings present: no first-start questions stand between start-up and playing.
            QFile(home.filePath("app/Config.dat")).open(QIODevice::WriteOnly);
            const QStringList env = {"WAVELORN_APP_PATH=" + home.filePath("app"),
                                     "WAVELORN_MEDIA_DIR=" + home.filePath("media"),
                                     "WAVELORN_PRIVATE_DIR=" + home.filePath("private"), "WAVELORN_NO_INIT_DELAY=1",
                                     "WAVELORN_CDDB_SERVER=off", "WAVELORN_CD_DRIVES=", "WAVELORN_BURNER_DRIVES="};
            ours.push_back(cpuWhilePlaying(program, {mp3}, heard, span, env) * 60.0 / span);
            peer.push_back(cpuWhilePlaying("ffplay", {"-nodisp", "-autoexit", "-loglevel", "error", mp3}, heard, span)
                           * 60.0 / span);
            std::printf("run %d, cpu s/min: wavelorn %.3f, ffplay -nodisp %.3f\n", i + 1, ours.back(), peer.back());
            std::fflush(stdout);
        }
        const QByteArray where = qgetenv("QT_QPA_PLATFORM").isEmpty() ? "display " + qgetenv("DISPLAY")
                                                                        : qgetenv("QT_QPA_PLATFORM");
        std::printf("\nwhole program playing the MP3, spectrum shown (%s), cpu s/min: wavelorn %.3f, ffplay -nodisp "
                    "%.3f, ratio %.2f\n",
                    where.constData(), median(ours), median(peer), median(peer) > 0 ? median(ours) / median(peer) : 0.0);
        std::fflush(stdout);
    }

    if (onlyGui)
        return 0;
    const Run seek = runChild(self, {"--seek", flac}, heard, true);
    std::printf("\nSeekSong on the FLAC (mean / longest ms): %s", seek.out.mid(5).constData());
    runChild(self, {"--gap", a, b}, heard, true);
    std::printf("silence between two MP3s in continuous play: %.1f ms\n", longestInnerSilenceMs(heard));

    if (!skipLong) {
        std::printf("\nmaking a two-hour file...\n");
        std::fflush(stdout);
        const QString longFile = dir.filePath("long.mp3");
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=7200", "-ac", "1", "-ar", "22050", "-c:a",
                "libmp3lame", "-b:a", "32k", longFile});
        const Run ours = runChild(self, {"--seek", longFile}, heard, true);
        const Run peer = runChild("ffplay", {"-nodisp", "-autoexit", "-loglevel", "error", "-t", "10", longFile}, heard,
                                  false);
        std::printf("two-hour MP3, peak MB: deck player (nine seeks across it, 4 s played) %.1f, ffplay (10 s) %.1f\n",
                    ours.maxRssMb, peer.maxRssMb);

        // A VOX file is sought by decoding it from its start (nothing in it lets the decoder
        // pick up in the middle): SeekSong to 10 %, 20 % .. 90 % of an hour of it, beside the
        // ffmpeg command decoding the same file up to the same places (its start-up included).
        const QString vox = dir.filePath("hour.vox");
        {
            QFile f(vox);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            QByteArray bytes(3600 * 4000, Qt::Uninitialized);
            unsigned seed = 7;
            for (char &c : bytes) {
                seed = seed * 1103515245u + 12345u;
                c = char(seed >> 16);
            }
            f.write(bytes);
        }
        std::printf("\nan hour of VOX, seeks to 10 %% .. 90 %% (mean / longest ms):\n");
        for (int i = 0; i < runs; ++i) {
            const Run deck = runChild(self, {"--seek", vox}, heard, true);
            std::vector<double> decodes;
            for (int step = 0; step < 9; ++step) {
                QElapsedTimer e;
                e.start();
                ffmpeg({"-f", "u8", "-ar", "4000", "-ac", "1", "-c:a", "adpcm_ima_oki", "-i", vox, "-ss",
                        QString::number(360 * (step + 1)), "-t", "0.1", "-f", "null", "-"});
                decodes.push_back(e.nsecsElapsed() / 1e6);
            }
            double sum = 0;
            for (double d : decodes)
                sum += d;
            std::printf("run %d: deck player SeekSong %s", i + 1, deck.out.mid(5).trimmed().constData());
            std::printf(", ffmpeg decoding to the place %.2f %.2f\n", sum / 9,
                        *std::max_element(decodes.begin(), decodes.end()));
            std::fflush(stdout);
        }
    }
    return 0;
}
