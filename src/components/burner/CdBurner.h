#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace burner {
class Drive;
class Job;
}

// One drive a burner can write to.
struct BurnerDrive {
    QString DriveLetter; // the device the drive is reached by (e.g. /dev/sr0)
    QString DriveName;   // vendor and product as the drive reports them
    QString address;     // the libburn address (same as DriveLetter for real drives)
};

// What the audio-CD and data-CD burners share: the library session, the list
// of drives and the chosen drive, and the run of one burn. Drives are found
// through libburn. When the environment variable WAVELORN_BURNER_DRIVES is set,
// its libburn addresses (image-file drives "stdio:/path", separated by ';')
// replace the scan: that is how tests and image burning reach a drive without
// hardware, and an empty value means no drive at all.
//
// A burn runs in a thread of its own; a timer polls it and raises the events on
// the thread the burner lives on. A burn is done only once what was written has
// been read back and found equal (unless the call asked for no check).
//
// An image-file drive stands for a blank disc while its file (and the BIN/CUE
// pair an audio burn writes beside it) is empty or missing; its disc holds
// imageDiscSectors() sectors, 80 minutes unless told otherwise.
class CdBurner : public QObject {
    Q_OBJECT
public:
    explicit CdBurner(QObject *parent = nullptr);
    ~CdBurner() override;

    // Starts the burning library once per process and lists the drives. Calling
    // it again keeps the list it has. False when the library could not start.
    bool InitBurner();
    bool initialised() const { return m_initialised; }
    // Takes the list a scan on a worker made (scanDrives() there), in place of InitBurner().
    void takeDrives(const QList<BurnerDrive> &drives, bool ready)
    {
        m_drives = drives;
        m_initialised = ready;
    }

    const QList<BurnerDrive> &Drives() const { return m_drives; }

    int DriveIndex() const { return m_driveIndex; }
    void setDriveIndex(int index) { m_driveIndex = index; }
    // The drive at DriveIndex, or nullptr when there is none.
    const BurnerDrive *currentDrive() const;

    // Opens the drive at DriveIndex (nothing for an image file).
    virtual void EjectDisc();
    // True from a burn call that started until its BurnDone or BurnError.
    bool isBurning() const { return m_job != nullptr; }
    // Why the last burn call refused, or why the last burn failed.
    QString LastError() const { return m_lastError; }

    // Sectors on the disc of an image-file drive: 333,000 for 74 minutes,
    // 360,000 for 80, 405,000 for 90.
    static constexpr int kEightyMinutes = 360000;
    void setImageDiscSectors(int sectors) { m_imageSectors = sectors; }
    int imageDiscSectors() const { return m_imageSectors; }
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

signals:
    // Sectors written of the whole burn.
    void BurnProgress(int nDone, int nTotal);
    void BurnDone();
    void BurnError(const QString &reason);
    // The writing is over: the disc is being closed ("Closing") and read back ("Verifying").
    void ClosingDisc(const QString &stage);

protected:
    // Keeps the reason and answers 0, as the burn calls refuse.
    int refuse(const QString &reason);
    // Why no burn can start now (one running, no library, nothing given), or empty.
    QString startProblem(bool nothingGiven, const QString &what) const;
    // The chosen drive, held, with the free space of the blank disc in it;
    // nullptr with the reason when there is no drive or no blank disc.
    std::unique_ptr<burner::Drive> grabBlankDisc(qint64 &space, QString &reason) const;
    // The same for the drive at address, from any thread.
    static std::unique_ptr<burner::Drive> grabBlankDisc(const QString &address, qint64 imageSectors, qint64 &space,
                                                        QString &reason);
    // Runs a started job to its end; answers 1.
    int runJob(std::unique_ptr<burner::Job> job);
    // Raised just before BurnDone (the audio burner's BurnStarted).
    virtual void beforeDone() {}
    // Called once a burn is planned (sizes taken, disc checked), just before its
    // sources start to be read: where tests change a source under a running burn.
    virtual void beforeSourcesRead() {}

private:
    void poll();

    bool m_initialised = false;
    int m_driveIndex = 0;
    QList<BurnerDrive> m_drives;
    std::unique_ptr<burner::Job> m_job;
    QTimer m_poll;
    QString m_lastError;
    int m_imageSectors = kEightyMinutes;
    int m_lastDone = -1;
    bool m_closing = false, m_verifying = false;
};

namespace burner {
// Lists the drives libburn finds, or the drives named in the environment.
// Real drives are scanned once per process; named ones again when the name list changes.
QList<BurnerDrive> scanDrives();
// True once libburn has been started (and will be shut down at exit).
bool libraryReady();
// True when the environment names the drives: they are quick to look at and are
// listed at once; real drives take a scan, best made on a worker.
bool drivesNamed();
} // namespace burner
