#include "common/CdImages.h"

#include <QFile>
#include <cmath>

CdDiscImage::CdDiscImage(QList<CdTrackSpec> tracks) : m_tracks(std::move(tracks))
{
    int at = 0;
    for (const CdTrackSpec &t : m_tracks) {
        at += t.pregap;
        m_starts << at;
        at += t.sectors;
    }
    m_leadOut = at;
}

CdDiscImage CdDiscImage::audio(int count, int seconds)
{
    QList<CdTrackSpec> tracks;
    for (int i = 0; i < count; ++i)
        tracks << CdTrackSpec{seconds * 75};
    return CdDiscImage(tracks);
}

QByteArray CdDiscImage::sectors(int lsn, int count) const
{
    QByteArray out(qint64(count) * SectorBytes, Qt::Uninitialized);
    char *p = out.data();
    for (int s = lsn; s < lsn + count; ++s) {
        // Which track's tone the sector carries (a pregap carries its own track's).
        int track = 0;
        for (int t = 0; t < trackCount(); ++t)
            if (s >= m_starts[t] - m_tracks[t].pregap)
                track = t;
        const bool data = m_tracks[track].data;
        for (int i = 0; i < SectorBytes / 4; ++i) {
            const qint64 n = qint64(s) * (SectorBytes / 4) + i;
            if (data) {
                for (int b = 0; b < 4; ++b)
                    *p++ = char((n * 7 + b * 31 + s) & 0xff);
                continue;
            }
            const double f = 220.0 + 55.0 * track;
            const double v = std::sin(2 * M_PI * f * double(n) / 44100.0);
            // A little of the sector number in the low bits: no two sectors alike.
            const qint16 left = qint16(v * 12000) ^ qint16(s & 0x1f);
            const qint16 right = qint16(v * 9000) ^ qint16((s >> 5) & 0x1f);
            *p++ = char(left & 0xff);
            *p++ = char((left >> 8) & 0xff);
            *p++ = char(right & 0xff);
            *p++ = char((right >> 8) & 0xff);
        }
    }
    return out;
}

static QString msf(int sectors)
{
    return QStringLiteral("%1:%2:%3")
        .arg(sectors / 4500, 2, 10, QChar('0'))
        .arg(sectors / 75 % 60, 2, 10, QChar('0'))
        .arg(sectors % 75, 2, 10, QChar('0'));
}

QString CdDiscImage::write(const QString &dir, const QString &name, qint64 binBytes) const
{
    QFile bin(dir + '/' + name + ".bin");
    if (!bin.open(QIODevice::WriteOnly))
        return {};
    constexpr int Chunk = 750;
    for (int at = 0; at < m_leadOut; at += Chunk)
        bin.write(sectors(at, qMin(Chunk, m_leadOut - at)));
    if (binBytes >= 0)
        bin.resize(binBytes);
    bin.close();
    QString cue = QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
    for (int t = 1; t <= trackCount(); ++t) {
        const CdTrackSpec &spec = m_tracks[t - 1];
        cue += QStringLiteral("  TRACK %1 %2\n").arg(t, 2, 10, QChar('0')).arg(spec.data ? "MODE1/2352" : "AUDIO");
        if (spec.pregap > 0)
            cue += QStringLiteral("    INDEX 00 %1\n").arg(msf(start(t) - spec.pregap));
        cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(start(t)));
    }
    QFile cueFile(dir + '/' + name + ".cue");
    if (!cueFile.open(QIODevice::WriteOnly))
        return {};
    cueFile.write(cue.toUtf8());
    return cueFile.fileName();
}

QList<int> CdDiscImage::cddbOffsets() const
{
    QList<int> out;
    for (int s : m_starts)
        out << s + 150;
    return out;
}

unsigned CdDiscImage::cddbDiscId() const
{
    int n = 0;
    for (int offset : cddbOffsets())
        for (int sec = offset / 75; sec > 0; sec /= 10)
            n += sec % 10;
    const int t = cddbSeconds() - cddbOffsets().first() / 75;
    return unsigned(n % 0xff) << 24 | unsigned(t) << 8 | unsigned(trackCount());
}

CdDriveList::CdDriveList(const QStringList &paths)
    : m_old(qgetenv("WAVELORN_CD_DRIVES")), m_had(qEnvironmentVariableIsSet("WAVELORN_CD_DRIVES"))
{
    qputenv("WAVELORN_CD_DRIVES", paths.join(';').toLocal8Bit());
}

CdDriveList::~CdDriveList()
{
    if (m_had)
        qputenv("WAVELORN_CD_DRIVES", m_old);
    else
        qunsetenv("WAVELORN_CD_DRIVES");
}

QByteArray wavData(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return {};
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = quint8(all[at + 4]) | quint8(all[at + 5]) << 8 | quint8(all[at + 6]) << 16 |
                             quint32(quint8(all[at + 7])) << 24;
        if (id == "data")
            return all.mid(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}
