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
#include <climits>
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

bool named(const char *type, const char *name) { return std::memcmp(type, name, 4) == 0; }

// A box as TagLib holds it: where it starts, its length, the length of its
// header, and whether its 32-bit size is 0 (to the end of the file).
struct Met {
    char type[4] = {};
    long long pos = 0, length = 0, header = 8;
    bool toEnd = false;
};

// The boxes as TagLib reads them, walked as it walks them: a size of 0 runs to
// the end of the file, a 64-bit size is taken as it stands, and no size is held to
// its parent's or the file's end (a child past them ends the parent's list).
//
// The walk also notes what a tag write of TagLib's touches: the boxes on its way
// to the item list (the first movie box, its first udta, that one's first meta and
// its first ilst), the offset tables it rewrites (stco and co64 under the first
// movie box, tfhd under the first movie fragment box) and the fragment headers
// of the later fragment boxes, whose base offsets it leaves as they are.
struct Mp4Walk {
    static constexpr const char *PathNames[4] = {"moov", "udta", "meta", "ilst"};
    enum Scope { InMoov = 1, InFirstMoof = 2, InLaterMoof = 4 };

    explicit Mp4Walk(TagLib::IOStream &stream) : s(stream), fileLength(stream.length()) {}

    TagLib::IOStream &s;
    long long fileLength;
    long long budget = 200000;   // every box read counts: no layout makes the walk slow
    bool fits = true;
    bool seenMoov = false, seenMoof = false;
    std::array<Met, 4> path;
    int pathDepth = 0;
    Met beforeIlst, afterIlst;   // the item list's neighbours in its meta box
    std::vector<Met> tables;
    bool tableMisread = false;      // a table TagLib would read or write outside its own bytes
    long long staleBase = -1;       // the highest base offset TagLib leaves unmoved

    static long long add(long long a, long long b) { return b > LLONG_MAX - a ? LLONG_MAX : a + b; }

    // The box at pos, met as the child of a box at path level parentLevel (0: the
    // file's top, -1: a box off the path); where TagLib stands once it has read it,
    // or -1 where TagLib stops reading (a box shorter than its header, or its
    // header cut short).
    long long box(long long pos, int depth, int scope, int parentLevel, Met &met)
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
        met.toEnd = length == 0;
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
        const char *type = head.data() + 4;
        std::memcpy(met.type, type, 4);
        met.pos = pos;
        met.length = length;
        met.header = header;

        int level = -1;
        if (parentLevel == pathDepth && pathDepth < 4 && named(type, PathNames[pathDepth])) {
            path[pathDepth++] = met;
            level = pathDepth;
        }
        if (depth == 0 && named(type, "moov") && !seenMoov) {
            seenMoov = true;
            scope = InMoov;
        } else if (depth == 0 && named(type, "moof")) {
            scope = seenMoof ? InLaterMoof : InFirstMoof;
            seenMoof = true;
        }
        if (named(type, "stco") || named(type, "co64")) {
            offsetTable(met, type[1] == 'o' ? 8 : 4, scope & InMoov);
        } else if (named(type, "tfhd") && (scope & (InFirstMoof | InLaterMoof))) {
            fragmentHeader(met, scope & InFirstMoof);
        }

        if (!isContainer(type))
            return add(pos, length);
        long long child = pos + header;
        if (named(type, "meta")) {
            // Four bytes of version and flags in MP4 files, none in QuickTime ones:
            // TagLib tells them by the name of the box that would follow.
            s.seek(child);
            const TagLib::ByteVector next = s.readBlock(8).mid(4, 4);
            const bool plain = next == "hdlr" || next == "ilst" || next == "mhdr" || next == "ctry" || next == "lang";
            child += plain ? 0 : 4;
        } else if (named(type, "stsd")) {
            child += 8;
        }
        const long long end = add(pos, length);
        Met previous;
        bool ilstJustMet = false;
        while (fits && child < end) {
            Met c;
            const bool ilstBefore = pathDepth == 4;
            child = box(child, depth + 1, scope, level, c);
            if (level == 3) {   // the path's meta box: note the item list's neighbours
                if (ilstJustMet)
                    afterIlst = c;
                ilstJustMet = !ilstBefore && pathDepth == 4;
                if (ilstJustMet)
                    beforeIlst = previous;
                previous = c;
            }
            if (child < 0)
                return -1;
        }
        return fits ? child : -1;
    }

    // A tag that changes size makes TagLib rewrite the chunk-offset tables of the
    // movie box in place: it reads the count 12 bytes into the box (where a 32-bit
    // header puts it) and writes that many entries from byte 16 on. A count beyond
    // the box would run for hours and write past it, wherever the table lies: the
    // file is not taken. A 64-bit header puts the count elsewhere: such a table is
    // read, and written over when TagLib rewrites it.
    void offsetTable(const Met &t, int width, bool rewritten)
    {
        if (t.header == 16) {
            tableMisread = tableMisread || rewritten;
            return;
        }
        s.seek(t.pos + 12);
        const TagLib::ByteVector count = s.readBlock(4);
        if (count.size() < 4 || add(t.pos, t.length) > fileLength || t.length < 16
            || be(count, 0, 4) * std::uint64_t(width) > std::uint64_t(t.length - 16))
            fits = false;
        if (rewritten)
            tables.push_back(t);
    }

    // A fragment header with a base offset (flag 1): TagLib takes the flags from
    // the box's bytes after the ninth (all the file's bytes after it for a box of
    // 8) and rewrites the offset 16 bytes in, 8 bytes whatever the box's size;
    // only in the first fragment box, the others keep theirs.
    void fragmentHeader(const Met &t, bool rewritten)
    {
        s.seek(t.pos + 9);
        const TagLib::ByteVector flags = s.readBlock(t.length == 8 ? 3 : std::min<long long>(t.length - 9, 3));
        if (flags.isEmpty() || !(be(flags, 0, int(flags.size())) & 1))
            return;
        const bool whole = t.header == 8 && t.length >= 24 && add(t.pos, 24) <= fileLength;
        if (rewritten) {
            tableMisread = tableMisread || !whole;
            tables.push_back(t);
        } else if (!whole) {
            staleBase = LLONG_MAX;
        } else {
            s.seek(t.pos + 16);
            const std::uint64_t base = be(s.readBlock(8), 0, 8);
            staleBase = std::max(staleBase, base > std::uint64_t(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(base));
        }
    }

    // Whether TagLib's save would damage the file. It replaces the item list, with
    // a free box either side of it, by the new one, or where there is none puts
    // the new boxes right after the header of the movie box's udta (or of the
    // movie box); then adds the difference to the sizes of the boxes on the way,
    // moves the offset tables it rewrites that lie after that place and adds the
    // difference to their offsets past it.
    bool saveDamages() const
    {
        if (pathDepth == 0)
            return false;   // no movie box: TagLib does not take the file
        if (tableMisread)
            return true;
        long long at, replaced = 0;
        int parents;
        if (pathDepth == 4) {
            const Met &ilst = path[3], &meta = path[2];
            at = ilst.pos;
            replaced = ilst.length;
            if (named(beforeIlst.type, "free")) {
                at = beforeIlst.pos;
                replaced = add(replaced, beforeIlst.length);
            }
            if (named(afterIlst.type, "free"))
                replaced = add(replaced, afterIlst.length);
            // What goes must be the meta box's own: an item list or free box running
            // past it would take the boxes after it along.
            if (add(at, replaced) > std::min(add(meta.pos, meta.length), fileLength))
                return true;
            parents = 3;
        } else {
            parents = pathDepth >= 2 ? 2 : 1;
            if (path[parents - 1].header != 8)
                return true;   // the boxes would go in between its name and its 64-bit size
            at = path[parents - 1].pos + 8;
        }
        for (int i = 0; i < parents; ++i)
            if (path[i].toEnd)   // its size would become the difference alone
                return true;
        // A table in the place written, or right at it, is read from bytes no longer
        // its own; a base offset past it that stays points into the wrong bytes.
        for (const Met &t : tables)
            if (add(t.pos, t.length) > at && (t.pos <= at || t.pos < add(at, replaced)))
                return true;
        return staleBase > at;
    }
};

// Walks the boxes TagLib reads: false when they nest too deep or a chunk-offset
// table claims more entries than its box holds.
bool walkMp4(Mp4Walk &w)
{
    for (long long pos = 0; w.fits && pos >= 0 && pos + 8 <= w.fileLength;) {
        Met top;
        pos = w.box(pos, 0, 0, 0, top);
    }
    w.s.seek(0);
    return w.fits;
}

} // namespace

namespace containerchecks {

bool mp4BoxesFit(TagLib::IOStream &s)
{
    Mp4Walk w(s);
    return walkMp4(w);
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
    Mp4Walk w(s);
    if (!walkMp4(w))
        return TagStore::CannotOpen;
    return w.saveDamages() ? int(TagStore::UnsafeLayout) : int(TagStore::Ok);
}

} // namespace tagstore::mp4
