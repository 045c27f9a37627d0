/*
 * Turns end signals into ordinary calls from the event loop: onSignal writes the signal's number
 * into one end of a socket pair, and a notifier on the other end reads it and calls the handler.
 */
#include "platform/Signals.h"
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int sig)
{
    // write may change errno, which the interrupted code may be about to test.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace platform {

void onEndSignals(QObject *context, std::function<void(int)> handler)
{
    static QPointer<QSocketNotifier> notifier;
    // The pair is made once and kept; later calls only replace the notifier.
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
            return;
    }
    delete notifier.data();
    notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char byte = 0;
        int last = 0;
        // Reads until nothing is left, so signals that arrive together give one call, with the
        // last number.
        while (::read(g_pipe[0], &byte, 1) == 1)
            last = byte;
        if (last != 0 && handler)
            handler(last);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

void ignoreBrokenPipes()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

} // namespace platform
