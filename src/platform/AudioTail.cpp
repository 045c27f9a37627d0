#include "platform/AudioTail.h"
#include "platform/WriteAll.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool readExactly(int fd, int64_t at, void *to, size_t n) { return at >= 0 && readAt(fd, to, n, at) == (long long)n; }

uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The start of the tag that ends at end, or -1 when none does.
int64_t tagBefore(int fd, int64_t end, int64_t from)
{
    unsigned char b[32];
    // ID3v1: 128 bytes behind "TAG".
    if (end - from >= 128 && readExactly(fd, end - 128, b, 3) && memcmp(b, "TAG", 3) == 0)
        return end - 128;
    // APEv2: a 32-byte footer; its size counts the items and the footer, not the header.
    if (end - from >= 32 && readExactly(fd, end - 32, b, 32) && memcmp(b, "APETAGEX", 8) == 0) {
        const int64_t size = le32(b + 12);
        const int64_t start = end - size - ((le32(b + 20) & 0x80000000u) ? 32 : 0);
        if (size >= 32 && start >= from)
            return start;
    }
    // Lyrics3 v2: "LYRICSBEGIN", the fields, their size in six digits and "LYRICS200".
    if (end - from >= 15 + 11 && readExactly(fd, end - 15, b, 15) && memcmp(b + 6, "LYRICS200", 9) == 0) {
        int64_t size = 0;
        bool digits = true;
        for (int i = 0; i < 6; ++i) {
            digits = digits && b[i] >= '0' && b[i] <= '9';
            size = size * 10 + (b[i] - '0');
        }
        const int64_t start = end - 15 - size;
        if (digits && size >= 11 && start >= from && readExactly(fd, start, b, 11) && memcmp(b, "LYRICSBEGIN", 11) == 0)
            return start;
    }
    // Lyrics3 v1: "LYRICSBEGIN", at most 5100 bytes of lyrics and "LYRICSEND".
    if (end - from >= 9 + 11 && readExactly(fd, end - 9, b, 9) && memcmp(b, "LYRICSEND", 9) == 0) {
        const int64_t start = std::max<int64_t>(from, end - 9 - 5100 - 11);
        std::vector<char> window(size_t(end - 9 - start));
        if (readExactly(fd, start, window.data(), window.size()))
            for (size_t i = window.size() >= 11 ? window.size() - 11 + 1 : 0; i-- > 0;)
                if (memcmp(window.data() + i, "LYRICSBEGIN", 11) == 0)
                    return start + int64_t(i);
    }
    // ID3v2.4 with a footer: "3DI", the header's version, flags and syncsafe size.
    if (end - from >= 20 && readExactly(fd, end - 10, b, 10) && memcmp(b, "3DI", 3) == 0 && b[3] == 4
        && (b[6] | b[7] | b[8] | b[9]) < 0x80) {
        const int64_t size = int64_t(b[6]) << 21 | int64_t(b[7]) << 14 | int64_t(b[8]) << 7 | b[9];
        const int64_t start = end - 20 - size;
        unsigned char h[10];
        if (start >= from && readExactly(fd, start, h, 10) && memcmp(h, "ID3", 3) == 0 && memcmp(h + 3, b + 3, 7) == 0)
            return start;
    }
    return -1;
}

} // namespace

int64_t audioEnd(int fd, int64_t size, int64_t from)
{
    // A file of nothing but tags is no audio file: a few of each kind are all there is.
    int64_t end = size, start = -1;
    for (int n = 0; n < 16 && (start = tagBefore(fd, end, from)) >= 0; ++n)
        end = start;
    return end;
}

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

} // namespace platform
