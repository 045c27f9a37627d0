#include "main/FirstPaint.h"
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter(QWidget *window, std::function<void()> done)
        : QObject(qApp), m_window(window), m_done(std::move(done))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            // The rest of the pass (the children) and its flush run before this.
            QTimer::singleShot(0, this, [this] {
                m_done();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_done;
};

} // namespace

void onFirstPaint(QWidget *window, std::function<void()> done)
{
    qApp->installEventFilter(new FirstPaintFilter(window, std::move(done)));
}
