/*
 * Converts the fields of a 32-byte TrueSpeech frame to bits and back, and turns those fields into
 * sound. buildFilters makes a predictor for the four subframes, placePulses makes the pulse
 * vector, pitchVector repeats past excitation, and runSubframe joins them into samples. SynthState
 * carries the excitation history and filter memories between subframes, so these must run in
 * playing order, with pitchVector called before runSubframe shifts the history. The arithmetic is
 * integer, and its shifts, rounding and clipping decide the result bit for bit.
 */
#include "truespeech/TrueSpeechModel.h"
#include "truespeech/TrueSpeechTables.h"

#include <algorithm>
#include <cstring>

namespace truespeech::detail {

namespace {

// The frame is eight 32-bit little-endian words, each read from its top bit down.
class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        // Bits are only ORed in, so the words must start at zero and one writer serves one frame.
        // Position 33 lands in word 1 at bit 30.
        for (int b = bits - 1; b >= 0; --b, ++m_pos)
            if ((value >> b) & 1)
                m_words[m_pos >> 5] |= 1u << (31 - (m_pos & 31));
    }
    void store(uint8_t out[32]) const
    {
        for (int w = 0; w < 8; ++w)
            for (int b = 0; b < 4; ++b)
                out[w * 4 + b] = uint8_t(m_words[w] >> (8 * b));
    }
private:
    uint32_t m_words[8] = {};
    int m_pos = 0;
};

class BitReader {
public:
    explicit BitReader(const uint8_t in[32])
    {
        for (int w = 0; w < 8; ++w)
            m_words[w] = uint32_t(in[w * 4]) | uint32_t(in[w * 4 + 1]) << 8 |
                         uint32_t(in[w * 4 + 2]) << 16 | uint32_t(in[w * 4 + 3]) << 24;
    }
    uint32_t get(int bits)
    {
        uint32_t v = 0;
        for (int b = 0; b < bits; ++b, ++m_pos)
            v = v << 1 | ((m_words[m_pos >> 5] >> (31 - (m_pos & 31))) & 1);
        return v;
    }
private:
    uint32_t m_words[8];
    int m_pos = 0;
};

int16_t clip16(int v) { return int16_t(std::clamp(v, -0x7FFE, 0x7FFE)); }

int binomial(int n, int k)
{
    if (k < 0 || n < k)
        return 0;
    int r = 1;
    // After step i, r is itself a binomial, so the division leaves no remainder: C(5,2) goes 4,
    // then 4 * 5 / 2 = 10.
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// Ways to place the remaining pulses after putting one at slot i with `left` still to place.
struct BinomialTable {
    int v[5][30];
    BinomialTable()
    {
        for (int left = 0; left < 5; ++left)
            for (int i = 0; i < 30; ++i)
                v[left][i] = binomial(29 - i, left - 1);
    }
};
const BinomialTable kWays;

} // namespace

void packFrame(const FrameCodes &c, uint8_t out[32])
{
    BitWriter w;
    for (int i = 7; i >= 0; --i)
        w.put(c.refl[i], kReflBits[i]);
    w.put(c.interpolate ? 1 : 0, 1);
    w.put(c.pitchBase[0] >> 4, 4);
    for (int q = 3; q >= 0; --q)
        w.put(c.pitch[q], 7);
    w.put(c.pitchBase[1] & 15, 4);
    w.put(c.amps[1], 14);
    w.put(c.amps[0], 14);
    w.put(c.pitchBase[1] >> 4, 4);
    w.put(c.amps[3], 14);
    w.put(c.amps[2], 14);
    for (int q = 0; q < 4; ++q) {
        // Subframe q carries bit q of the first pitch base's low half, so a low half of 6 goes out
        // as 0, 1, 1, 0. unpackFrame must mirror this order exactly.
        w.put((c.pitchBase[0] >> q) & 1, 1);
        w.put(c.pos[q], 27);
        w.put(c.step[q], 4);
    }
    w.store(out);
}

void unpackFrame(const uint8_t in[32], FrameCodes &c)
{
    BitReader r(in);
    for (int i = 7; i >= 0; --i)
        c.refl[i] = uint8_t(r.get(kReflBits[i]));
    c.interpolate = r.get(1) != 0;
    // A plain assignment clears the low half, which the subframe loop then fills by OR; this lets
    // c be reused between frames.
    c.pitchBase[0] = uint8_t(r.get(4) << 4);
    for (int q = 3; q >= 0; --q)
        c.pitch[q] = uint8_t(r.get(7));
    c.pitchBase[1] = uint8_t(r.get(4));
    c.amps[1] = uint16_t(r.get(14));
    c.amps[0] = uint16_t(r.get(14));
    c.pitchBase[1] |= uint8_t(r.get(4) << 4);
    c.amps[3] = uint16_t(r.get(14));
    c.amps[2] = uint16_t(r.get(14));
    for (int q = 0; q < 4; ++q) {
        c.pitchBase[0] |= uint8_t(r.get(1) << q);
        c.pos[q] = r.get(27);
        c.step[q] = uint8_t(r.get(4));
    }
}

// Positions must be strictly ascending in 0..29, with count at most 4. For each slot passed over,
// the code grows by the number of arrangements that begin there: {0,1,2} gives 0, {0,1,3} gives 1
// and {1,2,3} gives 406. Three pulses reach at most 4059 (12 bits), four at most 27404 (15 bits).
uint32_t encodePositions(const int *sorted, int count)
{
    uint32_t code = 0;
    int slot = 0, left = count;
    for (int k = 0; k < count; ++k, --left) {
        for (; slot < sorted[k]; ++slot)
            code += uint32_t(kWays.v[left][slot]);
        ++slot;
    }
    return code;
}

void decodePositions(uint32_t code, int count, int *sorted)
{
    int left = count, k = 0;
    for (int slot = 0; slot < 30 && left > 0; ++slot) {
        const uint32_t ways = uint32_t(kWays.v[left][slot]);
        // A code at or above the slot's count means the next pulse lies further on. Code 406 with
        // three pulses skips slot 0 and then takes 1, 2 and 3.
        if (code >= ways) {
            code -= ways;
        } else {
            sorted[k++] = slot;
            --left;
        }
    }
    for (; k < count; ++k)
        sorted[k] = -1; // code out of range: the pulse is dropped
}

void buildFilters(const uint8_t refl[8], bool interpolate, const int16_t prev[8], FrameFilters &f)
{
    // Step-up recursion from reflection coefficients to a direct-form predictor (Q12).
    int16_t k[8], a[8] = {};
    for (int i = 0; i < 8; ++i)
        k[i] = reflValue(i, refl[i]);
    for (int i = 0; i < 8; ++i) {
        int16_t old[8];
        // The update reads the previous order's coefficients from both ends, so it needs a copy
        // that the loop does not overwrite.
        std::memcpy(old, a, sizeof(old));
        for (int j = 0; j < i; ++j)
            a[j] = int16_t(a[j] + ((old[i - j - 1] * k[i] + 0x4000) >> 15));
        a[i] = int16_t((8 - k[i]) >> 3);
    }
    for (int i = 0; i < 8; ++i)
        f.current[i] = int16_t((a[i] * kBandwidth[i]) >> 15);
    f.firstRefl = k[0];
    for (int i = 0; i < 8; ++i) {
        if (interpolate) {
            // The weights are two thirds and one third: with current 3000 and previous 0, the
            // first two subframes get 2000 and 1000.
            f.sub[0][i] = int16_t((f.current[i] * 21846 + prev[i] * 10923 + 16384) >> 15);
            f.sub[1][i] = int16_t((f.current[i] * 10923 + prev[i] * 21846 + 16384) >> 15);
        } else {
            f.sub[0][i] = f.sub[1][i] = prev[i];
        }
        f.sub[2][i] = f.sub[3][i] = f.current[i];
    }
}

void placePulses(uint32_t pos, uint16_t amps, int step, int16_t out[kSub])
{
    std::fill(out, out + kSub, int16_t(0));
    int first[3], second[4];
    decodePositions(pos >> 15, 3, first);
    decodePositions(pos & 0x7FFF, 4, second);
    // Amplitudes go to the pulses actually placed, in order.
    int k = 0;
    // Pulse 0 uses bits 13-12 of amps. If the first group is dropped, the second group starts with
    // those bits.
    auto level = [&](int n) { return int16_t(pulseLevel(step, (amps >> (2 * (6 - n))) & 3)); };
    for (int i = 0; i < 3; ++i)
        if (first[i] >= 0)
            out[first[i]] = level(k++);
    for (int i = 0; i < 4; ++i)
        if (second[i] >= 0)
            out[30 + second[i]] = level(k++);
}

void SynthState::pitchVector(int base, int code, int16_t out[kSub]) const
{
    if (code == kNoPitch) {
        std::fill(out, out + kSub, int16_t(0));
        return;
    }
    int16_t buf[kHistory + kSub];
    for (int i = 0; i < kHistory; ++i)
        buf[i] = int16_t(hist[i]);
    const int off = std::clamp(code / 25 + base + 18, 0, kHistory - 1);
    const int t0 = int16_t(kPitchTaps[code % 25][0]), t1 = int16_t(kPitchTaps[code % 25][1]);
    // A lag shorter than the subframe reads samples this loop has just appended. Base 20 and code
    // 30 give off = 39, so reading starts at index 106 and meets out[0], at index 146, from i = 39
    // on.
    const int16_t *src = buf + kHistory - 1 - off;
    for (int i = 0; i < kSub; ++i) {
        const int16_t v = int16_t((src[i] * t0 + src[i + 1] * t1 + 0x2000) >> 14);
        out[i] = v;
        buf[kHistory + i] = v;
    }
}

void SynthState::runSubframe(const int16_t filt[8], int16_t firstRefl, const int16_t pitchVec[kSub],
                             const int16_t pulses[kSub], int16_t pre[kSub], int16_t post[kSub])
{
    int16_t exc[kSub];
    std::memmove(hist, hist + kSub, (kHistory - kSub) * sizeof(hist[0]));
    for (int i = 0; i < kSub; ++i) {
        // The history keeps only seven eighths of the pitch part, while the synthesis filter below
        // gets all of it.
        hist[kHistory - kSub + i] = pulses[i] + pitchVec[i] - (pitchVec[i] >> 3);
        exc[i] = int16_t(pulses[i] + pitchVec[i]);
    }

    for (int i = 0; i < kSub; ++i) {
        // Unsigned sums wrap in a defined way where a signed overflow would not be defined.
        uint32_t acc = 0;
        for (int k = 0; k < 8; ++k)
            acc += uint32_t(int32_t(synMem[k])) * uint32_t(int32_t(filt[k]));
        const int16_t y = clip16(exc[i] + (int32_t(acc + 0x800u) >> 12));
        pre[i] = y;
        std::memmove(synMem + 1, synMem, 7 * sizeof(synMem[0]));
        synMem[0] = y;
    }

    int zc[8], pc[8];
    for (int k = 0; k < 8; ++k) {
        zc[k] = (kPostZero[k] * filt[k]) >> 15;
        pc[k] = (kPostPole[k] * filt[k]) >> 15;
    }
    const int tilt = firstRefl - (firstRefl >> 2);
    for (int i = 0; i < kSub; ++i) {
        int acc = 0;
        for (int k = 0; k < 8; ++k)
            acc += zeroMem[k] * zc[k];
        std::memmove(zeroMem + 1, zeroMem, 7 * sizeof(zeroMem[0]));
        zeroMem[0] = pre[i];
        const int16_t v = int16_t(pre[i] + ((-acc) >> 12));

        int sum = v * (1 << 12);
        for (int k = 0; k < 8; ++k)
            sum += poleMem[k] * pc[k];
        std::memmove(poleMem + 1, poleMem, 7 * sizeof(poleMem[0]));
        // The pole memory takes the value before tilt and output gain, so neither feeds back into
        // the filter.
        poleMem[0] = clip16((sum + 0x800) >> 12);
        sum += (poleMem[1] * tilt) >> 4;
        sum -= sum >> 3;
        post[i] = clip16((sum + 0x800) >> 12);
    }
}

} // namespace truespeech::detail
