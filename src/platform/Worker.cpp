#include "platform/Worker.h"
#include "platform/OpenRegular.h"
#include "platform/Wait.h"
#include "platform/WriteAll.h"

#include <QFile>

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A real-time signal nothing else in the process uses; its handler does
// nothing, and it is installed without SA_RESTART, so the system call the
// thread waits in returns EINTR.
int pokeSignal() { return SIGRTMIN + 6; }

void onPoke(int) {}

void installPoke()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = onPoke;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(pokeSignal(), &sa, nullptr);
    });
}

std::atomic<int> g_running{0};
std::atomic<bool> g_hold{false};

} // namespace

// Nudges cancelled workers again until their threads end. Made once and never
// destroyed: it may still run while the process exits.
struct WorkerNudger {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::weak_ptr<Worker>> waiting;
    bool started = false;

    static WorkerNudger &instance()
    {
        static auto *n = new WorkerNudger;
        return *n;
    }

    void add(const std::shared_ptr<Worker> &w)
    {
        std::lock_guard g(lock);
        waiting.push_back(w);
        if (!started) {
            started = true;
            std::thread([this] { loop(); }).detach();
        }
        wake.notify_one();
    }

    void loop()
    {
        std::unique_lock g(lock);
        for (;;) {
            wake.wait(g, [this] { return !waiting.empty(); });
            wake.wait_for(g, std::chrono::milliseconds(50));
            std::vector<std::weak_ptr<Worker>> now;
            now.swap(waiting);
            g.unlock();
            std::vector<std::weak_ptr<Worker>> still;
            for (auto &weak : now)
                if (auto w = weak.lock(); w && w->nudge())
                    still.push_back(weak);
            g.lock();
            waiting.insert(waiting.end(), still.begin(), still.end());
        }
    }
};

std::shared_ptr<Worker> Worker::start(QObject *context, std::function<void(const Worker &)> work,
                                      std::function<void()> done)
{
    installPoke();
    std::shared_ptr<Worker> w(new Worker);
    w->m_context = context;
    w->m_done = std::move(done);
    ++g_running;
    std::thread([w, work = std::move(work)] { w->run(work); }).detach();
    return w;
}

void Worker::run(const std::function<void(const Worker &)> &work)
{
    // A thread made by one that blocks signals would not hear the poke.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, pokeSignal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Named, so that what is left of given-up work can be told from the rest.
    pthread_setname_np(pthread_self(), "wl-worker");
    // The reads of the work stop at the next nudge once it is given up.
    setReadCancelFlag(&m_cancelled);
    {
        std::lock_guard g(m_lock);
        m_thread = pthread_self();
        m_live = true;
    }
    while (g_hold.load() && !cancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!cancelled())
        work(*this);
    setReadCancelFlag(nullptr);
    {
        std::lock_guard g(m_lock);
        m_live = false;
        // Posted under the lock: cancel() takes it before context may go.
        if (m_context && !cancelled()) {
            std::shared_ptr<Worker> self = shared_from_this();
            QMetaObject::invokeMethod(
                m_context,
                [self] {
                    if (self->cancelled() || self->m_delivered)
                        return;
                    self->m_delivered = true;
                    if (self->m_done)
                        self->m_done();
                },
                Qt::QueuedConnection);
        }
    }
    --g_running;
}

bool Worker::nudge()
{
    std::lock_guard g(m_lock);
    if (m_live)
        pthread_kill(m_thread, pokeSignal());
    return m_live;
}

void Worker::cancel()
{
    {
        std::lock_guard g(m_lock);
        m_cancelled.store(true);
        m_context = nullptr;
    }
    if (nudge())
        WorkerNudger::instance().add(shared_from_this());
}

int Worker::running() { return g_running.load(); }

void Worker::holdWork(bool hold) { g_hold.store(hold); }

void Worker::post(std::function<void()> f) const
{
    std::lock_guard g(m_lock);
    if (!m_context || cancelled())
        return;
    auto self = std::const_pointer_cast<Worker>(shared_from_this());
    QMetaObject::invokeMethod(
        m_context,
        [self, f = std::move(f)] {
            if (!self->cancelled())
                f();
        },
        Qt::QueuedConnection);
}

bool runAside(std::function<void(const Worker &)> work, const std::function<bool()> &giveUp)
{
    // The end comes as an event to an object of this call: the wait wakes at
    // once, and an end that comes after the call has returned goes nowhere.
    QObject here;
    bool ended = false;
    const auto worker = Worker::start(&here, std::move(work), [&ended] { ended = true; });
    waitUntil([&] { return ended || (giveUp && giveUp()); });
    if (!ended)
        worker->cancel();
    return ended;
}

// A named pipe or a device is refused at once: no worker is left waiting in the
// open of a pipe for a writer.
int openRegularFile(const QString &path, QString *why)
{
    // errno stays the open's, for callers that tell a failed read from a missing file.
    auto fail = [why](const QString &reason) {
        const int error = errno;
        if (why)
            *why = reason;
        errno = error;
        return -1;
    };
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return fail(QStringLiteral("no file is named"));
    }
    bool notAFile = false;
    const int fd = openRegularForReading(native.constData(), &notAFile);
    if (fd < 0)
        return fail(notAFile ? QStringLiteral("it is not a file") : QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

} // namespace platform
