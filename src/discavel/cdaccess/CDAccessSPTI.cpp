/*
 * Carries out each drive operation by sending one command block and judging the reply with
 * Succeeded. InitMe has to come first: it fills m_handles in list order, so that selected() can
 * turn the selected index into a handle. Answers are held to the length they state themselves,
 * because a reply shorter than the buffer is normal: the buffers are sized for long answers.
 */
#include "discavel/cdaccess/CDAccessSPTI.h"
#include "discavel/modFunctions.h"
#include "platform/ScsiDevice.h"
#include <algorithm>
#include <cstring>

namespace discavel {
namespace {

constexpr int StatusGood = 0x00, StatusCheckCondition = 0x02;
constexpr int SenseRecoveredError = 0x01;

QString field(const quint8 *answer, int size, int from, int to)
{
    // Both ends are included, but size cuts the field short: with a 20-byte answer the product
    // comes from bytes 16 to 19 and the revision is empty.
    QByteArray bytes;
    for (int i = from; i <= to && i < size; ++i)
        bytes.append(char(answer[i]));
    return CutAtNull(QString::fromLatin1(bytes));
}

} // namespace

CDAccessSPTI::CDAccessSPTI() = default;
CDAccessSPTI::~CDAccessSPTI() { DeInitMe(); }

bool CDAccessSPTI::Succeeded(const platform::ScsiReply &r, int needed)
{
    const bool deviceGood = r.scsiStatus == StatusGood ||
                            (r.scsiStatus == StatusCheckCondition && r.senseKey() == SenseRecoveredError);
    // The driver's low bits are its verdict; 0x08 only says sense data came along.
    return r.sent && deviceGood && r.hostStatus == 0 && (r.driverStatus & 0x07) == 0 && r.transferred >= needed;
}

void CDAccessSPTI::ParseInquiry(const quint8 *answer, int size, QString &vendor, QString &product, QString &revision)
{
    vendor = field(answer, size, 8, 15);
    product = field(answer, size, 16, 31);
    revision = field(answer, size, 32, 35);
}

qint32 CDAccessSPTI::InitMe()
{
    // Handles are found by position, so leftovers of an earlier InitMe would shift the new ones.
    m_handles.clear();
    qint32 status = InitDrives([this](DeviceEntry &e, bool) {
        auto device = platform::openScsiDevice(e.Path);
        if (device)
            InquireDevice(*device, e);
        // A null handle is stored as well, which keeps positions level with the drive list;
        // selected() gives null for such a drive.
        m_handles.push_back(std::move(device));
        return m_handles.back() != nullptr;
    });
    // A disc image takes no pass-through commands: a list holding one is left to the
    // back end that reads images as well as drives.
    if (status == CD_OK && std::any_of(m_unopened.begin(), m_unopened.end(), [](const auto &u) { return u.second; })) {
        // Turning the status into CD_Failed makes the next check close the handles just opened,
        // and the cleared flag leaves a later DeInitMe nothing to do.
        ForgetDrives();
        m_initialised = false;
        status = CD_Failed;
    }
    if (status != CD_OK)
        m_handles.clear();
    return status;
}

qint32 CDAccessSPTI::DeInitMe()
{
    if (m_initialised) {
        m_handles.clear();
        ForgetDrives();
    }
    return CD_OK;
}

bool CDAccessSPTI::InquireDevice(platform::ScsiDevice &device, DeviceEntry &entry)
{
    const unsigned char cdb[6] = {0x12, 0, 0, 0, InquiryLength, 0};
    quint8 answer[InquiryLength] = {};
    const platform::ScsiReply r = device.send(cdb, sizeof cdb, answer, sizeof answer, TimeoutMs);
    // The whole answer is what the device holds: its additional length plus 5.
    const int holds = r.transferred >= 5 ? std::min(InquiryLength, 5 + int(answer[4])) : 5;
    // An additional length of 31 means 36 bytes: a reply of 36 passes although 76 were asked for,
    // and one of 20 fails.
    if (!Succeeded(r, holds))
        return false; // listed all the same, with empty names
    ParseInquiry(answer, std::min(r.transferred, InquiryLength), entry.Vendor, entry.Product, entry.Revision);
    return true;
}

platform::ScsiDevice *CDAccessSPTI::selected() const
{
    return hasSelection() && size_t(m_selected) < m_handles.size() ? m_handles[size_t(m_selected)].get() : nullptr;
}

qint32 CDAccessSPTI::GetTOC(CDTOC &toc)
{
    if (!hasSelection())
        return CD_NoDevice;
    platform::ScsiDevice *device = selected();
    if (!device) // a drive that did not open
        return CD_Failed;
    const unsigned char cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, TocLength >> 8, TocLength & 0xFF, 0};
    quint8 answer[TocLength] = {};
    const platform::ScsiReply r = device->send(cdb, sizeof cdb, answer, sizeof answer, TimeoutMs);
    // The stated length leaves out its own two bytes: 18 means 20 bytes, a header and two
    // descriptors. The check below asks for at least the 4 header bytes.
    const int holds = r.transferred >= 2 ? std::min(TocLength, 2 + (int(answer[0]) << 8 | answer[1])) : 4;
    if (!Succeeded(r, std::max(holds, 4)))
        return CD_Failed;
    auto parsed = CDTOC::FromReadToc(answer, std::min(r.transferred, TocLength));
    if (!parsed)
        return CD_Failed;
    toc = std::move(*parsed);
    return CD_OK;
}

qint32 CDAccessSPTI::ReadSectorsRAW(qint32 start, qint32 count, void *destination)
{
    platform::ScsiDevice *device = selected();
    // The limit works out at 7133 sectors, which keeps the byte count within 24 bits and the
    // product below free of overflow. Having no selection also ends here, as CD_ReadFailed.
    if (!device || count < 1 || count > 0xFFFFFF / SectorBytes)
        return CD_ReadFailed;
    const quint32 lba = quint32(start);
    const unsigned char cdb[12] = {0xBE, 0,
                                   quint8(lba >> 24), quint8(lba >> 16), quint8(lba >> 8), quint8(lba),
                                   quint8(count >> 16), quint8(count >> 8), quint8(count),
                                   0xF8, 0, 0};
    const int bytes = count * SectorBytes;
    const platform::ScsiReply r = device->send(cdb, sizeof cdb, destination, bytes, TimeoutMs);
    // A partial read is a failure: 4 sectors need the full 9408 bytes.
    return Succeeded(r, bytes) ? CD_OK : CD_ReadFailed;
}

qint32 CDAccessSPTI::OpenCD() { return StartStopUnit(0x02); }
qint32 CDAccessSPTI::CloseCD() { return StartStopUnit(0x03); }

qint32 CDAccessSPTI::StartStopUnit(quint8 loejStart)
{
    if (!hasSelection())
        return CD_NoDevice;
    platform::ScsiDevice *device = selected();
    if (!device) // a drive that did not open
        return CD_Failed;
    const unsigned char cdb[6] = {0x1B, 0, 0, 0, loejStart, 0};
    // No data is transferred, so 0 bytes are needed and the reply's status fields decide.
    return Succeeded(device->send(cdb, sizeof cdb, nullptr, 0, TimeoutMs), 0) ? CD_OK : CD_Failed;
}

} // namespace discavel
