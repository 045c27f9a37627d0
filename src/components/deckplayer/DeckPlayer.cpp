#include "deckplayer/DeckPlayer.h"

#include "deckplayer/AudioLock.h"
#include "deckplayer/Deck.h"
#include "deckplayer/ScopeView.h"

#include <QTimer>
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>

namespace {
bool validDeck(int deck) { return deck == 0 || deck == 1; }
} // namespace

// --- spectrum ---------------------------------------------------------------

DeckSpectrum::DeckSpectrum(DeckPlayer *owner) : QObject(owner), m_owner(owner) {}

void DeckSpectrum::CreateForPlayer(int deck, WId window)
{
    if (!validDeck(deck))
        return;
    m_decks[deck].window = window;
    m_owner->placeView(deck, window);
}
WId DeckSpectrum::window(int deck) const { return validDeck(deck) ? m_decks[deck].window : 0; }
void DeckSpectrum::SpectrumStyle(int deck, int style)
{
    if (validDeck(deck))
        m_decks[deck].style = style;
}
int DeckSpectrum::SpectrumStyle(int deck) const { return validDeck(deck) ? m_decks[deck].style : 0; }
void DeckSpectrum::LineColour(int deck, int colour)
{
    if (validDeck(deck)) {
        m_decks[deck].line = colour;
        m_owner->viewChanged(deck);
    }
}
void DeckSpectrum::BackColour(int deck, int colour)
{
    if (validDeck(deck)) {
        m_decks[deck].back = colour;
        m_owner->viewChanged(deck);
    }
}
void DeckSpectrum::PeakColour(int deck, int colour)
{
    if (validDeck(deck)) {
        m_decks[deck].peak = colour;
        m_owner->viewChanged(deck);
    }
}
int DeckSpectrum::LineColour(int deck) const { return validDeck(deck) ? m_decks[deck].line : 0; }
int DeckSpectrum::BackColour(int deck) const { return validDeck(deck) ? m_decks[deck].back : 0; }
int DeckSpectrum::PeakColour(int deck) const { return validDeck(deck) ? m_decks[deck].peak : 0; }
std::vector<float> DeckSpectrum::bars(int deck) const
{
    const ScopeView *v = m_owner->scopeView(deck);
    return v ? v->bars() : std::vector<float>();
}
std::vector<float> DeckSpectrum::peaks(int deck) const
{
    const ScopeView *v = m_owner->scopeView(deck);
    return v ? v->peaks() : std::vector<float>();
}

// --- oscilloscope -------------------------------------------------------------

DeckOscilloscope::DeckOscilloscope(DeckPlayer *owner) : QObject(owner), m_owner(owner) {}

void DeckOscilloscope::CreateForPlayer(int deck, WId window)
{
    if (!validDeck(deck))
        return;
    m_decks[deck].window = window;
    m_owner->placeView(deck, window);
}
WId DeckOscilloscope::window(int deck) const { return validDeck(deck) ? m_decks[deck].window : 0; }
void DeckOscilloscope::LineWidth(int deck, int width)
{
    if (validDeck(deck)) {
        m_decks[deck].width = qBound(1, width, 4);
        m_owner->viewChanged(deck);
    }
}
int DeckOscilloscope::LineWidth(int deck) const { return validDeck(deck) ? m_decks[deck].width : 1; }
void DeckOscilloscope::LineColour(int deck, int colour)
{
    if (validDeck(deck)) {
        m_decks[deck].line = colour;
        m_owner->viewChanged(deck);
    }
}
void DeckOscilloscope::BackColour(int deck, int colour)
{
    if (validDeck(deck)) {
        m_decks[deck].back = colour;
        m_owner->viewChanged(deck);
    }
}
int DeckOscilloscope::LineColour(int deck) const { return validDeck(deck) ? m_decks[deck].line : 0; }
int DeckOscilloscope::BackColour(int deck) const { return validDeck(deck) ? m_decks[deck].back : 0; }
std::vector<float> DeckOscilloscope::wave(int deck) const
{
    const ScopeView *v = m_owner->scopeView(deck);
    return v ? v->wave() : std::vector<float>();
}

// --- fader --------------------------------------------------------------------

DeckFader::DeckFader(DeckPlayer *owner) : QObject(owner), m_owner(owner) {}
void DeckFader::FaderEnabled(bool on) { m_enabled = on; }
void DeckFader::SetupFade(int curve, int fromDeck, int toDeck) { m_owner->setupFade(curve, fromDeck, toDeck); }
void DeckFader::StartFade() { m_owner->startFade(); }
void DeckFader::StopFade() { m_owner->stopFade(); }

// --- player -------------------------------------------------------------------

namespace {

// What the device is asked for; the rate may change to what the hardware wants.
constexpr int WantedRate = 44100;
// 46 ms a callback: a quarter of the audio thread's wake-ups at 512 frames,
// and still new sound for each of the spectrum's frames (every 50 ms).
constexpr int DeviceFrames = 2048;
// A read of a song's file out this long when its deck runs dry holds the sound
// back: the deck fades out instead of breaking off (the ring holds 740 ms).
constexpr int HeldByFileMs = 300;
// Decoded ahead by the deck's thread before a loaded deck reports, and before the
// sound goes on after a stop, a seek or a new speed on a deck not started yet.
constexpr int PrefillFrames = 8192;

float volumeGain(int volume)
{
    const float v = float(std::clamp(volume, 0, 100)) / 100.0f;
    return v * v * v;
}

bool sounding(int state) { return state == Deck::Playing || state == Deck::Paused; }

} // namespace

DeckPlayer::DeckPlayer(QObject *parent)
    : QObject(parent),
      Spectrum(new DeckSpectrum(this)),
      SpectrumView(Spectrum),
      Oscilloscope(new DeckOscilloscope(this)),
      AutoFader(new DeckFader(this))
{
    for (int d = 0; d < 2; ++d) {
        Deck &k = *(m_decks[size_t(d)] = std::make_unique<Deck>(d));
        k.device = &m_liveDevice;
        k.framesOut = &m_framesOut;
        k.prefillFrames = PrefillFrames;
        k.onLoaded = [this, d](uint32_t serial) {
            QMetaObject::invokeMethod(this, [this, d, serial] { loaded(d, serial); }, Qt::QueuedConnection);
        };
        Load &L = m_loads[size_t(d)];
        L.limit = new QTimer(this);
        L.limit->setSingleShot(true);
        connect(L.limit, &QTimer::timeout, this, [this, d] { openTookTooLong(d); });
        // A queued song that does not open in time is not waited for.
        L.queueLimit = new QTimer(this);
        L.queueLimit->setSingleShot(true);
        connect(L.queueLimit, &QTimer::timeout, this, [this, d] {
            Load &Q = m_loads[size_t(d)];
            Q.queued.cancel();
            if (std::exchange(Q.queuedLoads, false)) {
                failLoad(d, tooLongReason(Q.queueLimit->interval()));
                return;
            }
            // Loading it later waits for nothing: it fails at once.
            Q.queuedError = tooLongReason(Q.queueLimit->interval());
            playIfWaiting(d);
        });
    }
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] {
        for (const auto &k : m_decks) {
            const int s = k->state.load();
            if (s == Deck::Loaded || s == Deck::Opening || sounding(s))
                return;
        }
        closeDevice();
    });
}

DeckPlayer::~DeckPlayer()
{
    // The views live in the window's widgets; they read this player.
    for (auto &v : m_views)
        delete v.data();
    // The callback must be gone before the decks it reads.
    closeDevice();
}

void DeckPlayer::InitPlayers(int count, WId owner, int, int, int, int)
{
    m_playerCount = qBound(0, count, SlotCount);
    m_owner = owner;
}

void DeckPlayer::ConfigurePlayer(int deck, int mark, int fadeTenths)
{
    if (!validDeck(deck))
        return;
    m_setup[size_t(deck)].mark = mark;
    m_setup[size_t(deck)].fade = fadeTenths;
    Deck &k = *m_decks[size_t(deck)];
    AudioLock lock(m_device);
    k.mark = mark;
    k.fadeTenths = fadeTenths > 0 ? fadeTenths : 90;
}

int DeckPlayer::playerMark(int deck) const { return validDeck(deck) ? m_setup[size_t(deck)].mark : 0; }
int DeckPlayer::playerFadeValue(int deck) const { return validDeck(deck) ? m_setup[size_t(deck)].fade : 0; }
void DeckPlayer::setPositionUnit(int unit) { m_positionUnit = unit; }

void DeckPlayer::ShowSpectrum(int deck, bool on)
{
    if (validDeck(deck)) {
        m_setup[size_t(deck)].spectrum = on;
        viewChanged(deck);
    }
}
bool DeckPlayer::spectrumShown(int deck) const { return validDeck(deck) && m_setup[size_t(deck)].spectrum; }
void DeckPlayer::ShowOscilloscope(int deck, bool on)
{
    if (validDeck(deck)) {
        m_setup[size_t(deck)].scope = on;
        viewChanged(deck);
    }
}

void DeckPlayer::placeView(int deck, WId window)
{
    // One view a deck, in the window it was last given; the spectrum and the
    // oscilloscope take turns in it.
    QWidget *surface = window ? QWidget::find(window) : nullptr;
    ScopeView *v = m_views[size_t(deck)];
    if (v && v->parentWidget() == surface)
        return;
    delete v;
    m_views[size_t(deck)] = surface ? new ScopeView(this, deck, surface) : nullptr;
}

void DeckPlayer::viewChanged(int deck)
{
    if (ScopeView *v = m_views[size_t(deck)])
        v->settingsChanged();
}

ScopeView *DeckPlayer::scopeView(int deck) const { return validDeck(deck) ? m_views[size_t(deck)].data() : nullptr; }
bool DeckPlayer::oscilloscopeShown(int deck) const { return validDeck(deck) && m_setup[size_t(deck)].scope; }

// --- the device ---------------------------------------------------------------

bool DeckPlayer::openDevice()
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = DeviceFrames;
    want.callback = &DeckPlayer::audioCallback;
    want.userdata = this;
    // Once the decks decode at a rate, SDL converts for any later device.
    const int changes = m_rate > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (!m_device)
        return false;
    m_liveDevice.store(m_device);
    const bool rateChanged = m_rate != have.freq;
    m_rate = have.freq;
    m_framesOut.store(0);
    // Filters are designed for a rate: the device's may differ from the one asked for.
    if (rateChanged)
        for (const auto &k : m_decks)
            k->equaliser.commit(m_rate);
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

bool DeckPlayer::ensureDevice()
{
    if (m_device)
        return true;
    if (!m_sdlAudio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        m_sdlAudio = true;
    if (m_sdlAudio && openDevice())
        return true;
    // No sound device here: the silent driver keeps the songs' time, so the
    // player and continuous play still work.
    if (SDL_AudioInit("dummy") != 0)
        return false;
    m_silentDriver = !m_sdlAudio;
    return openDevice();
}

void DeckPlayer::closeDevice()
{
    m_idle->stop();
    if (m_device) {
        {
            // No decode thread may hold the device's lock while it goes.
            std::scoped_lock both(m_decks[0]->lock, m_decks[1]->lock);
            m_liveDevice.store(0);
        }
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_sdlAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    else if (m_silentDriver)
        SDL_AudioQuit();
    m_sdlAudio = m_silentDriver = false;
}

void DeckPlayer::updateIdle()
{
    bool busy = false;
    for (const auto &k : m_decks) {
        const int s = k->state.load();
        busy = busy || s == Deck::Loaded || s == Deck::Opening || sounding(s);
    }
    if (busy || !m_device)
        m_idle->stop();
    else if (!m_idle->isActive())
        m_idle->start(m_idleCloseMs);
}

void DeckPlayer::audioCallback(void *self, unsigned char *stream, int len)
{
    auto *p = static_cast<DeckPlayer *>(self);
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    p->mix(reinterpret_cast<float *>(stream), len / int(2 * sizeof(float)));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    p->m_callbackNs.fetch_add((b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec), std::memory_order_relaxed);
}

void DeckPlayer::mix(float *out, int frames)
{
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    int left = m_blocksBeforeHold.load(std::memory_order_acquire);
    if (left == 0)
        return;
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, Deck::MaxChunk);
        mixChunk(out + size_t(done) * 2, n);
        done += n;
    }
    while (left > 0 && !m_blocksBeforeHold.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel))
        ;
}

void DeckPlayer::holdOutput(int afterBlocks) { m_blocksBeforeHold.store(std::max(afterBlocks, -1)); }
bool DeckPlayer::outputHeld() const { return m_blocksBeforeHold.load() == 0; }

int DeckPlayer::rate() const { return m_rate > 0 ? m_rate : WantedRate; }
double DeckPlayer::fadeFrames(const Deck &k) const { return k.fadeTenths / 10.0 * rate(); }

void DeckPlayer::mixChunk(float *out, int n)
{
    const int64_t outAt = m_framesOut.load(std::memory_order_relaxed);
    Fade &fd = m_fade;
    if (fd.active && !fd.startedSent) {
        fd.startedSent = true;
        post(Event::FadeStarted, -1, 0);
    }
    bool fadeReached = false;
    if (fd.active) {
        // The rest of the fade over the frames it has left, as known now: its end
        // moves with the outgoing song's, never with a jump in the gains.
        bool songEnds = false;
        const double song = songLeft(*m_decks[size_t(fd.from)], n, &songEnds);
        const double own = fd.toEnd ? HUGE_VAL : fd.length - fd.done;
        const double left = std::min(own, song);
        // Never before the song's last frame while the decoder has not reached it.
        fadeReached = own <= n || (songEnds && song <= n);
        fd.step = left > 0 ? (1.0 - fd.at) / left : 1.0;
    }
    std::array<bool, 2> over{false, false};
    for (int d = 0; d < 2; ++d) {
        Deck &k = *m_decks[size_t(d)];
        // The faded end of what the deck played before a pause, stop or seek.
        if (k.releaseAt < k.releaseCount) {
            const int m = std::min(n, k.releaseCount - k.releaseAt);
            const float *r = k.release.data() + size_t(k.releaseAt) * 2;
            for (int i = 0; i < m * 2; ++i)
                out[i] += r[i];
            k.releaseAt += m;
        }
        if (k.state.load(std::memory_order_relaxed) != Deck::Playing || k.held.load(std::memory_order_acquire))
            continue;
        float *buf = k.scratch.data();
        int got;
        const int toNext = k.ring.framesToSongStart();
        if (toNext < n) {
            got = k.ring.read(buf, toNext);
            if (fd.active && d == fd.from) {
                // A deck that fades out ends with its song.
                over[size_t(d)] = true;
            } else {
                // The queued song follows in the same block: no gap, nothing lost.
                const int ended = k.playingSerial.fetch_add(1);
                k.length.store(k.nextLength.load());
                k.stamp.fetch_add(1);
                k.fadePointArmed = true;
                post(Event::Done, d, d, k.cutSerial.load() == ended);
                post(Event::Playing, d, 0);
                got += k.ring.read(buf + size_t(got) * 2, n - got);
            }
        } else {
            got = k.ring.read(buf, n);
        }
        if (got < n) {
            if (over[size_t(d)] || (k.ended.load(std::memory_order_acquire) && k.ring.available() == 0))
                over[size_t(d)] = true;
            else
                k.noteUnderrun(outAt + got, n - got);
            std::fill(buf + size_t(got) * 2, buf + size_t(n) * 2, 0.0f);
        }
        // The ring runs dry with this block while a read of the song's file has been
        // out for longer than a decoder merely late on a busy machine could take.
        bool heldByFile = false;
        if (k.ring.available() < Deck::EdgeFrames && !over[size_t(d)] && !k.ended.load(std::memory_order_relaxed)) {
            const int64_t since = k.waitingOnFile.load(std::memory_order_relaxed);
            heldByFile = since != 0
                         && std::chrono::steady_clock::now().time_since_epoch() - std::chrono::nanoseconds(since)
                                > std::chrono::milliseconds(HeldByFileMs);
        }
        if (!k.ended.load(std::memory_order_relaxed) && k.ring.space() >= k.ring.capacity() / 2)
            k.wake();
        k.position.store(k.ring.songPosition(), std::memory_order_relaxed);
        shape(k, buf, got);
        // Back in after a resume or a seek: up from silence over a few milliseconds.
        for (int i = 0; i < got && k.edgeLeft > 0; ++i) {
            const int step = Deck::EdgeFrames - --k.edgeLeft;
            k.edgeGain = k.edgeLeft == 0 ? 1.0f
                                         : k.edgeFrom + (1.0f - k.edgeFrom) * float(step) / float(Deck::EdgeFrames);
            buf[i * 2] *= k.edgeGain;
            buf[i * 2 + 1] *= k.edgeGain;
        }
        if (heldByFile) {
            // The song's file keeps its next samples back (a read that has not
            // answered): what came fades out instead of breaking off, and the
            // sound rises again when they come.
            const int m = std::min(got, int(Deck::EdgeFrames));
            for (int i = 0; i < m; ++i) {
                const float g = k.edgeGain * float(m - 1 - i) / float(m);
                buf[(got - m + i) * 2] *= g;
                buf[(got - m + i) * 2 + 1] *= g;
            }
            k.riseFrom(0.0f);
        }
        k.tap.write(buf, n);
        for (int i = 0; i < n * 2; ++i)
            out[i] += buf[i];

        // The fade point from the length known now (exact once the decoder
        // found the end, so a file that overstated it still fades in time).
        // A song whose file stopped answering has no sound left to mix from: it
        // ends (SongDone) instead, with its reason.
        if (k.fadePointArmed && k.position.load(std::memory_order_relaxed) >= fadePointOf(k)
            && k.cutSerial.load(std::memory_order_relaxed) != k.playingSerial.load(std::memory_order_relaxed)) {
            k.fadePointArmed = false;
            post(Event::FadePoint, d, k.mark);
        }
        if (over[size_t(d)] && !(fd.active && d == fd.from)) {
            k.state.store(Deck::Done);
            post(Event::Done, d, d, k.cutSerial.load() == k.playingSerial.load());
        }
    }
    if (fd.active) {
        fd.done += n;
        fd.at = std::min(1.0, fd.at + fd.step * n);
        Deck &f = *m_decks[size_t(fd.from)];
        if (fadeReached || over[size_t(fd.from)] || f.state.load() != Deck::Playing) {
            if (sounding(f.state.load()))
                f.state.store(Deck::Stopped);
            fd.active = false;
            post(Event::FadeDone, -1, 0);
        }
    }
    m_framesOut.store(outAt + n, std::memory_order_relaxed);
}

void DeckPlayer::shape(Deck &k, float *buf, int got)
{
    k.equaliser.process(buf, got);
    // Volume, moved across the block when it changed so it never clicks.
    const float target = k.gain.load(std::memory_order_relaxed);
    const float from = k.appliedGain;
    if (got > 0) {
        if (from == target) {
            if (target != 1.0f)
                for (int i = 0; i < got * 2; ++i)
                    buf[i] *= target;
        } else {
            for (int i = 0; i < got; ++i) {
                const float g = from + (target - from) * float(i + 1) / float(got);
                buf[i * 2] *= g;
                buf[i * 2 + 1] *= g;
            }
        }
        k.appliedGain = target;
    }
    const Fade &fd = m_fade;
    if (fd.active && (k.index == fd.from || k.index == fd.to))
        for (int i = 0; i < got; ++i) {
            const float g = float(fadeGain(k.index == fd.to, fd.at + fd.step * i));
            buf[i * 2] *= g;
            buf[i * 2 + 1] *= g;
        }
}

double DeckPlayer::songLeft(const Deck &k, int block, bool *known) const
{
    // Exact once the decoder has put the song's last frame in the ring. Before,
    // the length known (a guess for a song whose file does not state it), but
    // never short of what is decoded: the end lies beyond that.
    const int ready = k.ring.available();
    *known = k.ended.load(std::memory_order_acquire);
    if (*known)
        return std::min(ready, k.ring.framesToSongStart());
    const double len = k.length.load(std::memory_order_relaxed);
    const double guess = len > 0 ? (len - k.ring.songPosition()) / songRate(k) : 0.0;
    const double decoded = double(ready) + block;
    // Past the guess (or none): the end lies further on, how far is not known yet.
    return guess > decoded ? guess : decoded + k.ring.capacity();
}

double DeckPlayer::fadeGain(bool incoming, double x) const
{
    if (x >= 1)
        return incoming ? 1.0 : 0.0;
    if (m_fade.curve == 0)
        return incoming ? std::sin(x * M_PI / 2) : std::cos(x * M_PI / 2);
    return incoming ? x : 1.0 - x;
}

void DeckPlayer::releaseLocked(Deck &k)
{
    // What the deck would play next goes out faded to silence, so the wave is
    // not cut in one sample; the deck is then free to stop, pause or move.
    if (k.state.load() != Deck::Playing || k.held.load() || !m_device)
        return;
    float *buf = k.release.data();
    const int got = k.ring.read(buf, Deck::EdgeFrames);
    // Fewer frames ready than the fade needs: the decoder was behind, and the
    // fade ends where the ring ran dry; logged as a hold-up there, of no
    // length: no silence goes out for it (what follows the release is mixed
    // from the same frame on as the release, not after it).
    if (got < Deck::EdgeFrames && !k.ended.load())
        k.noteUnderrun(m_framesOut.load(std::memory_order_relaxed) + got, 0);
    k.position.store(k.ring.songPosition());
    shape(k, buf, got);
    // Down to a silent last frame.
    const float from = k.edgeGain;
    for (int i = 0; i < got; ++i) {
        const float g = from * float(got - 1 - i) / float(got);
        buf[i * 2] *= g;
        buf[i * 2 + 1] *= g;
    }
    k.releaseAt = 0;
    k.releaseCount = got;
    k.edgeGain = 0.0f;
    k.edgeLeft = 0;
}

bool DeckPlayer::releasing() const
{
    for (const auto &k : m_decks)
        if (k->releaseAt < k->releaseCount)
            return true;
    return false;
}

// --- events -------------------------------------------------------------------

void DeckPlayer::post(Event e, int deck, int value, bool cutShort)
{
    const uint32_t stamp = deck >= 0 ? m_decks[size_t(deck)]->stamp.load() : 0;
    QMetaObject::invokeMethod(
        this, [this, e, deck, value, stamp, cutShort] { deliver(e, deck, value, stamp, cutShort); },
        Qt::QueuedConnection);
}

void DeckPlayer::deliver(Event e, int deck, int value, uint32_t stamp, bool cutShort)
{
    if (deck >= 0 && stamp != m_decks[size_t(deck)]->stamp.load())
        return;
    if (e == Event::Done) {
        // Why the song that ended now ended before its end, for SongDone's handler.
        Load &L = m_loads[size_t(deck)];
        L.endError.clear();
        L.endPath.clear();
        if (cutShort) {
            Deck &k = *m_decks[size_t(deck)];
            std::lock_guard g(k.lock);
            L.endError = k.cutWhy;
            L.endPath = k.cutPath;
        }
    }
    updateIdle();
    switch (e) {
    case Event::Playing: emit SongPlaying(deck); break;
    case Event::Stopped: emit SongStopped(deck); break;
    case Event::Done: emit SongDone(value); break;
    case Event::ActiveChanged: emit ActivePlayerChanged(deck); break;
    case Event::FadePoint: emit FadePointReached(0, value); break;
    case Event::MixStarted: emit MixStarted(value); break;
    case Event::FadeStarted: emit CrossFadeStarted(value); break;
    case Event::FadeDone: emit CrossFadeDone(value); break;
    }
}

// --- decks --------------------------------------------------------------------

void DeckPlayer::armFadePoint(Deck &k) { k.fadePointArmed = true; }

double DeckPlayer::songRate(const Deck &k) { return TempoPitchStage::tempoFactor(k.tempoPitch.tempo()); }

double DeckPlayer::fadePointOf(const Deck &k) const
{
    // The fade runs in output frames; at another tempo the song moves that
    // many times faster through them.
    const double len = k.length.load(std::memory_order_relaxed);
    return len > 0 ? std::max(len - fadeFrames(k) * songRate(k), len / 2) : HUGE_VAL;
}

void DeckPlayer::finishFadeLocked()
{
    if (!m_fade.active)
        return;
    if (!m_fade.startedSent)
        post(Event::FadeStarted, -1, 0);
    Deck &f = *m_decks[size_t(m_fade.from)];
    Deck &t = *m_decks[size_t(m_fade.to)];
    // The outgoing deck fades out from where the fade had it, the incoming one
    // rises from there to its full level.
    releaseLocked(f);
    t.riseFrom(std::min(t.edgeGain, float(fadeGain(true, m_fade.at))));
    if (sounding(f.state.load()))
        f.state.store(Deck::Stopped);
    m_fade.active = false;
    post(Event::FadeDone, -1, 0);
}

void DeckPlayer::startOpen(platform::WorkerSlot &slot, const QString &path, std::function<void(Opened &)> done)
{
    ++m_opensStarted;
    auto result = std::make_shared<Opened>();
    const int outRate = rate();
    const int readLimit = m_openLimitMs;
    slot.start(
        this,
        [result, path, outRate, readLimit](const platform::Worker &w) {
            auto song = std::make_unique<DeckSource>();
            if (song->open(path, outRate, &w.cancelFlag())) {
                // Its reads while it plays are given as long as its open was.
                song->readAside(readLimit);
                result->source = std::move(song);
            } else {
                result->error = song->openError();
            }
        },
        [result, done = std::move(done)] { done(*result); });
}

void DeckPlayer::startCount(int deck, const DeckSource &song, const QString &path)
{
    Load &L = m_loads[size_t(deck)];
    L.counts.remove_if([](const Load::Count &c) { return !c.slot.busy(); });
    Load::Count &c = L.counts.emplace_back();
    c.song = song.id();
    auto frames = std::make_shared<int64_t>(0);
    const int outRate = song.outRate();
    c.slot.start(
        this,
        [frames, path, outRate, hold = m_holdCounts](const platform::Worker &w) {
            while (hold->load() && !w.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *frames = DeckSource::countFrames(path, outRate, &w.cancelFlag());
        },
        [this, deck, id = c.song, frames] {
            Deck &k = *m_decks[size_t(deck)];
            {
                std::lock_guard g(k.lock);
                k.lengthCounted(id, *frames);
            }
            m_loads[size_t(deck)].counts.remove_if([id](const Load::Count &c) { return c.song == id; });
        });
}

bool DeckPlayer::isCounting(int deck) const
{
    if (!validDeck(deck))
        return false;
    const auto &counts = m_loads[size_t(deck)].counts;
    return std::any_of(counts.begin(), counts.end(), [](const Load::Count &c) { return c.slot.busy(); });
}

void DeckPlayer::LoadSong(int deck, const QString &path)
{
    if (!validDeck(deck))
        return;
    ensureDevice();
    Deck &k = *m_decks[size_t(deck)];
    Load &L = m_loads[size_t(deck)];
    k.startThread();
    L.open.cancel();
    // The song queued after the one that ended, still opening: it loads once
    // open, within the limit that began with it, instead of starting over. One
    // whose open already failed fails again at once, with its own reason.
    const bool asQueued = L.queuedPath == path && !L.queuedLoads && !sounding(k.state.load());
    const bool takeQueued = asQueued && L.queued.busy();
    const QString failedBefore = asQueued && !takeQueued ? L.queuedError : QString();
    if (!takeQueued) {
        L.queued.cancel();
        L.queueLimit->stop();
        L.queuedLoads = false;
        L.queuedPath.clear();
        L.queuedError.clear();
    }
    L.limit->stop();
    {
        // Under the deck's lock, so that the load before cannot turn the deck
        // Loaded between the two.
        auto g = k.take();
        {
            AudioLock lock(m_device);
            if (m_fade.active && (m_fade.from == deck || m_fade.to == deck))
                finishFadeLocked();
            releaseLocked(k);
            k.state.store(Deck::Opening);
            k.stamp.fetch_add(1);
            k.fadePointArmed = false;
        }
        k.unload();
        L.serial = k.loadSerial.load();
    }
    L.path = path;
    L.error.clear();
    L.endError.clear();
    L.endPath.clear();
    L.play = L.fade = L.seek = false;
    L.counts.clear();
    if (takeQueued) {
        L.queuedLoads = true;
        updateIdle();
        return;
    }
    if (!failedBefore.isEmpty()) {
        failLoad(deck, failedBefore);
        return;
    }
    const uint32_t serial = L.serial;
    startOpen(L.open, path, [this, deck, serial](Opened &r) { opened(deck, serial, r); });
    if (m_openLimitMs >= 0)
        L.limit->start(m_openLimitMs);
    updateIdle();
}

void DeckPlayer::opened(int deck, uint32_t serial, Opened &result)
{
    Load &L = m_loads[size_t(deck)];
    if (serial != L.serial)
        return;
    L.limit->stop();
    if (!result.source) {
        failLoad(deck, result.error);
        return;
    }
    Deck &k = *m_decks[size_t(deck)];
    {
        auto g = k.take();
        if (k.loadSerial.load() != serial)
            return;
        if (!result.source->lengthStated())
            startCount(deck, *result.source, L.path);
        k.adopt(std::move(result.source), L.path);
    }
    // The deck's own thread decodes the song's start, then reports.
    k.wake();
}

void DeckPlayer::loaded(int deck, uint32_t serial)
{
    Load &L = m_loads[size_t(deck)];
    Deck &k = *m_decks[size_t(deck)];
    if (serial != L.serial || k.state.load() != Deck::Loaded)
        return;
    updateIdle();
    if (L.seek) {
        L.seek = false;
        const int unit = std::exchange(m_positionUnit, L.seekUnit);
        DeckPlayer::SeekSong(deck, L.seekValue);
        m_positionUnit = unit;
    }
    playIfWaiting(deck);
    startWaitingFades();
}

void DeckPlayer::playIfWaiting(int deck)
{
    // A PlaySong that waited starts the deck once its song is open, and once a
    // song queued before it is in place (so it follows without a gap); a fade
    // into the deck starts it instead.
    Load &L = m_loads[size_t(deck)];
    if (!L.play || L.fade || L.queued.busy() || m_decks[size_t(deck)]->state.load() != Deck::Loaded)
        return;
    L.play = false;
    DeckPlayer::PlaySong(deck);
}

void DeckPlayer::startWaitingFades()
{
    // A fade waits for both its songs, so it finds the decks as they were
    // asked to be (the outgoing one playing), whichever open ended first.
    for (int t = 0; t < 2; ++t) {
        Load &L = m_loads[size_t(t)];
        if (!L.fade || isOpening(t) || isOpening(L.fadeSetup.from))
            continue;
        // The outgoing deck paused while the fade waited: the fade waits on
        // until it is resumed. A song that failed is reported at once.
        if (!L.fadeFromPaused && m_decks[size_t(L.fadeSetup.from)]->state.load() == Deck::Paused
            && m_decks[size_t(t)]->state.load() == Deck::Loaded)
            continue;
        L.fade = false;
        m_fadeSetup.curve = L.fadeSetup.curve;
        m_fadeSetup.from = L.fadeSetup.from;
        m_fadeSetup.to = L.fadeSetup.to;
        DeckPlayer::startFade();
    }
}

void DeckPlayer::failLoad(int deck, const QString &reason)
{
    Load &L = m_loads[size_t(deck)];
    Deck &k = *m_decks[size_t(deck)];
    L.error = reason.isEmpty() ? QStringLiteral("the file cannot be read") : reason;
    {
        AudioLock lock(m_device);
        if (k.state.load() == Deck::Opening)
            k.state.store(Deck::Failed);
    }
    L.seek = false;
    // A fade into it finds it failed and reports it done (the outgoing song
    // asks again); a fade out of it goes on without it.
    if (std::exchange(L.play, false) && !L.fade)
        post(Event::Done, deck, deck);
    startWaitingFades();
    updateIdle();
}

void DeckPlayer::openTookTooLong(int deck)
{
    Load &L = m_loads[size_t(deck)];
    if (!L.open.busy())
        return;
    L.open.cancel();
    failLoad(deck, tooLongReason(L.limit->interval()));
}

QString DeckPlayer::tooLongReason(int limitMs)
{
    // The limit the open began with, whatever the limit is now.
    return QStringLiteral("it did not open within %1 seconds").arg(limitMs / 1000.0);
}

bool DeckPlayer::isOpening(int deck) const
{
    return validDeck(deck) && m_decks[size_t(deck)]->state.load() == Deck::Opening;
}

QString DeckPlayer::LoadError(int deck) const { return validDeck(deck) ? m_loads[size_t(deck)].error : QString(); }
QString DeckPlayer::LoadPath(int deck) const { return validDeck(deck) ? m_loads[size_t(deck)].path : QString(); }
QString DeckPlayer::EndError(int deck) const { return validDeck(deck) ? m_loads[size_t(deck)].endError : QString(); }
QString DeckPlayer::EndPath(int deck) const { return validDeck(deck) ? m_loads[size_t(deck)].endPath : QString(); }

void DeckPlayer::rewind(Deck &k)
{
    float rise = 1.0f;
    {
        AudioLock lock(m_device);
        k.held.store(true);
        // A sound stopped just now still fading out: the start rises as it falls.
        if (releasing())
            rise = 0.0f;
    }
    k.restartSoon(0, rise, true);
}

void DeckPlayer::PlaySong(int deck)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    const int s = k.state.load();
    if (s == Deck::Opening) {
        m_loads[size_t(deck)].play = true;
        return;
    }
    if (s == Deck::Empty || s == Deck::Failed) {
        post(Event::Done, deck, deck);
        return;
    }
    if (s == Deck::Playing)
        return;
    ensureDevice();
    if (s == Deck::Stopped || s == Deck::Done)
        rewind(k);
    {
        AudioLock lock(m_device);
        if (s != Deck::Paused) {
            k.appliedGain = k.gain.load();
            // A sound stopped just now still fading out: the song's start
            // rises as it falls instead of adding to it.
            if (releasing())
                k.riseFrom(0.0f);
        } else {
            k.riseFrom(k.edgeGain);
        }
        k.state.store(Deck::Playing);
        post(Event::Playing, deck, 0);
    }
    k.wake();
    updateIdle();
}

void DeckPlayer::StopSong(int deck)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    Load &L = m_loads[size_t(deck)];
    L.play = L.fade = L.seek = false;
    if (k.state.load() == Deck::Opening) {
        // The open is given up; the deck holds nothing.
        L.open.cancel();
        L.queued.cancel();
        L.queuedLoads = false;
        L.limit->stop();
        L.counts.clear();
        {
            auto g = k.take();
            k.unload();
            L.serial = k.loadSerial.load();
        }
        AudioLock lock(m_device);
        k.state.store(Deck::Empty);
        k.stamp.fetch_add(1);
    }
    dropQueued(deck);
    {
        AudioLock lock(m_device);
        const int s = k.state.load();
        if (m_fade.active && (m_fade.from == deck || m_fade.to == deck))
            finishFadeLocked();
        releaseLocked(k);
        if (s == Deck::Loaded || s == Deck::Done || sounding(s))
            k.state.store(Deck::Stopped);
        k.stamp.fetch_add(1);
        if (sounding(s))
            post(Event::Stopped, deck, 0);
    }
    updateIdle();
}

void DeckPlayer::PauseSong(int deck)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    AudioLock lock(m_device);
    if (k.state.load() == Deck::Playing) {
        releaseLocked(k);
        k.state.store(Deck::Paused);
    }
}

void DeckPlayer::ResumeSong(int deck)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    ensureDevice();
    {
        AudioLock lock(m_device);
        if (k.state.load() != Deck::Paused)
            return;
        k.riseFrom(k.edgeGain);
        k.state.store(Deck::Playing);
    }
    startWaitingFades();
}

void DeckPlayer::SeekSong(int deck, double value)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    const int s = k.state.load();
    if (s == Deck::Opening) {
        Load &L = m_loads[size_t(deck)];
        L.seek = true;
        L.seekValue = value;
        L.seekUnit = m_positionUnit;
        return;
    }
    if (s != Deck::Loaded && !sounding(s))
        return;
    const double len = k.length.load();
    double frame = m_positionUnit == 4 ? len * value / 100.0 : value * rate() / 1000.0;
    frame = std::max(0.0, len > 0 ? std::min(frame, len) : frame);
    float rise = 1.0f;
    {
        AudioLock lock(m_device);
        const bool wasSounding = k.state.load() == Deck::Playing && !k.held.load();
        releaseLocked(k);
        k.held.store(true);
        // Into the middle of the wave, or to the start while the sound before
        // fades out: up from silence. A song's own start after silence as it is.
        rise = frame >= 1 || wasSounding || releasing() ? 0.0f : 1.0f;
    }
    // The deck's thread reads the song there: the window never waits on its file.
    k.restartSoon(std::llround(frame), rise, false);
}

void DeckPlayer::QueueSong(int deck, const QString &path, float tempo, int pitch)
{
    if (!validDeck(deck) || !std::isfinite(tempo))
        return;
    Deck &k = *m_decks[size_t(deck)];
    Load &L = m_loads[size_t(deck)];
    if (L.queuedLoads)
        return; // the deck is loading it; nothing is queued behind it
    L.queued.cancel();
    L.queueLimit->stop();
    const uint32_t serial = ++L.queueSerial;
    if (path.isEmpty()) {
        dropQueued(deck);
        return;
    }
    L.queuedPath = path;
    L.queuedError.clear();
    {
        // What was queued before goes now, not once this one is open.
        std::lock_guard g(k.lock);
        k.forgetQueued();
    }
    // Opened now, while the song before plays; handed to the deck once open.
    startOpen(L.queued, path, [this, deck, serial, path, tempo, pitch](Opened &r) {
        Load &Q = m_loads[size_t(deck)];
        if (serial != Q.queueSerial)
            return;
        Q.queueLimit->stop();
        if (std::exchange(Q.queuedLoads, false)) {
            opened(deck, Q.serial, r);
            return;
        }
        if (!r.source)
            Q.queuedError = r.error.isEmpty() ? QStringLiteral("the file cannot be read") : r.error;
        if (r.source) {
            if (!r.source->lengthStated())
                startCount(deck, *r.source, path);
            Deck &d = *m_decks[size_t(deck)];
            {
                std::lock_guard g(d.lock);
                d.queueNext(path, tempo, pitch, std::move(r.source));
            }
            d.wake();
        }
        playIfWaiting(deck);
    });
    if (m_openLimitMs >= 0)
        L.queueLimit->start(m_openLimitMs);
}

void DeckPlayer::dropQueued(int deck)
{
    Load &L = m_loads[size_t(deck)];
    if (L.queuedLoads)
        return; // not queued any more: the deck's own load
    L.queued.cancel();
    L.queueLimit->stop();
    ++L.queueSerial;
    L.queuedPath.clear();
    L.queuedError.clear();
    Deck &k = *m_decks[size_t(deck)];
    std::lock_guard g(k.lock);
    k.queueNext(QString(), 0, 0);
}

QString DeckPlayer::SongPath(int deck) const
{
    if (!validDeck(deck))
        return {};
    Deck &k = *m_decks[size_t(deck)];
    const int s = k.state.load();
    if (s == Deck::Empty || s == Deck::Failed || s == Deck::Opening)
        return {};
    std::lock_guard g(k.lock);
    return k.playingPath();
}

int DeckPlayer::PlayerStatus(int deck) const
{
    if (!validDeck(deck))
        return StatusIdle;
    const int s = m_decks[size_t(deck)]->state.load();
    return s == Deck::Playing ? StatusPlaying : s == Deck::Paused ? StatusPaused : StatusIdle;
}

double DeckPlayer::loadedMs(int deck, bool position) const
{
    if (!validDeck(deck))
        return 0;
    const Deck &k = *m_decks[size_t(deck)];
    const int s = k.state.load();
    if (s == Deck::Empty || s == Deck::Failed || s == Deck::Opening)
        return 0;
    return (position ? k.position.load() : k.length.load()) * 1000.0 / rate();
}

double DeckPlayer::lengthMs(int deck) const { return loadedMs(deck, false); }
double DeckPlayer::positionMs(int deck) const { return loadedMs(deck, true); }

double DeckPlayer::fadePointMs(int deck) const
{
    if (lengthMs(deck) <= 0)
        return -1;
    return fadePointOf(*m_decks[size_t(deck)]) * 1000.0 / rate();
}

QString DeckPlayer::DurationText(int deck) const
{
    if (!validDeck(deck))
        return {};
    const int s = m_decks[size_t(deck)]->state.load();
    if (s == Deck::Empty || s == Deck::Failed || s == Deck::Opening)
        return {};
    const qint64 seconds = qint64(lengthMs(deck) / 1000.0 + 0.5);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int DeckPlayer::PositionMinutes(int deck) const { return int(positionMs(deck) / 1000.0) / 60; }
int DeckPlayer::PositionSeconds(int deck) const { return int(positionMs(deck) / 1000.0) % 60; }

int DeckPlayer::PositionPercent(int deck) const
{
    const double len = lengthMs(deck);
    if (len <= 0)
        return 0;
    return std::clamp(int(positionMs(deck) * 100.0 / len), 0, 100);
}

void DeckPlayer::SetPlayerVolume(int deck, int volume)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    volume = std::clamp(volume, 0, 100);
    k.volume.store(volume);
    k.gain.store(volumeGain(volume));
}

int DeckPlayer::PlayerVolume(int deck) const { return validDeck(deck) ? m_decks[size_t(deck)]->volume.load() : 0; }

void DeckPlayer::restage(Deck &k)
{
    // A deck that has not started yet decodes its start again with the new
    // speed and pitch, so the song never begins with the previous song's; one
    // that plays stretches again what it has queued.
    const int s = k.state.load();
    if (sounding(s))
        k.restretchSoon();
    if (s != Deck::Loaded)
        return;
    {
        AudioLock lock(m_device);
        k.held.store(true);
    }
    k.restartSoon(std::llround(k.position.load()), -1.0f, false);
}

void DeckPlayer::SetTempo(int deck, float tempo)
{
    if (!validDeck(deck) || !std::isfinite(tempo))
        return;
    Deck &k = *m_decks[size_t(deck)];
    if (k.tempoPitch.tempo() == tempo)
        return;
    k.tempoPitch.setTempo(tempo);
    restage(k);
}

void DeckPlayer::SetPitch(int deck, int pitch)
{
    if (!validDeck(deck))
        return;
    Deck &k = *m_decks[size_t(deck)];
    if (k.tempoPitch.pitch() == pitch)
        return;
    k.tempoPitch.setPitch(pitch);
    restage(k);
}

float DeckPlayer::Tempo(int deck) const { return validDeck(deck) ? m_decks[size_t(deck)]->tempoPitch.tempo() : 0; }
int DeckPlayer::Pitch(int deck) const { return validDeck(deck) ? m_decks[size_t(deck)]->tempoPitch.pitch() : 0; }

void DeckPlayer::SetEqualizerBand(int deck, int band, int frequency, int boost, int enable)
{
    if (validDeck(deck) && m_decks[size_t(deck)]->equaliser.setBand(band, frequency, boost, enable != 0))
        commitEqualiserSoon(deck);
}

void DeckPlayer::SetEqualizerValue(int deck, int band, int gain)
{
    if (validDeck(deck) && m_decks[size_t(deck)]->equaliser.setValue(band, gain))
        commitEqualiserSoon(deck);
}

void DeckPlayer::commitEqualiserSoon(int deck)
{
    // The window sends a whole equaliser in one go: the filters are designed
    // once it is done, when the user-interface thread is free again.
    if (m_eqPending[size_t(deck)])
        return;
    m_eqPending[size_t(deck)] = true;
    QMetaObject::invokeMethod(
        this,
        [this, deck] {
            m_eqPending[size_t(deck)] = false;
            m_decks[size_t(deck)]->equaliser.commit(rate());
        },
        Qt::QueuedConnection);
}

const EqualiserStage *DeckPlayer::equaliser(int deck) const
{
    return validDeck(deck) ? &m_decks[size_t(deck)]->equaliser : nullptr;
}

const ScopeTap *DeckPlayer::scopeTap(int deck) const { return validDeck(deck) ? &m_decks[size_t(deck)]->tap : nullptr; }

bool DeckPlayer::changePending(int deck) const { return validDeck(deck) && m_decks[size_t(deck)]->restretchPending(); }
int64_t DeckPlayer::changeTakenAt(int deck) const { return validDeck(deck) ? m_decks[size_t(deck)]->restretchedAt() : -1; }
int64_t DeckPlayer::lateJoinFrames(int deck) const { return validDeck(deck) ? m_decks[size_t(deck)]->lateJoin.load() : 0; }

int64_t DeckPlayer::underrunFrames(int deck) const
{
    return validDeck(deck) ? m_decks[size_t(deck)]->underrunFrames.load(std::memory_order_relaxed) : 0;
}

QList<DeckPlayer::Underrun> DeckPlayer::underruns(int deck) const
{
    QList<Underrun> out;
    if (!validDeck(deck))
        return out;
    const Deck &k = *m_decks[size_t(deck)];
    const int n = std::min(k.underrunCount.load(std::memory_order_acquire), Deck::UnderrunLog);
    for (int i = 0; i < n; ++i)
        out.append({k.underruns[size_t(i)].at, k.underruns[size_t(i)].frames.load(std::memory_order_acquire)});
    return out;
}

// --- the fader ------------------------------------------------------------------

void DeckPlayer::setupFade(int curve, int fromDeck, int toDeck)
{
    m_fadeSetup.curve = curve;
    m_fadeSetup.from = fromDeck;
    m_fadeSetup.to = toDeck;
}

bool DeckPlayer::isFading() const
{
    AudioLock lock(m_device);
    return m_fade.active;
}

void DeckPlayer::startFade()
{
    const int from = m_fadeSetup.from, to = m_fadeSetup.to;
    if (!validDeck(from) || !validDeck(to) || from == to)
        return;
    Deck &f = *m_decks[size_t(from)];
    Deck &t = *m_decks[size_t(to)];
    {
        AudioLock lock(m_device);
        finishFadeLocked();
        const int ts = t.state.load();
        if (ts == Deck::Opening || f.state.load() == Deck::Opening) {
            // A song is still being opened: the fade starts once both are.
            Load &L = m_loads[size_t(to)];
            L.fade = true;
            L.fadeSetup.curve = m_fadeSetup.curve;
            L.fadeSetup.from = from;
            L.fadeSetup.to = to;
            L.fadeFromPaused = f.state.load() == Deck::Paused;
            return;
        }
        if (ts == Deck::Empty || ts == Deck::Failed) {
            // Nothing to fade into: the deck reports it done (as PlaySong
            // would), and the outgoing song asks again at once.
            post(Event::Done, to, to);
            if (sounding(f.state.load()))
                f.fadePointArmed = true;
            return;
        }
    }
    ensureDevice();
    // The outgoing song ends with the fade, not in a queued one.
    dropQueued(from);
    const int ts = t.state.load();
    if (ts == Deck::Stopped || ts == Deck::Done)
        rewind(t);
    {
        AudioLock lock(m_device);
        double length = 0;
        bool toEnd = false;
        if (AutoFader->FaderEnabled() && f.state.load() == Deck::Playing) {
            length = fadeFrames(f);
            if (f.length.load() > 0 || f.ended.load()) {
                bool known = false;
                const double rest = songLeft(f, 1, &known);
                toEnd = rest <= length;
                length = std::min(length, rest);
            }
        }
        if (t.state.load() != Deck::Paused)
            t.appliedGain = t.gain.load();
        t.riseFrom(releasing() ? 0.0f : t.edgeGain);
        t.state.store(Deck::Playing);
        f.fadePointArmed = false;
        post(Event::MixStarted, -1, 0);
        post(Event::Playing, to, 0);
        post(Event::ActiveChanged, to, 0);
        if (length >= 1) {
            m_fade = Fade{true, from, to, m_fadeSetup.curve, length, 0, false, toEnd};
        } else {
            if (sounding(f.state.load()))
                f.state.store(Deck::Stopped);
            post(Event::FadeStarted, -1, 0);
            post(Event::FadeDone, -1, 0);
        }
    }
    t.wake();
    updateIdle();
}

void DeckPlayer::stopFade()
{
    for (Load &L : m_loads)
        L.fade = false;
    {
        AudioLock lock(m_device);
        finishFadeLocked();
    }
    updateIdle();
}

// --- play-list slots ----------------------------------------------------------

void DeckPlayer::ClearPlayList(int slot)
{
    if (validSlot(slot))
        m_slots[slot].clear();
}

int DeckPlayer::OpenPlayList(int slot, const QString &path, int)
{
    if (!validSlot(slot))
        return 1;
    if (path.isEmpty()) {
        m_slots[slot].clear();
        return 0;
    }
    QList<playlist::Entry> entries;
    if (!playlist::read(path, &entries))
        return 1;
    m_slots[slot] = std::move(entries);
    return 0;
}

int DeckPlayer::PlayListCount(int slot) const { return validSlot(slot) ? m_slots[slot].size() : 0; }

QString DeckPlayer::PlayListEntry(int slot, int entry, int field) const
{
    if (!validSlot(slot) || entry < 0 || entry >= m_slots[slot].size())
        return {};
    const playlist::Entry &e = m_slots[slot][entry];
    return field == 0 ? e.path : field == 1 ? e.name : QString();
}

void DeckPlayer::AddToPlayList(int slot, const QString &path, int position)
{
    if (!validSlot(slot) || path.isEmpty())
        return;
    QList<playlist::Entry> &list = m_slots[slot];
    const int at = position < 0 || position > list.size() ? list.size() : position;
    list.insert(at, playlist::entryFor(path));
}

int DeckPlayer::SavePlayList(int slot, const QString &path, int format)
{
    if (!validSlot(slot) || path.isEmpty() || format < 0 || format > 2)
        return 1;
    m_saveError.clear();
    return playlist::write(path, m_slots[slot], static_cast<playlist::Format>(format), &m_saveError) ? 0 : 1;
}

const QList<playlist::Entry> &DeckPlayer::playList(int slot) const
{
    static const QList<playlist::Entry> none;
    return validSlot(slot) ? m_slots[slot] : none;
}

void DeckPlayer::setPlayList(int slot, QList<playlist::Entry> entries)
{
    if (validSlot(slot))
        m_slots[slot] = std::move(entries);
}
