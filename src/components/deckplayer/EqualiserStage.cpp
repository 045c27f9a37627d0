#include "deckplayer/EqualiserStage.h"

void EqualiserStage::setBand(int band, int frequency, int boost, bool enabled)
{
    if (band < 0 || band >= Bands)
        return;
    std::lock_guard lock(m_lock);
    m_bands[size_t(band)].frequency = frequency;
    m_bands[size_t(band)].boost = boost;
    m_bands[size_t(band)].enabled = enabled;
    m_changed.store(true, std::memory_order_release);
}

void EqualiserStage::setValue(int band, int gain)
{
    if (band < 0 || band >= Bands)
        return;
    std::lock_guard lock(m_lock);
    m_bands[size_t(band)].gain = gain;
    m_changed.store(true, std::memory_order_release);
}

EqualiserStage::Band EqualiserStage::band(int band) const
{
    if (band < 0 || band >= Bands)
        return {};
    std::lock_guard lock(m_lock);
    return m_bands[size_t(band)];
}

void EqualiserStage::process(float *frames, int count)
{
    (void)frames;
    (void)count;
    if (m_changed.load(std::memory_order_acquire) && m_lock.try_lock()) {
        m_active = m_bands;
        m_changed.store(false, std::memory_order_relaxed);
        m_lock.unlock();
    }
}
