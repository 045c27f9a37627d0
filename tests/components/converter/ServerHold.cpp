/*
 * Reads WAVELORN_CONVERTER_HOLD afresh at each call and, when its kind matches, keeps the calling
 * thread computing, blocked or slowed. holdWorker takes at most one branch before a conversion,
 * while holdProgress answers the pace kind during it. They share no state beyond the environment
 * and the file system.
 */
#include "ServerHold.h"
#include "platform/AudioInput.h"
#include "platform/OpenRegular.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The hold asked for, and the file whose existence ends it.
bool held(const char *kind, std::string &path)
{
    const char *hold = std::getenv("WAVELORN_CONVERTER_HOLD");
    if (!hold) return false;
    const std::string how(hold), prefix = std::string(kind) + ":";
    // Matches only at the start: "reread:/tmp/x" is not taken for kind "read", and path stays
    // untouched on a mismatch.
    if (how.rfind(prefix, 0) != 0) return false;
    path = how.substr(prefix.size());
    return true;
}

bool exists(const std::string &path)
{
    struct stat st;
    // Any failure of stat counts as absent, so the hold goes on.
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void holdWorker(const conv::Job &job, const std::atomic<bool> &abort, const std::function<void()> &sayZero)
{
    std::string path;
    if (held("spin", path)) {
        // A look for PATH a few times a second: the loop itself asks nothing of the kernel.
        auto next = std::chrono::steady_clock::now();
        // volatile keeps the compiler from dropping the counting; abort is seen between bursts.
        for (volatile unsigned long n = 0; !abort;) {
            for (int i = 0; i < 100000; ++i) n = n + 1;
            if (std::chrono::steady_clock::now() < next) continue;
            if (exists(path)) break;
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        }
    } else if (held("block", path)) {
        // Opening a pipe for reading already blocks until a writer opens it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char c;
        if (fd >= 0) {
            while (::read(fd, &c, 1) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
    } else if (held("read", path)) {
        const int fd = platform::openRegularForReading(job.src.c_str());
        std::vector<char> piece(16 << 10);
        // At most 16 KiB per 20 ms, so under 800 KiB a second.
        while (fd >= 0 && !abort && !exists(path) && platform::readAt(fd, piece.data(), piece.size()) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0) ::close(fd);
    } else if (held("reread", path)) {
        while (!abort && !exists(path)) {
            platform::audio::Input in;
            AVFormatContext *fmt = nullptr;
            if (in.open(job.src, &abort) && in.openFormat(&fmt, job.src) >= 0) avformat_close_input(&fmt);
            // Closing nulled fmt, making this a no-op; it frees a context left by a failed open.
            avformat_free_context(fmt);
            sayZero();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

bool holdProgress(const std::atomic<bool> &abort)
{
    std::string path;
    if (!held("pace", path) || abort || exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return false;
}
