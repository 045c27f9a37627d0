#pragma once
// The main window's handlers of the sound recorder's CD events. They store what the
// recorder reports in the program-wide values and forward it to the CD window and
// the extraction window that are open meanwhile (frmRipCD::current(),
// frmExtract::current()). They are the one place where the CD database's album
// values and the album picture enter the program.
//
// The main window owns one and connects ActiveSoundRecorder1's signals to it; the
// recorder calls go through the host's recorder().
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/Worker.h"

class PictureViewer;
class RipHost;
class frmRipCD;

class RipEvents : public QObject {
    Q_OBJECT
public:
    explicit RipEvents(RipHost &host, QObject *parent = nullptr);
    ~RipEvents() override;

    // The main window's cover box control (PicCover), which turns the album picture
    // into CoverPhoto.jpg. Without one the handlers use a hidden one of their own.
    void setPicCover(PictureViewer *picCover);

    void CDDBConnectDone(int nResult);
    void RipProgress(int nDrive, int nTrack, int nPercent);
    void TrackRipped(int nDrive, int nTrack, int nResult);
    void CDDBQueryDone(int nDrive, int nResult);
    void CDPictureAvailable(int nIndex, int nType);

    // An answer without data is asked again after 1, 2, 4 and 8 of these units.
    int retryUnitMs = 1000;
    bool retryPending() const { return m_retry.isActive(); }
    int retryIntervalMs() const { return m_retry.interval(); }
    // An album picture offered is still being read.
    bool pictureReading() const { return m_pictureRead.busy(); }

    // An album picture file as the handler takes it: a null image when the file is
    // not a picture, is cut short, or would take more memory than a cover may.
    static QImage readAlbumPicture(const QString &path);
    static constexpr qint64 MaxPictureFileBytes = 64LL << 20;
    static constexpr qint64 MaxPicturePixels = 40'000'000;

private:
    void repeatQuery();
    void takeAlbumPicture(const QImage &picture);
    void dropAlbumPicture();

    RipHost &m_host;
    PictureViewer *m_pic = nullptr;
    PictureViewer *m_ownPic = nullptr;
    QTimer m_retry;
    QPointer<frmRipCD> m_retryWindow;
    platform::WorkerSlot m_pictureRead;
};
