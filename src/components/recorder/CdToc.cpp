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
    // Each image through the driver of its kind, after our own checks: libcdio's
    // probing of an unknown file as every kind in turn crashes on malformed ones.
    std::unique_ptr<platform::CdImage> opened;
    CdIo_t *cdio = nullptr;
    if (image) {
        opened = platform::CdImage::open(path, error);
        cdio = opened ? opened->release() : nullptr;
    } else {
        cdio = cdio_open(path.toLocal8Bit().constData(), DRIVER_DEVICE);
    }
    if (!cdio)
        return false;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    bool ok = first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0 && count <= 99 &&
              leadOut != CDIO_INVALID_LSN;
    for (int i = 0; ok && i < count; ++i) {
        CdTocTrack t;
        t.number = first + i;
        t.start = cdio_get_track_lsn(cdio, track_t(t.number));
        t.audio = cdio_get_track_format(cdio, track_t(t.number)) == TRACK_FORMAT_AUDIO;
        ok = t.start != CDIO_INVALID_LSN && t.start >= 0 && (out.tracks.isEmpty() || t.start > out.tracks.last().start);
        out.tracks.append(t);
    }
    if (ok) {
        // An image whose file is shorter than its cue sheet has its lead-out before a
        // track's start: such a track holds nothing that can be read.
        out.leadOut = leadOut;
        for (int i = 0; i < out.tracks.size(); ++i) {
            const int next = i + 1 < out.tracks.size() ? out.tracks[i + 1].start : leadOut;
            out.tracks[i].sectors = qMax(0, qMin(next, leadOut) - out.tracks[i].start);
            out.tracks[i].cut = next > leadOut;
        }
    }
    cdio_destroy(cdio);
    if (!ok) {
        out = CdToc();
        if (error && error->isEmpty() && image)
            *error = QStringLiteral("The disc image %1 holds no readable table of contents").arg(path);
    }
    return ok;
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
