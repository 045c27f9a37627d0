// Time from process start to the main window shown and painted: wavelorn (without
// its first-start wait, WAVELORN_NO_INIT_DELAY=1), with the update check armed and
// switched off, and at a first start (no faces kept from a start before), beside a
// bare Qt window, each started as a fresh process on the offscreen platform. Both
// programs say "shown" once their window is painted; neither one's exit is timed.
// The programs take turns within each iteration, so that a machine busy with other
// work slows them alike and the ratio stays fair.
#include "core/Settings.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Every start's time per program, for the medians and the ratio at the end.
std::map<std::string, std::vector<double>> g_times;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Program {
    const char *key;
    QString path;
    bool wavelorn;
    bool checkUpdates;
    // The program's folder, kept from start to start as a user's is (the faces the
    // last start drew lie there); null: a new one each time, as at a first start.
    const QTemporaryDir *keptApp;
};

// Seconds from the start of the process to its window shown; negative when it never was.
double startOnce(const Program &program)
{
    QTemporaryDir newApp, media;
    const QString app = program.keptApp ? program.keptApp->path() : newApp.path();
    if (program.wavelorn) { // not the first start: no questions
        ProgramValues v;
        v.OutputFolder = v.DefaultAudioFolder = media.path();
        v.flgCheckUpdates = program.checkUpdates ? 1 : 0;
        settings::writeConfig(v, app);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("WAVELORN_NO_INIT_DELAY", "1");
    env.insert("WAVELORN_EXIT_WHEN_SHOWN", "1");
    env.insert("WAVELORN_APP_PATH", app);
    env.insert("WAVELORN_MEDIA_DIR", media.path());
    QProcess p;
    p.setProcessEnvironment(env);
    const auto t0 = std::chrono::steady_clock::now();
    p.start(program.path, {});
    // The window is up when the program says so.
    bool shown = false;
    while (!shown && p.waitForReadyRead(30000))
        shown = p.readAllStandardOutput().contains("shown");
    const auto t1 = std::chrono::steady_clock::now();
    p.waitForFinished(30000);
    return shown ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void BM_StartupSideBySide(benchmark::State &state)
{
    const QTemporaryDir ownApp, offApp;
    const Program programs[] = {
        {"own", WL_BIN_DIR "/wavelorn", true, true, &ownApp},
        {"off", WL_BIN_DIR "/wavelorn", true, false, &offApp},
        {"first", WL_BIN_DIR "/wavelorn", true, true, nullptr},
        {"bare", WL_BIN_DIR "/startup_peer", false, false, nullptr},
    };
    const int count = int(std::size(programs));
    // One start each before the timed ones: what a user's second start finds.
    for (const Program &program : programs)
        if (program.keptApp)
            startOnce(program);
    int turn = 0;
    for (auto _ : state) {
        double own = 0;
        for (int i = 0; i < count; ++i) {
            const Program &program = programs[(turn + i) % count];
            const double seconds = startOnce(program);
            if (seconds < 0) {
                state.SkipWithError("a program did not show its window");
                return;
            }
            g_times[program.key].push_back(seconds);
            if (std::string(program.key) == "own")
                own = seconds;
        }
        ++turn;
        state.SetIterationTime(own);
    }
    state.counters["wavelorn_ms"] = median(g_times["own"]) * 1000;
    state.counters["check_off_ms"] = median(g_times["off"]) * 1000;
    state.counters["first_start_ms"] = median(g_times["first"]) * 1000;
    state.counters["bare_qt_ms"] = median(g_times["bare"]) * 1000;
}

} // namespace

BENCHMARK(BM_StartupSideBySide)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bare = median(g_times["bare"]);
    const double own = median(g_times["own"]);
    const double off = median(g_times["off"]);
    const double first = median(g_times["first"]);
    if (bare > 0 && own > 0)
        std::printf("median: wavelorn %.1f ms (update check off %.1f ms; first start, nothing kept, %.1f ms: "
                    "ratio %.2f), bare Qt window %.1f ms: ratio %.2f (goal <= 1.3)\n",
                    own * 1000, off * 1000, first * 1000, first / bare, bare * 1000, own / bare);
    return 0;
}
