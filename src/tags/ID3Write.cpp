// Writing: the new ID3v2 tag, the tail block (Lyrics3 v2 and ID3v1) and tag removal.
#include "tags/GenreTable.h"
#include "tags/ID3Codec.h"
#include "tags/ID3Fields.h"
#include "tags/TagFile.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include "tags/modUTF8.h"
#include <cmath>

using namespace tags::detail;

namespace {

// Text as ISO-8859-1 when it fits, else UTF-16 with a byte-order mark (v2.2, v2.3) or
// UTF-8 (v2.4). Returns the encoding byte.
char encodeText(const QString &s, int major, QByteArray &out)
{
    if (FitsLatin1(s)) {
        out = s.toLatin1();
        return 0;
    }
    if (major >= 4) {
        out = UTF8Encode(s);
        return 3;
    }
    out = QByteArray("\xFF\xFE", 2);
    out.reserve(2 + s.size() * 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return 1;
}

// A picture frame's body from its list entry: the description (UTF-8 in the entry) is
// written with the same encoding rule as text frames.
QByteArray pictureBody(const QByteArray &entry, int major)
{
    const qsizetype descPos = PictureDescriptionStart(entry, major);
    const qsizetype end = descPos < 0 ? -1 : entry.indexOf('\0', descPos);
    bool ascii = true;
    for (qsizetype i = descPos; i >= 0 && i < end && ascii; ++i)
        ascii = quint8(entry[i]) < 0x80;
    if (end < 0 || ascii)
        return QByteArray(1, '\0') + entry;
    QByteArray desc;
    const char enc = encodeText(UTF8Decode(entry.mid(descPos, end - descPos)), major, desc);
    QByteArray body(1, enc);
    body += entry.left(descPos);
    body += desc;
    body += enc == 1 ? QByteArray(2, '\0') : QByteArray(1, '\0');
    return body + entry.mid(end + 1);
}

QByteArray padField(const QString &text, int width)
{
    QByteArray b = text.left(width).toLatin1();
    b.resize(width, '\0');
    return b;
}

QString escapeLineBreaks(QString v)
{
    v.replace(QLatin1String("\r\n"), QLatin1String("[CR][LF]"));
    v.replace(QLatin1Char('\r'), QLatin1String("[CR]"));
    v.replace(QLatin1Char('\n'), QLatin1String("[LF]"));
    return v;
}

// The start of a Lyrics3 v1 or v2 block that ends at `end`, or `end` without one.
qint64 lyrics3Start(const ReadOnlyFile &file, qint64 end)
{
    if (end < 9)
        return end;
    const QByteArray marker = file.readAt(end - 9, 9);
    if (marker == "LYRICS200" && end >= 15) {
        double n = 0;
        const QByteArray sizeText = file.readAt(end - 15, 6);
        if (IsNumeric(FromLatin1(sizeText), &n) && n >= 11) {
            const qint64 start = end - 15 - qint64(n);
            if (start >= 0 && file.readAt(start, 11) == "LYRICSBEGIN")
                return start;
        }
    } else if (marker == "LYRICSEND") {
        const qint64 from = qMax<qint64>(0, end - 9 - 5111);
        const qsizetype begin = file.readAt(from, end - 9 - from).lastIndexOf("LYRICSBEGIN");
        if (begin >= 0)
            return from + begin;
    }
    return end;
}

quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

QByteArray EncodeLe32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i) & 0xFF);
    return b;
}

// The end of a file: its audio, then in this order a Lyrics3 block, an APE tag (a gain
// tool's ReplayGain values) and the ID3v1 tag. A Lyrics3 block after the APE tag, as
// older versions wrote it, is found too.
struct OldTail {
    qint64 audioEnd = 0;
    QByteArray ape;   // the APE tag's bytes, header and footer included
};

OldTail readOldTail(const ReadOnlyFile &file, qint64 audioStart)
{
    OldTail tail;
    const qint64 length = file.size();
    qint64 end = length;
    if (length >= 128 && file.readAt(length - 128, 3) == "TAG")
        end = length - 128;
    end = lyrics3Start(file, end);
    if (end - audioStart >= 32) {
        const QByteArray footer = file.readAt(end - 32, 32);
        if (footer.size() == 32 && footer.startsWith("APETAGEX")) {
            const quint64 size = le32(footer, 12);
            const bool header = le32(footer, 20) & 0x80000000u;
            const qint64 start = end - qint64(size) - (header ? 32 : 0);
            if (size >= 32 && start >= audioStart) {
                tail.ape = file.readAt(start, end - start);
                end = lyrics3Start(file, start);
            }
        }
    }
    tail.audioEnd = end;
    return tail;
}

struct OldTag {
    bool present = false;
    int major = 3;
    TagHeaderFlags flags;
    qint64 audioStart = 0;
    bool fits = true;   // the tag ends inside the file
};

OldTag readOldHeader(const ReadOnlyFile &file)
{
    OldTag o;
    const QByteArray header = file.readAt(0, 10);
    if (!IsTagHeader(header))
        return o;
    o.present = true;
    o.major = quint8(header[3]);
    o.flags = ReadTagHeaderFlags(quint8(header[5]), o.major);
    o.audioStart = 10 + qint64(DecodeSizeBytes(header.constData() + 6, 4, true)) + (o.flags.footer ? 10 : 0);
    o.fits = o.audioStart <= file.size();
    return o;
}

} // namespace

class ID3Writer {
public:
    explicit ID3Writer(clsID3 &tag) : t(tag) {}
    bool update();
    bool remove();

private:
    QByteArray buildTag(const QByteArray &oldBody, int major, bool resync);
    QByteArray frame(const QByteArray &id, const QByteArray &body);
    // The new body for a frame ID; empty when the field is empty (no frame). A comment or
    // lyrics frame takes `language`.
    QByteArray bodyFor(const QByteArray &id, int listIndex, const QByteArray &language = "eng");
    // The field still holds the value the file was read with.
    bool untouched(const ID3FieldTable::Field &field) const;
    // The language of the comment or lyrics frame at pos; "eng" when it has none.
    QByteArray frameLanguage(const QByteArray &body, qsizetype pos) const;
    // The list entry the frame at pos reads as (what the reader adds to the list).
    QByteArray listEntryOf(const QByteArray &body, qsizetype pos, ID3FieldKind kind) const;
    QByteArray keptFrame(const QByteArray &body, qsizetype pos, qint64 total, bool resync);
    QString genreText() const;
    // Lyrics3 block, the APE tag kept, ID3v1 tag.
    QByteArray tailBlock(const QByteArray &ape) const;
    // The APE tag with the items of changed fields given their new values, so that a
    // reader of either tag gets one answer.
    QByteArray updatedApe(const QByteArray &ape) const;

    clsID3 &t;
    int major = 3;
    bool failed = false;
};

QString ID3Writer::genreText() const
{
    const QString lower = t.m_Genre.trimmed().toLower();
    const int id = t.m_GenreID;
    const QString ref = id == -2 ? QStringLiteral("CR") : (id == -1 ? QStringLiteral("RX") : QString::number(id));
    if (!lower.isEmpty() && (id == 12 || id == 255))
        return t.m_Genre;
    if (!lower.isEmpty() && lower != QLatin1String("other") && lower != QLatin1String("unknown"))
        return QLatin1Char('(') + ref + QLatin1Char(')') + t.m_Genre;
    return QLatin1Char('(') + ref + QLatin1Char(')');
}

QByteArray ID3Writer::frame(const QByteArray &id, const QByteArray &body)
{
    const quint64 n = quint64(body.size());
    QByteArray f = id;
    if (major <= 2) {
        if (n >= (1ull << 24)) failed = true;
        f += EncodeSizeBytes(n, 3, false);
    } else {
        if (major >= 4 ? n >= (1ull << 28) : n >= (1ull << 32)) failed = true;
        f += EncodeSizeBytes(n, 4, major >= 4);
        f += QByteArray(2, '\0');
    }
    return f + body;
}

bool ID3Writer::untouched(const ID3FieldTable::Field &field) const
{
    const clsID3 *read = t.m_read.get();
    if (!read)
        return false;
    auto same = [&](QString clsID3::*m) { return t.*m == read->*m; };
    switch (field.kind) {
    case ID3FieldKind::Genre:
        return same(&clsID3::m_Genre) && t.m_GenreID == read->m_GenreID;
    case ID3FieldKind::Track:
        return same(&clsID3::m_TrackNumber) && same(&clsID3::m_TracksTotal);
    case ID3FieldKind::Disc:
        return same(&clsID3::m_DiscNumber) && same(&clsID3::m_DiscsTotal);
    case ID3FieldKind::CommercialList:
    case ID3FieldKind::ArtistList:
    case ID3FieldKind::PictureList: {
        const auto &now = t.*ID3FieldTable::list(field.kind);
        const auto &then = read->*ID3FieldTable::list(field.kind);
        return (now ? now->items() : QList<QByteArray>()) == (then ? then->items() : QList<QByteArray>());
    }
    default:
        return same(field.text);
    }
}

QByteArray ID3Writer::frameLanguage(const QByteArray &body, qsizetype pos) const
{
    bool ok = false;
    const QByteArray data = FramePayload(body, pos, major, &ok);
    const QByteArray lang = ok && !data.isEmpty() && AcceptedEncoding(quint8(data[0]), major) ? data.mid(1, 3)
                                                                                             : QByteArray();
    if (lang.size() != 3)
        return "eng";
    for (char c : lang)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return "eng";
    return lang;
}

QByteArray ID3Writer::listEntryOf(const QByteArray &body, qsizetype pos, ID3FieldKind kind) const
{
    if (kind == ID3FieldKind::PictureList) {
        bool ok = false;
        const QByteArray entry = ReadPictureEntry(body, pos, major, &ok);
        return ok ? entry : QByteArray();
    }
    const FrameText text = ReadFrameText(body, pos, major, false, true);
    return text.ok ? text.value.toLatin1() : QByteArray();
}

QByteArray ID3Writer::bodyFor(const QByteArray &id, int listIndex, const QByteArray &language)
{
    const ID3FieldTable::Field *field = ID3FieldTable::find(id);
    if (!field)
        return {};
    QString text;
    switch (field->kind) {
    case ID3FieldKind::CommercialList:
    case ID3FieldKind::ArtistList:
    case ID3FieldKind::PictureList: {
        const auto &list = t.*ID3FieldTable::list(field->kind);
        const QByteArray entry = list ? list->Item(listIndex) : QByteArray();
        if (entry.isEmpty())
            return {};
        return field->kind == ID3FieldKind::PictureList ? pictureBody(entry, major) : entry;
    }
    case ID3FieldKind::Url:
        return EncodeTagUrl(t.*(field->text));
    case ID3FieldKind::Genre:
        // No genre gives no frame: "(255)" reads as a genre named Unknown elsewhere.
        if (t.m_Genre.trimmed().isEmpty() && t.m_GenreID == 255)
            return {};
        text = genreText();
        break;
    case ID3FieldKind::Track:
    case ID3FieldKind::Disc: {
        const bool track = field->kind == ID3FieldKind::Track;
        const QString &number = track ? t.m_TrackNumber : t.m_DiscNumber;
        const QString &total = track ? t.m_TracksTotal : t.m_DiscsTotal;
        if (number.isEmpty())
            return {};
        // A number typed with its total ("7/20") brings its own.
        text = total.isEmpty() || number.contains(QLatin1Char('/')) ? number : number + QLatin1Char('/') + total;
        break;
    }
    default:
        text = t.*(field->text);
        break;
    }
    if (text.isEmpty())
        return {};
    QByteArray encoded;
    const char enc = encodeText(text, major, encoded);
    QByteArray body(1, enc);
    if (field->kind == ID3FieldKind::Comment || field->kind == ID3FieldKind::Lyrics) {
        body += language;
        body += enc == 1 ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray(1, '\0');
    }
    return body + encoded;
}

QByteArray ID3Writer::keptFrame(const QByteArray &body, qsizetype pos, qint64 total, bool resync)
{
    if (resync && quint8(body[pos + 9]) & 0x02) {
        const QByteArray data = RemoveUnsynchronisation(body.mid(pos + 10, total - 10));
        QByteArray f = body.mid(pos, 4) + EncodeSizeBytes(quint64(data.size()), 4, true);
        f += body[pos + 8];
        f += char(quint8(body[pos + 9]) & ~0x02);
        return f + data;
    }
    return body.mid(pos, total);
}

QByteArray ID3Writer::buildTag(const QByteArray &old, int majorVersion, bool resync)
{
    major = majorVersion;
    QList<QByteArray> pending = ID3FieldTable::writeOrder(major);
    int counters[3] = {1, 1, 1};
    auto counterOf = [&](ID3FieldKind k) -> int & {
        return counters[k == ID3FieldKind::CommercialList ? 0 : (k == ID3FieldKind::ArtistList ? 1 : 2)];
    };
    const int idLen = FrameIDLength(major);
    QByteArray frames;
    qint64 pos = 0;
    while (pos < old.size()) {
        qint64 total = 0;
        if (!FrameTotalLength(old, pos, major, &total))
            break;
        const QByteArray id = old.mid(pos, idLen);
        const ID3FieldTable::Field *field = ID3FieldTable::find(id);
        const ID3FieldKind kind = field ? field->kind : ID3FieldKind::Text;
        const bool isList = field && ID3FieldTable::list(kind);
        const bool isCommentLike = field && (kind == ID3FieldKind::Comment || kind == ID3FieldKind::Lyrics);
        if (!isList && !isCommentLike && (id.count('\0') == id.size() || IsBrokenTagTail(old, pos)))
            break;
        // A frame we cannot decode (encrypted, broken compression) stays as it is.
        bool readable = false;
        (void)FramePayload(old, pos, major, &readable);
        if (pos + total > old.size() && !(field && readable && pending.contains(id)))
            break;   // a frame cut off by the tag's end is dropped with the padding

        auto keep = [&] { frames += keptFrame(old, pos, total, resync); };
        // A field still holding its read value keeps its frame as it is, when whole.
        const bool asRead = field && pos + total <= old.size() && untouched(*field);
        auto rewrite = [&](int listIndex, const QByteArray &language) {
            const QByteArray b = bodyFor(id, listIndex, language);
            if (!b.isEmpty())
                frames += frame(id, b);
        };
        if (!readable || !field) {
            keep();
        } else if (isCommentLike) {
            const FrameText ft = ReadFrameText(old, pos, major, true, true);
            if (ft.hasDescription) {
                keep();
            } else if (asRead) {
                keep();
                pending.removeOne(id);
            } else if (pending.contains(id)) {
                rewrite(0, frameLanguage(old, pos));
                pending.removeOne(id);
            }   // a second comment without description goes
        } else if (isList) {
            if (asRead) {
                keep();
                pending.removeOne(id);
            } else {
                int &n = counterOf(kind);
                const auto &list = t.*ID3FieldTable::list(kind);
                const int count = list ? list->Count() : 0;
                if (n <= count) {
                    // An entry the frame already holds keeps the frame's own bytes.
                    if (pos + total <= old.size() && listEntryOf(old, pos, kind) == list->Item(n))
                        keep();
                    else
                        rewrite(n, {});
                    if (n == count)
                        pending.removeOne(id);
                    ++n;
                }   // more old frames than entries: the rest go
            }
        } else if (pending.contains(id)) {
            if (asRead)
                keep();
            else
                rewrite(0, {});
            pending.removeOne(id);
        } else {
            keep();
        }
        pos += total;
    }
    const qint64 oldPadding = old.size() - pos;

    for (const QByteArray &id : std::as_const(pending)) {
        const ID3FieldTable::Field *field = ID3FieldTable::find(id);
        if (field && ID3FieldTable::list(field->kind)) {
            int &n = counterOf(field->kind);
            const auto &list = t.*ID3FieldTable::list(field->kind);
            for (const int count = list ? list->Count() : 0; n <= count; ++n) {
                const QByteArray b = bodyFor(id, n);
                if (!b.isEmpty())
                    frames += frame(id, b);
            }
        } else {
            const QByteArray b = bodyFor(id, 0);
            if (!b.isEmpty())
                frames += frame(id, b);
        }
    }
    if (oldPadding > 0)
        frames += QByteArray(oldPadding, '\0');
    else if (oldPadding == 0)
        frames += QByteArray(2048, '\0');

    if (quint64(frames.size()) >= (1ull << 28))
        failed = true;
    QByteArray tag("ID3", 3);
    tag += char(major);
    tag += '\0';
    tag += '\0';
    tag += EncodeSizeBytes(quint64(frames.size()), 4, true);
    return tag + frames;
}

QByteArray ID3Writer::updatedApe(const QByteArray &ape) const
{
    if (ape.size() < 32)
        return ape;
    const QByteArray footer = ape.right(32);
    const bool hasHeader = ape.startsWith("APETAGEX") && ape.size() >= 64;
    if (le32(footer, 8) != 2000)
        return ape;   // APEv1: Latin-1 items, left alone
    const qsizetype itemsStart = hasHeader ? 32 : 0, itemsEnd = ape.size() - 32;

    auto numberPair = [](const QString &number, const QString &total) {
        return number.isEmpty() || total.isEmpty() || number.contains(QLatin1Char('/')) ? number
                                                                                        : number + QLatin1Char('/') + total;
    };
    const QString genre = !t.m_Genre.trimmed().isEmpty() ? t.m_Genre
                          : (t.m_GenreID >= 0 && t.m_GenreID < 255 ? ::GenreName(t.m_GenreID) : QString());
    struct Item { const char *key; QByteArray fieldId; QString value; };
    const Item fields[] = {
        {"title", "TIT2", t.m_Title},         {"artist", "TPE1", t.m_Artist},
        {"album", "TALB", t.m_Album},         {"year", "TYER", t.m_Year},
        {"track", "TRCK", numberPair(t.m_TrackNumber, t.m_TracksTotal)},
        {"disc", "TPOS", numberPair(t.m_DiscNumber, t.m_DiscsTotal)},
        {"genre", "TCON", genre},             {"comment", "COMM", t.m_Comments},
        {"composer", "TCOM", t.m_Composer},   {"conductor", "TPE3", t.m_Conductor},
        {"album artist", "TPE2", t.m_Band},   {"lyricist", "TEXT", t.m_Lyricist},
        {"publisher", "TPUB", t.m_Publisher}, {"copyright", "TCOP", t.m_Copyright},
        {"isrc", "TSRC", t.m_ISRC},           {"lyrics", "USLT", t.m_Lyrics},
    };
    QByteArray items;
    int count = 0;
    bool changed = false;
    for (qsizetype pos = itemsStart; pos < itemsEnd;) {
        if (pos + 8 > itemsEnd)
            return ape;
        const quint32 size = le32(ape, int(pos)), flags = le32(ape, int(pos) + 4);
        const qsizetype keyEnd = ape.indexOf('\0', pos + 8);
        if (keyEnd < 0 || keyEnd >= itemsEnd || size > quint64(itemsEnd - keyEnd - 1))
            return ape;   // not an item list we can follow: kept as it is
        const qsizetype next = keyEnd + 1 + qsizetype(size);
        QByteArray item = ape.mid(pos, next - pos);
        const QByteArray key = ape.mid(pos + 8, keyEnd - pos - 8).toLower();
        const bool text = ((flags >> 1) & 3) == 0;
        for (const Item &f : fields) {
            const ID3FieldTable::Field *field = ID3FieldTable::find(f.fieldId);
            if (!text || key != f.key || !field || untouched(*field))
                continue;
            changed = true;
            const QByteArray value = f.value.toUtf8();
            item = value.isEmpty() ? QByteArray()
                                   : EncodeLe32(quint32(value.size())) + ape.mid(pos + 4, keyEnd - pos - 3) + value;
        }
        if (!item.isEmpty()) {
            items += item;
            ++count;
        }
        pos = next;
    }
    if (!changed)
        return ape;
    auto block = [&](QByteArray b) {
        b.replace(12, 4, EncodeLe32(quint32(items.size() + 32)));
        b.replace(16, 4, EncodeLe32(quint32(count)));
        return b;
    };
    return (hasHeader ? block(ape.left(32)) : QByteArray()) + items + block(footer);
}

QByteArray ID3Writer::tailBlock(const QByteArray &ape) const
{
    QByteArray tail;
    const bool longText = t.m_Title.size() > 30 || t.m_Artist.size() > 30 || t.m_Album.size() > 30;
    if (longText) {
        QByteArray block = "LYRICSBEGIN" "IND0000200";
        const std::pair<const char *, const QString *> fields[] = {
            {"EAL", &t.m_Album}, {"EAR", &t.m_Artist}, {"ETT", &t.m_Title}};
        for (const auto &[id, value] : fields) {
            if (value->size() <= 30)
                continue;
            const QByteArray v = escapeLineBreaks(value->left(250)).toLatin1();
            block += id;
            block += QByteArray::number(v.size()).rightJustified(5, '0');
            block += v;
        }
        tail += block;
        tail += QByteArray::number(block.size()).rightJustified(6, '0');
        tail += "LYRICS200";
    }
    // Readers find an APE tag right before ID3v1, so it goes after the Lyrics3 block.
    tail += ape;

    int g = t.m_GenreID;
    if ((g == 12 && t.m_Genre.toLower() != QLatin1String("other"))
        || (g == 255 && t.m_Genre.toLower() != QLatin1String("unknown")))
        g = ::ToGenreID(t.m_Genre);
    if (g == -1 || g == -2)
        g = 12;
    const bool empty = t.m_Title.isEmpty() && t.m_Artist.isEmpty() && t.m_Album.isEmpty() && t.m_Year.isEmpty()
                       && t.m_Comments.isEmpty() && t.m_TrackNumber.isEmpty();
    if ((empty && (g == 12 || g == 255)) || g < 0 || g > 255)
        return tail;

    QByteArray v1 = "TAG";
    v1 += padField(t.m_Title, 30);
    v1 += padField(t.m_Artist, 30);
    v1 += padField(t.m_Album, 30);
    v1 += padField(t.m_Year, 4);
    double track = 0;
    // "7/20" typed whole still gives track 7.
    if (IsNumeric(t.m_TrackNumber.section(QLatin1Char('/'), 0, 0), &track) && track >= 1 && track <= 255) {
        v1 += padField(t.m_Comments, 28);
        v1 += '\0';
        v1 += char(int(std::nearbyint(track)));
    } else {
        v1 += padField(t.m_Comments, 30);
    }
    v1 += char(g);
    return tail + v1;
}

bool ID3Writer::update()
{
    const auto times = platform::readFileTimes(t.m_FileName);
    ReadOnlyFile file(t.m_FileName);
    if (!file.isOpen())
        return false;
    const OldTag old = readOldHeader(file);
    if (!old.fits)
        return false;   // a tag size past the end: the file is not what it claims
    QByteArray body;
    bool resync = false;
    int revision = 3;
    if (old.present) {
        revision = old.major;
        if (!(old.major <= 2 && old.flags.compression)) {
            const qint64 size = old.audioStart - 10 - (old.flags.footer ? 10 : 0);
            body = file.readAt(10, size);
            if (old.flags.unsync && old.major < 4)
                body = RemoveUnsynchronisation(body);
            resync = old.major >= 4;
            if (old.flags.extended) {
                const qint64 ext = body.size() >= 4 ? qint64(DecodeSizeBytes(body.constData(), 4, old.major >= 4)) : 0;
                body.remove(0, qsizetype(qMin<qint64>(body.size(), old.major >= 4 ? ext : ext + 4)));
            }
            if (old.major >= 4)
                NormaliseFrameSizes(body, 0);
        }
    }
    t.m_ID3RevisionV2 = quint8(revision);
    t.m_tagUnsync = false;

    const QByteArray head = buildTag(body, revision, resync);
    if (failed)
        return false;
    const OldTail tail = readOldTail(file, old.audioStart);
    const qint64 end = qMax(old.audioStart, tail.audioEnd);
    return RewriteFile(t.m_FileName, head, old.audioStart, end, tailBlock(updatedApe(tail.ape)), times);
}

bool ID3Writer::remove()
{
    t.clearFields();
    t.m_ID3RevisionV2 = 0;
    const auto times = platform::readFileTimes(t.m_FileName);
    ReadOnlyFile file(t.m_FileName);
    if (!file.isOpen())
        return false;
    const OldTag old = readOldHeader(file);
    if (old.present) {
        t.m_ID3RevisionV2 = quint8(old.major);
        t.m_tagUnsync = old.flags.unsync;
    }
    if (!old.fits)
        return false;
    // An APE tag is not ours to remove: it stays after the audio.
    const OldTail tail = readOldTail(file, old.audioStart);
    const qint64 end = qMax(old.audioStart, tail.audioEnd);
    return RewriteFile(t.m_FileName, {}, old.audioStart, end, tail.ape, times);
}

bool clsID3::UpdateID3Tags() { return ID3Writer(*this).update(); }

bool clsID3::DeleteID3Tags() { return ID3Writer(*this).remove(); }
