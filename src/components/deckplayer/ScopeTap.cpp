/*
 * Keeps the last Frames stereo frames in a ring without a lock: write() copies the samples first
 * and then publishes the running total, from which latest() works out where to read.
 */
#include "deckplayer/ScopeTap.h"

#include <algorithm>
#include <cstring>

void ScopeTap::write(const float *frames, int count)
{
    int64_t w = m_written.load(std::memory_order_relaxed);
    // Only the tail would survive, but skipped frames still count: for 5000 frames the total moves
    // on 904 here and 4096 below.
    if (count > Frames) {
        frames += size_t(count - Frames) * 2;
        w += count - Frames;
        count = Frames;
    }
    const int at = int(w % Frames);
    const int first = std::min(count, Frames - at);
    std::memcpy(&m_data[size_t(at) * 2], frames, size_t(first) * 2 * sizeof(float));
    if (count > first)
        std::memcpy(&m_data[0], frames + size_t(first) * 2, size_t(count - first) * 2 * sizeof(float));
    m_written.store(w + count, std::memory_order_release);
}

int ScopeTap::latest(float *out, int count) const
{
    const int64_t w = m_written.load(std::memory_order_acquire);
    // Until the ring has filled, w limits n, so w - n never goes negative.
    const int n = int(std::min<int64_t>({int64_t(count), int64_t(Frames), w}));
    // The oldest of them up to the end of the ring, then the rest from its start.
    const int at = int((w - n) % Frames);
    const int first = std::min(n, Frames - at);
    std::memcpy(out, &m_data[size_t(at) * 2], size_t(first) * 2 * sizeof(float));
    std::memcpy(out + size_t(first) * 2, &m_data[0], size_t(n - first) * 2 * sizeof(float));
    return n;
}
