#pragma once
#include <vector>

// A step of a deck's chain that runs on the deck's decode thread, between the
// decoder and the ring: blocks of interleaved stereo float at the device rate.
// The user-interface thread changes a stage's settings only while it holds the
// deck's lock, which the decode thread holds while it runs the chain.
class DeckStage {
public:
    virtual ~DeckStage() = default;
    // Works on the block in place; a stage may change its length.
    virtual void process(std::vector<float> &block) = 0;
    // Appends what the stage still holds once the song is over.
    virtual void flush(std::vector<float> &block) { (void)block; }
    // Forgets everything from before a seek or a new song.
    virtual void reset() {}
    // Song frames per output frame (1 while the speed is the song's own).
    virtual double rate() const { return 1.0; }
};
