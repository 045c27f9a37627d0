#pragma once
#include <array>
#include <atomic>
#include <mutex>

// The equaliser of a deck. It runs in the audio callback, after the ring, so
// a change is heard at once. Settings come from the user-interface thread;
// the callback takes them at its next run when it can do so without waiting.
// Until the player's effects fill in the filters, every band passes the sound
// through unchanged.
class EqualiserStage {
public:
    static constexpr int Bands = 18;
    struct Band {
        int frequency = 0;   // centre, Hz
        int boost = 0;       // boost step
        bool enabled = false;
        int gain = 0;
    };

    // User-interface thread.
    void setBand(int band, int frequency, int boost, bool enabled);
    void setValue(int band, int gain);
    Band band(int band) const;

    // Audio callback: interleaved stereo frames, in place. Never waits.
    void process(float *frames, int count);

private:
    mutable std::mutex m_lock;
    std::array<Band, Bands> m_bands{};
    std::atomic<bool> m_changed{false};
    std::array<Band, Bands> m_active{}; // the callback's copy
};
