// The deck player beside ffplay (Debian's ffmpeg, -nodisp -autoexit) on the same
// MP3 and FLAC files, both writing through SDL's disk driver paced in real time,
// in alternating runs of one program run:
//   - processor time (user + system) per minute played,
//   - from starting the player to its first non-silent sample,
//   - peak memory, also for a two-hour file (10 s of it for ffplay; seeks
//     across the whole file for ours);
// and, for the deck player alone (ffplay has no such thing):
//   - the time SeekSong takes,
//   - the silence between two songs in continuous play (MP3s: encoder delay and
//     padding must not be heard).
//
//   bench_player [--seconds N] [--runs N] [--skip-long]
//
// The same program is the deck player's side: bench_player --play FILE,
// --seek FILE or --gap A B runs one job and leaves.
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
        if (mode == "--gap" && done == 1) {
            p.LoadSong(0, args.value(2));
            p.PlaySong(0);
            return;
        }
        QCoreApplication::quit();
    });
    p.LoadSong(0, args.value(1));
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
        std::vector<QByteArray> store;
        std::vector<char *> argv;
        store.push_back(QFile::encodeName(program));
        for (const QString &a : args)
            store.push_back(a.toLocal8Bit());
        for (auto &s : store)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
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

bool ffmpeg(const QStringList &args)
{
    QStringList all = {"-v", "error", "-y"};
    all += args;
    std::vector<QByteArray> store;
    std::vector<char *> argv;
    store.push_back("ffmpeg");
    for (const QString &a : all)
        store.push_back(a.toLocal8Bit());
    for (auto &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && (args[0] == "--play" || args[0] == "--seek" || args[0] == "--gap"))
        return playJob(args);

    const int seconds = args.contains("--seconds") ? args.value(args.indexOf("--seconds") + 1).toInt() : 20;
    const int runs = args.contains("--runs") ? args.value(args.indexOf("--runs") + 1).toInt() : 3;
    const bool skipLong = args.contains("--skip-long");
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

    std::printf("\n%-6s %-12s %12s %14s %10s\n", "file", "player", "cpu s/min", "start ms", "peak MB");
    for (const QString &file : {mp3, flac}) {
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
    }
    return 0;
}
