/*
 * Passes stereo float frames from one writing thread to one reading thread without a lock, along
 * with stamps that tie ring frames to song positions. Frames and stamps each have a ring with a
 * written and a read counter that only count up in normal flow; their difference is the fill, and
 * the slot comes from the counter. The writer publishes through write(), the reader frees through
 * read(). Truncating, fading and resetting touch what the other side uses, so the reader must be
 * held off meanwhile.
 */
#include "deckplayer/AudioRing.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Expects n of at most 2^30, the largest power of two an int holds.
int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

// A power of two lets a mask turn a counter into a slot: 1000 frames asked for become 1024. Each
// frame takes two floats.
AudioRing::AudioRing(int capacityFrames, int stampCapacity)
    : m_capacity(powerOfTwoAtLeast(std::max(capacityFrames, 16))),
      m_data(size_t(m_capacity) * 2),
      m_stamps(size_t(std::max(stampCapacity, 4)))
{
}

// For the reader: the acquire makes the frames behind the writer's counter visible before they are
// copied.
int AudioRing::available() const
{
    return int(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed));
}

// For the writer: the acquire ensures the reader has finished copying the frames whose room is
// reused.
int AudioRing::space() const
{
    return m_capacity - int(m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

// May take fewer frames than offered; the caller must offer the rest again with the songFrame that
// fits it. Each successful call uses up one stamp, so a full stamp ring gives 0 even while there
// is room for frames.
int AudioRing::write(const float *frames, int count, double songFrame, double rate, bool songStart)
{
    const int64_t stampsW = m_stampsWritten.load(std::memory_order_relaxed);
    if (stampsW - m_stampsRead.load(std::memory_order_acquire) >= int64_t(m_stamps.size()))
        return 0;
    const int n = std::min(count, space());
    if (n <= 0)
        return 0;
    const int64_t w = m_written.load(std::memory_order_relaxed);
    // The stamp goes in before the frames are published, so a reader that sees
    // the frames sees their stamp too.
    m_stamps[size_t(stampsW % int64_t(m_stamps.size()))] = {w, songFrame, rate, songStart};
    m_stampsWritten.store(stampsW + 1, std::memory_order_release);
    // The copy is split at the end of the buffer: with capacity 16, w = 30 and n = 5, two frames
    // go to slots 14 and 15 and three to slot 0 onwards.
    const int at = int(w & (m_capacity - 1));
    const int first = std::min(n, m_capacity - at);
    std::memcpy(&m_data[size_t(at) * 2], frames, size_t(first) * 2 * sizeof(float));
    if (n > first)
        std::memcpy(&m_data[0], frames + size_t(first) * 2, size_t(n - first) * 2 * sizeof(float));
    m_written.store(w + n, std::memory_order_release);
    return n;
}

// For the reader: looks only at stamps not yet taken, and gives INT_MAX when none of them starts a
// song.
int AudioRing::framesToSongStart() const
{
    const int64_t r = m_read.load(std::memory_order_relaxed);
    const int64_t sw = m_stampsWritten.load(std::memory_order_acquire);
    for (int64_t i = m_stampsRead.load(std::memory_order_relaxed); i < sw; ++i) {
        const Stamp &s = m_stamps[size_t(i % int64_t(m_stamps.size()))];
        if (s.songStart && s.at >= r)
            return int(std::min<int64_t>(s.at - r, INT_MAX));
    }
    return INT_MAX;
}

void AudioRing::takeStamps()
{
    const int64_t r = m_read.load(std::memory_order_relaxed);
    int64_t sr = m_stampsRead.load(std::memory_order_relaxed);
    const int64_t sw = m_stampsWritten.load(std::memory_order_acquire);
    // Ends with the last stamp at or before the read point as the current one. A stamp at 100 with
    // song 5000 and rate 1.5 puts read point 120 at 5030.
    while (sr < sw) {
        const Stamp &s = m_stamps[size_t(sr % int64_t(m_stamps.size()))];
        if (s.at > r)
            break;
        m_current = s;
        ++sr;
    }
    // Released only after the copy into m_current, since the writer may then reuse the slot.
    m_stampsRead.store(sr, std::memory_order_release);
    m_position = m_current.song + double(r - m_current.at) * m_current.rate;
}

// Returns the frames copied; the rest of out is left as it was, for the caller to fill.
int AudioRing::read(float *out, int count)
{
    const int n = std::min(count, available());
    if (n > 0) {
        const int64_t r = m_read.load(std::memory_order_relaxed);
        const int at = int(r & (m_capacity - 1));
        const int first = std::min(n, m_capacity - at);
        std::memcpy(out, &m_data[size_t(at) * 2], size_t(first) * 2 * sizeof(float));
        if (n > first)
            std::memcpy(out + size_t(first) * 2, &m_data[0], size_t(n - first) * 2 * sizeof(float));
        m_read.store(r + n, std::memory_order_release);
    }
    // Must follow the advance of m_read, from which it works out the position.
    takeStamps();
    return n;
}

double AudioRing::songAt(int64_t at, bool *inNextSong) const
{
    // The last stamp before `at` says where it lies; the reader's own stamp
    // when none is left unread.
    Stamp s = m_current;
    bool next = false;
    const int64_t r = m_read.load(std::memory_order_relaxed);
    const int64_t sw = m_stampsWritten.load(std::memory_order_relaxed);
    for (int64_t i = m_stampsRead.load(std::memory_order_relaxed); i < sw; ++i) {
        const Stamp &t = m_stamps[size_t(i % int64_t(m_stamps.size()))];
        // A stamp exactly at the asked frame is left out: if a new song starts at 100, songAt(100)
        // gives the end of the old song, not the start of the new.
        if (t.at >= at)
            break;
        s = t;
        next = next || (t.songStart && t.at >= r);
    }
    if (inNextSong)
        *inNextSong = next;
    return s.song + double(at - s.at) * s.rate;
}

// Drops the unread frames from cut on and returns the song position there. Up to tailMax of them
// are first copied to tail, which needs two floats for each.
double AudioRing::truncate(int64_t cut, float *tail, int tailMax, int *tailFrames)
{
    const int64_t r = m_read.load(std::memory_order_relaxed);
    const int64_t w = m_written.load(std::memory_order_relaxed);
    cut = std::clamp(cut, r, w);
    const int n = int(std::min<int64_t>(std::max(tailMax, 0), w - cut));
    for (int i = 0; i < n; ++i) {
        const size_t at = size_t((cut + i) & (m_capacity - 1)) * 2;
        tail[i * 2] = m_data[at];
        tail[i * 2 + 1] = m_data[at + 1];
    }
    if (tailFrames)
        *tailFrames = n;
    const double song = songAt(cut);
    const int64_t sr = m_stampsRead.load(std::memory_order_relaxed);
    int64_t sw = m_stampsWritten.load(std::memory_order_relaxed);
    // Stamps at or past the cut go with their frames; otherwise the next write, which stamps at
    // the cut, would put them out of order.
    while (sw > sr && m_stamps[size_t((sw - 1) % int64_t(m_stamps.size()))].at >= cut)
        --sw;
    m_stampsWritten.store(sw, std::memory_order_release);
    m_written.store(cut, std::memory_order_release);
    return song;
}

void AudioRing::fadeOutBefore(int64_t end, int frames)
{
    const int64_t r = m_read.load(std::memory_order_relaxed);
    end = std::min(end, m_written.load(std::memory_order_relaxed));
    const int64_t from = std::max(r, end - std::max(frames, 0));
    for (int64_t i = from; i < end; ++i) {
        // The gain falls in even steps and stays between 0 and 1: three frames get 3/4, 2/4 and
        // 1/4. Fewer unread frames make a shorter fade.
        const float g = float(end - i) / float(end - from + 1);
        const size_t at = size_t(i & (m_capacity - 1)) * 2;
        m_data[at] *= g;
        m_data[at + 1] *= g;
    }
}

// Counting restarts at 0, so neither side may be inside the ring. Old samples stay in the buffer
// but count as unwritten.
void AudioRing::reset(double songFrame)
{
    m_written.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    m_stampsWritten.store(0, std::memory_order_relaxed);
    m_stampsRead.store(0, std::memory_order_relaxed);
    m_current = {0, songFrame, 1, false};
    m_position = songFrame;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
