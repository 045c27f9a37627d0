// ID3v2 tags of MP3 files, and the same tag in a chunk of a WAV or AIFF file:
// read and written by the file's tag parts (TagFileParts), the tag frame by
// frame (Id3Frames), ID3v2.2 by way of 2.3; the ID3v1 tag of an MP3 file
// follows the common fields an edit sets.
#include "platform/OpenRegular.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using namespace TagLib;

namespace tagstore {

namespace {

// Frame names of ID3v2.3 and the ID3v2.2 names they had.
constexpr std::pair<const char *, const char *> V22Names[] = {
    {"RBUF", "BUF"}, {"PCNT", "CNT"}, {"COMM", "COM"}, {"AENC", "CRA"}, {"ETCO", "ETC"}, {"EQUA", "EQU"},
    {"GEOB", "GEO"}, {"IPLS", "IPL"}, {"MCDI", "MCI"}, {"MLLT", "MLL"}, {"APIC", "PIC"}, {"POPM", "POP"},
    {"RVRB", "REV"}, {"RVAD", "RVA"}, {"SYLT", "SLT"}, {"SYTC", "STC"}, {"TALB", "TAL"}, {"TBPM", "TBP"},
    {"TCOM", "TCM"}, {"TCON", "TCO"}, {"TCOP", "TCR"}, {"TDAT", "TDA"}, {"TDLY", "TDY"}, {"TENC", "TEN"},
    {"TFLT", "TFT"}, {"TIME", "TIM"}, {"TKEY", "TKE"}, {"TLAN", "TLA"}, {"TLEN", "TLE"}, {"TMED", "TMT"},
    {"TOPE", "TOA"}, {"TOFN", "TOF"}, {"TOLY", "TOL"}, {"TORY", "TOR"}, {"TOAL", "TOT"}, {"TPE1", "TP1"},
    {"TPE2", "TP2"}, {"TPE3", "TP3"}, {"TPE4", "TP4"}, {"TPOS", "TPA"}, {"TPUB", "TPB"}, {"TSRC", "TRC"},
    {"TRDA", "TRD"}, {"TRCK", "TRK"}, {"TSIZ", "TSI"}, {"TSSE", "TSS"}, {"TIT1", "TT1"}, {"TIT2", "TT2"},
    {"TIT3", "TT3"}, {"TEXT", "TXT"}, {"TXXX", "TXX"}, {"TYER", "TYE"}, {"UFID", "UFI"}, {"USLT", "ULT"},
    {"WOAF", "WAF"}, {"WOAR", "WAR"}, {"WOAS", "WAS"}, {"WCOM", "WCM"}, {"WCOP", "WCP"}, {"WPUB", "WPB"},
    {"WXXX", "WXX"},
    // iTunes' own: compilation flag, sort orders, grouping, movement.
    {"TCMP", "TCP"}, {"TSO2", "TS2"}, {"TSOA", "TSA"}, {"TSOC", "TSC"}, {"TSOP", "TSP"}, {"TSOT", "TST"},
    {"GRP1", "GP1"}, {"MVNM", "MVN"}, {"MVIN", "MVI"},
};

// A 2.2 frame with no 2.3 name rides through a 2.3 tag under this prefix (a name 2.3
// leaves to private use), byte for byte, and gets its own name back.
const char KeptV22Prefix = 'Z';

const char *v22NameOf(const ByteVector &v23)
{
    for (const auto &n : V22Names)
        if (v23 == n.first)
            return n.second;
    return nullptr;
}

quint32 syncsafe(const char *p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14) |
           (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}

} // namespace

namespace id3file {

// Rewrites the ID3v2.3 tag at the start of data as ID3v2.2: three-letter frame
// names, three-byte sizes, no frame flags; the 2.2 frames the 2.3 tag carried get
// their names back, frames that 2.2 has no name for go. TagLib only writes 2.3 and 2.4. False when data does not start with a 2.3 tag.
bool downgradeToV22(ByteVector &data)
{
    if (data.size() < 10 || !data.startsWith("ID3") || uchar(data[3]) != 3)
        return false;
    const quint32 tagSize = syncsafe(data.data() + 6);
    if (10 + tagSize > data.size())
        return false;
    ByteVector frames;
    quint32 pos = 10;
    while (pos + 10 <= 10 + tagSize && data[pos] != 0) {
        const ByteVector id = data.mid(pos, 4);
        const quint32 size = data.toUInt(pos + 4, true);
        const uchar format = uchar(data[pos + 9]);
        if (size > 10 + tagSize - pos - 10)
            break;
        ByteVector body = data.mid(pos + 10, size);
        pos += 10 + size;
        const char *v22 = v22NameOf(id);
        const ByteVector kept = id.mid(1);
        if (!v22 && id[0] == KeptV22Prefix)
            v22 = kept.data();
        if (!v22 || (format & 0xE0))   // compressed, encrypted or grouped
            continue;
        if (id == "APIC") {
            // Encoding, MIME text, ... becomes encoding, three-letter image format, ...
            const int end = body.find(ByteVector(1, '\0'), 1);
            if (end < 0)
                continue;
            const String mime = String(body.mid(1, unsigned(end) - 1), String::Latin1).upper();
            ByteVector fmt = mime.find("PNG") >= 0 ? ByteVector("PNG") : mime.find("GIF") >= 0 ? ByteVector("GIF")
                             : mime.find("BMP") >= 0 ? ByteVector("BMP") : ByteVector("JPG");
            body = ByteVector(1, body[0]) + fmt + body.mid(unsigned(end) + 1);
        }
        if (body.size() > 0xFFFFFF)
            continue;
        frames.append(ByteVector(v22, 3));
        frames.append(ByteVector::fromUInt(body.size(), true).mid(1, 3));
        frames.append(body);
    }
    // Keep the padding the 2.3 tag had, so that the audio stays where it was when it fits.
    const quint32 padding = frames.size() + 10 <= 10 + tagSize ? tagSize - frames.size() : 1024;
    const quint32 newSize = frames.size() + padding;
    ByteVector header("ID3");
    header.append(char(2));
    header.append(char(0));
    header.append(char(0));
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(char((newSize >> shift) & 0x7F));
    data = header + frames + ByteVector(padding, '\0') + data.mid(10 + tagSize);
    return true;
}

// Rewrites an ID3v2.2 tag at the start of data as ID3v2.3, so that TagLib reads
// every frame by its own name (TagLib reads the 2.2 "TOA", the original artist,
// as the original album). A frame with no 2.3 name is carried as it is, under the
// kept-frame prefix. False, and data as it was, when data does not start with a
// plain 2.2 tag.
bool upgradeFromV22(ByteVector &data)
{
    if (data.size() < 10 || !data.startsWith("ID3") || uchar(data[3]) != 2 || (uchar(data[5]) & 0xC0))
        return false;
    const quint32 tagSize = syncsafe(data.data() + 6);
    if (10 + quint64(tagSize) > data.size())
        return false;
    ByteVector frames;
    quint32 pos = 10;
    while (pos + 6 <= 10 + tagSize && data[pos] != 0) {
        const ByteVector id = data.mid(pos, 3);
        // A last frame cut off by the tag's end holds what the tag has of it.
        const quint32 size = qMin((quint32(uchar(data[pos + 3])) << 16) | (quint32(uchar(data[pos + 4])) << 8) |
                                      quint32(uchar(data[pos + 5])),
                                  10 + tagSize - pos - 6);
        ByteVector body = data.mid(pos + 6, size);
        pos += 6 + size;
        const char *v23 = nullptr;
        for (const auto &n : V22Names)
            if (id == n.second)
                v23 = n.first;
        const ByteVector kept = ByteVector(1, KeptV22Prefix) + id;
        if (!v23 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            v23 = kept.data();
        if (!v23)
            continue;
        if (id == "PIC") {
            // Encoding, three-letter image format, ... becomes encoding, MIME text, ...
            if (body.size() < 5)
                continue;
            const QByteArray format = QByteArray(body.data() + 1, 3).toLower();
            const QByteArray mime = format == "jpg" ? QByteArray("image/jpeg") : "image/" + format;
            body = ByteVector(1, body[0]) + ByteVector(mime.constData(), unsigned(mime.size())) + ByteVector(1, '\0') +
                   body.mid(4);
        }
        frames.append(ByteVector(v23, 4));
        frames.append(ByteVector::fromUInt(body.size(), true));
        frames.append(ByteVector(2, '\0'));
        frames.append(body);
    }
    const quint32 newSize = frames.size() + 1024;
    ByteVector header("ID3");
    header.append(char(3));
    header.append(char(0));
    header.append(char(0));
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(char((newSize >> shift) & 0x7F));
    data = header + frames + ByteVector(1024, '\0') + data.mid(10 + tagSize);
    return true;
}

bool hasAudioFrame(const QByteArray &encoded, tagparts::Parts parts, int fd)
{
    const int at = parts.find(tagparts::Part::Id3);
    if (at >= 0)
        parts.parts[at].bytes = QByteArray("ID3\x03\0\0\0\0\0\0", 10);
    tagparts::PartsStream stream(encoded, parts, fd);
    MPEG::File f(&stream, ID3v2::FrameFactory::instance(), false, AudioProperties::Fast);
    return f.firstFrameOffset() >= 0;
}

int mpegWritable(const QByteArray &encoded, const tagparts::Parts &parts, int fd)
{
    if (parts.find(tagparts::Part::Id3) >= 0)
        return TagStore::Ok;
    return hasAudioFrame(encoded, parts, fd) ? int(TagStore::Ok) : int(TagStore::NoAudio);
}

// The parts of a file; an MPEG file needs an ID3v2 tag or one audio frame to be one.
int loadParts(const QString &real, Kind kind, tagparts::Parts &parts)
{
    const QByteArray encoded = QFile::encodeName(real);
    if (const int status = tagparts::load(encoded, *familyOf(kind), parts))
        return status;
    if (kind == Kind::Mpeg)
        return mpegWritable(encoded, parts);
    tagparts::PartsStream stream(encoded, parts);
    if (openFile(kind, &stream))
        return TagStore::Ok;
    return stream.failed() ? TagStore::ReadFailed : TagStore::CannotOpen;
}

// The ID3v2 tag of the parts (an empty 2.3 one when there is none); a 2.2 tag
// is read as 2.3 (v22 then says so).
bool tagOf(const tagparts::Parts &parts, id3::Tag &tag, bool &v22)
{
    v22 = false;
    tag = id3::Tag();
    const int i = parts.find(tagparts::Part::Id3);
    if (i < 0 || parts.parts[i].bytes.isEmpty())
        return true;
    const QByteArray &bytes = parts.parts[i].bytes;
    if (bytes.size() > 3 && bytes.startsWith("ID3") && uchar(bytes[3]) == 2) {
        ByteVector upgraded = tb(bytes);
        if (!upgradeFromV22(upgraded))
            return false;
        v22 = true;
        if (!tag.parse(qb(upgraded)))
            return false;
        // Its frames as the 2.2 tag holds them: the 2.3 one holds only those followed.
        const qsizetype size = qMin<qsizetype>(bytes.size() - 10, syncsafe(bytes.constData() + 6));
        tag.walked = id3::walkFrames(QByteArrayView(bytes).sliced(10, size), 0, 2).end;
        return true;
    }
    return tag.parse(bytes);
}

} // namespace id3file

namespace {

void listId3(const id3::Tag &tag, Listing &out)
{
    struct Item {
        TagAttribute attr;
        Slot slot;
    };
    QList<Item> items;
    for (int i = 0; i < tag.frames.size(); ++i) {
        const QList<id3::Entry> &entries = tag.frames[i].entries;
        for (int k = 0; k < entries.size(); ++k) {
            const id3::Entry &e = entries[k];
            int pos = 0;   // among this frame's values of the key
            for (int j = 0; j < k; ++j)
                pos += entries[j].key == e.key;
            const QString name = TagStore::wmNameOf(e.key);
            items.append({textAttribute(name.isEmpty() ? e.key : name, e.text), {Slot::Frame, e.key, pos, i}});
        }
    }
    // The text fields by name, each name's values in frame order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.slot.key < b.slot.key; });
    for (const Item &item : items)
        out.add(item.attr, item.slot);
    int pos = 0;
    for (int i : tag.pictureFrames()) {
        const id3::RawFrame &p = tag.frames[i];
        out.add(pictureAttribute({p.pictureData, p.pictureMime, p.pictureDescription, p.pictureType}),
                {Slot::FramePicture, QString(), pos++, i});
    }
}

struct V1Tag : ID3v1::Tag {
    explicit V1Tag(const QByteArray &bytes) { parse(tb(bytes)); }
};

// --- the tags at the end of an MP3 file: Lyrics3 v2 and ID3v1 ------------------

// The long texts a Lyrics3 v2 block keeps for ID3v1's 30 characters, and the
// property keys they stand for.
constexpr std::pair<const char *, const char *> Lyrics3Names[] = {
    {"ETT", "TITLE"}, {"EAR", "ARTIST"}, {"EAL", "ALBUM"}};

struct Lyrics3Field {
    QByteArray id, value;   // the value as the block stores it
};

// The fields of a Lyrics3 v2 block ("LYRICSBEGIN", fields, six digits of size,
// "LYRICS200"); false when they do not fill it exactly.
bool lyrics3Fields(const QByteArray &block, QList<Lyrics3Field> &out)
{
    const qsizetype end = block.size() - 15;
    qsizetype p = 11;
    while (p < end) {
        if (p + 8 > end)
            return false;
        bool ok = false;
        const qint64 n = block.mid(p + 3, 5).toLongLong(&ok);
        if (!ok || n < 0 || n > end - p - 8)
            return false;
        out.append({block.mid(p, 3), block.mid(p + 8, qsizetype(n))});
        p += 8 + qsizetype(n);
    }
    return p == end;
}

QString lyrics3Text(QByteArray v)
{
    v.replace("[CR][LF]", "\r\n");
    v.replace("[CR]", "\r");
    v.replace("[LF]", "\n");
    return QString::fromLatin1(v);
}

// A Lyrics3 v2 block after an edit: each long text the edit set holds the new
// value where ID3v1 cannot (past 30 characters), else goes, as the MP3 tag
// library writes it; every other field stays. Empty when no field but the
// indicator is left; the block as it was when it cannot be followed.
QByteArray followLyrics3(const QByteArray &block, const Id3Edit &e)
{
    QList<Lyrics3Field> fields;
    if (!lyrics3Fields(block, fields))
        return block;
    bool changed = false;
    for (const auto &[id, key] : Lyrics3Names) {
        if (!e.touched.contains(QLatin1String(key)))
            continue;
        const QString v = e.tag.first(QLatin1String(key));
        QByteArray value;
        if (v.size() > 30) {
            QString t = v.left(250);
            t.replace(QLatin1String("\r\n"), QLatin1String("[CR][LF]"));
            t.replace(QLatin1Char('\r'), QLatin1String("[CR]"));
            t.replace(QLatin1Char('\n'), QLatin1String("[LF]"));
            value = t.toLatin1();
        }
        bool placed = false;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].id != id)
                continue;
            if (!placed && !value.isEmpty())
                fields[i].value = value;
            else
                fields.removeAt(i--);
            placed = true;
        }
        if (!placed && !value.isEmpty())
            fields.append({id, value});
        changed = true;
    }
    if (!changed)
        return block;
    QByteArray out = "LYRICSBEGIN";
    bool content = false;
    for (const Lyrics3Field &f : fields) {
        out += f.id + QByteArray::number(f.value.size()).rightJustified(5, '0') + f.value;
        content = content || f.id != "IND";
    }
    if (!content)
        return {};
    return out + QByteArray::number(out.size()).rightJustified(6, '0') + "LYRICS200";
}

// What readers take from the end of an MP3 file for the common fields its
// ID3v2 tag lacks: Lyrics3's long texts, then ID3v1. Listed after the tag's own
// values, so that a name's first value is the one readers show.
void listEnd(const tagparts::Parts &parts, const id3::Tag &tag, Listing &out)
{
    const int v1At = parts.find(tagparts::Part::V1);
    if (v1At < 0)
        return;
    QHash<QString, QString> end;
    V1Tag v1(parts.parts[v1At].bytes);
    end.insert(QStringLiteral("TITLE"), qs(v1.title()).trimmed());
    end.insert(QStringLiteral("ARTIST"), qs(v1.artist()).trimmed());
    end.insert(QStringLiteral("ALBUM"), qs(v1.album()).trimmed());
    end.insert(QStringLiteral("DATE"), v1.year() ? QString::number(v1.year()) : QString());
    end.insert(QStringLiteral("COMMENT"), qs(v1.comment()).trimmed());
    end.insert(QStringLiteral("TRACKNUMBER"), v1.track() ? QString::number(v1.track()) : QString());
    end.insert(QStringLiteral("GENRE"), qs(v1.genre()));
    QList<Lyrics3Field> fields;
    if (const int l3 = parts.find(tagparts::Part::Lyrics3); l3 >= 0 && lyrics3Fields(parts.parts[l3].bytes, fields))
        for (const auto &[id, key] : Lyrics3Names)
            for (const Lyrics3Field &f : fields)
                if (f.id == id && !f.value.isEmpty()) {
                    end.insert(QLatin1String(key), lyrics3Text(f.value));
                    break;
                }
    QSet<QString> held;
    for (const id3::RawFrame &f : tag.frames)
        for (const id3::Entry &e : f.entries)
            held.insert(e.key);
    for (const char *key : {"ALBUM", "ARTIST", "COMMENT", "DATE", "GENRE", "TITLE", "TRACKNUMBER"}) {
        const QString k = QLatin1String(key);
        if (held.contains(k) || end.value(k).isEmpty())
            continue;
        out.add(textAttribute(TagStore::wmNameOf(k), end.value(k)), {Slot::V1, k, 0});
    }
}

// The attributes of the parts: their ID3v2 tag (and what an MP3 file's end
// adds to it), or a WAV file's INFO list when it has no ID3v2 tag.
void listParts(const tagparts::Parts &parts, const id3::Tag &tag, Listing &out)
{
    const auto info = riff::infoOf(parts);
    if (parts.find(tagparts::Part::Id3) >= 0 || !info)
        listId3(tag, out);
    else
        riff::list(*info, out);
    if (parts.family == tagparts::Family::Mpeg)
        listEnd(parts, tag, out);
}

// The listing of a batch's tag, made once for each state of it (a call and the
// read after it list the same tag).
const Listing &batchListing(Batch &b)
{
    if (!b.listing) {
        auto listing = std::make_shared<Listing>();
        listParts(b.parts, b.tag, *listing);
        b.listing = std::move(listing);
    }
    return *b.listing;
}

// The parts as TagLib's reading of the common fields needs them: an MP3 file's
// ID3v2 tag with its text and comment frames only, so that TagLib parses no
// pictures and the like (a 2.2 tag, and other types, whole, one that announces an
// extended header without it). A stale tag is rendered first.
tagparts::Parts basicsParts(const tagparts::Parts &parts, const id3::Tag &tag, bool v22, bool stale)
{
    tagparts::Parts out = parts;
    const int at = out.find(tagparts::Part::Id3);
    if (v22 || out.family != tagparts::Family::Mpeg || at < 0) {
        if (stale)
            id3file::render(out, tag, v22);
        else if (at >= 0)
            out.parts[at].bytes = id3::normalised(out.parts[at].bytes);
        return out;
    }
    id3::Tag texts;
    texts.version = tag.version;
    for (const id3::RawFrame &f : tag.frames)
        if (f.id.startsWith('T') || f.id == "COMM")
            texts.frames.append(f);
    out.parts[at].bytes = texts.render(0, 0);
    return out;
}

// TagLib's reading of the common fields of parts, when it is asked for: through
// a descriptor of the file as it was when the parts were made (a later write
// leaves that file where it was, in place or renamed over).
std::function<TagBasics(bool &)> basicsMaker(const QByteArray &encoded, const tagparts::Parts &parts,
                                             const id3::Tag &tag, bool v22, bool stale, Kind kind,
                                             std::shared_ptr<tagparts::SharedFd> fd)
{
    return [fd = std::move(fd), encoded, parts, tag, v22, stale, kind](bool &failed) {
        tagparts::PartsStream stream(encoded, basicsParts(parts, tag, v22, stale), fd ? fd->fd : -1);
        std::unique_ptr<File> f = openFile(kind, &stream);
        const TagBasics b = f ? basicsOf(*f) : TagBasics();
        failed = stream.failed();
        return b;
    };
}

// TagLib's reading of the common fields of an MPEG file as it is now.
TagBasics mpegBasicsNow(const QByteArray &encoded, bool &failed)
{
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    const int status = tagparts::load(encoded, tagparts::Family::Mpeg, parts);
    failed = status == TagStore::ReadFailed;
    if (status != TagStore::Ok || !id3file::tagOf(parts, tag, v22))
        return {};
    tagparts::PartsStream stream(encoded, basicsParts(parts, tag, v22, false));
    std::unique_ptr<File> f = openFile(Kind::Mpeg, &stream);
    const TagBasics b = f ? basicsOf(*f) : TagBasics();
    failed = stream.failed();
    return b;
}

} // namespace

// The common fields of the ID3v2 tag as ID3v1 or RIFF INFO holds them.
void mirror(const Id3Edit &e, Tag &to)
{
    auto has = [&e](const char *key) { return e.touched.contains(QLatin1String(key)); };
    // A tag of one text a field holds its values as shown, "; " between them.
    auto whole = [&e](const char *key) { return ts(FieldValues::join(e.tag.values(QLatin1String(key)))); };
    if (has("TITLE"))
        to.setTitle(whole("TITLE"));
    if (has("ARTIST"))
        to.setArtist(whole("ARTIST"));
    if (has("ALBUM"))
        to.setAlbum(whole("ALBUM"));
    if (has("COMMENT"))
        to.setComment(ts(e.tag.first("COMMENT")));
    if (has("GENRE"))
        to.setGenre(whole("GENRE"));
    if (has("DATE"))
        to.setYear(e.tag.first("DATE").left(4).toUInt());
    if (has("TRACKNUMBER"))
        to.setTrack(e.tag.first("TRACKNUMBER").section('/', 0, 0).toUInt());
}

namespace id3file {

// Puts the tag into the parts' ID3v2 part: padded to the room the part had when
// it fits, else with room for the next edit; in the file's own 2.2 when it had one.
void render(tagparts::Parts &parts, const id3::Tag &tag, bool v22)
{
    const int at = parts.find(tagparts::Part::Id3);
    if (at < 0)
        return;
    tagparts::Part &p = parts.parts[at];
    ByteVector bytes = tb(tag.render(p.room, parts.family == tagparts::Family::Mpeg || p.room ? 2048 : 0));
    if (v22)
        downgradeToV22(bytes);
    p.bytes = qb(bytes);
}

int edit(const QString &real, Kind kind, const std::function<int(Id3Edit &)> &change)
{
    using tagparts::Part;
    const BatchAccess access = BatchAccess::on(real);
    Batch *batch = access.batch();
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    if (batch) {
        // The batch keeps the tag parsed: a call edits it and renders it once.
        if (const int status = loadBatch(*batch))
            return status;
        if (!batch->tagOk)
            return TagStore::CannotOpen;
        if (batch->tag.walked == id3::FrameWalk::Broken)
            return TagStore::FramesUnwalked;
        parts = batch->parts;
        tag = batch->tag;
        v22 = batch->v22;
    } else {
        if (const int status = loadParts(real, kind, parts))
            return status;
        if (!tagOf(parts, tag, v22))
            return TagStore::CannotOpen;
        // What lies past the frames it could not follow would be lost.
        if (tag.walked == id3::FrameWalk::Broken)
            return TagStore::FramesUnwalked;
    }
    Listing listing;
    Id3Edit edit{tag, listing, riff::infoOf(parts), false, false, {}};
    const int infoAt = parts.find(Part::Info);
    int id3At = parts.find(Part::Id3);
    if (batch)
        listing = batchListing(*batch);
    else
        listParts(parts, tag, listing);

    if (const int status = change(edit))
        return status;

    // A new chunk goes at the end: after bytes that are not chunks no reader would find it.
    const bool noNewChunk = parts.family != tagparts::Family::Mpeg && parts.cutShort;
    if (id3At < 0 && !tag.frames.isEmpty()) {
        if (noNewChunk)
            return TagStore::Unsupported;
        id3At = parts.addId3(false);
        // A new ID3v2 tag holds what the file's end (or a WAV file's INFO list)
        // held too: readers that take the ID3v2 tag alone once there is one
        // (ffmpeg, mutagen) would else lose every value the edit did not name.
        for (qsizetype i = 0; i < listing.places.size(); ++i) {
            const Slot &s = listing.places[i];
            QString key = s.key;
            if (s.where == Slot::Info)
                key = TagStore::propertyKeyOf(listing.attrs[i].name);
            else if (s.where != Slot::V1)
                continue;
            if (key.isEmpty() || edit.touched.contains(key) || !tag.first(key).isEmpty())
                continue;
            const QString &value = listing.attrs[i].text;
            if (key == QLatin1String("COMMENT"))
                tag.setComment(value);
            else
                tag.setValues(key, {value});   // one text: one value, whatever it holds
        }
    }
    // A batch renders its tag once, when the file is written or read whole (a 2.2
    // tag at once: what it becomes written back is what the next call meets).
    const bool later = batch && !v22;
    if (!later)
        render(parts, tag, v22);
    if (const int v1 = parts.find(Part::V1); v1 >= 0 && !edit.touched.isEmpty()) {
        V1Tag old(parts.parts[v1].bytes);
        mirror(edit, old);
        parts.parts[v1].bytes = qb(old.render());
    }
    if (const int l3 = parts.find(Part::Lyrics3); l3 >= 0 && !edit.touched.isEmpty())
        parts.parts[l3].bytes = followLyrics3(parts.parts[l3].bytes, edit);
    if (!riff::follow(parts, edit, infoAt, noNewChunk))
        return TagStore::Unsupported;

    if (batch) {
        batch->parts = parts;
        // A 2.2 tag is what its 2.3 form became once written back.
        if (v22)
            batch->tagOk = tagOf(parts, batch->tag, batch->v22);
        else
            batch->tag = std::move(tag);
        batch->tagStale = later;
        batch->listing.reset();
        batch->changed = true;
        batch->snapshot.reset();
        return TagStore::Ok;
    }
    forgetCache();
    const int status = tagparts::write(QFile::encodeName(real), parts);
    forgetCache();
    return status;
}

// A read of a file's parts from the disk; loaded keeps them and their tag.
std::shared_ptr<TagSnapshot> partsSnapshot(const QString &real, Kind kind, LoadedTags &loaded, const FileStamp &stamp,
                                           int &why)
{
    why = TagStore::CannotOpen;
    tagparts::Parts &parts = loaded.parts;
    if (!tagOf(parts, loaded.tag, loaded.v22))
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    Listing listing;
    listParts(parts, loaded.tag, listing);
    snap->attributes = std::move(listing.attrs);
    const QByteArray encoded = QFile::encodeName(real);
    if (kind != Kind::Mpeg) {
        tagparts::PartsStream stream(encoded, basicsParts(parts, loaded.tag, loaded.v22, false));
        std::unique_ptr<File> f = openFile(kind, &stream);
        if (!f)
            return nullptr;
        snap->setBasics(basicsOf(*f));
        if (stream.failed()) {
            why = TagStore::ReadFailed;
            return nullptr;
        }
        loaded.usable = true;
    }
    // From here on the tag is held parsed alone, not beside the bytes it was read
    // from (a large picture would be held twice): whoever needs them renders it.
    if (const int at = parts.find(tagparts::Part::Id3); at >= 0) {
        parts.parts[at].bytes.clear();
        loaded.tagStale = true;
    }
    if (kind == Kind::Mpeg) {
        // TagLib takes any bytes for an MPEG file: its reading waits until asked for
        // (at once, mostly), on the file as read when it is still that file.
        snap->setBasicsMaker([encoded, parts, tag = loaded.tag, v22 = loaded.v22, stale = loaded.tagStale,
                              stamp](bool &failed) {
            struct stat st;
            auto fd = std::make_shared<tagparts::SharedFd>(platform::openRegularForReading(encoded.constData(), nullptr, &st));
            FileStamp now;
            if (fd->fd < 0 || !stampOf(st, now) || !(now == stamp))
                return mpegBasicsNow(encoded, failed);
            return basicsMaker(encoded, parts, tag, v22, stale, Kind::Mpeg, fd)(failed);
        });
    }
    why = TagStore::Ok;
    return snap;
}

// A read of a batch's parts: the attributes at once, the common fields (TagLib's
// reading of the tag) only when asked for.
std::shared_ptr<TagSnapshot> batchSnapshot(Batch &b)
{
    if (!b.tagOk)
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    snap->attributes = batchListing(b).attrs;
    snap->setBasicsMaker(
        basicsMaker(QFile::encodeName(b.path), b.parts, b.tag, b.v22, b.tagStale, kindOf(b.path), b.file));
    return snap;
}

int setValues(Id3Edit &e, int stream, const QString &name, const QStringList &values)
{
    if (stream != 0)
        return TagStore::BadArgument;
    QString key = TagStore::propertyKeyOf(name);
    if (key.isEmpty())
        key = name.toUpper();
    const id3::Edit done = e.tag.setValues(key, values);
    if (done != id3::Edit::Done)
        return done == id3::Edit::NotStored ? TagStore::BadArgument : TagStore::Unsupported;
    e.touched.insert(key);
    return TagStore::Ok;
}

int replace(Id3Edit &e, int index, const std::optional<QString> &newValue)
{
    if (index < 0 || index >= e.listing.places.size())
        return TagStore::NoSuchIndex;
    const Slot &s = e.listing.places[index];
    // An empty text removes the value.
    const std::optional<QString> value = newValue && !newValue->isEmpty() ? newValue : std::nullopt;
    switch (s.where) {
    case Slot::Frame:
        switch (e.tag.modifyEntry(s.frame, s.key, s.pos, value)) {
        case id3::Edit::NoFrame: return TagStore::NoSuchIndex;
        case id3::Edit::NotStored: return TagStore::BadArgument;
        case id3::Edit::Done: break;
        }
        e.touched.insert(s.key);
        return TagStore::Ok;
    case Slot::FramePicture:
        if (newValue)
            return TagStore::BadArgument;
        e.tag.frames.removeAt(s.frame);
        return TagStore::Ok;
    case Slot::Info:
        riff::replace(e, s, value);
        return TagStore::Ok;
    case Slot::V1: {
        // A value only the end of the file held: a new one goes into the ID3v2
        // tag, and the end follows it (an emptied one empties there).
        const id3::Edit done = e.tag.setValues(s.key, value ? QStringList{*value} : QStringList());
        if (done != id3::Edit::Done)
            return done == id3::Edit::NotStored ? TagStore::BadArgument : TagStore::NoSuchIndex;
        e.touched.insert(s.key);
        return TagStore::Ok;
    }
    default: break;
    }
    return TagStore::BadArgument;
}

int addPicture(Id3Edit &e, const Pic &pic, int at, bool replace)
{
    const QList<int> pictures = e.tag.pictureFrames();
    e.tag.addPicture(pic.data, pic.mime, pic.description, pic.type);
    if (at < 0 || at >= pictures.size())
        return TagStore::Ok;
    const id3::RawFrame added = e.tag.frames.takeLast();
    if (replace)
        e.tag.frames[pictures[at]] = added;
    else
        e.tag.frames.insert(pictures[at], added);
    return TagStore::Ok;
}

int writeBasics(Id3Edit &e, const TagBasics &b)
{
    e.basics = true;
    bool stored = true;
    auto set = [&](unsigned bit, const char *key, const QStringList &v) {
        if (!(b.fields & bit))
            return;
        stored = e.tag.setValues(QLatin1String(key), v) != id3::Edit::NotStored && stored;
        e.touched.insert(QLatin1String(key));
    };
    set(TagBasics::Title, "TITLE", b.values(TagBasics::Title));
    set(TagBasics::Artist, "ARTIST", b.values(TagBasics::Artist));
    set(TagBasics::Album, "ALBUM", b.values(TagBasics::Album));
    set(TagBasics::Genre, "GENRE", b.values(TagBasics::Genre));
    set(TagBasics::Year, "DATE", {b.year ? QString::number(b.year) : QString()});
    set(TagBasics::Track, "TRACKNUMBER", {b.track ? QString::number(b.track) : QString()});
    if (b.fields & TagBasics::Comment) {
        stored = e.tag.setComment(b.comment) != id3::Edit::NotStored && stored;
        e.touched.insert(QStringLiteral("COMMENT"));
    }
    return stored ? TagStore::Ok : TagStore::BadArgument;
}

} // namespace id3file

} // namespace tagstore
