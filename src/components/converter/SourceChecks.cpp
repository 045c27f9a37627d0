/*
 * Answers questions about a source from its raw bytes: what container it begins as, whether Ogg
 * pages or WAV data run short, whether an ASF carries protection marks, and which output settings
 * match a WAV. The checks do not depend on one another. Where one opens the path it uses a
 * descriptor of its own, and a failed open yields false, so false does not prove a file sound. The
 * Ogg check alone goes from page to page with the checksum helper, and its abort flag can stop it.
 */
#include "converter/SourceChecks.h"
#include "platform/OpenRegular.h"
#include "platform/RiffChunks.h"
#include "platform/WriteAll.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace conv {

namespace {

// The checksum of an Ogg page (CRC-32, polynomial 0x04C11DB7, unreflected, over the
// page with its checksum field zeroed).
uint32_t oggPageCrc(const unsigned char *page, size_t size)
{
    // Built once, on the first call, and shared by later ones: entry i is the remainder left after
    // the eight bits of byte i are shifted through.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit) c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0;
    // Each byte is folded into the top eight bits of the running value, which then pick the table
    // entry. Bytes 22 to 25 count as zero, so the page can be passed as it was read.
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ (i >= 22 && i < 26 ? 0 : page[i])) & 0xFF];
    return crc;
}

} // namespace

bool knownContainerStart(const std::string &path)
{
    const int fd = platform::openRegularForReading(path.c_str());
    if (fd < 0) return false;
    char h[12] = {};
    const long long got = platform::readAt(fd, h, sizeof h, 0);
    ::close(fd);
    // The furthest test below ends at byte 12, so a shorter file matches nothing.
    if (got < 12) return false;
    auto at = [&h](int pos, const char *magic) { return memcmp(h + pos, magic, 4) == 0; };
    // RIFF and FORM wrap other content too, so they count only with the right type at offset 8.
    // The MP4 mark sits at offset 4, behind the box size.
    return at(0, "OggS") || at(0, "fLaC") || at(0, "wvpk") || at(0, "MAC ") || at(4, "ftyp")
           || (at(0, "RIFF") && at(8, "WAVE")) || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")));
}

bool oggDamaged(const std::string &path, int64_t fileSize, int64_t audioEnd, const std::atomic<bool> *abort)
{
    const int fd = platform::openRegularForReading(path.c_str());
    if (fd < 0) return false;
    // Room for the 27 fixed bytes of a page header and the longest segment table, 255 entries, as
    // their count is a single byte.
    unsigned char h[27 + 255];
    int64_t pos = 0;
    // An ID3v2 tag a program put before the stream: its size, syncsafe, and a footer.
    if (platform::readAt(fd, h, 10, 0) == 10 && memcmp(h, "ID3", 3) == 0)
        pos = 10 + (int64_t(h[6] & 0x7F) << 21 | int64_t(h[7] & 0x7F) << 14 | int64_t(h[8] & 0x7F) << 7 | (h[9] & 0x7F))
              + (h[5] & 0x10 ? 10 : 0);
    bool ended = false;   // the last whole page ends its stream
    int64_t last = 0;     // where the last whole page ends
    std::vector<unsigned char> page;
    bool readFailed = false;   // a read error is no damage: the decoder meets and names it
    while (pos < fileSize && !(abort && abort->load())) {
        const long long got = platform::readAt(fd, h, sizeof h, pos);
        if (got < 0) {
            readFailed = true;
            break;
        }
        // The whole segment table must be in the buffer before its entries are added up below.
        bool whole = got >= 27 && memcmp(h, "OggS", 4) == 0 && h[4] == 0 && got >= 27 + h[26];
        if (whole) {
            // A page is its header, its table and the sum of the table's entries: two segments of
            // 255 and 10 give 27 + 2 + 265 = 294 bytes, and the next page must start right there.
            size_t size = 27 + size_t(h[26]);
            for (int s = 0; s < h[26]; ++s) size += h[27 + s];
            page.resize(size);
            const long long body = platform::readAt(fd, page.data(), size, pos);
            readFailed = body < 0;
            // The size is tested first, so a page cut off by the end of the file never has its
            // half-filled buffer summed. The stored checksum is little-endian.
            whole = body == (long long)size
                    && oggPageCrc(page.data(), size) == (uint32_t(page[22]) | uint32_t(page[23]) << 8
                                                          | uint32_t(page[24]) << 16 | uint32_t(page[25]) << 24);
            pos += int64_t(size);
        }
        // Bytes that are no page: damage, or what a program appended after the stream's end.
        if (!whole) break;
        last = pos;
        // Overwritten by each whole page, so where several streams are joined only the last whole
        // page decides.
        ended = (h[5] & 0x04) != 0;
    }
    ::close(fd);
    // Pages that run whole to the end of the audio hold all there is, end flag or not.
    const bool toEnd = last > 0 && (last == fileSize || last == audioEnd);
    return !ended && !toEnd && !readFailed && !(abort && abort->load());
}

bool asfHeaderHasDrm(const std::string &path)
{
    static const unsigned char contentEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                        0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
    static const unsigned char extContentEncryption[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                           0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
    static const unsigned char asfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const int fd = platform::openRegularForReading(path.c_str());
    if (fd < 0) return false;
    // The marks are looked for as plain bytes at any offset in the first 64 KiB, without walking
    // the header's objects.
    std::vector<char> head(64 * 1024);
    const long long got = platform::readAt(fd, head.data(), head.size(), 0);
    ::close(fd);
    // A failed read gives a negative count, which becomes an empty buffer and so false below.
    head.resize(size_t(std::max(got, 0LL)));
    if (head.size() < 30 || memcmp(head.data(), asfHeader, 16) != 0) return false;
    auto has = [&head](const unsigned char *g) {
        return std::search(head.begin(), head.end(), g, g + 16,
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; })
               != head.end();
    };
    return has(contentEncryption) || has(extContentEncryption);
}

bool wavDataMissing(const std::string &path, int64_t audioEnd)
{
    const int fd = platform::openRegularForReading(path.c_str());
    if (fd < 0) return false;
    platform::RiffChunks chunks(fd, audioEnd);
    bool missing = false;
    platform::RiffChunk c;
    // Stays 1 when no usable fmt chunk comes before the data; the allowance is then 1152 bytes.
    int64_t blockAlign = 1;
    if (chunks.form() == platform::RiffChunks::Form::Riff && chunks.formIs("WAVE")) {
        unsigned char fmt[16];
        while (chunks.next(c) && !c.is("data"))
            if (c.is("fmt ") && c.size >= 16 && platform::readAt(fd, fmt, 16, c.body()) == 16)
                blockAlign = std::max(1, fmt[12] | fmt[13] << 8);
        // The loop also ends when the chunks run out, so the id is tested again. Sizes of 0 and
        // 0xFFFFFFFF are not taken as real lengths. For 16-bit stereo (block align 4) the
        // allowance is 4608 bytes: with 95000 left, 100000 declared counts as missing and 99000
        // does not.
        missing = c.is("data") && c.size != 0 && c.size != 0xFFFFFFFFu
                  && int64_t(c.size) > audioEnd - c.body() + 1152 * blockAlign;
    }
    ::close(fd);
    return missing;
}

bool wavSampleFormat(const std::string &path, OutputSpec &spec)
{
    // The sample file for audio CDs: PCM 44100 Hz, 16 bit, stereo.
    static const char cdSample[] = "44000Hz 16Bit Stereo 172Kbs.WAV";
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Lengths are compared first because std::equal reads as many characters from cdSample as name
    // has.
    if (name.size() == sizeof cdSample - 1
        && std::equal(name.begin(), name.end(), cdSample,
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); })) {
        spec.kind = OutKind::WavPcm, spec.rate = 44100, spec.channels = 2, spec.bits = 16;
        return true;
    }
    struct stat st {};
    const int fd = platform::openRegularForReading(path.c_str(), nullptr, &st);
    if (fd < 0) return false;
    platform::RiffChunks chunks(fd, st.st_size);
    platform::RiffChunk c;
    unsigned char fmt[40] = {};
    long long got = 0;
    if (chunks.form() == platform::RiffChunks::Form::Riff && chunks.formIs("WAVE")) {
        while (chunks.next(c) && !(c.is("fmt ") && c.size >= 16)) {
        }
        // The loop may have run out on a chunk of another kind, hence the second test. A longer
        // chunk is read only as far as the buffer goes.
        if (c.is("fmt ") && c.size >= 16)
            got = platform::readAt(fd, fmt, std::min<size_t>(c.size, sizeof fmt), c.body());
    }
    ::close(fd);
    if (got < 16) return false;
    auto u16 = [&fmt](int at) { return int(fmt[at]) | int(fmt[at + 1]) << 8; };
    // Little-endian: bytes 44 AC 00 00 give 0xAC44, which is 44100.
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    int tag = u16(0);
    const int ch = u16(2), bits = u16(14);
    const uint32_t rate = u32(4);
    // 0xFFFE marks the extensible form, whose real tag is the first two bytes of the subformat at
    // offset 24, so at least 26 bytes must have been read.
    if (tag == 0xFFFE && c.size >= 40 && got >= 26) tag = u16(24);
    if (ch < 1 || ch > 8 || rate < 1000 || rate > 384000) return false;
    // Filled in as a copy, so that spec stays untouched when the switch rejects the format.
    OutputSpec s = spec;
    s.rate = int(rate), s.channels = ch, s.bits = bits;
    switch (tag) {
    case 1:
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
        s.kind = OutKind::WavPcm;
        break;
    case 3: s.kind = OutKind::WavFloat, s.bits = bits == 64 ? 64 : 32; break;
    case 6: s.kind = OutKind::WavAlaw; break;
    case 7: s.kind = OutKind::WavMulaw; break;
    case 0x11: s.kind = OutKind::WavImaAdpcm; break;
    case 2: s.kind = OutKind::WavMsAdpcm; break;
    // Rate and channel count are fixed for this kind and for Dsp below, whatever the fmt chunk
    // says.
    case 0x31: s.kind = OutKind::WavGsm, s.rate = 8000, s.channels = 1; break;
    case 0x22: s.kind = OutKind::Dsp, s.rate = 8000, s.channels = 1; break;
    default: return false;
    }
    spec = s;
    return true;
}

} // namespace conv
