#pragma once
// The one walk over the chunks of a RIFF (WAV) or IFF (AIFF) file: every reader
// of their layout goes through it, so all stop at the same limits. Plain C++,
// for the converter server as much as for the windows.
#include <cstdint>
#include <cstring>
#include <functional>

namespace platform {

// Real WAV and AIFF files hold a few dozen chunks. A file of more is taken as
// unreadable: TagLib keeps every chunk in a list and FFmpeg walks them all as it
// opens the file (two million empty ones take seconds).
constexpr int MaxRiffChunks = 4096;

struct RiffChunk {
    char id[4] = {};
    int64_t at = 0;      // the chunk's header
    uint32_t size = 0;   // its body as the header states it; a pad byte follows an odd one
    bool is(const char *name) const { return std::memcmp(id, name, 4) == 0; }
    int64_t body() const { return at + 8; }
    // Where the next chunk starts.
    int64_t end() const { return body() + int64_t(size) + int64_t(size & 1); }
};

class RiffChunks {
public:
    // Reads up to n bytes at offset; the count read (short at the end of the file).
    using ReadAt = std::function<int64_t(int64_t offset, char *to, int64_t n)>;
    // RIFF, RIFX, RF64 and BW64 (WAVE), FORM (AIFF, AIFC); None for other files.
    enum class Form { None, Riff, Rifx, Rf64, Form };
    // The chunks are read as the header says (a file of another kind has none),
    // or, given walkAs, as that form whatever the header says: TagLib reads a
    // file as its name's type has it.
    RiffChunks(ReadAt read, int64_t fileSize, Form walkAs = Form::None);
    // Through pread on a descriptor that stays the caller's.
    RiffChunks(int fd, int64_t fileSize, Form walkAs = Form::None);
    // The chunks a list in memory holds (a LIST chunk's fields), from its byte
    // `from` to its end, of that byte order; data stays the caller's.
    static RiffChunks inside(const char *data, int64_t from, int64_t size, bool bigEndian);

    Form form() const { return m_form; }
    bool bigEndian() const { return m_walk == Form::Rifx || m_walk == Form::Form; }
    // The 12 bytes before the first chunk: "RIFF", size, "WAVE".
    const char *header() const { return m_header; }
    bool formIs(const char *type) const { return std::memcmp(m_header + 8, type, 4) == 0; }

    // The next chunk at the top of the file: false when no chunk header is left
    // whole before the end of the file, when it cannot be read, or once
    // MaxRiffChunks have been walked (tooMany()). A chunk's body may still run
    // past the end of the file: the caller decides what that means.
    bool next(RiffChunk &chunk);
    bool tooMany() const { return m_tooMany; }
    // A read of the header or of a chunk's header that the file's size says is
    // there came back short or failed: the walk ended there, not the chunks.
    bool failed() const { return m_failed; }
    // Walks what is left: false when the file holds more than MaxRiffChunks.
    bool countFits();
    // Where the walk stands: the end of the last chunk given (12, or a list's
    // start, before the first).
    int64_t position() const { return m_pos; }

private:
    ReadAt m_read;
    int64_t m_size = 0, m_pos = 12;
    int m_count = 0;
    bool m_tooMany = false;
    bool m_failed = false;
    Form m_form = Form::None, m_walk = Form::None;
    char m_header[12] = {};
};

} // namespace platform
