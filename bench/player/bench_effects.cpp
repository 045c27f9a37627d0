// The deck player's effects beside sox on the same five-minute WAV, with the
// same work asked of both, as fast as each can go, in alternating runs of one
// program run:
//   ours: SDL's disk driver with no delay (SDL_DISKAUDIODELAY=0) writing to
//         /dev/null, the equaliser on with "Rock", tempo +10, pitch +5 and the
//         spectrum shown (an offscreen window);
//   sox:  the 18 bands as `equalizer` effects with Rock's gains, `tempo 1.1`
//         and the same pitch (`pitch 84.47` cents), to the null output.
// Reported: processor time (user + system) per minute of audio, wall time,
// peak memory; for ours also the time of the work itself (the decoder with
// speed and pitch, the callback's mixing and equaliser, the window's
// spectrum), since the disk driver's writer thread spins whenever it has
// outrun the decoder, which no sound card does.
//
//   bench_effects [--runs N] [--minutes M]
//
// bench_effects --play FILE is the deck player's side.
#include "../common/ChildRun.h"
#include "deckplayer/DeckPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<int, 18> Centres = {80, 95, 110, 125, 187, 250, 375, 500, 750,
                                         1000, 1500, 2000, 3000, 4000, 6000, 8000, 12000, 14000};
constexpr std::array<int, 18> Rock = {1, 1, 2, 2, 2, 3, 1, -1, -1, -1, 0, 0, 0, 0, 2, 4, 4, 4};
const double PitchCents = 1200 * std::log2(1.05);

// Processor time of this process's threads by name, seconds.
double threadSeconds(const QByteArray &namePrefix, bool matching)
{
    double total = 0;
    const long tick = sysconf(_SC_CLK_TCK);
    QDir tasks("/proc/self/task");
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + "/comm")), stat(tasks.filePath(t + "/stat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name.startsWith(namePrefix) != matching)
            continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            total += (f[11].toDouble() + f[12].toDouble()) / double(tick);
    }
    return total;
}

int playJob(const QString &file)
{
    DeckPlayer p;
    QWidget surface;
    surface.setAttribute(Qt::WA_NativeWindow);
    surface.resize(428, 126);
    surface.show();
    p.Spectrum->CreateForPlayer(0, surface.winId());
    p.ShowSpectrum(0, true);
    p.SetPlayerVolume(0, 100);
    for (int b = 0; b < 18; ++b)
        p.SetEqualizerBand(0, b, Centres[size_t(b)], 4, 1);
    for (int b = 0; b < 18; ++b)
        p.SetEqualizerValue(0, b, Rock[size_t(b)]);
    QObject::connect(&p, &DeckPlayer::SongDone, &p, [] { QCoreApplication::quit(); });
    p.LoadSong(0, file);
    p.SetTempo(0, 10);
    p.SetPitch(0, 5);
    p.PlaySong(0);
    QCoreApplication::exec();
    // SDL's writer thread (named "SDLAudioP…") spins outside our callback;
    // inside it the mixing and the equaliser are ours.
    const double notWriter = threadSeconds("SDLAudio", false);
    const double writer = threadSeconds("SDLAudio", true);
    const double callback = p.callbackSeconds();
    p.closeDevice();
    std::printf("work %.3f writer %.3f callback %.3f\n", notWriter + callback, writer, callback);
    return 0;
}

struct Run {
    double cpu = 0, wall = 0, rssMb = 0;
    QByteArray out;
};

Run runChild(const QString &program, const QStringList &args, bool ours)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        if (ours) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
            setenv("SDL_DISKAUDIODELAY", "0", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        std::vector<std::string> argv{QFile::encodeName(program).toStdString()};
        for (const QString &a : args)
            argv.push_back(a.toLocal8Bit().toStdString());
        benchrun::execArgs(argv);
    }
    close(pipeFd[1]);
    Run run;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        run.out.append(buf, int(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = clock.nsecsElapsed() / 1e9;
    run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    run.rssMb = usage.ru_maxrss / 1024.0;
    return run;
}

// A five-minute song of tones, chords and noise, so every effect has work.
bool makeSong(const QString &path, double minutes)
{
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("aevalsrc=0.2*sin(220*2*PI*t)+0.15*sin(331*2*PI*t*(1+0.01*sin(t)))+0.1*sin(2500*2*PI*t)"
                             "+0.05*(random(0)-0.5):s=44100:c=stereo:d=%1")
                         .arg(minutes * 60),
                     "-c:a", "pcm_s16le", path};
    const Run r = runChild("ffmpeg", args, false);
    return QFile::exists(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--play") {
        QApplication app(argc, argv);
        return playJob(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    int runs = 3;
    double minutes = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--minutes")
            minutes = std::max(0.1, atof(argv[i + 1]));
    }
    if (QStandardPaths::findExecutable("sox").isEmpty()) {
        std::fprintf(stderr, "sox is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString song = dir.filePath("song.wav");
    if (!makeSong(song, minutes)) {
        std::fprintf(stderr, "could not make the test song with ffmpeg\n");
        return 1;
    }
    QStringList sox{"-q", song, "-n"};
    for (int b = 0; b < 18; ++b)
        sox << "equalizer" << QString::number(Centres[size_t(b)]) << "0.3o" << QString::number(Rock[size_t(b)]);
    sox << "tempo" << "1.1" << "pitch" << QString::number(PitchCents, 'f', 2);

    std::vector<Run> ours, theirs;
    for (int r = 0; r < runs; ++r) {
        ours.push_back(runChild(QString::fromLocal8Bit(argv[0]), {"--play", song}, true));
        theirs.push_back(runChild("sox", sox, false));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto column = [&](const std::vector<Run> &rs, double Run::*m) {
        std::vector<double> v;
        for (const Run &r : rs)
            v.push_back(r.*m);
        return median(v);
    };
    std::vector<double> work, writer, callback;
    for (const Run &r : ours) {
        double a = 0, b = 0, c = 0;
        std::sscanf(r.out.constData(), "work %lf writer %lf callback %lf", &a, &b, &c);
        work.push_back(a);
        writer.push_back(b);
        callback.push_back(c);
    }
    std::printf("%.1f minutes of 44.1 kHz stereo; EQ \"Rock\" on, tempo +10, pitch +5, spectrum shown; medians of %d\n\n",
                minutes, runs);
    std::printf("| player | cpu s per minute of audio | wall s | peak memory MB |\n|---|---|---|---|\n");
    std::printf("| deck player (whole process) | %.2f | %.1f | %.0f |\n", column(ours, &Run::cpu) / minutes,
                column(ours, &Run::wall), column(ours, &Run::rssMb));
    std::printf("| deck player (its own work: every thread but SDL's writer, plus the callback) | %.2f | | |\n",
                median(work) / minutes);
    std::printf("| sox | %.2f | %.1f | %.0f |\n", column(theirs, &Run::cpu) / minutes, column(theirs, &Run::wall),
                column(theirs, &Run::rssMb));
    std::printf("\nSDL's writer thread in all: %.2f s per minute, of which our callback (mixing, equaliser): %.2f\n",
                median(writer) / minutes, median(callback) / minutes);
    return 0;
}
