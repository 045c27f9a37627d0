#pragma once
#include "deckplayer/AudioRing.h"
#include "deckplayer/DeckSource.h"
#include "deckplayer/EqualiserStage.h"
#include "deckplayer/ScopeTap.h"
#include "deckplayer/TempoPitchStage.h"

#include <QString>
#include <array>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

// One deck of the player: its song, the thread that decodes the song into the
// ring, and the chain the sound runs through:
//
//   decode → tempo/pitch │ ring │ equaliser → volume → fader → scope tap → mix
//   (decode thread)               (audio callback)
//
// The decode thread never touches what lies right of the ring and the callback
// never touches what lies left of it; the callback never waits.
//
// Who may touch what:
// - `lock` guards the source, the tempo/pitch stage and the decoder's own
//   state. The decode thread holds it while it works; the user-interface
//   thread takes it to load or seek. Speed and pitch are handed to the stage
//   without it, and the equaliser has a hand-over of its own.
// - Everything the callback reads is atomic, or is changed by the
//   user-interface thread only while it holds the audio device's lock (the
//   callback is not running then).
// - While `held` is set the callback leaves the ring alone, so a load or a
//   seek can empty it.
class Deck {
public:
    enum State : int { Empty, Loaded, Playing, Paused, Stopped, Done, Failed };
    // Largest block the callback mixes at once.
    static constexpr int MaxChunk = 4096;

    explicit Deck(int index);
    ~Deck();
    Deck(const Deck &) = delete;
    Deck &operator=(const Deck &) = delete;

    const int index;

    // --- decode side (hold `lock`) -------------------------------------------
    std::mutex lock;
    DeckSource source;
    TempoPitchStage tempoPitch;
    // Opens a song from its start; false when it cannot play.
    bool open(const QString &path, int rate);
    // Starts decoding again at this song frame, the ring emptied.
    bool restartAt(int64_t frame);
    // Decodes until `frames` are waiting in the ring or the song is over.
    void prefill(int frames);

    // Starts the decode thread once; wakes it when there is work.
    void startThread();
    void wake();

    // --- shared with the audio callback ------------------------------------
    AudioRing ring;
    EqualiserStage equaliser;
    ScopeTap tap;
    std::atomic<int> state{Empty};
    std::atomic<bool> held{false};
    std::atomic<bool> ended{false};        // the song's last frame is in the ring
    std::atomic<double> length{0};         // song length in frames (exact once ended)
    std::atomic<double> position{0};       // song frame of what was last mixed
    std::atomic<uint32_t> stamp{0};        // which load the deck's events belong to
    std::atomic<int> volume{100};
    std::atomic<float> gain{1.0f};

    // The callback's own (changed elsewhere only under the audio lock).
    float appliedGain = 1.0f;
    bool fadePointArmed = false;
    bool fadePointExact = false;
    double fadePoint = 0;
    int mark = 0;                          // reported with FadePointReached
    int fadeTenths = 90;                   // fade length, tenths of a second
    std::vector<float> scratch;
    void noteUnderrun(int64_t at, int frames);

    struct Underrun {
        int64_t at;       // output frame where silence was put in
        int frames;
    };
    static constexpr int UnderrunLog = 1024;
    std::array<Underrun, UnderrunLog> underruns{};
    std::atomic<int> underrunCount{0};

private:
    void run();
    bool fillOnce();
    void clearPending();

    std::thread m_thread;
    std::counting_semaphore<1 << 20> m_wake{0};
    std::atomic<bool> m_wakePending{false};
    bool m_quit = false;

    // Decoded frames that did not fit into the ring yet.
    std::vector<float> m_pending;
    size_t m_pendingAt = 0;        // frames of m_pending already written
    double m_pendingSong = 0;      // song frame of the next pending frame
    double m_pendingRate = 1;
    bool m_sourceOver = false;
};
