#pragma once
// What every layout of a file holds, whatever the file: it covers the file in order (head
// tags, audio, a frame cut short, the tail's blocks one after the other to the end).
// Aborts where it does not, for the fuzz targets that meet the finder.
#include "platform/AudioLayout.h"

#include <cstdint>
#include <cstdlib>

inline void abortUnlessLayoutCovers(const platform::audio::Layout &l, int64_t size)
{
    if (l.size != size || l.audioStart < 0 || l.audioStart > l.audioEnd || l.audioEnd > l.tagsStart || l.tagsStart > l.size)
        std::abort();
    int64_t at = l.tagsStart;
    for (const platform::audio::TailBlock &b : l.tail) {
        if (b.at != at || b.size <= 0) std::abort();
        at = b.end();
    }
    if (at != l.size) std::abort();
}
