#include "discavel/cdaccess/CDAccessIOCTL.h"

#include <QFileInfo>
#include "platform/CdImage.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace discavel {
namespace {

constexpr int TocBytes = 804;

void putDescriptor(QByteArray &toc, int track, int adrControl, qint32 lba)
{
    const qint32 msf = lba + 150;
    toc.append(char(0));
    toc.append(char(adrControl));
    toc.append(char(track));
    toc.append(char(0));
    toc.append(char(0));
    toc.append(char(msf / 4500));
    toc.append(char(msf / 75 % 60));
    toc.append(char(msf % 75));
}

void putHeader(QByteArray &toc, int first, int last)
{
    const int length = toc.size() - 2; // after the length field itself
    toc[0] = char(length >> 8);
    toc[1] = char(length);
    toc[2] = char(first);
    toc[3] = char(last);
}

// A drive of the kernel's CD-ROM driver, opened read-only and non-blocking.
class KernelDrive final : public CDAccessIOCTL::Drive {
public:
    explicit KernelDrive(int fd) : m_fd(fd) {}
    ~KernelDrive() override { ::close(m_fd); }

    QByteArray ReadToc() override
    {
        cdrom_tochdr hdr {};
        if (ioctl(m_fd, CDROMREADTOCHDR, &hdr) != 0 || hdr.cdth_trk1 == 0)
            return {};
        QByteArray toc(4, 0);
        for (int t = hdr.cdth_trk0; t <= hdr.cdth_trk1 + 1 && toc.size() + 8 <= TocBytes; ++t) {
            cdrom_tocentry e {};
            e.cdte_track = quint8(t > hdr.cdth_trk1 ? CDROM_LEADOUT : t);
            e.cdte_format = CDROM_MSF;
            if (ioctl(m_fd, CDROMREADTOCENTRY, &e) != 0)
                return {};
            const qint32 lba = e.cdte_addr.msf.minute * 4500 + e.cdte_addr.msf.second * 75 + e.cdte_addr.msf.frame - 150;
            putDescriptor(toc, e.cdte_track, (e.cdte_adr << 4) | (e.cdte_ctrl & 0x0F), lba);
        }
        putHeader(toc, hdr.cdth_trk0, hdr.cdth_trk1);
        return toc;
    }

    bool ReadAudio(qint32 lba, qint32 count, void *destination) override
    {
        cdrom_read_audio ra {};
        ra.addr.lba = lba;
        ra.addr_format = CDROM_LBA;
        ra.nframes = count;
        ra.buf = static_cast<__u8 *>(destination);
        return ioctl(m_fd, CDROMREADAUDIO, &ra) == 0;
    }

    bool Eject() override { return ioctl(m_fd, CDROMEJECT, 0) == 0; }
    bool CloseTray() override { return ioctl(m_fd, CDROMCLOSETRAY, 0) == 0; }

private:
    int m_fd;
};

// A disc image read by libcdio; it has no tray.
class ImageDrive final : public CDAccessIOCTL::Drive {
public:
    explicit ImageDrive(std::unique_ptr<platform::CdImage> image) : m_image(std::move(image)), m_cdio(m_image->cdio()) {}

    QByteArray ReadToc() override
    {
        const track_t first = cdio_get_first_track_num(m_cdio), last = cdio_get_last_track_num(m_cdio);
        if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || last == 0)
            return {};
        QByteArray toc(4, 0);
        for (int t = first; t <= last + 1 && toc.size() + 8 <= TocBytes; ++t) {
            const track_t track = track_t(t > last ? CDIO_CDROM_LEADOUT_TRACK : t);
            const lsn_t lsn = cdio_get_track_lsn(m_cdio, track);
            if (lsn == CDIO_INVALID_LSN || lsn < 0)
                return {};
            int control = 0;
            if (track != CDIO_CDROM_LEADOUT_TRACK) {
                if (cdio_get_track_format(m_cdio, track) != TRACK_FORMAT_AUDIO)
                    control |= 0x04;
                if (cdio_get_track_copy_permit(m_cdio, track) == CDIO_TRACK_FLAG_TRUE)
                    control |= 0x02;
                if (cdio_get_track_preemphasis(m_cdio, track) == CDIO_TRACK_FLAG_TRUE)
                    control |= 0x01;
            }
            putDescriptor(toc, track, 0x10 | control, lsn);
        }
        putHeader(toc, first, last);
        return toc;
    }

    bool ReadAudio(qint32 lba, qint32 count, void *destination) override
    {
        if (lba < 0 || cdio_read_audio_sectors(m_cdio, destination, lba, unsigned(count)) != DRIVER_OP_SUCCESS)
            return false;
        m_image->toDiscOrder(lba, count, destination);
        return true;
    }

    bool Eject() override { return false; }
    bool CloseTray() override { return false; }

private:
    std::unique_ptr<platform::CdImage> m_image;
    CdIo_t *m_cdio;
};

} // namespace

std::unique_ptr<CDAccessIOCTL::Drive> CDAccessIOCTL::OpenDrive(const QString &path, bool image)
{
    const QByteArray name = path.toLocal8Bit();
    if (!image) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Only what the CD-ROM driver serves answers this (with or without a disc).
        if (ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<KernelDrive>(fd);
    }
    auto opened = platform::CdImage::open(path);
    return opened ? std::make_unique<ImageDrive>(std::move(opened)) : nullptr;
}

CDAccessIOCTL::CDAccessIOCTL() = default;
CDAccessIOCTL::~CDAccessIOCTL() { DeInitMe(); }

qint32 CDAccessIOCTL::InitMe()
{
    m_drives.clear();
    return InitDrives([this](DeviceEntry &e, bool image) {
        auto drive = OpenDrive(e.Path, image);
        if (!drive)
            return false;
        e.Vendor = QStringLiteral("Generic");
        e.Product = QStringLiteral("CD-ROM drive");
        e.Revision = QStringLiteral("v1");
        m_drives.push_back(std::move(drive));
        return true;
    });
}

qint32 CDAccessIOCTL::DeInitMe()
{
    if (m_initialised) {
        m_drives.clear();
        ForgetDrives();
    }
    return CD_OK;
}

CDAccessIOCTL::Drive *CDAccessIOCTL::selected() const
{
    return hasSelection() && size_t(m_selected) < m_drives.size() ? m_drives[size_t(m_selected)].get() : nullptr;
}

qint32 CDAccessIOCTL::GetTOC(CDTOC &toc)
{
    Drive *drive = selected();
    if (!drive)
        return CD_NoDevice;
    const QByteArray answer = drive->ReadToc();
    auto parsed = CDTOC::FromReadToc(reinterpret_cast<const quint8 *>(answer.constData()), int(answer.size()), true);
    if (!parsed)
        return CD_Failed;
    toc = std::move(*parsed);
    return CD_OK;
}

qint32 CDAccessIOCTL::ReadSectorsRAW(qint32 start, qint32 count, void *destination)
{
    Drive *drive = selected();
    return drive && count > 0 && drive->ReadAudio(start, count, destination) ? CD_OK : CD_ReadFailed;
}

qint32 CDAccessIOCTL::OpenCD()
{
    Drive *drive = selected();
    if (!drive)
        return CD_NoDevice;
    return drive->Eject() ? CD_OK : CD_Failed;
}

qint32 CDAccessIOCTL::CloseCD()
{
    Drive *drive = selected();
    if (!drive)
        return CD_NoDevice;
    return drive->CloseTray() ? CD_OK : CD_Failed;
}

} // namespace discavel
