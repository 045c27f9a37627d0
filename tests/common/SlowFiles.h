#pragma once
// Files whose read never ends, and what the window tests look at while one is
// being read: the event loop goes on, and every worker ends once given up.
#include "common/Deadlines.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slowfiles {

// A named pipe nobody writes: its open never ends by itself.
inline bool makePipe(const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// A call queued now comes round: the window's event loop goes on.
inline bool loopGoesOn(QObject *context)
{
    bool fired = false;
    QTimer::singleShot(0, context, [&fired] { fired = true; });
    return platform::waitUntil([&fired] { return fired; }, kHangMs, 1);
}

// Every worker thread has ended: nothing is left waiting on a file.
inline bool workersEnded()
{
    return platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 1);
}

// A writer comes and goes until every worker has ended: each open of the pipe is let
// go, also one a worker begins after the first writer left.
inline bool pipeLetGoUntilWorkersEnd(const QString &pipe)
{
    const QByteArray name = QFile::encodeName(pipe);
    return platform::waitUntil([&name] {
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return platform::Worker::running() == 0;
    }, kHangMs, 1);
}

// The threads of this process of that name.
inline int threadsNamed(const QByteArray &name)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++n;
    }
    return n;
}

// The worker threads of this process, counted by their name: a thread of given-up
// work that goes on trying is still here.
inline int workerThreads() { return threadsNamed("wl-worker"); }

inline bool workerThreadsBackTo(int count)
{
    return platform::waitUntil([count] { return workerThreads() <= count; }, kHangMs, 1);
}

// The thread tid of this process has ended. Surer than a count: a thread of an
// earlier test still on its way out would make up for one that stays.
inline bool threadEnds(pid_t tid)
{
    const QString task = QStringLiteral("/proc/self/task/%1").arg(tid);
    return platform::waitUntil([&task] { return !QFileInfo::exists(task); }, kHangMs, 1);
}

// While held, every read of a worker waits as a read of a share that never
// answers does, until its worker is given up (platform::stallReads).
struct StalledReads {
    StalledReads() { platform::stallReads(true); }
    StalledReads(const StalledReads &) = delete;
    StalledReads &operator=(const StalledReads &) = delete;
    ~StalledReads() { platform::stallReads(false); }
};

inline bool aReadStalls()
{
    return platform::waitUntil([] { return platform::stalledReads() > 0; }, kHangMs, 1);
}

// Runs read on a worker while every read waits as on a share that never answers:
// true when the read came to wait, and once the worker was given up, its thread
// ended (a read that tries again for ever keeps its thread).
inline bool aStalledReadEndsWhenGivenUp(std::function<void()> read)
{
    StalledReads stall;
    auto tid = std::make_shared<std::atomic<pid_t>>(0);
    const auto worker = platform::Worker::start(nullptr, [read, tid](const platform::Worker &) {
        *tid = ::gettid();
        read();
    }, {});
    const bool stalled = aReadStalls();
    worker->cancel();
    return stalled && threadEnds(*tid);
}

// Runs start(), which returns once what it began has ended, and calls press()
// once a worker is under way (and ready() holds): whether the window's event
// loop went on meanwhile.
inline bool pressOnceAWorkerRuns(const std::function<void()> &start, const std::function<void()> &press,
                                 const std::function<bool()> &ready = {})
{
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (platform::Worker::running() == 0 || (ready && !ready()))
            return;
        poll.stop();
        answered = loopGoesOn(&poll);
        press();
    });
    poll.start(1);
    start();
    return answered;
}

// Lets held work go again however the test ends (Worker::holdWork).
struct HeldWork {
    HeldWork() = default;
    HeldWork(const HeldWork &) = delete;
    HeldWork &operator=(const HeldWork &) = delete;
    ~HeldWork() { platform::Worker::holdWork(false); }
};

} // namespace slowfiles
