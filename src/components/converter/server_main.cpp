// wavelorn-converter: the converter server. Runs one conversion at a time in a
// process of its own and speaks the line protocol described in AudioConvert.h on
// its standard input and output.
#include "converter/ConvertJob.h"
#include "platform/FfmpegLibraries.h"
#include "platform/Headway.h"
#include "platform/RunRecord.h"
#ifdef WL_CONVERTER_TEST_HOLD
#include "ServerHold.h"   // the tests' own build of the server
#endif

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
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

// Whether the running conversion makes headway: the new ground its worker covers
// (platform/Headway.h): bytes of its source read for the first time (a long probe of
// one that carries a huge picture, piece by piece), samples decoded, output written.
// A worker that goes round in its own code or over bytes it has read before (a
// decoder caught in a loop by crafted input), or waits on a read that never answers
// (a stalled share), covers none; nor do its own lines on the pipe. The worker
// starts and ends the watch, and its ledger lives as long as the watch is on.
class WorkWatch {
public:
    void begin(qint64 job, const platform::headway::Ledger &ledger)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_job = job;
        m_ledger = &ledger;
        m_last = ledger.ground();
    }
    void end()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_ledger = nullptr;
    }
    // True, with its job, when the worker has covered new ground since the last look.
    bool advanced(qint64 &job)
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_ledger) return false;
        const int64_t now = m_ledger->ground();
        const bool more = now != m_last;
        m_last = now;
        job = m_job;
        return more;
    }

private:
    std::mutex m_lock;
    qint64 m_job = 0;
    const platform::headway::Ledger *m_ledger = nullptr;
    int64_t m_last = 0;
};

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
    // Every job reads through FFmpeg: its libraries (and the hundred-odd they pull in)
    // load while the server starts and the first command comes in, not after it.
    std::thread ffmpegLoader(platform::ffmpeg::preload);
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
    // the program gives a server up as hung when it hears of none. Each word names
    // its job, so that a word sent as one job ends is not taken for the next one's.
    WorkWatch watch;
    std::mutex beatLock;
    std::condition_variable beatWake;
    bool leaving = false;
    std::thread heartbeat([&]() {
        std::unique_lock<std::mutex> g(beatLock);
        qint64 job = 0;
        while (!beatWake.wait_for(g, std::chrono::seconds(1), [&] { return leaving; }))
            if (watch.advanced(job)) send({{"event", "working"}, {"job", job}});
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
            const qint64 id = msg["id"].toInteger();
            if (busy) {
                send({{"event", "error"}, {"job", id}, {"code", conv::Busy}, {"message", conv::errorName(conv::Busy)}});
                continue;
            }
            if (worker.joinable()) worker.join();
            abort = false;
            busy = true;
            const conv::Job job = conv::jobFromJson(msg["job"].toObject());
            worker = std::thread([job, id, &abort, &busy, &watch]() {
                platform::headway::Ledger ledger;
                const platform::headway::Scope counted(ledger);
                watch.begin(id, ledger);
#ifdef WL_CONVERTER_TEST_HOLD
                holdWorker(job, abort, [id] { send({{"event", "progress"}, {"job", id}, {"percent", 0}}); });
#endif
                const conv::Result r = conv::runJob(
                    job,
                    [id, &abort](int pct) {
#ifdef WL_CONVERTER_TEST_HOLD
                        if (!holdProgress(abort)) return;
#else
                        (void)abort;
#endif
                        send({{"event", "progress"}, {"job", id}, {"percent", pct}});
                    },
                    abort);
                watch.end();
                busy = false;
                if (r.code == conv::NoError && r.note.empty())
                    send({{"event", "done"}, {"job", id}});
                else if (r.code == conv::NoError)
                    send({{"event", "done"}, {"job", id}, {"note", QString::fromStdString(r.note)}});
                else
                    send({{"event", "error"}, {"job", id}, {"code", r.code}, {"message", QString::fromStdString(r.message)}});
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
    ffmpegLoader.join();
    return 0;
}
