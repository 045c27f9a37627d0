#pragma once
#include <vector>

// A step of a deck's chain that runs on the deck's decode thread, between the
// decoder and the ring: blocks of interleaved stereo float at the device rate.
// Settings may come from the user-interface thread at any time; a stage takes
// them at its next block, so no one waits on the decoder.
class DeckStage {
public:
    virtual ~DeckStage() = default;
    // Works on the block in place; a stage may change its length. songFrame
    // comes in as the song frame of the block's first input frame and goes out
    // as that of its first output frame.
    virtual void process(std::vector<float> &block, double &songFrame) = 0;
    // Appends what the stage still holds once the song is over; songFrame as above.
    virtual void flush(std::vector<float> &block, double &songFrame) { (void)block, (void)songFrame; }
    // Forgets everything from before a seek or a new song; the next block
    // starts at this song frame.
    virtual void reset(double songFrame) { (void)songFrame; }
    // Song frames per output frame of the last block (1 at the song's own speed).
    virtual double rate() const { return 1.0; }
};
