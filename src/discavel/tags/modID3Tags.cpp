#include "discavel/tags/modID3Tags.h"
#include "discavel/modFileAccess.h"
#include "platform/AudioLayout.h"
#include "tags/TagFile.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace discavel {
namespace {

constexpr const char *GenreNames =
    "Blues#Classic Rock#Country#Dance#Disco#Funk#Grunge#Hip-Hop#Jazz#Metal#New Age#Oldies#Other#Pop#R&B#"
    "Rap#Reggae#Rock#Techno#Industrial#Alternative#Ska#Death Metal#Pranks#Soundtrack#Euro-Techno#Ambient#"
    "Trip-Hop#Vocal#Jazz+Funk#Fusion#Trance#Classical#Instrumental#Acid#House#Game#Sound Clip#Gospel#Noise#"
    "Alt. Rock#Bass#Soul#Punk#Space#Meditative#Instrumental Pop#Instrumental Rock#Ethnic#Gothic#Darkwave#"
    "Techno-Industrial#Electronic#Pop-Folk#Eurodance#Dream#Southern Rock#Comedy#Cult#Gangsta#Top 40#"
    "Christian Rap#Pop/Funk#Jungle#Native American#Cabaret#New Wave#Psychadelic#Rave#Showtunes#Trailer#"
    "Lo-Fi#Tribal#Acid Punk#Acid Jazz#Polka#Retro#Musical#Rock & Roll#Hard Rock#Folk#Folk-Rock#"
    "National Folk#Swing#Fast Fusion#Bebob#Latin#Revival#Celtic#Bluegrass#Avantgarde#Gothic Rock#"
    "Progressive Rock#Psychedelic Rock#Symphonic Rock#Slow Rock#Big Band#Chorus#Easy Listening#Acoustic#"
    "Humour#Speech#Chanson#Opera#Chamber Music#Sonata#Symphony#Booty Bass#Primus#Porn Groove#Satire#"
    "Slow Jam#Club#Tango#Samba#Folklore#Ballad#Power Ballad#Rhythmic Soul#Freestyle#Duet#Punk Rock#"
    "Drum Solo#A capella#Euro-House#Dance Hall#Goa#Drum & Bass#Club-House#Hardcore#Terror#Indie#BritPop#"
    "Negerpunk#Polsk Punk#Beat#Christian Gangsta#Heavy Metal#Black Metal#Crossover#Contemporary C#"
    "Christian Rock#Merengue#Salsa#Thrash Metal#Anime#JPop#SynthPop";

const QStringList &genres()
{
    static const QStringList list = QString::fromLatin1(GenreNames).split(QLatin1Char('#'));
    return list;
}

// One byte per character; what ISO-8859-1 cannot hold becomes "?".
QByteArray latin1(const QString &text)
{
    QByteArray out(text.size(), '?');
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() <= 0xFF)
            out[i] = char(text[i].unicode());
    return out;
}

bool fitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Encoding byte, then the text and its terminator: ISO-8859-1 where it fits, else
// UTF-16 with a byte-order mark, as the tag library writes it.
QByteArray encodedText(const QString &text, char &encoding)
{
    if (fitsLatin1(text)) {
        encoding = 0;
        return text.toLatin1() + QByteArray(1, '\0');
    }
    encoding = 1;
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out + QByteArray(2, '\0');
}

void putField(QByteArray &tag, int at, int width, const QString &text)
{
    const QByteArray bytes = latin1(text.left(width));
    tag.replace(at, bytes.size(), bytes);
}

// The track byte: a number of at most three characters between 1 and 255.
quint8 trackByte(const QString &trackNr)
{
    const QString t = trackNr.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || t.size() >= 4 || !std::isfinite(v))
        return 0;
    const double n = std::nearbyint(v);
    return n > 0 && n < 256 ? quint8(n) : 0;
}

quint32 bigEndian32(const uchar *b) { return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]; }

// An existing regular file opened for reading and writing (closed when it cannot be).
// A read-only file stays as it is, also for a user who could write it anyway (as the
// tag library treats it). The files tagged here are the library's own new files: a
// link at the name is never followed.
FileHandle openExisting(const QString &path, qint64 &size)
{
    FileHandle fh = FileOpen(path, O_RDWR | O_NOFOLLOW);
    struct stat st {};
    if (fh.Handle >= 0 && (::fstat(fh.Handle, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0))
        FileClose(fh);
    size = st.st_size;
    return fh;
}

bool readAt(const FileHandle &fh, char *data, qint64 length, qint64 at)
{
    return FileSeek(fh, at, 0) == at && FileRead(fh, data, length) == length;
}

bool writeAt(const FileHandle &fh, const QByteArray &bytes, qint64 at)
{
    return FileSeek(fh, at, 0) == at && FileWrite(fh, bytes.constData(), bytes.size()) == bytes.size();
}

bool closeChecked(FileHandle &fh)
{
    const bool ok = ::close(fh.Handle) == 0;
    fh.Handle = -1;
    return ok;
}

// Bytes an ID3v2 tag at the start of the file takes (0 for none): header, frames,
// padding and a footer where one is declared.
qint64 oldTagRoom(const FileHandle &fh, qint64 fileSize)
{
    uchar h[10];
    if (fileSize < 10 || !readAt(fh, reinterpret_cast<char *>(h), 10, 0) || memcmp(h, "ID3", 3) != 0)
        return 0;
    const bool plain = (h[6] | h[7] | h[8] | h[9]) & 0x80;
    const qint64 size = plain ? qint64(bigEndian32(h + 6))
                              : qint64(h[6]) << 21 | qint64(h[7]) << 14 | qint64(h[8]) << 7 | qint64(h[9]);
    const qint64 room = size + (h[3] > 3 && (h[5] & 0x10) ? 20 : 10);
    // A tag claiming more than the file holds gives no room: nothing of the file is cut.
    return room <= fileSize ? room : 0;
}

} // namespace

qint32 GenreIndexOf(const QString &text)
{
    const QString name = text.trimmed();
    const QStringList &list = genres();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return qint32(i);
    return 255;
}

QString GenreByIndex(qint32 index)
{
    return index >= 0 && index < genres().size() ? genres()[index] : QString();
}

QString GenreFrameText(const QString &text)
{
    const qint32 index = GenreIndexOf(text);
    return index == 255 ? text : QStringLiteral("(%1)").arg(index) + genres()[index];
}

QByteArray ID3v1TagBytes(const ID3TagInfo &tag)
{
    QByteArray t(128, '\0');
    t.replace(0, 3, "TAG");
    putField(t, 3, 30, tag.Title);
    putField(t, 33, 30, tag.Artist);
    putField(t, 63, 30, tag.Album);
    putField(t, 93, 4, tag.SongYear);
    QString comment = tag.Comment;
    comment.replace(QLatin1String("\r\n"), QLatin1String(" "));
    putField(t, 97, 28, comment);
    t[126] = char(trackByte(tag.TrackNr));
    t[127] = char(quint8(GenreIndexOf(tag.Genre)));
    return t;
}

QByteArray ID3v2Frames(const ID3TagInfo &tag)
{
    const std::pair<const char *, QString> fields[] = {
        {"TPE1", tag.Artist},   {"TALB", tag.Album},   {"TIT2", tag.Title},    {"TYER", tag.SongYear},
        {"TCON", GenreFrameText(tag.Genre)}, {"COMM", tag.Comment}, {"TRCK", tag.TrackNr},
    };
    QByteArray frames;
    for (const auto &[id, text] : fields) {
        if (text.trimmed().isEmpty())
            continue;
        char encoding = 0;
        const QByteArray value = encodedText(text, encoding);
        QByteArray body(1, encoding);
        if (qstrcmp(id, "COMM") == 0) // no language, an empty description
            body += QByteArray(3, '\0') + (encoding == 1 ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray(1, '\0'));
        body += value;
        const quint32 n = quint32(body.size());
        frames += id;
        const char size[6] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0, 0};
        frames += QByteArray(size, 6);
        frames += body;
    }
    return frames;
}

qint64 ID3v2TagLength(qint64 needed)
{
    const qint64 q = needed / 2048, r = needed % 2048;
    return 2048 * q + (r < 1024 ? 2058 : 4106);
}

namespace {

// A tag of `length` bytes: the header, the frames, zero padding.
QByteArray tagBytes(qint64 length, const QByteArray &frames)
{
    QByteArray bytes(qsizetype(length), '\0');
    const quint32 n = quint32(length - 10);
    const char header[10] = {'I', 'D', '3', 3, 0, 0, char((n >> 21) & 0x7F), char((n >> 14) & 0x7F),
                             char((n >> 7) & 0x7F), char(n & 0x7F)};
    bytes.replace(0, 10, QByteArray(header, 10));
    bytes.replace(10, frames.size(), frames);
    return bytes;
}

} // namespace

QByteArray ID3v2Room(const ID3TagInfo &tag) { return tagBytes(ID3v2TagLength(10 + ID3v2Frames(tag).size()), {}); }

bool WriteID3v1Tag(const QString &path, const ID3TagInfo &tag)
{
    qint64 size = 0;
    FileHandle fh = openExisting(path, size);
    if (fh.Handle < 0)
        return false;
    // An ID3v1 tag already there is the one the file's layout ends with: audio whose last
    // bytes happen to spell "TAG" is not written over.
    const platform::audio::Layout layout = platform::audio::find(fh.Handle, size);
    if (layout.readFailed) {
        FileClose(fh);
        return false;
    }
    const bool replace = !layout.tail.empty() && layout.tail.back().kind == platform::audio::TailBlock::Id3v1;
    const bool ok = writeAt(fh, ID3v1TagBytes(tag), replace ? size - 128 : size);
    if (!ok && !replace)
        (void)::ftruncate(fh.Handle, off_t(size)); // no half tag behind the audio
    return closeChecked(fh) && ok;
}

bool WriteID3v2Tag(const QString &path, const ID3TagInfo &tag)
{
    qint64 size = 0;
    FileHandle fh = openExisting(path, size);
    if (fh.Handle < 0)
        return false;
    const qint64 room = oldTagRoom(fh, size);
    const QByteArray frames = ID3v2Frames(tag);
    const qint64 needed = 10 + frames.size();
    const qint64 length = room >= needed ? room : ID3v2TagLength(needed);
    const QByteArray bytes = tagBytes(length, frames);
    if (length == room) {
        // The old room holds it: only the tag's own bytes change.
        const bool ok = writeAt(fh, bytes, 0);
        return closeChecked(fh) && ok;
    }
    FileClose(fh);
    // The audio moves: through a new file, so that a failure leaves the file as it was.
    // Only the library's own new files come here (and the MP3 encoder leaves room in
    // front of the audio); the encoder puts them in place: no flush to disk here.
    return tags::detail::RewriteFile(path, bytes, room, size, {}, std::nullopt, false);
}

} // namespace discavel
