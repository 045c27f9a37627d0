#pragma once
// Bit-exact model of TrueSpeech synthesis, shared by the encoder (to keep its
// state in step with any player) and by the Decoder class.
#include <cstdint>

namespace truespeech::detail {

inline constexpr int kFrame = 240;
inline constexpr int kSub = 60;
inline constexpr int kHistory = 146;  // excitation kept for the long-term predictor
inline constexpr int kNoPitch = 127;  // pitch code meaning "no long-term contribution"

// All fields of one 32-byte frame, as codes.
struct FrameCodes {
    uint8_t refl[8] = {};      // reflection coefficient codebook indices
    bool interpolate = false;  // blend the previous filter into the first half
    uint8_t pitchBase[2] = {}; // 8 bits, shared by subframes 0-1 and 2-3
    uint8_t pitch[4] = {};     // 7 bits: offset * 25 + tap pair, 127 = none
    uint16_t amps[4] = {};     // 7 pulses x 2 bits, first pulse in the top bits
    uint32_t pos[4] = {};      // 27 bits: 3 positions in 0..29 (high 12), 4 in 30..59 (low 15)
    uint8_t step[4] = {};      // 4 bits: pulse amplitude step
};

void packFrame(const FrameCodes &c, uint8_t out[32]);
void unpackFrame(const uint8_t in[32], FrameCodes &c);

// Enumerative code of `count` sorted positions among 30 slots, and back.
uint32_t encodePositions(const int *sorted, int count);
void decodePositions(uint32_t code, int count, int *sorted);

struct FrameFilters {
    int16_t sub[4][8];  // direct-form predictor per subframe, Q12
    int16_t current[8]; // this frame's filter (becomes the next frame's "previous")
    int16_t firstRefl;  // first reflection coefficient, drives the output tilt
};
void buildFilters(const uint8_t refl[8], bool interpolate, const int16_t prev[8], FrameFilters &f);

// Pulse vector of one subframe from its codes.
void placePulses(uint32_t pos, uint16_t amps, int step, int16_t out[kSub]);

struct SynthState {
    int32_t hist[kHistory] = {};
    int16_t prevFilter[8] = {};
    int16_t synMem[8] = {};
    int16_t zeroMem[8] = {};
    int16_t poleMem[8] = {};

    // Long-term predictor output for one subframe (depends only on the history).
    void pitchVector(int base, int code, int16_t out[kSub]) const;
    // Runs one subframe: pre = synthesis output, post = after the decoder's post-filter.
    void runSubframe(const int16_t filt[8], int16_t firstRefl, const int16_t pitchVec[kSub],
                     const int16_t pulses[kSub], int16_t pre[kSub], int16_t post[kSub]);
};

} // namespace truespeech::detail
