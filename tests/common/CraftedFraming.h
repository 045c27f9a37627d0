#pragma once
// Files made of frame headers that a search for where the audio ends must look at,
// each of `size` bytes: WavPack blocks that each state the bytes to the file's end,
// FLAC frame headers whose frames never close, MPEG frame headers that never chain
// past the first three, ADTS headers that each state the bytes to the end (as far as
// a frame reaches), Ogg page headers whose segment tables state the bytes to the end;
// each optionally followed by sixteen ID3v1 tags (more places where the audio may end).
// Plain C++: the tests, the benchmark and the fuzz seeds make them alike.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace crafted {

enum class Kind { WavPack, Flac, Mpeg, Adts, Ogg };

struct Named {
    Kind kind;
    const char *name;
};
inline const std::vector<Named> &kinds()
{
    static const std::vector<Named> all = {{Kind::WavPack, "wavpack-to-end"},
                                           {Kind::Flac, "flac-never-closing"},
                                           {Kind::Mpeg, "mpeg-sync-run"},
                                           {Kind::Adts, "adts-to-end"},
                                           {Kind::Ogg, "ogg-to-end"}};
    return all;
}

namespace detail {
inline void le32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}
inline uint8_t crc8(const std::string &b, size_t at, size_t n)
{
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= uint8_t(b[at + i]);
        for (int k = 0; k < 8; ++k) c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}
} // namespace detail

// The audio part: `size` bytes of the kind's headers.
inline std::string framing(Kind kind, size_t size)
{
    using detail::le32;
    std::string b(size, '\0');
    switch (kind) {
    case Kind::WavPack:
        // "wvpk", the bytes after the first 8, version 4.16: every 32 bytes, to the end.
        for (size_t p = 0; p + 32 <= size; p += 32) {
            b.replace(p, 4, "wvpk");
            le32(b, p + 4, uint32_t(size - p - 8));
            b[p + 8] = 0x10, b[p + 9] = 0x04;
        }
        break;
    case Kind::Flac: {
        // "fLaC", a last STREAMINFO block stating frames up to 16 MB, then a frame
        // header (its CRC-8 right) every 16 bytes and nothing that closes one.
        b.replace(0, 4, "fLaC");
        b[4] = char(0x80), b[7] = 34;
        b[8 + 7] = char(0xFF), b[8 + 8] = char(0xFF), b[8 + 9] = char(0xFF);
        for (size_t p = 42; p + 16 <= size; p += 16) {
            // Sync, 8-bit block size and 44.1 kHz at the end, stereo 16-bit, the frame's
            // number, the block size less one, the CRC-8.
            const unsigned char h[6] = {0xFF, 0xF8, 0x69, 0x08, uint8_t((p / 16) & 0x7F), 0xFF};
            b.replace(p, 6, reinterpret_cast<const char *>(h), 6);
            b[p + 6] = char(detail::crc8(b, p, 6));
        }
        break;
    }
    case Kind::Mpeg:
        // Three Layer III frames that chain (417 bytes at 128 kbit/s, 44.1 kHz), then
        // their header every 4 bytes: sync bytes everywhere, no frame ending at another.
        for (size_t p = 0; p + 4 <= size; p += p < 3 * 417 ? 417 : 4) {
            const unsigned char h[4] = {0xFF, 0xFB, 0x90, 0x64};
            b.replace(p, 4, reinterpret_cast<const char *>(h), 4);
        }
        break;
    case Kind::Adts:
        // An ADTS header every 7 bytes stating the bytes to the end, or the most a frame holds.
        for (size_t p = 0; p + 7 <= size; p += 7) {
            const uint32_t n = uint32_t(std::min<size_t>(size - p, 8191));
            const unsigned char h[7] = {0xFF, 0xF1, 0x50, uint8_t(0x80 | (n >> 11)), uint8_t(n >> 3), uint8_t((n & 7) << 5 | 0x1F), 0xFC};
            b.replace(p, 7, reinterpret_cast<const char *>(h), 7);
        }
        break;
    case Kind::Ogg:
        // A page header with 255 segments every 282 bytes, its lacing stating the bytes
        // to the end where a page reaches it; its checksum never right.
        for (size_t p = 0; p + 282 <= size; p += 282) {
            b.replace(p, 4, "OggS");
            b[p + 26] = char(255);
            size_t left = size - p - 282;
            for (int s = 0; s < 255; ++s) {
                const size_t lace = std::min<size_t>(left, 255);
                b[p + 27 + size_t(s)] = char(lace);
                left -= lace;
            }
        }
        break;
    }
    return b;
}

// The kind's file: `size` bytes in all, the last 16 * 128 of them ID3v1 tags when tagged.
inline std::string file(Kind kind, size_t size, bool tagged = false)
{
    const size_t tags = tagged ? 16 * 128 : 0;
    std::string b = framing(kind, size - tags);
    for (size_t i = 0; i < tags / 128; ++i) b += "TAG" + std::string(125, char('a' + int(i)));
    return b;
}

} // namespace crafted
