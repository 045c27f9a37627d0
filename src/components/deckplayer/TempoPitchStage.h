#pragma once
#include "deckplayer/DeckStage.h"

// Speed and pitch of a deck. 0 and 0 are the song as it is; the stage then
// passes every block through untouched. The player's effects fill in the
// processing behind the same face.
class TempoPitchStage : public DeckStage {
public:
    void setTempo(float tempo) { m_tempo = tempo; }
    void setPitch(int pitch) { m_pitch = pitch; }
    float tempo() const { return m_tempo; }
    int pitch() const { return m_pitch; }

    void process(std::vector<float> &block) override { (void)block; }

private:
    float m_tempo = 0;
    int m_pitch = 0;
};
