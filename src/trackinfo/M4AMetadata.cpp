#include "trackinfo/M4AMetadata.h"
#include "platform/FileRead.h"
#include "platform/OpenRegular.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagStore.h"
#include <QtEndian>
#include <optional>

namespace {
// Longer lyrics are not lyrics: a damaged box stops being read here.
constexpr qint64 MaxLyrics = 1 << 20;

QByteArray readAt(QIODevice &dev, qint64 pos, qint64 n)
{
    if (pos < 0 || !dev.seek(pos))
        return {};
    return dev.read(n);
}

// Old blocks were written one byte a character in the Windows code page.
QString decodeText(const QByteArray &bytes)
{
    QString s = QString::fromUtf8(bytes);
    return s.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : s;
}
} // namespace

namespace mp4box {

QList<Box> children(QIODevice &dev, qint64 begin, qint64 end, int limit)
{
    QList<Box> out;
    end = qMin(end, dev.size());
    qint64 pos = begin;
    while (pos + 8 <= end && out.size() < limit) {
        const QByteArray head = readAt(dev, pos, 16);
        if (head.size() < 8)
            break;
        quint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1) {
            if (head.size() < 16)
                break;
            size = qFromBigEndian<quint64>(head.constData() + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - pos);
        }
        if (size < quint64(header))
            break;
        Box b;
        b.start = pos;
        b.body = pos + header;
        b.end = size > quint64(end - pos) ? end : pos + qint64(size);
        b.type = head.mid(4, 4);
        out.append(b);
        pos = b.end;
    }
    return out;
}

QString appendedLyrics(QIODevice &dev)
{
    bool afterMovie = false;
    for (const Box &b : children(dev, 0, dev.size())) {
        if (b.type == "moov") {
            afterMovie = true;
        } else if (afterMovie && b.type == "\xA9lyr") {
            // The text starts 24 bytes into the block and ends at its first zero byte.
            QByteArray text;
            for (qint64 pos = b.start + 24; pos < b.end && text.size() < MaxLyrics;) {
                const QByteArray chunk = readAt(dev, pos, qMin<qint64>(4096, b.end - pos));
                if (chunk.isEmpty())
                    break;
                const int zero = int(chunk.indexOf('\0'));
                text += zero >= 0 ? chunk.left(zero) : chunk;
                if (zero >= 0)
                    break;
                pos += chunk.size();
            }
            return decodeText(text.left(MaxLyrics));
        }
    }
    return QString();
}

int storedGenre(QIODevice &dev)
{
    auto find = [&dev](qint64 begin, qint64 end, const char *type) -> std::optional<Box> {
        for (const Box &b : children(dev, begin, end, 10000))
            if (b.type == type)
                return b;
        return std::nullopt;
    };
    auto moov = find(0, dev.size(), "moov");
    auto udta = moov ? find(moov->body, moov->end, "udta") : std::nullopt;
    auto meta = udta ? find(udta->body, udta->end, "meta") : std::nullopt;
    if (!meta)
        return 0;
    // "meta" is a full box (4 bytes of version and flags) in MP4, a plain one in QuickTime.
    const qint64 plainBody = meta->body;
    const qint64 fullBody = meta->body + 4;
    const bool full = readAt(dev, fullBody + 4, 4) == "hdlr" || readAt(dev, plainBody + 4, 4) != "hdlr";
    auto ilst = find(full ? fullBody : plainBody, meta->end, "ilst");
    auto gnre = ilst ? find(ilst->body, ilst->end, "gnre") : std::nullopt;
    auto data = gnre ? find(gnre->body, gnre->end, "data") : std::nullopt;
    if (!data || data->end - data->body < 10)
        return 0;
    const QByteArray value = readAt(dev, data->body + 8, 2);
    return value.size() == 2 ? qFromBigEndian<quint16>(value.constData()) : 0;
}

} // namespace mp4box

namespace {

// The values of the tag component's read, field by field, as the file holds them.
void takeRead(M4AMetadata &m, const TagSnapshot &snap, bool genreNumbered)
{
    for (const TagAttribute &a : snap.attributes) {
        if (a.stream != 0)
            continue;
        if (a.type == TagAttribute::Binary) {
            if (a.picture)
                m.covers.append(a.bytes);
            continue;
        }
        if (a.type != TagAttribute::String)
            continue;
        const QString &n = a.name;
        if (n == QLatin1String("Title"))
            m.titles << a.text;
        else if (n == QLatin1String("Author"))
            m.artists << a.text;
        else if (n == QLatin1String("WM/AlbumTitle"))
            m.albums << a.text;
        else if (n == QLatin1String("WM/AlbumArtist"))
            m.albumArtists << a.text;
        else if (n == QLatin1String("WM/Composer"))
            m.composers << a.text;
        // TagLib turns a "gnre" into a genre text of its own list; the number wins.
        else if (n == QLatin1String("WM/Genre") && !genreNumbered)
            m.genres << a.text;
        else if (n == QLatin1String("Description") && m.comment.isNull())
            m.comment = a.text;
        else if (n == QLatin1String("WM/Year") && m.year.isNull())
            m.year = a.text;
        else if (n == QLatin1String("WM/Lyrics") && m.lyrics.isNull())
            m.lyrics = a.text;
        else if (n == QLatin1String("WM/TrackNumber") && m.track == 0) {
            // "2/9": the number and the count of tracks.
            m.track = qMax(0, a.text.section(QLatin1Char('/'), 0, 0).trimmed().toInt());
            m.trackTotal = qMax(0, a.text.section(QLatin1Char('/'), 1, 1).trimmed().toInt());
        }
    }
    m.title = FieldValues::join(m.titles);
    m.artist = FieldValues::join(m.artists);
    m.album = FieldValues::join(m.albums);
    m.genreText = FieldValues::join(m.genres);
    m.cover = m.covers.value(0);
}

} // namespace

M4AMetadata readM4AMetadata(const QString &path)
{
    M4AMetadata m;
    // Opened by hand: Qt's open and read try again when interrupted, and a
    // named pipe or a share that never answers waits until its worker is told
    // to give up. Only a regular file is read.
    const int fd = platform::openRegularFile(path);
    // A file that is there but does not open is no file without tags.
    m.readFailed = fd < 0 && platform::openFailedToRead(errno);
    platform::FileReadDevice file(fd);
    if (!file.isOpen())
        return m;
    m.opened = true;
    const int gnre = mp4box::storedGenre(file);
    m.genreNumber = gnre - 1;
    // Given up (a share that stopped answering): the file is not read again.
    if (platform::readCancelled())
        return m;
    // The items through the tag component, which walks the boxes with its own
    // bounded check before TagLib parses them.
    int status = TagStore::Ok;
    m.tags = TagStore::readWhole(path, &status);
    if (status == TagStore::ReadFailed) {
        m.readFailed = true;
        m.tags.reset();
        return m;
    }
    if (m.tags)
        takeRead(m, *m.tags, gnre != 0);
    if (m.lyrics.isEmpty() && !platform::readCancelled())
        m.lyrics = mp4box::appendedLyrics(file);
    return m;
}

QByteArray m4aLyricsBlock(const QString &lyrics)
{
    const QByteArray text = lyrics.toUtf8();
    const quint32 n = quint32(text.size());
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    QByteArray block;
    block.reserve(2072 + text.size());
    block += be32(24 + n) + "\xA9lyr";
    block += be32(16 + n) + "data";
    block += be32(1) + be32(0);
    block += text;
    block += be32(2048) + "free";
    block += QByteArray(2040, '\0');
    return block;
}
