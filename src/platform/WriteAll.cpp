#include "platform/WriteAll.h"
#include "platform/Headway.h"
#include "platform/OpenRegular.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
thread_local const std::atomic<bool> *t_cancel = nullptr;
std::atomic<bool> g_stall{false};
std::atomic<int> g_stalled{0};
std::atomic<int> g_passes{0};
// The file whose reads fail (tests), when g_failing is set: how (an errno, 0: the read
// ends short) and how many more times (negative: every time).
std::atomic<bool> g_failing{false};
std::atomic<unsigned long long> g_failDev{0}, g_failIno{0};
std::atomic<int> g_failError{EIO}, g_failTimes{-1};
// The file or folder whose reads stall (tests), when g_stallingPath is set.
std::atomic<bool> g_stallingPath{false};
std::mutex g_stallLock;
std::string g_stallPath;
// The file whose opens fail (tests), when g_openFailing is set, and with what.
std::atomic<bool> g_openFailing{false};
std::atomic<unsigned long long> g_openFailDev{0}, g_openFailIno{0};
std::atomic<int> g_openError{EIO};

bool openFails(const struct stat &st)
{
    return g_openFailing.load() && (unsigned long long)st.st_dev == g_openFailDev.load() &&
           (unsigned long long)st.st_ino == g_openFailIno.load();
}

// How a read of fd fails (an errno, 0: it ends short); -1: it does not.
int readFails(int fd)
{
    if (!g_failing.load())
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || (unsigned long long)st.st_dev != g_failDev.load() ||
        (unsigned long long)st.st_ino != g_failIno.load())
        return -1;
    for (int n = g_failTimes.load(); n != 0;)
        if (n < 0 || g_failTimes.compare_exchange_weak(n, n - 1))
            return g_failError.load();
    return -1;
}

bool stalls(int fd)
{
    if (g_stall.load())
        return true;
    if (!g_stallingPath.load())
        return false;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return false;
    const std::string at(path, size_t(n));
    std::lock_guard<std::mutex> hold(g_stallLock);
    return g_stallingPath.load() && at.compare(0, g_stallPath.size(), g_stallPath) == 0;
}

bool takePass()
{
    for (int n = g_passes.load(); n > 0;)
        if (g_passes.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}
} // namespace

int openRegularForReading(const char *path, bool *notAFile, struct stat *status)
{
    if (notAFile)
        *notAFile = false;
    // Non-blocking, so that the open of a pipe or a device returns at once instead of
    // waiting for a writer or a medium; the descriptor's own status then tells what it
    // is. O_NONBLOCK changes nothing for reads of a regular file, so it stays set.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (!status)
        status = &st;
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        ::close(fd);
        if (notAFile)
            *notAFile = true;
        errno = EINVAL;
        return -1;
    }
    // Tests: a file whose opens fail as a share's or a file's whose rights were taken away.
    if (openFails(*status)) {
        ::close(fd);
        errno = g_openError.load();
        return -1;
    }
    return fd;
}

int openFailureOf(const struct stat &st) { return openFails(st) ? g_openError.load() : 0; }

bool openFailedToRead(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:   // not a regular file (openRegularForReading's refusal)
        return false;
    default:
        return true;
    }
}

bool writeAll(int fd, const void *data, size_t size, long long offset)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        headway::written(n);
        p += n;
        size -= size_t(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

void startWriteback(int fd, long long offset, size_t size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    if (offset >= 0 && size > 0)
        (void)::sync_file_range(fd, off_t(offset), off_t(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)size;
#endif
}

void setReadCancelFlag(const std::atomic<bool> *flag) { t_cancel = flag; }

bool readCancelled() { return t_cancel && t_cancel->load(); }

void stallReads(bool on)
{
    g_passes.store(0);
    g_stall.store(on);
}

void passStalledReads(int count) { g_passes += count; }

int stalledReads() { return g_stalled.load(); }

int stalledPassesLeft() { return g_passes.load(); }

void failReadsOf(const char *path, int times, int error)
{
    struct stat st;
    g_failing.store(false);
    if (!path || ::stat(path, &st) != 0)
        return;
    g_failDev.store((unsigned long long)st.st_dev);
    g_failIno.store((unsigned long long)st.st_ino);
    g_failError.store(error);
    g_failTimes.store(times);
    g_failing.store(true);
}

void stallReadsOf(const char *path)
{
    std::lock_guard<std::mutex> hold(g_stallLock);
    char *real = path ? ::realpath(path, nullptr) : nullptr;
    g_stallPath = real ? real : path ? path : "";
    std::free(real);
    g_stallingPath.store(!g_stallPath.empty());
}

void failOpensOf(const char *path, int error)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0) {
        g_openFailing.store(false);
        return;
    }
    g_openFailDev.store((unsigned long long)st.st_dev);
    g_openFailIno.store((unsigned long long)st.st_ino);
    g_openError.store(error);
    g_openFailing.store(true);
}

long long readAt(int fd, void *to, size_t size, long long offset)
{
    char *p = static_cast<char *>(to);
    size_t done = 0;
    if (const int failure = readFails(fd); failure >= 0) {
        if (failure == 0)
            return 0;
        errno = failure;
        return -1;
    }
    while (done < size) {
        if (readCancelled()) {   // given up already: start no read that may never end
            errno = EINTR;
            return -1;
        }
        // Tests: a stalled read waits here until a signal ends the wait (EINTR),
        // it is let through or the stall is lifted.
        bool interrupted = false;
        if (stalls(fd)) {
            ++g_stalled;
            int r;
            do
                r = ::poll(nullptr, 0, 5);
            while (r == 0 && stalls(fd) && !takePass());
            --g_stalled;
            interrupted = r < 0;
        }
        const ssize_t n = interrupted ? -1
                          : offset < 0 ? ::read(fd, p + done, size - done)
                                       : ::pread(fd, p + done, size - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR && !readCancelled())
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        headway::read(fd, offset < 0 ? -1 : offset + (long long)done, n);
        done += size_t(n);
    }
    return (long long)done;
}

} // namespace platform
