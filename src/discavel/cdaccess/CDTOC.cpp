/*
 * Turns a drive's raw answer into a table of contents, or refuses it whole when a check fails.
 * FromReadToc validates the header, sizes the table, files the descriptors through AddTrack, and
 * then checks that the table is complete and its track lengths are usable.
 */
#include "discavel/cdaccess/CDTOC.h"
#include "discavel/DiscavelError.h"
#include "discavel/cdaccess/modCDAccess.h"
#include <algorithm>
#include <cstring>

namespace discavel {

void CDTOC::setTrackCount(int n)
{
    m_entries.assign(size_t(std::max(n, 0)), CDTOCTrack {});
}

const CDTOCTrack &CDTOC::track(int i) const
{
    if (i < 1 || i > TrackCount())
        throw DiscavelError(DiscavelError::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_entries[size_t(i - 1)];
}

bool CDTOC::AddTrack(const quint8 *descriptor)
{
    const int number = descriptor[2];
    const int entry = number == LeadOut ? TrackCount() : number;
    if (entry < 1 || entry > TrackCount())
        return false;
    std::memcpy(m_entries[size_t(entry - 1)].Descriptor.data(), descriptor, 8);
    return true;
}

std::optional<CDTOC> CDTOC::FromReadToc(const quint8 *data, int size, bool msf)
{
    if (!data || size < 4)
        return std::nullopt;
    const int length = std::min(size, 2 + (int(data[0]) << 8 | data[1]));
    const int first = data[2], last = data[3];
    if (last == 0 || first < 1 || first > last || last >= LeadOut)
        return std::nullopt;
    CDTOC toc;
    // Sized by the last track number so that entry and track number agree: tracks 3 to 5 give 6
    // entries, with 1 and 2 left zeroed and the lead-out in entry 6.
    toc.setTrackCount(last + 1);
    bool leadOut = false;
    std::vector<bool> seen(size_t(last + 1), false);
    for (int offset = 4; offset + 8 <= length && !leadOut; offset += 8) {
        quint8 d[8];
        std::memcpy(d, data + offset, 8);
        const int number = d[2];
        if (number != LeadOut && (number < first || number > last))
            return std::nullopt;
        if (msf) {
            const quint32 lba = quint32(MSFToLBA(d[5], d[6], d[7], 0));
            // Written back most significant byte first, the form StartLBA() reads.
            d[4] = quint8(lba >> 24), d[5] = quint8(lba >> 16), d[6] = quint8(lba >> 8), d[7] = quint8(lba);
        }
        toc.AddTrack(d);
        leadOut = number == LeadOut;
        if (!leadOut)
            seen[size_t(number)] = true;
    }
    // Counting flags, not descriptors, keeps a duplicate from hiding a gap: 1, 1, 3 on a
    // three-track disc counts 2 and is refused.
    if (!leadOut || std::count(seen.begin() + first, seen.end(), true) != last - first + 1)
        return std::nullopt;
    // Stops before the lead-out entry, which has no following start to measure against.
    for (int i = first; i < toc.TrackCount(); ++i)
        if (toc.SectorCount(i) <= 0 || toc.SectorCount(i) > MaxTrackSectors) // no track is empty
            return std::nullopt;
    return toc;
}

} // namespace discavel
