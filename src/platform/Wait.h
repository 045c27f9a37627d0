#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace platform {

// Runs the event loop until cond() holds: events and timers are handled meanwhile
// (callers rely on that re-entrancy), and the thread sleeps between events instead
// of spinning. cond is checked after every event and at least every pollMs.
// Returns false when timeoutMs (>= 0) ran out first.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = -1, int pollMs = 50);

// Yields to the event loop for ms milliseconds.
void waitFor(int ms);

// While it lives, the window takes no input (clicks, keys, the wheel, its close
// box) but goes on painting: for a window that waits, answering, on work it
// started (a write on a worker) and must not start other work meanwhile.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget *window);
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace platform
