#pragma once
#include "deckplayer/SampleBuffer.h"
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// The equaliser of a deck: 18 peaking filters acting as a graphic equaliser,
// a preamp and a limiter. It runs in the audio callback, after the ring, so a
// change is heard at once.
//
// Units: a band's gain is in dB; the boost step b (0..8) adds a preamp of
// (b - 4) x 2 dB. A band with enable 0 is flat; with every band off the stage is bypassed
// and the samples pass untouched. Close bands overlap (80, 95, 110, 125 Hz),
// so the filters' own gains are solved for the response at each centre to be
// the gain set for it. The limiter keeps the output inside full scale.
//
// Settings come from the user-interface thread and take effect with commit():
// the player commits once after a burst of calls, so the 36 calls that send a
// whole equaliser cost one filter design. The callback picks a new design up
// without waiting and fades from the old filters to the new ones over one
// block, so a change never clicks.
class EqualiserStage {
public:
    static constexpr int Bands = 18;
    static constexpr int MaxFrames = 4096;   // the largest block process() takes
    // The limiter's ceiling (just under full scale).
    static constexpr float Ceiling = 0.989f;
    struct Band {
        int frequency = 0;   // centre, Hz
        int boost = 0;       // boost step
        bool enabled = false;
        int gain = 0;        // dB
        bool operator==(const Band &) const = default;
    };
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct Design {
        bool bypass = true;
        int rate = 44100;
        double preamp = 1.0;          // linear
        int count = 0;                // filters in use
        std::array<Biquad, Bands> filters{};
    };

    EqualiserStage();

    // --- user-interface thread ---------------------------------------------
    // Each returns false when nothing changed.
    bool setBand(int band, int frequency, int boost, bool enabled);
    bool setValue(int band, int gain);
    Band band(int band) const;
    // Designs the filters for the settings at that sample rate and hands them
    // to the callback.
    void commit(int sampleRate);
    // How many designs were made (one per commit).
    int designs() const { return m_designs; }
    // The committed design.
    Design committed() const;

    // --- audio callback ------------------------------------------------------
    // Interleaved stereo frames, in place (count <= MaxFrames). Never waits.
    void process(float *frames, int count);

    // The design for a set of bands, and its response in dB at a frequency
    // (preamp included); for tests and the benchmark too.
    static Design design(const std::array<Band, Bands> &bands, int sampleRate);
    static double responseDb(const Design &d, double hz);

private:
    // Filter state: per filter, per channel, the two delays of a transposed
    // direct form II.
    using State = std::array<std::array<double, 4>, Bands>;
    static void run(const Design &d, State &s, const float *in, float *out, int count);
    void resetLimiter();

    // User-interface side.
    mutable std::mutex m_lock;        // the settings, against readers on other threads
    std::array<Band, Bands> m_bands{};
    int m_designs = 0;
    Design m_committed;

    // Hand-over by triple buffer: the writer fills its back slot and swaps it
    // with the middle one, marked fresh; the callback swaps a fresh middle slot
    // with its front one. Neither ever waits.
    std::array<Design, 3> m_slots{};
    int m_back = 0;
    std::atomic<int> m_middle{1};
    static constexpr int FreshBit = 4;
    int m_front = 2;

    // Callback side.
    Design m_active;
    State m_state{};
    SampleBuffer m_scratch;
    // Limiter: a short look-ahead delay; the gain comes down before a peak
    // leaves the delay and goes back up slowly.
    static constexpr int LookAhead = 64;
    static constexpr int QueueSize = LookAhead + 1;
    struct Limiter {
        std::array<float, LookAhead * 2> delay{};
        std::array<float, LookAhead> need{};
        // The smallest need still to come out: positions, oldest first, whose
        // needs rise.
        std::array<long long, QueueSize> queuePos{};
        std::array<float, QueueSize> queueNeed{};
        int queueHead = 0, queueSize = 0;
        long long frameNo = 0;
        int delayAt = 0;
        double envelope = 1.0;
    };
    void limit(Limiter &l, float *frames, int count) const;
    Limiter m_limiter;
    double m_attack = 0, m_release = 0;
};
