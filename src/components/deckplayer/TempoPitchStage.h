#pragma once
#include "deckplayer/DeckStage.h"

#include <atomic>
#include <memory>

namespace platform {
struct TimeStretcher;
}

// Speed and pitch of a deck, on SoundTouch. Tempo is the percent change of
// speed with the pitch kept (+10: 10 % faster), pitch the percent change of
// pitch with the length kept (+5: a 1000 Hz tone sounds at 1050 Hz).
//
// At 0 and 0 the stage passes every block through untouched; once the sound
// has gone through SoundTouch it stays there until the stage is reset (the
// deck resets it where it crosses over to the untouched sound).
class TempoPitchStage : public DeckStage {
public:
    TempoPitchStage();
    ~TempoPitchStage() override;

    // Any thread; the decoder takes the values with its next block.
    void setTempo(float tempo) { m_tempo.store(tempo); }
    void setPitch(int pitch) { m_pitch.store(pitch); }
    float tempo() const { return m_tempo.load(); }
    int pitch() const { return m_pitch.load(); }
    // Decode thread: the rate of the blocks (set when a song opens).
    void setSampleRate(int rate) { m_sampleRate = rate > 0 ? rate : 44100; }

    void process(std::vector<float> &block, double &songFrame) override;
    void flush(std::vector<float> &block, double &songFrame) override;
    void reset(double songFrame) override;
    double rate() const override { return m_rate; }

    // True while the blocks go through SoundTouch (not passed through).
    bool active() const { return m_active; }
    // Decode thread: while held, blocks go on at the speed and pitch last
    // applied (or untouched), whatever was set since.
    void hold(bool on) { m_hold = on; }
    // Tempo and pitch percentages as factors: (1 + value / 100), kept within
    // what SoundTouch handles.
    static double tempoFactor(float tempo);
    static double pitchFactor(int pitch);

private:
    void apply();
    void take(std::vector<float> &block, double &songFrame);

    std::atomic<float> m_tempo{0};
    std::atomic<int> m_pitch{0};
    std::unique_ptr<platform::TimeStretcher> m_st;
    int m_sampleRate = 44100;
    bool m_active = false;
    bool m_hold = false;
    float m_appliedTempo = 0;
    int m_appliedPitch = 0;
    double m_rate = 1.0;
    double m_outSong = 0;   // song frame of the next frame SoundTouch gives out
    static constexpr int RampFrames = 128;
    int m_rampDone = RampFrames;   // frames of the fade-in after a start given out
};
