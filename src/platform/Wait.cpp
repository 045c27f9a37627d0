#include "platform/Wait.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform {

bool waitUntil(const std::function<bool()> &cond, int timeoutMs, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    // The tick only wakes the loop so that cond is looked at even when it
    // changes without an event (a flag set by another thread).
    QTimer tick;
    tick.start(pollMs > 0 ? pollMs : 50);
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        limit.start(timeoutMs);
    }
    while (!cond()) {
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void waitFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; }, -1, ms > 0 ? qMin(ms, 50) : 1);
}

} // namespace platform
