#include "main/RunRecordNotice.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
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

void keepRunRecord(const std::string &folder)
{
    const QString shown = QFile::decodeName(QByteArray::fromStdString(folder));
    // Met on any thread (a writer on a worker, the converter server's word): said on
    // the window's thread, once a run.
    platform::runrecord::onFailure([shown](int error) {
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
