#pragma once
// Where a file's audio lies and which tags follow it, decided once from the file's own
// framing: every reader of the audio (converter, player, audio editor) and both tag
// libraries take the same answer. Plain POSIX, for the converter server as much as for
// the windows.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// What tells where the audio ends.
enum class Framing {
    Unknown,   // nothing we can check: tags are taken by their own structure
    Mpeg,      // raw MPEG audio frames (Layer I, II, III)
    Adts,      // raw AAC in ADTS frames
    Ac3,       // raw AC-3 or E-AC-3 frames
    Flac,      // native FLAC frames (CRC-16 closes each)
    WavPack,   // WavPack blocks
    Ogg,       // Ogg pages (CRC-32 closes each)
    Pcm,       // a WAV whose sizes were never filled in: sample frames to the end
    Chunks,    // a WAV, RF64, Wave64, AIFF, CAF or AU file whose audio chunk states its size
    Boxes,     // MP4 / M4A top-level boxes
    Asf,       // ASF top-level objects
    Ape,       // Monkey's Audio, its header stating the bytes of its frames
    Tta,       // TTA1, its seek table stating the bytes of its frames
};

// A tag programs append after the audio.
struct TailBlock {
    enum Kind { Id3v1, Lyrics3v1, Lyrics3v2, Ape, Id3v2 } kind = Id3v1;
    int64_t at = 0, size = 0;
    int64_t end() const { return at + size; }
};

struct Layout {
    Framing framing = Framing::Unknown;
    int64_t size = 0;         // the file's size
    int64_t audioStart = 0;   // after the ID3v2 tags before the audio
    // Readers of the audio read up to here: the last whole frame ends here.
    int64_t audioEnd = 0;
    // The tags after the audio start here (the file's size when none follows). Past
    // audioEnd when the last frame was cut short, or where bytes that are neither
    // frames nor a tag we know follow the last whole frame: a tag write keeps them.
    int64_t tagsStart = 0;
    std::vector<TailBlock> tail;   // from tagsStart to the end of the file, in file order
    // The last frame was cut short (its start lies at audioEnd), or the audio chunk
    // states more bytes than the file holds before its tags.
    bool lastFrameShort = false;
    // Of those, a last frame whose bytes stand but fail its checksum (FLAC): damaged,
    // whether or not bytes were cut from it.
    bool lastFrameDamaged = false;
    // The length the file states where FFmpeg may not take it, at statedRate: an MPEG
    // audio stream's Xing, Info or VBRI frame its frames times the samples each holds
    // (the encoder's delay and padding among them) and the bytes of its frames; a
    // Wave64, CAF or AU file's PCM audio chunk its sample frames; an ASF file's play
    // duration less its preroll. 0 where none is stated.
    int64_t statedSamples = 0, statedBytes = 0;
    int statedRate = 0;
    // The container states audio where a tag lies whole: a file cut short, then tagged.
    bool cutUnderTags = false;
    // A read failed: the layout stops where the failure stood (the reader of the audio
    // meets the error again and names it).
    bool readFailed = false;

    // The tail's first block of one kind.
    const TailBlock *block(TailBlock::Kind kind) const;
    // The tail's last block of these kinds: the one readers take (an ID3v1 tag, a Lyrics3
    // block of either version); null when there is none.
    const TailBlock *last(std::initializer_list<TailBlock::Kind> kinds) const;
    // The layout as a reader sees it whose own reading of the ID3v2 tag before the audio
    // ends that tag at start (a header the finder did not take): no tail block starts
    // before it, the bytes of one that does being the audio's.
    Layout from(int64_t start) const;
};

// Where find reads the file's bytes. By default each look is a read of the descriptor; a
// reader that holds some of the file already (the tag readers keep its first and last
// bytes) answers from them, so that the layout costs it no read of its own.
class Source {
public:
    virtual ~Source() = default;
    // Up to n bytes at `at` into to: the bytes read, short only at the end of the file;
    // -1 when the read failed.
    virtual long long readAt(void *to, size_t n, int64_t at) = 0;
    // The n bytes at `at` where the source holds them already (they stay put while the
    // finder runs), else null: the finder then reads them.
    virtual const unsigned char *held(int64_t at, size_t n) { (void)at, (void)n; return nullptr; }
};

// Reads of fd, of which a few ranges are read in one call each and kept: a look that
// lies wholly inside one is answered from memory.
class KeptReads : public Source {
public:
    explicit KeptReads(int fd) : m_fd(fd) {}
    // Reads [at, at + n) now and keeps what was read; false when the read failed.
    bool keep(int64_t at, size_t n);
    long long readAt(void *to, size_t n, int64_t at) override;
    const unsigned char *held(int64_t at, size_t n) override;

private:
    struct Kept {
        int64_t at;
        size_t size;
        std::unique_ptr<unsigned char[]> bytes;
    };
    int m_fd;
    std::vector<Kept> m_kept;
};

// What find reads first of the audio to learn its framing, and what it reads first before
// each place the tags after it may start (four of the largest Layer III frames at
// 44.1 kHz): a reader that keeps these bytes (with the tags themselves) pays no read of
// its own for the layout of most files. Larger frames, stray bytes before the first
// frame and an end that is no frame's take reads of their own.
constexpr int64_t HeadLook = 2048;
constexpr int64_t TailLook = 4 * 1045;

// The layout of the regular file open on fd, whose size is size. Whatever the file
// holds, the search looks at a bounded number of bytes and frames, each once. It gives
// up once *cancel turns true, or the worker this thread runs for is given up
// (platform/WriteAll.h): it reads nothing more and the layout says a read failed.
Layout find(int fd, int64_t size, const std::atomic<bool> *cancel = nullptr);
// The same, its bytes read through source (the descriptor still walks a RIFF or AIFF
// file's chunks).
Layout find(int fd, int64_t size, Source &source, const std::atomic<bool> *cancel = nullptr);
// The same for path; a file that does not open gives its size as its audio (0 when
// it cannot be looked at) and readFailed.
Layout find(const std::string &path, const std::atomic<bool> *cancel = nullptr);

namespace mpeg {
// The bytes of the MPEG audio frame (Layer I, II or III; MPEG-1, 2 or 2.5) whose
// header h (4 bytes) starts with, padding included; 0 when h is no header or its
// frame has a free bit rate.
int frameBytes(const unsigned char *h);
// A layer's bit rate in kbit/s from its header's index (version and layer as the
// header's two-bit fields); 0 for a free or unknown one.
int kbps(int versionBits, int layerBits, int index);
// The sampling rate of a header's version and rate index; 0 when reserved.
int sampleRate(int versionBits, int index);
} // namespace mpeg

namespace flac {
// How the FLAC frame at p ends, read through its header, subframes and padding to where
// its CRC-16 stands.
struct FrameEnd {
    enum Kind {
        None,      // p starts no frame, or one of values no encoder writes, or one larger than maxBytes
        Whole,     // its CRC-16 matches: bytes is the frame's
        Short,     // it runs past the avail bytes: cut short
        Damaged,   // its CRC-16 does not match at its end (bytes)
    } kind = None;
    int64_t bytes = 0;
};
// streamBits: the bits per sample its STREAMINFO states, for a header that defers to it
// (0 when unknown: such a frame is none).
FrameEnd frameEnd(const unsigned char *p, int64_t avail, int streamBits, int64_t maxBytes = INT64_MAX);
} // namespace flac

} // namespace platform::audio
