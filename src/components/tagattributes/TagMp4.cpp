// MP4 files: their items through TagLib, their covers as the "covr" list; the
// bounded look at their boxes before TagLib parses or rewrites them.
#include "tagattributes/ContainerChecks.h"
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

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

// The boxes as TagLib reads them, walked as it walks them: a size of 0 runs to
// the end of the file, a 64-bit size is taken as it stands, and no size is held to
// its parent's or the file's end (a child past them ends the parent's list).
struct Mp4Walk {
    TagLib::IOStream &s;
    long long fileLength;
    long long budget = 200000;   // every box read counts: no layout makes the walk slow
    bool fits = true;
    bool longOffsetBox = false;

    static long long add(long long a, long long b) { return b > LLONG_MAX - a ? LLONG_MAX : a + b; }

    // The box at pos; where TagLib stands once it has read it, or -1 where TagLib
    // stops reading (a box shorter than its header, or its header cut short).
    long long box(long long pos, int depth)
    {
        if (--budget < 0 || depth > containerchecks::MaxBoxDepth) {
            fits = false;
            return -1;
        }
        s.seek(pos);
        const TagLib::ByteVector head = s.readBlock(16);
        if (head.size() < 8)
            return -1;
        long long length = static_cast<long long>(be(head, 0, 4));
        long long header = 8;
        if (length == 0) {
            length = fileLength - pos;
        } else if (length == 1) {
            if (head.size() < 16) {
                fits = false;   // a size TagLib would make of the bytes that are there
                return -1;
            }
            const std::uint64_t wide = be(head, 8, 8);
            if (wide > std::uint64_t(LLONG_MAX))
                return -1;
            length = static_cast<long long>(wide);
            header = 16;
        }
        if (length < 8)
            return -1;
        char type[4];
        std::memcpy(type, head.data() + 4, 4);
        if (std::memcmp(type, "stco", 4) == 0 || std::memcmp(type, "co64", 4) == 0)
            offsetTable(pos, length, header, type[1] == 'o' ? 8 : 4);
        if (!isContainer(type))
            return add(pos, length);
        long long child = pos + header;
        if (std::memcmp(type, "meta", 4) == 0) {
            // Four bytes of version and flags in MP4 files, none in QuickTime ones:
            // TagLib tells them by the name of the box that would follow.
            s.seek(child);
            const TagLib::ByteVector next = s.readBlock(8).mid(4, 4);
            const bool plain = next == "hdlr" || next == "ilst" || next == "mhdr" || next == "ctry" || next == "lang";
            child += plain ? 0 : 4;
        } else if (std::memcmp(type, "stsd", 4) == 0) {
            child += 8;
        }
        const long long end = add(pos, length);
        while (fits && child < end) {
            child = box(child, depth + 1);
            if (child < 0)
                return -1;
        }
        return fits ? child : -1;
    }

    // A tag that changes size makes TagLib rewrite a chunk-offset table in place:
    // it reads the count 12 bytes into the box (where a 32-bit header puts it) and
    // writes that many entries from byte 16 on. A count beyond the box would run for
    // hours and write past it; a 64-bit header puts the table elsewhere.
    void offsetTable(long long pos, long long length, long long header, int width)
    {
        if (header == 16) {   // read, never rewritten
            longOffsetBox = true;
            return;
        }
        s.seek(pos + 12);
        const TagLib::ByteVector count = s.readBlock(4);
        if (count.size() < 4 || add(pos, length) > fileLength || length < 16
            || be(count, 0, 4) * std::uint64_t(width) > std::uint64_t(length - 16))
            fits = false;
    }
};

// Walks the boxes TagLib reads: false when they nest too deep or a chunk-offset
// table claims more entries than its box holds; longOffsetBox tells whether a
// chunk-offset box has a 64-bit size.
bool walkMp4(TagLib::IOStream &s, bool &longOffsetBox)
{
    Mp4Walk w{s, s.length()};
    for (long long pos = 0; w.fits && pos >= 0 && pos + 8 <= w.fileLength;)
        pos = w.box(pos, 0);
    s.seek(0);
    longOffsetBox = w.longOffsetBox;
    return w.fits;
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

bool addPicture(MP4::File &f, const Pic &pic, int at, bool replace)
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
    const MP4::CoverArt cover(format, tb(pic.data));
    if (at < 0 || at >= int(list.size()))
        list.append(cover);
    else if (replace)
        list[unsigned(at)] = cover;
    else
        list.insert(std::next(list.begin(), at), cover);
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
