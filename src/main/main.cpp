#include "main/frmDialog.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    app.setApplicationName("Wavelorn");
    // Each argument is one path: the first is played, every one becomes a row.
    frmDialog w;
    w.setCommandLineArguments(app.arguments().mid(1));
    w.Form_Load();

    // For the start-up benchmark: report when the window is up, then leave
    // without touching any file.
    if (qEnvironmentVariableIntValue("WAVELORN_EXIT_WHEN_SHOWN") == 1) {
        std::printf("shown %lld\n", static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stdout);
        return 0;
    }
    // For a look at the window without a desktop: a picture of it, then close.
    if (const QString shot = qEnvironmentVariable("WAVELORN_SCREENSHOT"); !shot.isEmpty()) {
        QTimer::singleShot(800, &w, [&w, shot] {
            w.grab().save(shot);
            w.close();
        });
    }
    return app.exec();
}
