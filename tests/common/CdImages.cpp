/*
 * Lays out a made-up CD in memory and writes it as disc images: BIN with CUE, a TOC with WAV or
 * raw audio, or NRG. The constructor turns the track specs into start sectors and a lead-out, and
 * the writers take positions from these and content from sectors(), which computes the bytes from
 * the sector number, so images of one disc agree. Helpers wrap PCM in a WAV, find the samples in
 * one again, and point an environment variable at a list of drives for as long as an object lives.
 */
#include "common/CdImages.h"

#include <QFile>
#include <cmath>

// A start is the sector after the track's pregap (its INDEX 01). Tracks of 750 sectors without a
// pregap and 300 with one of 150 start at 0 and 900, and the lead-out is 1200.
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

// The result depends on the absolute sector number alone, so reading in pieces gives the same
// bytes as reading at once.
QByteArray CdDiscImage::sectors(int lsn, int count) const
{
    QByteArray out(qint64(count) * SectorBytes, Qt::Uninitialized);
    char *p = out.data();
    for (int s = lsn; s < lsn + count; ++s) {
        // Which track's tone the sector carries (a pregap carries its own track's).
        int track = 0;
        // Runs on without a break: the last track whose pregap begins at or before s wins, and
        // sectors past the lead-out stay with the last track.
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
            // The first track sounds at 220 Hz, the second at 275 Hz, so audio taken from the
            // wrong track shows.
            const double f = 220.0 + 55.0 * track;
            const double v = std::sin(2 * M_PI * f * double(n) / 44100.0);
            // A little of the sector number in the low bits: no two sectors alike.
            const qint16 left = qint16(v * 12000) ^ qint16(s & 0x1f);
            // Left takes the low five bits of the sector number and right the next five: sector 37
            // gives 5 and 1.
            const qint16 right = qint16(v * 9000) ^ qint16((s >> 5) & 0x1f);
            *p++ = char(left & 0xff);
            *p++ = char((left >> 8) & 0xff);
            *p++ = char(right & 0xff);
            *p++ = char((right >> 8) & 0xff);
        }
    }
    return out;
}

// 75 sectors make a second and 4500 a minute: 4650 becomes 01:02:00.
static QString msf(int sectors)
{
    return QStringLiteral("%1:%2:%3")
        .arg(sectors / 4500, 2, 10, QChar('0'))
        .arg(sectors / 75 % 60, 2, 10, QChar('0'))
        .arg(sectors % 75, 2, 10, QChar('0'));
}

// A binBytes of zero or more sets the BIN's final size, while the cue sheet still describes the
// full disc. Negative leaves the BIN as written. Returns the cue's path, or an empty string when
// either file cannot be opened.
QString CdDiscImage::write(const QString &dir, const QString &name, qint64 binBytes) const
{
    QFile bin(dir + '/' + name + ".bin");
    if (!bin.open(QIODevice::WriteOnly))
        return {};
    // Ten seconds at a time, so a long disc is never held in memory whole; 1800 sectors go out as
    // 750, 750 and 300.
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

// What is passed as after follows the samples: the RIFF size counts it, the data chunk's size does
// not, so it must be whole chunks of its own. No pad byte is added after pcm, whose length should
// be even.
QByteArray cdWavFile(const QByteArray &pcm, int channels, const QByteArray &after)
{
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        return b;
    };
    QByteArray fmt = QByteArray::fromHex("0100020044ac000010b1020004001000");
    fmt[2] = char(channels);
    const QByteArray list = QByteArray("INFOISFT") + le32(7) + QByteArray("tester\0", 7);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt;
    // The list is 19 bytes long (8 + 4 + 7). The pad byte its size leaves out puts the data chunk
    // at an even offset, where a chunk walker looks for it.
    body += "LIST" + le32(quint32(list.size())) + list + QByteArray(1, '\0');
    body += "data" + le32(quint32(pcm.size())) + pcm + after;
    return "RIFF" + le32(quint32(body.size())) + body;
}

// The TOC asks for ten minutes from a WAV that holds only the first track, so for a shorter track
// the stated length runs past the samples, towards the large chunk behind them.
QString writeOverlongToc(const QString &dir, const CdDiscImage &disc)
{
    // The size bytes are little-endian 0x200000, which is the 2 MiB of filler; change both
    // together.
    const QByteArray id3 = "id3 " + QByteArray("\x00\x00\x20\x00", 4) + QByteArray(2 << 20, 'T');
    for (const auto &[name, bytes] : {std::pair{"long.wav", cdWavFile(disc.trackBytes(1), 2, id3)},
                                      std::pair{"long.toc", QByteArray("CD_DA\nTRACK AUDIO\nAUDIOFILE \"long.wav\" 0 10:00:00\n")}}) {
        QFile f(dir + '/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
    }
    return dir + "/long.toc";
}

// With WavPerTrack, dataName is the prefix of each track's file name; otherwise it is the full
// name of the one file all tracks share.
QString CdDiscImage::writeToc(const QString &dir, const QString &name, const QString &dataName, TocData data) const
{
    auto writeFile = [&](const QString &file, const QByteArray &bytes) {
        QFile f(dir + '/' + file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QString toc = QStringLiteral("CD_DA\n\n");
    for (int t = 1; t <= trackCount(); ++t) {
        // The TOC written here has no entry for a pregap or a data track, so the disc must have
        // neither.
        Q_ASSERT(!m_tracks[t - 1].data && m_tracks[t - 1].pregap == 0);
        toc += QStringLiteral("// Track %1\nTRACK AUDIO\nNO COPY\n").arg(t);
        if (data == TocData::WavPerTrack) {
            const QString file = QStringLiteral("%1 %2.wav").arg(dataName).arg(t, 2, 10, QChar('0'));
            if (!writeFile(file, cdWavFile(trackBytes(t))))
                return {};
            toc += QStringLiteral("AUDIOFILE \"%1\" 0\n\n").arg(file);
        } else {
            toc += QStringLiteral("%1 \"%2\" %3 %4\n\n")
                       .arg(data == TocData::Wav ? "AUDIOFILE" : "FILE", dataName,
                            t == 1 ? QStringLiteral("0") : msf(start(t)), msf(end(t) - start(t)));
        }
    }
    if (data == TocData::Wav && !writeFile(dataName, cdWavFile(sectors(0, m_leadOut))))
        return {};
    if (data == TocData::Raw) {
        QFile raw(dir + '/' + dataName);
        if (!raw.open(QIODevice::WriteOnly))
            return {};
        constexpr int Chunk = 750;
        for (int at = 0; at < m_leadOut; at += Chunk) {
            QByteArray b = sectors(at, qMin(Chunk, m_leadOut - at));
            // sectors() gives little-endian samples, while a raw file named in a TOC holds them
            // big-endian, so each pair of bytes is swapped.
            for (qsizetype i = 0; i + 1 < b.size(); i += 2)
                std::swap(b[i], b[i + 1]);
            raw.write(b);
        }
    }
    QFile tocFile(dir + '/' + name + ".toc");
    if (!tocFile.open(QIODevice::WriteOnly))
        return {};
    tocFile.write(toc.toUtf8());
    return tocFile.fileName();
}

namespace {
// Appends the low bytes of v, highest first. A negative sector passed as quint32 keeps its two's
// complement form: -150 becomes FF FF FF 6A.
void putBig(QByteArray &b, quint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xff));
}
// id must have at least four characters. The size counts the body alone.
void chunk(QByteArray &chain, const char *id, const QByteArray &body)
{
    chain.append(id, 4);
    putBig(chain, quint64(body.size()), 4);
    chain.append(body);
}
} // namespace

// The file is 150 silent sectors, the disc, the chunk chain, then a trailer giving the chain's
// offset, from which a reader starts. Cue entries hold sector numbers that leave the silence out
// (it starts at -150); the DAOX entries hold byte offsets that include it.
QString CdDiscImage::writeNrg(const QString &dir, const QString &name) const
{
    QFile nrg(dir + '/' + name + ".nrg");
    if (!nrg.open(QIODevice::WriteOnly))
        return {};
    constexpr int Gap = 150;
    nrg.write(QByteArray(qint64(Gap) * SectorBytes, '\0'));
    constexpr int Chunk = 750;
    for (int at = 0; at < m_leadOut; at += Chunk)
        nrg.write(sectors(at, qMin(Chunk, m_leadOut - at)));
    // Must be taken after the last sector and before the chain is written, as the trailer points
    // here.
    const quint64 chainAt = quint64(nrg.pos());

    // Holds for 0 to 99: 12 becomes 0x12. The lead-out's 0xAA is no such number, so cue() passes
    // it through unchanged.
    auto bcd = [](int n) { return char((n / 10) << 4 | (n % 10)); };
    QByteArray cues;
    auto cue = [&](int track, int index, int lsn) {
        cues.append(char(0x01));   // audio
        cues.append(track == 0xAA ? char(0xAA) : bcd(track));
        cues.append(bcd(index));
        cues.append('\0');
        putBig(cues, quint32(lsn), 4);
    };
    cue(0, 0, -Gap);
    cue(1, 0, -Gap);
    for (int t = 1; t <= trackCount(); ++t) {
        Q_ASSERT(!m_tracks[t - 1].data && (t == 1 || m_tracks[t - 1].pregap == 0));
        if (t > 1)
            cue(t, 0, start(t));
        cue(t, 1, start(t));
    }
    cue(0xAA, 1, m_leadOut);

    QByteArray dao(4, '\0');         // the chunk's size, little-endian, unused by readers
    dao.append(QByteArray(13, '\0')); // catalogue number
    dao.append(QByteArray(3, '\0'));
    dao.append(char(1));
    dao.append(char(trackCount()));
    for (int t = 1; t <= trackCount(); ++t) {
        dao.append(QByteArray(10, '\0'));
        putBig(dao, SectorBytes, 4);
        dao.append(QByteArray("\x07\0\0\0", 4)); // the track's mode: audio
        // Index 0 and index 1 share one offset, as no pregap is kept between tracks. A track at
        // sector 0 lies 150 sectors into the file; the last value is the first byte after the
        // track.
        putBig(dao, quint64(start(t) + Gap) * SectorBytes, 8);
        putBig(dao, quint64(start(t) + Gap) * SectorBytes, 8);
        putBig(dao, quint64(end(t) + Gap) * SectorBytes, 8);
    }
    QByteArray chain;
    chunk(chain, "CUEX", cues);
    chunk(chain, "DAOX", dao);
    QByteArray one;
    putBig(one, 1, 4);
    chunk(chain, "SINF", one);
    chunk(chain, "MTYP", one);
    chunk(chain, "END!", {});
    chain.append("NER5", 4);
    putBig(chain, chainAt, 8);
    nrg.write(chain);
    return nrg.fileName();
}

// CDDB counts from two seconds (150 sectors) before the first sector, so a track at 0 is listed at
// 150.
QList<int> CdDiscImage::cddbOffsets() const
{
    QList<int> out;
    for (int s : m_starts)
        out << s + 150;
    return out;
}

// Offsets 150 and 1050 are seconds 2 and 14, whose digits sum to 7. With cddbSeconds() at 18 the
// length is 16, and two tracks give 0x07001002. Needs at least one track, for first().
unsigned CdDiscImage::cddbDiscId() const
{
    int n = 0;
    for (int offset : cddbOffsets())
        for (int sec = offset / 75; sec > 0; sec /= 10)
            n += sec % 10;
    const int t = cddbSeconds() - cddbOffsets().first() / 75;
    return unsigned(n % 0xff) << 24 | unsigned(t) << 8 | unsigned(trackCount());
}

// The old value is read in the initialisers, before it is replaced. The variable belongs to the
// whole process, so nested lists must end in reverse order.
CdDriveList::CdDriveList(const QStringList &paths)
    : m_old(qgetenv("WAVELORN_CD_DRIVES")), m_had(qEnvironmentVariableIsSet("WAVELORN_CD_DRIVES"))
{
    qputenv("WAVELORN_CD_DRIVES", paths.join(';').toLocal8Bit());
}

CdDriveList::~CdDriveList()
{
    // An unset variable is told from an empty one, so each is put back as it was.
    if (m_had)
        qputenv("WAVELORN_CD_DRIVES", m_old);
    else
        qunsetenv("WAVELORN_CD_DRIVES");
}

// Returns an empty array when the file cannot be read, is no RIFF WAVE or has no data chunk. A
// data size larger than the file yields the bytes there are.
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
        // quint8 keeps bytes above 0x7F from turning negative, and the top byte is widened before
        // the shift so that it does not run into an int's sign bit.
        const quint32 size = quint8(all[at + 4]) | quint8(all[at + 5]) << 8 | quint8(all[at + 6]) << 16 |
                             quint32(quint8(all[at + 7])) << 24;
        if (id == "data")
            return all.mid(at + 8, size);
        // Chunks start at even offsets: one of 19 bytes takes 8 + 19 + 1 = 28.
        at += 8 + size + (size & 1);
    }
    return {};
}
