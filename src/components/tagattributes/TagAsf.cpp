// ASF (WMA) files: the header checks made before TagLib reads one, the order
// readers take attributes in, and the attributes under their own names.
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

#include <iterator>

using namespace TagLib;

namespace tagstore::asf {

namespace {

// Reads two bytes low byte first, so 2C 01 gives 300. The caller must know that at + 1 lies inside
// b: nothing here checks it.
quint16 le16(const QByteArray &b, qint64 at) { return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8; }
quint64 le64(const QByteArray &b, qint64 at)
{
    // Starts from the last of the eight bytes, so the first one ends up lowest: 1E 00 00 00 00 00
    // 00 00 gives 30. The result stays unsigned, and callers compare it with the room left before
    // they cast it to a signed offset.
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

// The GUIDs as they stand in the file (little-endian fields).
const QByteArray AsfHeader = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray AsfExtendedContent = QByteArray::fromHex("40a4d0d207e3d21197f000a0c95ea850");
const QByteArray AsfHeaderExtension = QByteArray::fromHex("b503bf5f2ea9cf118ee300c00c205365");
// The two metadata objects both open with a 16-bit count of records that share one minimum size,
// so objectsFit tests them by one rule.
const QByteArray AsfMetadata = QByteArray::fromHex("eacbf8c5af5b77488467aa8c44fa4cca");
const QByteArray AsfMetadataLibrary = QByteArray::fromHex("941c23449894d149a1411d134e457054");

// The objects in [begin, end) of the header: false when one claims more room
// than it has, or a list of attributes more entries than its bytes can hold.
// TagLib reads such counts entry by entry to the end, which a damaged file
// turns into seconds of work.
bool objectsFit(const QByteArray &h, qint64 begin, qint64 end, quint32 count, int depth)
{
    qint64 pos = begin;
    // Stops at the count or at the end, whichever comes first, so a count larger than the objects
    // present does not fail by itself.
    for (quint32 i = 0; i < count && pos < end; ++i) {
        // An object header takes 24 bytes: a 16-byte GUID and a 64-bit size that counts the header
        // too.
        if (pos + 24 > end)
            return false;
        const QByteArray guid = h.mid(pos, 16);
        const quint64 size = le64(h, pos + 16);
        // The lower bound makes pos advance by at least 24 bytes a round, so a size of 0 cannot
        // loop forever. The upper one keeps the cast below positive and every later read inside h.
        if (size < 24 || size > quint64(end - pos))
            return false;
        const qint64 body = pos + 24, bodyEnd = pos + qint64(size);
        // Three descriptors need 2 + 3 * 6 = 20 body bytes, so an object claiming three passes at
        // 44 bytes and fails at 43.
        if (guid == AsfExtendedContent) {
            // Each descriptor takes at least 6 bytes.
            if (bodyEnd - body < 2 || qint64(le16(h, body)) * 6 > bodyEnd - body - 2)
                return false;
        } else if (guid == AsfMetadata || guid == AsfMetadataLibrary) {
            // Each record takes at least 12 bytes.
            if (bodyEnd - body < 2 || qint64(le16(h, body)) * 12 > bodyEnd - body - 2)
                return false;
        } else if (guid == AsfHeaderExtension && depth == 0) {
            // Reserved GUID and word, then a 32-bit size of the extension objects.
            if (bodyEnd - body < 22)
                return false;
            // No object count precedes the nested objects, so the largest 32-bit number stands in
            // and bodyEnd ends the walk. It starts 22 bytes in (16 + 2 + 4) and does not read the
            // extension's own size field. The depth test stops at one level: an extension inside
            // an extension is only measured as a whole.
            if (!objectsFit(h, body + 22, bodyEnd, 0xFFFFFFFFu, depth + 1))
                return false;
        }
        // For example, a descriptor list claiming 3 entries needs 2 + 3 * 6 = 20 body bytes, so an
        // object of 44 bytes passes and one of 43 has already been refused.
        pos = bodyEnd;
    }
    // Holds for an empty range as well: a header without objects fits.
    return true;
}

} // namespace

// Checks the header in two reads: the fixed 30 bytes first, to learn the size, then the whole
// header in memory for objectsFit. When the second read is reached the stream is put back to its
// start; the early returns leave it where the first read ended.
bool headerFits(IOStream &s)
{
    s.seek(0);
    const ByteVector head = s.readBlock(30);
    if (head.size() < 30)
        return false;
    const QByteArray h0(head.data(), int(head.size()));
    // The fixed part is a 16-byte GUID, the 64-bit size at 16, the 32-bit object count at 24 and
    // two more bytes, which is why the objects start at 30.
    const quint64 size = le64(h0, 16);
    // The size comes from the file, so it is held against the stream's length and a limit of 64
    // MiB before that many bytes are read into memory.
    if (h0.left(16) != AsfHeader || size < 30 || size > quint64(s.length()) || size > (64u << 20))
        return false;
    s.seek(0);
    const ByteVector all = s.readBlock(static_cast<unsigned long>(size));
    s.seek(0);
    const QByteArray h(all.data(), int(all.size()));
    // Each byte is widened to quint32 before its shift, so a top byte of 0x80 or more does not
    // spill into the sign of an int.
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    // A read that came back short is refused before the objects are walked.
    return qint64(h.size()) == qint64(size) && objectsFit(h, 30, h.size(), count, 0);
}

// Readers take an attribute's values from the extended content description
// first, then from the metadata objects inside the header extension; TagLib
// takes them in the order the objects stand, and writes the first value into
// the description and the others into the metadata library. With the
// description moved in front of the extension both agree (the header keeps its
// size): before TagLib reads, and after it writes.
void keepOrder(ByteVector &file)
{
    // Every early return here leaves file as it was; the only write is the copy at the end.
    if (file.size() < 30)
        return;
    const QByteArray head(file.data(), 30);
    const quint64 size = le64(head, 16);
    if (head.left(16) != AsfHeader || size < 30 || size > file.size())
        return;   // not a header TagLib takes
    const QByteArray h(file.data(), int(size));
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    // Each object is kept whole, header included, so changing their order changes no byte inside
    // them and their lengths still add up to the same total.
    QList<QByteArray> objects;
    qint64 pos = 30;
    int description = -1, extension = -1;
    for (quint32 i = 0; i < count && pos + 24 <= h.size(); ++i) {
        const quint64 len = le64(h, pos + 16);
        // One object of impossible length ends the attempt, since the positions of those after it
        // could not be trusted.
        if (len < 24 || len > quint64(h.size() - pos))
            return;
        const QByteArray guid = h.mid(pos, 16);
        // The indices are positions in the objects list. Should a kind occur twice, the later one
        // counts.
        if (guid == AsfExtendedContent)
            description = objects.size();
        else if (guid == AsfHeaderExtension)
            extension = objects.size();
        objects.append(h.mid(pos, int(len)));
        pos += qint64(len);
    }
    // Nothing to do when either object is absent or the description already stands in front.
    if (description < 0 || extension < 0 || description < extension)
        return;
    // Takes the description out and puts it at the extension's index, which moves the extension
    // and all between them back by one: A, extension, B, description becomes A, description,
    // extension, B.
    objects.move(description, extension);
    QByteArray body;
    for (const QByteArray &o : objects)
        body += o;
    // The joined objects are as long as the stretch they were cut from, so they are copied over it
    // in place. Bytes of the header past the last object walked, and the file after the header,
    // stay untouched.
    memcpy(file.data() + 30, body.constData(), size_t(body.size()));
}

// TagLib writes each of the five content texts (title, author, copyright,
// description, rating) with its terminator, an empty one too; readers then list an
// empty copyright and rating the file never had. An empty text goes without one.
void dropEmptyContent(ByteVector &file)
{
    static const QByteArray ContentDescription = QByteArray::fromHex("3326b2758e66cf11a6d900aa0062ce6c");
    if (file.size() < 30)
        return;
    // Offset 16 of the file holds the size of the whole header, which shrinks along with the
    // object and is rewritten below.
    const quint64 size = le64(QByteArray(file.data(), 30), 16);
    if (size > file.size())
        return;
    const QByteArray h(file.data(), int(size));
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    qint64 pos = 30;
    for (quint32 i = 0; i < count && pos + 24 <= h.size(); ++i) {
        const quint64 len = le64(h, pos + 16);
        if (len < 24 || len > quint64(h.size() - pos))
            return;
        // The 24-byte object header and five 16-bit lengths make 34 bytes; an object with less
        // cannot hold the lengths and is stepped over like the other kinds.
        if (h.mid(pos, 16) != ContentDescription || len < 34) {
            pos += qint64(len);
            continue;
        }
        QByteArray lengths, texts;
        qint64 at = pos + 34;
        for (int k = 0; k < 5; ++k) {
            // The five lengths stand together before the texts, so the k-th length is at a fixed
            // place while at moves through the texts.
            const quint16 n = le16(h, pos + 24 + 2 * k);
            // A text that runs past its object ends the work with file unchanged, as nothing is
            // assigned before the end.
            if (at + n > pos + qint64(len))
                return;
            const QByteArray text = h.mid(at, n);
            at += n;
            // Just the lone two-byte terminator counts as empty. A text of length 0 already has
            // the wanted form and adds nothing either way.
            const bool empty = text == QByteArray(2, '\0');
            const quint16 kept = empty ? 0 : n;
            lengths += char(kept & 0xFF);
            lengths += char(kept >> 8);
            if (!empty)
                texts += text;
        }
        // Whatever follows the fifth text is counted and kept. With a 10-byte title and four bare
        // terminators, the object goes from 34 + 18 = 52 bytes to 34 + 10 = 44.
        const qint64 newLen = 34 + texts.size() + (pos + qint64(len) - at);
        if (newLen == qint64(len))
            return;
        // Rebuilds the object in file order: GUID, new size with the low byte first, lengths,
        // texts, remainder.
        QByteArray object = h.mid(pos, 16);
        for (int b = 0; b < 8; ++b)
            object += char((quint64(newLen) >> (8 * b)) & 0xFF);
        object += lengths + texts + h.mid(at, pos + qint64(len) - at);
        QByteArray head = h.left(pos) + object + h.mid(pos + qint64(len));
        // The header's own size must follow the object's, or the data after the header would be
        // looked for too far on. The object count stays valid, since no object is removed.
        const quint64 newSize = quint64(head.size());
        for (int b = 0; b < 8; ++b)
            head[16 + b] = char((newSize >> (8 * b)) & 0xFF);
        // The old size marks where the rest of the file starts; the new header may be shorter.
        file = tb(head) + file.mid(static_cast<unsigned>(size));
        return;
    }
}

namespace {

// The names under which list shows the content texts. contentField and setContentField compare
// with the same spellings, so a change here must be made there too.
const char *const ContentFields[] = {"Title", "Author", "Copyright", "Description", "Rating"};

// Any name that is not one of the first four gives the rating, so callers pass a name from
// ContentFields.
String contentField(ASF::Tag *t, const QString &name)
{
    if (name == "Title")
        return t->title();
    if (name == "Author")
        return t->artist();
    if (name == "Copyright")
        return t->copyright();
    if (name == "Description")
        return t->comment();
    return t->rating();
}

// The counterpart of contentField, with the same fallback: an unknown name would overwrite the
// rating.
void setContentField(ASF::Tag *t, const QString &name, const String &value)
{
    if (name == "Title")
        t->setTitle(value);
    else if (name == "Author")
        t->setArtist(value);
    else if (name == "Copyright")
        t->setCopyright(value);
    else if (name == "Description")
        t->setComment(value);
    else
        t->setRating(value);
}

bool isContentField(const QString &name)
{
    for (const char *c : ContentFields)
        if (name == QLatin1String(c))
            return true;
    return false;
}

// Turns each ASF type into a text that asfAttribute can read back, except GUIDs and binary values,
// which carry their bytes.
TagAttribute fromAsf(const QString &name, const ASF::Attribute &a)
{
    TagAttribute t;
    t.name = name;
    t.stream = a.stream();
    t.language = a.language();
    switch (a.type()) {
    case ASF::Attribute::UnicodeType:
        t.type = TagAttribute::String;
        t.text = qs(a.toString());
        break;
    case ASF::Attribute::BoolType:
        t.type = TagAttribute::Bool;
        t.text = a.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case ASF::Attribute::DWordType:
        t.type = TagAttribute::DWord;
        t.text = QString::number(a.toUInt());
        break;
    case ASF::Attribute::QWordType:
        t.type = TagAttribute::QWord;
        t.text = QString::number(a.toULongLong());
        break;
    case ASF::Attribute::WordType:
        t.type = TagAttribute::Word;
        t.text = QString::number(a.toUShort());
        break;
    case ASF::Attribute::GuidType:
        t.type = TagAttribute::Guid;
        t.bytes = qb(a.toByteVector());
        t.text = QString::fromLatin1(t.bytes.toHex());
        break;
    case ASF::Attribute::BytesType: {
        t.type = TagAttribute::Binary;
        const ASF::Picture pic = a.toPicture();
        // A picture needs both the name and a structure TagLib can parse; its bytes are then the
        // image alone, with the MIME text, description and kind beside it. Otherwise the raw value
        // is kept, so a damaged picture still shows as binary.
        if (name == QLatin1String(PictureName) && pic.isValid()) {
            t.picture = true;
            t.bytes = qb(pic.picture());
            t.mime = qs(pic.mimeType());
            t.description = qs(pic.description());
            t.pictureType = int(pic.type());
        } else {
            t.bytes = qb(a.toByteVector());
        }
        break;
    }
    }
    return t;
}


// An ASF attribute of the given type from a value text; false for types that
// cannot be given as text.
bool asfAttribute(int type, const QString &value, ASF::Attribute &out)
{
    // Only the number types can clear this: "abc" fails, and so does 70000 as a Word, which ends
    // at 65535. out may have been assigned by then, so callers drop it on false.
    bool ok = true;
    switch (type) {
    case TagAttribute::String: out = ASF::Attribute(ts(value)); break;
    case TagAttribute::DWord: out = ASF::Attribute(value.trimmed().toUInt(&ok)); break;
    case TagAttribute::QWord: out = ASF::Attribute((unsigned long long)value.trimmed().toULongLong(&ok)); break;
    case TagAttribute::Word: out = ASF::Attribute((unsigned short)value.trimmed().toUShort(&ok)); break;
    // Any text other than "0" or blanks counts as true, which takes back the "1" and "0" that
    // fromAsf writes.
    case TagAttribute::Bool: out = ASF::Attribute(value.trimmed() != "0" && !value.trimmed().isEmpty()); break;
    default: return false;
    }
    return ok;
}


} // namespace

// Gives 0 when the 30 bytes of the fixed part are not all there. The GUID is not looked at.
quint64 headerSize(const ByteVector &head) { return head.size() < 30 ? 0 : le64(qb(head.mid(0, 30)), 16); }

void list(ASF::File &f, Listing &out)
{
    ASF::Tag *t = f.tag();
    for (const char *c : ContentFields) {
        const String v = contentField(t, QLatin1String(c));
        if (!v.isEmpty())
            out.add(textAttribute(QLatin1String(c), qs(v)), {Slot::Content, QLatin1String(c), 0});
    }
    // pos counts the values under one name across all streams, and replace uses that same count to
    // find the value again.
    for (const auto &entry : t->attributeListMap()) {
        const QString name = qs(entry.first);
        int pos = 0;
        for (const ASF::Attribute &attr : entry.second)
            out.add(fromAsf(name, attr), {Slot::Asf, name, pos++});
    }
}

// Replaces the values of one name in one stream and keeps those of other streams. No values at all
// removes them.
int setValues(ASF::File &f, int stream, const QString &name, int type, const QStringList &values, int language)
{
    QStringList rest = values;
    const bool content = isContentField(name) && stream == 0;
    // A content field holds one text, so the first value goes there and the rest become attributes
    // of the same name: Author with A and B stores A as the artist and B as an attribute. An empty
    // list clears the field.
    if (content)
        setContentField(f.tag(), name, rest.isEmpty() ? String() : ts(rest.takeFirst()));
    // Values of other streams are carried over first, and the new ones follow them.
    ASF::AttributeList kept;
    const String key = ts(name);
    if (f.tag()->contains(key))
        for (const ASF::Attribute &old : f.tag()->attribute(key))
            if (old.stream() != stream)
                kept.append(old);
    for (const QString &value : rest) {
        ASF::Attribute attr;
        // The list under key is stored only after every value has converted.
        if (!asfAttribute(type, value, attr))
            return TagStore::BadArgument;
        attr.setStream(stream);
        attr.setLanguage(language);
        kept.append(attr);
    }
    if (kept.isEmpty())
        f.tag()->removeItem(key);
    else
        f.tag()->setAttribute(key, kept);
    return TagStore::Ok;
}

// Changes the value a slot points to, or removes it when newValue is empty. A content text is
// cleared rather than removed.
int replace(ASF::File &f, const Slot &s, const std::optional<std::pair<int, QString>> &newValue, int language)
{
    if (s.where == Slot::Content) {
        setContentField(f.tag(), s.key, newValue ? ts(newValue->second) : String());
        return TagStore::Ok;
    }
    ASF::Tag *t = f.tag();
    const String key = ts(s.key);
    // This list is edited apart from the tag, so the change takes effect only through setAttribute
    // or removeItem below.
    ASF::AttributeList list = t->attribute(key);
    if (s.pos >= int(list.size()))
        return TagStore::NoSuchIndex;
    if (newValue) {
        ASF::Attribute attr;
        if (!asfAttribute(newValue->first, newValue->second, attr))
            return TagStore::BadArgument;
        // The value stays in its stream; the language is the caller's.
        attr.setStream(list[unsigned(s.pos)].stream());
        attr.setLanguage(language);
        list[unsigned(s.pos)] = attr;
    } else {
        // The values behind the erased one move up, so slots listed earlier for this name no
        // longer match.
        list.erase(std::next(list.begin(), s.pos));
    }
    if (list.isEmpty())
        t->removeItem(key);
    else
        t->setAttribute(key, list);
    return TagStore::Ok;
}

bool addPicture(ASF::File &f, const Pic &pic, int at, bool replace)
{
    ASF::Picture p;
    p.setMimeType(ts(pic.mime));
    p.setDescription(ts(pic.description));
    p.setType(ASF::Picture::Type(pic.type));
    p.setPicture(tb(pic.data));
    ASF::AttributeList list;
    if (f.tag()->contains(PictureName))
        list = f.tag()->attribute(PictureName);
    // An index outside the list appends, even when replace is set; inside it, the picture takes
    // the place of the one there or goes in before it.
    if (at < 0 || at >= int(list.size()))
        list.append(ASF::Attribute(p));
    else if (replace)
        list[unsigned(at)] = ASF::Attribute(p);
    else
        list.insert(std::next(list.begin(), at), ASF::Attribute(p));
    f.tag()->setAttribute(PictureName, list);
    return true;
}

} // namespace tagstore::asf
