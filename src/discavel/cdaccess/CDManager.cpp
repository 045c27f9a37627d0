/*
 * Settles on one back end and streams a single track's raw sectors from it. InitManager must
 * succeed before the drive calls give results; SelectTrack then takes start and length from a
 * freshly read table and remembers the drive. Read drains m_block and calls ReadNextBlock when it
 * runs dry. m_index and m_fill bound the unread bytes of that block, while m_position counts
 * sectors fetched from the track.
 */
#include "discavel/cdaccess/CDManager.h"
#include "discavel/cdaccess/CDAccessASPI.h"
#include "discavel/cdaccess/CDAccessIOCTL.h"
#include "discavel/cdaccess/CDAccessSPTI.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace discavel {
namespace {

// One sector is 2352 bytes of 176400 a second: 40/3 ms.
qint32 sectorsToMs(qint32 sectors) { return qint32(std::llround(double(sectors) * 2352.0 / 176400.0 * 1000.0)); }

} // namespace

CDManager::CDManager() : m_wfx(CreatePCMWFX(44100, 2, 16)) {}

CDManager::~CDManager()
{
    if (m_active)
        m_active->DeInitMe();
}

bool CDManager::InitManager(bool DisableIOCTL)
{
    if (m_active)
        m_active->DeInitMe();
    // Cleared before the object it points to is destroyed, so that the drive members answer 0,
    // empty or false if no candidate starts.
    m_active = nullptr;
    m_candidates.clear();
    m_candidates.push_back(std::make_unique<CDAccessSPTI>());
    if (!DisableIOCTL)
        m_candidates.push_back(std::make_unique<CDAccessIOCTL>());
    m_candidates.push_back(std::make_unique<CDAccessASPI>());
    for (auto &candidate : m_candidates) {
        if (candidate->InitMe() == CD_OK) {
            m_active = candidate.get();
            return true;
        }
        candidate.reset();
    }
    return false;
}

qint32 CDManager::DeviceCount() const { return m_active ? m_active->DeviceCount() : 0; }
QString CDManager::DeviceName(qint32 index) const { return m_active ? m_active->DeviceName(index) : QString(); }
QString CDManager::DeviceChar(qint32 index) const { return m_active ? m_active->DeviceChar(index) : QString(); }
bool CDManager::SelectDevice(qint32 index) { return m_active && m_active->SelectDevice(index) == CD_OK; }
bool CDManager::OpenCD() { return m_active && m_active->OpenCD() == CD_OK; }
bool CDManager::CloseCD() { return m_active && m_active->CloseCD() == CD_OK; }
qint32 CDManager::SelectedDevice() const { return m_active ? m_active->SelectedDevice() : -1; }

void CDManager::RestoreSelection(qint32 index)
{
    if (!m_active)
        return;
    // An index of -1, meaning no selection, is outside the list and cannot be selected, so it is
    // restored by clearing.
    if (m_active->SelectDevice(index) != CD_OK)
        m_active->ClearSelection();
}

std::optional<CDTOC> CDManager::GetTOC()
{
    CDTOC toc;
    if (!m_active || m_active->GetTOC(toc) != CD_OK)
        return std::nullopt;
    return toc;
}

qint32 CDManager::SelectTrack(qint32 track)
{
    const auto toc = GetTOC();
    if (!toc)
        return CD_Failed;
    // The table counts the lead-out as an entry: a disc with 10 tracks has 11, and 10 is the
    // highest track accepted. Both early returns leave the open track as it was.
    if (track < 1 || track > toc->TrackCount() - 1)
        return CD_OutOfRange;
    m_track = toc->track(track);
    m_trackLength = qint32(toc->SectorCount(track)); // bounded by the table's reader
    m_position = 0;
    // Drops bytes still buffered from the previous track, so the next Read starts with a fetch.
    m_fill = m_index = 0;
    m_readDevice = SelectedDevice();
    return CD_OK;
}

qint32 CDManager::position() const { return sectorsToMs(m_position); }
qint32 CDManager::Duration() const { return sectorsToMs(m_trackLength); }

qint32 CDManager::ReadNextBlock()
{
    if (EndOfStream() || !m_active)
        return Sound_End;
    // The last block may be short: a track of 10 sectors is fetched as 4, 4 and 2.
    const qint32 count = std::min<qint32>(BlockSectors, m_trackLength - m_position);
    const qint32 start = m_track.StartLBA() + m_position;
    // The open track keeps its drive, whatever the host selects meanwhile.
    const qint32 hostSelection = m_active->SelectedDevice();
    if (hostSelection != m_readDevice)
        m_active->SelectDevice(m_readDevice);
    const qint32 status = m_active->ReadSectorsRAW(start, count, m_block.data());
    if (hostSelection != m_readDevice)
        RestoreSelection(hostSelection);
    if (status != CD_OK) {
        // m_position stays put, so another Read tries the same block again.
        m_failedStart = start;
        m_failedCount = count;
        return Sound_Unreadable;
    }
    // Moves on at the fetch, so EndOfStream() can already be true while the last block's bytes
    // still wait in m_block.
    m_position += count;
    m_index = 0;
    m_fill = count * SectorBytes;
    return Sound_OK;
}

qint32 CDManager::Read(void *destination, qint32 wanted, qint32 &delivered)
{
    auto *out = static_cast<quint8 *>(destination);
    // Asking for 10000 bytes with nothing buffered takes one block of 9408 and 592 bytes of the
    // next. On an early return delivered still counts what was copied.
    while (delivered < wanted) {
        const qint32 available = m_fill - m_index;
        const qint32 need = wanted - delivered;
        if (available >= need) {
            std::memcpy(out + delivered, m_block.data() + m_index, size_t(need));
            m_index += need;
            delivered = wanted;
            break;
        }
        if (available > 0) {
            std::memcpy(out + delivered, m_block.data() + m_index, size_t(available));
            delivered += available;
        }
        m_index = m_fill;
        if (const qint32 status = ReadNextBlock(); status != Sound_OK)
            return status;
    }
    return Sound_OK;
}

} // namespace discavel
