/*
 * Holds calls against the windows they wait for, and lets one event filter on the application
 * release them when a window first paints. The filter is made at the first request and belongs to
 * qApp. A separate function prints the elapsed and CPU time.
 */
#include "main/FirstPaint.h"
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter() : QObject(qApp) {}

    void add(QWidget *window, std::function<void()> done) { m_waiting.push_back({window, std::move(done)}); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        std::vector<std::function<void()>> due;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->first == watched) {
                due.push_back(std::move(it->second));
                // Taken out before it runs, so later paints find nothing, and a call that asks for
                // another first paint does not disturb this loop.
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
        // The window is the timer's context: if it is destroyed before the timer fires, its calls
        // are dropped.
        if (!due.empty()) {
            // The rest of the pass (the children) and its flush run before this.
            QTimer::singleShot(0, watched, [due = std::move(due)] {
                for (const auto &done : due)
                    done();
            });
        }
        // The event is only watched; returning true would keep the window from painting.
        return false;
    }

private:
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> m_waiting;
};

FirstPaintFilter *filter()
{
    static QPointer<FirstPaintFilter> f;
    if (!f) {
        f = new FirstPaintFilter;
        qApp->installEventFilter(f);
    }
    return f;
}

} // namespace

void onFirstPaint(QWidget *window, std::function<void()> done)
{
    filter()->add(window, std::move(done));
}

void printPainted(long long sinceStartMs)
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    // For example, 1 s and 250000 µs give 1250.0 ms.
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    std::printf("painted %lld cpu %.1f\n", sinceStartMs, ms(use.ru_utime) + ms(use.ru_stime));
    std::fflush(stdout);
}
