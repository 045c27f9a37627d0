#pragma once
// Where a file's audio lies and which tags follow it, decided once from the file's own
// framing: every reader of the audio (converter, player, audio editor) and both tag
// libraries take the same answer. Plain POSIX, for the converter server as much as for
// the windows.
#include <cstdint>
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
    Chunks,    // a WAV or AIFF file whose audio chunk states its size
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
    // audioEnd when the last frame was cut short: those bytes are kept by a tag write.
    int64_t tagsStart = 0;
    std::vector<TailBlock> tail;   // from tagsStart to the end of the file, in file order
    // The last frame was cut short (its start lies at audioEnd), or the audio chunk
    // states more bytes than the file holds before its tags.
    bool lastFrameShort = false;
    // The container states audio where a tag lies whole: a file cut short, then tagged.
    bool cutUnderTags = false;
    // A read failed: the layout stops where the failure stood (the reader of the audio
    // meets the error again and names it).
    bool readFailed = false;

    // The tail's blocks of one kind.
    const TailBlock *block(TailBlock::Kind kind) const;
};

// The layout of the regular file open on fd, whose size is size.
Layout find(int fd, int64_t size);
// The same for path; a file that does not open gives its size as its audio (0 when
// it cannot be looked at) and readFailed.
Layout find(const std::string &path);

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

} // namespace platform::audio
