/*
 * Keeps windows answering while their caller waits. waitUntil runs the event loop in place, with
 * timers to wake it, and waitFor is the same wait with a clock as its condition. InputHold filters
 * the events of the whole application and swallows the input bound for one window.
 */
#include "platform/Wait.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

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
    // The loop below judges the time by the clock; this timer only wakes it at the limit, which
    // may fall before the next tick.
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        limit.start(timeoutMs);
    }
    // cond is asked before the time, so it gets one look even when timeoutMs is 0.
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

InputHold::InputHold(QWidget *window) : m_window(window)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::ShortcutOverride:
        break;
    default:
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // m_window turns null when the window is destroyed; events then pass.
    if (!widget || !m_window)
        return false;
    // isAncestorOf stops at window borders, so a dialog opened from the held window still takes
    // input.
    if (widget != m_window && !m_window->isAncestorOf(widget))
        return false;
    event->ignore();
    return true;
}

} // namespace platform
