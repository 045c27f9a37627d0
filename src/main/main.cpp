#include "core/ImageList.h"
#include "main/FirstPaint.h"
#include "main/LazyIconStyle.h"
#include "main/RunRecordNotice.h"
#include "main/frmDialog.h"
#include "platform/Paths.h"
#include "platform/Signals.h"
#include "platform/StartupFonts.h"
#include "platform/StartupHeap.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <unistd.h>

namespace {

// Settings written before the program named its organisation lie under Qt's stand-in
// name; they move over once, when the program's own file has none yet.
void takeOverOldSettings()
{
    QSettings own;
    if (!own.allKeys().isEmpty())
        return;
    const QSettings old(QStringLiteral("Unknown Organization"), QCoreApplication::applicationName());
    const QStringList keys = old.allKeys();
    for (const QString &key : keys)
        own.setValue(key, old.value(key));
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    platform::reserveStartupHeap();
    // A peer that goes away mid-write (a socket, the converter's pipe) is an error to
    // handle, not the end of the program.
    platform::ignoreBrokenPipes();
    // Read while the application object and the window are built (see StartupFonts.h).
    platform::startReadingFontConfig();
    // The scope surfaces are windows of their own (the decks draw into them by window
    // id); their siblings, the rest of the main window, need not be.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    app.setStyle(new LazyIconStyle(QApplication::style()->name()));
    app.setOrganizationName("Wavelorn");
    app.setApplicationName("Wavelorn");
    takeOverOldSettings();
    // The new files and scratch folders of this run are named in a record of its own
    // while they exist, so that a later start removes what a killed run left.
    const std::string runRecords = QFile::encodeName(platform::privateFolder() + QStringLiteral("/Runs")).toStdString();
    keepRunRecord(runRecords);
    // The pairs of the program folder (the history and the favourites with their
    // titles) that a killed run left half replaced are made whole before the window
    // reads them, on a worker while the window is built. What has not answered by
    // then, and everything else, waits for the sweep after the first paint; a list
    // read before its pair was settled is not written back over it.
    const ListPairs pairs = settleListPairs(runRecords, platform::appPath());
    frmDialog w;
    readListsAfter(w, pairs);
    bool ending = false;
    platform::onEndSignals(&w, [&w, &ending](int) {
        ending = true;
        // Whatever the window is doing (a question, a batch), it ends now without asking:
        // the files are saved as on a close by the user, and every event loop ends.
        w.Form_QueryUnload();
        w.hide();
        QCoreApplication::exit(0);
        // A wait of the program's own on something else must not keep the process
        // alive once everything is saved.
        QTimer::singleShot(5000, [] { _exit(0); });
    });
    // For the start-up benchmark: report the window's first paint, then leave.
    const bool timing = qEnvironmentVariableIntValue("WAVELORN_EXIT_WHEN_PAINTED") == 1;
    bool painted = false, loaded = false;
    if (timing) {
        onFirstPaint(&w, [&] {
            printPainted(sinceStart.elapsed());
            // The faces for the next start, as the window keeps them once painted.
            ImageList::checkKept();
            painted = true;
            // A wait inside the start-up must not be ended from here.
            if (loaded)
                QCoreApplication::exit(0);
        });
    }
    // What runs that are gone left is removed on a worker once the window's first paint
    // is on the screen: a share that does not answer holds a thread, never the start,
    // and the first-start questions (asked over the painted window) do not hold it.
    if (!timing)
        onFirstPaint(&w, [runRecords, pairs] { sweepRunRecords(runRecords, pairs); });
    // Each argument is one path: the first is played, every one becomes a row.
    w.setCommandLineArguments(app.arguments().mid(1));
    w.Form_Load();
    loaded = true;
    // A signal heard while the start-up waited: everything is saved already. Painted
    // already (during a wait of the start-up): the benchmark has its figure.
    if (ending || painted)
        return 0;
    // For a look at the window without a desktop: a picture of it, then close.
    if (const QString shot = qEnvironmentVariable("WAVELORN_SCREENSHOT"); !shot.isEmpty()) {
        QTimer::singleShot(800, &w, [&w, shot] {
            w.grab().save(shot);
            w.close();
        });
    }
    return app.exec();
}
