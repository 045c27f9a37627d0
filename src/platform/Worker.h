#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace platform {

// Work on an outside file (opening a song, reading its tags) done on a thread
// of its own, so that no window waits on the file: a crafted header can keep a
// parser busy for minutes, and the open of a named pipe that nobody writes
// never returns. The thread is never joined.
//
// cancel() drops the result and makes the work give up where it can:
// cancelled() turns true (FFmpeg's interrupt callback and long loops read it),
// and a system call the thread waits in (the open of such a pipe, a read from
// it) fails with EINTR; the thread is nudged again until it has ended, so a
// nudge that came just before the call does not leave it waiting.
class Worker : public std::enable_shared_from_this<Worker> {
public:
    // Runs work(worker) on a new thread, then done() on context's thread unless
    // the worker was cancelled first. The caller keeps the handle and cancels
    // it before context goes.
    static std::shared_ptr<Worker> start(QObject *context, std::function<void(const Worker &)> work,
                                         std::function<void()> done);
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    const std::atomic<bool> &cancelFlag() const { return m_cancelled; }
    // Worker threads that have not ended yet, cancelled ones included.
    static int running();
    // Tests: while held, work waits before it starts, as a read that never ends
    // does, for readers that a named pipe cannot hold (they refuse one at once);
    // cancelling a worker ends its wait.
    static void holdWork(bool hold);
    // done() has run (or is running): the work's result is in.
    bool delivered() const { return m_delivered; }
    // From the work: runs f on context's thread, in order with what was posted
    // before and ahead of done(); dropped once the worker is cancelled. For
    // results that come in parts (the rows of a folder).
    void post(std::function<void()> f) const;

private:
    Worker() = default;
    void run(const std::function<void(const Worker &)> &work);
    bool nudge();   // false once the thread has ended

    mutable std::mutex m_lock;
    QObject *m_context = nullptr;
    std::function<void()> m_done;
    pthread_t m_thread{};
    bool m_live = false;
    bool m_delivered = false;   // context's thread only
    std::atomic<bool> m_cancelled{false};
    friend struct WorkerNudger;
};

// Runs work on a worker thread and the event loop meanwhile (waitUntil), so
// that the window goes on answering, until the work has ended (true) or
// giveUp() holds (false: the worker is cancelled). For a step that must end
// before the caller's next one. What the work writes must be its own (held by
// shared pointers): a worker given up may still be running.
bool runAside(std::function<void(const Worker &)> work, const std::function<bool()> &giveUp = {});

// A descriptor open for reading on a regular file, for work on a worker: a
// named pipe or a device is refused at once, never waited on
// (platform::openRegularForReading). -1, with why in words, for anything but a
// regular file.
int openRegularFile(const QString &path, QString *why = nullptr);

// Cancels the worker when it goes: for the members of an object whose work
// must not outlive it.
class WorkerSlot {
public:
    WorkerSlot() = default;
    ~WorkerSlot() { cancel(); }
    WorkerSlot(const WorkerSlot &) = delete;
    WorkerSlot &operator=(const WorkerSlot &) = delete;
    void start(QObject *context, std::function<void(const Worker &)> work, std::function<void()> done)
    {
        cancel();
        m_worker = Worker::start(context, std::move(work), std::move(done));
    }
    void cancel()
    {
        if (m_worker)
            m_worker->cancel();
        m_worker.reset();
    }
    // Work under way whose result is still to come.
    bool busy() const { return m_worker && !m_worker->delivered() && !m_worker->cancelled(); }

private:
    std::shared_ptr<Worker> m_worker;
};

} // namespace platform
