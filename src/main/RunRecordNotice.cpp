/*
 * Connects the run record of unfinished files to the application: it reports a failure to keep the
 * record, and starts the workers that settle list pairs and sweep old records. The gate made in
 * settleListPairs is shared by the settling worker, the main window's hooks and the sweep, so
 * settleListPairs comes first and its result is passed to the other two.
 */
#include "main/RunRecordNotice.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "platform/Worker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

QString runRecordFailureText(const QString &folder, int error)
{
    return QCoreApplication::translate("RunRecord",
                                       "Wavelorn cannot keep its list of the files it is making in %1 (%2).\n\n"
                                       "If Wavelorn is killed or the computer stops while it writes a file, the "
                                       "unfinished copy (a hidden file whose name holds \".part-\") stays beside "
                                       "that file and is not removed at the next start.")
        .arg(folder, QString::fromLocal8Bit(platform::errorText(error).c_str()));
}

// The failure handler is set before begin, so that a failure in begin itself can be reported.
void keepRunRecord(const std::string &folder)
{
    const QString shown = QFile::decodeName(QByteArray::fromStdString(folder));
    // Met on any thread (a writer on a worker, the converter server's word): said on
    // the window's thread, once a run.
    platform::runrecord::onFailure([shown](int error) {
        // Queued to qApp, the message waits for the event loop and the thread that met the failure
        // does not wait for the box.
        QMetaObject::invokeMethod(
            qApp,
            [shown, error] {
                platform::messageBox(QApplication::activeWindow(), QMessageBox::Warning,
                                     QCoreApplication::applicationName(), runRecordFailureText(shown, error));
            },
            Qt::QueuedConnection);
    });
    platform::runrecord::begin(folder);
}

ListPairs settleListPairs(const std::string &records, const QString &appFolder)
{
    ListPairs pairs;
    pairs.gate = std::make_shared<platform::runrecord::PairGate>();
    // The application folder is made absolute and encoded here, before the worker starts, and the
    // worker gets its own copies of the paths and a share of the gate.
    pairs.settle = platform::Worker::start(
        nullptr,
        [gate = pairs.gate, records, app = QFile::encodeName(QFileInfo(appFolder).absoluteFilePath()).toStdString()](
            const platform::Worker &) { platform::runrecord::settlePairsIn(records, app, gate); },
        {});
    return pairs;
}

// Gives the window two hooks: one to run before it reads the lists, which closes the gate and
// cancels the settling, and one that tells whether the pairs are settled. Both hold the gate by
// shared ownership, so it outlives the caller's pairs.
void readListsAfter(frmDialog &w, const ListPairs &pairs)
{
    w.beforeReadingLists([pairs] {
        pairs.gate->close();
        // A read still under way is given up.
        pairs.settle->cancel();
    });
    w.listPairsSettled([gate = pairs.gate] { return gate->settled(); });
}

void sweepRunRecords(const std::string &records, const ListPairs &pairs)
{
    // No handle to this worker is kept here, so unlike the settling it cannot be cancelled through
    // pairs.
    platform::Worker::start(nullptr, [records, gate = pairs.gate](const platform::Worker &) {
        platform::runrecord::sweep(records, gate);
    }, {});
}
