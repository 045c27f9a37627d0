/*
 * Reads discs through the Linux CD-ROM driver or from image files, behind one Drive interface.
 * Both kinds of drive build their table of contents as the same byte layout, so GetTOC parses one
 * format whatever the source. InitMe opens the drives and keeps them in a vector parallel to the
 * base class's device list; the selected index then picks the drive for each table, read or tray
 * command.
 */
#include "discavel/cdaccess/CDAccessIOCTL.h"

#include <QDateTime>
#include <QFileInfo>
#include "platform/CdImage.h"

#include <fcntl.h>
#include <tuple>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace discavel {
namespace {

// Largest table: a 4-byte header and 100 descriptors of 8 bytes, for 99 tracks and the lead-out.
constexpr int TocBytes = 804;

// Appends one 8-byte descriptor with the address as minute, second and frame. Disc time runs 150
// frames (2 seconds) ahead of the sector number: sector 0 becomes 0:02:00, and sector 16350
// becomes frame 16500, which is 3:40:00.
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

// Fills the four bytes reserved at the front, so it must run after the last descriptor is in. The
// length is stored high byte first and leaves out its own two bytes: with 13 descriptors the array
// has 108 bytes and the field says 106.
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
    // Takes over the descriptor; the destructor closes it.
    explicit KernelDrive(int fd) : m_fd(fd) {}
    ~KernelDrive() override { ::close(m_fd); }

    QByteArray ReadToc() override
    {
        cdrom_tochdr hdr {};
        if (ioctl(m_fd, CDROMREADTOCHDR, &hdr) != 0 || hdr.cdth_trk1 == 0)
            return {};
        QByteArray toc(4, 0);
        // Goes one past the last track; that extra turn asks for the lead-out, whose start marks
        // the end of the last track.
        for (int t = hdr.cdth_trk0; t <= hdr.cdth_trk1 + 1 && toc.size() + 8 <= TocBytes; ++t) {
            cdrom_tocentry e {};
            e.cdte_track = quint8(t > hdr.cdth_trk1 ? CDROM_LEADOUT : t);
            e.cdte_format = CDROM_MSF;
            // One entry that cannot be read discards the whole table, so no partial table is
            // passed on.
            if (ioctl(m_fd, CDROMREADTOCENTRY, &e) != 0)
                return {};
            // Undoes the 150-frame offset, which putDescriptor adds again.
            const qint32 lba = e.cdte_addr.msf.minute * 4500 + e.cdte_addr.msf.second * 75 + e.cdte_addr.msf.frame - 150;
            putDescriptor(toc, e.cdte_track, (e.cdte_adr << 4) | (e.cdte_ctrl & 0x0F), lba);
        }
        putHeader(toc, hdr.cdth_trk0, hdr.cdth_trk1);
        return toc;
    }

    bool ReadAudio(qint32 lba, qint32 count, void *destination) override
    {
        // The driver delivers raw audio frames of 2352 bytes, so the destination must hold count
        // times that.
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

// A disc image; it has no tray. The image is read when its table is asked for and
// again whenever its file has changed since: a missing or unreadable image is a
// drive without a disc, and one put in place later is a disc inserted.
class ImageDrive final : public CDAccessIOCTL::Drive {
public:
    explicit ImageDrive(const QString &path) : m_path(path) {}

    QByteArray ReadToc() override
    {
        const platform::CdImage *image = current();
        // Set afresh on each table read, so Problem speaks of the latest one.
        m_problem = image ? QString() : m_error;
        if (!image)
            return {};
        const platform::CdTable &table = image->table();
        QByteArray toc(4, 0);
        for (qsizetype i = 0; i < table.tracks.size(); ++i) {
            const platform::CdTableTrack &t = table.tracks[i];
            // Control bits as on a disc: 4 for data, 2 for copying permitted, 1 for pre-emphasis.
            // The 0x10 added below fills the upper half of the byte, where KernelDrive puts the
            // driver's ADR value.
            const int control = (t.audio ? 0 : 0x04) | (t.copyPermitted ? 0x02 : 0) | (t.preemphasis ? 0x01 : 0);
            putDescriptor(toc, t.number, 0x10 | control, t.start);
            const int next = i + 1 < table.tracks.size() ? table.tracks[i + 1].start : table.leadOut;
            // Keeps the first such track only. The table is still returned; GetTOC asks for this
            // text when the parser refuses it.
            if (next <= t.start && m_problem.isEmpty())
                m_problem = QStringLiteral("The disc image %1 ends before its track %2 starts (its data file is shorter than its sheet says)")
                                .arg(m_path)
                                .arg(t.number);
        }
        putDescriptor(toc, 0xAA, 0x10, table.leadOut);
        putHeader(toc, table.tracks.first().number, table.tracks.last().number);
        return toc;
    }

    bool ReadAudio(qint32 lba, qint32 count, void *destination) override
    {
        // Read from the image whose table was given (a table read may come first).
        platform::CdImage *image = m_read ? m_image.get() : current();
        return image && image->readSectors(lba, count, destination);
    }

    bool Eject() override { return false; }
    bool CloseTray() override { return false; }
    QString Problem() const override { return m_problem; }

private:
    platform::CdImage *current()
    {
        const QFileInfo info(m_path);
        // The file's fingerprint. A missing file gets size -1, which no real file has, so its
        // disappearance and its return both count as a change.
        const auto seen = info.exists() ? std::tuple{info.size(), info.lastModified(), info.birthTime()}
                                        : std::tuple<qint64, QDateTime, QDateTime>{-1, {}, {}};
        // A failed opening is remembered like a good one: the null image stays until the file
        // changes.
        if (!m_read || seen != m_seen) {
            m_image = platform::CdImage::open(m_path, &m_error);
            // Taken before the image was opened, so a file that changes during the reading differs
            // at the next call and is read again.
            m_seen = seen;
            m_read = true;
        }
        return m_image.get();
    }

    QString m_path;
    std::unique_ptr<platform::CdImage> m_image;
    QString m_error;     // why the image last read could not be
    QString m_problem;   // what is wrong with the table last asked for
    std::tuple<qint64, QDateTime, QDateTime> m_seen;
    bool m_read = false;
};

} // namespace

std::unique_ptr<CDAccessIOCTL::Drive> CDAccessIOCTL::OpenDrive(const QString &path, bool image)
{
    const QByteArray name = path.toLocal8Bit();
    if (!image) {
        // Non-blocking, so that a drive without a disc can be opened too.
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
    // Always succeeds, even when the file is missing, since the image is only read when first
    // needed.
    return std::make_unique<ImageDrive>(path);
}

CDAccessIOCTL::CDAccessIOCTL() = default;
CDAccessIOCTL::~CDAccessIOCTL() { DeInitMe(); }

qint32 CDAccessIOCTL::InitMe()
{
    m_drives.clear();
    const qint32 status = InitDrives([this](DeviceEntry &e, bool image) {
        auto drive = OpenDrive(e.Path, image);
        e.Vendor = QStringLiteral("Generic");
        e.Product = QStringLiteral("CD-ROM drive");
        e.Revision = QStringLiteral("v1");
        // A drive that did not open is stored as a null pointer, so that an index means the same
        // drive here and in the base class's list.
        m_drives.push_back(std::move(drive));
        return m_drives.back() != nullptr;
    });
    // The base class has emptied its list by now, and the two must stay the same length.
    if (status != CD_OK)
        m_drives.clear();
    return status;
}

qint32 CDAccessIOCTL::DeInitMe()
{
    if (m_initialised) {
        m_drives.clear();
        ForgetDrives();
    }
    return CD_OK;
}

// Null both without a selection and for a drive that did not open; callers that report the
// difference test hasSelection first.
CDAccessIOCTL::Drive *CDAccessIOCTL::selected() const
{
    return hasSelection() && size_t(m_selected) < m_drives.size() ? m_drives[size_t(m_selected)].get() : nullptr;
}

qint32 CDAccessIOCTL::GetTOC(CDTOC &toc)
{
    // Cleared first, so an earlier disc's reason is not shown for this call.
    m_tocError.clear();
    if (!hasSelection())
        return CD_NoDevice;
    Drive *drive = selected();
    if (!drive) // a drive that did not open
        return CD_Failed;
    const QByteArray answer = drive->ReadToc();
    auto parsed = CDTOC::FromReadToc(reinterpret_cast<const quint8 *>(answer.constData()), int(answer.size()), true);
    // A failed ReadToc gives an empty array, which ends here like a malformed table.
    if (!parsed) {
        m_tocError = drive->Problem();
        return CD_Failed;
    }
    toc = std::move(*parsed);
    return CD_OK;
}

qint32 CDAccessIOCTL::ReadSectorsRAW(qint32 start, qint32 count, void *destination)
{
    Drive *drive = selected();
    // A count of zero or less is a failed read and never reaches the drive.
    return drive && count > 0 && drive->ReadAudio(start, count, destination) ? CD_OK : CD_ReadFailed;
}

qint32 CDAccessIOCTL::OpenCD()
{
    if (!hasSelection())
        return CD_NoDevice;
    Drive *drive = selected();
    if (!drive) // a drive that did not open
        return CD_Failed;
    // A disc image has no tray and refuses, so for it this ends in CD_Failed.
    return drive->Eject() ? CD_OK : CD_Failed;
}

qint32 CDAccessIOCTL::CloseCD()
{
    if (!hasSelection())
        return CD_NoDevice;
    // Told apart as in OpenCD: no selection is CD_NoDevice, a drive that did not open is
    // CD_Failed.
    Drive *drive = selected();
    if (!drive) // a drive that did not open
        return CD_Failed;
    return drive->CloseTray() ? CD_OK : CD_Failed;
}

} // namespace discavel
