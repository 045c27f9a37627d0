/*
 * Builds ID3v1, ID3v2 and Lyrics3 tags and filler audio byte by byte, so tests know exactly what a
 * file holds. Calls nest from the inside out: text() wraps its value for frame(), the joined
 * frames go to tag(), and the result is put in front of mpegFrames() and written to disk. Lengths
 * are computed at each level from the bytes given, so content must be final before it is wrapped.
 * The builders do not check ids or ranges.
 */
#include "TagFixtures.h"
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

namespace fx {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

QByteArray be32(quint32 v) { return bytes({int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }

// Seven bits go in each byte, so no byte reaches 0x80: 257 becomes 00 00 02 01. Values need to
// stay below 2^28, as higher bits are dropped.
QByteArray syncsafe(quint32 v) { return bytes({int(v >> 21 & 0x7F), int(v >> 14 & 0x7F), int(v >> 7 & 0x7F), int(v & 0x7F)}); }

QByteArray mpegFrames(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        QByteArray f = bytes({0xFF, 0xFB, 0x90, 0x00});
        f.resize(417, '\0');
        // The frame number enters the value, so neighbouring frames differ and a lost or moved one
        // changes the hash. The mask keeps these bytes below 0x80, so none looks like the FF of a
        // frame header.
        for (int k = 40; k < 417; k += 7) f[k] = char((i * 31 + k) & 0x7F);
        out += f;
    }
    return out;
}

// The size counts the body alone. A body of 200 bytes is 00 00 C8 in 2.2, 00 00 00 C8 in 2.3 and
// 00 00 01 48 in 2.4. Version 2.2 has no flag bytes, so both flags are ignored there.
QByteArray frame(int major, const QByteArray &id, const QByteArray &body, quint8 statusFlags, quint8 formatFlags)
{
    const quint32 n = quint32(body.size());
    if (major <= 2)
        return id + bytes({int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}) + body;
    return id + (major >= 4 ? syncsafe(n) : be32(n)) + bytes({statusFlags, formatFlags}) + body;
}

QByteArray text(int major, const QByteArray &id, const QByteArray &latin1)
{
    return frame(major, id, QByteArray(1, '\0') + latin1);
}

// The size covers frames and padding but not the ten-byte header. An extended header has to be
// passed in as part of frames to be counted.
QByteArray tag(int major, const QByteArray &frames, int padding, quint8 flags)
{
    return QByteArray("ID3") + bytes({major, 0, flags}) + syncsafe(quint32(frames.size() + padding)) + frames
           + QByteArray(padding, '\0');
}

QList<FlaggedTag> flaggedTags()
{
    auto frames = [](int major) {
        return text(major, "TIT2", "Flagged Title") + text(major, "TPE1", "Flagged Artist") + text(major, "TRCK", "4/9") +
               text(major, major == 4 ? "TDRC" : "TYER", "1998") + text(major, "TCON", "Jazz") +
               frame(major, "PRIV", QByteArray("owner.one", 10) + bytes({0, 1, 2, 0xFF})) +
               frame(major, "PRIV", QByteArray("owner.two", 10) + bytes({9, 8, 7}));
    };
    // The 2.3 size field leaves out its own four bytes, so 6 describes these six zeros; the 2.4
    // one includes them, so 6 is the field plus two bytes. The size 4096 exceeds the whole tag,
    // which leaves no frames to find.
    const QByteArray none(6, '\0');
    return {
        {"2.3, flag without extended header", tag(3, frames(3), 64, 0x40), true},
        {"2.4, flag without extended header", tag(4, frames(4), 64, 0x40), true},
        {"2.3, extended header", tag(3, be32(6) + none + frames(3), 64, 0x40), true},
        {"2.3, extended header with CRC", tag(3, be32(10) + bytes({0x80, 0, 0, 0, 0, 64, 1, 2, 3, 4}) + frames(3), 64, 0x40), true},
        {"2.4, extended header", tag(4, syncsafe(6) + bytes({1, 0}) + frames(4), 64, 0x40), true},
        {"2.3, extended header past the tag", tag(3, be32(4096) + none + frames(3), 64, 0x40), false},
        {"2.4, extended header past the tag", tag(4, syncsafe(4096) + bytes({1, 0}) + frames(4), 64, 0x40), false},
    };
}

QByteArray v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album, const QByteArray &year,
              const QByteArray &comment, int track, int genre)
{
    // Cuts long values as well as filling short ones, which keeps the tag at 128 bytes.
    auto pad = [](QByteArray b, int w) { b.resize(w, '\0'); return b; };
    QByteArray t = "TAG" + pad(title, 30) + pad(artist, 30) + pad(album, 30) + pad(year, 4);
    if (track >= 0)
        t += pad(comment, 28) + bytes({0, track});
    else
        t += pad(comment, 30);
    return t + bytes({genre});
}

QByteArray lyrics3v2(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray block = "LYRICSBEGIN";
    // The width is a minimum, so a value of 100000 bytes or more would break the five-digit field.
    // For one field IND with 11, the block is 21 bytes and its size reads 000021.
    for (const auto &[id, value] : fields)
        block += id + QByteArray::number(value.size()).rightJustified(5, '0') + value;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sha1(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex(); }

QString mutagenPython()
{
    // The search runs once per process and its result is kept, an empty one included. A candidate
    // that does not start, takes over 20 seconds or cannot import mutagen is passed over for the
    // next.
    static const QString found = [] {
        for (const QString &py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(py, {QStringLiteral("-c"), QStringLiteral("import mutagen")});
            if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return py;
        }
        return QString();
    }();
    return found;
}

} // namespace fx
