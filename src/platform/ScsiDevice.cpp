/*
 * Sends SCSI commands through the Linux SG_IO ioctl. openScsiDevice tries a replaceable opener
 * first, then opens the path itself and hands the descriptor to an SgDevice, which closes it on
 * destruction.
 */
#include "platform/ScsiDevice.h"
#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Built on first use, so an opener can be set even during static initialisation.
ScsiOpener &opener()
{
    static ScsiOpener o;
    return o;
}

class SgDevice final : public ScsiDevice {
public:
    explicit SgDevice(int fd) : m_fd(fd) {}
    ~SgDevice() override { ::close(m_fd); }

    ScsiReply send(const unsigned char *cdb, int cdbLength, void *data, int dataLength,
                   int timeoutMs) override
    {
        ScsiReply r;
        unsigned char sense[32] = {};
        sg_io_hdr_t io {};
        io.interface_id = 'S';
        io.cmdp = const_cast<unsigned char *>(cdb);
        io.cmd_len = static_cast<unsigned char>(cdbLength);
        io.dxfer_direction = dataLength > 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
        io.dxferp = dataLength > 0 ? data : nullptr;
        io.dxfer_len = static_cast<unsigned>(dataLength > 0 ? dataLength : 0);
        io.sbp = sense;
        io.mx_sb_len = sizeof sense;
        io.timeout = static_cast<unsigned>(timeoutMs);
        // Failure here is the ioctl's own; a command the device rejects still goes on below, with
        // the details in status and sense.
        if (ioctl(m_fd, SG_IO, &io) < 0) {
            r.errorNumber = errno;
            return r;
        }
        r.sent = true;
        r.scsiStatus = io.status;
        r.hostStatus = io.host_status;
        r.driverStatus = io.driver_status;
        r.sense = QByteArray(reinterpret_cast<const char *>(sense), io.sb_len_wr);
        // resid counts the bytes not moved: 512 requested with resid 112 gives 400.
        r.transferred = dataLength > 0 ? dataLength - io.resid : 0;
        return r;
    }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<ScsiDevice> openScsiDevice(const QString &path)
{
    // A null result from the opener is not final; the real path is tried next.
    if (opener())
        if (auto dev = opener()(path))
            return dev;
    const QByteArray name = path.toLocal8Bit();
    struct stat st {};
    // Only devices: never open an image or other regular file read-write.
    if (stat(name.constData(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)))
        return nullptr;
    // O_NONBLOCK lets a drive without a medium open.
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int version = 0;
    // No SgDevice owns the descriptor yet, so a refusal must close it here.
    if (ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || version < 30000) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SgDevice>(fd);
}

void setScsiOpener(ScsiOpener o) { opener() = std::move(o); }

} // namespace platform
