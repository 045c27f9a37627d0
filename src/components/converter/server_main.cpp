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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>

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
            worker = std::thread([job, &abort, &busy]() {
                const conv::Result r = conv::runJob(
                    job, [](int pct) { send({{"event", "progress"}, {"percent", pct}}); }, abort);
                busy = false;
                if (r.code == conv::NoError)
                    send({{"event", "done"}});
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
    return 0;
}
