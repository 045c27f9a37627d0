#pragma once
#include "deckplayer/AudioRing.h"
#include "deckplayer/DeckSource.h"
#include "deckplayer/EqualiserStage.h"
#include "deckplayer/ScopeTap.h"
#include "deckplayer/TempoPitchStage.h"

#include <QString>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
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
// - `lock` guards the sources, the tempo/pitch stage and the decoder's own
//   state. The decode thread holds it while it works; the user-interface
//   thread takes it to load or seek. Speed and pitch are handed to the stage
//   without it, and the equaliser has a hand-over of its own.
// - Songs are opened elsewhere (a worker thread: an open may take long) and
//   handed over already open; no one waits on a file while holding `lock`:
//   the decode thread reads its song with `lock` released (into a block of its
//   own, handed over once it has the lock again), and the file itself is read
//   by the song's reader thread (DeckSource::readAside), which alone may be held
//   by a file that stops answering. Whoever seeks, replaces or drops the song
//   takes `lock` through take(), which has a read under way stop and waits for
//   the decode thread to give the song back: a wait on the thread, not on the file.
// - Everything the callback reads is atomic, or is changed by the
//   user-interface thread only while it holds the audio device's lock (the
//   callback is not running then).
// - While `held` is set the callback leaves the ring alone, so a load or a
//   seek can empty it.
class Deck {
public:
    // Opening: a song is being opened for the deck (see DeckPlayer::LoadSong).
    enum State : int { Empty, Loaded, Playing, Paused, Stopped, Done, Failed, Opening };
    // Largest block the callback mixes at once.
    static constexpr int MaxChunk = 4096;

    explicit Deck(int index);
    ~Deck();
    Deck(const Deck &) = delete;
    Deck &operator=(const Deck &) = delete;

    const int index;

    // --- decode side (hold `lock`) -------------------------------------------
    std::mutex lock;
    // `lock`, the song back from a read under way (see above).
    std::unique_lock<std::mutex> take();
    TempoPitchStage tempoPitch;
    // Drops the song and what was queued after it; a load under way is
    // forgotten (loadSerial moves on).
    void unload();
    // Takes a song opened for the current load; the decode thread then decodes
    // its start (`prefillFrames`) and the deck turns Loaded, unless another
    // load or a stop came first. onLoaded(serial) follows either way.
    void adopt(std::unique_ptr<DeckSource> song, const QString &path);
    std::atomic<uint32_t> loadSerial{0};
    int prefillFrames = 8192;
    std::function<void(uint32_t)> onLoaded;   // called on the decode thread
    // The song that follows this one on the deck without a gap, at its own
    // speed and pitch (through the same stretcher where both are stretched at
    // one pitch, else crossed over where it starts), opened already; an empty
    // path takes it back. Too late once the decoder has reached the end with
    // nothing queued.
    void queueNext(const QString &path, float tempo, int pitch, std::unique_ptr<DeckSource> song = nullptr);
    // Forgets a queued song the decoder has not gone on to.
    void forgetQueued();
    // The path of the song the callback plays now.
    QString playingPath() const { return m_paths[size_t(playingSerial.load() & 1)]; }
    // The length of a song that did not state it, counted since it was opened: the
    // song's (DeckSource::id) wherever it stands, queued, playing or decoded ahead.
    void lengthCounted(uint64_t song, int64_t frames);
    // Has the decode thread start again at this song frame, the ring emptied,
    // and decode `prefillFrames` of it; the caller has set `held`, which the
    // thread then lets go, the sound rising from `rise` (< 0: as it stands) and
    // the fade point armed if asked. A read under way is stopped: the window
    // never waits for the file, and a later restart overtakes an earlier one.
    void restartSoon(int64_t frame, float rise, bool armFadePoint);

    // Starts the decode thread once; wakes it when there is work.
    void startThread();
    void wake();
    // A playing deck's new speed or pitch: the decode thread drops what it
    // queued beyond the next few milliseconds and stretches it again from the
    // song it kept, the new sound lined up with the old where they cross, so
    // the change is heard at once, without a click or a dip.
    void restretchSoon();
    // Whether such a change still waits for the decode thread (on a busy
    // machine it may run late), and the output frame, as `framesOut` counted
    // it, at which the thread cut the ring for the latest it took: the new
    // sound is heard KeepFrames on, lined up and crossed over.
    bool restretchPending() const { return m_restretchTaken.load() != m_restretchAsked.load(); }
    int64_t restretchedAt() const { return m_restretchedAt.load(); }

    // The audio device the callback runs on (0: none); the decode thread locks
    // it to cut the ring short.
    const std::atomic<uint32_t> *device = nullptr;
    // The frames the device has taken (read where the ring is cut).
    const std::atomic<int64_t> *framesOut = nullptr;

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
    // Songs the deck moved through without a load: the callback counts the one
    // it plays, the decoder the one it decodes; the decoder's next song's length.
    std::atomic<int> playingSerial{0};
    std::atomic<double> nextLength{0};
    // Frames from the start of the song it went on to that played at the
    // speed and pitch of the song before, crossed over to its own only there:
    // the callback was nearer the join than KeepFrames when the decoder came
    // to it (a decoder late on a busy machine). 0 when it crossed at the join.
    std::atomic<int64_t> lateJoin{0};
    // The song (by playingSerial) whose file stopped answering or failed a read, so
    // that its decoding ended where the file did; its path is cutPath and why
    // cutWhy (DeckSource::readFault), both under `lock`.
    std::atomic<int> cutSerial{INT_MIN};
    // Since when the decode thread waits for a read of the song's file to answer
    // (steady clock, nanoseconds; 0: it does not).
    std::atomic<int64_t> waitingOnFile{0};
    QString cutPath, cutWhy;
    std::atomic<int> volume{100};
    std::atomic<float> gain{1.0f};

    // The callback's own (changed elsewhere only under the audio lock).
    float appliedGain = 1.0f;
    bool fadePointArmed = false;
    int mark = 0;                          // reported with FadePointReached
    int fadeTenths = 90;                   // fade length, tenths of a second
    SampleBuffer scratch;
    void noteUnderrun(int64_t at, int frames);

    // Pause, resume, stop and seek fade over this many frames instead of
    // cutting the wave (a few milliseconds).
    static constexpr int EdgeFrames = 220;
    // The deck's own fade: the gain of its last frame out; after a resume or a
    // seek it rises from edgeFrom to 1 over the next EdgeFrames frames.
    float edgeGain = 1.0f;
    float edgeFrom = 1.0f;
    int edgeLeft = 0;
    void riseFrom(float gain) { edgeFrom = edgeGain = gain, edgeLeft = gain < 1.0f ? EdgeFrames : 0; }
    // The sound of a deck that was just paused, stopped or moved elsewhere: its
    // next few milliseconds, already through the chain and faded out, still to
    // be mixed (whatever the deck does next).
    std::array<float, size_t(EdgeFrames) * 2> release{};
    int releaseAt = 0;
    int releaseCount = 0;

    // One hold-up: the silence of callbacks that found the ring dry one after
    // another is one entry, so a decoder starved for seconds fills one, not
    // the log. Its length may still grow while it is read.
    struct Underrun {
        int64_t at = 0;   // output frame where silence was put in
        std::atomic<int> frames{0};
    };
    static constexpr int UnderrunLog = 1024;
    std::array<Underrun, UnderrunLog> underruns{};
    std::atomic<int> underrunCount{0};
    std::atomic<int64_t> underrunFrames{0};   // every hold-up's, the log's overflow too

    // Frames kept ahead of the callback when the ring is cut short; the
    // longest cross-fade from the old sound to the new there (shorter where
    // the two drift out of step sooner), and how far the new may be moved
    // either way to line it up with the old first.
    static constexpr int KeepFrames = 2048;
    static constexpr int CrossFadeFrames = 256;
    static constexpr int AlignFrames = 441;
    static constexpr int MinCrossFrames = 32;

private:
    // Where the decoder stands is counted in stream frames: one count through
    // every song the deck went on to without a load, so the stretcher and the
    // history run across a song change as across any other frame. A song's
    // frame is its stream frame less the stream frame it began at.
    void run();
    // Starts decoding again at this song frame, the ring emptied.
    bool restartAt(int64_t frame);
    // Decodes the start of an adopted song and makes the deck Loaded.
    void finishLoad();
    // aside: the decode thread's own work, which reads with `lock` released.
    bool fillOnce(bool aside = false);
    // Decodes until `frames` are waiting in the ring or the song is over.
    void prefill(int frames, bool aside);
    // Decodes, keeps and stretches the next block (stream frame of its first
    // frame out); at the song's end goes on into the queued one, or gives out
    // what the stretcher holds and returns false. Read aside, a block whose
    // song was sought, replaced or dropped meanwhile is dropped (block empty).
    bool decodeInto(std::vector<float> &block, double &stream, bool aside = false);
    // Runs read (a decode or a seek of `song`) with `lock` released, as the decode
    // thread does with every read of the file (see above). False when the song was
    // sought, replaced or dropped meanwhile: what the read brought is not wanted.
    template <class Read> bool readUnlocked(DeckSource *song, Read &&read);
    // Writes pending frames to the ring: those before a song change with the
    // song before's stamps, the first of the new song marked as its start.
    int writePending();
    void clearPending();
    // The sound from ring index `atLeast` on (no nearer the callback than
    // KeepFrames) stretched again from the history at the speed and pitch in
    // force, lined up with the old sound there and cross-faded into it; false
    // when that sound can no longer be had. aside: the decode thread's, whose reads
    // go with `lock` released; one whose song was sought, replaced or dropped
    // meanwhile is given up there, what took the song having set the deck anew.
    bool crossOver(int64_t atLeast, bool aside = false);
    // The decoder reached the song's end at this song frame.
    void songOver(double end);
    void songLength(double end);
    // Opens the queued song to follow where this one's frames end (stream
    // frame `end`): `chained`, through the same stretcher as the song before;
    // else afresh, once everything before it is in the ring. False when it
    // cannot be opened.
    bool openNext(double end, bool chained);
    // The decoder is on a queued song that the callback has not reached.
    bool aheadOfPlay() const { return m_decodingSerial != playingSerial.load(); }

    struct Next {
        QString path;
        float tempo = 0;
        int pitch = 0;
    };
    Next m_next;                 // queued, not opened yet
    Next m_taken;                // opened ahead of play (kept to undo that)
    Next m_before;               // the speed and pitch of the song before it
    int m_decodingSerial = 0;
    bool m_sourceStale = false;  // the source holds another song than the one that plays
    int m_rate = 44100;
    std::array<QString, 2> m_paths;   // by serial; written under `lock`
    // The song being decoded (never null; closed when there is none), the one
    // before it while the decoder is ahead of play (kept, so going back to it
    // opens nothing), and the queued one, open and waiting.
    std::unique_ptr<DeckSource> m_source = std::make_unique<DeckSource>();
    std::unique_ptr<DeckSource> m_prevSource;
    std::unique_ptr<DeckSource> m_nextSource;
    uint32_t m_prefillFor = 0;   // the load whose start is still to be decoded
    // The song the decode thread reads with `lock` released, and what take() waits on.
    DeckSource *m_reading = nullptr;
    std::condition_variable m_readBack;
    uint32_t m_readEpoch = 0;    // moves on with every seek of the song
    std::vector<float> m_readBlock;
    bool m_readDropped = false;  // the last decodeInto's read was not wanted
    struct Restart {
        bool pending = false;
        int64_t frame = 0;
        float rise = -1;
        bool armFadePoint = false;
    } m_restart;                 // asked for by restartSoon, not served yet

    int64_t m_base = 0;          // stream frame where the decoding song begins
    int64_t m_prevBase = 0;      // where the song before it began
    bool m_joinPending = false;  // the decoding song's first frame is not in the ring yet
    // The song's own speed and pitch take over where it starts in the ring
    // (m_joinRingAt) by a cross-over: one side of the change plays untouched,
    // so the stretcher cannot carry it across.
    bool m_crossAtJoin = false;
    int64_t m_joinRingAt = 0;

    // The songs as decoded, before speed and pitch: their latest frames, so a
    // change can stretch again what is queued without going back to the file.
    struct History {
        static constexpr int Frames = 1 << 16;
        std::vector<float> data; // Frames stereo frames from the first append on
        int64_t end = 0;       // stream frame after the last one held
        int64_t count = 0;
        int64_t start() const { return end - count; }
        void clear(int64_t at) { end = at, count = 0; }
        void cutBack(int64_t at);
        void append(const std::vector<float> &block, int64_t at);
        void copy(int64_t from, int frames, std::vector<float> &out) const;
    } m_history;
    std::atomic<bool> m_restretch{false};
    std::atomic<uint32_t> m_restretchAsked{0};
    std::atomic<uint32_t> m_restretchTaken{0};
    std::atomic<int64_t> m_restretchedAt{-1};
    int64_t m_cutOut = -1;       // framesOut where crossOver last cut the ring
    int64_t m_cutAt = 0;         // and the ring index it cut at

    std::thread m_thread;
    std::counting_semaphore<1 << 20> m_wake{0};
    std::atomic<bool> m_wakePending{false};
    bool m_quit = false;

    // Decoded frames that did not fit into the ring yet.
    std::vector<float> m_pending;
    size_t m_pendingAt = 0;        // frames of m_pending already written
    double m_pendingStream = 0;    // stream frame of the next pending frame
    double m_pendingRate = 1;
    bool m_sourceOver = false;     // the last song's end is in m_pending
};
