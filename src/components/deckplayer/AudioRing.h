#pragma once
#include "deckplayer/SampleBuffer.h"
#include <atomic>
#include <cstdint>
#include <vector>

// The buffer between a deck's decode thread (the only writer) and the audio
// callback (the only reader): stereo frames, interleaved float. Neither side
// ever waits on the other. Each written block carries a stamp saying where in
// the song it starts and how fast it moves through the song (one song frame a
// frame, unless a tempo stage changed that), so the reader always knows the
// song position of what it has just played.
//
// reset() may only run while neither side touches the ring.
class AudioRing {
public:
    explicit AudioRing(int capacityFrames = 32768, int stampCapacity = 1024);

    int capacity() const { return m_capacity; }
    // Frames the reader may take now.
    int available() const;
    // Frames the writer may put now.
    int space() const;

    // Writes up to count frames starting at song frame `songFrame`, `rate` song
    // frames to a frame. Returns how many were written (0 when full).
    // songStart: the block begins the next song (see framesToSongStart).
    int write(const float *frames, int count, double songFrame, double rate, bool songStart = false);
    // Reader: frames left before the next song begins (INT_MAX when none is queued).
    int framesToSongStart() const;
    // Reads up to count frames into out; returns how many.
    int read(float *out, int count);
    // Song position of the next frame the reader would take.
    double songPosition() const { return m_position; }

    // Ring indices: of the next frame the reader takes, and the writer puts.
    int64_t readIndex() const { return m_read.load(std::memory_order_acquire); }
    int64_t writeIndex() const { return m_written.load(std::memory_order_acquire); }

    // The rest run on the writer's side while the reader is stopped (its device
    // locked).
    // The song frame at ring index `at` (between the reader and the writer), as
    // the frames before it are stamped; *inNextSong: a song start lies between
    // the reader and `at`.
    double songAt(int64_t at, bool *inNextSong = nullptr) const;
    // Drops everything from ring index `cut` on (kept between the reader and the
    // writer), first copying up to tailMax of the dropped frames to tail (their
    // count to *tailFrames). Returns the song frame where the kept part ends.
    double truncate(int64_t cut, float *tail, int tailMax, int *tailFrames);
    // Fades the `frames` frames before ring index `end` out to silence (only
    // those the reader has not taken).
    void fadeOutBefore(int64_t end, int frames);

    // Empties the ring; the next frame read is at song frame `songFrame`.
    void reset(double songFrame);

private:
    struct Stamp {
        int64_t at = 0;     // ring index of the block's first frame
        double song = 0;    // its song frame
        double rate = 1;
        bool songStart = false;
    };
    void takeStamps();

    const int m_capacity;   // a power of two
    SampleBuffer m_data;
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_read{0};

    std::vector<Stamp> m_stamps;
    std::atomic<int64_t> m_stampsWritten{0};
    std::atomic<int64_t> m_stampsRead{0};

    // Reader's own: the stamp in force and the position it gives.
    Stamp m_current;
    double m_position = 0;
};
