#pragma once
// What the parts of the finder share: the file's reads and the search's bound, the tags
// found after the audio, a stream's framing and what the start of the audio says of the
// file. TailTags.cpp finds the tags, FrameStreams.cpp where a stream of frames ends,
// Containers.cpp what a container states, Search.cpp puts them together (AudioLayout.h).
#include "platform/AudioLayout.h"
#include "platform/WriteAll.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::audio::detail {

inline uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint32_t be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint64_t le64(const unsigned char *p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
inline uint64_t be64(const unsigned char *p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// What the searches for a stream's end may look at in one find, counted in bytes, each
// byte once however many looks take it in (a frame found weighs FrameLook of them; a
// zero byte, passed at memory speed, a ZeroShare-th of one): a real file takes a small
// part of it, a crafted one that would hold a core for minutes is answered as one no
// frame ends.
constexpr int64_t LookBudget = int64_t(64) << 20;
constexpr int64_t FrameLook = 256;
constexpr int64_t ZeroShare = 16;

// Reads of the file; the first failure is remembered and every later read refused, so
// the layout stops where the failure stood. A search given up counts as one.
struct Reader {
    int fd;
    Source *source = nullptr;   // null: reads of fd
    const std::atomic<bool> *cancel = nullptr;
    bool failed = false;
    int64_t budget = LookBudget;
    // The caller gave the search up: it stops at its next look.
    bool stopped()
    {
        if (!failed && ((cancel && cancel->load(std::memory_order_relaxed)) || readCancelled())) failed = true;
        return failed;
    }
    // Takes n more bytes' looks from the budget: false once it is spent or the search
    // was given up (the frame searches then answer that no frame ends there).
    bool spend(int64_t n)
    {
        budget -= n;
        if (budget < 0) return false;
        // The caller's flag is read once in a while: a look at one frame costs less.
        return ((++spends & 0xFF) != 0 && n < 0x10000) || !stopped();
    }
    unsigned spends = 0;
    // Takes the bytes [from, to) from the budget, less those an earlier look took in.
    bool spendSpan(int64_t from, int64_t to) { return spend(fresh(from, to)); }
    // Marks [from, to) looked at: the bytes of it no earlier look took in (Search.cpp).
    int64_t fresh(int64_t from, int64_t to);
    std::vector<std::pair<int64_t, int64_t>> looked{};   // apart and in order
    // Where the run of zero bytes that ends at end starts, looked for back to lower (end
    // when the byte before end is none), once for each end; -1 when the search was given
    // up or its looks spent (Search.cpp).
    int64_t zerosFrom(int64_t lower, int64_t end);
    std::vector<std::pair<int64_t, int64_t>> zeroRuns{};   // (end, start) of those looked for
    bool read(int64_t at, void *to, size_t n)
    {
        if (stopped() || at < 0) return false;
        const long long got = source ? source->readAt(to, n, at) : readAt(fd, to, n, at);
        if (got < 0) failed = true;
        return got == (long long)n;
    }
    // Bytes [from, to), or none when they cannot be read whole: a look at those the
    // source holds, else a copy read now.
    class Bytes {
    public:
        const unsigned char *data() const { return m_data; }
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        unsigned char operator[](size_t i) const { return m_data[i]; }

    private:
        friend struct Reader;
        std::unique_ptr<unsigned char[]> m_own;
        const unsigned char *m_data = nullptr;
        size_t m_size = 0;
    };
    Bytes bytes(int64_t from, int64_t to)
    {
        Bytes b;
        const size_t n = size_t(std::max<int64_t>(to - from, 0));
        if (n == 0 || stopped() || from < 0) return b;
        if (source && (b.m_data = source->held(from, n))) {
            b.m_size = n;
            return b;
        }
        b.m_own.reset(new unsigned char[n]);
        if (!read(from, b.m_own.get(), n)) return Bytes();
        b.m_data = b.m_own.get();
        b.m_size = n;
        return b;
    }
};

// The spans a search back from top looks over, [from, top), each twice the one before
// (the first `first` bytes) down to lower, the bytes each adds paid for once; the last is
// what the budget has left, a quarter kept for the frames among them (Search.cpp).
class SpansBack {
public:
    SpansBack(Reader &r, int64_t lower, int64_t top, int64_t first)
        : from(top), prev(top), m_r(r), m_lower(lower), m_top(top), m_span(first) {}
    // The next span: false when there is none (the last was looked over, the search was
    // given up or its looks spent).
    bool next();
    int64_t from, prev;   // where this span starts, and where the one before did (top for the first)

private:
    Reader &m_r;
    int64_t m_lower, m_top, m_span;
    bool m_last = false;
};

// ---------------------------------------------------------------- tags after the audio

struct Candidate {
    TailBlock block;
    // Its structure says so beyond its magic: an ID3v1 tag is three bytes and 125 more,
    // taken only where they hold text, unless the audio's framing ends at it.
    bool plausible = true;
    // Where any place may end the audio (samples to the end), an ID3v1 tag's fields
    // must read as a tagger writes them, which silence and 8-bit samples do not.
    bool written = true;
};

// Every tag that could end the file, from the last inward (TailTags.cpp).
std::vector<Candidate> peel(Reader &r, int64_t size, int64_t from);
// An ID3v2 tag without a footer at `at` whose header states the bytes to end exactly, and
// whose first frame is a frame (TailTags.cpp).
bool id3v2At(Reader &r, int64_t at, int64_t end, Candidate &out);
// The same tag looked for back from end, at most Id3v2Reach bytes back: after samples that
// run to wherever the file ends (TailTags.cpp).
constexpr int64_t Id3v2Reach = int64_t(16) << 20;
bool id3v2Before(Reader &r, int64_t from, int64_t end, Candidate &out);
// Where the audio starts: after the ID3v2 tags before it (TailTags.cpp).
int64_t afterHeadTags(Reader &r, int64_t size);

// ---------------------------------------------------------------- frames

enum class End { None, Exact, Short };

// The stream's framing at one place: how a stream ends there.
struct Stream {
    Framing framing = Framing::Unknown;
    int64_t lower = 0;        // where its first frame may start
    int64_t maxFrame = 0;     // the most bytes a frame can take
    int64_t blockAlign = 1;   // Pcm
    int sampleBits = 0;       // FLAC: STREAMINFO's, for frame headers that defer to it
};

// How the stream ends at end: a whole frame ends there exactly, or one runs past it (its
// start in shortAt) (FrameStreams.cpp).
End streamEnd(Reader &r, const Stream &s, int64_t end, int64_t &shortAt);
// Where the last whole frame before end ends, what follows it being neither a frame nor a
// tag we know (FrameStreams.cpp).
End streamBefore(Reader &r, const Stream &s, int64_t end, int64_t &at);
// What an MPEG audio stream's first frame (at `at`) states of the stream (FrameStreams.cpp).
void mpegStated(Reader &r, int64_t at, Layout &l);
// The stream of frames that starts at start, whose first 16 bytes are h; none (Unknown)
// where no framing we know starts there (FrameStreams.cpp).
Stream frameStream(Reader &r, const unsigned char *h, int64_t start, int64_t size);

// ---------------------------------------------------------------- containers

// What the start of the audio says of the file.
struct Shape {
    Stream stream;
    // Containers that state where their audio ends: the audio runs to statedEnd (the
    // end of a WAV's data chunk, an MP4's media data), what the container holds to
    // chainEnd (its last whole chunk, box or object); -1 where it does not say.
    int64_t statedEnd = -1, chainEnd = -1;
    // Where its frames start, where the container says (TTA's seek table).
    std::vector<int64_t> frameStarts;
    // PCM whose rate the container states (Wave64, CAF, AU): its audio chunk's sample
    // frames are its length, which FFmpeg only guesses for these.
    int pcmRate = 0;
    // ASF: the samples its play duration states (less its preroll), at pcmRate; and the
    // start of the packet a cut falls in, where bytes of no packet fill the place of those
    // after it before the end its data object states; -1 where none does.
    int64_t samples = 0;
    int64_t packetsTo = -1;
};

// What the start of the audio (at start) says of the file: a container's chunks, else a
// stream of frames (Containers.cpp).
Shape shapeOf(Reader &r, int64_t start, int64_t size);

} // namespace platform::audio::detail
