/*
 * Walks chunk headers one after another through a read function, without loading any chunk's body.
 * The constructor picks the form, which sets the byte order of the sizes; next() then reads eight
 * bytes at the current position and steps over the body. An object goes through its chunks once,
 * and countFits() uses up what is left.
 */
#include "platform/RiffChunks.h"
#include "platform/WriteAll.h"

#include <algorithm>

namespace platform {

RiffChunks::RiffChunks(ReadAt read, int64_t fileSize, Form walkAs)
    : m_read(std::move(read)), m_size(fileSize), m_walk(walkAs)
{
    // Too short for a header: the form stays None, and this is not a failed read.
    if (m_size < 12)
        return;
    if (m_read(0, m_header, 12) != 12) {
        m_failed = true;
        return;
    }
    auto magic = [this](const char *m) { return std::memcmp(m_header, m, 4) == 0; };
    if (magic("RIFF"))
        m_form = Form::Riff;
    else if (magic("RIFX"))
        m_form = Form::Rifx;
    else if (magic("RF64") || magic("BW64"))
        m_form = Form::Rf64;
    else if (magic("FORM"))
        m_form = Form::Form;
    if (m_walk == Form::None)
        m_walk = m_form;
}

RiffChunks::RiffChunks(int fd, int64_t fileSize, Form walkAs)
    : RiffChunks(
          [fd](int64_t offset, char *to, int64_t n) -> int64_t { return readAt(fd, to, size_t(n), offset); },
          fileSize, walkAs)
{
}

RiffChunks RiffChunks::inside(const char *data, int64_t from, int64_t size, bool bigEndian)
{
    auto read = [data, size](int64_t at, char *to, int64_t n) -> int64_t {
        const int64_t got = at >= size ? 0 : std::min(n, size - at);
        std::memcpy(to, data + at, size_t(got));
        return got;
    };
    // A size of 0 keeps the constructor from reading a file header, which a list has not; the real
    // bounds follow.
    RiffChunks chunks(read, 0, bigEndian ? Form::Form : Form::Riff);
    chunks.m_pos = from;
    chunks.m_size = size;
    return chunks;
}

bool RiffChunks::next(RiffChunk &chunk)
{
    if (m_walk == Form::None || m_tooMany || m_pos + 8 > m_size)
        return false;
    // Counted only when another whole header fits, so exactly 4096 chunks pass and the 4097th
    // stops the walk.
    if (++m_count > MaxRiffChunks) {
        m_tooMany = true;
        return false;
    }
    unsigned char h[8];
    if (m_read(m_pos, reinterpret_cast<char *>(h), 8) != 8) {
        m_failed = true;
        return false;
    }
    std::memcpy(chunk.id, h, 4);
    chunk.at = m_pos;
    chunk.size = bigEndian() ? uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7]
                             : uint32_t(h[7]) << 24 | uint32_t(h[6]) << 16 | uint32_t(h[5]) << 8 | h[4];
    // A chunk at 12 of size 5 ends at 12 + 8 + 5 + 1 = 26.
    m_pos = chunk.end();
    return true;
}

bool RiffChunks::countFits()
{
    RiffChunk c;
    while (next(c)) {
    }
    return !m_tooMany;
}

} // namespace platform
