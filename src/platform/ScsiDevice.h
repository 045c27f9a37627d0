#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// SCSI pass-through to a CD drive: command blocks go to the device by SG_IO and come
// back with every status the kernel reports; what counts as success is the caller's.
namespace platform {

struct ScsiReply {
    bool sent = false;        // the kernel took the command (false: errorNumber says why)
    int errorNumber = 0;      // errno of a refused ioctl
    int scsiStatus = 0;       // status byte of the device: 0 GOOD, 2 CHECK CONDITION ...
    int hostStatus = 0;       // 0 DID_OK; 3 DID_TIME_OUT ...
    int driverStatus = 0;     // 0 DRIVER_OK; 6 DRIVER_TIMEOUT; 0x08 DRIVER_SENSE flag
    QByteArray sense;         // sense bytes the device returned
    int transferred = 0;      // bytes moved in the data phase

    // Key, ASC and ASCQ of fixed (70h/71h) or descriptor (72h/73h) sense data; 0 when absent.
    int senseKey() const { return descriptor() ? byte(1) & 0x0F : byte(2) & 0x0F; }
    int asc() const { return descriptor() ? byte(2) : byte(12); }
    int ascq() const { return descriptor() ? byte(3) : byte(13); }

private:
    bool descriptor() const { return (byte(0) & 0x7E) == 0x72; }
    int byte(int i) const { return i < sense.size() ? quint8(sense[i]) : 0; }
};

class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    // Sends cdb (6 to 16 bytes); data receives up to dataLength bytes from the device
    // (none when dataLength is 0). Blocks until the device answers or timeoutMs runs out.
    virtual ScsiReply send(const unsigned char *cdb, int cdbLength, void *data, int dataLength,
                           int timeoutMs) = 0;
};

// Opens a device read-write and non-blocking for pass-through; null when it does not
// open or does not take SG_IO (a regular file, a terminal ...).
std::unique_ptr<ScsiDevice> openScsiDevice(const QString &path);

// Test hook: an opener asked first for every path; when it returns null the real
// device is tried. An empty function removes it.
using ScsiOpener = std::function<std::unique_ptr<ScsiDevice>(const QString &path)>;
void setScsiOpener(ScsiOpener opener);

} // namespace platform
