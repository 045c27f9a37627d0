#pragma once
#include <QList>
#include <QObject>
#include <QString>

// One drive a burner can write to.
struct BurnerDrive {
    QString DriveLetter; // the device the drive is reached by (e.g. /dev/sr0)
    QString DriveName;   // vendor and product as the drive reports them
    QString address;     // the libburn address (same as DriveLetter for real drives)
};

// What the audio-CD and data-CD burners share: the library session, the list
// of drives and the chosen drive. Drives are found through libburn. When the
// environment variable WAVELORN_BURNER_DRIVES is set, its libburn addresses
// (image-file drives "stdio:/path", separated by ';') replace the scan: that is
// how tests and image burning reach a drive without hardware, and an empty
// value means no drive at all.
class CdBurner : public QObject {
    Q_OBJECT
public:
    explicit CdBurner(QObject *parent = nullptr);

    // Starts the burning library once per process and lists the drives. Calling
    // it again keeps the list it has. False when the library could not start.
    bool InitBurner();
    bool initialised() const { return m_initialised; }

    const QList<BurnerDrive> &Drives() const { return m_drives; }

    int DriveIndex() const { return m_driveIndex; }
    void setDriveIndex(int index) { m_driveIndex = index; }
    // The drive at DriveIndex, or nullptr when there is none.
    const BurnerDrive *currentDrive() const;

private:
    bool m_initialised = false;
    int m_driveIndex = 0;
    QList<BurnerDrive> m_drives;
};

namespace burner {
// Lists the drives libburn finds, or the drives named in the environment.
// Scans once per process; later calls give the same list.
QList<BurnerDrive> scanDrives();
// True once libburn has been started (and will be shut down at exit).
bool libraryReady();
} // namespace burner
