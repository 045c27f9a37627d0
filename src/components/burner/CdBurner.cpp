#include "burner/CdBurner.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <libburn.h>

using namespace burn;

namespace burner {
namespace {

// libburn is a process-wide library: started once, finished at exit.
struct Library {
    bool ready = false;
    bool scanned = false;
    QList<BurnerDrive> drives;

    Library()
    {
        ready = burn_initialize() == 1;
        if (ready) // keep libburn's own messages off the terminal; we report ourselves
            burn_msgs_set_severities(const_cast<char *>("NEVER"), const_cast<char *>("NEVER"),
                                     const_cast<char *>("wavelorn: "));
    }
    ~Library()
    {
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
        if (d.DriveName.isEmpty())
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

QList<BurnerDrive> scanDrives()
{
    QMutexLocker lock(&libraryMutex());
    Library &lib = library();
    if (!lib.ready)
        return {};
    if (!lib.scanned) {
        // Named drives replace the scan, so tests never depend on the machine's hardware.
        if (qEnvironmentVariableIsSet("WAVELORN_BURNER_DRIVES"))
            scanConfigured(lib.drives);
        else
            scanReal(lib.drives);
        lib.scanned = true;
    }
    return lib.drives;
}

} // namespace burner

CdBurner::CdBurner(QObject *parent) : QObject(parent) {}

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
