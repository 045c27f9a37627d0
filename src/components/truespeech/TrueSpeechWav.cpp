/*
 * Writes 16-bit samples as a WAV file of TrueSpeech frames. open() writes a header for an empty
 * sound, write() gathers samples into whole frames, flushFrame() encodes and stores them, and
 * close() pads the last frame and fills in the sizes. m_error holds the first failure: while it is
 * set, write() refuses more samples and close() skips the final frame and the sizes, until the
 * next open() clears it.
 */
#include "truespeech/TrueSpeechEncoder.h"
#include "platform/OwnFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace truespeech {

namespace {

constexpr uint16_t kFormatTag = 0x0022;
constexpr uint32_t kAvgBytesPerSecond = 1067; // 8000 / 240 * 32, rounded
constexpr uint16_t kExtraSize = 32;           // revision, samples per block, 28 reserved
constexpr uint32_t kFmtSize = 18 + kExtraSize;
// With a 50-byte fmt chunk the offsets come to 78 for the fact count, 86 for the data size and 90
// for the first frame.
constexpr long kFactCountAt = 12 + 8 + kFmtSize + 8;
constexpr long kDataSizeAt = kFactCountAt + 4 + 4;
constexpr long kHeaderSize = kDataSizeAt + 4;
// Leaves room for the header, so the RIFF size written in close() still fits 32 bits.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - kHeaderSize;

void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

std::string formatText()
{
    return "TrueSpeech(TM), 8.000 kHz, Mono";
}

WavWriter::~WavWriter()
{
    if (m_file)
        close();
}

bool WavWriter::fail(const std::string &what)
{
    // errno adds the system's reason when it is nonzero, so callers clear it before the call that
    // may fail; otherwise an old error would be quoted.
    m_error = what + ": " + m_path;
    if (errno)
        m_error += std::string(" (") + std::strerror(errno) + ")";
    return false;
}

bool WavWriter::open(const std::string &path)
{
    if (m_file)
        close();
    m_path = path;
    m_error.clear();
    // The encoder carries state from frame to frame, so a new file needs a fresh one.
    m_encoder = Encoder();
    m_pendingCount = 0;
    m_samples = 0;
    m_dataBytes = 0;
    errno = 0;
    const int fd = platform::openOwnOutput(path.c_str());
    m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !m_file)
        ::close(fd);
    if (!m_file)
        return fail("cannot create the file");

    uint8_t h[kHeaderSize] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, kFmtSize);
    uint8_t *fmt = h + 20;
    put16(fmt + 0, kFormatTag);
    put16(fmt + 2, 1);
    put32(fmt + 4, kSampleRate);
    put32(fmt + 8, kAvgBytesPerSecond);
    put16(fmt + 12, kFrameBytes);
    put16(fmt + 14, 1);
    put16(fmt + 16, kExtraSize);
    put16(fmt + 18, 1);             // revision
    put16(fmt + 20, kFrameSamples); // samples per block
    std::memcpy(h + kFactCountAt - 8, "fact", 4);
    put32(h + kFactCountAt - 4, 4);
    std::memcpy(h + kDataSizeAt - 4, "data", 4);
    put32(h + 4, uint32_t(kHeaderSize - 8));
    if (std::fwrite(h, 1, sizeof(h), m_file) != sizeof(h)) {
        fail("cannot write the file");
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::flushFrame()
{
    if (m_dataBytes + kFrameBytes > kMaxData) {
        errno = 0;
        return fail("the file would exceed the WAV size limit");
    }
    uint8_t frame[kFrameBytes];
    m_encoder.encodeFrame(m_pending, frame);
    m_pendingCount = 0;
    errno = 0;
    if (std::fwrite(frame, 1, kFrameBytes, m_file) != size_t(kFrameBytes))
        return fail("cannot write the file");
    m_dataBytes += kFrameBytes;
    return true;
}

bool WavWriter::write(const int16_t *samples, size_t count)
{
    if (!m_file) {
        m_error = "no file is open";
        return false;
    }
    if (!m_error.empty())
        return false;
    // From an empty buffer, 500 samples are taken as 240, 240 and 20: two frames are written and
    // 20 samples wait.
    while (count > 0) {
        const size_t take = std::min(count, size_t(kFrameSamples - m_pendingCount));
        std::memcpy(m_pending + m_pendingCount, samples, take * sizeof(int16_t));
        m_pendingCount += int(take);
        m_samples += take;
        samples += take;
        count -= take;
        if (m_pendingCount == kFrameSamples && !flushFrame())
            return false;
    }
    return true;
}

bool WavWriter::close()
{
    if (!m_file) {
        if (m_error.empty())
            m_error = "no file is open";
        return false;
    }
    bool ok = m_error.empty();
    if (ok && m_pendingCount > 0) {
        std::memset(m_pending + m_pendingCount, 0, (kFrameSamples - m_pendingCount) * sizeof(int16_t));
        ok = flushFrame();
    }
    if (ok) {
        uint8_t v[4];
        errno = 0;
        auto patch = [&](long at, uint32_t value) {
            put32(v, value);
            return std::fseek(m_file, at, SEEK_SET) == 0 && std::fwrite(v, 1, 4, m_file) == 4;
        };
        // The count is of real samples, without the padding: 500 samples make 3 frames, 96 data
        // bytes, a fact count of 500 and a RIFF size of 178.
        const uint32_t count = m_samples > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(m_samples);
        if (!patch(4, uint32_t(kHeaderSize - 8 + m_dataBytes)) || !patch(kFactCountAt, count) ||
            !patch(kDataSizeAt, uint32_t(m_dataBytes)))
            ok = fail("cannot write the file");
    }
    errno = 0;
    // Closing flushes buffered bytes, so a full disk may show up only here. An earlier error is
    // kept.
    if (std::fclose(m_file) != 0 && ok)
        ok = fail("cannot finish the file");
    m_file = nullptr;
    return ok;
}

} // namespace truespeech
