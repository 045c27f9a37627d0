// MP4 files: their items through TagLib, their covers as the "covr" list; the
// bounded look at their boxes before TagLib parses or rewrites them.
#include "tagattributes/ContainerChecks.h"
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

using namespace TagLib;

namespace {

std::uint64_t be(const TagLib::ByteVector &b, unsigned at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The boxes TagLib reads as holding boxes.
bool isContainer(const char *type)
{
    static constexpr std::array<const char *, 11> Containers = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                                "minf", "moof", "traf", "trak", "stsd"};
    for (const char *c : Containers)
        if (std::memcmp(type, c, 4) == 0)
            return true;
    return false;
}

struct Range {
    long long begin, end;
    int depth;
};

// Walks the boxes TagLib reads: false when one nests too deep or a chunk-offset
// table claims more entries than its box holds; longOffsetBox tells whether a
// chunk-offset box has a 64-bit size.
bool walkMp4(TagLib::IOStream &s, bool &longOffsetBox)
{
    longOffsetBox = false;
    const long long length = s.length();
    // Every box header read counts, so that no layout makes the walk itself slow.
    long long budget = 200000;
    std::vector<Range> todo{{0, length, 0}};
    bool fits = true;
    while (fits && !todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        for (long long pos = r.begin; pos + 8 <= r.end;) {
            if (--budget < 0) {
                fits = false;
                break;
            }
            s.seek(pos);
            const TagLib::ByteVector head = s.readBlock(16);
            if (head.size() < 8)
                break;
            std::uint64_t size = be(head, 0, 4);
            long long header = 8;
            if (size == 1) {
                if (head.size() < 16)
                    break;
                size = be(head, 8, 8);
                header = 16;
            } else if (size == 0) {
                size = std::uint64_t(r.end - pos);
            }
            if (size < std::uint64_t(header))
                break;
            // A box that runs past its parent (or the file) is still read by TagLib as
            // far as the bytes go: it is walked that far, and is the parent's last.
            size = std::min(size, std::uint64_t(r.end - pos));
            char type[4];
            std::memcpy(type, head.data() + 4, 4);
            const long long end = pos + static_cast<long long>(size);
            if (std::memcmp(type, "stco", 4) == 0 || std::memcmp(type, "co64", 4) == 0) {
                // A tag that changes size makes TagLib rewrite as many chunk offsets
                // as the table claims, in place: a count beyond the box would run
                // for hours and write past it.
                longOffsetBox = longOffsetBox || header == 16;
                const std::uint64_t width = type[1] == 'o' ? 8 : 4;
                s.seek(pos + header + 4);
                const TagLib::ByteVector count = s.readBlock(4);
                if (count.size() < 4 || size < std::uint64_t(header) + 8
                    || be(count, 0, 4) * width > size - std::uint64_t(header) - 8) {
                    fits = false;
                    break;
                }
            }
            if (isContainer(type)) {
                if (r.depth + 1 > containerchecks::MaxBoxDepth) {
                    fits = false;
                    break;
                }
                const long long body = pos + header;
                // "meta" holds four bytes of version and flags in MP4 files and none
                // in QuickTime ones, "stsd" eight bytes before its entries: walk
                // every start TagLib may take.
                if (std::memcmp(type, "meta", 4) == 0) {
                    todo.push_back({body, end, r.depth + 1});
                    todo.push_back({body + 4, end, r.depth + 1});
                } else {
                    todo.push_back({std::memcmp(type, "stsd", 4) == 0 ? body + 8 : body, end, r.depth + 1});
                }
            }
            pos = end;
        }
    }
    s.seek(0);
    return fits;
}

} // namespace

namespace containerchecks {

bool mp4BoxesFit(TagLib::IOStream &s)
{
    bool longOffsetBox;
    return walkMp4(s, longOffsetBox);
}

} // namespace containerchecks

namespace tagstore::mp4 {

QList<Pic> pictures(MP4::File &f)
{
    QList<Pic> out;
    if (f.tag() && f.tag()->contains("covr")) {
        for (const MP4::CoverArt &c : f.tag()->item("covr").toCoverArtList()) {
            const QByteArray d = qb(c.data());
            out.append({d, TagStore::pictureMime(d, QString()), QString(), 3});
        }
    }
    return out;
}

bool removePicture(MP4::File &f, int k)
{
    if (!f.tag() || !f.tag()->contains("covr"))
        return false;
    MP4::CoverArtList list = f.tag()->item("covr").toCoverArtList();
    if (k < 0 || k >= int(list.size()))
        return false;
    list.erase(std::next(list.begin(), k));
    if (list.isEmpty())
        f.tag()->removeItem("covr");
    else
        f.tag()->setItem("covr", MP4::Item(list));
    return true;
}

bool addPicture(MP4::File &f, const Pic &pic)
{
    if (!f.tag())
        return false;
    MP4::CoverArtList list;
    if (f.tag()->contains("covr"))
        list = f.tag()->item("covr").toCoverArtList();
    MP4::CoverArt::Format format = MP4::CoverArt::Unknown;
    if (pic.mime == "image/jpeg")
        format = MP4::CoverArt::JPEG;
    else if (pic.mime == "image/png")
        format = MP4::CoverArt::PNG;
    else if (pic.mime == "image/bmp")
        format = MP4::CoverArt::BMP;
    else if (pic.mime == "image/gif")
        format = MP4::CoverArt::GIF;
    list.append(MP4::CoverArt(format, tb(pic.data)));
    f.tag()->setItem("covr", MP4::Item(list));
    return true;
}

bool setKey(MP4::File &f, const String &key, const StringList &values)
{
    return f.tag() && setThroughScratch(f.tag(), key, values);
}

int rewriteRefusal(IOStream &s)
{
    // A tag that changes size makes TagLib rewrite a chunk-offset table from where
    // a 32-bit box header puts it, over the boxes that follow: a table with a
    // 64-bit size is read, never rewritten.
    bool longOffsetBox;
    if (!walkMp4(s, longOffsetBox))
        return TagStore::CannotOpen;
    return longOffsetBox ? int(TagStore::UnsafeLayout) : int(TagStore::Ok);
}

} // namespace tagstore::mp4
