// The splitter's recorder beside ffmpeg and sox, same work, same settings, one run:
//   load    a 10-minute MP3 into memory        / ffmpeg -i in.mp3 -f wav out.wav
//   mp3     ten 1-minute splits saved as MP3    / ffmpeg -ss -t ... -c:a libmp3lame -b:a 192k (each)
//   wav     the same ten splits saved as WAV    / sox in.wav out.wav trim a d (each)
//   join    ten 3-minute MP3s joined, saved WAV / ffmpeg -f concat -i list -f wav out.wav
// and, in a process of its own, a 1-hour sound: its peak memory against its PCM,
// and the time of Delete, Reduce and Insert silence on it.
//   build/bin/bench_splitter [--runs=N]
#include "recorder/RecorderSound.h"
#include "recorder/SoundRecorder.h"
#include "waveeditor/WaveDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that children
// inherit this process's environment.
extern char **environ;

namespace {

constexpr int kRate = 44100;

std::string enc(const QString &s) { return QFile::encodeName(s).toStdString(); }

// Runs a command to its end and returns the wall time in seconds, process start included. A
// command that can't start or exits non-zero ends the whole bench, so no failed run is ever
// counted as a time.
double spawnAndWait(const std::vector<std::string> &args, long *maxKb = nullptr)
{
    std::vector<char *> argv;
    // The pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn. The list must end with a null pointer.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage use{};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would mix in the earlier
    // ones. On Linux ru_maxrss is in KiB.
    wait4(pid, &status, 0, &use);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    if (maxKb) *maxKb = use.ru_maxrss;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Prepares material outside the measurements, so the time is dropped. The -y flag overwrites
// existing output instead of asking.
void ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    spawnAndWait(args);
}

// Takes a copy, so sorting leaves the caller's order alone. It needs at least one value; for an
// even count it returns the upper middle, such as the third smallest of four.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs one job of the recorder and waits for its event.
template <class Start> double timed(RecorderSound &s, Start start)
{
    // The start callable must return 0 when the job was accepted. The clock covers that call and
    // the wait, which sleeps in the event loop until busy() turns false, so an application object
    // must exist.
    QElapsedTimer t;
    t.start();
    if (start() != 0) {
        std::fprintf(stderr, "the recorder refused a job\n");
        std::exit(1);
    }
    while (s.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return t.nsecsElapsed() / 1e9;
}

// The 1-hour child: prints its edit times; the parent reads its peak memory.
int hour(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SoundRecorder rec;
    RecorderSound &s = *rec.RecordedSound();
    const QString seed = QString::fromLocal8Bit(argv[2]);
    rec.SetLoadMode(1);
    rec.ConvertFile(kRate, 2, 16, QStringLiteral("C:\\nTemp.wav"), seed);
    while (s.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Times are in milliseconds and each edit works on the result of the last: 1 s grows to 3601
    // s, deleting 60 s leaves 3541 s, reducing keeps 3440 s, and the last insert brings it to 3500
    // s.
    const double grow = timed(s, [&] { return s.InsertSilenceAt(1000, 3600 * 1000); });
    const double del = timed(s, [&] { return s.DeleteRange(600000, 660000); });
    const double red = timed(s, [&] { return s.ReduceToRange(60000, 3500000); });
    const double ins = timed(s, [&] { return s.InsertSilenceAt(1800000, 60000); });
    QFile out(QString::fromLocal8Bit(argv[3]));
    out.open(QIODevice::WriteOnly);
    // The parent parses these five fields by position with sscanf, so a change of order or count
    // must be made there too.
    out.write(QString::asprintf("%.3f %.3f %.3f %.3f %d\n", grow, del, red, ins, s.SoundDuration()).toUtf8());
    return 0;
}

// Merges two mono sources into one stereo file, the sine on one channel and the pink noise on the
// other. At 16 bits that is 176,400 bytes per second, so 600 seconds take about 106 MB.
void writeNoise(const QString &wav, int seconds)
{
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=" + std::to_string(seconds), "-f",
            "lavfi", "-i", "anoisesrc=color=pink:sample_rate=44100:amplitude=0.1:duration=" + std::to_string(seconds),
            "-filter_complex", "[0][1]amerge=inputs=2", "-ac", "2", "-c:a", "pcm_s16le", enc(wav)});
}

} // namespace

int main(int argc, char **argv)
{
    // The program starts itself again with --hour for the memory test. This is checked before
    // anything else is set up, since hour() creates its own QApplication.
    if (argc == 4 && std::string(argv[1]) == "--hour") return hour(argc, argv);
    int runs = 3;
    // rfind with position 0 is a prefix test, and + 7 skips "--runs=". Text that is no number
    // gives 0, which max raises to 1, so the medians always have a value.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    auto at = [&dir](const QString &n) { return dir.filePath(n); };

    const QString wav = at("ten.wav"), mp3 = at("ten.mp3");
    writeNoise(wav, 600);
    ffmpeg({"-i", enc(wav), "-c:a", "libmp3lame", "-b:a", "192k", enc(mp3)});
    QStringList pieces;
    QFile list(at("list.txt"));
    list.open(QIODevice::WriteOnly);
    // The pieces overlap: they start at 0, 30, up to 270 seconds and last 180 each, so the last
    // ends at 450, inside the 600-second source. Copying the stream avoids encoding again.
    for (int i = 0; i < 10; ++i) {
        const QString p = at(QString("piece%1.mp3").arg(i));
        ffmpeg({"-ss", std::to_string(i * 30), "-t", "180", "-i", enc(mp3), "-c", "copy", enc(p)});
        pieces << p;
        list.write(("file '" + p + "'\n").toUtf8());
    }
    // Closing flushes the buffered lines to disk, since ffmpeg reads this list later from its own
    // process.
    list.close();

    SoundRecorder rec;
    RecorderSound &s = *rec.RecordedSound();
    // The load mode is set before each ConvertFile, and the return value of ConvertFile is what
    // timed() checks.
    auto load = [&](const QString &path) {
        return timed(s, [&] {
            rec.SetLoadMode(1);
            return rec.ConvertFile(kRate, 2, 16, QStringLiteral("C:\\nTemp.wav"), path);
        });
    };

    std::vector<double> lo, lp, mo, mp, wo, wp, jo, jp;
    for (int r = 0; r < runs; ++r) {
        // Empties the recorder so that each run's load starts from nothing, not on top of the
        // joined sound of the run before.
        s.FreeSound();
        lo.push_back(load(mp3));
        lp.push_back(spawnAndWait({"ffmpeg", "-v", "error", "-y", "-i", enc(mp3), "-f", "wav", enc(at("peer.wav"))}));

        // Recorder and peer take turns split by split, so a slow spell of the machine tends to hit
        // both sums.
        double ours = 0, peer = 0;
        for (int k = 0; k < 10; ++k) {
            s.ExportFormat = RecorderSound::FormatMp3;
            // The recorder takes start and end in milliseconds, the peer start and length in
            // seconds: k = 3 gives 180000 to 240000 here and -ss 180 -t 60 there.
            ours += timed(s, [&] { return s.ExportRange(kRate, 2, 16, k * 60000, (k + 1) * 60000, at(QString("o%1.mp3").arg(k))); });
            // The peer reads the WAV, not the MP3, so no MP3 decoding is counted against it; the
            // recorder exports a sound it has already loaded.
            peer += spawnAndWait({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(k * 60), "-t", "60", "-i", enc(wav),
                                  "-c:a", "libmp3lame", "-b:a", "192k", enc(at(QString("p%1.mp3").arg(k)))});
        }
        mo.push_back(ours), mp.push_back(peer);

        ours = peer = 0;
        for (int k = 0; k < 10; ++k) {
            s.ExportFormat = RecorderSound::FormatWav;
            ours += timed(s, [&] { return s.ExportRange(kRate, 2, 16, k * 60000, (k + 1) * 60000, at(QString("o%1.wav").arg(k))); });
            peer += spawnAndWait({"sox", "-V1", enc(wav), enc(at(QString("p%1.wav").arg(k))), "trim", std::to_string(k * 60),
                                  "60"});
        }
        wo.push_back(ours), wp.push_back(peer);

        s.FreeSound();
        ours = 0;
        // There is no FreeSound between the pieces, because the join relies on each load adding to
        // the sound already held.
        for (const QString &p : pieces) ours += load(p);
        s.ExportFormat = RecorderSound::FormatWav;
        const double save = timed(s, [&] { return s.ExportRange(kRate, 2, 16, 0, -1, at("joined.wav")); });
        std::printf("join: loads %.3f s, save %.3f s\n", ours, save);
        ours += save;
        jo.push_back(ours);
        // The list holds absolute paths, which the concat demuxer refuses unless -safe is 0.
        jp.push_back(spawnAndWait({"ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", enc(at("list.txt")),
                                   "-f", "wav", enc(at("peer-joined.wav"))}));
        std::printf("run %d: load %.3f/%.3f  mp3 %.3f/%.3f  wav %.3f/%.3f  join %.3f/%.3f (ours/peer s)\n", r + 1,
                    lo.back(), lp.back(), mo.back(), mp.back(), wo.back(), wp.back(), jo.back(), jp.back());
    }
    // Divides the median of one side by that of the other, so 1.5 s against 1.25 s prints 1.20 and
    // below 1 the recorder is faster. The goal is only printed; missing it doesn't change the exit
    // code.
    auto line = [](const char *what, const std::vector<double> &o, const std::vector<double> &p, double goal) {
        std::printf("%-34s ours %7.3f s  peer %7.3f s  ratio %.2f (goal <= %.1f)\n", what, median(o), median(p),
                    median(o) / median(p), goal);
    };
    line("load 10-minute MP3 (ffmpeg)", lo, lp, 1.2);
    line("10 splits as MP3 (ffmpeg lame 192k)", mo, mp, 1.1);
    line("10 splits as WAV (sox trim)", wo, wp, 1.0);
    line("join 10 x 3 min, save WAV (concat)", jo, jp, 1.1);

    // One hour: a 1-second seed grown by an hour of silence, then edited.
    const QString seed = at("seed.wav");
    writeNoise(seed, 1);
    // With an absolute path posix_spawnp runs that very file and doesn't search PATH.
    const std::string self = enc(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[0])));
    const std::string out = enc(at("hour.txt"));
    long maxKb = 0;
    // Peak memory never falls during a process's life, so the hour needs a process of its own;
    // here the earlier loads would count too.
    spawnAndWait({self, "--hour", enc(seed), out}, &maxKb);
    QFile times(QString::fromStdString(out));
    times.open(QIODevice::ReadOnly);
    double grow = 0, del = 0, red = 0, ins = 0;
    int ms = 0;
    // Fields that can't be parsed keep the zeros set above.
    std::sscanf(times.readAll().constData(), "%lf %lf %lf %lf %d", &grow, &del, &red, &ins, &ms);
    // 3601 seconds at 44100 frames of 4 bytes (two 16-bit channels) are 635,216,400 bytes, about
    // 606 MiB, so the 1.5 goal allows roughly 909 MiB.
    const double pcmMb = 3601.0 * kRate * 4 / 1048576.0;
    std::printf("1-hour sound (%.0f MiB of PCM): peak memory %.0f MiB = %.2f x (goal < 1.5); made in %.3f s; "
                "Delete %.3f s, Reduce %.3f s, Insert silence %.3f s (goal <= 0.5 each); %d ms left\n",
                pcmMb, maxKb / 1024.0, maxKb / 1024.0 / pcmMb, grow, del, red, ins, ms);
    return 0;
}
