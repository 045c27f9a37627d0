// Time from process start to the main window shown: wavelorn (without its
// first-start wait, WAVELORN_NO_INIT_DELAY=1), with the update check armed and
// switched off, beside a bare Qt window, each started as a fresh process on the
// offscreen platform.
#include "core/Settings.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Every iteration's time per benchmark, for the medians and their ratio at the end.
std::map<std::string, std::vector<double>> g_times;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void startProcess(benchmark::State &state, const char *key, const QString &program, bool wavelorn,
                  bool checkUpdates = true)
{
    QTemporaryDir app, media;
    if (wavelorn) { // not the first start: no questions
        ProgramValues v;
        v.OutputFolder = v.DefaultAudioFolder = media.path();
        v.flgCheckUpdates = checkUpdates ? 1 : 0;
        settings::writeConfig(v, app.path());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("WAVELORN_NO_INIT_DELAY", "1");
    env.insert("WAVELORN_EXIT_WHEN_SHOWN", "1");
    env.insert("WAVELORN_APP_PATH", app.path());
    env.insert("WAVELORN_MEDIA_DIR", media.path());
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        const auto t0 = std::chrono::steady_clock::now();
        p.start(program, {});
        // The window is up when the program says so (the peer: when it leaves).
        bool shown = false;
        if (wavelorn) {
            while (!shown && p.waitForReadyRead(30000))
                shown = p.readAllStandardOutput().contains("shown");
        } else {
            shown = p.waitForFinished(30000) && p.exitCode() == 0;
        }
        const auto t1 = std::chrono::steady_clock::now();
        p.waitForFinished(30000);
        if (!shown) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        g_times[key].push_back(seconds);
    }
}

void BM_WavelornShown(benchmark::State &state) { startProcess(state, "own", WL_BIN_DIR "/wavelorn", true); }
// The same with the update check switched off: arming the check must cost nothing.
void BM_WavelornShownCheckOff(benchmark::State &state)
{
    startProcess(state, "off", WL_BIN_DIR "/wavelorn", true, false);
}
void BM_BareQtWindowShown(benchmark::State &state) { startProcess(state, "bare", WL_BIN_DIR "/startup_peer", false); }

} // namespace

BENCHMARK(BM_WavelornShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WavelornShownCheckOff)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareQtWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bare = median(g_times["bare"]);
    const double own = median(g_times["own"]);
    if (bare > 0 && own > 0)
        std::printf("median: wavelorn %.1f ms, bare Qt window %.1f ms: ratio %.2f (goal <= 2)\n", own * 1000,
                    bare * 1000, own / bare);
    return 0;
}
