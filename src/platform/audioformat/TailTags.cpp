// The tags programs append after the audio (ID3v1, Lyrics3 v1 and v2, APEv2, ID3v2.4
// with a footer), found back from the file's end, and the ID3v2 tags before the audio.
#include "platform/audioformat/Finder.h"

#include <cstring>

namespace platform::audio::detail {

namespace {

// An ID3v1 tag holds text in its fields (Latin-1 or a Windows code page, padded with
// zeros or blanks): audio that happens to begin "TAG" holds control bytes among them.
bool textLike(const unsigned char *tag)
{
    for (int i = 3; i < 125; ++i) {
        const unsigned char c = tag[i];
        if (c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Fields as taggers fill them: some ASCII letters or digits, mostly ASCII (Latin-1 and
// code-page letters among them), no DEL. Silence holds no letters; 8-bit samples about
// their middle (0x80) are half of them above ASCII.
bool writtenText(const unsigned char *tag)
{
    int ascii = 0, high = 0, alnum = 0;
    for (int i = 3; i < 125; ++i) {
        const unsigned char c = tag[i];
        if (c == 0x7F) return false;
        if (c >= 0x80) ++high;
        else if (c >= 0x20) ++ascii;
        if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) ++alnum;
    }
    return alnum > 0 && high * 3 <= ascii;
}

// The tag that ends at end and starts at or after from. One read of the bytes before
// end tells every kind; a tag is read further only to check where it starts.
bool tagBefore(Reader &r, int64_t end, int64_t from, Candidate &out)
{
    const int64_t n = std::min<int64_t>(128, end - from);
    unsigned char b[128], h[11];
    if (n < 9 || !r.read(end - n, b, size_t(n))) return false;
    const unsigned char *e = b + n;   // e[-k]: the byte k before end
    // ID3v1: 128 bytes behind "TAG".
    if (n == 128 && memcmp(b, "TAG", 3) == 0) {
        out = {{TailBlock::Id3v1, end - 128, 128}, textLike(b), textLike(b) && writtenText(b)};
        return true;
    }
    // APEv2: a 32-byte footer; its size counts the items and the footer, not the header.
    if (n >= 32 && memcmp(e - 32, "APETAGEX", 8) == 0) {
        const int64_t size = le32(e - 32 + 12);
        const bool header = (le32(e - 32 + 20) & 0x80000000u) != 0;
        const int64_t start = end - size - (header ? 32 : 0);
        if (size >= 32 && start >= from && (!header || (r.read(start, h, 8) && memcmp(h, "APETAGEX", 8) == 0))) {
            out = {{TailBlock::Ape, start, end - start}};
            return true;
        }
    }
    // Lyrics3 v2: "LYRICSBEGIN", the fields, their size in six digits and "LYRICS200".
    if (n >= 15 + 11 && memcmp(e - 9, "LYRICS200", 9) == 0) {
        int64_t size = 0;
        bool digits = true;
        for (int i = 0; i < 6; ++i) {
            digits = digits && e[-15 + i] >= '0' && e[-15 + i] <= '9';
            size = size * 10 + (e[-15 + i] - '0');
        }
        const int64_t start = end - 15 - size;
        if (digits && size >= 11 && start >= from && r.read(start, h, 11) && memcmp(h, "LYRICSBEGIN", 11) == 0) {
            out = {{TailBlock::Lyrics3v2, start, end - start}};
            return true;
        }
    }
    // Lyrics3 v1: "LYRICSBEGIN", at most 5100 bytes of lyrics and "LYRICSEND".
    if (n >= 9 + 11 && memcmp(e - 9, "LYRICSEND", 9) == 0) {
        const int64_t start = std::max<int64_t>(from, end - 9 - 5100 - 11);
        const Reader::Bytes window = r.bytes(start, end - 9);
        for (size_t i = window.size() >= 11 ? window.size() - 11 + 1 : 0; i-- > 0;)
            if (memcmp(window.data() + i, "LYRICSBEGIN", 11) == 0) {
                out = {{TailBlock::Lyrics3v1, start + int64_t(i), end - start - int64_t(i)}};
                return true;
            }
    }
    // ID3v2.4 with a footer: "3DI", the header's version, flags and syncsafe size.
    const unsigned char *f = e - 10;
    if (n >= 20 && memcmp(f, "3DI", 3) == 0 && f[3] == 4 && (f[6] | f[7] | f[8] | f[9]) < 0x80) {
        const int64_t size = int64_t(f[6]) << 21 | int64_t(f[7]) << 14 | int64_t(f[8]) << 7 | f[9];
        const int64_t start = end - 20 - size;
        if (start >= from && r.read(start, h, 10) && memcmp(h, "ID3", 3) == 0 && memcmp(h + 3, f + 3, 7) == 0) {
            out = {{TailBlock::Id3v2, start, end - start}};
            return true;
        }
    }
    return false;
}

// Whether the ID3v2 tag header at h (avail bytes, the tag starting at `at`) states a tag
// that ends exactly at end, and a frame follows the header (and its extended header).
bool id3v2Reaches(const unsigned char *h, int64_t avail, int64_t at, int64_t end)
{
    if (avail < 10 || memcmp(h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4 || h[4] == 0xFF || (h[6] | h[7] | h[8] | h[9]) >= 0x80)
        return false;
    const int64_t size = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
    if (at + 10 + size + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0) != end) return false;
    int64_t f = 10;
    if (h[3] > 2 && (h[5] & 0x40)) {
        if (avail < 14) return false;
        f += h[3] == 3 ? 4 + int64_t(be32(h + 10)) : int64_t(h[10] & 0x7F) << 21 | int64_t(h[11] & 0x7F) << 14 | int64_t(h[12] & 0x7F) << 7 | (h[13] & 0x7F);
    }
    const int idBytes = h[3] == 2 ? 3 : 4;
    if (f + 2 * idBytes > 10 + size || avail < f + 2 * idBytes) return false;
    for (int i = 0; i < idBytes; ++i) {
        const unsigned char c = h[f + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    // The frame's size fits in the tag.
    const int64_t frame = h[3] == 2 ? int64_t(h[f + 3]) << 16 | h[f + 4] << 8 | h[f + 5] : int64_t(be32(h + f + 4));
    return frame <= size;
}

} // namespace

bool id3v2At(Reader &r, int64_t at, int64_t end, Candidate &out)
{
    const Reader::Bytes h = r.bytes(at, std::min(end, at + 64));
    if (!id3v2Reaches(h.data(), int64_t(h.size()), at, end)) return false;
    out = {{TailBlock::Id3v2, at, end - at}};
    return true;
}

bool id3v2Before(Reader &r, int64_t from, int64_t end, Candidate &out)
{
    constexpr int64_t Window = 1 << 20;
    const int64_t lower = std::max(from, end - Id3v2Reach);
    for (int64_t hi = end - 10; hi >= lower;) {
        const int64_t base = std::max(lower, hi - Window);
        if (!r.spend(hi - base)) return false;
        // A header starting in the window, with its first frame's header.
        const Reader::Bytes buf = r.bytes(base, std::min(end, hi + 64));
        if (buf.empty()) return false;
        for (int64_t p = hi - base; p >= 0; --p) {
            const void *hit = memrchr(buf.data(), 'I', size_t(p + 1));
            if (!hit) break;
            p = static_cast<const unsigned char *>(hit) - buf.data();
            if (id3v2Reaches(buf.data() + p, int64_t(buf.size()) - p, base + p, end)) {
                out = {{TailBlock::Id3v2, base + p, end - base - p}};
                return true;
            }
        }
        hi = base - 1;
    }
    return false;
}

// Every tag that could end the file, from the last inward. A file of nothing but tags
// is no audio file: a few of each kind are all there is.
std::vector<Candidate> peel(Reader &r, int64_t size, int64_t from)
{
    std::vector<Candidate> found;
    int64_t end = size;
    Candidate c;
    while (found.size() < 16 && tagBefore(r, end, from, c)) {
        found.push_back(c);
        end = c.block.at;
    }
    return found;
}

// Where the audio starts: after the ID3v2 tags before it (a few may stand one behind
// the other).
int64_t afterHeadTags(Reader &r, int64_t size)
{
    int64_t pos = 0;
    unsigned char h[10];
    for (int n = 0; n < 4 && pos + 10 <= size && r.read(pos, h, 10) && memcmp(h, "ID3", 3) == 0 && h[3] >= 2 && h[3] <= 4
                    && (h[6] | h[7] | h[8] | h[9]) < 0x80;
         ++n) {
        const int64_t next = pos + 10 + (int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9])
                             + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0);
        if (next > size) break;
        pos = next;
    }
    return pos;
}

} // namespace platform::audio::detail
