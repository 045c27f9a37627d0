// Reading: ID3v2 at the start, Lyrics3 and ID3v1 after the audio (where the file's layout
// has them), then the first MPEG frame.
#include "tags/ID3Codec.h"
#include "tags/ID3Fields.h"
#include "tags/MPEGHeader.h"
#include "tags/TagFile.h"
#include "tags/clsID3.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagStore.h"
#include <algorithm>
#include <cmath>
#include <optional>

using namespace tags::detail;

class ID3Reader {
public:
    explicit ID3Reader(clsID3 &tag) : t(tag) {}
    // Returns where the audio search starts (after the tag and its footer).
    qint64 readID3v2(ReadOnlyFile &file);
    // The tags after the audio, where the file's layout has them; returns where they start.
    qint64 readEnd(const ReadOnlyFile &file, const platform::audio::Layout &layout);

private:
    void storeFrame(const QByteArray &body, qsizetype pos, int major);
    void splitAfterFrames();
    void storeLyrics3Field(const QByteArray &block, qsizetype pos);
    void fill(QString &field, const QString &value) { if (field.isEmpty() && !value.isEmpty()) field = value; }
    // A year: the date frame of the tag's own revision (TDRC in 2.4, TYER before)
    // before one of another.
    void storeYear(QString clsID3::*field, const QByteArray &id, int major, const QString &year)
    {
        const bool date = id == "TDRC" || id == "TDOR";
        if ((major >= 4) == date && !ownDate.contains(field) && !year.isEmpty()) {
            ownDate.append(field);
            t.*field = year;
        } else if (!ownDate.contains(field)) {
            fill(t.*field, year);
        }
    }

    clsID3 &t;
    std::optional<QString> genreText, trackText, discText;
    QStringList genreValues;   // the first genre frame's values, where it holds several
    bool commentRead = false, lyricsRead = false;
    QList<QString clsID3::*> ownDate;   // date fields a frame of the tag's own revision gave
};

namespace {

// What is read of the audio right after the tag: the first frame's search and the look at
// the audio's framing.
constexpr qint64 kAudioReach = qMax(FirstFrameReach, platform::audio::HeadLook);

// A part of "n/total": kept when empty or numeric, else "0".
QString numberPart(const QString &part)
{
    return part.isEmpty() || IsNumeric(part) ? part : QStringLiteral("0");
}

void splitNumberPair(const QString &text, QString &number, QString &total)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    number = numberPart(parts.at(0));
    if (parts.size() == 2)
        total = numberPart(parts.at(1));
}

QString removeLyricsTimestamps(QString text)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('['), from);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) break;
        const QString inner = text.mid(open + 1, close - open - 1);
        const qsizetype colon = inner.indexOf(QLatin1Char(':'));
        auto wholeNonNegative = [](const QString &s) {
            double v = 0;
            return IsNumeric(s, &v) && v >= 0 && v == std::floor(v);
        };
        if (colon >= 0 && wholeNonNegative(inner.left(colon)) && wholeNonNegative(inner.mid(colon + 1))) {
            text.remove(open, close - open + 1);
            from = open;
        } else {
            from = open + 1;
        }
    }
    return text;
}

QString cleanV1(const QByteArray &field)
{
    QByteArray f = field;
    const qsizetype nul = f.indexOf('\0');
    if (nul >= 0) f.truncate(nul);
    while (f.endsWith(' ')) f.chop(1);
    return FromLatin1(f);
}

} // namespace

qint64 ID3Reader::readID3v2(ReadOnlyFile &file)
{
    const QByteArray header = file.readAt(0, 10);
    if (!IsTagHeader(header)) {
        t.m_ID3RevisionV2 = 3;
        return 0;
    }
    t.m_ID3v2Exists = true;
    const int major = quint8(header[3]);
    t.m_ID3RevisionV2 = quint8(major);
    const TagHeaderFlags flags = ReadTagHeaderFlags(quint8(header[5]), major);
    t.m_tagUnsync = flags.unsync;
    const qint64 size = qint64(DecodeSizeBytes(header.constData() + 6, 4, true));
    const qint64 searchStart = 10 + size + (flags.footer ? 10 : 0);
    if (major <= 2 && flags.compression)
        return searchStart;
    // No reader knows the frames of another revision: what it holds is not read, nor
    // written over.
    if (major < 2 || major > 4) {
        t.m_tagUnwalked = true;
        return searchStart;
    }

    // A tag that runs past the first bytes read: its rest comes in one read with the bytes
    // where the audio should begin, joined to what was read, so that no byte is read twice.
    file.keepHead(searchStart + kAudioReach);
    // Never more than the file holds. The kept bytes stand until the file is closed, after
    // this read: the body looks at them, and whatever is taken from it is a copy.
    const qint64 inFile = qBound<qint64>(0, file.size() - 10, size);
    const char *kept = file.kept(10, inFile);
    QByteArray body = kept ? QByteArray::fromRawData(kept, qsizetype(inFile)) : file.readAt(10, size);
    if (flags.unsync && major < 4)
        body = RemoveUnsynchronisation(body);
    qint64 pos = id3::framesStart(body, major, flags.extended);
    if (pos < 0) {
        // Fields read from somewhere in it would not be the tag's: the tag is unread.
        t.m_tagUnwalked = true;
        return searchStart;
    }
    if (major >= 4) {
        if (const id3::FrameWalk walk = id3::walkFrames(body, pos, major); walk.plainSizes())
            id3::syncsafeSizes(body, walk);
        if (flags.unsync)
            MarkFramesUnsynchronised(body, pos);
    }
    const int idLen = FrameIDLength(major);
    while (pos < body.size()) {
        const QByteArrayView id = QByteArrayView(body).sliced(pos, qMin<qint64>(idLen, body.size() - pos));
        if (std::all_of(id.begin(), id.end(), [](char c) { return c == '\0'; }) || id3::isBrokenTagTail(body, pos))
            break;
        storeFrame(body, pos, major);
        qint64 total = 0;
        if (!FrameTotalLength(body, pos, major, &total))
            break;
        pos += total;
    }
    splitAfterFrames();
    return searchStart;
}

namespace {
// A UTF-16 text without its byte-order mark is read as 8-bit text: its zero
// bytes are no separators of values.
bool utf16WithoutMark(const QByteArray &body, qsizetype pos, int major)
{
    bool ok = false;
    const QByteArray data = FramePayload(body, pos, major, &ok);
    if (!ok || data.isEmpty() || data[0] != 1)
        return false;
    const QByteArray mark = data.mid(1, 2);
    return mark != QByteArray("\xFF\xFE", 2) && mark != QByteArray("\xFE\xFF", 2);
}

// The values of a text frame's whole text, NUL between them.
QStringList splitValues(const QString &whole)
{
    QStringList values;
    for (QString v : whole.split(QChar(0))) {
        v.remove(QChar(0xFEFF));   // each UTF-16 value brings its own byte-order mark
        if (!v.isEmpty())
            values.append(v);
    }
    return values;
}
} // namespace

void ID3Reader::storeFrame(const QByteArray &body, qsizetype pos, int major)
{
    const QByteArray id = body.mid(pos, FrameIDLength(major));
    const ID3FieldTable::Field *field = ID3FieldTable::find(id);
    if (!field)
        return;
    if (field->kind == ID3FieldKind::PictureList) {
        bool ok = false;
        const QByteArray entry = ReadPictureEntry(body, pos, major, &ok);
        if (ok)
            t.m_AttachedPictures->Add(entry, true);
        return;
    }
    const bool withLanguage = field->kind == ID3FieldKind::Comment || field->kind == ID3FieldKind::Lyrics;
    // Decoded once: the values of several come from the whole text, the value readers
    // show ends at its first NUL.
    const FrameText whole = ReadFrameText(body, pos, major, withLanguage, false);
    if (!whole.ok)
        return;
    FrameText text = whole;
    if (const qsizetype nul = text.value.indexOf(QChar(0)); nul >= 0)
        text.value.truncate(nul);
    // A text of one value (no NUL before another, no byte-order mark of another) is that
    // value: its encoding need not be looked at again, nor the text split.
    const bool oneValue = text.value.size() == whole.value.size() && !whole.value.contains(QChar(0xFEFF));
    switch (field->kind) {
    case ID3FieldKind::Comment:
    case ID3FieldKind::Lyrics: {
        // The first one without a description, as players show it and the writer edits it.
        bool &taken = field->kind == ID3FieldKind::Comment ? commentRead : lyricsRead;
        if (!text.hasDescription && !taken) {
            t.*(field->text) = text.value;
            taken = true;
        }
        break;
    }
    // Of a field the tag holds twice, the first frame is the one readers show;
    // a frame of several values (NUL between them) is shown whole, "; " between
    // them, as every window shows such a field.
    case ID3FieldKind::Date: {
        const qsizetype dash = text.value.indexOf(QLatin1Char('-'));
        storeYear(field->text, id, major, dash >= 0 ? text.value.left(dash) : text.value);
        break;
    }
    case ID3FieldKind::Genre:
        if (!genreText) {
            genreText = text.value;
            // A UTF-16 text without its byte-order mark: its zero bytes are no separators.
            if (const QStringList values =
                    oneValue || utf16WithoutMark(body, pos, major) ? QStringList() : splitValues(whole.value);
                values.size() > 1)
                genreValues = values;
        }
        break;
    case ID3FieldKind::Track: trackText = trackText.value_or(text.value); break;
    case ID3FieldKind::Disc: discText = discText.value_or(text.value); break;
    case ID3FieldKind::CommercialList: t.m_CommercialInfo->Add(text.value.toLatin1(), false); break;
    case ID3FieldKind::ArtistList: t.m_ArtistURL->Add(text.value.toLatin1(), false); break;
    default:
        if (field->text == &clsID3::m_Year || field->text == &clsID3::m_OriginalReleaseYear) {
            storeYear(field->text, id, major, text.value);
        } else if (field->kind == ID3FieldKind::Text && !oneValue && !utf16WithoutMark(body, pos, major)) {
            const QStringList values = splitValues(whole.value);
            if ((t.*(field->text)).isEmpty() && values.size() > 1)
                t.m_lists.append({field->text, values});
            fill(t.*(field->text), values.isEmpty() ? text.value : FieldValues::join(values));
        } else {
            fill(t.*(field->text), text.value);
        }
        break;
    }
}

void ID3Reader::splitAfterFrames()
{
    if (genreText) {
        const QString &g = *genreText;
        const qsizetype close = g.startsWith(QLatin1Char('(')) ? g.indexOf(QLatin1Char(')'), 1) : -1;
        if (close > 0) {
            const QString ref = g.mid(1, close - 1);
            t.m_Genre = g.mid(close + 1);
            double v = 0;
            if (IsNumeric(ref, &v) && std::abs(v) < 2147483647.0)
                t.m_GenreID = int(std::nearbyint(v));
            else if (ref == QLatin1String("RX"))
                t.m_GenreID = -1;
            else if (ref == QLatin1String("CR"))
                t.m_GenreID = -2;
            else
                t.m_GenreID = 255;
        } else if (t.m_ID3RevisionV2 >= 4 && !g.isEmpty() && g.size() <= 3 &&
                   std::all_of(g.begin(), g.end(), [](QChar c) { return c.isDigit(); }) && g.toInt() <= 255) {
            // ID3v2.4 names a genre of the ID3v1 list by its number alone ("13").
            t.m_Genre.clear();
            t.m_GenreID = g.toInt();
        } else if (t.m_ID3RevisionV2 >= 4 && (g == QLatin1String("RX") || g == QLatin1String("CR"))) {
            t.m_Genre.clear();
            t.m_GenreID = g == QLatin1String("RX") ? -1 : -2;
        } else {
            t.m_Genre = g;
        }
        // Several genres stand for the field, each as the frame holds it; the
        // number stays the first one's.
        if (genreValues.size() > 1) {
            t.m_Genre = FieldValues::join(genreValues);
            t.m_lists.append({&clsID3::m_Genre, genreValues});
        }
    }
    if (trackText)
        splitNumberPair(*trackText, t.m_TrackNumber, t.m_TracksTotal);
    if (discText)
        splitNumberPair(*discText, t.m_DiscNumber, t.m_DiscsTotal);
}

qint64 ID3Reader::readEnd(const ReadOnlyFile &file, const platform::audio::Layout &layout)
{
    using platform::audio::TailBlock;
    // Of several, the last of each kind: where readers look, at the end or before an APE
    // tag there.
    QByteArray v1;
    if (const TailBlock *b = layout.last({TailBlock::Id3v1})) {
        v1 = file.readAt(b->at, 128);
        t.m_ID3v1Exists = true;
    }
    if (const TailBlock *b = layout.last({TailBlock::Lyrics3v1, TailBlock::Lyrics3v2})) {
        const QByteArray block = file.readAt(b->at, b->size);
        if (b->kind == TailBlock::Lyrics3v2) {
            t.m_Lyrics3v2Exists = true;
            // The fields, between "LYRICSBEGIN" and the size with "LYRICS200".
            const QByteArray fields = block.left(block.size() - 15);
            for (qsizetype p = 11; p < fields.size();) {
                storeLyrics3Field(fields, p);
                const QByteArray lengthText = fields.mid(p + 3, 5);
                if (lengthText.isEmpty() || !IsAllDigits(lengthText))
                    break;
                p += 8 + lengthText.toLongLong();
            }
        } else {
            t.m_Lyrics3v1Exists = true;
            // "LYRICSBEGIN", the lyrics, "LYRICSEND".
            fill(t.m_Lyrics, FromLatin1(block.mid(11, block.size() - 11 - 9)));
        }
    }

    if (!v1.isEmpty()) {
        // A field the ID3v2 tag gave already stays: its ID3v1 text is not even decoded.
        auto fillV1 = [&](QString &field, qsizetype at, qsizetype length) {
            if (field.isEmpty())
                fill(field, cleanV1(v1.mid(at, length)));
        };
        fillV1(t.m_Title, 3, 30);
        fillV1(t.m_Artist, 33, 30);
        fillV1(t.m_Album, 63, 30);
        fillV1(t.m_Year, 93, 4);
        const bool v11 = v1[125] == '\0' && v1[126] != '\0';
        fillV1(t.m_Comments, 97, v11 ? 28 : 30);
        if (v11)
            fill(t.m_TrackNumber, QString::number(quint8(v1[126])));
        if (t.m_GenreID == 255 || t.m_GenreID == 12)
            t.m_GenreID = quint8(v1[127]);
    }
    // The audio's bytes, a last frame cut short included, run to the tags after it.
    return layout.tagsStart;
}

void ID3Reader::storeLyrics3Field(const QByteArray &block, qsizetype pos)
{
    const QByteArray id = block.mid(pos, 3);
    const QByteArray lengthText = block.mid(pos + 3, 5);
    if (lengthText.isEmpty() || !IsAllDigits(lengthText))
        return;
    QString value = FromLatin1(block.mid(pos + 8, lengthText.toLongLong()));
    value.replace(QLatin1String("[CR][LF]"), QLatin1String("\r\n"));
    value.replace(QLatin1String("[CR]"), QLatin1String("\r"));
    value.replace(QLatin1String("[LF]"), QLatin1String("\n"));
    if (id == "IND") {
        t.m_lyricsTimestamps = value.size() >= 2 && value.at(1) == QLatin1Char('1');
    } else if (id == "LYR") {
        if (t.m_Lyrics.isEmpty())
            t.m_Lyrics = t.m_lyricsTimestamps ? removeLyricsTimestamps(value) : value;
    } else if (id == "AUT") {
        fill(t.m_Lyricist, value);
    } else if (id == "EAL") {
        fill(t.m_Album, value);
    } else if (id == "EAR") {
        fill(t.m_Artist, value);
    } else if (id == "ETT") {
        fill(t.m_Title, value);
    }
}

QString clsID3::ReadFailure() const
{
    if (m_readFailed)
        return TagStore::statusText(TagStore::ReadFailed);
    return m_tagUnwalked ? TagStore::statusText(TagStore::CannotOpen) : QString();
}

void clsID3::LoadTagsFromFile()
{
    reset();
    ReadOnlyFile file(m_FileName);
    if (!file.isOpen()) {
        m_ID3RevisionV2 = 3;
        m_readFailed = file.failed();
        rememberRead();
        return;
    }
    // The tag's header, most tags and the first frame lie in the first bytes, ID3v1,
    // Lyrics3, an APE tag and the last frames in the last: two reads serve most files
    // whole, their layout included.
    file.keepEnds();
    ID3Reader reader(*this);
    const qint64 start = reader.readID3v2(file);
    m_readV2 = std::make_shared<clsID3>(*this);
    // No tag after the audio lies inside the tag before it, as this reader reads that.
    const platform::audio::Layout layout = file.layout();
    const bool tailInTag = start <= file.size() && !layout.tail.empty() && layout.tail.front().at < start;
    const qint64 end = tailInTag ? reader.readEnd(file, layout.from(start)) : reader.readEnd(file, layout);
    const MpegFirstFrame m = FindFirstFrame(file, start, end);
    m_h1 = m.h1;
    m_h2 = m.h2;
    m_h3 = m.h3;
    m_firstFramePos = m.position;
    m_audioBytes = m.audioBytes;
    m_vbr = m.vbr;
    m_vbrFrames = m.vbrFrames;
    m_vbrBytes = m.vbrBytes;
    m_vbriEntries = m.vbriEntries;
    m_vbriEntrySize = m.vbriEntrySize;
    m_readFailed = file.failed();
    rememberRead();
}
