// One browser, one page, then the Chromium flags in force and the page's status; also
// whether the engine was mapped before the browser was made, and how many of the
// engine's page processes are left once the browser has gone.
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QByteArray commandLine(qint64 pid)
{
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmd.open(QIODevice::ReadOnly) ? cmd.readAll() : QByteArray();
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// Page (renderer) processes that descend from this one. The zygote forks them and they
// keep its command line, so a page process is one whose parent is a zygote.
int pageProcesses()
{
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const qint64 parent = parentOf(pid);
        if (!commandLine(pid).contains("--type=renderer") && !commandLine(parent).contains("--type=zygote"))
            continue;
        for (int depth = 0; depth < 6 && pid > 1; ++depth) {
            pid = parentOf(pid);
            if (pid == getpid()) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program: nothing asked of OpenGL before the application; the control sees
    // to the engine's shared context itself.
    QApplication app(argc, argv);
    const bool mappedBefore = engineMapped();
    auto b = std::make_unique<WebBrowser>();
    QObject::connect(b.get(), &WebBrowser::DocumentComplete, &app, &QApplication::quit);
    QTimer::singleShot(30000, &app, &QApplication::quit);
    b->Navigate(QUrl(app.arguments().value(1)));
    app.exec();
    std::printf("flags=[%s] status=%d\n", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData(), b->lastLoad().httpStatus);
    std::printf("mapped-before=%d pages-open=%d\n", int(mappedBefore), pageProcesses());
    b.reset();
    // The engine lets its page processes go once the last browser has gone.
    int left = pageProcesses();
    for (int i = 0; i < 100 && left > 0; ++i) {
        QTimer::singleShot(100, &app, &QApplication::quit);
        app.exec();
        left = pageProcesses();
    }
    std::printf("pages-after-close=%d\n", left);
    return 0;
}
