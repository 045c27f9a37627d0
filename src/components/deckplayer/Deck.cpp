#include "deckplayer/Deck.h"

#include "deckplayer/AudioLock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// The decoder works in stretches once this much room is free in the ring.
constexpr int MinRoom = 2048;
// Song fed to the stretcher before the point where its new sound is taken, so
// that its start-up has settled by then.
constexpr int PreRollFrames = 4096;
// Blocks the history is fed to the stretcher in.
constexpr int RefeedFrames = 4096;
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

void Deck::wake()
{
    if (!m_wakePending.exchange(true))
        m_wake.release();
}

void Deck::restretchSoon()
{
    m_restretch.store(true);
    wake();
}

void Deck::noteUnderrun(int64_t at, int frames)
{
    const int n = underrunCount.load(std::memory_order_relaxed);
    if (n < UnderrunLog)
        underruns[size_t(n)] = {at, frames};
    underrunCount.store(n + 1, std::memory_order_release);
}

void Deck::clearPending()
{
    m_pending.clear();
    m_pendingAt = 0;
    m_sourceOver = false;
    m_songStartPending = false;
    ended.store(false);
    m_restretch.store(false);
}

bool Deck::open(const QString &path, int rate)
{
    clearPending();
    m_rate = rate;
    m_next = m_taken = {};
    m_sourceStale = false;
    m_decodingSerial = playingSerial.load();
    m_paths[size_t(m_decodingSerial & 1)] = path;
    ring.reset(0);
    position.store(0);
    tempoPitch.setSampleRate(rate);
    tempoPitch.reset(0);
    m_history.clear(0);
    const bool ok = source.open(path, rate);
    if (!ok)
        source.close();
    length.store(ok ? double(source.lengthFrames()) : 0.0);
    return ok;
}

void Deck::queueNext(const QString &path, float tempo, int pitch)
{
    if (!path.isEmpty()) {
        m_next = {path, tempo, pitch};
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
        else if (!openNext())
            ended.store(true);
        return;
    }
    m_next = {};
    if (!aheadOfPlay())
        return;
    // The next song is decoded already: its frames go, the song that plays
    // ends where it ends.
    if (!m_taken.path.isEmpty()) {
        tempoPitch.setTempo(m_before.tempo);
        tempoPitch.setPitch(m_before.pitch);
    }
    m_taken = {};
    {
        AudioLock lock(device);
        int none = 0;
        ring.truncate(ring.framesToSongStart(), nullptr, 0, &none);
        ended.store(true);
    }
    clearPendingOnly();
    m_songStartPending = false;
    m_sourceOver = true;
    m_decodingSerial = playingSerial.load();
    m_sourceStale = true;
}

bool Deck::restartAt(int64_t frame)
{
    if (aheadOfPlay() || m_sourceStale) {
        // The decoder went on to the queued song: back to the one that plays.
        if (aheadOfPlay() && !m_taken.path.isEmpty()) {
            m_next = m_taken;
            tempoPitch.setTempo(m_before.tempo);
            tempoPitch.setPitch(m_before.pitch);
        }
        m_taken = {};
        m_decodingSerial = playingSerial.load();
        m_sourceStale = false;
        if (!source.open(m_paths[size_t(m_decodingSerial & 1)], m_rate)) {
            source.close();
            m_sourceStale = true;
        }
    }
    clearPending();
    ring.reset(double(frame));
    position.store(double(frame));
    tempoPitch.reset(double(frame));
    m_history.clear(frame);
    return source.seek(frame);
}

void Deck::prefill(int frames)
{
    while (ring.available() < frames && fillOnce()) {
    }
}

bool Deck::fillOnce()
{
    if (m_pendingAt < m_pending.size() / 2) {
        const int left = int(m_pending.size() / 2 - m_pendingAt);
        const int n = ring.write(m_pending.data() + m_pendingAt * 2, left, m_pendingSong, m_pendingRate,
                                 m_songStartPending);
        if (n == 0)
            return false;
        m_songStartPending = false;
        m_pendingAt += size_t(n);
        m_pendingSong += n * m_pendingRate;
        if (m_pendingAt * 2 >= m_pending.size() && m_sourceOver)
            songOver(m_pendingSong);
        return true;
    }
    if (m_sourceOver || !source.isOpen() || ring.space() < MinRoom)
        return false;
    m_pending.clear();
    m_pendingAt = 0;
    double start = 0;
    const bool more = source.decode(m_pending, start);
    m_history.append(m_pending, std::llround(start));
    tempoPitch.process(m_pending, start);
    if (!more) {
        tempoPitch.flush(m_pending, start);
        m_sourceOver = true;
    }
    m_pendingSong = start;
    m_pendingRate = tempoPitch.rate();
    if (m_pending.empty() && m_sourceOver)
        songOver(start);
    return true;
}

void Deck::songOver(double end)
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
    if (!m_next.path.isEmpty() && !aheadOfPlay() && openNext())
        return;
    ended.store(true, std::memory_order_release);
}

bool Deck::openNext()
{
    const Next n = m_next;
    m_next = {};
    if (!source.open(n.path, m_rate)) {
        source.close();
        m_sourceStale = true;
        return false;
    }
    m_before = {QString(), tempoPitch.tempo(), tempoPitch.pitch()};
    m_taken = n;
    tempoPitch.setTempo(n.tempo);
    tempoPitch.setPitch(n.pitch);
    tempoPitch.reset(0);
    m_history.clear(0);
    clearPendingOnly();
    m_sourceOver = false;
    ++m_decodingSerial;
    m_paths[size_t(m_decodingSerial & 1)] = n.path;
    nextLength.store(double(source.lengthFrames()));
    m_songStartPending = true;
    return true;
}

void Deck::clearPendingOnly()
{
    m_pending.clear();
    m_pendingAt = 0;
}

void Deck::run()
{
    for (;;) {
        bool progressed = false;
        bool active = false;
        {
            std::lock_guard g(lock);
            if (m_quit)
                return;
            const int s = state.load();
            active = s == Loaded || s == Playing || s == Paused;
            if (active && !held.load()) {
                if (m_restretch.exchange(false))
                    restretch();
                progressed = fillOnce();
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

void Deck::restretch()
{
    const int s = state.load();
    if ((s != Playing && s != Paused) || !source.isOpen() || aheadOfPlay() || m_sourceStale)
        return;
    std::vector<float> tail(size_t(CrossFadeFrames) * 2);
    int tailFrames = 0;
    double cutAt;
    {
        AudioLock lock(device);
        cutAt = ring.truncate(KeepFrames, tail.data(), CrossFadeFrames, &tailFrames);
        ended.store(false);
    }
    m_pending.clear();
    m_pendingAt = 0;
    const int64_t at = std::llround(cutAt);
    if (at < m_history.start() || at > m_history.end) {
        // Further back than the history reaches: from the file again.
        tempoPitch.reset(double(at));
        m_history.clear(at);
        m_sourceOver = false;
        source.seek(at);
        return;
    }
    // The kept song stretched afresh from a little before the cut, so the
    // stretcher has settled where its sound is taken.
    const int64_t from = std::max(m_history.start(), at - PreRollFrames);
    tempoPitch.reset(double(from));
    std::vector<float> block;
    bool first = true;
    auto take = [&](double song) {
        // What the stretcher gave for song frames before the cut is pre-roll.
        const double rate = tempoPitch.rate();
        size_t skip = 0;
        while (skip < block.size() / 2 && song + double(skip) * rate < cutAt - 0.5 * rate)
            ++skip;
        if (skip == block.size() / 2)
            return;
        if (first) {
            m_pendingSong = song + double(skip) * rate;
            m_pendingRate = rate;
            first = false;
        }
        m_pending.insert(m_pending.end(), block.begin() + long(skip * 2), block.end());
    };
    bool faded = false;
    auto crossFade = [&] {
        // Old into new over a few milliseconds: no step where they meet.
        const int n = std::min(tailFrames, int(m_pending.size() / 2));
        for (int i = 0; i < n; ++i) {
            const float w = (float(i) + 0.5f) / float(tailFrames);
            for (size_t c = 0; c < 2; ++c)
                m_pending[size_t(i) * 2 + c] = tail[size_t(i) * 2 + c] * (1 - w) + m_pending[size_t(i) * 2 + c] * w;
        }
        faded = true;
        // The callback has only the kept frames: the first new ones go in now.
        const int n0 = ring.write(m_pending.data(), int(m_pending.size() / 2), m_pendingSong, m_pendingRate);
        m_pendingAt = size_t(n0);
        m_pendingSong += n0 * m_pendingRate;
    };
    for (int64_t pos = from; pos < m_history.end; pos += RefeedFrames) {
        m_history.copy(pos, int(std::min<int64_t>(RefeedFrames, m_history.end - pos)), block);
        double song = double(pos);
        tempoPitch.process(block, song);
        take(song);
        if (!faded && int(m_pending.size() / 2) >= tailFrames + RefeedFrames)
            crossFade();
    }
    if (m_sourceOver) {
        block.clear();
        double song = 0;
        tempoPitch.flush(block, song);
        take(song);
    }
    if (first) {
        m_pendingSong = cutAt;
        m_pendingRate = tempoPitch.rate();
    }
    if (!faded)
        crossFade();
    if (m_sourceOver && m_pendingAt * 2 >= m_pending.size())
        songOver(m_pendingSong);
}
