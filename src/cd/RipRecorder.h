#pragma once
// The sound recorder's CD members as the CD window and the extraction window call
// them. The real one is the main window's SoundRecorder behind soundRecorderPort();
// tests put a scripted one in its place. Its events do not come through here: the
// main window's handlers take them and call the windows (frmRipCD::current(),
// frmExtract::current()).
#include <QString>
#include <memory>

class SoundRecorder;

class RipRecorder {
public:
    virtual ~RipRecorder() = default;
    virtual int CDDriveCount() = 0;
    virtual QString CDDriveName(int nDrive) = 0;
    virtual int CDDriveStatus(int nDrive) = 0;               // 2 = disc loaded
    virtual int CDTrackCount(int nDrive) = 0;                // -36 = drive not ready
    // Why the disc's table could not be read (empty when there is nothing to say).
    virtual QString CDDriveError(int nDrive) { (void)nDrive; return {}; }
    virtual int CDTrackLength(int nDrive, int nTrack) = 0;   // seconds; 0 or less = data
    virtual QString FormatTime(qint64 nMilliseconds, int option1, int option2) = 0;
    virtual void SetCDOption(int option) = 0;
    virtual void CDDBConnect() = 0;                          // answer: CDDBConnectDone
    virtual void CDDBQuery(int nDrive, int option) = 0;      // answer: CDDBQueryDone
    virtual QString CDDBTrackTitle(int nDrive, int nTrack) = 0;
    // Why the drive's last lookup found nothing (empty when there is nothing to say).
    virtual QString CDDBErrorText(int nDrive) { (void)nDrive; return {}; }
    // The disc's entry: 0 album, 1 artist, 2 year, 3 genre (empty without one).
    virtual QString CDDBDiscInfo(int nDrive, int nField) { (void)nDrive; (void)nField; return {}; }
    // The picture file of a CDPictureAvailable event (empty without one).
    virtual QString CDAlbumPicture(int nIndex, int nType) { (void)nIndex; (void)nType; return {}; }
    // Returns at once; RipProgress events and one TrackRipped follow.
    virtual int RipTrackToWav(int nDrive, int nTrack, const QString &path) = 0;
    virtual void CancelRip() = 0;
    // How the last rip ended: 0 done, else why it failed (with a text).
    virtual int RipResult() = 0;
    virtual QString RipErrorText() = 0;
};

// The recorder's CD members through that face (the recorder stays the caller's).
std::unique_ptr<RipRecorder> soundRecorderPort(SoundRecorder *recorder);
