// One browser, one page, then the Chromium flags in force and the page's status.
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WebBrowser b;
    QObject::connect(&b, &WebBrowser::DocumentComplete, &app, &QApplication::quit);
    QTimer::singleShot(30000, &app, &QApplication::quit);
    b.Navigate(QUrl(app.arguments().value(1)));
    app.exec();
    std::printf("flags=[%s] status=%d\n", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData(), b.lastLoad().httpStatus);
    return 0;
}
