#pragma once
// WAV files made byte by byte for the burner tests: CD audio or any other
// format, a LIST chunk first, or a data size that claims more than is there.
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace cdwav {

inline QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
inline QByteArray le16(quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); }

struct Spec {
    int rate = 44100, channels = 2, bits = 16, tag = 1;
    bool listFirst = false;    // a LIST chunk before "fmt "
    qint64 claimedData = -1;   // a data size other than the real one (a cut file)
};

inline QByteArray wav(const QByteArray &pcm, const Spec &s = {})
{
    QByteArray body = "WAVE";
    if (s.listFirst) {
        const QByteArray info("INFOINAM\x05\0\0\0Song\0", 17); // odd-sized: a pad byte follows
        body += "LIST" + le32(quint32(info.size())) + info + '\0';
    }
    const int align = s.channels * s.bits / 8;
    body += "fmt " + le32(16) + le16(quint16(s.tag)) + le16(quint16(s.channels)) + le32(quint32(s.rate)) +
            le32(quint32(s.rate * align)) + le16(quint16(align)) + le16(quint16(s.bits));
    body += "data" + le32(quint32(s.claimedData >= 0 ? s.claimedData : pcm.size())) + pcm;
    return "RIFF" + le32(quint32(body.size())) + body;
}

// The 44 bytes before the samples of a plain CD WAV holding dataBytes of them.
inline QByteArray header(qint64 dataBytes) { return wav({}).left(40) + le32(quint32(dataBytes)); }

// Samples no two tracks share, so a track out of place shows.
inline QByteArray pcm(qint64 bytes, quint32 seed)
{
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qint64 i = 0; i < bytes; ++i)
        b[i] = char(g.generate() & 0xff);
    return b;
}

// A track as the disc holds it: padded with silence to 4 s, then to whole sectors.
inline QByteArray onDisc(const QByteArray &pcm)
{
    qint64 n = qMax<qint64>(pcm.size(), 4LL * 176400);
    n = (n + 2351) / 2352 * 2352;
    return pcm + QByteArray(n - pcm.size(), '\0');
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of the given size that takes no room: only its length is looked at.
inline bool sparseFile(const QString &path, qint64 size, const QByteArray &head = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(size);
}

} // namespace cdwav
