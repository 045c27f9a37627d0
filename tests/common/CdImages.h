#pragma once
// Disc images for the CD tests: BIN/CUE pairs of synthesised audio, every track its own
// tone and every sector different, with pregaps (INDEX 00) and data tracks where asked.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct CdTrackSpec {
    int sectors = 0;   // from INDEX 01 to the next track's INDEX 00 (or the end)
    int pregap = 0;    // sectors of INDEX 00 before this track's INDEX 01
    bool data = false; // MODE1/2352
};

class CdDiscImage {
public:
    static constexpr int SectorBytes = 2352;
    explicit CdDiscImage(QList<CdTrackSpec> tracks);
    // count audio tracks of the given length in seconds
    static CdDiscImage audio(int count, int seconds);

    int trackCount() const { return int(m_tracks.size()); }
    bool isData(int track) const { return m_tracks[track - 1].data; }
    int start(int track) const { return m_starts[track - 1]; }   // LSN of INDEX 01
    // Where the track's audio ends as a CD reader sees it: the next track's INDEX 01.
    int end(int track) const { return track < trackCount() ? start(track + 1) : leadOut(); }
    int leadOut() const { return m_leadOut; }

    QByteArray sectors(int lsn, int count) const;
    QByteArray trackBytes(int track) const { return sectors(start(track), end(track) - start(track)); }
    // Writes dir/name.bin and dir/name.cue; returns the cue's path. binBytes >= 0 cuts
    // the bin to that many bytes (a bin shorter than its cue).
    QString write(const QString &dir, const QString &name, qint64 binBytes = -1) const;
    // How a cdrdao image holds its samples: one raw file of big-endian samples (as
    // cdrdao writes them), one WAV file, or one WAV file per track.
    enum class TocData { Raw, Wav, WavPerTrack };
    // A cdrdao image of the audio tracks (no pregaps): dir/name.toc naming its data
    // file dataName relative to the TOC (per track: dataName, " 01.wav" ...). Its WAV
    // files carry a chunk before their samples, which therefore do not start at byte 44.
    QString writeToc(const QString &dir, const QString &name, const QString &dataName, TocData data = TocData::Raw) const;
    // A Nero disc-at-once image (NER5 footer, CUEX and DAOX tables) of the audio tracks:
    // dir/name.nrg, the 150-sector lead-in gap stored before the first track.
    QString writeNrg(const QString &dir, const QString &name) const;

    // The CD database's view, computed here by the published formula: frame offsets
    // (LSN + 150), the playing length in seconds, the disc id.
    QList<int> cddbOffsets() const;
    int cddbSeconds() const { return (m_leadOut + 150) / 75; }
    unsigned cddbDiscId() const;
    QString cddbDiscIdText() const { return QStringLiteral("%1").arg(cddbDiscId(), 8, 16, QChar('0')); }

private:
    QList<CdTrackSpec> m_tracks;
    QList<int> m_starts;
    int m_leadOut = 0;
};

// WAVELORN_CD_DRIVES for the life of the object (the earlier value comes back after).
class CdDriveList {
public:
    explicit CdDriveList(const QStringList &paths);
    ~CdDriveList();

private:
    QByteArray m_old;
    bool m_had;
};

// A 44100 Hz 16-bit WAV file of pcm whose samples follow a LIST chunk of odd length
// (and its pad byte), so they do not start at byte 44. The rate fields are left as
// for stereo whatever channels says. after: chunks that follow the samples.
QByteArray cdWavFile(const QByteArray &pcm, int channels = 2, const QByteArray &after = {});

// A cdrdao TOC dir/long.toc asking for ten minutes of dir/long.wav, which holds the
// disc's first track and then a 2 MB tag chunk; the TOC's path.
QString writeOverlongToc(const QString &dir, const CdDiscImage &disc);

// The data chunk of a WAV file (empty when it has none).
QByteArray wavData(const QString &path);
