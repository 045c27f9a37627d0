#pragma once
#include <QList>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QWindow>
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "deckplayer/PlayListFile.h"
#include "platform/Worker.h"

class Deck;
class DeckSource;
class QTimer;
class EqualiserStage;
class ScopeTap;
class ScopeView;

class DeckPlayer;

// The spectrum view of each deck, drawn into a window the caller owns (see
// ScopeView). Colours are Windows colour values (&HBBGGRR).
class DeckSpectrum : public QObject {
    Q_OBJECT
public:
    explicit DeckSpectrum(DeckPlayer *owner);
    // The deck's view goes inside this window (a widget's winId()).
    void CreateForPlayer(int deck, WId window);
    WId window(int deck) const;
    void SpectrumStyle(int deck, int style);
    int SpectrumStyle(int deck) const;
    void LineColour(int deck, int colour);
    void BackColour(int deck, int colour);
    void PeakColour(int deck, int colour);
    int LineColour(int deck) const;
    int BackColour(int deck) const;
    int PeakColour(int deck) const;
    // What the deck's view shows now: band levels in dB, their peak marks.
    std::vector<float> bars(int deck) const;
    std::vector<float> peaks(int deck) const;

private:
    DeckPlayer *m_owner;
    struct Deck { WId window = 0; int style = 0; int line = 0, back = 0, peak = 0; };
    std::array<Deck, 2> m_decks{};
};

// The oscilloscope view of each deck.
class DeckOscilloscope : public QObject {
    Q_OBJECT
public:
    explicit DeckOscilloscope(DeckPlayer *owner);
    void CreateForPlayer(int deck, WId window);
    WId window(int deck) const;
    void LineWidth(int deck, int width); // 1..4
    int LineWidth(int deck) const;
    void LineColour(int deck, int colour);
    void BackColour(int deck, int colour);
    int LineColour(int deck) const;
    int BackColour(int deck) const;
    // The wave the deck's view shows now (mono, -1..1).
    std::vector<float> wave(int deck) const;

private:
    DeckPlayer *m_owner;
    struct Deck { WId window = 0; int width = 1; int line = 0, back = 0; };
    std::array<Deck, 2> m_decks{};
};

// The cross-fader between the two decks (AutoFader).
class DeckFader : public QObject {
    Q_OBJECT
public:
    explicit DeckFader(DeckPlayer *owner);
    // Off: StartFade hands over from one deck to the other at once.
    void FaderEnabled(bool on);
    bool FaderEnabled() const { return m_enabled; }
    // curve 0: equal power (each deck on a quarter sine, so the loudness holds);
    // any other value: straight lines.
    void SetupFade(int curve, int fromDeck, int toDeck);
    void StartFade();
    // Finishes a running fade at once: the outgoing deck stops, the incoming
    // one plays on at its full volume. Nothing happens when no fade runs.
    void StopFade();

private:
    DeckPlayer *m_owner;
    bool m_enabled = false;
};

// The two-deck player (Amp3dj1). Players 0 and 1 are the decks that play the
// queue; every player (0..3) also has a play-list slot, and slots 2 and 3 are
// the ones the queue uses to read and write play-list files.
//
// Each deck decodes its song on a thread of its own into a ring buffer (see
// Deck.h); one SDL audio device mixes both decks in its callback, which never
// waits on a file. Volume 100 is the song's own level and 0 silence, on a cubic
// curve so that equal steps sound about equally loud. The device opens with the
// first song and closes after a while with nothing to play. Nothing the player
// is told cuts the wave in one sample: pause, stop, a seek, a new load and a
// fade ended early let the deck's next 5 ms fade out (the play position moves
// on by them), and resume and a seek bring the sound back up over as long.
//
// Fade point: with ConfigurePlayer(deck, mark, tenths), a song fades for
// `tenths` tenths of a second (90 when not configured). Once per load, when the
// deck reaches the fade point (that long before the end, or half-way for a song
// shorter than twice that), it reports FadePointReached(0, mark).
//
// Events are Qt signals, always delivered queued on the user-interface thread:
//   SongPlaying(deck)        a deck started: PlaySong, or the incoming deck of a fade
//   SongStopped(deck)        StopSong stopped a deck that was playing or paused
//   SongDone(deck)           a deck played its song to the end; also PlaySong on a
//                            deck whose LoadSong failed (or that was never loaded),
//                            and a fade into such a deck
//   FadePointReached(0, mark)
//   ActivePlayerChanged(deck) the incoming deck of a fade leads from now on
//   MixStarted(0), CrossFadeStarted(0), CrossFadeDone(0): the fade, below
// Every deck event belongs to the deck's current load: one that arrives after
// that deck was loaded again or stopped is dropped, so a late SongDone never
// acts on the song the user has just started.
//
// Opening a song never holds up the caller: LoadSong and QueueSong hand the
// file to a worker thread (FFmpeg's look at a crafted header can take minutes,
// and the open of a named pipe waits for its writer) and return at once. Until
// the song is open the deck is idle and has no length; PlaySong, SeekSong and
// a fade into the deck wait for it and go on once it is open (a fade whose
// outgoing deck was paused meanwhile goes on once that deck is resumed). StopSong and
// another LoadSong end a waiting open. A song that is not open after
// setOpenLimitMs (10 s) is given up: the deck fails as for a file that cannot
// be read, LoadError says why, and a PlaySong that waited gets SongDone.
//
// A song's length is its audio's as the file states it, the tags after the audio
// left out. One whose file does not state it (an MP3 without a Xing frame, a FLAC
// or WavPack file written to a pipe) plays at once with FFmpeg's guess from its
// bit rate (none: 00:00) while its packets are counted on a worker; the length,
// the position in percent and the fade point follow once the count is in.
//
// A cross-fade from deck f to deck t (AutoFader SetupFade(c, f, t), StartFade;
// deck t loaded, not started by the caller) raises, in this order:
//   MixStarted, SongPlaying(t), ActivePlayerChanged(t)   at StartFade
//   CrossFadeStarted                                     when the first frames of both decks are mixed
//   CrossFadeDone                                        when deck f has faded out
// Deck f then stops silently: no SongDone and no SongStopped. The fade lasts
// deck f's fade length, or what is left of its song when that is shorter: such a
// fade ends on the song's last frame wherever that turns out to be (a length
// guessed, then counted or found where the decoder reached the end; a decoder
// that fell behind), re-timed from the frame it has reached as that end moves; with
// the fader off, or deck f not playing, it takes no time (all five events come
// at StartFade). A fade into deck t empty or failed to load (also one that
// waited for deck t's open, which then failed or ran out of time) raises
// SongDone(t), as PlaySong would, and arms deck f's fade point again if deck f
// still plays, so an unplayable song is passed over whether or not the song
// before it is still playing.
// StopFade, and LoadSong or StopSong on either deck, end a running fade at once
// with CrossFadeStarted (if it had not come yet) and CrossFadeDone.
//
// The deck operations are virtual so that tests of the windows can put a
// scripted player in its place.
class DeckPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;
    // PlayerStatus values.
    enum Status { StatusIdle = 0, StatusPlaying = 1, StatusPaused = 2 };

    explicit DeckPlayer(QObject *parent = nullptr);
    ~DeckPlayer() override;

    // --- set-up --------------------------------------------------------
    void InitPlayers(int count, WId owner, int a, int b, int c, int d);
    int playerCount() const { return m_playerCount; }
    WId ownerWindow() const { return m_owner; }
    // deck, the mark its fade point reports, its fade length in tenths of a second.
    void ConfigurePlayer(int deck, int mark, int fadeTenths);
    // The mark and the fade length of a configured deck (0 when not set).
    int playerMark(int deck) const;
    int playerFadeValue(int deck) const;
    // 4: SeekSong takes a percentage; 0: milliseconds.
    virtual void setPositionUnit(int unit);
    int PositionUnit() const { return m_positionUnit; }
    virtual void ShowSpectrum(int deck, bool on);
    bool spectrumShown(int deck) const;
    virtual void ShowOscilloscope(int deck, bool on);
    bool oscilloscopeShown(int deck) const;

    DeckSpectrum *const Spectrum;
    DeckSpectrum *const SpectrumView; // the same object under its other name
    DeckOscilloscope *const Oscilloscope;
    DeckFader *const AutoFader;

    // --- decks 0 and 1 -------------------------------------------------
    // Opens the song in the deck (stopping what the deck played, silently);
    // a file that cannot play leaves the deck failed, without a message. The
    // song queued on the deck and still opening is not opened again: its open
    // goes on, and the open limit counts from when it began; one whose open
    // already failed (or ran out of time) fails at once with that reason.
    virtual void LoadSong(int deck, const QString &path);
    // True while the deck's song is being opened.
    bool isOpening(int deck) const;
    // Why the deck's last load failed (empty when it did not), and the file it was.
    virtual QString LoadError(int deck) const;
    virtual QString LoadPath(int deck) const;
    // Why the song the deck's last SongDone ended ended before its end (empty when it
    // played to its end), and its file. A read of the song's file that has not
    // answered within the open's limit (setOpenLimitMs), that failed, or that found
    // the file cut short ends the song there: its sound stops where it ran out
    // (faded), the deck goes on to a queued song or reports SongDone, and "its file
    // stopped answering", "its file could not be read" or "its file was cut short"
    // is why.
    virtual QString EndError(int deck) const;
    virtual QString EndPath(int deck) const;
    // How long an open may take before the song is given up (< 0: no limit).
    void setOpenLimitMs(int ms) { m_openLimitMs = ms; }
    // How many opens of a file were started so far.
    int opensStarted() const { return m_opensStarted; }
    // Starts the deck (from the start after a stop or the end of its song;
    // a paused deck goes on).
    virtual void PlaySong(int deck);
    virtual void StopSong(int deck);
    virtual void PauseSong(int deck);
    virtual void ResumeSong(int deck);
    // Jumps to a percentage (PositionUnit 4) or a millisecond (0) of the song.
    virtual void SeekSong(int deck, double value);
    // The song that follows on the deck once its song ends, in the same audio
    // block (no gap, no frame lost), at its own speed and pitch. The deck then
    // raises SongDone for the song that ended and SongPlaying for this one,
    // both of the deck's new load. An empty path takes it back; StopSong,
    // LoadSong and a fade out of the deck take it back too. Too late once the
    // deck has decoded its song to the end (about 0.7 s before it) with
    // nothing queued: the song then simply ends.
    virtual void QueueSong(int deck, const QString &path, float tempo, int pitch);
    // The file the deck plays now (empty while nothing is loaded).
    virtual QString SongPath(int deck) const;
    virtual int PlayerStatus(int deck) const;
    // The length as "mm:ss"; empty while nothing is loaded.
    virtual QString DurationText(int deck) const;
    virtual int PositionMinutes(int deck) const;
    virtual int PositionSeconds(int deck) const;   // within the minute
    virtual int PositionPercent(int deck) const;   // 0..100
    virtual void SetPlayerVolume(int deck, int volume);
    virtual int PlayerVolume(int deck) const;
    // Speed and pitch (0 and 0: the song as it is).
    virtual void SetTempo(int deck, float tempo);
    virtual void SetPitch(int deck, int pitch);
    virtual float Tempo(int deck) const;
    virtual int Pitch(int deck) const;
    // Band 0..17; enable 1 on, 0 off.
    virtual void SetEqualizerBand(int deck, int band, int frequency, int boost, int enable);
    virtual void SetEqualizerValue(int deck, int band, int gain);

    // The fader's operations (AutoFader calls these).
    virtual void setupFade(int curve, int fromDeck, int toDeck);
    virtual void startFade();
    virtual void stopFade();
    bool isFading() const;

    // What each deck last sent to the mix, for the scope views.
    const ScopeTap *scopeTap(int deck) const;
    // A deck's equaliser (its settings and the filters in force).
    const EqualiserStage *equaliser(int deck) const;
    // The view drawing a deck's spectrum or oscilloscope (nullptr until a
    // window was given for it); it is a child of that window.
    ScopeView *scopeView(int deck) const;

    // --- the device and what it did ------------------------------------------
    int deviceRate() const { return m_rate; }
    bool deviceOpen() const { return m_device != 0; }
    // Closes the device now (it opens again with the next song).
    void closeDevice();
    // How long the device stays open with nothing to play (default 5 s).
    void setIdleCloseMs(int ms) { m_idleCloseMs = ms; }
    // Song position and length in milliseconds (0 when nothing is loaded).
    double positionMs(int deck) const;
    double lengthMs(int deck) const;
    // Where in its song the deck reaches its fade point, milliseconds (-1 while its
    // length is not known).
    double fadePointMs(int deck) const;
    // True while the length of a song of the deck (loaded or queued) is being counted.
    bool isCounting(int deck) const;
    // For tests: while held, counts wait before they start, as on a slow disk (a new
    // load still drops them).
    void holdCounts(bool hold) { m_holdCounts->store(hold); }
    // Frames the device has taken since it opened.
    int64_t framesOut() const { return m_framesOut.load(); }
    // Holds the sound where it stands once the device has taken `afterBlocks`
    // more blocks (0: at once; -1 lets it go on): the device then gets silence
    // and nothing of the decks moves on (framesOut neither), so that whatever
    // is done meanwhile meets the next block as one. For tests that must act
    // between two blocks; the player works as usual meanwhile.
    void holdOutput(int afterBlocks);
    bool outputHeld() const;
    // Processor time the audio callback has spent mixing, seconds (for the
    // benchmarks: the device's own thread does more than call us).
    double callbackSeconds() const { return m_callbackNs.load() / 1e9; }
    // Where a playing deck ran dry and silence went out instead (its decoder
    // fell behind); at most the first thousand of them. A pause, stop or seek
    // whose fade-out found fewer frames than it fades over is listed with no
    // frames where the fade ended: no silence went out for it.
    struct Underrun {
        int64_t at;       // output frame (framesOut) where the silence began
        int frames;
    };
    QList<Underrun> underruns(int deck) const;
    // A playing deck's new speed or pitch reaches the sound through its decode
    // thread: true while a change waits for it; once taken, the output frame
    // (framesOut) at which the thread took the latest, the new sound crossing
    // over a few milliseconds after it (-1 before the first).
    bool changePending(int deck) const;
    int64_t changeTakenAt(int deck) const;
    // A queued song at a speed or pitch of its own takes it over where it
    // starts; a decoder that came to the join late (the device nearer it than
    // the few milliseconds a cross-over needs) crosses over that many frames
    // later, the song's first frames heard at the speed and pitch before.
    int64_t lateJoinFrames(int deck) const;
    // The silent frames of all of a deck's hold-ups (the list above keeps the first 1024).
    int64_t underrunFrames(int deck) const;

    // --- play-list slots -------------------------------------------------
    // Empties the slot.
    void ClearPlayList(int slot);
    // With a path: reads the play list (M3U, PLS or WPL, found from its
    // content and extension) into the slot; 0 on success, non-zero on
    // failure (the slot is then unchanged). With an empty path: starts a new
    // empty list in the slot.
    int OpenPlayList(int slot, const QString &path, int flags = 0);
    int PlayListCount(int slot) const;
    // Field 0: the entry's full path; field 1: its display name. Empty text
    // for an entry or field that does not exist.
    QString PlayListEntry(int slot, int entry, int field) const;
    // Adds the path as the entry at that position (appends when past the end).
    void AddToPlayList(int slot, const QString &path, int position);
    // Writes the slot in format 0 M3U, 1 PLS, 2 WPL; 0 on success.
    int SavePlayList(int slot, const QString &path, int format);
    // The system's reason of the last SavePlayList that failed to write.
    const QString &PlayListSaveError() const { return m_saveError; }

    // The whole slot, for callers that move many entries at once.
    const QList<playlist::Entry> &playList(int slot) const;
    void setPlayList(int slot, QList<playlist::Entry> entries);

signals:
    void SongPlaying(int deck);
    void SongStopped(int deck);
    void SongDone(int value);
    void ActivePlayerChanged(int deck);
    void FadePointReached(int value, int mark);
    void MixStarted(int value);
    void CrossFadeStarted(int value);
    void CrossFadeDone(int value);

private:
    enum class Event { Playing, Stopped, Done, ActiveChanged, FadePoint, MixStarted, FadeStarted, FadeDone };
    struct Fade {
        bool active = false;
        int from = 0, to = 1, curve = 0;
        double length = 0, done = 0;   // output frames: the fade's own length, and mixed so far
        bool startedSent = false;
        // It runs to the outgoing song's end, wherever that turns out to be.
        bool toEnd = false;
        // How far it has got (0..1), and how far each frame of this block takes it.
        double at = 0, step = 0;
    };

    static void audioCallback(void *self, unsigned char *stream, int len);
    void mix(float *out, int frames);
    void mixChunk(float *out, int frames);
    // The deck's chain after the ring: equaliser, volume, cross-fade.
    void shape(Deck &k, float *buf, int frames);
    double fadeGain(bool incoming, double at) const;
    // Output frames the outgoing deck's song has still to play, as far as they are
    // known now (*known: exactly, its decoder has reached the end); a block of
    // `block` frames is about to be mixed.
    double songLeft(const Deck &k, int block, bool *known) const;
    // Under the audio lock: a playing deck's next few milliseconds go out faded
    // to silence, before it stops, pauses, seeks or loads.
    void releaseLocked(Deck &k);
    // Under the audio lock: such a fade-out of either deck is still to be mixed.
    bool releasing() const;
    void post(Event e, int deck, int value, bool cutShort = false);
    void deliver(Event e, int deck, int value, uint32_t stamp, bool cutShort);
    bool ensureDevice();
    bool openDevice();
    int rate() const;
    void updateIdle();
    void rewind(Deck &k);
    void restage(Deck &k);
    void commitEqualiserSoon(int deck);
    void armFadePoint(Deck &k);
    void finishFadeLocked();
    // The open of a song on a worker, and what comes of it.
    struct Opened {
        std::unique_ptr<DeckSource> source;
        QString error;
    };
    void startOpen(platform::WorkerSlot &slot, const QString &path, std::function<void(Opened &)> done);
    // Counts the length of an opened song that does not state it; the deck takes it
    // wherever the song then stands.
    void startCount(int deck, const DeckSource &song, const QString &path);
    void opened(int deck, uint32_t serial, Opened &result);
    void loaded(int deck, uint32_t serial);
    void startWaitingFades();
    void playIfWaiting(int deck);
    void failLoad(int deck, const QString &reason);
    void openTookTooLong(int deck);
    static QString tooLongReason(int limitMs);
    void dropQueued(int deck);
    double fadeFrames(const Deck &k) const;
    double fadePointOf(const Deck &k) const;
    static double songRate(const Deck &k);
    double loadedMs(int deck, bool position) const;
    bool validSlot(int slot) const { return slot >= 0 && slot < SlotCount; }

    std::array<QList<playlist::Entry>, SlotCount> m_slots;
    QString m_saveError;
    int m_playerCount = 0;
    WId m_owner = 0;
    int m_positionUnit = 0;
    struct DeckSetup { int mark = 0; int fade = 0; bool spectrum = false; bool scope = false; };
    std::array<DeckSetup, 2> m_setup{};

    std::array<std::unique_ptr<Deck>, 2> m_decks;
    // Each deck's load as the user-interface thread sees it.
    struct Load {
        uint32_t serial = 0;          // Deck::loadSerial of the load under way
        QString path, error;
        QString endError, endPath;    // see EndError
        bool play = false;            // PlaySong came while it was opening
        bool fade = false;            // a fade into it waits
        bool fadeFromPaused = false;  // its outgoing deck was paused when it was asked for
        struct { int curve = 0, from = 0, to = 1; } fadeSetup;
        bool seek = false;
        double seekValue = 0;
        int seekUnit = 0;
        platform::WorkerSlot open, queued;
        uint32_t queueSerial = 0;
        QString queuedPath;           // what the queued slot opens
        QString queuedError;          // why its open failed (kept until it is loaded or dropped)
        bool queuedLoads = false;     // LoadSong took over the queued open
        // Counts of the lengths of its songs, by DeckSource::id; a load drops them.
        struct Count {
            uint64_t song = 0;
            platform::WorkerSlot slot;
        };
        std::list<Count> counts;
        QTimer *limit = nullptr, *queueLimit = nullptr;
    };
    std::array<Load, 2> m_loads;
    int m_openLimitMs = 10000;
    std::shared_ptr<std::atomic<bool>> m_holdCounts = std::make_shared<std::atomic<bool>>(false);
    int m_opensStarted = 0;
    Fade m_fade;                   // the callback's; changed elsewhere under the audio lock
    struct { int curve = 0, from = 0, to = 1; } m_fadeSetup;
    uint32_t m_device = 0;
    std::atomic<uint32_t> m_liveDevice{0};   // m_device, for the decode threads
    bool m_sdlAudio = false;
    bool m_silentDriver = false;   // SDL's dummy driver, opened by us alone
    int m_rate = 0;
    std::atomic<int64_t> m_framesOut{0};
    std::atomic<int64_t> m_callbackNs{0};
    std::atomic<int> m_blocksBeforeHold{-1};
    int m_idleCloseMs = 5000;
    QTimer *m_idle = nullptr;
    std::array<bool, 2> m_eqPending{};
    std::array<QPointer<ScopeView>, 2> m_views;
    friend class DeckSpectrum;
    friend class DeckOscilloscope;
    // The view of a deck inside a window, made when first asked for.
    void placeView(int deck, WId window);
    void viewChanged(int deck);
};
