#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

// What a deck last sent to the mix, for its spectrum and oscilloscope views:
// the audio callback writes, a view reads the latest frames whenever it
// redraws. A read that overlaps a write may see a few frames of each; a
// picture does not mind.
class ScopeTap {
public:
    static constexpr int Frames = 4096;

    ScopeTap() : m_data(size_t(Frames) * 2, 0.0f) {}

    // Audio callback: interleaved stereo frames.
    void write(const float *frames, int count);
    // Any thread: copies the latest count frames (at most Frames), oldest
    // first, into out (interleaved stereo); returns how many.
    int latest(float *out, int count) const;
    // Total frames ever written (a view can tell whether anything is new).
    int64_t written() const { return m_written.load(std::memory_order_acquire); }

private:
    std::vector<float> m_data;
    std::atomic<int64_t> m_written{0};
};
