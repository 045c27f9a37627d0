#pragma once
#include "discavel/cdaccess/ICDAccess.h"
#include "discavel/cdaccess/ISoundStream.h"
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace discavel {

// Picks the first CD back end that starts (pass-through, then kernel requests, then
// the declining ASPI stand-in), passes the drive members on to it, and is the sector
// stream of the selected track: it fetches 4 raw sectors at a time and hands them
// out in any amounts.
class CDManager final : public ISoundStream, public ISoundInfo {
public:
    static constexpr int SectorBytes = 2352;
    static constexpr int BlockSectors = 4;

    CDManager();
    ~CDManager() override;

    // --- drives
    bool InitManager(bool DisableIOCTL);
    qint32 DeviceCount() const;
    QString DeviceName(qint32 index) const;
    QString DeviceChar(qint32 index) const;
    bool SelectDevice(qint32 index);
    bool OpenCD();
    bool CloseCD();
    // A fresh table read from the selected drive; none without a back end, a drive or a disc.
    std::optional<CDTOC> GetTOC();
    // Why the last GetTOC gave none, where the back end can tell (see ICDAccess).
    QString TocError() const { return m_active ? m_active->TocError() : QString(); }
    // The selected drive (-1 none) and a way back to it after a search.
    qint32 SelectedDevice() const;
    void RestoreSelection(qint32 index);
    ICDAccess *ActiveBackEnd() const { return m_active; }

    // --- the track stream
    // Makes track t of the selected drive's disc the one read; 3 when the disc has no such track.
    qint32 SelectTrack(qint32 track);
    qint32 ReadingDevice() const { return m_readDevice; }
    // After Read returned Sound_Unreadable: the sectors of the block that failed.
    qint32 FailedStart() const { return m_failedStart; }
    qint32 FailedCount() const { return m_failedCount; }

    ISoundInfo &Info() override { return *this; }
    bool EndOfStream() const override { return m_position >= m_trackLength; }
    const WAVEFORMATEX &WFXPointer() const override { return m_wfx; }
    qint32 OpenSource(const QString &) override { return Sound_BadName; }
    qint32 CloseSource() override { return Sound_OK; }
    qint32 Read(void *destination, qint32 wanted, qint32 &delivered) override;

    bool Force16Bit() const override { return true; }
    qint32 position() const override;
    qint32 Duration() const override;

private:
    // 0 filled, Sound_End at the end of the track, Sound_Unreadable when the read failed.
    qint32 ReadNextBlock();

    std::vector<std::unique_ptr<ICDAccess>> m_candidates;
    ICDAccess *m_active = nullptr;

    CDTOCTrack m_track;
    qint32 m_trackLength = 0;
    qint32 m_position = 0;
    qint32 m_readDevice = -1;
    std::array<quint8, BlockSectors * SectorBytes> m_block {};
    qint32 m_fill = 0;
    qint32 m_index = 0;
    qint32 m_failedStart = 0;
    qint32 m_failedCount = 0;
    WAVEFORMATEX m_wfx;
};

} // namespace discavel
