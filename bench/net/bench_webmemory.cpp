// What the program's memory comes back to once its last web page has gone, and what
// MADV_PAGEOUT on the web engine's read-only file mappings (its libraries, .pak and ICU
// data, the GL driver) would add to that, both in the same run of the same binary. Each
// run is a process of its own: the resident set before the first page, with a local page
// shown, after the page has gone and the engine let go of it, and after the hint.
//
//   bench_webmemory [--runs N]
//
// Run it as the user who runs the program: the kernel pages out a file's pages only for
// a caller who owns the file or may write it, so as root the hint gains what it never
// gains for a normal user (runuser -u bench -- build/bin/bench_webmemory). It shows its
// window on $DISPLAY when there is one, else on the offscreen platform.
#include "../common/ChildRun.h"
#include "common/HttpTestServer.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Rss {
    long total = 0, anon = 0, file = 0; // kB
};

Rss rssNow()
{
    Rss r;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() < 2)
            continue;
        if (w[0] == "VmRSS:")
            r.total = w[1].toLong();
        else if (w[0] == "RssAnon:")
            r.anon = w[1].toLong();
        else if (w[0] == "RssFile:")
            r.file = w[1].toLong();
    }
    return r;
}

// Lets the event loop run until the resident set holds still (the engine's processes
// end and its memory is freed some time after the last page goes).
Rss settled()
{
    Rss last = rssNow();
    int still = 0;
    for (int i = 0; i < 60 && still < 4; ++i) {
        platform::waitUntil([] { return false; }, 250);
        const Rss now = rssNow();
        still = std::abs(now.total - last.total) < 512 ? still + 1 : 0;
        last = now;
    }
    return last;
}

// The engine's helper processes still running (this process's descendants): how many,
// and their own memory (anonymous resident pages; their file pages are the engine's
// library, shared with this process) together in kB.
std::pair<int, long> helpers()
{
    QHash<int, int> parent;
    QHash<int, long> rss;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> w = line.simplified().split(' ');
            if (w.size() >= 2 && w[0] == "PPid:")
                parent[pid.toInt()] = w[1].toInt();
            else if (w.size() >= 2 && w[0] == "RssAnon:")
                rss[pid.toInt()] = w[1].toLong();
        }
    }
    int count = 0;
    long kb = 0;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        for (int p = it.value(); p > 1; p = parent.value(p, 0)) {
            if (p == int(getpid())) {
                ++count;
                kb += rss.value(it.key());
                break;
            }
        }
    }
    return {count, kb};
}

struct Advised {
    int mappings = 0, accepted = 0;
    long kb = 0;
};

// The hint as it was tried: every read-only mapping of the engine's files.
Advised pageOutEngineFiles()
{
    Advised a;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return a;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // start-end perms offset device inode path
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1].contains('w'))
            continue;
        const QByteArray &path = f[5];
        if (!path.contains("libQt6WebEngine") && !path.contains("/libLLVM") && !path.contains("/dri/") &&
            !path.endsWith(".pak") && !path.endsWith("icudtl.dat"))
            continue;
        const QList<QByteArray> range = f[0].split('-');
        if (range.size() != 2)
            continue;
        const quintptr from = range[0].toULongLong(nullptr, 16), to = range[1].toULongLong(nullptr, 16);
        if (to <= from)
            continue;
        ++a.mappings;
        a.kb += long((to - from) / 1024);
        if (madvise(reinterpret_cast<void *>(from), to - from, MADV_PAGEOUT) == 0)
            ++a.accepted;
    }
    return a;
}

QByteArray samplePage()
{
    QByteArray html = "<html><head><title>Sample</title></head><body><h1>Tolvane</h1>";
    for (int i = 0; i < 300; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + " of a page with <a href='/x'>links</a> and text.</p>";
    return html + "</body></html>";
}

double mb(long kb) { return kb / 1024.0; }

// One run: prints "<before> <shown> <gone> <gone anon> <gone file> <hinted> <hinted anon>
// <hinted file> <accepted> <mappings> <mapped> <helpers> <helpers' memory>" (MB, counts)
// on one line.
int child(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpTestServer local;
    local.page("/page", samplePage());
    // The browsers' profile lives in the private folder.
    QTemporaryDir priv;
    platform::setPrivateFolder(priv.path());
    const Rss before = settled();
    Rss shown;
    {
        WebBrowser browser;
        bool done = false;
        QObject::connect(&browser, &WebBrowser::DocumentComplete, [&] { done = true; });
        browser.resize(1000, 700);
        browser.show();
        browser.Navigate(QUrl(local.url("/page")));
        if (!platform::waitUntil([&] { return done; }, 60000)) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        shown = rssNow();
    }
    const Rss gone = settled();
    const auto [helperCount, helperKb] = helpers();
    const Advised advised = pageOutEngineFiles();
    const Rss hinted = settled();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %d %d %.1f %d %.1f\n", mb(before.total), mb(shown.total),
                mb(gone.total), mb(gone.anon), mb(gone.file), mb(hinted.total), mb(hinted.anon), mb(hinted.file),
                advised.accepted, advised.mappings, mb(advised.kb), helperCount, mb(helperKb));
    return 0;
}

// Runs this program as a child and reads its one line.
std::vector<double> runChild()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        std::exit(1);
    const std::string command = std::string(self) + " --child";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        std::exit(1);
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    if (pclose(p) != 0 || !got) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    std::vector<double> v;
    for (char *s = std::strtok(line, " \n"); s; s = std::strtok(nullptr, " \n"))
        v.push_back(std::atof(s));
    if (v.size() != 13)
        std::exit(1);
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    std::printf("user id %d; resident set in MB (anon/file)\n", int(geteuid()));
    std::printf("%-4s %8s %8s %22s %22s %8s %-20s %s\n", "run", "before", "shown", "page gone (no hint)",
                "after MADV_PAGEOUT", "gain", "helpers left (anon)", "madvise 0 / mappings (MB mapped)");
    std::vector<double> gains;
    for (int r = 1; r <= runs; ++r) {
        const std::vector<double> v = runChild();
        const double gain = v[2] - v[5];
        gains.push_back(gain);
        char gone[64], hinted[64];
        std::snprintf(gone, sizeof gone, "%.1f (%.1f/%.1f)", v[2], v[3], v[4]);
        std::snprintf(hinted, sizeof hinted, "%.1f (%.1f/%.1f)", v[5], v[6], v[7]);
        char left[64];
        std::snprintf(left, sizeof left, "%d (%.1f)", int(v[11]), v[12]);
        std::printf("%-4d %8.1f %8.1f %22s %22s %8.1f %-20s %d / %d (%.0f)\n", r, v[0], v[1], gone, hinted, gain,
                    left, int(v[8]), int(v[9]), v[10]);
        std::fflush(stdout);
    }
    std::printf("median gain of the hint: %.1f MB\n", benchrun::median(gains));
    return 0;
}
