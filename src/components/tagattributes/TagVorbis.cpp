// Vorbis comments: FLAC files (pictures in blocks of their own) and Ogg files
// (Vorbis, Opus, Speex, Ogg FLAC; pictures as comment fields). The comment is
// read and written here, field by field: each field keeps the name as it was
// written ("encoder" of ffmpeg stays lower case; readers compare names without
// case), every field an edit does not name keeps its bytes and its place, and
// what follows the fields in the packet stays. The FLAC metadata blocks are
// rewritten here too; Ogg pages by TagLib, which repaginates the packet.
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/oggfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>

#include <cstring>

using namespace TagLib;

namespace tagstore::vorbis {

namespace {

constexpr int StreamInfo = 0, Padding = 1, CommentBlock = 4, PictureBlock = 6;
constexpr qint64 MaxBlock = 0xFFFFFF;   // a FLAC block's 24-bit length
constexpr qint64 NewPadding = 4096;     // room left for the next edit when the blocks grow
const QByteArray PictureField = "METADATA_BLOCK_PICTURE";

quint32 le32(const char *p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[3])) << 24;
}

void putLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

bool isPictureField(const QByteArray &name) { return name.compare(PictureField, Qt::CaseInsensitive) == 0; }

} // namespace

bool Comment::parse(const QByteArray &b, qint64 start)
{
    *this = Comment();
    const char *p = b.constData();
    const qint64 size = b.size();
    qint64 pos = start;
    if (pos + 4 > size)
        return false;
    const qint64 vendorLength = le32(p + pos);
    pos += 4;
    if (vendorLength > size - pos)
        return false;
    vendor = b.mid(pos, vendorLength);
    pos += vendorLength;
    if (pos + 4 > size)
        return false;
    const quint32 count = le32(p + pos);
    pos += 4;
    // Each field takes four bytes of length at least: a count past that is not one.
    if (qint64(count) > (size - pos) / 4)
        return false;
    fields.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (pos + 4 > size)
            return false;
        const qint64 length = le32(p + pos);
        pos += 4;
        if (length > size - pos)
            return false;
        // The name ends at the field's first "=", looked for in the field alone.
        const char *eq = static_cast<const char *>(std::memchr(p + pos, '=', size_t(length)));
        Field f;
        if (eq) {
            f.name = QByteArray(p + pos, eq - (p + pos));
            f.value = QByteArray(eq + 1, p + pos + length - (eq + 1));
        } else {
            f.name = QByteArray(p + pos, length);
            f.bare = true;
        }
        fields.append(f);
        pos += length;
    }
    tail = b.mid(pos);
    return true;
}

QByteArray Comment::render() const
{
    QByteArray out;
    putLe32(out, quint32(vendor.size()));
    out += vendor;
    putLe32(out, quint32(fields.size()));
    for (const Field &f : fields) {
        const qint64 length = f.name.size() + (f.bare ? 0 : 1 + f.value.size());
        putLe32(out, quint32(length));
        out += f.name;
        if (!f.bare)
            out += '=' + f.value;
    }
    return out + tail;
}

QList<int> Comment::fieldsOf(const QByteArray &upperKey) const
{
    QList<int> out;
    for (int i = 0; i < fields.size(); ++i)
        if (!fields[i].bare && fields[i].name.size() == upperKey.size() && fields[i].name.toUpper() == upperKey)
            out.append(i);
    return out;
}

void Comment::setValues(const QByteArray &upperKey, const QStringList &values)
{
    const QList<int> at = fieldsOf(upperKey);
    // The first field of the name keeps its place and spelling; the values after
    // the first follow it; the other fields of the name go.
    const QByteArray name = at.isEmpty() ? upperKey : fields[at.first()].name;
    int place = at.isEmpty() ? int(fields.size()) : at.first();
    for (int k = int(at.size()) - 1; k >= 0; --k)
        fields.removeAt(at[k]);
    for (const QString &v : values)
        fields.insert(place++, Field{name, v.toUtf8(), false});
}

bool Comment::modify(const QByteArray &upperKey, int pos, const std::optional<QString> &value)
{
    const QList<int> at = fieldsOf(upperKey);
    if (pos < 0 || pos >= at.size())
        return false;
    if (value)
        fields[at[pos]].value = value->toUtf8();
    else
        fields.removeAt(at[pos]);
    return true;
}

namespace {

// The comment fields that hold pictures, in order.
QList<int> pictureFields(const Comment &c)
{
    QList<int> out;
    for (int i = 0; i < c.fields.size(); ++i)
        if (!c.fields[i].bare && isPictureField(c.fields[i].name))
            out.append(i);
    return out;
}

Pic picOf(const QByteArray &block)
{
    FLAC::Picture p;
    if (!p.parse(tb(block)))
        return {};
    return {qb(p.data()), qs(p.mimeType()), qs(p.description()), int(p.type())};
}

QByteArray blockOf(const Pic &pic)
{
    FLAC::Picture p;
    p.setMimeType(ts(pic.mime));
    p.setDescription(ts(pic.description));
    p.setType(FLAC::Picture::Type(pic.type));
    p.setData(tb(pic.data));
    return qb(p.render());
}

// Where a FLAC file's metadata blocks start: after "fLaC", past an ID3v2 tag
// some writers put in front.
long flacStart(File &f)
{
    f.seek(0);
    const ByteVector head = f.readBlock(10);
    long from = 0;
    if (head.size() == 10 && head.startsWith("ID3")) {
        from = 10 + long((uchar(head[6]) & 0x7F) << 21 | (uchar(head[7]) & 0x7F) << 14 | (uchar(head[8]) & 0x7F) << 7 |
                         (uchar(head[9]) & 0x7F));
        if (uchar(head[5]) & 0x10)
            from += 10;
    }
    const long at = f.find("fLaC", from);
    return at < 0 ? -1 : at + 4;
}

bool loadFlac(File &f, Edit &e)
{
    const long start = flacStart(f);
    if (start < 0)
        return false;
    const long length = f.length();
    long pos = start;
    for (bool last = false; !last;) {
        if (pos + 4 > length)
            return false;
        f.seek(pos);
        const ByteVector h = f.readBlock(4);
        if (h.size() != 4)
            return false;
        last = uchar(h[0]) & 0x80;
        const int type = uchar(h[0]) & 0x7F;
        const long size = long(uchar(h[1])) << 16 | long(uchar(h[2])) << 8 | long(uchar(h[3]));
        if (size > length - pos - 4)
            return false;
        const QByteArray body = qb(f.readBlock(static_cast<unsigned long>(size)));
        if (type == CommentBlock && !e.hasComment) {
            if (!e.comment.parse(body, 0))
                return false;
            e.hasComment = true;
            e.blocks.append(Edit::Block{type, {}});   // its place: rendered from the comment
        } else if (type != Padding) {
            e.blocks.append(Edit::Block{type, body});
        } else {
            e.padding += 4 + size;
        }
        pos += 4 + size;
    }
    if (e.blocks.isEmpty() || e.blocks.first().type != StreamInfo)
        return false;
    e.flac = true;
    e.from = start;
    e.to = pos;
    return true;
}

// The comment packet of an Ogg stream: its number and what precedes the comment.
bool loadOgg(File &f, Edit &e)
{
    auto *ogg = dynamic_cast<Ogg::File *>(&f);
    if (!ogg)
        return false;
    if (dynamic_cast<Ogg::FLAC::File *>(&f)) {
        // The metadata blocks follow the stream's first packet, each a packet.
        for (unsigned i = 1; i < 128; ++i) {
            const ByteVector packet = ogg->packet(i);
            if (packet.size() < 4)
                return false;
            if ((uchar(packet[0]) & 0x7F) == CommentBlock) {
                e.packet = i;
                e.prefix = qb(packet.mid(0, 4));
                return e.hasComment = e.comment.parse(qb(packet), 4);
            }
            if (uchar(packet[0]) & 0x80)
                return false;
        }
        return false;
    }
    const ByteVector packet = ogg->packet(1);
    QByteArray prefix;
    if (dynamic_cast<Ogg::Vorbis::File *>(&f))
        prefix = QByteArray("\x03vorbis", 7);
    else if (dynamic_cast<Ogg::Opus::File *>(&f))
        prefix = QByteArray("OpusTags", 8);
    else if (!dynamic_cast<Ogg::Speex::File *>(&f))
        return false;
    const QByteArray bytes = qb(packet);
    if (!bytes.startsWith(prefix))
        return false;
    e.packet = 1;
    e.prefix = prefix;
    return e.hasComment = e.comment.parse(bytes, prefix.size());
}

} // namespace

bool load(File &f, Edit &e)
{
    e = Edit();
    return dynamic_cast<FLAC::File *>(&f) ? loadFlac(f, e) : loadOgg(f, e);
}

void list(const Edit &e, Listing &out)
{
    // The text fields by name (upper case, as readers compare them), each name's
    // values in the comment's order; then the pictures.
    struct Item {
        QString key;
        int index;
    };
    QList<Item> items;
    items.reserve(e.comment.fields.size());
    for (int i = 0; i < e.comment.fields.size(); ++i) {
        const Comment::Field &f = e.comment.fields[i];
        if (!f.bare && !isPictureField(f.name))
            items.append({QString::fromUtf8(f.name).toUpper(), i});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.key < b.key; });
    out.attrs.reserve(items.size());
    out.places.reserve(items.size());
    QString name;
    for (int k = 0, pos = 0; k < items.size(); ++k) {
        const Item &item = items[k];
        if (k == 0 || item.key != items[k - 1].key) {
            pos = 0;
            name = TagStore::wmNameOf(item.key);
            if (name.isEmpty())
                name = item.key;
        }
        out.add(textAttribute(name, QString::fromUtf8(e.comment.fields[item.index].value)), {Slot::Prop, item.key, pos++});
    }
    int pos = 0;
    for (const Pic &p : pictures(e))
        out.add(pictureAttribute(p), {Slot::Picture, QString(), pos++});
}

QList<Pic> pictures(const Edit &e)
{
    QList<Pic> out;
    if (e.flac) {
        for (const Edit::Block &b : e.blocks)
            if (b.type == PictureBlock)
                out.append(picOf(b.body));
    } else {
        for (int i : pictureFields(e.comment))
            out.append(picOf(QByteArray::fromBase64(e.comment.fields[i].value)));
    }
    return out;
}

bool removePicture(Edit &e, int k)
{
    if (e.flac) {
        for (int i = 0, seen = 0; i < e.blocks.size(); ++i) {
            if (e.blocks[i].type == PictureBlock && seen++ == k) {
                e.blocks.removeAt(i);
                return true;
            }
        }
        return false;
    }
    const QList<int> at = pictureFields(e.comment);
    if (k < 0 || k >= at.size())
        return false;
    e.comment.fields.removeAt(at[k]);
    return true;
}

bool addPicture(Edit &e, const Pic &pic, int at, bool replace)
{
    const QByteArray block = blockOf(pic);
    // Where the pictures stand: FLAC's blocks, or the comment's fields.
    QList<int> places;
    if (e.flac) {
        if (block.size() > MaxBlock)
            return false;
        for (int i = 0; i < e.blocks.size(); ++i)
            if (e.blocks[i].type == PictureBlock)
                places.append(i);
    } else {
        places = pictureFields(e.comment);
    }
    const bool placed = at >= 0 && at < places.size();
    if (e.flac) {
        const Edit::Block b{PictureBlock, block};
        if (!placed)
            e.blocks.append(b);
        else if (replace)
            e.blocks[places[at]] = b;
        else
            e.blocks.insert(places[at], b);
    } else {
        const Comment::Field f{PictureField, block.toBase64(), false};
        if (!placed)
            e.comment.fields.append(f);
        else if (replace)
            e.comment.fields[places[at]] = f;
        else
            e.comment.fields.insert(places[at], f);
    }
    return true;
}

void setKey(Edit &e, const QString &key, const QStringList &values) { e.comment.setValues(key.toUpper().toUtf8(), values); }

bool modify(Edit &e, const QString &key, int pos, const std::optional<QString> &value)
{
    return e.comment.modify(key.toUpper().toUtf8(), pos, value);
}

int save(File &f, Edit &e)
{
    const QByteArray comment = e.comment.render();
    if (!e.flac) {
        auto &ogg = static_cast<Ogg::File &>(f);
        QByteArray prefix = e.prefix;
        if (prefix.size() == 4) {
            // An Ogg FLAC metadata block: its length in the header.
            if (comment.size() > MaxBlock)
                return TagStore::BadArgument;
            prefix[1] = char((comment.size() >> 16) & 0xFF);
            prefix[2] = char((comment.size() >> 8) & 0xFF);
            prefix[3] = char(comment.size() & 0xFF);
        }
        ogg.setPacket(e.packet, tb(prefix + comment));
        // The pages, not the stream type's own save: that one renders TagLib's comment.
        return ogg.Ogg::File::save() ? TagStore::Ok : TagStore::CannotWrite;
    }
    if (comment.size() > MaxBlock)
        return TagStore::BadArgument;
    if (!e.hasComment) {
        e.blocks.insert(1, Edit::Block{CommentBlock, {}});
        e.hasComment = true;
    }
    QList<QByteArray> bodies;
    qint64 size = 0;
    for (const Edit::Block &b : e.blocks) {
        bodies.append(b.type == CommentBlock && b.body.isEmpty() ? comment : b.body);
        size += 4 + bodies.last().size();
    }
    // The audio stays where it was when the blocks fit the room they had, padding
    // included; else it moves, with room for the next edit.
    const qint64 room = e.to - e.from;
    qint64 padding = -1;
    if (size == room)
        padding = -1;
    else if (size + 4 <= room)
        padding = room - size - 4;
    else
        padding = NewPadding;
    QByteArray out;
    for (int i = 0; i < e.blocks.size(); ++i) {
        const bool last = i == e.blocks.size() - 1 && padding < 0;
        const qint64 n = bodies[i].size();
        out.append(char(e.blocks[i].type | (last ? 0x80 : 0)));
        out.append(char((n >> 16) & 0xFF));
        out.append(char((n >> 8) & 0xFF));
        out.append(char(n & 0xFF));
        out += bodies[i];
    }
    if (padding >= 0) {
        out.append(char(Padding | 0x80));
        out.append(char((padding >> 16) & 0xFF));
        out.append(char((padding >> 8) & 0xFF));
        out.append(char(padding & 0xFF));
        out += QByteArray(padding, '\0');
    }
    f.insert(tb(out), static_cast<unsigned long>(e.from), static_cast<unsigned long>(room));
    return TagStore::Ok;
}

} // namespace tagstore::vorbis
