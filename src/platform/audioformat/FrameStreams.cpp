// Where a stream of frames ends: MPEG audio, ADTS, AC-3 and WavPack frames state their
// own length, FLAC frames are read through to their CRC-16, Ogg pages close with a CRC-32.
#include "platform/audioformat/Finder.h"

#include <array>
#include <cstring>
#include <queue>

namespace platform::audio {

namespace detail {

namespace {

// A FLAC frame read through bit by bit costs some times what a look at its bytes does.
constexpr int64_t ReadThrough = 4;
// The look that reading a FLAC frame of up to bytes through takes.
int64_t flacRead(int64_t bytes) { return FrameLook + ReadThrough * bytes; }

// A frame of a stream whose frames state their own length: its bytes (0 when p starts
// none) and what every frame of the same stream shares.
struct Frame {
    int64_t bytes = 0;
    uint32_t key = 0;
};
using FrameAt = Frame (*)(const unsigned char *p, size_t avail);

Frame mpegFrame(const unsigned char *p, size_t avail)
{
    if (avail < 4 || p[0] != 0xFF) return {};
    const int n = mpeg::frameBytes(p);
    // Version, layer and sampling rate stay; bit rate, padding and channels may change.
    return n > 0 ? Frame{n, uint32_t(p[1] & 0x1E) << 8 | (p[2] & 0x0C)} : Frame{};
}

Frame adtsFrame(const unsigned char *p, size_t avail)
{
    if (avail < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0 || ((p[2] >> 2) & 0xF) > 12) return {};
    const int64_t n = int64_t(p[3] & 3) << 11 | int64_t(p[4]) << 3 | p[5] >> 5;
    return n >= 7 ? Frame{n, uint32_t(p[1] & 0x08) << 16 | uint32_t(p[2] & 0xFD) << 8 | (p[3] >> 6)} : Frame{};
}

Frame ac3Frame(const unsigned char *p, size_t avail)
{
    if (avail < 6 || p[0] != 0x0B || p[1] != 0x77) return {};
    const int bsid = p[5] >> 3;
    if (bsid <= 10) {
        static const int kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
        static const int rates[3] = {48000, 44100, 32000};
        const int fscod = p[4] >> 6, code = p[4] & 0x3F;
        if (fscod == 3 || code > 37) return {};
        // 1536 samples a frame, counted in 16-bit words; 44.1 kHz frames alternate a word.
        const int64_t words = int64_t(kbps[code / 2]) * 1536 * 1000 / (int64_t(rates[fscod]) * 16)
                              + (fscod == 1 ? (code & 1) : 0);
        return {words * 2, 1};
    }
    if (bsid <= 16) return {(int64_t(p[2] & 7) << 8 | p[3]) * 2 + 2, 2};
    return {};
}

Frame wavpackFrame(const unsigned char *p, size_t avail)
{
    if (avail < 12 || memcmp(p, "wvpk", 4) != 0) return {};
    const int64_t n = int64_t(le32(p + 4)) + 8;
    const int version = p[8] | p[9] << 8;
    return n >= 32 && version >= 0x402 && version <= 0x410 ? Frame{n, 0} : Frame{};
}

// The checksums that close FLAC frames: CRC-8 (x^8+x^2+x+1) over the header, CRC-16
// (x^16+x^15+x^2+1) over the whole frame; and Ogg's CRC-32 over a page.
template <typename T, T Poly>
const std::array<T, 256> &crcTable()
{
    static const std::array<T, 256> table = [] {
        std::array<T, 256> t{};
        constexpr int shift = sizeof(T) * 8 - 8;
        for (unsigned i = 0; i < 256; ++i) {
            T c = T(T(i) << shift);
            for (int bit = 0; bit < 8; ++bit) c = (c >> (sizeof(T) * 8 - 1)) & 1 ? T(T(c << 1) ^ Poly) : T(c << 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

template <typename T, T Poly>
T crc(const unsigned char *p, size_t n, T c = 0)
{
    const auto &table = crcTable<T, Poly>();
    constexpr int shift = sizeof(T) * 8 - 8;
    for (size_t i = 0; i < n; ++i) c = T(T(c << 8) ^ table[((c >> shift) ^ p[i]) & 0xFF]);
    return c;
}

// The bytes of a FLAC frame header that starts at p, its CRC-8 checked; 0 when none does.
int flacHeader(const unsigned char *p, size_t avail)
{
    if (avail < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return 0;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 0xF, channels = p[3] >> 4, bits = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channels > 10 || bits == 3 || (p[3] & 1)) return 0;
    // The frame or sample number, UTF-8 coded.
    size_t n = 4;
    int more = 0;
    if (p[4] < 0x80) more = 0;
    else if ((p[4] & 0xE0) == 0xC0) more = 1;
    else if ((p[4] & 0xF0) == 0xE0) more = 2;
    else if ((p[4] & 0xF8) == 0xF0) more = 3;
    else if ((p[4] & 0xFC) == 0xF8) more = 4;
    else if ((p[4] & 0xFE) == 0xFC) more = 5;
    else if (p[4] == 0xFE) more = 6;
    else return 0;
    n += 1 + size_t(more);
    n += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    n += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    if (avail < n + 1) return 0;
    for (int i = 0; i < more; ++i)
        if ((p[5 + i] & 0xC0) != 0x80) return 0;
    return crc<uint8_t, 0x07>(p, n) == p[n] ? int(n + 1) : 0;
}

// The bytes of the Ogg page whose header starts at p, as its segment table states them;
// 0 when no header does.
size_t oggPageBytes(const unsigned char *p, size_t avail)
{
    if (avail < 27 || memcmp(p, "OggS", 4) != 0 || p[4] != 0 || avail < 27 + size_t(p[26])) return 0;
    size_t bytes = 27 + p[26];
    for (int s = 0; s < p[26]; ++s) bytes += p[27 + s];
    return bytes;
}

// Bits of a FLAC frame, most significant first, over the bytes at hand: a read that runs
// past them reads zeros and leaves past() set.
class FlacBits {
public:
    FlacBits(const unsigned char *p, int64_t bytes) : m_p(p), m_bytes(bytes), m_end(uint64_t(bytes) * 8) {}
    bool past() const { return m_past; }
    uint64_t pos() const { return m_pos; }
    // n bits (at most 32) as a number.
    uint32_t read(int n)
    {
        if (n == 0) return 0;
        if (uint64_t(n) > m_end - m_pos) return runOut(), 0;
        const int64_t at = int64_t(m_pos >> 3);
        uint64_t w = 0;
        if (at + 8 <= m_bytes) {
            memcpy(&w, m_p + at, 8);
            w = be64(reinterpret_cast<const unsigned char *>(&w));
        } else {
            for (int64_t i = at; i < at + 8; ++i) w = w << 8 | (i < m_bytes ? m_p[i] : 0);
        }
        const uint32_t v = uint32_t((w << (m_pos & 7)) >> (64 - n));
        m_pos += uint64_t(n);
        return v;
    }
    void skip(uint64_t n)
    {
        if (n > m_end - m_pos) return runOut();
        m_pos += n;
    }
    // The zeros before the next 1 bit, that bit read too.
    uint64_t unary()
    {
        const uint64_t from = m_pos;
        while (m_pos < m_end) {
            const unsigned b = unsigned(m_p[m_pos >> 3] << (m_pos & 7)) & 0xFF;
            if (b) {
                const int zeros = __builtin_clz(b) - 24;
                m_pos += uint64_t(zeros) + 1;
                return m_pos - 1 - from;
            }
            m_pos = (m_pos | 7) + 1;
        }
        runOut();
        return 0;
    }
    void align() { m_pos = std::min(m_end, (m_pos + 7) & ~uint64_t(7)); }

private:
    void runOut()
    {
        m_past = true;
        m_pos = m_end;
    }
    const unsigned char *m_p;
    int64_t m_bytes;
    uint64_t m_end, m_pos = 0;
    bool m_past = false;
};

// A subframe's residual of blockSize - order samples in Rice-coded partitions; false
// where a value is one no encoder writes.
bool flacResidual(FlacBits &in, int64_t blockSize, int order)
{
    const uint32_t method = in.read(2);
    if (method > 1) return false;
    const int paramBits = method == 0 ? 4 : 5;
    const uint32_t escape = (1u << paramBits) - 1;
    const int partitionOrder = int(in.read(4));
    const int64_t per = blockSize >> partitionOrder;
    if ((per << partitionOrder) != blockSize || per < order) return false;
    for (int64_t part = 0; part < (int64_t(1) << partitionOrder) && !in.past(); ++part) {
        const int64_t samples = per - (part == 0 ? order : 0);
        const uint32_t k = in.read(paramBits);
        if (k == escape) {
            in.skip(uint64_t(samples) * in.read(5));
            continue;
        }
        for (int64_t i = 0; i < samples && !in.past(); ++i) {
            in.unary();
            in.skip(k);
        }
    }
    return true;
}

bool oggPageCloses(const unsigned char *p, size_t bytes)
{
    // The checksum with its own field counted as zeros.
    static const unsigned char zeros[4] = {};
    uint32_t c = crc<uint32_t, 0x04C11DB7>(p, 22);
    c = crc<uint32_t, 0x04C11DB7>(zeros, 4, c);
    c = crc<uint32_t, 0x04C11DB7>(p + 26, bytes - 26, c);
    return c == le32(p + 22);
}

// The bytes of the whole FLAC frame at p, read through its subframes; -1 where it is
// not whole among the avail bytes (cut short or damaged) or none starts there.
int64_t flacFrameEnd(const unsigned char *p, int64_t avail, const Stream &s)
{
    const flac::FrameEnd f = flac::frameEnd(p, avail, s.sampleBits, s.maxFrame);
    return f.kind == flac::FrameEnd::Whole ? f.bytes : -1;
}

// Whether the FLAC frame at p is whole and takes exactly these bytes.
bool flacFrameCloses(const unsigned char *p, int64_t bytes, const Stream &s)
{
    return flacFrameEnd(p, bytes, s) == bytes;
}

// Whether depth more frames of the stream (key) follow the one at p in buf, each where
// the last ends: they do, one does not, or the bytes end first (after one that does:
// the stream's end holds no more of them to doubt).
enum class Chain { Chained, Broken, PastBytes };
Chain chainsFrom(FrameAt frameAt, const unsigned char *buf, int64_t size, int64_t p, uint32_t key, int depth)
{
    for (int i = 0; i < depth; ++i) {
        p += frameAt(buf + p, size_t(size - p)).bytes;
        if (p + 4 > size) return i > 0 ? Chain::Chained : Chain::PastBytes;
        const Frame f = frameAt(buf + p, size_t(size - p));
        if (f.bytes <= 0 || f.key != key) return Chain::Broken;
    }
    return Chain::Chained;
}

// The last place in [lo, hi] that holds byte b, in buf whose byte 0 lies at base; lo - 1
// when none does.
int64_t lastByte(const unsigned char *buf, int64_t base, int64_t lo, int64_t hi, unsigned char b)
{
    if (hi < lo) return lo - 1;
#ifdef __GLIBC__
    const void *hit = memrchr(buf + (lo - base), b, size_t(hi - lo + 1));
    return hit ? base + (static_cast<const unsigned char *>(hit) - buf) : lo - 1;
#else
    for (int64_t p = hi; p >= lo; --p)
        if (buf[p - base] == b) return p;
    return lo - 1;
#endif
}

// The frames in buf (its byte 0 at base, size bytes) of a stream whose frames state their
// own length, in one pass from the front, each looked at once: seen(p, frame) for each
// frame that two frames of its stream (key), each no larger than the stream's largest,
// chain to, each ending where the next starts (a frame where the stream starts counts as
// chained). A frame waits, by where it ends, for the frame that starts there. seen
// returns false to stop; false when the search was given up or its looks spent (frames
// from paidFrom on were paid for by an earlier look over them). (The
// framing and its first byte are parameters of the template, so that the look at each
// place is inlined: the tag readers find a file's layout for every read.)
template <FrameAt frameAt, unsigned char Sync, typename Seen>
bool chainedFrames(Reader &r, const unsigned char *b, int64_t base, int64_t size, const Stream &s, Seen seen,
                   int64_t paidFrom = INT64_MAX)
{
    struct Waiting {
        int64_t end;
        uint32_t key;
        int chained;
        bool operator>(const Waiting &o) const { return end > o.end; }
    };
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<Waiting>> waiting;
    for (int64_t i = 0; i + 4 <= size; ++i) {
        const void *sync = memchr(b + i, Sync, size_t(size - 3 - i));
        if (!sync) break;
        i = static_cast<const unsigned char *>(sync) - b;
        const Frame f = frameAt(b + i, size_t(size - i));
        if (f.bytes <= 0) continue;
        const int64_t p = base + i;
        if (p < paidFrom && !r.spend(FrameLook)) return false;
        int chained = p == s.lower ? 2 : 0;
        while (!waiting.empty() && waiting.top().end <= p) {
            const Waiting w = waiting.top();
            waiting.pop();
            if (w.end == p && w.key == f.key) chained = std::max(chained, std::min(2, w.chained + 1));
        }
        if (f.bytes >= 4 && f.bytes <= s.maxFrame && p + f.bytes <= base + size - 4) waiting.push({p + f.bytes, f.key, chained});
        if (chained == 2 && !seen(p, f)) return true;
    }
    return true;
}

// How a stream of frames that state their own length ends at end: a frame chained to
// two before it ends there exactly, or one that runs past it (its start in shortAt).
template <FrameAt frameAt, unsigned char Sync>
End lengthFramedEnd(Reader &r, const Stream &s, int64_t end, int64_t &shortAt)
{
    // Three frames before the end and the one that may run past it.
    const int64_t base = std::max(s.lower, end - 4 * s.maxFrame);
    if (!r.spendSpan(base, end)) return End::None;
    const Reader::Bytes buf = r.bytes(base, end);
    if (buf.empty()) return End::None;
    const int64_t lo = std::max(base, end - s.maxFrame);
    bool exact = false;
    int64_t shortFrom = -1;
    const bool looked = chainedFrames<frameAt, Sync>(r, buf.data(), base, int64_t(buf.size()), s, [&](int64_t p, const Frame &f) {
        if (p < lo) return true;
        if (p + f.bytes == end) exact = true;
        else if (p + f.bytes > end) shortFrom = p;
        return !exact;
    });
    if (!looked) return End::None;
    if (exact) return End::Exact;
    if (shortFrom < 0) return End::None;
    shortAt = shortFrom;
    return End::Short;
}

// Whether the bytes from p to `to` close a FLAC frame, asked for p falling: the CRC-16
// run backwards from `to`, a byte a step, so that every byte is stepped over once
// however many headers ask (a frame closes where its checksum's register, run over the
// checksum too, comes to 0).
class FlacCloses {
public:
    FlacCloses(Reader &r, const unsigned char *b, int64_t to) : m_r(r), m_b(b), m_to(to), m_at(to) {}
    bool at(int64_t p)
    {
        if (m_to - p < 10) return false;
        const auto &table = crcTable<uint16_t, 0x8005>();
        // A step back: the register's low byte after a byte names the table's entry used.
        static const std::array<uint8_t, 256> entry = [&table] {
            std::array<uint8_t, 256> e{};
            for (unsigned i = 0; i < 256; ++i) e[table[i] & 0xFF] = uint8_t(i);
            return e;
        }();
        while (m_at > p) {
            if ((m_at & 0xFFFF) == 0 && !m_r.spend(0x10000)) return false;
            const uint8_t t = entry[m_reg & 0xFF];
            m_reg = uint16_t((t ^ m_b[--m_at]) << 8 | ((m_reg >> 8) ^ (table[t] >> 8)));
        }
        return m_reg == 0;
    }

private:
    Reader &m_r;
    const unsigned char *m_b;
    int64_t m_to, m_at;
    uint16_t m_reg = 0;
};

End flacEnd(Reader &r, const Stream &s, int64_t end, int64_t &shortAt)
{
    const int64_t base = std::max(s.lower, end - 2 * s.maxFrame - 16);
    if (!r.spendSpan(base, end)) return End::None;
    const Reader::Bytes buf = r.bytes(base, end);
    if (buf.empty()) return End::None;
    const unsigned char *b = buf.data();
    const int64_t size = int64_t(buf.size());
    int64_t last = -1;   // the last frame header before the end
    FlacCloses toEnd(r, b, size);
    std::unique_ptr<FlacCloses> toLast;
    for (int64_t p = size - 6; p >= 0; --p) {
        if ((p & 0xFFFF) == 0 && (r.budget < 0 || r.stopped())) return End::None;
        if (!flacHeader(b + p, size_t(size - p))) continue;
        // The checksum closing at the end is looked at first (each byte once); only there
        // is the frame read through.
        if (end - (base + p) <= s.maxFrame && toEnd.at(p) && r.spend(flacRead(size - p))
            && flacFrameCloses(b + p, size - p, s))
            return End::Exact;
        if (last < 0) {
            last = p;
            toLast = std::make_unique<FlacCloses>(r, b, last);
        }
        // A frame ends where the last header starts: the frames run whole to it. The
        // last is cut short unless it ends whole before the end (bytes that are no frame follow).
        else if (last - p <= s.maxFrame && toLast->at(p) && r.spend(flacRead(last - p))
                 && flacFrameCloses(b + p, last - p, s)) {
            if (!r.spend(flacRead(std::min(size - last, s.maxFrame)))) return End::None;
            if (flacFrameEnd(b + last, size - last, s) > 0) return End::None;
            shortAt = base + last;
            return End::Short;
        }
        if (size - p > 2 * s.maxFrame) break;
    }
    return End::None;
}

End oggEnd(Reader &r, const Stream &s, int64_t end)
{
    const int64_t base = std::max(s.lower, end - s.maxFrame);
    if (!r.spendSpan(base, end)) return End::None;
    const Reader::Bytes buf = r.bytes(base, end);
    // The checksum is counted only over a page that states the bytes to the end; a real
    // stream's last page is the first such, and only a crafted one holds many.
    int checked = 0;
    for (int64_t p = int64_t(buf.size()) - 27; p >= 0; --p) {
        if (buf[p] != 'O') continue;
        const size_t bytes = oggPageBytes(buf.data() + p, buf.size() - size_t(p));
        if (bytes == 0 || p + int64_t(bytes) != int64_t(buf.size())) continue;
        if (++checked > 16 || !r.spend(int64_t(bytes))) return End::None;
        if (oggPageCloses(buf.data() + p, bytes)) return End::Exact;
    }
    return End::None;
}

// A FLAC stream from its STREAMINFO block: its largest frame (or the most its block size
// can take uncoded, where the encoder did not say) and its bits per sample.
Stream flacStream(Reader &r, int64_t start)
{
    Stream s{Framing::Flac, start, 1 << 20};
    unsigned char b[8 + 18];
    if (!r.read(start + 4, b, sizeof b) || (b[0] & 0x7F) != 0) return s;
    const int64_t stated = int64_t(b[4 + 7]) << 16 | int64_t(b[4 + 8]) << 8 | b[4 + 9];
    const int64_t block = int64_t(b[4 + 2]) << 8 | b[4 + 3];
    const int channels = ((b[4 + 12] >> 1) & 7) + 1, bits = ((b[4 + 12] & 1) << 4 | b[4 + 13] >> 4) + 1;
    s.maxFrame = std::min<int64_t>(stated > 0 ? stated : std::max<int64_t>(block, 4608) * channels * ((bits + 7) / 8) + 64, 8 << 20);
    s.sampleBits = bits;
    return s;
}

} // namespace

End streamEnd(Reader &r, const Stream &s, int64_t end, int64_t &shortAt)
{
    // No frame or page starts with a zero byte: none ends at end, nor runs past it, behind
    // more zeros than a frame takes (FLAC: than it looks back over).
    if (s.framing == Framing::Mpeg || s.framing == Framing::Adts || s.framing == Framing::Ac3 || s.framing == Framing::WavPack
        || s.framing == Framing::Flac || s.framing == Framing::Ogg) {
        const int64_t zeros = r.zerosFrom(s.lower, end);
        if (zeros < 0 || end - zeros >= (s.framing == Framing::Flac ? 2 * s.maxFrame + 16 : s.maxFrame)) return End::None;
    }
    switch (s.framing) {
    case Framing::Mpeg: {
        // Frames mostly take no more than a Layer III frame at 44.1 kHz: an exact end among
        // such frames is one among all, found in fewer bytes; anything else looks again
        // over the largest.
        Stream near = s;
        near.maxFrame = std::min<int64_t>(s.maxFrame, TailLook / 4);
        int64_t unused = -1;
        if (lengthFramedEnd<mpegFrame, 0xFF>(r, near, end, unused) == End::Exact) return End::Exact;
        return lengthFramedEnd<mpegFrame, 0xFF>(r, s, end, shortAt);
    }
    case Framing::Adts: return lengthFramedEnd<adtsFrame, 0xFF>(r, s, end, shortAt);
    case Framing::Ac3: return lengthFramedEnd<ac3Frame, 0x0B>(r, s, end, shortAt);
    case Framing::WavPack: {
        // Blocks are mostly far smaller than they may be: look near the end first.
        Stream near = s;
        for (near.maxFrame = 64 << 10;; near.maxFrame *= 4) {
            near.maxFrame = std::min(near.maxFrame, s.maxFrame);
            const End e = lengthFramedEnd<wavpackFrame, 'w'>(r, near, end, shortAt);
            if (e != End::None || near.maxFrame == s.maxFrame || end - 4 * near.maxFrame <= s.lower) return e;
        }
    }
    case Framing::Flac: return flacEnd(r, s, end, shortAt);
    case Framing::Ogg: return oggEnd(r, s, end);
    case Framing::Pcm:
        if (end < s.lower) return End::None;
        if ((end - s.lower) % s.blockAlign == 0) return End::Exact;
        shortAt = end - (end - s.lower) % s.blockAlign;
        return End::Short;
    default: return End::None;
    }
}

namespace {

// Where the last whole frame ends when what follows it is neither a frame nor a tag we
// know (zeros, junk, a tag without a footer): looked for back from end, over more of the
// file each time, the zeros before end passed first. A frame counts where two frames
// before it chain to it (bytes that only look like one do not); `at` is where it ends, or
// where it starts when it runs past end (End::Short).
template <FrameAt frameAt, unsigned char Sync>
End lengthFramedBefore(Reader &r, const Stream &s, int64_t end, int64_t &at)
{
    // No frame starts among the zeros: the last starts before them, its header at hand.
    const int64_t zeros = r.zerosFrom(s.lower, end);
    if (zeros < 0) return End::None;
    const int64_t top = std::min(end, zeros + 16);
    SpansBack span(r, s.lower, top, 64 << 10);
    while (span.next()) {
        // Frames the last span did not look at, and those two of them may chain to.
        const Reader::Bytes buf = r.bytes(span.from, std::min(top, span.prev + 2 * s.maxFrame + 16));
        if (buf.empty()) return End::None;
        // The last frame that two chain to.
        int64_t last = -1, lastBytes = 0;
        if (!chainedFrames<frameAt, Sync>(
                r, buf.data(), span.from, int64_t(buf.size()), s,
                [&](int64_t p, const Frame &f) {
                    last = p, lastBytes = f.bytes;
                    return true;
                },
                span.prev))
            return End::None;
        if (last >= 0) {
            if (last + lastBytes > end) {
                at = last;
                return End::Short;
            }
            at = last + lastBytes;
            return End::Exact;
        }
    }
    return End::None;
}

// The same for FLAC, whose frames state no length: the last frame is the one whose
// header the whole frame before it ends at, and it ends where its subframes and CRC-16
// do. One that is not whole is damaged or cut short (End::Short, `at` its start).
End flacBefore(Reader &r, const Stream &s, int64_t end, int64_t &at)
{
    // No header starts among the zeros; the last frame reads through whole before them.
    const int64_t zeros = r.zerosFrom(s.lower, end);
    if (zeros < 0) return End::None;
    const int64_t top = std::min(end, zeros + s.maxFrame + 16);
    SpansBack span(r, s.lower, top, 256 << 10);
    while (span.next()) {
        // The headers the last span did not look at, and the frames that follow them.
        const Reader::Bytes buf = r.bytes(span.from, std::min(top, span.prev + 2 * s.maxFrame + 32));
        if (buf.empty()) return End::None;
        const unsigned char *b = buf.data();
        const int64_t size = int64_t(buf.size());
        const int64_t base = span.from;
        for (int64_t p = lastByte(b, 0, 0, std::min(size - 6, span.prev - base - 1), 0xFF); p >= 0; p = lastByte(b, 0, 0, p - 1, 0xFF)) {
            if (!flacHeader(b + p, size_t(size - p))) continue;
            // Each frame read through counts against the search's bound.
            if (!r.spend(flacRead(std::min(size - p, s.maxFrame)))) return End::None;
            const int64_t bytes = flacFrameEnd(b + p, size - p, s);
            const int64_t next = p + bytes;
            if (bytes <= 0 || !flacHeader(b + next, size_t(size - next))) continue;
            // The frame at next is the last of the stream.
            if (!r.spend(flacRead(std::min(size - next, s.maxFrame)))) return End::None;
            const int64_t last = flacFrameEnd(b + next, size - next, s);
            at = base + next + std::max<int64_t>(last, 0);
            return last > 0 ? End::Exact : End::Short;
        }
    }
    return End::None;
}

} // namespace

// The same for Ogg: the last page before end whose CRC-32 closes it, looked for back from
// end a window at a time, each byte once, the zeros before end passed first (no page
// starts among them). A page that states more bytes than are left before end is the
// stream's last, cut short: its granule went with it, and the pages before it are read to
// the end, where their reader meets the damage. The last whole page before bytes that
// are no page ends the audio; where it lacks the end-of-stream flag, the stream's end is
// missing (Short, at its end).
End oggBefore(Reader &r, const Stream &s, int64_t end, int64_t &at)
{
    constexpr int64_t Window = 1 << 20;
    bool last = true;   // no page header met yet
    int checked = 0;    // pages whose checksum was looked at
    const int64_t zeros = r.zerosFrom(s.lower, end);
    if (zeros < 0) return End::None;
    for (int64_t hi = zeros; hi > s.lower;) {
        const int64_t base = std::max(s.lower, hi - Window);
        if (!r.spendSpan(base, hi)) return End::None;
        // The window's pages may run past it, by a page at most.
        const Reader::Bytes buf = r.bytes(base, std::min(end, hi + s.maxFrame));
        if (buf.empty()) return End::None;
        for (int64_t p = lastByte(buf.data(), 0, 0, hi - base - 1, 'O'); p >= 0; p = lastByte(buf.data(), 0, 0, p - 1, 'O')) {
            const size_t bytes = oggPageBytes(buf.data() + p, buf.size() - size_t(p));
            if (bytes == 0) {
                // A header cut short in its segment table: the last page, cut short.
                if (last && base + int64_t(buf.size()) == end && int64_t(buf.size()) - p >= 5
                    && memcmp(buf.data() + p, "OggS", 5) == 0)
                    return End::None;
                continue;
            }
            if (base + p + int64_t(bytes) > end) {
                if (last) return End::None;
                continue;
            }
            last = false;
            // A real stream's last page is the first that fits, or the one before a damaged
            // one: only a crafted file holds many whole pages that do not close.
            if (++checked > 16 || !r.spend(int64_t(bytes))) return End::None;
            if (oggPageCloses(buf.data() + p, bytes)) {
                at = base + p + int64_t(bytes);
                // A page that does not end its stream, with bytes after it that are no
                // page: the stream's end was cut off or overwritten there.
                return (buf[size_t(p) + 5] & 0x04) || at == end ? End::Exact : End::Short;
            }
        }
        hi = base;
    }
    return End::None;
}

End streamBefore(Reader &r, const Stream &s, int64_t end, int64_t &at)
{
    switch (s.framing) {
    case Framing::Mpeg: return lengthFramedBefore<mpegFrame, 0xFF>(r, s, end, at);
    case Framing::Adts: return lengthFramedBefore<adtsFrame, 0xFF>(r, s, end, at);
    case Framing::Ac3: return lengthFramedBefore<ac3Frame, 0x0B>(r, s, end, at);
    case Framing::WavPack: return lengthFramedBefore<wavpackFrame, 'w'>(r, s, end, at);
    case Framing::Flac: return flacBefore(r, s, end, at);
    case Framing::Ogg: return oggBefore(r, s, end, at);
    default: return End::None;
    }
}

// What an MPEG audio stream's first frame (at `at`) states of the stream: a Xing or Info
// frame its frames and bytes, as LAME writes it; a VBRI frame the same, as Fraunhofer's
// encoders write it.
void mpegStated(Reader &r, int64_t at, Layout &l)
{
    unsigned char b[64];
    if (!r.read(at, b, sizeof b) || mpeg::frameBytes(b) <= 0) return;
    const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
    const bool mono = (b[3] >> 6) == 3;
    const int side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int samples = layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    int64_t frames = 0, bytes = 0;
    const unsigned char *x = b + 4 + side;
    if (memcmp(x, "Xing", 4) == 0 || memcmp(x, "Info", 4) == 0) {
        const uint32_t flags = be32(x + 4);
        const unsigned char *field = x + 8;
        if (flags & 1) frames = be32(field), field += 4;
        if (flags & 2) bytes = be32(field);
    } else if (memcmp(b + 36, "VBRI", 4) == 0) {
        bytes = be32(b + 36 + 10);
        frames = be32(b + 36 + 14);
    }
    if (frames <= 0) return;
    l.statedSamples = frames * samples;
    l.statedBytes = bytes;
    l.statedRate = mpeg::sampleRate(version, (b[2] >> 2) & 3);
}

Stream frameStream(Reader &r, const unsigned char *h, int64_t start, int64_t size)
{
    Stream stream;
    // Musepack's packets (SV8) and frames (SV7) are none we walk: their bytes are not
    // searched for MPEG frames they may happen to chain.
    if (memcmp(h, "MPCK", 4) == 0 || memcmp(h, "MP+", 3) == 0) return stream;
    if (memcmp(h, "fLaC", 4) == 0) stream = flacStream(r, start);
    else if (memcmp(h, "wvpk", 4) == 0) stream = {Framing::WavPack, start, 2 << 20};
    else if (memcmp(h, "OggS", 4) == 0) stream = {Framing::Ogg, start, 27 + 255 + 255 * 255};
    else if (h[0] == 0x0B && h[1] == 0x77) stream = {Framing::Ac3, start, 4096};
    else if (adtsFrame(h, 16).bytes > 0) stream = {Framing::Adts, start, 8192};
    else {
        // MPEG audio: three frames that chain, near the start (encoders and taggers leave
        // a little padding before the first). The first HeadLook bytes mostly decide;
        // more of the reach is read only when they do not.
        const int64_t reach = std::min(size, start + (64 << 10));
        for (const int64_t to : {std::min(reach, start + HeadLook), std::min(reach, start + 4 * HeadLook), reach}) {
            const Reader::Bytes head = r.bytes(start, to);
            const int64_t n = int64_t(head.size());
            bool undecided = to < reach;   // nothing chained in these bytes yet
            // Only the places that hold a frame's first byte are looked at.
            for (int64_t p = 0; p + 4 <= n; ++p) {
                const void *sync = memchr(head.data() + p, 0xFF, size_t(n - 3 - p));
                if (!sync) break;
                p = static_cast<const unsigned char *>(sync) - head.data();
                const Frame f = mpegFrame(head.data() + p, size_t(n - p));
                if (f.bytes <= 0) continue;
                const Chain c = chainsFrom(mpegFrame, head.data(), n, p, f.key, 2);
                if (c == Chain::PastBytes && to < reach) break;   // its next frames lie further: read them
                if (c == Chain::Chained || (c == Chain::PastBytes && reach == size)) {
                    stream = {Framing::Mpeg, start + p, 1732};
                    undecided = false;
                    break;
                }
            }
            if (!undecided || head.empty()) break;
        }
    }
    return stream;
}

} // namespace detail

using namespace detail;

namespace mpeg {

int kbps(int versionBits, int layerBits, int index)
{
    static const int table[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 Layer II, III
    };
    if (versionBits == 1 || layerBits == 0)
        return 0;
    const int row = versionBits == 3 ? 3 - layerBits : layerBits == 3 ? 3 : 4;
    return table[row][index & 15];
}

int sampleRate(int versionBits, int index)
{
    static const int rates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    if (index == 3 || versionBits == 1)
        return 0;
    return rates[versionBits == 0 ? 0 : versionBits == 2 ? 1 : 2][index & 3];
}

int frameBytes(const unsigned char *h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int bitrate = kbps(version, layer, h[2] >> 4) * 1000, rate = sampleRate(version, (h[2] >> 2) & 3);
    if (bitrate <= 0 || rate <= 0)
        return 0;
    const int pad = (h[2] >> 1) & 1;
    if (layer == 3)
        return (12 * bitrate / rate + pad) * 4;   // Layer I: slots of four bytes
    // Layer III of MPEG-2 and 2.5 carries half as many samples a frame.
    return (layer == 1 && version != 3 ? 72 : 144) * bitrate / rate + pad;
}

} // namespace mpeg

namespace flac {

FrameEnd frameEnd(const unsigned char *p, int64_t avail, int streamBits, int64_t maxBytes)
{
    const int64_t limit = std::min(avail, maxBytes);
    const int header = limit > 0 ? flacHeader(p, size_t(limit)) : 0;
    if (header == 0) return {};
    const int blockCode = p[2] >> 4, rateCode = p[2] & 0xF, assignment = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;
    // The block size, coded or in the 8 or 16 bits after the frame number.
    const int rateBytes = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    const unsigned char *field = p + header - 1 - rateBytes - (blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0);
    int64_t blockSize = 0;
    if (blockCode == 1) blockSize = 192;
    else if (blockCode <= 5) blockSize = int64_t(576) << (blockCode - 2);
    else if (blockCode == 6) blockSize = field[0] + 1;
    else if (blockCode == 7) blockSize = (field[0] << 8 | field[1]) + 1;
    else blockSize = int64_t(256) << (blockCode - 8);
    static const int codedBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    const int bits = bitsCode == 0 ? streamBits : codedBits[bitsCode];
    if (bits < 4 || bits > 32) return {};
    // Channels coded on their own, or a stereo pair of which one is a difference (a bit wider).
    const int channels = assignment < 8 ? assignment + 1 : 2;
    const int wider = assignment == 8 || assignment == 10 ? 1 : assignment == 9 ? 0 : -1;

    FlacBits in(p, limit);
    in.skip(uint64_t(header) * 8);
    for (int ch = 0; ch < channels && !in.past(); ++ch) {
        int sampleBits = bits + (ch == wider ? 1 : 0);
        if (in.read(1) != 0) return {};
        const uint32_t type = in.read(6);
        if (in.read(1)) {
            const uint64_t wasted = in.unary() + 1;
            if (wasted >= uint64_t(sampleBits)) return {};
            sampleBits -= int(wasted);
        }
        if (type == 0) {
            in.skip(uint64_t(sampleBits));   // constant
        } else if (type == 1) {
            in.skip(uint64_t(blockSize) * uint64_t(sampleBits));   // verbatim
        } else if (type >= 8 && type <= 12) {
            const int order = int(type) - 8;   // fixed predictor
            if (order > blockSize) return {};
            in.skip(uint64_t(order) * uint64_t(sampleBits));
            if (!flacResidual(in, blockSize, order)) return {};
        } else if (type >= 32) {
            const int order = int(type) - 31;   // linear prediction
            if (order > blockSize) return {};
            in.skip(uint64_t(order) * uint64_t(sampleBits));
            const uint32_t precision = in.read(4);
            if (precision == 15) return {};
            in.skip(5 + uint64_t(order) * (precision + 1));   // the shift and the coefficients
            if (!flacResidual(in, blockSize, order)) return {};
        } else {
            return {};
        }
    }
    in.align();
    const int64_t bytes = int64_t(in.pos() / 8) + 2;
    if (in.past() || bytes > limit) return limit < avail ? FrameEnd{} : FrameEnd{FrameEnd::Short, 0};
    const bool matches = crc<uint16_t, 0x8005>(p, size_t(bytes - 2)) == (uint16_t(p[bytes - 2]) << 8 | p[bytes - 1]);
    return {matches ? FrameEnd::Whole : FrameEnd::Damaged, bytes};
}

} // namespace flac

} // namespace platform::audio
