#include "cd/RipDriver.h"
#include "cd/RipDriverHost.h"
#include "cd/frmRipCD.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/ConversionQueue.h"

#include <QDir>
#include <QFileInfo>

QString RipDriver::ripFolder()
{
    return platform::joinPath(programFolder(), QStringLiteral("Temp"));
}

QStringList RipDriver::rippedFiles()
{
    // They are deleted once converted: only from the program's own folder.
    const QDir temp(ripFolder());
    QStringList files;
    if (!platform::isOwnFolder(ripFolder()))
        return files;
    for (const QFileInfo &f : temp.entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString name = f.fileName();
        if (name.size() > 6 && name[0].isDigit() && name[1].isDigit() && name[0].unicode() < 128 &&
            name[1].unicode() < 128)
            files << f.absoluteFilePath();
    }
    return files;
}

QString RipDriver::sizeOf(const QString &path)
{
    return ConversionQueue::sizeText(QFileInfo(path).size());
}

void RipDriver::deleteRipFolderWavs()
{
    if (!platform::isOwnFolder(ripFolder()))
        return;
    QDir temp(ripFolder());
    for (const QString &f : temp.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::System))
        temp.remove(f);
}

void RipDriver::BtnCD_Click()
{
    if (G.flgConverting != 0) {
        Message(QStringLiteral("CD"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    deleteRipFolderWavs();
    m_host.SaveDefaultPlayList();
    m_host.setMainPointer(Qt::WaitCursor);
    G.MoreInfo.fill(QString());
    m_host.showReadingDisk();
    DoCD();
    m_host.setMainPointer(Qt::ArrowCursor);
    m_host.hideReadingDisk();
    // The queue that stood before the rip comes back.
    m_host.LoadPlayList();
}

void RipDriver::mnuExtractAudio_Click()
{
    if (G.flgConverting != 0) {
        Message(QStringLiteral("Audio"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    DoCD();
}

void RipDriver::DoCD()
{
    m_host.keepUsersRows();
    {
        frmRipCD cd(m_host, m_host.window());
        platform::execModal(&cd);
    }
    m_host.repaintMain();

    // The program ended while the CD windows were up (an end signal, a log-out): what
    // was ripped is not converted, and nothing more is said; the user's rows were
    // saved as they stood.
    const bool ending = m_host.closing();
    if (G.flgRipCancelled == 1 || ending) {
        m_host.clearQueue();
        m_host.setMainPointer(Qt::ArrowCursor);
        deleteRipFolderWavs();
    }

    const QStringList files = ending ? QStringList() : rippedFiles();
    if (!files.isEmpty() && G.flgRipCancelled == 0 && G.flgRipStarted == 1) {
        m_host.setMainPointer(Qt::BusyCursor);
        m_host.clearQueue();
        for (const QString &path : files) {
            const QString name = platform::displayName(path);
            const QString base = name.left(name.size() - 4);
            const int track = base.left(2).toInt();
            const QString &composed = G.RipFileNames[size_t(track)];
            m_host.addRippedRow(path, base, composed.isEmpty() ? base : composed, sizeOf(path));
        }
        m_host.writeQueueHeader();
        G.flgRipConvert = 1;
        m_host.setQueueEnabled(false);
        G.flgConverting = -1;
        m_host.cmdConvert_Click();
        // A batch the engine refused to start (no output format) leaves nothing
        // marked as running, and the next batch of ordinary files is not a rip.
        G.flgRipConvert = 0;
        G.flgConverting = 0;
        m_host.setQueueEnabled(true);
        for (const QString &path : files)
            QFile::remove(path);
        m_host.clearQueue();
        m_host.setMainPointer(Qt::ArrowCursor);
    }
    // The ripped files are gone: the queue is the user's again, as it stood.
    m_host.giveBackUsersRows();

    if (G.flgRipCancelled == 1 && !ending)
        platform::messageBox(m_host.window(), QMessageBox::Information, QStringLiteral("Veviv Ozezado"),
                             QStringLiteral("Ripping Aborted."));
    G.flgRipCancelled = 0;
}
