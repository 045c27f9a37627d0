// Time from process start to the main window's first paint: wavelorn (without its
// first-start wait, WAVELORN_NO_INIT_DELAY=1) with its program folder kept from start to
// start as a user's is, wavelorn at a first start (a new program folder each time), and
// a bare Qt window (a menu bar, five buttons, a label). Both programs print "painted"
// from the same probe (src/main/FirstPaint.h): after the main window's first paint
// event, once that paint is flushed. Neither one's exit is timed.
//
// Offscreen always; under X as well when DISPLAY names a server (run a window manager
// there, as a desktop has). Under X the bench also watches from outside: the moment the
// main window is mapped (the window manager has put it on the screen), read from the X
// server's own events.
//
// The programs take turns within each round, so that a machine busy with other work
// slows them alike and the ratio stays fair. Every round is printed, with the CPU each
// program had used by its first paint. --other=path times a second build of wavelorn in
// the same turns (to compare two changes); --rounds=N sets the rounds.
//
// Beside the kept program folder, two more starts of it take their turns: one whose
// private folder holds the records of 1,000 runs that were killed (--dead=N; the
// sweep that removes them runs after the first paint, which ends a timed start, so
// they stay from start to start), and one whose private folder holds a record, of a
// run killed while it put a pair of files in place, whose reads never answer (the
// program preloaded with stall_reads.c, as on a share that has stalled).
#include "core/Settings.h"
#include "platform/RunRecord.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifdef WL_BENCH_XCB
#include <poll.h>
#include <xcb/xcb.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The moments top-level windows were mapped, with their process and title.
class MapWatch {
public:
    struct Mapped {
        Clock::time_point at;
        qint64 pid;
        std::string title;
    };

#ifdef WL_BENCH_XCB
    bool open()
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        xcb_flush(m_x);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    ~MapWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_x)
            xcb_disconnect(m_x);
    }

    // When the window of that process and title was mapped; waits up to 3 s for
    // the event to be read.
    std::optional<Clock::time_point> mappedAt(qint64 pid, const std::string &title)
    {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(m_mutex);
                for (const Mapped &m : m_mapped)
                    if (m.pid == pid && m.title == title)
                        return m.at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }

    std::string property(xcb_window_t w, xcb_atom_t name)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string value;
        if (r)
            value.assign(static_cast<const char *>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        free(r);
        return value;
    }

    uint32_t pidOf(xcb_window_t w)
    {
        const std::string pid = property(w, m_pidAtom);
        uint32_t value = 0;
        if (pid.size() == 4)
            memcpy(&value, pid.data(), 4);
        return value;
    }

    // The program's window that is w or lies within it, up to depth levels down.
    xcb_window_t clientIn(xcb_window_t w, int depth)
    {
        // A window manager's frame is a top-level window too, of no process.
        if (const auto known = m_windows.find(w); known != m_windows.end()) {
            if (known->second.pid == 0)
                known->second.pid = pidOf(w);
            if (known->second.pid != 0)
                return w;
        }
        if (depth == 0)
            return 0;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, w), nullptr);
        xcb_window_t found = 0;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = clientIn(children[i], depth - 1);
        }
        free(tree);
        return found;
    }

    void run()
    {
        pollfd fd{xcb_get_file_descriptor(m_x), POLLIN, 0};
        while (!m_stop) {
            if (poll(&fd, 1, 20) <= 0)
                continue;
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_x)) {
                const Clock::time_point at = Clock::now();
                const uint8_t type = e->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // A new top-level window: its own map comes to us too, also when a
                    // window manager maps it inside a frame of its own; its process and
                    // title are read as they are set, while the program still runs.
                    const auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
                    if (c->parent == m_root) {
                        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
                        xcb_change_window_attributes(m_x, c->window, XCB_CW_EVENT_MASK, &mask);
                        // Either may have been set with the window itself.
                        m_windows[c->window] = {pidOf(c->window), property(c->window, m_nameAtom)};
                    }
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto *n = reinterpret_cast<xcb_property_notify_event_t *>(e);
                    const auto w = m_windows.find(n->window);
                    if (w != m_windows.end() && n->atom == m_pidAtom) {
                        w->second.pid = pidOf(n->window);
                    } else if (w != m_windows.end() && n->atom == m_nameAtom) {
                        w->second.title = property(n->window, m_nameAtom);
                    }
                } else if (type == XCB_MAP_NOTIFY) {
                    // The program's window itself, or the frame a window manager put it
                    // in (when the window was mapped before we could watch it).
                    const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                    const xcb_window_t client = clientIn(m->window, 3);
                    const auto w = m_windows.find(client);
                    if (w != m_windows.end()) {
                        if (w->second.title.empty())
                            w->second.title = property(client, m_nameAtom);
                        std::lock_guard lock(m_mutex);
                        m_mapped.push_back({at, qint64(w->second.pid), w->second.title});
                    }
                } else if (type == XCB_DESTROY_NOTIFY) {
                    m_windows.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(e)->window);
                }
                free(e);
            }
            if (xcb_connection_has_error(m_x))
                return;
        }
    }

    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0, m_nameAtom = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Mapped> m_mapped;
    struct Window {
        uint32_t pid = 0;
        std::string title;
    };
    std::map<xcb_window_t, Window> m_windows; // the top-level windows, on the watching thread
#else
    bool open() { return false; }
    std::optional<Clock::time_point> mappedAt(qint64, const std::string &) { return std::nullopt; }
#endif
};

struct Program {
    const char *key;
    const char *name;
    QString path;
    const char *title; // the main window's
    bool wavelorn;
    // The program's folder, kept from start to start as a user's is; null: a new one
    // each time, as at a first start.
    const QTemporaryDir *keptApp;
    // Its private folder, kept likewise (null: a new one each time), and a library
    // preloaded into it (empty: none).
    const QTemporaryDir *keptPrivate = nullptr;
    QString preload;
};

struct Start {
    double painted = -1; // seconds to the first paint; negative when it never came
    double mapped = -1;  // seconds to the window mapped; negative when not watched
    double cpu = -1;     // seconds of CPU the process had used at its first paint
};

Start startOnce(const Program &program, const char *platform, MapWatch *watch)
{
    QTemporaryDir newApp, newPrivate, media;
    const QString app = program.keptApp ? program.keptApp->path() : newApp.path();
    const QString priv = program.keptPrivate ? program.keptPrivate->path() : newPrivate.path();
    if (program.wavelorn) { // not the first start: no questions
        ProgramValues v;
        v.OutputFolder = v.DefaultAudioFolder = media.path();
        v.flgCheckUpdates = 1;
        settings::writeConfig(v, app);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("WAVELORN_NO_INIT_DELAY", "1");
    env.insert("WAVELORN_EXIT_WHEN_PAINTED", "1");
    env.insert("WAVELORN_APP_PATH", app);
    env.insert("WAVELORN_MEDIA_DIR", media.path());
    env.insert("WAVELORN_PRIVATE_DIR", priv);
    if (!program.preload.isEmpty())
        env.insert("LD_PRELOAD", program.preload);
    QProcess p;
    p.setProcessEnvironment(env);
    const Clock::time_point t0 = Clock::now();
    p.start(program.path, {});
    QByteArray out;
    // "painted <ms> cpu <ms>": timed when the word comes, the line read whole.
    const auto said = [&out] { return out.indexOf("painted"); };
    while (said() < 0 && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    const Clock::time_point t1 = Clock::now();
    while (said() >= 0 && out.indexOf('\n', said()) < 0 && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    Start s;
    if (said() >= 0) {
        s.painted = std::chrono::duration<double>(t1 - t0).count();
        const QList<QByteArray> words = out.mid(said()).split('\n').first().split(' ');
        if (words.size() >= 4 && words[2] == "cpu")
            s.cpu = words[3].toDouble() / 1000;
    }
    if (watch)
        if (const auto at = watch->mappedAt(p.processId(), program.title))
            s.mapped = std::chrono::duration<double>(*at - t0).count();
    p.waitForFinished(30000);
    return s;
}

// Another build of wavelorn timed beside (--other=path), to compare two changes in one run.
QString g_other;
// The records of killed runs in the private folder of the start timed with them (--dead=N).
int g_dead = 1000;

// What runs that were killed leave in the private folder's Runs: records that each name
// the new file the run was writing (a converted file's hidden part), with the room for
// lines to come that a record is made with (64 KB of zeros), of process ids no run has.
void deadRecords(const QString &privateFolder, int count)
{
    const QString runs = privateFolder + "/Runs";
    QDir().mkpath(runs);
    namespace rr = platform::runrecord;
    for (int i = 0; i < count; ++i) {
        rr::RunId run = rr::self();
        run.pid = 5000000 + i;
        run.start = 1000 + unsigned(i);
        rr::Entry part;
        part.dev = 2049;
        part.ino = 100000 + unsigned(i);
        part.birth = "1700000000.123456789";
        part.handle = "1:0123456789abcdef";
        part.path = QString("/home/user/My Media/.song %1.mp3.part-QX7Lw2").arg(i).toStdString();
        std::string text = rr::recordText(run, {part});
        text.resize(64 * 1024, '\0');
        QFile f(runs + QString("/%1-%2.run").arg(run.pid).arg(run.start));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::fprintf(stderr, "cannot write the records of killed runs in %s\n", qPrintable(runs));
    }
}

// A record of a run killed while it put a pair of files in place, named as one that
// names a pair, whose reads never answer under stall_reads.
void recordThatNeverAnswers(const QString &privateFolder)
{
    const QString runs = privateFolder + "/Runs";
    QDir().mkpath(runs);
    QFile f(runs + "/never-answers.pair.run");
    if (!f.open(QIODevice::WriteOnly) || f.write("wavelorn run record\n") <= 0)
        std::fprintf(stderr, "cannot write a record in %s\n", qPrintable(runs));
}

// Every start's seconds per platform, figure and program.
std::map<std::string, std::vector<double>> g_times;

const QTemporaryDir &keptFolder(const std::string &name)
{
    static std::map<std::string, QTemporaryDir> folders;
    return folders[name];
}

void BM_FirstPaint(benchmark::State &state, const char *platform)
{
    const bool x = std::string(platform) == "xcb";
    MapWatch watch;
    if (x && !watch.open()) {
        state.SkipWithError("no X server to watch");
        return;
    }
    const std::string base(platform);
    std::vector<Program> programs = {
        {"kept", "wavelorn", WL_BIN_DIR "/wavelorn", "Wavelorn", true, &keptFolder(base), &keptFolder(base + "/private")},
        {"first", "first start", WL_BIN_DIR "/wavelorn", "Wavelorn", true, nullptr},
        {"bare", "bare Qt window", WL_BIN_DIR "/startup_peer", "Bare Qt window", false, nullptr},
        {"dead", "with dead records", WL_BIN_DIR "/wavelorn", "Wavelorn", true, &keptFolder(base + "/dead"),
         &keptFolder(base + "/dead/private")},
        {"stalled", "with a record that never answers", WL_BIN_DIR "/wavelorn", "Wavelorn", true,
         &keptFolder(base + "/stalled"), &keptFolder(base + "/stalled/private"), WL_STALL_READS},
    };
    deadRecords(keptFolder(base + "/dead/private").path(), g_dead);
    recordThatNeverAnswers(keptFolder(base + "/stalled/private").path());
    if (!g_other.isEmpty()) {
        programs.push_back({"other kept", "other wavelorn", g_other, "Wavelorn", true, &keptFolder(base + "/other"),
                            &keptFolder(base + "/other/private")});
        programs.push_back({"other first", "other first start", g_other, "Wavelorn", true, nullptr});
    }
    const int count = int(programs.size());
    // One start before the timed ones: what a user's second start finds.
    for (const Program &program : programs)
        if (program.keptApp)
            startOnce(program, platform, nullptr);
    int round = 0;
    for (auto _ : state) {
        std::string line = std::string(platform) + " round " + std::to_string(round + 1) + ":";
        double kept = 0;
        for (int i = 0; i < count; ++i) {
            const Program &program = programs[(round + i) % count];
            const Start s = startOnce(program, platform, x ? &watch : nullptr);
            if (s.painted < 0) {
                state.SkipWithError((std::string(program.name) + " did not paint its window").c_str());
                return;
            }
            const std::string key = std::string(platform) + "/" + program.key;
            g_times[key + "/painted"].push_back(s.painted);
            char figure[128];
            std::snprintf(figure, sizeof figure, " %s painted %.1f ms (cpu %.1f ms)", program.name, s.painted * 1000,
                          s.cpu * 1000);
            line += figure;
            g_times[key + "/cpu"].push_back(s.cpu);
            if (x && s.mapped >= 0) {
                g_times[key + "/mapped"].push_back(s.mapped);
                std::snprintf(figure, sizeof figure, " (mapped %.1f ms)", s.mapped * 1000);
                line += figure;
            } else if (x) {
                // Left out of the medians; a busy X server may be slow to tell.
                line += " (not seen mapped)";
            }
            line += i + 1 < count ? "," : "";
            if (std::string(program.key) == "kept")
                kept = s.painted;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        ++round;
        state.SetIterationTime(kept);
    }
}

void report(const char *platform, const char *figure, const char *what, const std::string &which = "")
{
    const std::string base = std::string(platform) + "/";
    const double bare = median(g_times[base + "bare/" + figure]);
    const double kept = median(g_times[base + which + "kept/" + figure]);
    const double first = median(g_times[base + which + "first/" + figure]);
    if (bare <= 0 || kept <= 0 || first <= 0)
        return;
    // The goals are on what a user sees; the CPU figures say where the time went.
    const bool seen = std::string(figure) != "cpu";
    std::printf("median %s, %s: %swavelorn %.1f ms, bare Qt window %.1f ms: ratio %.2f%s; "
                "first start %.1f ms: ratio %.2f%s\n",
                platform, what, which.c_str(), kept * 1000, bare * 1000, kept / bare, seen ? " (goal <= 1.5)" : "",
                first * 1000, first / bare, seen ? " (goal <= 1.8)" : "");
}

// The kept start with the records of killed runs, and with a record that never
// answers, beside the kept start without: the difference of the medians.
void reportRecords(const char *platform, const char *figure, const char *what)
{
    const std::string base = std::string(platform) + "/";
    const double kept = median(g_times[base + "kept/" + figure]);
    if (kept <= 0)
        return;
    const double dead = median(g_times[base + "dead/" + figure]);
    const double stalled = median(g_times[base + "stalled/" + figure]);
    std::printf("median %s, %s: wavelorn %.1f ms; with %d dead records %.1f ms: %+.1f ms (goal <= +5); "
                "with a record that never answers %.1f ms: %+.1f ms\n",
                platform, what, kept * 1000, g_dead, dead * 1000, (dead - kept) * 1000, stalled * 1000,
                (stalled - kept) * 1000);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith("--other="))
            g_other = arg.mid(8);
        else if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--dead="))
            g_dead = std::max(0, arg.mid(7).toInt());
    }
    benchmark::RegisterBenchmark("FirstPaint/offscreen", BM_FirstPaint, "offscreen")
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
    const bool x = qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (x)
        benchmark::RegisterBenchmark("FirstPaint/xcb", BM_FirstPaint, "xcb")
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report("offscreen", "painted", "first paint");
    report("offscreen", "cpu", "CPU used until the first paint");
    report("xcb", "painted", "first paint");
    report("xcb", "cpu", "CPU used until the first paint");
    report("xcb", "mapped", "window mapped (seen from outside)");
    reportRecords("offscreen", "painted", "first paint");
    reportRecords("offscreen", "cpu", "CPU used until the first paint");
    reportRecords("xcb", "painted", "first paint");
    reportRecords("xcb", "mapped", "window mapped (seen from outside)");
    if (!g_other.isEmpty()) {
        report("offscreen", "painted", "first paint", "other ");
        report("offscreen", "cpu", "CPU used until the first paint", "other ");
        report("xcb", "painted", "first paint", "other ");
        report("xcb", "cpu", "CPU used until the first paint", "other ");
        report("xcb", "mapped", "window mapped (seen from outside)", "other ");
    }
    if (!x)
        std::printf("no DISPLAY: nothing timed under X\n");
    return 0;
}
