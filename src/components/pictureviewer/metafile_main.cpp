// wavelorn-metafile wmf|emf: reads a Windows metafile on standard input and writes
// it as SVG on standard output; exit status 0 when it did. The picture control
// starts it for each metafile, so that the libraries' faults end only this process.
#include "pictureviewer/MetafileSvg.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(WL_SANITIZED)
#define WL_SANITIZED 1
#endif
#ifdef WL_SANITIZED
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#endif

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "wmf") != 0 && std::strcmp(argv[1], "emf") != 0))
        return 2;
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        signal(sig, SIG_DFL);
    const rlimit cpu{10, 10};
    setrlimit(RLIMIT_CPU, &cpu);
#ifdef WL_SANITIZED
    // The sanitizers need the address space; what they find in the libraries is theirs.
    __sanitizer_set_death_callback(nullptr);
    static int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(quiet)));
#else
    const rlimit memory{1024UL * 1024 * 1024, 1024UL * 1024 * 1024};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // The control hands over at most 64 MB.
    constexpr qint64 MaxInput = 64LL * 1024 * 1024;
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > MaxInput)
            return 1;
    }
    const QByteArray svg = std::strcmp(argv[1], "emf") == 0 ? metafile::emfToSvg(data) : metafile::wmfToSvg(data);
    if (!platform::writeAll(1, svg.constData(), size_t(svg.size())))
        return 2;
    return svg.isEmpty() ? 1 : 0;
}
