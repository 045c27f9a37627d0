#pragma once
#include "discavel/cdaccess/CDTOCTrack.h"
#include <optional>
#include <vector>

namespace discavel {

// A disc's table of contents: entries 1 to TrackCount() - 1 are the tracks (entry i
// holds track i), entry TrackCount() the lead-out, whose start ends the last track.
class CDTOC {
public:
    static constexpr int LeadOut = 0xAA;

    // Discards the entries and makes n zeroed ones.
    void setTrackCount(int n);
    int TrackCount() const { return int(m_entries.size()); }
    // Entry i (from 1); throws DiscavelError 9 outside 1..TrackCount().
    const CDTOCTrack &track(int i) const;
    // Copies a descriptor into its entry (the lead-out's or its track number's);
    // false, changing nothing, when that entry is outside the table.
    bool AddTrack(const quint8 *descriptor);
    // Sectors of track i: up to the next entry's start.
    qint64 SectorCount(int i) const { return qint64(track(i + 1).StartLBA()) - track(i).StartLBA(); }
    // The longest track whose bytes a 32-bit count can hold.
    static constexpr qint64 MaxTrackSectors = 0x7FFFFFFF / 2352;

    // A table from a READ TOC answer (format 0: 4-byte header, 8-byte descriptors),
    // read within its own data length and the bytes at hand, from the first track to
    // the lead-out. With msf the descriptors carry minute, second, frame in bytes 5-7
    // (as the kernel's CD-ROM driver gives them) and are turned into addresses.
    // None for a last track of 0, a descriptor of a track outside first..last, a
    // track without its descriptor, no lead-out, addresses that run backwards, or a
    // track longer than MaxTrackSectors.
    static std::optional<CDTOC> FromReadToc(const quint8 *data, int size, bool msf = false);

private:
    std::vector<CDTOCTrack> m_entries;
};

} // namespace discavel
