// Writing: the new ID3v2 tag, the tags after the audio (Lyrics3 v2, APE and ID3v1, where
// the file's layout has them) and tag removal.
#include "tags/GenreTable.h"
#include "tags/ID3Codec.h"
#include "tags/ID3Fields.h"
#include "tags/TagFile.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include "tags/modUTF8.h"
#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagStore.h"
#include "platform/OwnFiles.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <optional>

using namespace tags::detail;

namespace {

// Text as ISO-8859-1 when it fits, else UTF-16 with a byte-order mark (v2.2, v2.3) or
// UTF-8 (v2.4). Returns the encoding byte.
QByteArray encodeUtf16(const QString &s)
{
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + s.size() * 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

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
    out = encodeUtf16(s);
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

QByteArray padBytes(QByteArray b, int width)
{
    b.resize(width, '\0');
    return b;
}

QByteArray padField(const QString &text, int width) { return padBytes(text.left(width).toLatin1(), width); }

// ID3v1 holds a year as digits: those a year begins with ("2004-05-06" gives 2004), or none.
QByteArray yearDigits(const QString &year)
{
    QByteArray digits;
    for (QChar c : year.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || digits.size() == 4)
            break;
        digits += char(c.unicode());
    }
    return digits;
}

QString escapeLineBreaks(QString v)
{
    v.replace(QLatin1String("\r\n"), QLatin1String("[CR][LF]"));
    v.replace(QLatin1Char('\r'), QLatin1String("[CR]"));
    v.replace(QLatin1Char('\n'), QLatin1String("[LF]"));
    return v;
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

// The tags after the audio, as the file's layout has them: each block's bytes in file
// order, and the blocks the reader takes and the writer follows.
struct OldTail {
    using Kind = platform::audio::TailBlock::Kind;
    struct Block {
        Kind kind;
        QByteArray bytes;
    };
    qint64 tagsStart = 0;   // the audio, a last frame cut short included, ends here
    QList<Block> blocks;
    int v1 = -1;        // the ID3v1 tag readers take: the last
    int lyrics3 = -1;   // the Lyrics3 block readers take (either version): the last
    int ape = -1;       // the APE tag, where there is one alone: several are left as they are

    bool lyrics3v2() const { return lyrics3 >= 0 && blocks[lyrics3].kind == Kind::Lyrics3v2; }
    bool lyrics3v1() const { return lyrics3 >= 0 && blocks[lyrics3].kind == Kind::Lyrics3v1; }
};

OldTail readOldTail(const ReadOnlyFile &file, qint64 audioStart)
{
    using Kind = OldTail::Kind;
    const platform::audio::Layout layout = file.layout().from(audioStart);
    OldTail tail;
    tail.tagsStart = layout.tagsStart;
    int apes = 0;
    for (const platform::audio::TailBlock &b : layout.tail) {
        const int i = int(tail.blocks.size());
        tail.blocks.append({b.kind, file.readAt(b.at, b.size)});
        if (b.kind == Kind::Id3v1)
            tail.v1 = i;
        else if (b.kind == Kind::Lyrics3v1 || b.kind == Kind::Lyrics3v2)
            tail.lyrics3 = i;
        else if (b.kind == Kind::Ape && apes++ == 0)
            tail.ape = i;
    }
    if (apes > 1)
        tail.ape = -1;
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
    // The writer's refusals before a byte is written, with their reason for the caller.
    bool refused(const QString &why);
    bool notOpened(const ReadOnlyFile &file);
    // The old tag's body from its first frame (no extended header, a whole-tag
    // unsynchronisation undone) and how its frames lie; the reason to refuse when they
    // cannot be found, or followed to the tag's end or its padding: what lies past
    // them would be lost.
    static QString oldFrames(const ReadOnlyFile &file, const OldTag &old, QByteArray &body, id3::FrameWalk &walk);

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
    // The value came from the ID3v2 tag (or nothing says otherwise).
    bool fromV2(const ID3FieldTable::Field &field) const;
    // An unchanged value that the file's end holds and keeps (ID3v1, Lyrics3): it gets no
    // new ID3v2 frame.
    bool staysAtEnd(const ID3FieldTable::Field &field) const;
    // The ID3v1.1 track byte, when the track number gives one.
    std::optional<int> v1Track() const;
    // The new Lyrics3 v2 block: the old block's fields that no changed value replaces,
    // time stamps included, and the long texts ID3v1 cannot hold. Empty when there is
    // nothing to hold.
    QByteArray lyrics3Block(const QByteArray &old);
    // The tags after the audio, in the order the file had them: each block the edit
    // changes where it stood, a Lyrics3 block (lyrics3, or the old Lyrics3 v1 block
    // where keepV1Lyrics) and ID3v1 tag the file lacked where they belong (Lyrics3 right
    // before ID3v1, ID3v1 last), every other block as it was.
    QByteArray tailBlock(const QByteArray &lyrics3, bool keepV1Lyrics, const OldTail &old) const;
    // The ID3v1 tag of a file that had none; empty when it would hold nothing.
    QByteArray newV1() const;
    // The file's ID3v1 tag with the fields changed since the read given their new values,
    // every other byte as it was; empty when nothing is left in it.
    QByteArray changedV1(QByteArray v1) const;
    // The ID3v1 genre number of the genre.
    int v1Genre() const;
    // The APE tag with the items of changed fields given their new values, so that a
    // reader of either tag gets one answer.
    QByteArray updatedApe(const QByteArray &ape) const;

    clsID3 &t;
    int major = 3;
    bool failed = false;
    bool hadTag = false;                              // the file had an ID3v2 tag
    bool keptLyrics = false, keptLyricist = false;   // the old Lyrics3 "LYR", "AUT" stay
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
        return same(&clsID3::m_Genre) && t.m_GenreID == read->m_GenreID &&
               t.listedValues(&clsID3::m_Genre) == read->listedValues(&clsID3::m_Genre);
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
        // Values given anew in place of the same text change the field too.
        return same(field.text) && t.listedValues(field.text) == read->listedValues(field.text);
    }
}

bool ID3Writer::fromV2(const ID3FieldTable::Field &field) const
{
    const clsID3 *v2 = t.m_readV2.get();
    if (!v2)
        return true;
    switch (field.kind) {
    case ID3FieldKind::Genre: return !v2->m_Genre.isEmpty() || v2->m_GenreID != 255;
    case ID3FieldKind::Track: return !v2->m_TrackNumber.isEmpty();
    case ID3FieldKind::Disc:
    case ID3FieldKind::CommercialList:
    case ID3FieldKind::ArtistList:
    case ID3FieldKind::PictureList: return true;   // nothing at the end holds these
    default: return !(v2->*field.text).isEmpty();
    }
}

bool ID3Writer::staysAtEnd(const ID3FieldTable::Field &field) const
{
    if (!untouched(field) || fromV2(field))
        return false;
    if (field.text == &clsID3::m_Lyrics)
        return keptLyrics;
    if (field.text == &clsID3::m_Lyricist)
        return keptLyricist;
    if (field.text == &clsID3::m_Comments && t.m_Comments.size() > (v1Track() ? 28 : 30))
        return false;   // the new ID3v1 tag has less room for it than the old one
    // The rewritten ID3v1 tag (and Lyrics3 for a long text) holds the rest; a file without
    // an ID3v2 tag gets them all in its new one, where the readers of ID3v2 alone see them.
    return hadTag;
}

std::optional<int> ID3Writer::v1Track() const
{
    double track = 0;
    // "7/20" typed whole still gives track 7.
    if (IsNumeric(t.m_TrackNumber.section(QLatin1Char('/'), 0, 0), &track) && track >= 1 && track <= 255)
        return int(std::nearbyint(track));
    return std::nullopt;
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
    // A text field of several values holds them as such: one encoding, NUL
    // between the values. Several genres go as their names, no number in front.
    QString clsID3::*member = field->kind == ID3FieldKind::Genre ? &clsID3::m_Genre : field->text;
    const bool listed = field->kind == ID3FieldKind::Text || field->kind == ID3FieldKind::Genre;
    if (const QStringList values = listed ? t.valuesOf(member) : QStringList(); values.size() > 1) {
        encoded.clear();
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                encoded += enc == 1 ? QByteArray(2, '\0') : QByteArray(1, '\0');
            encoded += enc == 0 ? values[i].toLatin1() : enc == 3 ? UTF8Encode(values[i]) : encodeUtf16(values[i]);
        }
    }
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
    // A new year in a tag that keeps day, month and time in frames of their own: those
    // belonged to the old date.
    const ID3FieldTable::Field *year = ID3FieldTable::find(major <= 2 ? "TYE" : "TYER");
    const bool newYear = major <= 3 && year && !untouched(*year);
    const QList<QByteArray> dateParts = major <= 2 ? QList<QByteArray>{"TDA", "TIM", "TRD"}
                                                   : QList<QByteArray>{"TDAT", "TIME", "TRDA"};
    QByteArray frames;
    QList<QByteArray> rewritten;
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
        if (!isList && !isCommentLike && (id.count('\0') == id.size() || id3::isBrokenTagTail(old, pos)))
            break;
        // A frame we cannot decode (encrypted, broken compression) stays as it is.
        bool readable = false;
        (void)FramePayload(old, pos, major, &readable);
        if (pos + total > old.size() && !(field && readable && pending.contains(id))) {
            // A frame cut off by the tag's end stays as readers take it: the bytes the
            // tag holds, its size saying so.
            QByteArray cut = old.mid(pos);
            const int sizeBytes = major <= 2 ? 3 : 4;
            const qsizetype header = FrameHeaderLength(major);
            if (cut.size() >= header) {
                cut.replace(idLen, sizeBytes, EncodeSizeBytes(quint64(cut.size() - header), sizeBytes, major >= 4));
                frames += keptFrame(cut, 0, cut.size(), resync);
            }
            pos = old.size();
            break;
        }
        if (newYear && dateParts.contains(id)) {
            pos += total;
            continue;
        }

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
            } else {
                keep();   // another one without a description (another language) stays
            }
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
            if (asRead) {
                keep();
            } else {
                rewrite(0, {});
                rewritten.append(id);
            }
            pending.removeOne(id);
        } else if (!rewritten.contains(id)) {
            keep();
        }   // a later frame of a field written anew goes: readers would show its old value beside the new one
        pos += total;
    }
    const qint64 oldPadding = old.size() - pos;

    for (const QByteArray &id : std::as_const(pending)) {
        const ID3FieldTable::Field *field = ID3FieldTable::find(id);
        if (field && staysAtEnd(*field))
            continue;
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

namespace {

struct Lyrics3Field {
    QByteArray id, value;   // the value as the block stores it
};

// The fields of a Lyrics3 v2 block; false when they do not fill it exactly.
bool lyrics3Fields(const QByteArray &block, QList<Lyrics3Field> &out)
{
    const qsizetype end = block.size() - 15;   // the size and "LYRICS200"
    qsizetype p = 11;                           // after "LYRICSBEGIN"
    while (p < end) {
        const QByteArray length = block.mid(p + 3, 5);
        if (p + 8 > end || !IsAllDigits(length))
            return false;
        const qint64 n = length.toLongLong();
        if (n > end - p - 8)
            return false;
        out.append({block.mid(p, 3), block.mid(p + 8, qsizetype(n))});
        p += 8 + qsizetype(n);
    }
    return p == end;
}

QByteArray lyrics3Field(const QByteArray &id, const QByteArray &value)
{
    return id + QByteArray::number(value.size()).rightJustified(5, '0') + value;
}

} // namespace

QByteArray ID3Writer::lyrics3Block(const QByteArray &old)
{
    QList<Lyrics3Field> fields;
    if (!old.isEmpty() && !lyrics3Fields(old, fields))
        fields.clear();   // a block we cannot follow is not carried
    struct Long { const char *id; const char *frame; QString clsID3::*text; };
    const Long longs[] = {{"EAL", "TALB", &clsID3::m_Album}, {"EAR", "TPE1", &clsID3::m_Artist},
                          {"ETT", "TIT2", &clsID3::m_Title}};
    auto fieldOf = [](const char *frameId) { return ID3FieldTable::find(frameId); };
    // A long text ID3v1 cannot hold.
    auto longValue = [this](const Long &l) {
        const QString &v = t.*(l.text);
        return v.size() > 30 ? escapeLineBreaks(v.left(250)).toLatin1() : QByteArray();
    };

    QByteArray indicator;
    QList<QByteArray> kept, placed;
    for (const Lyrics3Field &f : std::as_const(fields)) {
        if (f.id == "IND") {
            indicator = f.value;
            continue;
        }
        if (f.id == "LYR" || f.id == "AUT") {
            // A changed value goes into the ID3v2 tag; an unchanged one stays as it is.
            const bool lyrics = f.id == "LYR";
            if (untouched(*fieldOf(lyrics ? "USLT" : "TEXT"))) {
                kept.append(lyrics3Field(f.id, f.value));
                (lyrics ? keptLyrics : keptLyricist) = true;
            }
            continue;
        }
        const Long *l = std::find_if(std::begin(longs), std::end(longs), [&](const Long &x) { return f.id == x.id; });
        if (l == std::end(longs)) {
            kept.append(lyrics3Field(f.id, f.value));   // another writer's field (INF, IMG ...)
            continue;
        }
        if (placed.contains(f.id))
            continue;
        placed.append(f.id);
        const QByteArray value = untouched(*fieldOf(l->frame)) ? f.value : longValue(*l);
        if (!value.isEmpty())
            kept.append(lyrics3Field(f.id, value));
    }
    for (const Long &l : longs) {
        const QByteArray value = placed.contains(l.id) ? QByteArray() : longValue(l);
        if (!value.isEmpty())
            kept.append(lyrics3Field(l.id, value));
    }
    if (kept.isEmpty())
        return {};
    // The indicator: lyrics present, their time stamps, the rest as the old block had it.
    if (indicator.size() < 2 || !IsAllDigits(indicator))
        indicator = "00";
    indicator[0] = keptLyrics ? '1' : '0';
    if (!keptLyrics)
        indicator[1] = '0';
    QByteArray block = "LYRICSBEGIN" + lyrics3Field("IND", indicator);
    for (const QByteArray &f : std::as_const(kept))
        block += f;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

int ID3Writer::v1Genre() const
{
    int g = t.m_GenreID;
    // Of several genres ID3v1 holds the first.
    const QString genre = t.listedValues(&clsID3::m_Genre).value(0, t.m_Genre);
    if ((g == 12 && genre.toLower() != QLatin1String("other"))
        || (g == 255 && genre.toLower() != QLatin1String("unknown")))
        g = ::ToGenreID(genre);
    return g == -1 || g == -2 ? 12 : g;
}

QByteArray ID3Writer::changedV1(QByteArray v1) const
{
    auto changed = [this](const char *frameId) { return !untouched(*ID3FieldTable::find(frameId)); };
    auto put = [&v1](int at, int width, const QByteArray &bytes) { v1.replace(at, width, padBytes(bytes, width)); };
    const bool hadTrack = v1[125] == '\0' && v1[126] != '\0';
    const bool trackChanged = changed("TRCK");
    const std::optional<int> track = trackChanged ? v1Track()
                                     : hadTrack   ? std::optional<int>(quint8(v1[126]))
                                                  : std::nullopt;
    const std::pair<const char *, std::pair<int, QString clsID3::*>> texts[] = {
        {"TIT2", {3, &clsID3::m_Title}}, {"TPE1", {33, &clsID3::m_Artist}}, {"TALB", {63, &clsID3::m_Album}}};
    for (const auto &[id, field] : texts)
        if (changed(id))
            put(field.first, 30, padField(t.*(field.second), 30));
    if (changed("TYER"))
        put(93, 4, yearDigits(t.m_Year));
    if (changed("COMM"))
        put(97, track ? 28 : 30, padField(t.m_Comments, 30));
    if (trackChanged && track) {
        v1[125] = '\0';
        v1[126] = char(*track);
    } else if (trackChanged && hadTrack) {
        v1[126] = '\0';
    }
    if (changed("TCON")) {
        const int g = v1Genre();
        v1[127] = char(g >= 0 && g <= 255 ? g : 255);
    }
    // Holding nothing, it goes.
    const int g = quint8(v1[127]);
    const bool empty = v1.mid(3, 124).count('\0') == 124;
    return empty && (g == 12 || g == 255) ? QByteArray() : v1;
}

QByteArray ID3Writer::newV1() const
{
    const int g = v1Genre();
    const bool empty = t.m_Title.isEmpty() && t.m_Artist.isEmpty() && t.m_Album.isEmpty() && t.m_Year.isEmpty()
                       && t.m_Comments.isEmpty() && t.m_TrackNumber.isEmpty();
    if ((empty && (g == 12 || g == 255)) || g < 0 || g > 255)
        return {};

    QByteArray v1 = "TAG";
    v1 += padField(t.m_Title, 30);
    v1 += padField(t.m_Artist, 30);
    v1 += padField(t.m_Album, 30);
    v1 += padBytes(yearDigits(t.m_Year), 4);
    if (const auto track = v1Track()) {
        v1 += padField(t.m_Comments, 28);
        v1 += '\0';
        v1 += char(*track);
    } else {
        v1 += padField(t.m_Comments, 30);
    }
    v1 += char(g);
    return v1;
}

QByteArray ID3Writer::tailBlock(const QByteArray &lyrics3, bool keepV1Lyrics, const OldTail &old) const
{
    QByteArray tail;
    for (qsizetype i = 0; i < old.blocks.size(); ++i) {
        const QByteArray &bytes = old.blocks[i].bytes;
        if (i == old.lyrics3) {
            tail += keepV1Lyrics ? bytes : lyrics3;
        } else if (i == old.v1) {
            // A Lyrics3 block the file lacked goes right before ID3v1, where its readers
            // look; the ID3v1 tag changes in the fields changed alone.
            if (old.lyrics3 < 0)
                tail += lyrics3;
            tail += changedV1(bytes);
        } else if (i == old.ape) {
            tail += updatedApe(bytes);
        } else {
            tail += bytes;   // another ID3v1 tag or APE tag, an ID3v2 tag with a footer
        }
    }
    if (old.v1 < 0) {
        if (old.lyrics3 < 0)
            tail += lyrics3;
        tail += newV1();
    }
    return tail;
}

bool ID3Writer::refused(const QString &why)
{
    t.m_writeRefusal = why;
    return false;
}

bool ID3Writer::notOpened(const ReadOnlyFile &file)
{
    if (file.failed())
        return refused(TagStore::statusText(TagStore::ReadFailed));
    return refused(TagStore::statusText(file.openError() == EINVAL ? TagStore::NotAFile : TagStore::NotFound));
}

QString ID3Writer::oldFrames(const ReadOnlyFile &file, const OldTag &old, QByteArray &body, id3::FrameWalk &walk)
{
    if (old.major < 2 || old.major > 4)
        return TagStore::statusText(TagStore::CannotOpen);
    const qint64 size = old.audioStart - 10 - (old.flags.footer ? 10 : 0);
    body = file.readAt(10, size);
    if (old.flags.unsync && old.major < 4)
        body = RemoveUnsynchronisation(body);
    // The new tag has no extended header, nor the flag that announces one.
    const qsizetype start = id3::framesStart(body, old.major, old.flags.extended);
    if (start < 0)
        return TagStore::statusText(TagStore::CannotOpen);
    body.remove(0, start);
    walk = id3::walkFrames(body, 0, old.major);
    return walk.writable() ? QString() : TagStore::statusText(TagStore::FramesUnwalked);
}

bool ID3Writer::update()
{
    t.m_writeRefusal.clear();
    // Fields a failed read left are not the file's: written, they would replace its tags.
    if (t.ReadFailed())
        return refused(t.ReadFailure());
    const auto times = platform::readFileTimes(t.m_FileName);
    ReadOnlyFile file(t.m_FileName);
    if (!file.isOpen())
        return notOpened(file);
    file.keepEnds();
    const OldTag old = readOldHeader(file);
    if (!old.fits)
        return refused(TagStore::statusText(TagStore::TagPastEnd));   // the file is not what it claims
    QByteArray body;
    bool resync = false;
    int revision = 3;
    if (old.present) {
        revision = old.major;
        if (!(old.major <= 2 && old.flags.compression)) {
            id3::FrameWalk walk;
            if (const QString why = oldFrames(file, old, body, walk); !why.isEmpty())
                return refused(why);
            resync = old.major >= 4;
            if (old.major >= 4) {
                id3::syncsafeSizes(body, walk);
                if (old.flags.unsync)
                    MarkFramesUnsynchronised(body, 0);
            }
        }
    }
    // A file with no ID3v2 tag gets one only where its read found MPEG audio: bytes
    // merely named MP3 are not made into one (the tag editor refuses them alike).
    if (!old.present && t.m_firstFramePos == 0)
        return refused(TagStore::statusText(TagStore::NoAudio));
    t.m_ID3RevisionV2 = quint8(revision);
    t.m_tagUnsync = false;
    hadTag = old.present;

    // The end first: what stays there needs no frame of its own.
    const OldTail tail = readOldTail(file, old.audioStart);
    const QByteArray lyrics3 = lyrics3Block(tail.lyrics3v2() ? tail.blocks[tail.lyrics3].bytes : QByteArray());
    // Unchanged lyrics in a Lyrics3 v1 block stay there, as long as no v2 block takes its place.
    const bool keepV1Lyrics = lyrics3.isEmpty() && tail.lyrics3v1() && untouched(*ID3FieldTable::find("USLT"));
    if (keepV1Lyrics)
        keptLyrics = true;
    const QByteArray head = buildTag(body, revision, resync);
    // A tag or an end that could not be read is not dropped by the rewrite.
    if (file.failed())
        return refused(TagStore::statusText(TagStore::ReadFailed));
    if (failed)
        return refused(QStringLiteral("the new tag would be larger than ID3v2 allows"));
    // The audio as it stands, a last frame cut short included, to the tags after it.
    const qint64 end = qMax(old.audioStart, tail.tagsStart);
    return RewriteFile(t.m_FileName, head, old.audioStart, end, tailBlock(lyrics3, keepV1Lyrics, tail), times);
}

bool ID3Writer::remove()
{
    t.clearFields();
    t.m_writeRefusal.clear();
    t.m_ID3RevisionV2 = 0;
    const auto times = platform::readFileTimes(t.m_FileName);
    ReadOnlyFile file(t.m_FileName);
    if (!file.isOpen())
        return notOpened(file);
    file.keepEnds();
    const OldTag old = readOldHeader(file);
    if (old.present) {
        t.m_ID3RevisionV2 = quint8(old.major);
        t.m_tagUnsync = old.flags.unsync;
    }
    if (!old.fits)
        return refused(TagStore::statusText(TagStore::TagPastEnd));
    // Only a tag read whole goes: where its frames could not be followed, its read
    // showed part of it, and its end may not be where it says.
    if (old.present && !(old.major <= 2 && old.flags.compression)) {
        QByteArray body;
        id3::FrameWalk walk;
        if (const QString why = oldFrames(file, old, body, walk); !why.isEmpty())
            return refused(why);
    }
    // ID3v1 tags and Lyrics3 blocks go; an APE tag is not ours to remove, nor an ID3v2
    // tag with a footer that the reader never showed: they stay after the audio, in
    // their order.
    const OldTail tail = readOldTail(file, old.audioStart);
    if (file.failed())
        return refused(TagStore::statusText(TagStore::ReadFailed));
    QByteArray kept;
    for (const OldTail::Block &b : tail.blocks)
        if (b.kind == OldTail::Kind::Ape || b.kind == OldTail::Kind::Id3v2)
            kept += b.bytes;
    const qint64 end = qMax(old.audioStart, tail.tagsStart);
    return RewriteFile(t.m_FileName, {}, old.audioStart, end, kept, times);
}

bool clsID3::UpdateID3Tags() { return ID3Writer(*this).update(); }

QString clsID3::WriteFailure() const
{
    if (!m_writeRefusal.isEmpty())
        return m_writeRefusal;
    // The same checks the rewrite makes, in its order, so the text names the one
    // that stopped it.
    const QByteArray native = QFile::encodeName(m_FileName);
    struct stat st {};
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return TagStore::statusText(TagStore::NotFound);
    if (!S_ISREG(st.st_mode))
        return TagStore::statusText(TagStore::NotAFile);
    if ((st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0)
        return TagStore::statusText(TagStore::ReadOnly);
    const QString folder = QFileInfo(QFileInfo(m_FileName).canonicalFilePath()).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QStringLiteral("its folder does not allow new files");
    return TagStore::statusText(TagStore::CannotWrite, platform::lastWriteError());
}

bool clsID3::DeleteID3Tags() { return ID3Writer(*this).remove(); }
