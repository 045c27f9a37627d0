#include "cd/RipEvents.h"
#include "cd/RipHost.h"
#include "cd/RipRecorder.h"
#include "cd/frmExtract.h"
#include "cd/frmRipCD.h"
#include "core/Globals.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagHolder.h"
#include "tags/modHimetrics.h"
#include "trackinfo/TextClean.h"
#include "widgets/PictureButton.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>

#include <unistd.h>

namespace {

// Artist and album become folder and file names: room is left for an extension.
constexpr int NameBytes = 250;

QString nameFromDatabase(const QString &text)
{
    return cutToBytes(FilterBadChars(text), NameBytes).trimmed();
}

// The genre names no file and keeps its brackets and slashes, but control characters
// (an escape sequence, a line break) have no place in a tag.
QString genreFromDatabase(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return cutToBytes(out, NameBytes).trimmed();
}

// A JPEG whose last scan is followed by its end marker. Inside a scan's coded data
// 0xFF is always followed by 0x00 or a restart marker, so the pair cannot occur there.
bool jpegComplete(const QByteArray &data)
{
    const qsizetype scan = data.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    return scan >= 0 && data.indexOf(QByteArrayLiteral("\xFF\xD9"), scan + 2) > scan;
}

QString coverFile(const QString &folder)
{
    return platform::joinPath(folder, QStringLiteral("CoverPhoto"));
}

} // namespace

RipEvents::RipEvents(RipHost &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RipEvents::repeatQuery);
}

RipEvents::~RipEvents()
{
    delete m_ownPic;
}

void RipEvents::setPicCover(PictureViewer *picCover)
{
    m_pic = picCover;
}

void RipEvents::CDDBConnectDone(int nResult)
{
    // The event's result is a 16-bit Integer.
    if (int16_t(nResult) != 0)
        G.flgCDReady = true;
}

void RipEvents::RipProgress(int, int, int nPercent)
{
    G.RipPercent = nPercent;
    if (frmExtract *x = frmExtract::current())
        x->UpdateProgress();
}

void RipEvents::TrackRipped(int, int, int)
{
    // After a Cancel the rip's last event is swallowed: the loop must not go on.
    if (G.flgRipCancelPending == 0) {
        if (frmExtract *x = frmExtract::current()) {
            x->Star->setVisible(true);
            x->RipDone();
        }
    }
    G.flgRipCancelPending = 0;
}

void RipEvents::CDDBQueryDone(int nDrive, int nResult)
{
    RipRecorder &rec = m_host.recorder();
    frmRipCD *cd = frmRipCD::current();
    if (nResult == 0) {
        if (++G.CDDBRetries >= 5) {
            G.CDDBRetries = 0;
            m_retry.stop();
            const QString why = rec.CDDBErrorText(nDrive);
            platform::messageBox(cd, QMessageBox::NoIcon, QStringLiteral("Wavelorn"),
                                 QStringLiteral("Cannot retrieve CDDB info for this CD") +
                                     (why.isEmpty() ? QString() : QStringLiteral(":\n") + why));
            return;
        }
        // Asked again after a pause that doubles, so a server that has nothing is
        // not hammered; the CD window's closing drops it.
        m_retryWindow = cd;
        m_retry.start(retryUnitMs << (G.CDDBRetries - 1));
    }
    if (cd)
        cd->cmdPrintCover->setEnabled(true);
    G.CurrentArtist = nameFromDatabase(rec.CDDBDiscInfo(nDrive, 1));
    G.CurrentAlbum = nameFromDatabase(rec.CDDBDiscInfo(nDrive, 0));
    G.CurrentGenre = genreFromDatabase(rec.CDDBDiscInfo(nDrive, 3));
    // The database's genre is one value, whatever it holds.
    TagHolder::instance()->HolderGenreText.setValues(FieldValues::one(G.CurrentGenre));
    G.CurrentYear = rec.CDDBDiscInfo(nDrive, 2);
    G.CurrentComment.clear();
    if (cd) {
        cd->FillNamedTracksList(nDrive);
        cd->lblAlbumName->setText(G.CurrentAlbum);
        cd->lblArtist->setText(G.CurrentArtist);
        cd->Suggest();
    }
}

void RipEvents::repeatQuery()
{
    frmRipCD *cd = frmRipCD::current();
    if (!cd || cd != m_retryWindow)
        return;
    m_host.recorder().CDDBQuery(cd->drive(), 0);
}

QImage RipEvents::readAlbumPicture(const QString &path)
{
    platform::FileReadDevice f(path.isEmpty() ? -1 : platform::openRegularFile(path));
    if (!f.isOpen())
        return {};
    if (f.size() <= 0 || f.size() > MaxPictureFileBytes)
        return {};
    const QByteArray data = f.readAll();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > MaxPicturePixels)
        return {};
    if (reader.format() == "jpeg" && !jpegComplete(data))
        return {};
    return PictureViewer::decodeData(data);
}

void RipEvents::CDPictureAvailable(int nIndex, int nType)
{
    if (nType != 2)
        return;
    // The file is read and decoded on a worker while the windows go on; until
    // it is in, no cover of an earlier album stands for this one, and a newer
    // picture replaces a read still under way.
    const QString path = m_host.recorder().CDAlbumPicture(nIndex, nType);
    dropAlbumPicture();
    auto read = std::make_shared<QImage>();
    m_pictureRead.start(
        this, [read, path](const platform::Worker &) { *read = readAlbumPicture(path); },
        [this, read] { takeAlbumPicture(*read); });
}

void RipEvents::takeAlbumPicture(const QImage &picture)
{
    frmRipCD *cd = frmRipCD::current();
    // Anything but an empty picture is taller than 40 HIMETRIC (0.4 mm).
    if (!picture.isNull() && PixelsToHimetric(picture.height()) > 40) {
        if (cd) {
            cd->setAlbumPicture(picture);
            cd->cmdSaveCover->setEnabled(true);
            cd->cmdFullSize->setEnabled(true);
            cd->cmdPrintCover->setEnabled(true);
        }
        G.flgCoverReady = 1;
        PictureViewer *pic = m_pic;
        if (!pic)
            pic = m_ownPic ? m_ownPic : (m_ownPic = new PictureViewer);
        pic->setImage(picture);
        if (G.CoverPicSize > 0)
            pic->Resize(G.CoverPicSize, G.CoverPicSize);
        for (const QString &folder : {programFolder(), platform::privateFolder()}) {
            // No cover file is better than one of another album.
            if (!pic->SaveAsJpg(coverFile(folder)))
                QFile::remove(coverFile(folder) + QStringLiteral(".jpg"));
        }
        pic->setImage(picture);
        m_host.setAlbumCover(picture);
        return;
    }
    dropAlbumPicture();
}

void RipEvents::dropAlbumPicture()
{
    if (frmRipCD *cd = frmRipCD::current())
        cd->setAlbumPicture(QImage());
    G.flgCoverReady = 0;
    for (const QString &folder : {programFolder(), platform::privateFolder()})
        QFile::remove(coverFile(folder) + QStringLiteral(".jpg"));
}
