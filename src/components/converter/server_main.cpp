// wavelorn-converter: the converter server. Runs one conversion at a time in a
// process of its own and speaks the line protocol described in AudioConvert.h on
// its standard input and output.
#include "converter/ConvertJob.h"
#include "platform/RunRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_outLock;

void send(const QJsonObject &o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> lock(g_outLock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Whether the running conversion makes headway, by its worker's CPU time: a worker
// that decodes, encodes, parses or copies what it reads spends some; one blocked
// on a read that never answers (a stalled share) spends none. The worker itself
// starts and ends the watch, so its clock is read only while it runs.
class WorkWatch {
public:
    void begin()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_running = pthread_getcpuclockid(pthread_self(), &m_clock) == 0;
        m_last = m_running ? now() : 0;
    }
    void end()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_running = false;
    }
    // True when the worker has run since the last look.
    bool advanced()
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_running) return false;
        const long long t = now();
        const bool moved = t != m_last;
        m_last = t;
        return moved;
    }

private:
    long long now() const
    {
        timespec ts{};
        return clock_gettime(m_clock, &ts) == 0 ? ts.tv_sec * 1000000000LL + ts.tv_nsec : m_last;
    }
    std::mutex m_lock;
    clockid_t m_clock{};
    bool m_running = false;
    long long m_last = 0;
};

// Tests only: WAVELORN_CONVERTER_HOLD holds the worker before its conversion as a
// long source would. "spin:PATH" computes until PATH exists (work that outlasts the
// silence limit); "block:PATH" waits in a read of the named pipe PATH, spending
// nothing, as on a share that does not answer, until something is written to it.
void holdForTests(const std::atomic<bool> &abort)
{
    const char *hold = std::getenv("WAVELORN_CONVERTER_HOLD");
    if (!hold) return;
    const std::string how(hold);
    const std::string path = how.substr(how.find(':') + 1);
    if (how.rfind("spin:", 0) == 0) {
        struct stat st;
        for (volatile unsigned long n = 0; !abort && ::stat(path.c_str(), &st) != 0;)
            for (int i = 0; i < 100000; ++i) n = n + 1;
    } else if (how.rfind("block:", 0) == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char c;
        if (fd >= 0) {
            while (::read(fd, &c, 1) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
    }
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);

    std::atomic<bool> abort{false};
    std::atomic<bool> busy{false};
    std::thread worker;

    // Ended by a signal: stop the running conversion as abort does (it removes its
    // temporary output), then end as the signal would have. Every thread started from
    // here on inherits the blocked set, so only the waiter below takes these signals.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endSignals, sig);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::thread([&endSignals, &abort, &busy]() {
        int sig = 0;
        if (sigwait(&endSignals, &sig) != 0) return;
        abort = true;
        for (int i = 0; i < 500 && busy; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::signal(sig, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &endSignals, nullptr);
        std::raise(sig);
        std::_Exit(128 + sig);
    }).detach();

    // The program that started the server keeps its records there: the new files the
    // server makes are named in one of its own, so that a start after the server was
    // killed removes them. A record it cannot write is told to the program.
    if (const char *records = std::getenv("WAVELORN_RUN_RECORDS"); records && *records) {
        platform::runrecord::onFailure([](int error) { send({{"event", "no-record"}, {"error", error}}); });
        platform::runrecord::begin(records);
    }

    // About once a second while the worker makes headway, whatever its percentage:
    // the program gives a server up as hung only when it says nothing at all.
    WorkWatch watch;
    std::mutex beatLock;
    std::condition_variable beatWake;
    bool leaving = false;
    std::thread heartbeat([&]() {
        std::unique_lock<std::mutex> g(beatLock);
        while (!beatWake.wait_for(g, std::chrono::seconds(1), [&] { return leaving; }))
            if (watch.advanced()) send({{"event", "working"}});
    });

    send({{"event", "ready"}, {"protocol", 1}});
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        QJsonParseError pe{};
        const QJsonObject msg = QJsonDocument::fromJson(QByteArray::fromStdString(line), &pe).object();
        const QString cmd = msg["cmd"].toString();
        if (pe.error != QJsonParseError::NoError || cmd.isEmpty()) {
            send({{"event", "bad-request"}, {"message", "not a command line"}});
            continue;
        }
        if (cmd == "ping") {
            send({{"event", "pong"}});
        } else if (cmd == "abort") {
            abort = true;
        } else if (cmd == "quit") {
            break;
        } else if (cmd == "convert") {
            if (busy) {
                send({{"event", "error"}, {"code", conv::Busy}, {"message", conv::errorName(conv::Busy)}});
                continue;
            }
            if (worker.joinable()) worker.join();
            abort = false;
            busy = true;
            const conv::Job job = conv::jobFromJson(msg["job"].toObject());
            worker = std::thread([job, &abort, &busy, &watch]() {
                watch.begin();
                holdForTests(abort);
                const conv::Result r = conv::runJob(
                    job, [](int pct) { send({{"event", "progress"}, {"percent", pct}}); }, abort);
                watch.end();
                busy = false;
                if (r.code == conv::NoError && r.note.empty())
                    send({{"event", "done"}});
                else if (r.code == conv::NoError)
                    send({{"event", "done"}, {"note", QString::fromStdString(r.note)}});
                else
                    send({{"event", "error"}, {"code", r.code}, {"message", QString::fromStdString(r.message)}});
            });
        } else {
            send({{"event", "bad-request"}, {"message", "unknown command"}});
        }
    }
    // End of input or quit: stop a running conversion and leave.
    abort = true;
    if (worker.joinable()) worker.join();
    {
        std::lock_guard<std::mutex> g(beatLock);
        leaving = true;
    }
    beatWake.notify_all();
    heartbeat.join();
    return 0;
}
