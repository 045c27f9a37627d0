#include "deckplayer/TempoPitchStage.h"

#include "platform/TimeStretch.h"
#include <algorithm>

TempoPitchStage::TempoPitchStage() = default;
TempoPitchStage::~TempoPitchStage() = default;

double TempoPitchStage::tempoFactor(float tempo) { return std::clamp(1.0 + double(tempo) / 100.0, 0.1, 10.0); }
double TempoPitchStage::pitchFactor(int pitch) { return std::clamp(1.0 + pitch / 100.0, 0.1, 10.0); }

void TempoPitchStage::apply()
{
    const float t = m_tempo.load();
    const int p = m_pitch.load();
    if (t != m_appliedTempo || !m_active)
        m_st->setTempo(tempoFactor(t));
    if (p != m_appliedPitch || !m_active)
        m_st->setPitch(pitchFactor(p));
    m_appliedTempo = t;
    m_appliedPitch = p;
    m_rate = tempoFactor(t);
}

void TempoPitchStage::take(std::vector<float> &block, double &songFrame)
{
    block.resize(size_t(m_st->numSamples()) * 2);
    const unsigned got = block.empty() ? 0 : m_st->receiveSamples(block.data(), unsigned(block.size() / 2));
    block.resize(size_t(got) * 2);
    // SoundTouch starts somewhere inside the wave: faded in, it does not click.
    for (size_t i = 0; i < got && m_rampDone < RampFrames; ++i, ++m_rampDone) {
        const float g = float(m_rampDone + 1) / float(RampFrames + 1);
        block[i * 2] *= g;
        block[i * 2 + 1] *= g;
    }
    songFrame = m_outSong;
    m_outSong += got * m_rate;
}

void TempoPitchStage::process(std::vector<float> &block, double &songFrame)
{
    if (!m_active) {
        if (m_hold || (m_tempo.load() == 0 && m_pitch.load() == 0)) {
            m_rate = 1.0;
            return;
        }
        if (!m_st)
            m_st = platform::newTimeStretcher();
        if (!m_st) { // no SoundTouch module: the song plays on at its own speed
            m_rate = 1.0;
            return;
        }
        m_st->clear();
        m_st->setChannels(2);
        m_st->setSampleRate(unsigned(m_sampleRate));
        apply();
        m_active = true;
        m_outSong = songFrame;
        m_rampDone = 0;
    } else if (!m_hold) {
        apply();
    }
    if (!block.empty())
        m_st->putSamples(block.data(), unsigned(block.size() / 2));
    take(block, songFrame);
}

void TempoPitchStage::flush(std::vector<float> &block, double &songFrame)
{
    if (!m_active)
        return;
    // What SoundTouch still holds goes after the block's own frames.
    std::vector<float> rest;
    m_st->flush();
    double at = 0;
    take(rest, at);
    // SoundTouch pushes silence through to get its last frames out; what comes
    // out of that silence is none of the song (and would be a gap before a
    // song that follows).
    size_t keep = rest.size();
    while (keep >= 2 && rest[keep - 1] == 0.0f && rest[keep - 2] == 0.0f)
        keep -= 2;
    rest.resize(keep);
    if (block.empty())
        songFrame = at;
    block.insert(block.end(), rest.begin(), rest.end());
}

void TempoPitchStage::reset(double songFrame)
{
    if (m_st)
        m_st->clear();
    m_active = false;
    m_rate = 1.0;
    m_outSong = songFrame;
}
