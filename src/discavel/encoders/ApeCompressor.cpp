#include "discavel/encoders/ApeCompressor.h"
#include "discavel/modFileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace discavel {
namespace {

// The format's sign for adaptation: -1 for positive, 1 for negative, 0 for zero.
inline int32_t adaptSign(int32_t v) { return (v < 0) - (v > 0); }

inline int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// ---------------------------------------------------------------- range coder

// A carry-propagating range coder: 31-bit low, a pending byte and a count of 0xFF
// bytes that a carry may still turn into zeros. The first byte out is a filler the
// reader skips.
class RangeCoder {
public:
    void Reset(std::vector<uint8_t> *out)
    {
        m_out = out;
        m_low = 0;
        m_range = Top;
        m_pending = 0;
        m_carries = 0;
    }
    // A symbol of frequency `freq` at `cum` out of 1 << shift.
    void EncodeShift(uint32_t freq, uint32_t cum, int shift)
    {
        Normalize();
        const uint32_t r = m_range >> shift;
        m_low += r * cum;
        m_range = r * freq;
    }
    // The same out of `total` (below 1 << 16).
    void EncodeFreq(uint32_t freq, uint32_t cum, uint32_t total)
    {
        Normalize();
        const uint32_t r = m_range / total;
        m_low += r * cum;
        m_range = r * freq;
    }
    // All of low, so any bytes after the frame leave the reader inside the last range.
    void Finish()
    {
        Settle(m_low & Top);
        const uint32_t low = m_low & (Top - 1);
        m_out->push_back(uint8_t(low >> 23));
        m_out->push_back(uint8_t(low >> 15));
        m_out->push_back(uint8_t(low >> 7));
        m_out->push_back(uint8_t(low << 1));
    }

private:
    static constexpr uint32_t Top = 1u << 31, Bottom = 1u << 23;

    // Writes the pending byte and the run behind it, with or without a carry.
    void Settle(bool carry)
    {
        m_out->push_back(uint8_t(m_pending + (carry ? 1 : 0)));
        for (; m_carries; --m_carries)
            m_out->push_back(carry ? 0x00 : 0xFF);
    }
    void Normalize()
    {
        while (m_range <= Bottom) {
            if (m_low < (0xFFu << 23)) {
                Settle(false);
                m_pending = uint8_t(m_low >> 23);
            } else if (m_low & Top) {
                Settle(true);
                m_pending = uint8_t(m_low >> 23);
            } else {
                ++m_carries;
            }
            m_range <<= 8;
            m_low = (m_low << 8) & (Top - 1);
        }
    }

    std::vector<uint8_t> *m_out = nullptr;
    uint32_t m_low = 0, m_range = Top, m_carries = 0;
    uint8_t m_pending = 0;
};

// ---------------------------------------------------------------- residual coding

// Fixed model of the overflow (the residual's quotient by its adaptive pivot): 21
// modelled symbols, then plain ones up to 62, 63 escaping to 32 raw bits.
constexpr uint16_t OverflowCum[22] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435,
                                      64971, 65232, 65351, 65416, 65447, 65466, 65476, 65482,
                                      65485, 65488, 65490, 65491, 65492, 65493};

void putResidual(RangeCoder &rc, uint32_t &ksum, int32_t v)
{
    // 1, 2, 3 ... for 1, 0, -1, 2, -1 ...; the most negative value has the last code.
    const uint32_t x = v > 0 ? (uint32_t(v) << 1) - 1 : v == INT32_MIN ? 0xFFFFFFFFu : (0u - uint32_t(v)) << 1;
    const uint32_t pivot = std::max<uint32_t>(ksum >> 5, 1);
    const uint32_t overflow = x / pivot, base = x % pivot;
    if (overflow < 21) {
        rc.EncodeShift(OverflowCum[overflow + 1] - OverflowCum[overflow], OverflowCum[overflow], 16);
    } else if (overflow < 63) {
        rc.EncodeShift(1, 65472 + overflow, 16);
    } else {
        rc.EncodeShift(1, 65535, 16);
        rc.EncodeShift(1, overflow >> 16, 16);
        rc.EncodeShift(1, overflow & 0xFFFF, 16);
    }
    if (pivot < 0x10000) {
        rc.EncodeFreq(1, base, pivot);
    } else {
        int bits = 0;
        while ((pivot >> bits) & ~0xFFFFu)
            ++bits;
        rc.EncodeFreq(1, base >> bits, (pivot >> bits) + 1);
        rc.EncodeFreq(1, base & ((1u << bits) - 1), 1u << bits);
    }
    ksum += (x + 1) / 2 - ((ksum + 16) >> 5);
}

// ---------------------------------------------------------------- adaptive filters

// Sum of a * b over n (a multiple of 8), wrapping as the reader's 32-bit sums do.
int32_t dot16(const int16_t *a, const int16_t *b, int n)
{
#ifdef __SSE2__
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < n; i += 8)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i))));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
#else
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += uint32_t(int32_t(a[i]) * b[i]);
    return int32_t(sum);
#endif
}

// coeffs += sign * steps in 16-bit lanes that wrap; sign is -1 or 1.
void adapt16(int16_t *coeffs, const int16_t *steps, int n, int32_t sign)
{
#ifdef __SSE2__
    for (int i = 0; i < n; i += 8) {
        __m128i *c = reinterpret_cast<__m128i *>(coeffs + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(steps + i));
        _mm_storeu_si128(c, sign > 0 ? _mm_add_epi16(_mm_loadu_si128(c), s) : _mm_sub_epi16(_mm_loadu_si128(c), s));
    }
#else
    for (int i = 0; i < n; ++i)
        coeffs[i] = int16_t(coeffs[i] + sign * steps[i]);
#endif
}

// A sign-sign adaptive FIR stage of `order` taps; the reader adds back what Compress
// takes away.
class NNFilter {
public:
    NNFilter(int order, int fracBits)
        : m_order(order), m_fracBits(fracBits), m_coeffs(order), m_input(Window + order), m_adapt(Window + order)
    {
    }
    void Reset()
    {
        std::fill(m_coeffs.begin(), m_coeffs.end(), 0);
        std::fill(m_input.begin(), m_input.end(), 0);
        std::fill(m_adapt.begin(), m_adapt.end(), 0);
        m_pos = m_order;
        m_avg = 0;
    }
    void Compress(int32_t *data, int count)
    {
        for (int i = 0; i < count; ++i)
            data[i] = Compress(data[i]);
    }

private:
    static constexpr int Window = 4096;

    int32_t Compress(int32_t x)
    {
        const int32_t dot = dot16(m_coeffs.data(), &m_input[m_pos - m_order], m_order);
        const int32_t residual = wrapSub(x, int32_t((int64_t(dot) + (int64_t(1) << (m_fracBits - 1))) >> m_fracBits));
        // The reader adapts by the residual's sign, which the writer knows only now.
        if (const int32_t sign = adaptSign(residual))
            adapt16(m_coeffs.data(), &m_adapt[m_pos - m_order], m_order, sign);
        m_input[m_pos] = int16_t(std::clamp(x, -32768, 32767));
        const uint32_t magnitude = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
        int16_t step = 0;
        if (magnitude)
            step = int16_t(adaptSign(x) * (8 << ((int64_t(magnitude) > int64_t(m_avg) * 3)
                                                 + (magnitude > uint32_t(m_avg + m_avg / 3)))));
        m_adapt[m_pos] = step;
        m_avg += int32_t(magnitude - uint32_t(m_avg)) / 16;
        m_adapt[m_pos - 1] >>= 1;
        m_adapt[m_pos - 2] >>= 1;
        m_adapt[m_pos - 8] >>= 1;
        if (++m_pos == Window + m_order) {
            std::copy(m_input.end() - m_order, m_input.end(), m_input.begin());
            std::copy(m_adapt.end() - m_order, m_adapt.end(), m_adapt.begin());
            m_pos = m_order;
        }
        return residual;
    }
    int m_order, m_fracBits;
    std::vector<int16_t> m_coeffs, m_input, m_adapt;
    int m_pos = 0;
    int32_t m_avg = 0;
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

// The fixed-order stage ahead of the filters: four taps on the channel's own past and,
// in stereo, five on the other channel, with sign-sign adaptation. Its state is 64-bit
// as FFmpeg's reader keeps it: only the output is cut to 32 bits.
class Predictor {
public:
    void Reset()
    {
        std::fill(std::begin(m_hist), std::end(m_hist), 0);
        m_pos = 0;
        for (auto &c : m_coeffsA)
            std::copy(std::begin(InitialA), std::end(InitialA), c);
        for (auto &c : m_coeffsB)
            std::fill(std::begin(c), std::end(c), 0);
        m_lastA[0] = m_lastA[1] = m_filterA[0] = m_filterA[1] = m_filterB[0] = m_filterB[1] = 0;
    }

    // Channel 0 before channel 1 at every block: each predicts from the other's latest.
    int32_t Stereo(int ch, int32_t v)
    {
        const int dA = ch ? 34 : 50, dB = ch ? 26 : 42, aA = ch ? 14 : 18, aB = ch ? 5 : 10;
        int64_t *b = m_hist + m_pos;
        b[dA] = m_lastA[ch];
        b[aA] = sign64(b[dA]);
        b[dA - 1] = int64_t(uint64_t(b[dA]) - uint64_t(b[dA - 1]));
        b[aA - 1] = sign64(b[dA - 1]);
        const int64_t predA = dot(b + dA, m_coeffsA[ch], 4);

        b[dB] = int64_t(uint64_t(m_filterA[ch ^ 1]) - uint64_t(decay31(m_filterB[ch])));
        b[aB] = sign64(b[dB]);
        b[dB - 1] = int64_t(uint64_t(b[dB]) - uint64_t(b[dB - 1]));
        b[aB - 1] = sign64(b[dB - 1]);
        m_filterB[ch] = m_filterA[ch ^ 1];
        const int64_t predB = dot(b + dB, m_coeffsB[ch], 5);

        const int64_t prediction = int64_t(uint64_t(predA) + uint64_t(predB >> 1)) >> 10;
        const int64_t decay = decay31(m_filterA[ch]);
        // The residual the reader adds back; its output keeps only the low 32 bits.
        const int32_t residual = int32_t(uint32_t(v) - uint32_t(prediction) - uint32_t(decay));
        m_lastA[ch] = residual + prediction;
        m_filterA[ch] = m_lastA[ch] + decay;

        const int64_t sign = adaptSign(residual);
        for (int j = 0; j < 4; ++j)
            m_coeffsA[ch][j] += uint64_t(b[aA - j] * sign);
        for (int j = 0; j < 5; ++j)
            m_coeffsB[ch][j] += uint64_t(b[aB - j] * sign);
        return residual;
    }

    int32_t Mono(int32_t v)
    {
        int64_t *b = m_hist + m_pos;
        b[50] = m_lastA[0];
        b[49] = int64_t(uint64_t(b[50]) - uint64_t(b[49]));
        // The reader keeps this prediction and the sum it makes in 32 bits.
        const int32_t predA = int32_t(dot(b + 50, m_coeffsA[0], 4));
        const int64_t decay = decay31(m_filterA[0]);
        const int32_t residual = int32_t(uint32_t(v) - uint32_t(predA >> 10) - uint32_t(decay));
        const int32_t current = int32_t(uint32_t(residual) + uint32_t(predA >> 10));
        b[18] = sign64(b[50]);
        b[17] = sign64(b[49]);
        const int64_t sign = adaptSign(residual);
        for (int j = 0; j < 4; ++j)
            m_coeffsA[0][j] += uint64_t(b[18 - j] * sign);
        m_lastA[0] = current;
        m_filterA[0] = current + decay;
        return residual;
    }

    void Next()
    {
        if (++m_pos == Window) {
            std::memmove(m_hist, m_hist + Window, sizeof(int64_t) * Span);
            m_pos = 0;
        }
    }

private:
    static constexpr int Window = 512, Span = 51; // the farthest look is 50 back
    static constexpr uint64_t InitialA[4] = {360, 317, uint64_t(-109), 98};

    static int64_t sign64(int64_t v) { return (v < 0) - (v > 0); }
    // x * 31 / 32, rounded down, as the reader's first-order filters take it
    static int64_t decay31(int64_t x) { return int64_t(uint64_t(x) * 31) >> 5; }
    // newest at `at`, older ones below it
    static int64_t dot(const int64_t *at, const uint64_t *coeffs, int n)
    {
        uint64_t sum = 0;
        for (int j = 0; j < n; ++j)
            sum += uint64_t(at[-j]) * coeffs[j];
        return int64_t(sum);
    }

    int64_t m_hist[Window + Span] {};
    int m_pos = 0;
    int64_t m_lastA[2] {}, m_filterA[2] {}, m_filterB[2] {};
    uint64_t m_coeffsA[2][4] {}, m_coeffsB[2][5] {};
};

void putBE32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}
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

bool writeAll(int fd, const char *data, qint64 bytes)
{
    return FileWrite(FileHandle {fd, {}}, data, bytes) == bytes;
}

} // namespace

// ---------------------------------------------------------------- one frame

struct ApeFrameCompressor::State {
    int channels;
    std::vector<NNFilter> filters[2]; // per channel, in the reader's order
    Predictor predictor;
    RangeCoder coder;
    uint32_t ksum[2] {};
    uLong crc = 0;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> work[2];
};

ApeFrameCompressor::ApeFrameCompressor(int level, int channels) : d(std::make_unique<State>())
{
    d->channels = channels;
    for (auto &perChannel : d->filters)
        for (const FilterStage &s : stagesOf(ApeWriter::FileLevel(level)))
            perChannel.emplace_back(s.order, s.fracBits);
}

ApeFrameCompressor::~ApeFrameCompressor() = default;

void ApeFrameCompressor::Begin()
{
    for (auto &perChannel : d->filters)
        for (NNFilter &f : perChannel)
            f.Reset();
    d->predictor.Reset();
    d->bytes.clear();
    d->coder.Reset(&d->bytes);
    d->ksum[0] = d->ksum[1] = 16 << 10;
    d->crc = crc32(0, nullptr, 0);
}

void ApeFrameCompressor::Add(const qint16 *samples, int blocks)
{
    constexpr int Chunk = 1024;
    d->crc = crc32(d->crc, reinterpret_cast<const Bytef *>(samples), uInt(blocks * d->channels * 2));
    const bool stereo = d->channels == 2;
    for (auto &w : d->work)
        w.resize(Chunk);
    for (int at = 0; at < blocks; at += Chunk) {
        const int n = std::min(Chunk, blocks - at);
        const qint16 *s = samples + qsizetype(at) * d->channels;
        int32_t *c0 = d->work[0].data(), *c1 = d->work[1].data();
        // Stereo as side (R - L) and mid (L + side / 2), the reader's order of channels.
        for (int i = 0; i < n; ++i) {
            if (stereo) {
                const qint16 left = qFromLittleEndian(s[2 * i]), right = qFromLittleEndian(s[2 * i + 1]);
                const int32_t side = int32_t(right) - left;
                c0[i] = d->predictor.Stereo(0, side);
                c1[i] = d->predictor.Stereo(1, left + side / 2);
            } else {
                c0[i] = d->predictor.Mono(qFromLittleEndian(s[i]));
            }
            d->predictor.Next();
        }
        for (int ch = 0; ch < d->channels; ++ch)
            for (auto f = d->filters[ch].rbegin(); f != d->filters[ch].rend(); ++f)
                f->Compress(d->work[ch].data(), n);
        for (int i = 0; i < n; ++i) {
            putResidual(d->coder, d->ksum[0], c0[i]);
            if (stereo)
                putResidual(d->coder, d->ksum[1], c1[i]);
        }
    }
}

QByteArray ApeFrameCompressor::End()
{
    d->coder.Finish();
    QByteArray logical;
    logical.reserve(qsizetype(d->bytes.size()) + 8);
    putBE32(logical, quint32(d->crc) >> 1); // the top bit would announce frame flags
    logical.append(reinterpret_cast<const char *>(d->bytes.data()), qsizetype(d->bytes.size()));
    logical.append(QByteArray((4 - logical.size() % 4) % 4, '\0'));
    // Stored as little-endian 32-bit words, the reader's unit.
    for (qsizetype i = 0; i < logical.size(); i += 4) {
        std::swap(logical[i], logical[i + 3]);
        std::swap(logical[i + 1], logical[i + 2]);
    }
    return logical;
}

// ---------------------------------------------------------------- the file

ApeWriter::ApeWriter() = default;

ApeWriter::~ApeWriter() { Drop(); }

int ApeWriter::FileLevel(int level)
{
    if (level < 1000)
        return 2000;
    return std::min(level / 1000, 5) * 1000;
}

bool ApeWriter::Start(const QString &path, int sampleRate, int channels, int level)
{
    Drop();
    m_rate = sampleRate;
    m_channels = channels;
    m_level = FileLevel(level);
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // The spool lies beside the output (not in a memory-backed /tmp) and has no name.
    QByteArray pattern = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.ape-frames.XXXXXX"));
    m_spool = m_fd < 0 ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_spool >= 0)
        ::unlink(pattern.constData());
    if (m_fd < 0 || m_spool < 0) {
        Drop();
        return false;
    }
    m_frame = std::make_unique<ApeFrameCompressor>(m_level, channels);
    m_frame->Begin();
    m_frameBlocks = m_finalFrameBlocks = 0;
    m_frameBytes.clear();
    m_audioBytes = 0;
    m_partial.clear();
    m_md5.reset();
    return true;
}

bool ApeWriter::Add(const char *pcm, qint64 bytes)
{
    if (!m_frame)
        return false;
    const int blockAlign = m_channels * 2;
    // Whole blocks only: a block split between two calls waits in m_partial.
    std::vector<qint16> aligned;
    const qint16 *samples = nullptr;
    qint64 blocks = 0;
    if (!m_partial.isEmpty() || (reinterpret_cast<quintptr>(pcm) % alignof(qint16)) != 0) {
        m_partial.append(pcm, bytes);
        blocks = m_partial.size() / blockAlign;
        aligned.resize(size_t(blocks * m_channels));
        std::memcpy(aligned.data(), m_partial.constData(), size_t(blocks * blockAlign));
        m_partial.remove(0, blocks * blockAlign);
        samples = aligned.data();
    } else {
        blocks = bytes / blockAlign;
        samples = reinterpret_cast<const qint16 *>(pcm);
        m_partial = QByteArray(pcm + blocks * blockAlign, bytes - blocks * blockAlign);
    }
    while (blocks > 0) {
        const qint64 n = std::min<qint64>(blocks, BlocksPerFrame - m_frameBlocks);
        m_frame->Add(samples, int(n));
        m_frameBlocks += quint32(n);
        samples += n * m_channels;
        blocks -= n;
        if (m_frameBlocks == BlocksPerFrame && !FlushFrame())
            return false;
    }
    return true;
}

bool ApeWriter::FlushFrame()
{
    const QByteArray frame = m_frame->End();
    m_frameBytes.push_back(quint32(frame.size()));
    m_finalFrameBlocks = m_frameBlocks;
    m_audioBytes += quint64(frame.size());
    m_md5.addData(frame);
    m_frameBlocks = 0;
    m_frame->Begin();
    return writeAll(m_spool, frame.constData(), frame.size());
}

QByteArray ApeWriter::Header()
{
    const quint32 frames = quint32(m_frameBytes.size());
    QByteArray header;
    putLE16(header, quint16(m_level));
    putLE16(header, 32); // no stored WAV header: the reader makes one
    putLE32(header, BlocksPerFrame);
    putLE32(header, m_finalFrameBlocks);
    putLE32(header, frames);
    putLE16(header, 16);
    putLE16(header, quint16(m_channels));
    putLE32(header, quint32(m_rate));
    quint64 at = 52 + 24 + quint64(frames) * 4;
    for (quint32 size : m_frameBytes) {
        putLE32(header, quint32(at));
        at += size;
    }
    // The checksum covers the audio first, then the header and the seek table.
    m_md5.addData(header);

    QByteArray d;
    d.append("MAC ", 4);
    putLE16(d, Version);
    putLE16(d, 0);
    putLE32(d, 52); // this descriptor
    putLE32(d, 24); // the header
    putLE32(d, frames * 4);
    putLE32(d, 0); // stored WAV header
    putLE32(d, quint32(m_audioBytes));
    putLE32(d, quint32(m_audioBytes >> 32));
    putLE32(d, 0); // data after the audio
    d.append(m_md5.result());
    return d + header;
}

bool ApeWriter::Finish()
{
    if (!m_frame)
        return false;
    bool ok = m_frameBlocks == 0 || FlushFrame(); // a byte short of a block is dropped
    const QByteArray header = Header();
    ok = ok && writeAll(m_fd, header.constData(), header.size()) && ::lseek(m_spool, 0, SEEK_SET) == 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (quint64 left = m_audioBytes; ok && left > 0;) {
        const ssize_t n = ::read(m_spool, chunk.data(), size_t(std::min<quint64>(left, quint64(chunk.size()))));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && writeAll(m_fd, chunk.constData(), n);
        left -= quint64(std::max<ssize_t>(n, 0));
    }
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    Drop();
    return ok;
}

void ApeWriter::Drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_spool >= 0)
        ::close(m_spool);
    m_fd = m_spool = -1;
    m_frame.reset();
}

} // namespace discavel
