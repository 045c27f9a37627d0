#include "converter/SourceChecks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace conv {

bool asfHeaderHasDrm(const std::string &path)
{
    static const unsigned char contentEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                        0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
    static const unsigned char extContentEncryption[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                           0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
    static const unsigned char asfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(64 * 1024);
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    if (head.size() < 30 || memcmp(head.data(), asfHeader, 16) != 0) return false;
    auto has = [&head](const unsigned char *g) {
        return std::search(head.begin(), head.end(), g, g + 16,
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; })
               != head.end();
    };
    return has(contentEncryption) || has(extContentEncryption);
}

bool wavDataMissing(const std::string &path, int64_t fileSize)
{
    std::ifstream in(path, std::ios::binary);
    char h[12];
    if (!in.read(h, 12) || memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0) return false;
    int64_t at = 12;
    for (int guard = 0; guard < 64; ++guard) {
        char c[8];
        in.seekg(at);
        if (!in.read(c, 8)) return false;
        const uint32_t size = uint32_t(uint8_t(c[4])) | uint32_t(uint8_t(c[5])) << 8 | uint32_t(uint8_t(c[6])) << 16
                              | uint32_t(uint8_t(c[7])) << 24;
        if (memcmp(c, "data", 4) == 0)
            return size != 0 && size != 0xFFFFFFFFu && int64_t(size) > fileSize - (at + 8) + 1;
        at += 8 + int64_t(size) + (size & 1);
    }
    return false;
}

} // namespace conv
