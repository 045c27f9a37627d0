#include "ServerHold.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void holdWorker(const conv::Job &job, const std::atomic<bool> &abort)
{
    const char *hold = std::getenv("WAVELORN_CONVERTER_HOLD");
    if (!hold) return;
    const std::string how(hold);
    const std::string path = how.substr(how.find(':') + 1);
    struct stat st;
    if (how.rfind("spin:", 0) == 0) {
        // A look for PATH a few times a second: the loop itself asks nothing of the kernel.
        auto next = std::chrono::steady_clock::now();
        for (volatile unsigned long n = 0; !abort;) {
            for (int i = 0; i < 100000; ++i) n = n + 1;
            if (std::chrono::steady_clock::now() < next) continue;
            if (::stat(path.c_str(), &st) == 0) break;
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        }
    } else if (how.rfind("block:", 0) == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char c;
        if (fd >= 0) {
            while (::read(fd, &c, 1) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
    } else if (how.rfind("read:", 0) == 0) {
        const int fd = ::open(job.src.c_str(), O_RDONLY | O_CLOEXEC);
        static char piece[64 * 1024];
        while (fd >= 0 && !abort && ::stat(path.c_str(), &st) != 0) {
            if (::read(fd, piece, sizeof piece) <= 0) ::lseek(fd, 0, SEEK_SET);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd >= 0) ::close(fd);
    }
}
