#include "burner/CdBurner.h"
#include "burner/BurnJob.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <cstdint>
#include <libburn.h>
#include <libisofs.h>

using namespace burn;

namespace burner {
namespace {

// libburn and libisofs are process-wide libraries: started once, finished at exit.
struct Library {
    bool ready = false;
    bool isoReady = false;
    bool scanned = false;
    QString named; // the WAVELORN_BURNER_DRIVES value the list came from; null after a real scan
    QList<BurnerDrive> drives;

    Library()
    {
        ready = burn_initialize() == 1;
        // Their messages stay off the terminal; complaints are queued for the
        // reasons we report ourselves.
        if (ready)
            burn_msgs_set_severities(const_cast<char *>("SORRY"), const_cast<char *>("NEVER"),
                                     const_cast<char *>("wavelorn: "));
        isoReady = iso_init() >= 0;
        if (isoReady) {
            iso_set_msgs_severities(const_cast<char *>("SORRY"), const_cast<char *>("NEVER"),
                                    const_cast<char *>("wavelorn: "));
            // File names are handed over as UTF-8 whatever the locale says.
            iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
        }
    }
    ~Library()
    {
        if (isoReady)
            iso_finish();
        if (ready)
            burn_finish();
    }
};

Library &library()
{
    static Library lib;
    return lib;
}

QMutex &libraryMutex()
{
    static QMutex m;
    return m;
}

QString text(const char *chars, size_t size)
{
    return QString::fromLatin1(chars, int(qstrnlen(chars, uint(size)))).trimmed();
}

BurnerDrive describe(burn_drive_info &info)
{
    char adr[BURN_DRIVE_ADR_LEN] = {};
    burn_drive_get_adr(&info, adr);
    BurnerDrive d;
    d.address = QString::fromLocal8Bit(adr);
    d.DriveLetter = d.address.startsWith("stdio:") ? d.address.mid(6) : d.address;
    d.DriveName = (text(info.vendor, sizeof info.vendor) + ' ' + text(info.product, sizeof info.product)).trimmed();
    return d;
}

// The real drives. Scanning locks each drive; we only list them, so every drive
// is forgotten again at once (other programs may use it meanwhile).
void scanReal(QList<BurnerDrive> &out)
{
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    int rc = 0;
    QElapsedTimer t;
    t.start();
    while ((rc = burn_drive_scan(&infos, &count)) == 0 && t.elapsed() < 10000)
        QThread::usleep(1000);
    if (rc <= 0 || !infos)
        return;
    for (unsigned int i = 0; i < count; ++i) {
        out.append(describe(infos[i]));
        burn_drive_info_forget(&infos[i], 0);
    }
    burn_drive_info_free(infos);
}

// Image-file drives named in the environment, checked by libburn itself.
void scanConfigured(QList<BurnerDrive> &out)
{
    const QString list = qEnvironmentVariable("WAVELORN_BURNER_DRIVES");
    for (const QString &entry : list.split(';', Qt::SkipEmptyParts)) {
        QByteArray adr = entry.trimmed().toLocal8Bit();
        burn_drive_info *info = nullptr;
        if (burn_drive_scan_and_grab(&info, adr.data(), 0) != 1 || !info)
            continue;
        BurnerDrive d = describe(info[0]);
        d.address = entry.trimmed(); // the address that grabs it again
        // libburn names its file drives after a made-up maker; say what it is.
        if (d.address.startsWith(QLatin1String("stdio:")))
            d.DriveName = QStringLiteral("Image file");
        out.append(d);
        burn_drive_release(info[0].drive, 0);
        burn_drive_info_free(info);
    }
}

} // namespace

bool libraryReady()
{
    QMutexLocker lock(&libraryMutex());
    return library().ready;
}

bool drivesNamed() { return qEnvironmentVariableIsSet("WAVELORN_BURNER_DRIVES"); }

QList<BurnerDrive> scanDrives()
{
    QMutexLocker lock(&libraryMutex());
    Library &lib = library();
    if (!lib.ready)
        return {};
    // Named drives replace the scan, so tests never depend on the machine's
    // hardware; they are looked at again whenever the list names others.
    if (drivesNamed()) {
        const QString named = qEnvironmentVariable("WAVELORN_BURNER_DRIVES");
        if (!lib.scanned || lib.named != named) {
            lib.drives.clear();
            scanConfigured(lib.drives);
            lib.named = named;
            lib.scanned = true;
        }
    } else if (!lib.scanned || !lib.named.isNull()) {
        lib.drives.clear();
        scanReal(lib.drives);
        lib.named = QString();
        lib.scanned = true;
    }
    return lib.drives;
}

} // namespace burner

CdBurner::CdBurner(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &CdBurner::poll);
}

// A burn still running is stopped first (the job's own end).
CdBurner::~CdBurner() = default;

bool CdBurner::InitBurner()
{
    if (!m_initialised) {
        m_drives = burner::scanDrives();
        m_initialised = burner::libraryReady();
    }
    return m_initialised;
}

const BurnerDrive *CdBurner::currentDrive() const
{
    return m_driveIndex >= 0 && m_driveIndex < m_drives.size() ? &m_drives[m_driveIndex] : nullptr;
}

int CdBurner::refuse(const QString &reason)
{
    m_lastError = reason;
    return 0;
}

QString CdBurner::startProblem(bool nothingGiven, const QString &what) const
{
    if (isBurning())
        return QStringLiteral("A burn is already running on this burner");
    if (!burner::libraryReady())
        return QStringLiteral("The burning library could not be started");
    if (nothingGiven)
        return QStringLiteral("There are no %1 to burn").arg(what);
    return QString();
}

std::unique_ptr<burner::Drive> CdBurner::grabBlankDisc(qint64 &space, QString &reason) const
{
    const BurnerDrive *drive = currentDrive();
    if (!drive) {
        reason = QStringLiteral("No burner drive is chosen");
        return nullptr;
    }
    return grabBlankDisc(drive->address, m_imageSectors, space, reason);
}

std::unique_ptr<burner::Drive> CdBurner::grabBlankDisc(const QString &address, qint64 imageSectors, qint64 &space,
                                                       QString &reason)
{
    auto d = std::make_unique<burner::Drive>();
    if (!d->grab(address, reason))
        return nullptr;
    space = d->blankSpace(imageSectors, reason);
    if (space < 0)
        return nullptr;
    return d;
}

int CdBurner::runJob(std::unique_ptr<burner::Job> job)
{
    m_job = std::move(job);
    m_lastError.clear();
    m_lastDone = -1;
    m_closing = m_verifying = false;
    m_poll.start();
    return 1;
}

void CdBurner::poll()
{
    if (!m_job) {
        m_poll.stop();
        return;
    }
    const burner::JobStatus s = m_job->poll();
    using P = burner::JobStatus;
    if (s.phase == P::Writing) {
        if (s.done != m_lastDone) {
            m_lastDone = int(s.done);
            emit BurnProgress(int(s.done), int(s.total));
        }
        return;
    }
    if (s.phase != P::Failed) {
        // However short the writing was, it is shown complete before the disc closes.
        if (!m_closing) {
            if (m_lastDone != s.total) {
                m_lastDone = int(s.total);
                emit BurnProgress(int(s.total), int(s.total));
            }
            m_closing = true;
            emit ClosingDisc(QStringLiteral("Closing"));
        }
        if (s.phase == P::Closing)
            return;
        if (!m_verifying && s.phase == P::Verifying) {
            m_verifying = true;
            emit ClosingDisc(QStringLiteral("Verifying"));
        }
        if (s.phase == P::Verifying)
            return;
    }
    // Over: the job goes before the events, so a handler may eject or burn again.
    m_poll.stop();
    m_job.reset();
    if (s.phase == P::Failed) {
        m_lastError = s.error;
        emit BurnError(s.error);
    } else {
        beforeDone();
        emit BurnDone();
    }
}

void CdBurner::EjectDisc()
{
    const BurnerDrive *d = currentDrive();
    if (!d || isBurning() || burner::Drive::isImageAddress(d->address))
        return;
    burner::Drive drive;
    QString why;
    if (drive.grab(d->address, why))
        drive.release(true);
}
