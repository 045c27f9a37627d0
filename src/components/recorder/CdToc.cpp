#include "recorder/CdToc.h"
#include "platform/CdImage.h"

#include <QFileInfo>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
void silentLog(cdio_log_level_t, const char *) {}
}

void quietCdio()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(silentLog); });
}

bool readCdToc(const QString &path, bool image, CdToc &out, QString *error)
{
    quietCdio();
    out = CdToc();
    if (error)
        error->clear();
    // Each image through the reader of its kind, after our own checks: libcdio's
    // probing of an unknown file as every kind in turn crashes on malformed ones.
    platform::CdTable table;
    bool ok = false;
    if (image) {
        const auto opened = platform::CdImage::open(path, error);
        ok = opened != nullptr;
        if (ok)
            table = opened->table();
    } else if (CdIo_t *cdio = cdio_open(path.toLocal8Bit().constData(), DRIVER_DEVICE)) {
        ok = platform::readCdioTable(cdio, table);
        cdio_destroy(cdio);
    }
    if (!ok)
        return false;
    // An image whose file is shorter than its cue sheet has its lead-out before a
    // track's start: such a track holds nothing that can be read.
    out.leadOut = table.leadOut;
    for (qsizetype i = 0; i < table.tracks.size(); ++i) {
        const platform::CdTableTrack &t = table.tracks[i];
        const int next = i + 1 < table.tracks.size() ? table.tracks[i + 1].start : table.leadOut;
        out.tracks.append({t.number, t.start, qMax(0, qMin(next, table.leadOut) - t.start), t.audio, next > table.leadOut});
    }
    return true;
}

CdMedium cdMedium(const QString &path, bool image)
{
    if (image)
        return QFileInfo(path).isFile() ? CdMedium::Loaded : CdMedium::NoDisc;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CdMedium::Unknown;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    if (status == CDS_DISC_OK)
        return CdMedium::Loaded;
    return status < 0 ? CdMedium::Unknown : CdMedium::NoDisc;
}

QString cdDeviceModel(const QString &path)
{
    quietCdio();
    CdIo_t *cdio = cdio_open(path.toLocal8Bit().constData(), DRIVER_DEVICE);
    if (!cdio)
        return {};
    cdio_hwinfo_t hw{};
    QString model;
    if (cdio_get_hwinfo(cdio, &hw))
        model = (QString::fromLatin1(hw.psz_vendor).trimmed() + ' ' + QString::fromLatin1(hw.psz_model).trimmed()).trimmed();
    cdio_destroy(cdio);
    return model;
}
