#include "discavel/encoders/ApeCompressor.h"
#include "discavel/modFileAccess.h"
#include "platform/WriteAll.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace discavel {
namespace {

// The format's sign for adaptation: -1 for positive, 1 for negative, 0 for zero.
inline int32_t adaptSign(int32_t v) { return (v < 0) - (v > 0); }

inline int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// ---------------------------------------------------------------- range coder

// ceil(2^48 / d) for a divisor below 2^16: its product with any 32-bit n, shifted down by
// 48, is n / d exactly (the error stays below n * d / 2^48 < 1 over d).
inline uint64_t reciprocal(uint32_t d) { return ((uint64_t(1) << 48) + d - 1) / d; }
inline uint32_t divide(uint32_t n, uint64_t reciprocal)
{
#ifdef __SIZEOF_INT128__
    return uint32_t((unsigned __int128)n * reciprocal >> 48);
#else
    const uint64_t lo = uint64_t(uint32_t(reciprocal)) * n, hi = (reciprocal >> 32) * n;
    return uint32_t((hi + (lo >> 32)) >> 16);
#endif
}

// A range coder with a 31-bit low whose top bit is a carry into the bytes already out;
// the frame stays in memory, so a carry walks back through them. The first byte out is
// a filler the reader skips.
class RangeCoder {
public:
    // The most one residual can take: five symbols of up to three bytes each, and the
    // four bytes written whole past the end.
    static constexpr int MaxBytesPerValue = 19;

    void Reset(uint8_t *out)
    {
        m_begin = m_out = out;
        *m_out++ = 0;
        m_low = 0;
        m_range = Top;
    }
    uint8_t *Position() const { return m_out; }
    // The bytes moved to `out` (the buffer grew); the coder goes on there.
    void Moved(uint8_t *out)
    {
        m_out = out + (m_out - m_begin);
        m_begin = out;
    }
    // A symbol of frequency `freq` at `cum` out of 1 << 16.
    void Encode16(uint32_t freq, uint32_t cum)
    {
        Normalize();
        const uint32_t r = m_range >> 16;
        m_low += r * cum;
        m_range = r * freq;
    }
    // A symbol of frequency 1 at `cum` out of `total` (at most 1 << 16).
    void EncodeOne(uint32_t cum, uint32_t total)
    {
        Normalize();
        const uint32_t r = m_range / total;
        m_low += r * cum;
        m_range = r;
    }
    // The same with the total's reciprocal, which costs no division here.
    void EncodeOneBy(uint32_t cum, uint64_t reciprocal)
    {
        Normalize();
        const uint32_t r = divide(m_range, reciprocal);
        m_low += r * cum;
        m_range = r;
    }
    // All of low, so any bytes after the frame leave the reader inside the last range.
    void Finish()
    {
        Carry();
        const uint32_t low = m_low;
        m_out[0] = uint8_t(low >> 23);
        m_out[1] = uint8_t(low >> 15);
        m_out[2] = uint8_t(low >> 7);
        m_out[3] = uint8_t(low << 1);
        m_out += 4;
    }

private:
    static constexpr uint32_t Top = 1u << 31;

    // Brings the range above 2^23 again, a byte of low out for every eight bits. The
    // count is worked out rather than looped, so that no branch hangs on it.
    void Normalize()
    {
        Carry();
        const uint32_t low = m_low;
        // One byte each for a range up to 2^23, 2^15 and 2^7 (it is never below 2^7).
        const int bytes = (__builtin_clz(m_range - 1) - 1) >> 3;
        uint32_t word = low << 1; // the three bytes, most significant first
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        word = __builtin_bswap32(word); // (Qt's swap is not made one instruction here)
#endif
        std::memcpy(m_out, &word, 4);
        m_out += bytes;
        m_low = (low << (8 * bytes)) & (Top - 1);
        m_range <<= 8 * bytes;
    }

    // Low's top bit into the bytes out, now rather than when the next byte leaves.
    void Carry()
    {
        const uint32_t carry = m_low >> 31;
        m_out[-1] = uint8_t(m_out[-1] + carry);
        if ((m_out[-1] == 0) & (carry != 0)) [[unlikely]]
            for (uint8_t *p = m_out - 2; p >= m_begin && ++*p == 0; --p) {
            }
        m_low &= Top - 1;
    }

    uint8_t *m_begin = nullptr, *m_out = nullptr;
    uint32_t m_low = 0, m_range = Top;
};

// ---------------------------------------------------------------- residual coding

// Fixed model of the overflow (the residual's quotient by its adaptive pivot): 21
// modelled symbols, then plain ones up to 62, 63 escaping to 32 raw bits.
constexpr uint16_t OverflowCum[22] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435,
                                      64971, 65232, 65351, 65416, 65447, 65466, 65476, 65482,
                                      65485, 65488, 65490, 65491, 65492, 65493};

[[gnu::always_inline]] inline void putOverflow(RangeCoder &rc, uint32_t overflow)
{
    if (overflow < 21) [[likely]] {
        rc.Encode16(OverflowCum[overflow + 1] - OverflowCum[overflow], OverflowCum[overflow]);
    } else if (overflow < 63) {
        rc.Encode16(1, 65472 + overflow);
    } else {
        rc.Encode16(1, 65535);
        rc.Encode16(1, overflow >> 16);
        rc.Encode16(1, overflow & 0xFFFF);
    }
}

[[gnu::always_inline]] inline void putResidual(RangeCoder &rc, uint32_t &ksum, int32_t v)
{
    // 1, 2, 3 ... for 1, 0, -1, 2, -1 ...; the most negative value has the last code.
    const uint32_t x = v > 0 ? (uint32_t(v) << 1) - 1 : v == INT32_MIN ? 0xFFFFFFFFu : (0u - uint32_t(v)) << 1;
    const uint32_t pivot = std::max<uint32_t>(ksum >> 5, 1);
    if (pivot < 0x10000) [[likely]] {
        const uint64_t inverse = reciprocal(pivot);
        const uint32_t overflow = divide(x, inverse);
        putOverflow(rc, overflow);
        rc.EncodeOneBy(x - overflow * pivot, inverse);
    } else {
        const uint32_t overflow = x / pivot, base = x - overflow * pivot;
        putOverflow(rc, overflow);
        int bits = 0;
        while ((pivot >> bits) & ~0xFFFFu)
            ++bits;
        rc.EncodeOne(base >> bits, (pivot >> bits) + 1);
        rc.EncodeOne(base & ((1u << bits) - 1), 1u << bits);
    }
    ksum += (x + 1) / 2 - ((ksum + 16) >> 5);
}

// ---------------------------------------------------------------- adaptive filters

// One step of a filter in a single pass over its taps: the coefficients move by `sign`
// times the adaptation steps (16-bit lanes that wrap), and the sum of the moved
// coefficients times the next input window comes back, wrapping as the reader's 32-bit
// sums do. n is a multiple of 16.
using StepKernel = int32_t (*)(int16_t *coeffs, const int16_t *steps, const int16_t *input, int n, int32_t sign);

#ifndef __x86_64__
int32_t stepPortable(int16_t *coeffs, const int16_t *steps, const int16_t *input, int n, int32_t sign)
{
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        coeffs[i] = int16_t(coeffs[i] + sign * steps[i]);
        sum += uint32_t(int32_t(coeffs[i]) * input[i]);
    }
    return int32_t(sum);
}
#endif

#ifdef __x86_64__
// With SSE2, the steps negated (or zeroed) by mask rather than by a branch on the sign,
// which a short filter could not foresee.
inline int32_t stepSse2(int16_t *coeffs, const int16_t *steps, const int16_t *input, int n, int32_t sign)
{
    const __m128i negative = _mm_set1_epi16(int16_t(sign >> 31)), nonZero = _mm_set1_epi16(int16_t(-(sign != 0)));
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < n; i += 8) {
        __m128i *c = reinterpret_cast<__m128i *>(coeffs + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(steps + i));
        const __m128i v = _mm_add_epi16(_mm_loadu_si128(c), _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(s, negative), negative), nonZero));
        _mm_storeu_si128(c, v);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(input + i))));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}

// With AVX2 for the long filters: a branch on the sign costs little beside their taps.
template <int Sign>
__attribute__((target("avx2"))) int32_t stepAvx2(int16_t *coeffs, const int16_t *steps, const int16_t *input, int n)
{
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < n; i += 16) {
        __m256i *c = reinterpret_cast<__m256i *>(coeffs + i);
        __m256i v = _mm256_loadu_si256(c);
        if constexpr (Sign != 0) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(steps + i));
            v = Sign > 0 ? _mm256_add_epi16(v, s) : _mm256_sub_epi16(v, s);
            _mm256_storeu_si256(c, v);
        }
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(input + i))));
    }
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

__attribute__((target("avx2"))) int32_t stepAvx2(int16_t *coeffs, const int16_t *steps, const int16_t *input, int n,
                                                  int32_t sign)
{
    return sign > 0 ? stepAvx2<1>(coeffs, steps, input, n)
                    : sign < 0 ? stepAvx2<-1>(coeffs, steps, input, n) : stepAvx2<0>(coeffs, steps, input, n);
}
#endif

StepKernel stepKernel(int order)
{
#ifdef __x86_64__
    // Below 64 taps the wider lanes gain nothing.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && order >= 64 ? static_cast<StepKernel>(stepAvx2) : static_cast<StepKernel>(stepSse2);
#else
    Q_UNUSED(order);
    return stepPortable;
#endif
}

// A sign-sign adaptive FIR stage of `order` taps; the reader adds back what Compress
// takes away. The reader adapts by the sign of the residual, which the writer knows
// only after the sum; so each step moves the coefficients and already sums them with
// the next window.
class NNFilter {
public:
    NNFilter(int order, int fracBits)
        : m_order(order), m_fracBits(fracBits), m_step(stepKernel(order)), m_coeffs(size_t(order)),
          m_input(size_t(Window + order)), m_adapt(size_t(Window + order))
    {
    }
    void Reset()
    {
        std::fill(m_coeffs.begin(), m_coeffs.end(), 0);
        std::fill(m_input.begin(), m_input.end(), 0);
        std::fill(m_adapt.begin(), m_adapt.end(), 0);
        m_pos = m_order;
        m_avg = 0;
        m_sum = 0;
    }
    // Both channels' filters of one stage (the same taps) in step, so that the two
    // chains of adaptation overlap; `b` is null in mono.
    static void Compress(NNFilter &a, int32_t *dataA, NNFilter *b, int32_t *dataB, int count)
    {
#ifdef __x86_64__
        // The short filters of the lower levels with their taps known here.
        if (a.m_order == 16)
            return run(a, dataA, b, dataB, count, [](int16_t *c, const int16_t *s, const int16_t *in, int, int32_t sign) {
                return stepSse2(c, s, in, 16, sign);
            });
        if (a.m_order == 32)
            return run(a, dataA, b, dataB, count, [](int16_t *c, const int16_t *s, const int16_t *in, int, int32_t sign) {
                return stepSse2(c, s, in, 32, sign);
            });
#endif
        run(a, dataA, b, dataB, count, a.m_step);
    }

private:
    static constexpr int Window = 4096;

    template <class Step>
    static void run(NNFilter &a, int32_t *dataA, NNFilter *b, int32_t *dataB, int count, Step step)
    {
        if (b) {
            for (int i = 0; i < count; ++i) {
                dataA[i] = a.Compress(dataA[i], step);
                dataB[i] = b->Compress(dataB[i], step);
            }
        } else {
            for (int i = 0; i < count; ++i)
                dataA[i] = a.Compress(dataA[i], step);
        }
    }

    template <class Step>
    [[gnu::always_inline]] int32_t Compress(int32_t x, Step step)
    {
        const int32_t residual = wrapSub(x, int32_t((int64_t(m_sum) + (int64_t(1) << (m_fracBits - 1))) >> m_fracBits));
        m_input[size_t(m_pos)] = int16_t(std::clamp(x, -32768, 32767));
        m_sum = step(m_coeffs.data(), &m_adapt[size_t(m_pos - m_order)], &m_input[size_t(m_pos + 1 - m_order)], m_order,
                     adaptSign(residual));
        const uint32_t magnitude = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
        int16_t *adapt = &m_adapt[size_t(m_pos)];
        adapt[0] = magnitude ? int16_t(adaptSign(x) * (8 << ((int64_t(magnitude) > int64_t(m_avg) * 3)
                                                           + (magnitude > uint32_t(m_avg + m_avg / 3)))))
                             : int16_t(0);
        m_avg += int32_t(magnitude - uint32_t(m_avg)) / 16;
        adapt[-1] >>= 1;
        adapt[-2] >>= 1;
        adapt[-8] >>= 1;
        if (++m_pos == Window + m_order) {
            std::copy(m_input.end() - m_order, m_input.end(), m_input.begin());
            std::copy(m_adapt.end() - m_order, m_adapt.end(), m_adapt.begin());
            m_pos = m_order;
        }
        return residual;
    }

    int m_order, m_fracBits;
    StepKernel m_step;
    std::vector<int16_t> m_coeffs, m_input, m_adapt;
    int m_pos = 0;
    int32_t m_avg = 0;
    int32_t m_sum = 0; // the coefficients times the window of the next sample
};

// Filter stages per level, in the order the reader applies them (the writer runs them
// backwards): taps and fraction bits.
struct FilterStage {
    int order, fracBits;
};
const std::vector<FilterStage> &stagesOf(int level)
{
    static const std::vector<FilterStage> stages[5] = {
        {}, {{16, 11}}, {{64, 11}}, {{32, 10}, {256, 13}}, {{16, 11}, {256, 13}, {1280, 15}}};
    return stages[level / 1000 - 1];
}

// ---------------------------------------------------------------- prediction

// The fixed-order stage ahead of the filters, the same at every level: four taps on the
// channel's own past (its last value and three differences) and, in stereo, five on the
// other channel, with sign-sign adaptation. Its state is 64-bit as FFmpeg's reader keeps
// it: only the output is cut to 32 bits.
class Predictor {
public:
    void Reset()
    {
        for (Channel &c : m_ch) {
            c = Channel {};
            std::copy(std::begin(InitialA), std::end(InitialA), c.coeffA);
        }
    }

    // Channel 0 before channel 1 at every block: each predicts from the other's latest.
    template <int Ch>
    int32_t Stereo(int32_t v)
    {
        Channel &c = m_ch[Ch];
        push(c.histA, c.signA, c.lastA);
        const uint64_t other = m_ch[Ch ^ 1].filterA;
        push(c.histB, c.signB, other - decay31(c.filterB));
        c.filterB = other;
        const uint64_t predA = c.histA[0] * c.coeffA[0] + c.histA[1] * c.coeffA[1] + c.histA[2] * c.coeffA[2]
                               + c.histA[3] * c.coeffA[3];
        const uint64_t predB = c.histB[0] * c.coeffB[0] + c.histB[1] * c.coeffB[1] + c.histB[2] * c.coeffB[2]
                               + c.histB[3] * c.coeffB[3] + c.histB[4] * c.coeffB[4];

        const uint64_t prediction = uint64_t(int64_t(predA + uint64_t(int64_t(predB) >> 1)) >> 10);
        const uint64_t decay = decay31(c.filterA);
        // The residual the reader adds back; its output keeps only the low 32 bits.
        const uint64_t exact = uint64_t(int64_t(v)) - prediction - decay;
        const int32_t residual = int32_t(exact);
        if (exact == uint64_t(int64_t(residual))) [[likely]] {
            // The reader's state is then the input itself: taken so, the next sample need
            // not wait for this prediction (the branch is foreseen).
            c.filterA = uint64_t(int64_t(v));
            c.lastA = c.filterA - decay;
        } else { // (16-bit input stays far inside 32 bits; this keeps to the reader all the same)
            wrapped(c, residual, prediction, decay);
        }
        adapt(c.coeffA, c.signA, residual);
        adapt(c.coeffB, c.signB, residual);
        return residual;
    }

    int32_t Mono(int32_t v)
    {
        Channel &c = m_ch[0];
        push(c.histA, c.signA, c.lastA);
        // The reader keeps this prediction and the sum it makes in 32 bits, so its output
        // is the input less the decay whatever the prediction.
        const int32_t predA = int32_t(c.histA[0] * c.coeffA[0] + c.histA[1] * c.coeffA[1]
                                      + c.histA[2] * c.coeffA[2] + c.histA[3] * c.coeffA[3])
                              >> 10;
        const uint64_t decay = decay31(c.filterA);
        const int32_t residual = int32_t(uint32_t(v) - uint32_t(predA) - uint32_t(decay));
        adapt(c.coeffA, c.signA, residual);
        c.lastA = uint64_t(int64_t(int32_t(uint32_t(v) - uint32_t(decay))));
        c.filterA = c.lastA + decay;
        return residual;
    }

private:
    static constexpr uint64_t InitialA[4] = {360, 317, uint64_t(-109), 98};

    struct Channel {
        uint64_t histA[4] {}, histB[5] {}; // newest first: the value, then differences
        int64_t signA[4] {}, signB[5] {};
        uint64_t lastA = 0, filterA = 0, filterB = 0;
        uint64_t coeffA[4] {}, coeffB[5] {};
    };

    // The newest value and its difference to the one before; older differences move on.
    // (Spelt out: as a loop the compiler makes a call of the moves.)
    static void push(uint64_t (&hist)[4], int64_t (&sign)[4], uint64_t value)
    {
        hist[3] = hist[2], hist[2] = hist[1];
        sign[3] = sign[2], sign[2] = sign[1];
        pushNewest(hist, sign, value);
    }
    static void push(uint64_t (&hist)[5], int64_t (&sign)[5], uint64_t value)
    {
        hist[4] = hist[3], hist[3] = hist[2], hist[2] = hist[1];
        sign[4] = sign[3], sign[3] = sign[2], sign[2] = sign[1];
        pushNewest(hist, sign, value);
    }
    static void pushNewest(uint64_t *hist, int64_t *sign, uint64_t value)
    {
        hist[1] = value - hist[0];
        hist[0] = value;
        sign[1] = signOf(hist[1]);
        sign[0] = signOf(hist[0]);
    }
    // -1, 0 or 1 (the plain sign: the format's two negated signs make the same product)
    static int64_t signOf(uint64_t v) { return int64_t(v) >> 63 | int64_t((0 - v) >> 63); }
    // x * 31 / 32, rounded down, as the reader's first-order filters take it
    static uint64_t decay31(uint64_t x) { return uint64_t(int64_t(x * 31) >> 5); }
    // coeffs += sign * the residual's sign, by masks rather than products (the
    // multiplier is busy with the sums).
    template <int N>
    static void adapt(uint64_t (&coeffs)[N], const int64_t (&sign)[N], int32_t residual)
    {
        const uint64_t negate = uint64_t(int64_t(residual >> 31)), keep = residual != 0 ? ~uint64_t(0) : 0;
#pragma GCC unroll 5
        for (int j = 0; j < N; ++j)
            coeffs[j] += ((uint64_t(sign[j]) ^ negate) - negate) & keep;
    }

    [[gnu::noinline]] static void wrapped(Channel &c, int32_t residual, uint64_t prediction, uint64_t decay)
    {
        c.lastA = uint64_t(int64_t(residual)) + prediction;
        c.filterA = c.lastA + decay;
    }

    Channel m_ch[2];
};

// ---------------------------------------------------------------- one level

// The filters and coder of one level: takes the prediction's residuals and makes the
// frame's range-coded bytes, behind four bytes kept for its checksum.
class LevelCoder {
public:
    LevelCoder(int level, int channels) : m_level(level), m_channels(channels)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (const FilterStage &s : stagesOf(level))
                m_filters[ch].emplace_back(s.order, s.fracBits);
    }
    int Level() const { return m_level; }

    void Begin()
    {
        for (auto &perChannel : m_filters)
            for (NNFilter &f : perChannel)
                f.Reset();
        Reserve(4 + 1);
        m_coder.Reset(m_bytes.get() + 4);
        m_ksum[0] = m_ksum[1] = 16 << 10;
    }

    // One chunk of the prediction's residuals per channel through this level's filters.
    void Filter(const int32_t *const residuals[2], int n)
    {
        for (int ch = 0; ch < m_channels; ++ch) {
            m_in[ch] = residuals[ch];
            if (m_filters[ch].empty())
                continue;
            m_work[ch].assign(residuals[ch], residuals[ch] + n);
            m_in[ch] = m_work[ch].data();
        }
        // The writer runs the stages backwards; both channels of a stage together.
        for (size_t k = m_filters[0].size(); k-- > 0;)
            NNFilter::Compress(m_filters[0][k], m_work[0].data(), m_channels == 2 ? &m_filters[1][k] : nullptr,
                               m_work[1].data(), n);
        Reserve(size_t(m_coder.Position() - m_bytes.get()) + size_t(n) * 2 * RangeCoder::MaxBytesPerValue + 8);
    }

    // The filtered chunk of two levels (b may be null) into their coders, side by side
    // so that the two chains of coding overlap. The coders work on copies here: their
    // bytes, written through a byte pointer, would otherwise make every step reload them.
    static void Code(LevelCoder &a, LevelCoder *b, int n)
    {
        if (a.m_channels == 2)
            b ? code<true, true>(a, b, n) : code<true, false>(a, &a, n);
        else
            b ? code<false, true>(a, b, n) : code<false, false>(a, &a, n);
    }

    // The frame as it is stored, behind its checksum: a multiple of four bytes, valid
    // until the next Begin.
    std::pair<const char *, qsizetype> End(quint32 crc)
    {
        m_coder.Finish();
        qToBigEndian(crc >> 1, m_bytes.get()); // the top bit would announce frame flags
        uint8_t *end = m_coder.Position();
        while ((end - m_bytes.get()) % 4)
            *end++ = 0;
        // Stored as little-endian 32-bit words, the reader's unit.
        for (uint8_t *w = m_bytes.get(); w < end; w += 4)
            qToLittleEndian(qFromBigEndian<quint32>(w), w);
        return {reinterpret_cast<const char *>(m_bytes.get()), end - m_bytes.get()};
    }

    // Where this level's frames lie in the spool, and their sizes.
    std::vector<std::pair<quint64, quint32>> frames;
    quint64 audioBytes = 0;

private:
    template <bool Stereo, bool Pair>
    static void code(LevelCoder &a, LevelCoder *b, int n)
    {
        RangeCoder ra = a.m_coder, rb = b->m_coder;
        uint32_t ka0 = a.m_ksum[0], ka1 = a.m_ksum[1], kb0 = b->m_ksum[0], kb1 = b->m_ksum[1];
        const int32_t *a0 = a.m_in[0], *a1 = a.m_in[1], *b0 = b->m_in[0], *b1 = b->m_in[1];
        for (int i = 0; i < n; ++i) {
            putResidual(ra, ka0, a0[i]);
            if constexpr (Pair)
                putResidual(rb, kb0, b0[i]);
            if constexpr (Stereo) {
                putResidual(ra, ka1, a1[i]);
                if constexpr (Pair)
                    putResidual(rb, kb1, b1[i]);
            }
        }
        a.m_coder = ra;
        a.m_ksum[0] = ka0;
        a.m_ksum[1] = ka1;
        if constexpr (Pair) {
            b->m_coder = rb;
            b->m_ksum[0] = kb0;
            b->m_ksum[1] = kb1;
        }
    }

    // Room for `bytes` in all; the coder follows the bytes when they move.
    void Reserve(size_t bytes)
    {
        if (bytes <= m_capacity)
            return;
        const size_t used = m_bytes ? size_t(m_coder.Position() - m_bytes.get()) : 0;
        m_capacity = std::max(bytes, m_capacity * 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[m_capacity]);
        if (used)
            std::memcpy(grown.get(), m_bytes.get(), used);
        if (m_bytes)
            m_coder.Moved(grown.get() + 4);
        m_bytes = std::move(grown);
    }

    int m_level, m_channels;
    std::vector<NNFilter> m_filters[2]; // per channel, in the reader's order
    std::vector<int32_t> m_work[2];
    const int32_t *m_in[2] {}; // the chunk to code: the filtered one, or the prediction's
    RangeCoder m_coder;
    uint32_t m_ksum[2] {};
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_capacity = 0;
};

void putLE16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void putLE32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

// ---------------------------------------------------------------- the file

struct ApeWriter::State {
    int fd = -1, spool = -1; // fd is the caller's
    int rate = 0, channels = 0;
    Predictor predictor;
    std::vector<LevelCoder> levels; // fast first
    std::vector<int32_t> residuals[2];
    uLong crc = 0;
    quint32 frameBlocks = 0; // blocks in the frame being compressed
    quint32 finalFrameBlocks = 0;
    quint64 spoolBytes = 0;
    QByteArray partial; // the bytes of an incomplete block between two Adds

    ~State()
    {
        if (spool >= 0)
            ::close(spool);
    }

    void Begin()
    {
        predictor.Reset();
        for (LevelCoder &l : levels)
            l.Begin();
        crc = crc32(0, nullptr, 0);
        frameBlocks = 0;
    }

    // Interleaved little-endian samples, `blocks` of them per channel, within one frame.
    void Compress(const qint16 *samples, int blocks)
    {
        constexpr int Chunk = 1024;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(samples), uInt(blocks * channels * 2));
        for (auto &r : residuals)
            r.resize(Chunk);
        int32_t *c0 = residuals[0].data(), *c1 = residuals[1].data();
        const int32_t *const out[2] = {c0, c1};
        for (int at = 0; at < blocks; at += Chunk) {
            const int n = std::min(Chunk, blocks - at);
            const qint16 *s = samples + qsizetype(at) * channels;
            if (channels == 2) {
                // Side (R - L) and mid (L + side / 2), the reader's order of channels.
                for (int i = 0; i < n; ++i) {
                    const qint16 left = qFromLittleEndian(s[2 * i]), right = qFromLittleEndian(s[2 * i + 1]);
                    const int32_t side = int32_t(right) - left;
                    c0[i] = predictor.Stereo<0>(side);
                    c1[i] = predictor.Stereo<1>(left + side / 2);
                }
            } else {
                for (int i = 0; i < n; ++i)
                    c0[i] = predictor.Mono(qFromLittleEndian(s[i]));
            }
            for (LevelCoder &l : levels)
                l.Filter(out, n);
            for (size_t k = 0; k < levels.size(); k += 2)
                LevelCoder::Code(levels[k], k + 1 < levels.size() ? &levels[k + 1] : nullptr, n);
        }
        frameBlocks += quint32(blocks);
    }

    // The frame of every level to the spool; false when the spool cannot take it.
    bool Flush()
    {
        bool ok = true;
        for (LevelCoder &l : levels) {
            const auto [frame, size] = l.End(quint32(crc));
            l.frames.emplace_back(spoolBytes, quint32(size));
            l.audioBytes += quint64(size);
            spoolBytes += quint64(size);
            ok = ok && platform::writeAll(spool, frame, size_t(size));
        }
        finalFrameBlocks = frameBlocks;
        Begin();
        return ok;
    }
};

ApeWriter::ApeWriter() = default;

ApeWriter::~ApeWriter() { Drop(); }

int ApeWriter::FileLevel(int level)
{
    if (level < 1000)
        return 2000;
    return std::min(level / 1000, 5) * 1000;
}

bool ApeWriter::Start(int fd, const QString &folder, int sampleRate, int channels, int level)
{
    Drop();
    auto s = std::make_unique<State>();
    s->rate = sampleRate;
    s->channels = channels;
    s->fd = fd;
    // The spool lies beside the output (not in a memory-backed /tmp) and has no name.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.ape-frames.XXXXXX"));
    s->spool = s->fd < 0 ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
    if (s->spool >= 0)
        ::unlink(pattern.constData());
    if (s->fd < 0 || s->spool < 0)
        return false;
    for (int l = 1000; l <= FileLevel(level); l += 1000)
        s->levels.emplace_back(l, channels);
    s->Begin();
    d = std::move(s);
    return true;
}

bool ApeWriter::Add(const char *pcm, qint64 bytes)
{
    if (!d)
        return false;
    const int blockAlign = d->channels * 2;
    // Whole blocks only: a block split between two calls waits in partial.
    std::vector<qint16> aligned;
    const qint16 *samples = nullptr;
    qint64 blocks = 0;
    if (!d->partial.isEmpty() || (reinterpret_cast<quintptr>(pcm) % alignof(qint16)) != 0) {
        d->partial.append(pcm, bytes);
        blocks = d->partial.size() / blockAlign;
        aligned.resize(size_t(blocks * d->channels));
        std::memcpy(aligned.data(), d->partial.constData(), size_t(blocks * blockAlign));
        d->partial.remove(0, blocks * blockAlign);
        samples = aligned.data();
    } else {
        blocks = bytes / blockAlign;
        samples = reinterpret_cast<const qint16 *>(pcm);
        d->partial = QByteArray(pcm + blocks * blockAlign, bytes - blocks * blockAlign);
    }
    while (blocks > 0) {
        const qint64 n = std::min<qint64>(blocks, BlocksPerFrame - d->frameBlocks);
        d->Compress(samples, int(n));
        samples += n * d->channels;
        blocks -= n;
        if (d->frameBlocks == BlocksPerFrame && !d->Flush())
            return false;
    }
    return true;
}

bool ApeWriter::Finish()
{
    if (!d)
        return false;
    bool ok = d->frameBlocks == 0 || d->Flush(); // a byte short of a block is dropped
    // The smallest level; a tie goes to the higher one.
    const LevelCoder *kept = &d->levels.front();
    for (const LevelCoder &l : d->levels)
        if (l.audioBytes <= kept->audioBytes)
            kept = &l;

    const quint32 frames = quint32(kept->frames.size());
    QByteArray header;
    putLE16(header, quint16(kept->Level()));
    putLE16(header, 32); // no stored WAV header: the reader makes one
    putLE32(header, BlocksPerFrame);
    putLE32(header, d->finalFrameBlocks);
    putLE32(header, frames);
    putLE16(header, 16);
    putLE16(header, quint16(d->channels));
    putLE32(header, quint32(d->rate));
    quint64 at = 52 + 24 + quint64(frames) * 4;
    for (const auto &frame : kept->frames) {
        putLE32(header, quint32(at));
        at += frame.second;
    }
    QByteArray descriptor;
    descriptor.append("MAC ", 4);
    putLE16(descriptor, Version);
    putLE16(descriptor, 0);
    putLE32(descriptor, 52); // this descriptor
    putLE32(descriptor, 24); // the header
    putLE32(descriptor, frames * 4);
    putLE32(descriptor, 0); // stored WAV header
    putLE32(descriptor, quint32(kept->audioBytes));
    putLE32(descriptor, quint32(kept->audioBytes >> 32));
    putLE32(descriptor, 0); // data after the audio
    constexpr int ChecksumAt = 36;
    descriptor.append(QByteArray(16, '\0')); // the checksum, known once the frames are written
    ok = ok && platform::writeAll(d->fd, descriptor.constData(), size_t(descriptor.size()))
         && platform::writeAll(d->fd, header.constData(), size_t(header.size()));

    // The checksum covers the audio first, then the header and the seek table.
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray chunk;
    for (const auto &[offset, size] : kept->frames) {
        chunk.resize(size);
        ok = platform::readAt(d->spool, chunk.data(), size, offset) == size;
        ok = ok && platform::writeAll(d->fd, chunk.constData(), size_t(chunk.size()));
        if (!ok)
            break;
        md5.addData(chunk);
    }
    md5.addData(header);
    const QByteArray sum = md5.result();
    ok = ok && ::lseek(d->fd, ChecksumAt, SEEK_SET) == ChecksumAt && platform::writeAll(d->fd, sum.constData(), size_t(sum.size()));
    Drop();
    return ok;
}

void ApeWriter::Drop() { d.reset(); }

} // namespace discavel
