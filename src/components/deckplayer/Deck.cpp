#include "deckplayer/Deck.h"

#include <chrono>

namespace {
// The decoder works in stretches once this much room is free in the ring.
constexpr int MinRoom = 2048;
} // namespace

Deck::Deck(int index) : index(index), scratch(size_t(MaxChunk) * 2, 0.0f) {}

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
    ended.store(false);
}

bool Deck::open(const QString &path, int rate)
{
    clearPending();
    ring.reset(0);
    position.store(0);
    tempoPitch.setSampleRate(rate);
    tempoPitch.reset(0);
    const bool ok = source.open(path, rate);
    if (!ok)
        source.close();
    length.store(ok ? double(source.lengthFrames()) : 0.0);
    return ok;
}

bool Deck::restartAt(int64_t frame)
{
    clearPending();
    ring.reset(double(frame));
    position.store(double(frame));
    tempoPitch.reset(double(frame));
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
        const int n = ring.write(m_pending.data() + m_pendingAt * 2, left, m_pendingSong, m_pendingRate);
        if (n == 0)
            return false;
        m_pendingAt += size_t(n);
        m_pendingSong += n * m_pendingRate;
        if (m_pendingAt * 2 >= m_pending.size() && m_sourceOver) {
            length.store(m_pendingSong);
            ended.store(true, std::memory_order_release);
        }
        return true;
    }
    if (m_sourceOver || !source.isOpen() || ring.space() < MinRoom)
        return false;
    m_pending.clear();
    m_pendingAt = 0;
    double start = 0;
    const bool more = source.decode(m_pending, start);
    tempoPitch.process(m_pending, start);
    if (!more) {
        tempoPitch.flush(m_pending, start);
        m_sourceOver = true;
    }
    m_pendingSong = start;
    m_pendingRate = tempoPitch.rate();
    if (m_pending.empty() && m_sourceOver) {
        length.store(start);
        ended.store(true, std::memory_order_release);
    }
    return true;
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
            if (active && !held.load())
                progressed = fillOnce();
        }
        if (progressed)
            continue;
        // Woken by the callback when the ring runs low, or by a command. A deck
        // with nothing to play sleeps until then; one that plays also wakes now
        // and then in case a wake crossed its last look at the ring.
        if (active)
            m_wake.try_acquire_for(std::chrono::milliseconds(50));
        else
            m_wake.acquire();
        m_wakePending.store(false);
    }
}
