#pragma once
#include "discavel/cdaccess/CDAccessBase.h"
#include <memory>
#include <vector>

namespace platform {
class ScsiDevice;
struct ScsiReply;
}

namespace discavel {

// Drives reached by SCSI pass-through (SG_IO on a device opened read-write): INQUIRY
// names them, READ TOC, READ CD and START STOP UNIT do the rest.
class CDAccessSPTI final : public CDAccessBase {
public:
    CDAccessSPTI();
    ~CDAccessSPTI() override;

    qint32 InitMe() override;
    qint32 DeInitMe() override;
    qint32 GetTOC(CDTOC &toc) override;
    qint32 ReadSectorsRAW(qint32 start, qint32 count, void *destination) override;
    qint32 OpenCD() override;
    qint32 CloseCD() override;

    static constexpr int TimeoutMs = 5000;
    static constexpr int InquiryLength = 76;
    static constexpr int TocLength = 804;
    static constexpr int SectorBytes = 2352;

    // A command went well: the device, the host adapter and the driver all report
    // success (a RECOVERED ERROR is success) and needed bytes arrived.
    static bool Succeeded(const platform::ScsiReply &reply, int needed);
    // Vendor, product and revision from an INQUIRY answer of size bytes.
    static void ParseInquiry(const quint8 *answer, int size, QString &vendor, QString &product, QString &revision);

private:
    bool InquireDevice(platform::ScsiDevice &device, DeviceEntry &entry);
    platform::ScsiDevice *selected() const;
    // START STOP UNIT with LoEj and Start in byte 4: 02 opens the tray, 03 closes it.
    qint32 StartStopUnit(quint8 loejStart);

    std::vector<std::unique_ptr<platform::ScsiDevice>> m_handles;
};

} // namespace discavel
