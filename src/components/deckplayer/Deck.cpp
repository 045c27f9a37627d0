#include "deckplayer/Deck.h"

#include "deckplayer/AudioLock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {
// The decoder works in stretches once this much room is free in the ring.
constexpr int MinRoom = 2048;
// Song fed to the stretcher before the point where its new sound is taken, so
// that its start-up has settled by then.
constexpr int PreRollFrames = 4096;
// Blocks the history is fed to the stretcher in.
constexpr int RefeedFrames = 4096;
// The decode thread's niceness: above every ordinary program, below the device's.
constexpr int DecodeNice = -10;
} // namespace

void Deck::History::append(const std::vector<float> &block, int64_t at)
{
    if (at != end)
        clear(at);
    // Allocated by the first song, not by the start-up: two decks' 1.5 s each.
    if (data.empty())
        data.resize(size_t(Frames) * 2);
    const int64_t n = int64_t(block.size() / 2);
    // Copy in at most two runs around the end of the buffer.
    int64_t from = std::max<int64_t>(0, n - Frames);
    int64_t pos = at + from;
    while (from < n) {
        const int64_t slot = pos & (Frames - 1);
        const int64_t run = std::min(n - from, int64_t(Frames) - slot);
        std::copy_n(block.data() + from * 2, run * 2, data.data() + slot * 2);
        from += run;
        pos += run;
    }
    end = at + n;
    count = std::min<int64_t>(count + n, Frames);
}

void Deck::History::copy(int64_t from, int frames, std::vector<float> &out) const
{
    out.resize(size_t(frames) * 2);
    if (data.empty()) { // nothing appended yet: silence
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    for (int done = 0; done < frames;) {
        const int64_t slot = (from + done) & (Frames - 1);
        const int run = int(std::min<int64_t>(frames - done, int64_t(Frames) - slot));
        std::copy_n(data.data() + slot * 2, run * 2, out.data() + size_t(done) * 2);
        done += run;
    }
}

Deck::Deck(int index) : index(index), scratch(size_t(MaxChunk) * 2) {}

Deck::~Deck()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard g(lock);
            m_quit = true;
            // Its read comes back at once, whatever the file does.
            if (m_reading)
                m_reading->stopReads();
        }
        m_wake.release();
        m_thread.join();
    }
}

void Deck::startThread()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

std::unique_lock<std::mutex> Deck::take()
{
    std::unique_lock g(lock);
    while (m_reading) {
        m_reading->stopReads();
        m_readBack.wait(g);
    }
    return g;
}

void Deck::restartSoon(int64_t frame, float rise, bool armFadePoint)
{
    {
        std::lock_guard g(lock);
        m_restart = {true, frame, rise, armFadePoint};
        // What the read under way brings is not wanted: it stops, and is dropped.
        ++m_readEpoch;
        if (m_reading)
            m_reading->stopReads();
        position.store(double(frame));
    }
    wake();
}

void Deck::wake()
{
    if (!m_wakePending.exchange(true))
        m_wake.release();
}

void Deck::restretchSoon()
{
    m_restretchAsked.fetch_add(1);
    m_restretch.store(true);
    wake();
}

void Deck::noteUnderrun(int64_t at, int frames)
{
    const int n = underrunCount.load(std::memory_order_relaxed);
    if (n > 0 && n <= UnderrunLog && frames > 0) {
        Underrun &last = underruns[size_t(n - 1)];
        const int lastFrames = last.frames.load(std::memory_order_relaxed);
        if (lastFrames > 0 && last.at + lastFrames == at) {
            last.frames.store(lastFrames + frames, std::memory_order_release);
            underrunFrames.fetch_add(frames, std::memory_order_relaxed);
            return;
        }
    }
    if (n < UnderrunLog) {
        underruns[size_t(n)].at = at;
        underruns[size_t(n)].frames.store(frames, std::memory_order_relaxed);
    }
    underrunCount.store(n + 1, std::memory_order_release);
    underrunFrames.fetch_add(frames, std::memory_order_relaxed);
}

namespace {

// The offset into `fresh` (its frames from `nominal`, at most `reach` either
// way) where its next `frames` frames are most like `tail`'s, so that the old
// sound and the new cross in step instead of partly cancelling. The nearest
// of equally good offsets wins.
int lineUp(const float *tail, const float *fresh, int freshFrames, int frames, int nominal, int reach)
{
    const int lo = std::max(0, nominal - reach), hi = std::min(freshFrames - frames, nominal + reach);
    if (frames <= 0 || hi < lo)
        return std::clamp(nominal, 0, std::max(0, freshFrames - frames));
    auto score = [&](int k) {
        double dot = 0, energy = 0;
        const float *f = fresh + size_t(k) * 2;
        for (int i = 0; i < frames * 2; ++i) {
            dot += double(tail[i]) * f[i];
            energy += double(f[i]) * f[i];
        }
        return dot / std::sqrt(energy + 1e-12);
    };
    int best = std::clamp(nominal, lo, hi);
    double bestScore = score(best);
    for (int d = 1; d <= reach; ++d)
        for (const int k : {nominal - d, nominal + d}) {
            if (k < lo || k > hi)
                continue;
            const double sc = score(k);
            if (sc > bestScore + 1e-6 * std::fabs(bestScore)) {
                best = k;
                bestScore = sc;
            }
        }
    return best;
}

// How alike two runs of n frames are: 1 in step, 0 unrelated, -1 opposed.
double likeness(const float *a, const float *b, int n)
{
    double dot = 0, ea = 0, eb = 0;
    for (int i = 0; i < n * 2; ++i) {
        dot += double(a[i]) * b[i];
        ea += double(a[i]) * a[i];
        eb += double(b[i]) * b[i];
    }
    return dot / std::sqrt(ea * eb + 1e-24);
}

// Where `fresh` lines up with `tail` (see lineUp) and over how many frames the
// two cross: the longest run, up to `frames`, over which they keep in step.
// Two tones a few percent apart drift out of step within a few milliseconds
// (a pitch jump of 20 % at 1 kHz: half a wave in 2.5 ms); crossed over that
// long they would partly cancel, over a shorter run they cross as one.
struct Crossing {
    int offset = 0;
    int frames = 0;
};
Crossing crossingOf(const float *tail, const float *fresh, int freshFrames, int frames, int nominal, int reach,
                    int shortest)
{
    constexpr double InStep = 0.95;
    Crossing best;
    double bestLikeness = -2;
    for (int n = frames;; n /= 2) {
        const int k = lineUp(tail, fresh, freshFrames, n, nominal, reach);
        const int len = std::max(0, std::min(n, freshFrames - k));
        const double like = len > 0 ? likeness(tail, fresh + size_t(k) * 2, len) : -1;
        if (like > bestLikeness) {
            best = {k, len};
            bestLikeness = like;
        }
        if (like >= InStep || n / 2 < shortest)
            break;
    }
    return best;
}

// Fades `tail` out and `fresh` in over n frames, mixed into `fresh`. Lined up,
// the two add as one sound and straight lines keep its level; where they do
// not move in step (another pitch, another tone) straight lines would dip by up
// to 3 dB half-way, so each frame's pair of gains is raised until the mix,
// measured over the frames around it, is as loud as the two sounds there
// blended by how far the fade has got.
void crossFade(const float *tail, float *fresh, int n)
{
    if (n <= 0)
        return;
    // Running sums over the frames: the old sound's power, the new's, and
    // what they share.
    std::vector<double> xx(size_t(n) + 1, 0.0), yy(size_t(n) + 1, 0.0), xy(size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        double a = 0, b = 0, c = 0;
        for (size_t ch = 0; ch < 2; ++ch) {
            const double x = tail[size_t(i) * 2 + ch], y = fresh[size_t(i) * 2 + ch];
            a += x * x;
            b += y * y;
            c += x * y;
        }
        xx[size_t(i) + 1] = xx[size_t(i)] + a;
        yy[size_t(i) + 1] = yy[size_t(i)] + b;
        xy[size_t(i) + 1] = xy[size_t(i)] + c;
    }
    // About three milliseconds around each frame: a period of most of what is
    // heard, short enough to follow two tones drifting in and out of step.
    constexpr int Reach = 64;
    constexpr double MaxLift = 2.0;
    for (int i = 0; i < n; ++i) {
        const size_t lo = size_t(std::max(0, i - Reach)), hi = size_t(std::min(n, i + Reach + 1));
        const double px = xx[hi] - xx[lo], py = yy[hi] - yy[lo], c = xy[hi] - xy[lo];
        const double w = (double(i) + 0.5) / double(n);
        const double want = (1 - w) * px + w * py;
        const double straight = (1 - w) * (1 - w) * px + w * w * py + 2 * w * (1 - w) * c;
        // Never below 1: straight lines never add up louder than the two levels' blend.
        const double lift = straight > 1e-12 ? std::clamp(std::sqrt(want / straight), 1.0, MaxLift) : 1.0;
        const float out = float((1 - w) * lift), in = float(w * lift);
        for (size_t ch = 0; ch < 2; ++ch) {
            float &v = fresh[size_t(i) * 2 + ch];
            v = tail[size_t(i) * 2 + ch] * out + v * in;
        }
    }
}

} // namespace

void Deck::History::cutBack(int64_t at)
{
    if (at >= end)
        return;
    count = std::max<int64_t>(0, count - (end - at));
    end = at;
}

void Deck::clearPending()
{
    m_pending.clear();
    m_pendingAt = 0;
    m_sourceOver = false;
    ended.store(false);
    // A change still waiting is in force in what is decoded from here on.
    m_restretch.store(false);
    m_restretchTaken.store(m_restretchAsked.load());
}

void Deck::unload()
{
    loadSerial.fetch_add(1);
    m_prefillFor = 0;
    m_restart = {};
    clearPending();
    m_next = m_taken = {};
    m_nextSource.reset();
    m_prevSource.reset();
    m_source = std::make_unique<DeckSource>();
    m_sourceStale = false;
    m_decodingSerial = playingSerial.load();
    length.store(0.0);
}

void Deck::adopt(std::unique_ptr<DeckSource> song, const QString &path)
{
    // What was queued after LoadSong stays queued.
    clearPending();
    m_rate = song->outRate();
    m_taken = {};
    m_sourceStale = false;
    m_decodingSerial = playingSerial.load();
    m_paths[size_t(m_decodingSerial & 1)] = path;
    m_base = m_prevBase = 0;
    m_joinPending = m_crossAtJoin = false;
    ring.reset(0);
    position.store(0);
    tempoPitch.setSampleRate(m_rate);
    tempoPitch.reset(0);
    m_history.clear(0);
    m_source = std::move(song);
    m_prevSource.reset();
    if (m_nextSource && m_nextSource->outRate() != m_rate)
        m_next = {}, m_nextSource.reset();
    length.store(double(m_source->lengthFrames()));
    m_prefillFor = loadSerial.load();
}

void Deck::forgetQueued()
{
    m_next = {};
    m_nextSource.reset();
}

void Deck::queueNext(const QString &path, float tempo, int pitch, std::unique_ptr<DeckSource> song)
{
    if (!path.isEmpty()) {
        m_next = {path, tempo, pitch};
        m_nextSource = std::move(song);
        if (aheadOfPlay() || !ended.load())
            return;
        // The decoder is past the end already: it goes on while the song's
        // last frames still wait in the ring.
        bool inTime;
        {
            AudioLock lock(device);
            const int s = state.load();
            inTime = s == Loaded || s == Paused || (s == Playing && ring.available() > 0);
            if (inTime)
                ended.store(false);
        }
        if (!inTime)
            m_next = {};
        else if (!openNext(m_pendingStream, false))
            ended.store(true);
        return;
    }
    forgetQueued();
    if (!aheadOfPlay())
        return;
    // The next song is decoded already: its frames go, the song that plays
    // ends where it ends.
    if (!m_taken.path.isEmpty()) {
        tempoPitch.setTempo(m_before.tempo);
        tempoPitch.setPitch(m_before.pitch);
    }
    m_taken = {};
    m_crossAtJoin = false;
    const bool stretched = tempoPitch.active();
    const int64_t join = m_base;
    m_base = m_prevBase;
    m_decodingSerial = playingSerial.load();
    m_sourceStale = true;
    m_sourceOver = true;
    m_history.cutBack(join);
    if (!m_joinPending) {
        // Its start is in the ring: everything from there goes; a stretched
        // song ends on a wave the stretcher went on with, so it fades out.
        AudioLock lock(device);
        const int64_t cut = ring.readIndex() + std::min(ring.framesToSongStart(), ring.available());
        ring.truncate(cut, nullptr, 0, nullptr);
        if (stretched)
            ring.fadeOutBefore(cut, EdgeFrames);
        m_pending.clear();
        m_pendingAt = 0;
        ended.store(true);
        return;
    }
    m_joinPending = false;
    if (!stretched) {
        // Untouched sound: the pending frames before the change are the song's last.
        const double before = std::max(0.0, double(join) - m_pendingStream);
        m_pending.resize(std::min(m_pending.size(), (m_pendingAt + size_t(before)) * 2));
        if (m_pendingAt * 2 >= m_pending.size())
            ended.store(true);
        return;
    }
    // The song's end is still inside the stretcher, mixed with the next one's
    // start: it is stretched again from the history, up to its end.
    m_pending.clear();
    m_pendingAt = 0;
    if (!crossOver(ring.writeIndex() - CrossFadeFrames))
        ended.store(true);
}

bool Deck::restartAt(int64_t frame)
{
    ++m_readEpoch;
    if (aheadOfPlay() || m_sourceStale) {
        // The decoder went on to the queued song: back to the one that plays.
        if (aheadOfPlay() && !m_taken.path.isEmpty()) {
            m_next = m_taken;
            tempoPitch.setTempo(m_before.tempo);
            tempoPitch.setPitch(m_before.pitch);
            // Its song waits again, from its start.
            DeckSource *next = m_source.get();
            bool back = false;
            readUnlocked(next, [&] { back = next->seek(0); });
            if (next != m_source.get() || m_quit)
                return false;   // the deck was loaded or stopped meanwhile
            if (back)
                m_nextSource = std::move(m_source);
            else
                m_next = {};
        }
        m_taken = {};
        m_decodingSerial = playingSerial.load();
        // The song that plays was kept open when the decoder went on.
        m_source = m_prevSource ? std::move(m_prevSource) : std::make_unique<DeckSource>();
        m_sourceStale = !m_source->isOpen();
    }
    clearPending();
    m_base = m_prevBase = 0;
    m_joinPending = m_crossAtJoin = false;
    ring.reset(double(frame));
    position.store(double(frame));
    tempoPitch.reset(double(frame));
    m_history.clear(frame);
    // A seek reads the file too (a frame to sync on, an index).
    DeckSource *song = m_source.get();
    bool sought = false;
    return readUnlocked(song, [&] { sought = song->seek(frame); }) && sought;
}

template <class Read> bool Deck::readUnlocked(DeckSource *song, Read &&read)
{
    // The window may take the lock meanwhile; whoever seeks or drops the song
    // stops the read and waits for it here (take()).
    const uint32_t epoch = m_readEpoch;
    m_reading = song;
    song->markWaitsIn(&waitingOnFile);
    lock.unlock();
    read();
    lock.lock();
    m_reading = nullptr;
    m_readBack.notify_all();
    return song == m_source.get() && epoch == m_readEpoch && !m_sourceStale && !m_quit;
}

void Deck::prefill(int frames, bool aside)
{
    while (ring.available() < frames && !(aside && m_restart.pending) && fillOnce(aside)) {
    }
}

bool Deck::fillOnce(bool aside)
{
    if (m_pendingAt < m_pending.size() / 2) {
        if (writePending() == 0)
            return false;
        // Once enough of the old sound lies in the ring past where the cut will be.
        if (m_crossAtJoin && !m_joinPending
            && (ring.writeIndex() - std::max(m_joinRingAt, ring.readIndex() + KeepFrames) >= CrossFadeFrames
                || (m_sourceOver && m_pendingAt * 2 >= m_pending.size()))) {
            // The new song's start is in the ring with the old speed and pitch:
            // its own take over from there.
            m_crossAtJoin = false;
            tempoPitch.setTempo(m_taken.tempo);
            tempoPitch.setPitch(m_taken.pitch);
            crossOver(m_joinRingAt, aside);
            lateJoin.store(std::max<int64_t>(0, m_cutAt - m_joinRingAt));
            return true;
        }
        if (m_pendingAt * 2 >= m_pending.size() && m_sourceOver)
            songOver(m_pendingStream - double(m_base));
        return true;
    }
    if (m_sourceOver || !m_source->isOpen() || ring.space() < MinRoom)
        return false;
    m_pendingAt = 0;
    const bool more = decodeInto(m_pending, m_pendingStream, aside);
    m_pendingRate = tempoPitch.rate();
    if (!more && m_pending.empty())
        songOver(m_pendingStream - double(m_base));
    return true;
}

bool Deck::decodeInto(std::vector<float> &block, double &stream, bool aside)
{
    block.clear();
    double start = 0;
    bool more = false;
    m_readDropped = false;
    if (aside) {
        // Read into a block of its own, handed over once the lock is back.
        DeckSource *song = m_source.get();
        m_readBlock.clear();
        if (!readUnlocked(song, [&] { more = song->decode(m_readBlock, start); })) {
            m_readDropped = true;
            return true;
        }
        block.swap(m_readBlock);
        // The file stopped answering, failed a read or was cut short: the song ends
        // where its sound does, and says why. Its last frames fade out as a stop's
        // do, whether silence or the song queued after it follows.
        if (QString why; !more && !(why = song->readFault()).isEmpty()) {
            cutWhy = why;
            cutPath = m_paths[size_t(m_decodingSerial & 1)];
            cutSerial.store(m_decodingSerial);
            const size_t frames = block.size() / 2;
            if (frames >= size_t(EdgeFrames)) {
                for (size_t i = 0; i < size_t(EdgeFrames); ++i) {
                    const float g = float(EdgeFrames - 1 - int(i)) / float(EdgeFrames);
                    block[(frames - EdgeFrames + i) * 2] *= g;
                    block[(frames - EdgeFrames + i) * 2 + 1] *= g;
                }
            } else {
                block.clear();
                AudioLock a(device);
                ring.fadeOutBefore(ring.writeIndex(), EdgeFrames);
            }
        }
    } else {
        more = m_source->decode(block, start);
    }
    const double at = double(m_base) + start;
    const double end = at + double(block.size() / 2);
    m_history.append(block, std::llround(at));
    stream = at;
    tempoPitch.process(block, stream);
    if (more)
        return true;
    // The song is over: the queued one goes on through the same stretcher
    // where it can, else the stretcher gives out what it holds.
    if (!m_next.path.isEmpty() && !aheadOfPlay() && !m_joinPending && openNext(end, true))
        return true;
    tempoPitch.flush(block, stream);
    m_sourceOver = true;
    return false;
}

int Deck::writePending()
{
    const int left = int(m_pending.size() / 2 - m_pendingAt);
    int count = left;
    bool songStart = false;
    int64_t base = m_base;
    if (m_joinPending) {
        const double before = std::ceil((double(m_base) - m_pendingStream) / m_pendingRate - 1e-6);
        if (before <= 0) {
            songStart = true;
        } else {
            count = int(std::min<double>(left, before));
            base = m_prevBase;
        }
    }
    const int64_t at = ring.writeIndex();
    const int n = ring.write(m_pending.data() + m_pendingAt * 2, count, m_pendingStream - double(base), m_pendingRate,
                             songStart);
    if (n > 0 && songStart) {
        m_joinPending = false;
        m_joinRingAt = at;
    }
    m_pendingAt += size_t(n);
    m_pendingStream += n * m_pendingRate;
    return n;
}

void Deck::songLength(double end)
{
    if (aheadOfPlay()) {
        // The callback takes the length when it reaches the song; if it got
        // there meanwhile, it is set here.
        nextLength.store(end);
        if (!aheadOfPlay())
            length.store(end);
    } else {
        length.store(end);
    }
}

void Deck::lengthCounted(uint64_t song, int64_t frames)
{
    auto is = [song](const std::unique_ptr<DeckSource> &s) { return s && s->isOpen() && s->id() == song; };
    if (frames <= 0)
        return;
    if (is(m_nextSource)) {
        // Queued: it takes its length when the deck goes on to it.
        m_nextSource->setLengthFrames(frames);
    } else if (is(m_source) && !m_sourceStale) {
        m_source->setLengthFrames(frames);
        songLength(double(frames));
    } else if (is(m_prevSource) && (aheadOfPlay() || m_sourceStale)) {
        // The song that plays, the decoder on the next one already (or back from
        // it): the callback must not go on to that one between the look and the store.
        AudioLock lock(device);
        if (aheadOfPlay() || m_sourceStale)
            length.store(double(frames));
    }
}

void Deck::songOver(double end)
{
    songLength(end);
    // The song's last frames are all in the ring. Stretched, they stop wherever
    // the stretcher's wave stands: they fade out as a stop does (untouched, the
    // song ends as its file does).
    if (tempoPitch.active()) {
        AudioLock lock(device);
        ring.fadeOutBefore(ring.writeIndex(), EdgeFrames);
    }
    if (!m_next.path.isEmpty() && !aheadOfPlay() && openNext(m_pendingStream, false))
        return;
    ended.store(true, std::memory_order_release);
}

bool Deck::openNext(double end, bool chained)
{
    const Next n = m_next;
    m_next = {};
    // Opened when it was queued; one that was not ready in time is not waited for.
    if (!m_nextSource || !m_nextSource->isOpen() || m_nextSource->outRate() != m_rate)
        return false;
    m_prevSource = std::move(m_source);
    m_source = std::move(m_nextSource);
    if (chained)
        songLength(end - double(m_base));
    m_before = {QString(), tempoPitch.tempo(), tempoPitch.pitch()};
    m_taken = n;
    lateJoin.store(0);
    // Untouched on both sides, or stretched at one speed and pitch, the sound
    // goes on through the stretcher by itself; any change is crossed over where
    // the song starts. (Taken up by the stretcher, a new speed would also play
    // the last frames of the song before, still held inside it: from -20 to
    // +20, 60 ms of it.)
    const bool stretched = tempoPitch.active();
    m_crossAtJoin = chained
                    && (stretched ? n.pitch != tempoPitch.pitch() || n.tempo != tempoPitch.tempo()
                                        || (n.tempo == 0 && n.pitch == 0)
                                  : n.tempo != 0 || n.pitch != 0);
    if (!m_crossAtJoin) {
        tempoPitch.setTempo(n.tempo);
        tempoPitch.setPitch(n.pitch);
    }
    m_prevBase = m_base;
    m_base = std::llround(chained ? end : std::ceil(end));
    if (!chained) {
        tempoPitch.reset(double(m_base));
        m_history.clear(m_base);
        m_pending.clear();
        m_pendingAt = 0;
        m_sourceOver = false;
    }
    m_joinPending = true;
    ++m_decodingSerial;
    m_paths[size_t(m_decodingSerial & 1)] = n.path;
    nextLength.store(double(m_source->lengthFrames()));
    return true;
}

void Deck::run()
{
    // The device's thread runs raised above the rest of the machine (SDL sees to
    // that); the thread that feeds it is raised too where the system allows, so
    // that on a busy machine it keeps the ring filled instead of the device
    // playing silence. Where it may not, it runs as it is.
    setpriority(PRIO_PROCESS, id_t(gettid()), DecodeNice);
    for (;;) {
        bool progressed = false;
        bool active = false;
        {
            std::lock_guard g(lock);
            if (m_quit)
                return;
            const int s = state.load();
            if (s == Opening && m_prefillFor != 0) {
                finishLoad();
                continue;
            }
            if (m_restart.pending && s != Opening) {
                const Restart r = std::exchange(m_restart, Restart{});
                restartAt(r.frame);
                prefill(prefillFrames, true);
                // Unless a later one was asked for meanwhile, the sound goes on.
                if (!m_restart.pending) {
                    AudioLock a(device);
                    if (r.armFadePoint)
                        fadePointArmed = true;
                    if (r.rise >= 0)
                        riseFrom(r.rise);
                    held.store(false);
                }
                continue;
            }
            active = s == Loaded || s == Playing || s == Paused;
            if (active && !held.load()) {
                if (m_restretch.exchange(false)) {
                    // Every change asked for by now is in force in what crossOver stretches.
                    const uint32_t asked = m_restretchAsked.load();
                    crossOver(0, true);
                    m_restretchedAt.store(m_cutOut);
                    m_restretchTaken.store(asked);
                }
                progressed = fillOnce(true);
            }
        }
        if (progressed)
            continue;
        // Woken by the callback when the ring runs low, or by a command. A deck
        // with nothing to play sleeps until then; one that plays also wakes now
        // and then in case a wake crossed its last look at the ring: seldom, as
        // the ring still holds a third of a second when the callback calls, and
        // each wake-up of a sleeping thread costs more than decoding a block.
        if (active)
            m_wake.try_acquire_for(std::chrono::milliseconds(250));
        else
            m_wake.acquire();
        m_wakePending.store(false);
    }
}

void Deck::finishLoad()
{
    // Under `lock`: a new load or a stop waits for this, and then finds the
    // serial it moved on.
    const uint32_t serial = std::exchange(m_prefillFor, 0u);
    prefill(prefillFrames, true);
    {
        AudioLock a(device);
        if (loadSerial.load() == serial && state.load() == Opening) {
            state.store(Loaded);
            fadePointArmed = true;
            riseFrom(1.0f);
            held.store(false);
        }
    }
    if (onLoaded)
        onLoaded(serial);
}

bool Deck::crossOver(int64_t atLeast, bool aside)
{
    const int s = state.load();
    if (s != Loaded && s != Playing && s != Paused)
        return false;
    std::vector<float> tail(size_t(CrossFadeFrames) * 2);
    int tailFrames = 0;
    double cut = 0;
    int64_t seekTo = -1;
    {
        AudioLock lock(device);
        m_cutOut = framesOut ? framesOut->load() : -1;
        const int64_t r = ring.readIndex();
        const int64_t at = std::clamp(std::max(atLeast, r + KeepFrames), r, ring.writeIndex());
        m_cutAt = at;
        bool inNext = false;
        const double song = ring.songAt(at, &inNext);
        // Short of the queued song's start, the frames are the song's before it.
        const bool beforeJoin = !inNext && aheadOfPlay();
        cut = double(beforeJoin ? m_prevBase : m_base) + song;
        const int64_t c = std::llround(cut);
        if (c < m_history.start() || c > m_history.end) {
            // Further back than the history reaches: the file is read again,
            // where it still holds that song.
            if (m_sourceStale || beforeJoin || !m_source->isOpen())
                return false;
            ring.truncate(at, nullptr, 0, nullptr);
            ended.store(false);
            m_pending.clear();
            m_pendingAt = 0;
            m_sourceOver = false;
            tempoPitch.reset(double(c));
            m_history.clear(c);
            ++m_readEpoch;
            // Sought once the device is let go: a seek may read the file.
            seekTo = c - m_base;
        } else {
            ring.truncate(at, tail.data(), CrossFadeFrames, &tailFrames);
            ended.store(false);
            if (beforeJoin)
                m_joinPending = true;
            // A ring run low holds little of the old sound past the cut: it goes
            // on in what was still to be written.
            const size_t more = std::min(size_t(CrossFadeFrames - tailFrames), m_pending.size() / 2 - m_pendingAt);
            std::copy_n(m_pending.data() + m_pendingAt * 2, more * 2, tail.data() + size_t(tailFrames) * 2);
            tailFrames += int(more);
        }
    }
    if (seekTo >= 0) {
        DeckSource *song = m_source.get();
        if (aside)
            readUnlocked(song, [&] { song->seek(seekTo); });
        else
            song->seek(seekTo);
        return true;
    }
    // Still short of it (the decoder barely keeps up): more of the song at the
    // speed and pitch it had.
    std::vector<float> block;
    tempoPitch.hold(true);
    while (tailFrames < CrossFadeFrames && !m_sourceOver && m_source->isOpen() && !m_sourceStale) {
        double stream = 0;
        decodeInto(block, stream, aside);
        if (m_readDropped) {
            tempoPitch.hold(false);
            return true;
        }
        const size_t n = std::min(size_t(CrossFadeFrames - tailFrames), block.size() / 2);
        std::copy_n(block.data(), n * 2, tail.data() + size_t(tailFrames) * 2);
        tailFrames += int(n);
    }
    tempoPitch.hold(false);
    if (tailFrames < MinCrossFrames) {
        // Too little of it to cross over (the song ends there): the old sound
        // fades out before the cut and the new one comes up from silence.
        AudioLock lock(device);
        ring.fadeOutBefore(ring.writeIndex(), EdgeFrames);
        tailFrames = 0;
    }
    m_pending.clear();
    m_pendingAt = 0;
    // The kept song stretched afresh from a little before the cut, so the
    // stretcher has settled there; its sound from a little before the cut on
    // is lined up with the old.
    const int64_t from = std::max<int64_t>(m_history.start(), std::llround(cut) - PreRollFrames);
    tempoPitch.reset(double(from));
    std::vector<float> fresh;
    double freshStream = cut;
    bool joined = false;
    auto take = [&](const std::vector<float> &block, double stream) {
        const double rate = tempoPitch.rate();
        std::vector<float> &to = joined ? m_pending : fresh;
        size_t skip = 0;
        if (!joined && fresh.empty()) {
            while (skip < block.size() / 2 && stream + double(skip) * rate < cut - (AlignFrames + 0.5) * rate)
                ++skip;
            if (skip < block.size() / 2)
                freshStream = stream + double(skip) * rate;
        }
        to.insert(to.end(), block.begin() + long(skip * 2), block.end());
    };
    auto join = [&] {
        const double rate = tempoPitch.rate();
        const int freshFrames = int(fresh.size() / 2);
        const int frames = std::min({tailFrames, int(CrossFadeFrames), freshFrames});
        const int nominal = int(std::lround((cut - freshStream) / rate));
        const Crossing crossing =
            crossingOf(tail.data(), fresh.data(), freshFrames, frames, nominal, AlignFrames, MinCrossFrames);
        const int k = crossing.offset;
        crossFade(tail.data(), fresh.data() + size_t(k) * 2, crossing.frames);
        for (int i = 0; tailFrames == 0 && k + i < freshFrames && i < EdgeFrames; ++i) {
            const float w = float(i + 1) / float(EdgeFrames + 1);
            fresh[size_t(k + i) * 2] *= w;
            fresh[size_t(k + i) * 2 + 1] *= w;
        }
        m_pending.assign(fresh.begin() + long(std::min(k, freshFrames)) * 2, fresh.end());
        m_pendingStream = freshStream + double(k) * rate;
        m_pendingRate = rate;
        joined = true;
        // The callback has only the kept frames: the first new ones go in now.
        while (m_pendingAt < m_pending.size() / 2 && writePending() > 0) {
        }
    };
    const size_t enough = size_t(2 * AlignFrames + CrossFadeFrames) * 2;
    for (int64_t pos = from; pos < m_history.end; pos += RefeedFrames) {
        m_history.copy(pos, int(std::min<int64_t>(RefeedFrames, m_history.end - pos)), block);
        double stream = double(pos);
        tempoPitch.process(block, stream);
        take(block, stream);
        if (!joined && fresh.size() >= enough)
            join();
    }
    // Short of new sound to line up (the history ends near the cut): more of the song.
    bool flushed = false;
    while (!joined && fresh.size() < enough && !m_sourceOver && m_source->isOpen() && !m_sourceStale) {
        double stream = 0;
        flushed = !decodeInto(block, stream, aside);
        if (m_readDropped)
            return true;
        take(block, stream);
    }
    if (m_sourceOver && !flushed) {
        // The song's end was in what was cut: the stretcher gives out the rest.
        block.clear();
        double stream = 0;
        tempoPitch.flush(block, stream);
        take(block, stream);
    }
    if (!joined)
        join();
    if (m_sourceOver && m_pendingAt * 2 >= m_pending.size())
        songOver(m_pendingStream - double(m_base));
    return true;
}
