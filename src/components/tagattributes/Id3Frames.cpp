#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <QSet>

#include <algorithm>

using namespace TagLib;

namespace id3 {

namespace {

quint32 syncsafe(const char *p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14) |
           (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}

QByteArray syncsafeBytes(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return out;
}

QByteArray be32Bytes(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return out;
}

quint32 be32(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

// A whole 2.3 tag's unsynchronisation undone: FF 00 stands for FF.
QByteArray resynchronised(QByteArrayView body)
{
    QByteArray plain;
    plain.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        plain.append(body[i]);
        if (uchar(body[i]) == 0xFF && i + 1 < body.size() && body[i + 1] == 0)
            ++i;
    }
    return plain;
}

bool validId(const QByteArray &id)
{
    if (id.size() != 4)
        return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

String::Type encodingFor(const QStringList &values)
{
    for (const QString &v : values)
        for (QChar c : v)
            if (c.unicode() > 0xFF)
                return String::UTF16;
    return String::Latin1;
}

// The encoding a rewritten frame keeps: its own unless that cannot hold the text.
// Taken as a number: a frame's encoding byte can be any value.
String::Type keptEncoding(int had, const QStringList &values)
{
    if (had == String::UTF16 || had == String::UTF16BE || had == String::UTF8)
        return String::Type(had);
    return encodingFor(values);
}

// The property key an involvement role stands for ("DJ-MIX" is DJMIXER).
QString roleKey(const QString &role, bool musicians)
{
    const QString upper = role.toUpper();
    if (musicians)
        return QStringLiteral("PERFORMER:") + upper;
    const auto &map = ID3v2::TextIdentificationFrame::involvedPeopleMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (qs(it->first).toUpper() == upper)
            return qs(it->second).toUpper();
    return upper;
}

// TagLib keeps a frame's property view and header to its own tag class.
struct FrameAccess : ID3v2::Frame {
    static PropertyMap properties(const ID3v2::Frame *f) { return (f->*(&FrameAccess::asProperties))(); }
    static void setVersion(ID3v2::Frame *f, int version) { (f->*(&FrameAccess::header))()->setVersion(unsigned(version)); }
};

bool isInvolvement(const QByteArray &id) { return id == "TIPL" || id == "TMCL" || id == "IPLS"; }

QList<Entry> entriesOf(const QByteArray &id, ID3v2::Frame *frame)
{
    QList<Entry> out;
    if (!frame)
        return out;
    if (isInvolvement(id)) {
        auto *t = dynamic_cast<ID3v2::TextIdentificationFrame *>(frame);
        if (!t)
            return out;
        const StringList fields = t->fieldList();
        for (unsigned i = 0; i + 1 < fields.size(); i += 2) {
            const QString role = qs(fields[i]);
            out.append({roleKey(role, id == "TMCL"), qs(fields[i + 1]), role});
        }
        return out;
    }
    const PropertyMap props = FrameAccess::properties(frame);
    for (const auto &p : props)
        for (const String &v : p.second)
            out.append({qs(p.first), qs(v), QString()});
    return out;
}

} // namespace

qsizetype framesStart(QByteArrayView body, int version, bool extended)
{
    if (!extended)
        return 0;
    const qsizetype n = body.size();
    const char *p = body.data();
    if (version == 3 && n >= 4) {
        // Its size leaves out the size itself: flags and padding size, a CRC after them.
        const quint32 size = be32(p);
        if ((size == 6 || size == 10) && 4 + qsizetype(size) <= n)
            return 4 + qsizetype(size);
    } else if (version == 4 && n >= 6) {
        // Its size is the whole header's, synchsafe; one byte of flags follows the count.
        const bool synchsafe = !((uchar(p[0]) | uchar(p[1]) | uchar(p[2]) | uchar(p[3])) & 0x80);
        const quint32 size = syncsafe(p);
        if (synchsafe && size >= 6 && qsizetype(size) <= n && p[4] == 1)
            return qsizetype(size);
    }
    if ((n >= 4 && validId(body.first(4).toByteArray())) || std::all_of(p, p + n, [](char c) { return c == 0; }))
        return 0;
    return -1;
}

bool isBrokenTagTail(QByteArrayView body, qsizetype pos)
{
    const char *d = body.data() + pos;
    const qsizetype n = body.size() - pos;
    auto at = [&](qsizetype i) { return i < n ? d[i] : '\x01'; };
    auto matches = [&](qsizetype start, const char *text) {
        for (qsizetype i = 0; text[i]; ++i)
            if (at(start + i) != text[i]) return false;
        return true;
    };
    // A final part of "unicode)".
    static const char unicodeTail[] = "unicode)";
    for (int k = 0; k < 8; ++k)
        if (matches(0, unicodeTail + k)) return true;
    // A final part of 00 00 00 "MP3ext V", then digits and dots, then "(unicode)".
    static const char head[] = "\0\0\0MP3ext V";
    for (int k = 0; k < 11; ++k) {
        bool ok = true;
        qsizetype i = 0;
        for (int j = k; j < 11 && ok; ++j, ++i)
            ok = at(i) == head[j];
        if (!ok) continue;
        while (i < n && ((d[i] >= '0' && d[i] <= '9') || d[i] == '.')) ++i;
        if (matches(i, "(unicode)")) return true;
    }
    return false;
}

bool FrameWalk::plainSizes() const
{
    return std::any_of(frames.begin(), frames.end(), [](const Frame &f) { return f.plain; });
}

namespace {

// One way of reading the frame sizes of a body.
class Walker {
public:
    enum class Sizes { Own, Plain, Mixed };

    Walker(QByteArrayView body, int version) : m_body(body), m_version(version)
    {
        m_header = version <= 2 ? 6 : 10;
        m_lastNonZero = body.size() - 1;
        while (m_lastNonZero >= 0 && body[m_lastNonZero] == 0)
            --m_lastNonZero;
    }

    FrameWalk walk(qsizetype start, Sizes sizes) const
    {
        return sizes == Sizes::Mixed ? mixed(start) : straight(start, sizes == Sizes::Plain);
    }

private:
    bool ends(qsizetype pos) const
    {
        return pos == m_body.size() || pos > m_lastNonZero || isBrokenTagTail(m_body, pos);
    }

    bool headerAt(qsizetype pos) const
    {
        if (pos + m_header > m_body.size())
            return false;
        for (int i = 0; i < (m_version <= 2 ? 3 : 4); ++i) {
            const char c = m_body[pos + i];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }

    // The size field at pos read plain or syncsafe; -1 when it is no syncsafe number.
    qint64 sizeAt(qsizetype pos, bool plain) const
    {
        const char *p = m_body.data() + pos;
        if (m_version <= 2)
            return (qint64(uchar(p[3])) << 16) | (qint64(uchar(p[4])) << 8) | uchar(p[5]);
        if (plain || m_version == 3)
            return qint64(be32(p + 4));
        if ((uchar(p[4]) | uchar(p[5]) | uchar(p[6]) | uchar(p[7])) & 0x80)
            return -1;
        return qint64(syncsafe(p + 4));
    }

    qsizetype room(qsizetype pos) const { return m_body.size() - pos - m_header; }

    // Every size read one way; the last frame may run past the body.
    FrameWalk straight(qsizetype pos, bool plain) const
    {
        FrameWalk w;
        const bool marked = plain && m_version == 4;
        for (;;) {
            w.framesEnd = pos;
            if (ends(pos)) {
                w.end = FrameWalk::Whole;
                return w;
            }
            const qint64 size = headerAt(pos) ? sizeAt(pos, plain) : -1;
            if (size < 0)
                return w;
            if (size > room(pos)) {
                w.frames.append(FrameWalk::Frame{pos, room(pos), marked});
                w.framesEnd = m_body.size();
                w.end = FrameWalk::LastCut;
                return w;
            }
            w.frames.append(FrameWalk::Frame{pos, qsizetype(size), marked && sizeAt(pos, false) != size});
            pos += m_header + qsizetype(size);
        }
    }

    // Each frame's size the one (syncsafe first) from which the frames that follow
    // reach the end: a search back over the choices, each position given up once.
    FrameWalk mixed(qsizetype start) const
    {
        struct Step {
            qsizetype pos;
            int tried = 0;
            bool plain = false;
        };
        QList<Step> path{Step{start}};
        QSet<qsizetype> failed;
        while (!path.isEmpty()) {
            Step &s = path.last();
            if (s.tried == 0 && ends(s.pos)) {
                FrameWalk w;
                w.end = FrameWalk::Whole;
                w.framesEnd = s.pos;
                for (qsizetype i = 0; i + 1 < path.size(); ++i)
                    w.frames.append(FrameWalk::Frame{path[i].pos, path[i + 1].pos - path[i].pos - m_header, path[i].plain});
                return w;
            }
            if (s.tried == 0 && (failed.contains(s.pos) || !headerAt(s.pos)))
                s.tried = 2;
            qsizetype next = -1;
            while (next < 0 && s.tried < 2) {
                const bool plain = s.tried++ == 1;
                const qint64 size = sizeAt(s.pos, plain);
                if (size < 0 || size > room(s.pos) || (plain && size == sizeAt(s.pos, false)))
                    continue;
                s.plain = plain;
                next = s.pos + m_header + qsizetype(size);
            }
            if (next < 0) {
                failed.insert(s.pos);
                path.removeLast();
            } else {
                path.append(Step{next});
            }
        }
        return {};
    }

    QByteArrayView m_body;
    int m_version;
    int m_header;
    qsizetype m_lastNonZero;
};

} // namespace

FrameWalk walkFrames(QByteArrayView body, qsizetype start, int version)
{
    using Sizes = Walker::Sizes;
    const Walker walker(body, version);
    const FrameWalk own = walker.walk(start, Sizes::Own);
    if (version != 4 || own.end == FrameWalk::Whole)
        return own;
    // A syncsafe size misread as plain is longer: it can take the frames after it into
    // its own and land in the padding. Of two readings that reach the end, the one
    // that finds more frames.
    const FrameWalk plain = walker.walk(start, Sizes::Plain);
    const FrameWalk mixed = walker.walk(start, Sizes::Mixed);
    if (mixed.end == FrameWalk::Whole && (plain.end != FrameWalk::Whole || mixed.frames.size() > plain.frames.size()))
        return mixed;
    if (plain.end == FrameWalk::Whole)
        return plain;
    if (own.end == FrameWalk::LastCut)
        return own;
    // A plain size read in place of a syncsafe one is longer and runs past the tag as
    // easily: a cut last frame counts only after a plain size that led to a frame.
    if (plain.end == FrameWalk::LastCut &&
        std::any_of(plain.frames.begin(), plain.frames.end() - 1, [](const FrameWalk::Frame &f) { return f.plain; }))
        return plain;
    // Neither reaches the end: readers take the reading that goes further.
    return plain.frames.size() > own.frames.size() ? plain : own;
}

void syncsafeSizes(QByteArray &body, const FrameWalk &walk)
{
    for (qsizetype i = 0; i < walk.frames.size(); ++i) {
        const FrameWalk::Frame &f = walk.frames[i];
        if (!f.plain || f.at + 10 > body.size())
            continue;
        // A frame cut by the body's end keeps the size it claims: readers take what is there.
        const bool cut = walk.end == FrameWalk::LastCut && i + 1 == walk.frames.size();
        const quint32 size = cut ? be32(body.constData() + f.at + 4) : quint32(f.size);
        if (size < (quint32(1) << 28))
            body.replace(f.at + 4, 4, syncsafeBytes(size));
    }
}

QByteArray normalised(const QByteArray &tag, FrameWalk::End *end)
{
    if (end)
        *end = FrameWalk::Whole;
    if (tag.size() < 10 || !tag.startsWith("ID3") || (uchar(tag[3]) != 3 && uchar(tag[3]) != 4))
        return tag;
    const int version = uchar(tag[3]);
    uchar flags = uchar(tag[5]);
    const qsizetype size = syncsafe(tag.constData() + 6);
    if (10 + size > tag.size())
        return tag;
    const bool extended = flags & 0x40;
    QByteArray body = tag.mid(10, size);
    const bool resync = version == 3 && (flags & 0x80);
    if (resync)
        body = resynchronised(body);
    const qsizetype start = framesStart(body, version, extended);
    if (start < 0)
        return {};
    const FrameWalk walk = walkFrames(body, start, version);
    if (end)
        *end = walk.end;
    if (!extended && !walk.plainSizes())
        return tag;
    syncsafeSizes(body, walk);
    if (resync)
        flags &= ~0x80;
    flags &= ~0x40;
    QByteArray out = tag.left(10);
    out[5] = char(flags);
    out += QByteArrayView(body).sliced(start);
    out += QByteArray(size - (body.size() - start), '\0');
    if (version == 4 && (flags & 0x10) && tag.size() >= 20 + size) {
        QByteArray footer = tag.mid(10 + size, 10);
        footer[5] = char(flags);
        out += footer;
    }
    return out + tag.mid(out.size());
}

std::shared_ptr<ID3v2::Frame> parseFrame(const QByteArray &bytes, int version)
{
    ID3v2::Header header;
    header.setMajorVersion(unsigned(version));
    ID3v2::Frame *f = ID3v2::FrameFactory::instance()->createFrame(tb(bytes), &header);
    return std::shared_ptr<ID3v2::Frame>(f);
}

namespace {
// True for the frames whose body starts with a text encoding byte.
bool hasEncodingByte(const QByteArray &id)
{
    return id.startsWith('T') || id == "COMM" || id == "USLT" || id == "WXXX" || id == "IPLS" || id == "APIC";
}

// A picture frame larger than this keeps its picture apart from its other bytes,
// and TagLib reads only the fields before the picture: a picture of many
// megabytes is then held once, not four times.
constexpr qsizetype PictureApartFrom = 64 * 1024;

// Where the picture starts in a picture frame's body, found as TagLib finds it
// (the MIME type ends in a zero byte, the description in the zero of its
// encoding, aligned from its start): -1 when a field has no end.
qsizetype pictureStart(QByteArrayView body)
{
    auto endOf = [&body](qsizetype from, qsizetype width) -> qsizetype {
        for (qsizetype i = from; i + width <= body.size(); i += width)
            if (body[i] == 0 && (width == 1 || body[i + 1] == 0))
                return i + width;
        return -1;
    };
    if (body.size() < 5)
        return -1;
    const quint8 encoding = quint8(body[0]);
    const qsizetype mimeEnd = endOf(1, 1);
    if (mimeEnd < 0 || mimeEnd + 1 >= body.size())
        return -1;
    return endOf(mimeEnd + 1, encoding == 1 || encoding == 2 ? 2 : 1);
}

RawFrame rawFrame(QByteArrayView bytes, int version)
{
    RawFrame r;
    r.id = bytes.first(4).toByteArray();
    // Only a frame whose body is stored as it is (no compression, encryption,
    // unsynchronisation or grouping) has its picture as the body's tail.
    const bool plainBody = bytes.size() > 10 && bytes[9] == 0;
    const qsizetype start = r.id == "APIC" && plainBody && bytes.size() > 10 + PictureApartFrom
                                ? pictureStart(bytes.sliced(10))
                                : -1;
    QByteArray parse;   // what TagLib reads
    if (start >= 0) {
        // The fields and a few bytes of the picture (TagLib wants some).
        const qsizetype body = qMin(start + 16, bytes.size() - 10);
        parse = bytes.first(10 + body).toByteArray();
        parse.replace(4, 4, version == 4 ? syncsafeBytes(quint32(body)) : be32Bytes(quint32(body)));
        r.bytes = bytes.first(10 + start).toByteArray();
        r.pictureData = bytes.sliced(10 + start).toByteArray();
        r.pictureApart = true;
    } else {
        r.bytes = bytes.toByteArray();
        parse = r.bytes;
    }
    // An encoding byte no version defines reads as Latin-1, and an edit of the frame
    // then writes a valid one (TagLib would take it as a kind of UTF-16, and write
    // nothing of the text back).
    if (hasEncodingByte(r.id) && plainBody && quint8(parse[10]) > 3)
        parse[10] = 0;
    r.parsed = parseFrame(parse, version);
    auto *picture = r.id == "APIC" ? dynamic_cast<ID3v2::AttachedPictureFrame *>(r.parsed.get()) : nullptr;
    r.picture = picture;
    if (picture) {
        if (!r.pictureApart)
            r.pictureData = qb(picture->picture());
        r.pictureMime = qs(picture->mimeType());
        r.pictureDescription = qs(picture->description());
        r.pictureType = int(picture->type());
    } else {
        r.entries = entriesOf(r.id, r.parsed.get());
        if (r.pictureApart) {   // TagLib does not take it as a picture: whole, as it stands
            r.bytes += r.pictureData;
            r.pictureData.clear();
            r.pictureApart = false;
        }
    }
    if (r.entries.isEmpty())
        r.parsed.reset();
    return r;
}
} // namespace

bool Tag::parse(const QByteArray &b)
{
    frames.clear();
    walked = FrameWalk::Whole;
    if (b.size() < 10 || !b.startsWith("ID3"))
        return false;
    version = uchar(b[3]);
    if (version != 3 && version != 4)
        return false;
    const uchar flags = uchar(b[5]);
    const qint64 size = syncsafe(b.constData() + 6);
    if (10 + size > b.size())
        return false;
    // Frames are read where they stand: only what each keeps is copied.
    QByteArrayView body(b.constData() + 10, size);
    QByteArray plain;
    if (version == 3 && (flags & 0x80)) {
        plain = resynchronised(body);
        body = plain;
    }
    // A 2.4 tag says so for each frame: every frame is unsynchronised. Each gets
    // the flag of its own, which TagLib reads and which stays true when the tag is
    // written again without the header's flag.
    const bool framesUnsynchronised = version == 4 && (flags & 0x80);
    if (framesUnsynchronised) {
        plain = body.toByteArray();
        body = plain;
    }
    // The extended header (a CRC, restrictions) is not kept: it would be stale after an edit.
    const qsizetype start = framesStart(body, version, flags & 0x40);
    if (start < 0)
        return false;
    const FrameWalk walk = walkFrames(body, start, version);
    walked = walk.end;
    if (walk.plainSizes()) {
        // Each frame is kept with its size as 2.4 writes it.
        if (plain.isEmpty())
            plain = body.toByteArray();
        syncsafeSizes(plain, walk);
        body = plain;
    }
    for (qsizetype i = 0; i < walk.frames.size(); ++i) {
        const qsizetype pos = walk.frames[i].at;
        if (framesUnsynchronised)   // plain is not shared: body still views it
            plain[pos + 9] = char(uchar(plain[pos + 9]) | 0x02);
        if (walk.end == FrameWalk::LastCut && i + 1 == walk.frames.size()) {
            // A frame whose size runs past the tag: readers take the bytes the tag
            // has. A value read from them is written back as a whole frame; any
            // other frame stays as the tag has it.
            QByteArray cut = body.sliced(pos).toByteArray();
            const quint32 have = quint32(cut.size() - 10);
            cut.replace(4, 4, version == 4 ? syncsafeBytes(have) : be32Bytes(have));
            ID3v2::Header header;
            header.setMajorVersion(unsigned(version));
            const bool plain = cut[9] == 0;
            std::unique_ptr<ID3v2::Frame> f(plain ? ID3v2::FrameFactory::instance()->createFrame(tb(cut), &header)
                                                  : nullptr);
            if (!f || dynamic_cast<ID3v2::AttachedPictureFrame *>(f.get()) || !put(-1, f.release(), true))
                frames.append(rawFrame(cut, version));
            break;
        }
        frames.append(rawFrame(body.sliced(pos, 10 + walk.frames[i].size), version));
    }
    return true;
}

QByteArray Tag::render(qint64 fitSize, qint64 spare) const
{
    QByteArray body;
    for (const RawFrame &f : frames) {
        body += f.bytes;
        if (f.pictureApart)
            body += f.pictureData;
    }
    qint64 padding = spare;
    if (fitSize > 0 && 10 + body.size() <= fitSize)
        padding = fitSize - 10 - body.size();
    QByteArray out("ID3");
    out.append(char(version));
    out.append(char(0));
    out.append(char(0));   // no unsynchronisation, extended header or footer
    out += syncsafeBytes(quint32(body.size() + padding));
    out += body;
    out.append(QByteArray(int(padding), '\0'));
    return out;
}

QByteArray Tag::fixedId(const QByteArray &id) const
{
    if (version != 3)
        return id;
    // 2.4 names of frames that 2.3 keeps under names of its own.
    if (id == "TDRC")
        return "TYER";
    if (id == "TDOR")
        return "TORY";
    if (id == "TIPL" || id == "TMCL")
        return "IPLS";
    return id;
}

bool Tag::put(int at, ID3v2::Frame *frame, bool hasValues)
{
    std::unique_ptr<ID3v2::Frame> owned(frame);
    FrameAccess::setVersion(frame, version);
    QByteArray bytes = qb(frame->render());
    const QByteArray id = fixedId(bytes.left(4));
    bytes.replace(0, 4, id);
    if (version == 3 && id == "TYER" && bytes.size() > 15) {
        // 2.3 holds only the year there; the rest of a date has frames of its own.
        const QString year = qs(frame->toString()).left(4);
        auto *y = new ID3v2::TextIdentificationFrame("TYER", String::Latin1);
        owned.reset(y);
        y->setText(ts(year));
        FrameAccess::setVersion(y, 3);
        bytes = qb(y->render());
    }
    RawFrame r = rawFrame(bytes, version);
    if (hasValues && !r.picture && r.entries.isEmpty())
        return false;
    if (at < 0 || at >= frames.size())
        frames.append(r);
    else
        frames[at] = r;
    return true;
}

void Tag::dropOldDateParts(const QString &key, const QString &was, const QString &now)
{
    if (version != 3 || key != QLatin1String("DATE") || was == now)
        return;
    frames.removeIf([](const RawFrame &f) { return f.id == "TDAT" || f.id == "TIME" || f.id == "TRDA"; });
}

namespace {
// A new frame for the key's values, like the frame it replaces where one is
// given (its language, description, encoding and name).
ID3v2::Frame *frameFor(const QString &key, const QStringList &values, const RawFrame *like)
{
    StringList list;
    for (const QString &v : values)
        list.append(ts(v));
    ID3v2::Frame *old = like ? like->parsed.get() : nullptr;
    if (auto *c = dynamic_cast<ID3v2::CommentsFrame *>(old)) {
        auto *f = new ID3v2::CommentsFrame(keptEncoding(static_cast<int>(c->textEncoding()), values));
        f->setLanguage(c->language());
        f->setDescription(c->description());
        f->setText(list.toString(" "));
        return f;
    }
    if (auto *l = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame *>(old)) {
        auto *f = new ID3v2::UnsynchronizedLyricsFrame(keptEncoding(static_cast<int>(l->textEncoding()), values));
        f->setLanguage(l->language());
        f->setDescription(l->description());
        f->setText(list.toString("\n"));
        return f;
    }
    if (auto *u = dynamic_cast<ID3v2::UserTextIdentificationFrame *>(old)) {
        auto *f = new ID3v2::UserTextIdentificationFrame(keptEncoding(static_cast<int>(u->textEncoding()), values));
        f->setDescription(u->description());
        f->setText(list);
        return f;
    }
    if (auto *t = dynamic_cast<ID3v2::TextIdentificationFrame *>(old); t && !isInvolvement(like->id)) {
        auto *f = new ID3v2::TextIdentificationFrame(tb(like->id), keptEncoding(static_cast<int>(t->textEncoding()), values));
        f->setText(list);
        return f;
    }
    ID3v2::Frame *f = ID3v2::Frame::createTextualFrame(ts(key), list);
    if (!f)
        return nullptr;
    const String::Type enc = encodingFor(values);
    if (auto *c = dynamic_cast<ID3v2::CommentsFrame *>(f)) {
        c->setTextEncoding(enc);
        c->setLanguage("eng");
    } else if (auto *l = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame *>(f)) {
        l->setTextEncoding(enc);
        l->setLanguage("eng");
    } else if (auto *t = dynamic_cast<ID3v2::TextIdentificationFrame *>(f)) {
        t->setTextEncoding(enc);
    } else if (auto *w = dynamic_cast<ID3v2::UserUrlLinkFrame *>(f)) {
        w->setTextEncoding(enc);
    }
    return f;
}

// An involvement list with these role/person pairs.
ID3v2::Frame *involvementFrame(const RawFrame &like, const QList<Entry> &entries)
{
    StringList fields;
    QStringList texts;
    for (const Entry &e : entries) {
        fields.append(ts(e.role));
        fields.append(ts(e.text));
        texts << e.role << e.text;
    }
    String::Type enc = String::Latin1;
    if (auto *t = dynamic_cast<ID3v2::TextIdentificationFrame *>(like.parsed.get()))
        enc = keptEncoding(static_cast<int>(t->textEncoding()), texts);
    auto *f = new ID3v2::TextIdentificationFrame(tb(like.id), enc);
    f->setText(fields);
    return f;
}

// The role a new involvement entry of key gets.
QString roleOf(const QString &key)
{
    if (key.startsWith(QLatin1String("PERFORMER:")))
        return key.mid(10).toLower();
    const auto &map = ID3v2::TextIdentificationFrame::involvedPeopleMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (qs(it->second).toUpper() == key)
            return qs(it->first).toLower();
    return key.toLower();
}
} // namespace

Edit Tag::modifyEntry(int frame, const QString &key, int pos, const std::optional<QString> &value)
{
    if (frame < 0 || frame >= frames.size())
        return Edit::NoFrame;
    RawFrame &f = frames[frame];
    QList<Entry> entries = f.entries;
    int seen = 0, at = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].key == key && seen++ == pos)
            at = i;
    if (at < 0)
        return Edit::NoFrame;
    const QString was = entries[at].text;
    if (value)
        entries[at].text = *value;
    else
        entries.removeAt(at);
    if (entries.isEmpty()) {
        frames.removeAt(frame);
    } else if (isInvolvement(f.id)) {
        put(frame, involvementFrame(f, entries));
    } else {
        QStringList texts;
        for (const Entry &e : entries)
            if (e.key == key)
                texts << e.text;
        ID3v2::Frame *n = frameFor(key, texts, &f);
        if (!n)
            return Edit::NoFrame;
        if (!put(frame, n, !texts.join(QString()).isEmpty()))
            return Edit::NotStored;
    }
    dropOldDateParts(key, was, value.value_or(QString()));
    return Edit::Done;
}

Edit Tag::setValues(const QString &key, const QStringList &values)
{
    const QList<RawFrame> before = frames;
    auto undo = [&](Edit why) {
        frames = before;
        return why;
    };
    // An empty text is no value.
    QStringList wanted;
    for (const QString &v : values)
        if (!v.isEmpty())
            wanted << v;
    const QString was = first(key);
    int replaced = -1;
    for (int i = 0; i < frames.size(); ++i) {
        RawFrame &f = frames[i];
        bool holds = false;
        for (const Entry &e : f.entries)
            holds = holds || e.key == key;
        if (!holds)
            continue;
        QList<Entry> rest;
        for (const Entry &e : f.entries)
            if (e.key != key)
                rest.append(e);
        if (isInvolvement(f.id)) {
            // The pairs of other roles stay; this role's go, or take the new values.
            if (replaced < 0 && !wanted.isEmpty()) {
                QString role;
                for (const Entry &e : f.entries)
                    if (e.key == key && role.isEmpty())
                        role = e.role;
                for (const QString &v : wanted)
                    rest.append({key, v, role});
                replaced = i;
            }
            if (rest.isEmpty()) {
                frames.removeAt(i--);
                continue;
            }
            put(i, involvementFrame(f, rest));
            continue;
        }
        if (replaced < 0 && !wanted.isEmpty() && rest.isEmpty()) {
            ID3v2::Frame *n = frameFor(key, wanted, &f);
            if (!n)
                return undo(Edit::NoFrame);
            if (!put(i, n, true))
                return undo(Edit::NotStored);
            replaced = i;
            continue;
        }
        frames.removeAt(i--);
    }
    dropOldDateParts(key, was, wanted.value(0));
    if (replaced >= 0 || wanted.isEmpty())
        return Edit::Done;
    if (key.startsWith(QLatin1String("PERFORMER:")) || roleOf(key) != key.toLower()) {
        // Musicians and credits go into the tag's involvement list.
        const QByteArray id = key.startsWith(QLatin1String("PERFORMER:")) ? QByteArray(version == 3 ? "IPLS" : "TMCL")
                                                                           : QByteArray(version == 3 ? "IPLS" : "TIPL");
        for (int i = 0; i < frames.size(); ++i) {
            if (frames[i].id != id)
                continue;
            QList<Entry> entries = frames[i].entries;
            for (const QString &v : wanted)
                entries.append({key, v, roleOf(key)});
            put(i, involvementFrame(frames[i], entries));
            return Edit::Done;
        }
    }
    ID3v2::Frame *n = frameFor(key, wanted, nullptr);
    if (!n)
        return undo(Edit::NoFrame);
    return put(-1, n, true) ? Edit::Done : undo(Edit::NotStored);
}

Edit Tag::setComment(const QString &text)
{
    for (int i = 0; i < frames.size(); ++i) {
        if (frames[i].id != "COMM" || !frames[i].entries.size() || frames[i].entries[0].key != "COMMENT")
            continue;
        if (text.isEmpty())
            frames.removeAt(i);
        else if (!put(i, frameFor(QStringLiteral("COMMENT"), {text}, &frames[i]), true))
            return Edit::NotStored;
        return Edit::Done;
    }
    if (!text.isEmpty() && !put(-1, frameFor(QStringLiteral("COMMENT"), {text}, nullptr), true))
        return Edit::NotStored;
    return Edit::Done;
}

QString Tag::first(const QString &key) const
{
    for (const RawFrame &f : frames)
        for (const Entry &e : f.entries)
            if (e.key == key)
                return e.text;
    return {};
}

QStringList Tag::values(const QString &key) const
{
    QStringList out;
    for (const RawFrame &f : frames)
        for (const Entry &e : f.entries)
            if (e.key == key)
                out.append(e.text);
    return out;
}

void Tag::addPicture(const QByteArray &data, const QString &mime, const QString &description, int type)
{
    auto *p = new ID3v2::AttachedPictureFrame;
    p->setTextEncoding(encodingFor({description}));
    p->setMimeType(ts(mime));
    p->setDescription(ts(description));
    p->setType(ID3v2::AttachedPictureFrame::Type(type));
    p->setPicture(tb(data));
    put(-1, p);
}

QList<int> Tag::pictureFrames() const
{
    QList<int> out;
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i].picture)
            out.append(i);
    return out;
}

} // namespace id3
