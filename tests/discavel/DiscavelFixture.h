#pragma once
// Stand-ins for Discavel's tests: a disc of synthesised audio (as a table, as sector
// bytes and as a BIN/CUE image), a fake MMC drive behind the SCSI pass-through seam,
// and an encoder that records what a rip hands it.
#include "discavel/encoders/EncoderFactory.h"
#include "platform/ScsiDevice.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <map>

#include <ostream>

class cDiscavel;

// Readable texts in failed expectations.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct TrackSpec {
    qint32 sectors = 0;
    bool data = false;
};

class CdImage {
public:
    static constexpr int SectorBytes = 2352;
    explicit CdImage(QList<TrackSpec> tracks, qint32 firstStart = 0);

    int trackCount() const { return int(m_tracks.size()); }
    qint32 start(int track) const { return m_starts[track - 1]; }
    qint32 sectors(int track) const { return m_tracks[track - 1].sectors; }
    bool isData(int track) const { return m_tracks[track - 1].data; }
    qint32 leadOut() const { return m_starts.last() + m_tracks.last().sectors; }

    // The bytes of sector lba: different in every sector, the same every time.
    static void fillSector(qint32 lba, quint8 *out);
    QByteArray sectorsBytes(qint32 lba, qint32 count) const;
    QByteArray trackBytes(int track) const { return sectorsBytes(start(track), sectors(track)); }
    // The READ TOC answer (format 0, addresses as LBA).
    QByteArray readToc() const;
    // Writes <name>.bin and <name>.cue into dir; returns the .cue path. binSectors < 0
    // writes the whole disc, else only that many sectors (a cue promising more).
    QString write(const QString &dir, const QString &name, qint32 binSectors = -1) const;

private:
    QList<TrackSpec> m_tracks;
    QList<qint32> m_starts;
};

// One fake drive: answers INQUIRY, READ TOC, READ CD and START STOP UNIT from its disc,
// records each command block and fails on request.
struct FakeDrive {
    QString path;
    const CdImage *disc = nullptr; // none: no medium (02/3A/00)
    QList<QByteArray> commands;
    QSet<qint32> badSectors;       // READ CD covering one: medium error 03/11/00
    QSet<qint32> recoveredSectors; // READ CD covering one: recovered error 01/17/00, data good
    bool shortTransfer = false;    // READ CD moves one sector less
    bool timeout = false;          // every command times out
    bool inquiryFails = false;
    int delayMs = 0;               // READ CD takes this long
    QByteArray tocAnswer;          // when set, the READ TOC answer as it stands
    bool trayOpen = false;

    QList<QByteArray> commandsOf(quint8 opcode) const;
};

// Installs itself as the pass-through opener while it lives.
class FakeMmc {
public:
    FakeMmc();
    ~FakeMmc();
    FakeDrive &add(const QString &path, const CdImage *disc);

private:
    std::list<FakeDrive> m_drives;
};

// WAVELORN_CD_DRIVES for the life of the object.
class DriveList {
public:
    explicit DriveList(const QStringList &paths);
    ~DriveList();
};

struct EncoderLog {
    // what happened
    QList<discavel::EncoderSettings> settings;
    QStringList tags; // at each Init: title|album|artist|year|genre|comment|track
    QString file;
    QList<int> pcmFormat; // rate, channels, bits of the last Init
    QByteArray data;
    QList<qint32> blocks;
    int inits = 0, deinits = 0, aborts = 0;
    // how it behaves
    qint32 blockSize = 16384;
    qint32 initStatus = 0;
    qint32 deinitStatus = 0;
    int refuseBlock = 0;      // the n-th block (from 1) gets status 4
    bool refuseLast = false;  // a block shorter than blockSize gets status 4
    bool acceptSettings = true;
    discavel::EncoderSettings current;
    QStringList codecs;
    std::function<void(int block)> onEncode;
};

// Makes recording encoders for the formats given (null for the others) while it lives.
class RecordingEncoders {
public:
    explicit RecordingEncoders(QList<discavel::EncoderKind> kinds = {discavel::EncoderKind::WAV, discavel::EncoderKind::MP3,
                                                                     discavel::EncoderKind::WMA, discavel::EncoderKind::OGG,
                                                                     discavel::EncoderKind::APE});
    ~RecordingEncoders();
    EncoderLog &log(discavel::EncoderKind kind) { return m_logs[kind]; }

private:
    std::map<discavel::EncoderKind, EncoderLog> m_logs;
};

// The events of one control as text: "Progress 12", "Done", "Stoped", "Error 3 Could not open: ...".
class EventLog {
public:
    explicit EventLog(cDiscavel &control);
    QStringList events;
    bool ended() const;
    // Runs the event loop until the rip's last event (false after timeoutMs).
    bool waitEnd(int timeoutMs = 20000) const;
    // Forgets the events so far, starts a rip and waits for its end.
    bool rip(cDiscavel &control, int timeoutMs = 20000);
    QStringList withoutProgress() const;
    int progressCount() const;
};
