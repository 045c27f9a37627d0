// The recorder's CD side: drives, tables of contents, ripping and the CD database.
#include "recorder/SoundRecorder.h"
#include "recorder/RecorderSound.h"
#include "recorder/CdRipJob.h"

#include <QFileInfo>
#include <QTimer>

namespace {
constexpr int FirstRetryMs = 1000;
constexpr int LongestRetryMs = 60000;
} // namespace

// Gives the drive at a position in the list, reading the list on first use, or null outside it.
// The pointer leads into m_drives and must not be kept past the next CDDriveCount, which replaces
// the list.
const platform::CdDrive *SoundRecorder::drive(int nDrive)
{
    if (!m_drivesRead)
        CDDriveCount();
    return nDrive >= 0 && nDrive < m_drives.size() ? &m_drives[nDrive] : nullptr;
}

int SoundRecorder::CDDriveCount()
{
    m_drives = platform::cdDrives();
    m_drivesRead = true;
    // The tables are stored by list position, and a position may mean another drive after the list
    // has been read again.
    m_tocs.clear();
    m_tocErrors.clear();
    return int(m_drives.size());
}

QString SoundRecorder::CDDriveName(int nDrive)
{
    const platform::CdDrive *d = drive(nDrive);
    if (!d)
        return {};
    QString what = d->image ? QFileInfo(d->path).fileName() : cdDeviceModel(d->path);
    // A drive that gives no model is shown by its path instead.
    if (what.isEmpty())
        what = d->path;
    return QString(d->letter) + QStringLiteral(": ") + what;
}

int SoundRecorder::CDDriveStatus(int nDrive)
{
    const platform::CdDrive *d = drive(nDrive);
    if (!d)
        return StatusUnknown;
    switch (cdMedium(d->path, d->image)) {
    case CdMedium::Loaded:
        return StatusDiscLoaded;
    case CdMedium::NoDisc:
        // The table goes with the disc, so the next disc is not answered with the old one's
        // tracks.
        m_tocs.remove(nDrive);
        m_tocErrors.remove(nDrive);
        return StatusNoDisc;
    case CdMedium::Unknown:
        // An unclear answer says nothing about a change of disc, so the cached table stays.
        break;
    }
    return StatusUnknown;
}

int SoundRecorder::CDTrackCount(int nDrive)
{
    const platform::CdDrive *d = drive(nDrive);
    if (!d)
        return 0;
    CdToc toc;
    QString why;
    // An image that is not there is a drive without a disc: nothing to explain.
    if (d->image && cdMedium(d->path, true) == CdMedium::NoDisc) {
        m_tocs.remove(nDrive);
        m_tocErrors.remove(nDrive);
        return DriveNotReady;
    }
    if (!readCdToc(d->path, d->image, toc, &why)) {
        // A failed read drops the earlier table too, so cachedToc cannot hand out a disc that no
        // longer reads.
        m_tocs.remove(nDrive);
        m_tocErrors.insert(nDrive, why);
        return DriveNotReady;
    }
    m_tocErrors.remove(nDrive);
    m_tocs.insert(nDrive, toc);
    return int(toc.tracks.size());
}

// Gives the table read last and goes to the disc only when there is none. Both DriveNotReady,
// which is negative, and 0 for a missing drive end as null. The pointer leads into m_tocs, so use
// it before anything changes that table.
const CdToc *SoundRecorder::cachedToc(int nDrive)
{
    if (!m_tocs.contains(nDrive) && CDTrackCount(nDrive) <= 0)
        return nullptr;
    return &m_tocs[nDrive];
}

CdToc SoundRecorder::tableOfContents(int nDrive)
{
    const CdToc *toc = cachedToc(nDrive);
    return toc ? *toc : CdToc();
}

int SoundRecorder::CDTrackLength(int nDrive, int nTrack)
{
    const CdToc *toc = cachedToc(nDrive);
    // nTrack is the position in the table counted from 1, hence the - 1 in the index below.
    if (!toc || nTrack < 1 || nTrack > toc->tracks.size())
        return 0;
    const CdTocTrack &t = toc->tracks[nTrack - 1];
    // A CD holds 75 sectors to the second: 1000 sectors give 13 s, the rest dropped, and 40
    // sectors would give 0 but are raised to 1, since 0 means there is no playable track.
    return t.audio && t.sectors > 0 ? qMax(1, t.sectors / 75) : 0;
}

QString SoundRecorder::FormatTime(qint64 nMilliseconds, int, int option2) const
{
    if (option2 == 1) return RecorderSound::timeText(nMilliseconds);
    // Negative times count as 0 and part seconds are dropped: 61999 ms is 61 s, shown as "01:01".
    // The minutes are padded to two digits but not cut, so 6000000 ms is "100:00".
    const qint64 seconds = qMax<qint64>(0, nMilliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

void SoundRecorder::SetCDOption(int option)
{
    m_paranoia = option == 1;
}

// --- ripping

int SoundRecorder::RipTrackToWav(int nDrive, int nTrack, const QString &strDestinationPath)
{
    if (m_ripping)
        return 1;
    m_ripping = true;
    // A new flag for each rip: clearing the old one instead would revive a cancelled rip that
    // still holds it.
    m_ripAbort = std::make_shared<std::atomic<bool>>(false);
    // The number travels with what this rip posts, so finishRip and the progress report can tell
    // it from an earlier rip's.
    const int generation = ++m_ripGeneration;

    CdRipRequest request;
    QString refusal;
    const platform::CdDrive *d = drive(nDrive);
    const CdToc *toc = d ? cachedToc(nDrive) : nullptr;
    // The table is read afresh: the disc may have changed since the list was filled.
    if (d && CDTrackCount(nDrive) > 0)
        toc = &m_tocs[nDrive];
    if (!d)
        refusal = QStringLiteral("There is no CD drive %1").arg(nDrive);
    else if (!toc)
        refusal = QStringLiteral("Drive %1 holds no readable disc").arg(d->letter);
    else if (nTrack < 1 || nTrack > toc->tracks.size())
        refusal = QStringLiteral("The disc has no track %1").arg(nTrack);
    else if (!toc->tracks[nTrack - 1].audio)
        refusal = QStringLiteral("Track %1 is a data track").arg(nTrack);
    else if (toc->tracks[nTrack - 1].sectors <= 0)
        refusal = QStringLiteral("Track %1 cannot be read: the disc ends before it").arg(nTrack);
    else if (strDestinationPath.isEmpty())
        refusal = QStringLiteral("No file name for track %1").arg(nTrack);
    // Refusals made before any reading count as a failed open; only a track cut short by the end
    // of the disc is reported as a failed read.
    int refusalCode = CdRipOutcome::OpenFailed;
    if (refusal.isEmpty() && toc->tracks[nTrack - 1].cut) {
        refusal = QStringLiteral("Could not read track %1 completely: the disc ends at sector %2").arg(nTrack).arg(toc->leadOut);
        refusalCode = CdRipOutcome::ReadFailed;
    }
    if (!refusal.isEmpty()) {
        // A refusal takes the same way out as a finished rip, and queued, so the caller has its 0
        // before TrackRipped arrives. m_ripping stays true until then, and another request
        // meanwhile gets 1.
        QMetaObject::invokeMethod(this, [=, this]() { finishRip(generation, nDrive, nTrack, refusalCode, refusal); },
                                  Qt::QueuedConnection);
        return 0;
    }
    const CdTocTrack &t = toc->tracks[nTrack - 1];
    request.source = d->path;
    request.image = d->image;
    request.track = t.number;
    request.start = t.start;
    request.sectors = t.sectors;
    request.destination = strDestinationPath;
    request.paranoia = m_paranoia;
    request.retries = ripRetries;
    request.beforeRead = ripSectorHook;
    // The rip works on its own copies and reaches the recorder only through what it posts.
    const auto abort = m_ripAbort;
    // Filled on the rip's thread and read by finishRip's caller; shared ownership keeps it alive
    // for whichever of them lets go last.
    auto outcome = std::make_shared<CdRipOutcome>();
    m_rip.start(
        this,
        [=, this](const platform::Worker &w) {
            *outcome = ripCdTrack(request, *abort, [=, this, &w](int percent) {
                w.post([=, this]() {
                    // Progress already posted can arrive after a cancel or after the end. Checking
                    // here keeps it from following CancelRip or TrackRipped.
                    if (generation == m_ripGeneration && m_ripping && !*abort)
                        emit RipProgress(nDrive, nTrack, percent);
                });
            });
        },
        [=, this]() { finishRip(generation, nDrive, nTrack, outcome->code, outcome->text); });
    return 0;
}

void SoundRecorder::finishRip(int generation, int nDrive, int nTrack, int code, const QString &text)
{
    if (generation != m_ripGeneration || !m_ripping)
        return;
    // Cleared before the signal, so a TrackRipped handler can ask for the next track and not be
    // told that a rip is running.
    m_ripping = false;
    m_ripResult = code;
    m_ripError = text;
    emit TrackRipped(nDrive, nTrack, code);
}

void SoundRecorder::CancelRip()
{
    // This only raises the flag. The rip ends by itself and reports through finishRip, and
    // m_ripping stays true until it has.
    if (m_ripping && m_ripAbort)
        *m_ripAbort = true;
}

// --- CD database

void SoundRecorder::setCDDBServer(const CddbServer &server)
{
    m_server = server;
    // Readiness, the failure count with its wait, and the entries all belong to the previous
    // server, so the next CDDBConnect may try at once.
    m_cddbReady = false;
    m_connectFailures = 0;
    m_nextAttempt = QDeadlineTimer();
    m_entries.clear();
    // An attempt at the old server ends as a failure, which the new one is not charged with.
    if (m_probing) {
        m_probing = false;
        // The timer exists here: m_probing is set only in CDDBConnect, which creates the timer
        // before it returns.
        m_probeLimit->stop();
        m_probe.cancel();
        // Emitted directly, because connectEnded would count a failure and start a wait.
        QMetaObject::invokeMethod(this, [this]() { emit CDDBConnectDone(0); }, Qt::QueuedConnection);
    }
}

qint64 SoundRecorder::cddbRetryDelayMs() const
{
    return m_connectFailures == 0 ? 0 : qMax<qint64>(0, m_nextAttempt.remainingTime());
}

qint64 SoundRecorder::connectRetryMs(int failures)
{
    // The wait doubles: 1, 2 and 3 failures give 1000, 2000 and 4000 ms, the sixth 32000, and the
    // seventh would give 64000 and is held at 60000. Limiting the shift to 16 keeps the product
    // far inside 64 bits however long the row of failures grows.
    return failures <= 0 ? 0 : qMin<qint64>(LongestRetryMs, qint64(FirstRetryMs) << qMin(failures - 1, 16));
}

void SoundRecorder::CDDBConnect()
{
    // A server that has answered is not asked again until a lookup fails or the server is changed.
    // The signal is still queued, so it never arrives inside this call.
    if (m_cddbReady) {
        QMetaObject::invokeMethod(this, [this]() { emit CDDBConnectDone(1); }, Qt::QueuedConnection);
        return;
    }
    if (m_probing || (m_connectFailures > 0 && !m_nextAttempt.hasExpired()))
        return; // one attempt at a time, and none while waiting after a failure
    // With no host there is nothing to try, but it counts as a failure, so the waits grow in this
    // case too.
    if (m_server.host.isEmpty()) {
        QMetaObject::invokeMethod(this, [this]() { connectEnded(false); }, Qt::QueuedConnection);
        return;
    }
    // A blocking look-up and connect on a worker, given up when the time is over.
    const CddbServer server = m_server;
    auto ok = std::make_shared<bool>(false);
    m_probing = true;
    m_probe.start(
        this, [server, ok](const platform::Worker &w) { *ok = cddbServerAnswers(server, w.cancelFlag()); },
        [this, ok]() { probeEnded(*ok); });
    if (!m_probeLimit) {
        m_probeLimit = new QTimer(this);
        m_probeLimit->setSingleShot(true);
        connect(m_probeLimit, &QTimer::timeout, this, [this]() { probeEnded(false); });
    }
    // One timer serves every attempt, and start sets it going afresh. A timeout of 0 or less is
    // taken as one second.
    m_probeLimit->start(qMax(1, m_server.timeoutSeconds) * 1000);
}

// Both the worker's answer and the time limit come here. The first clears m_probing, stops the
// timer and lets go of the worker, so the other finds nothing to end and one attempt gives one
// CDDBConnectDone.
void SoundRecorder::probeEnded(bool ok)
{
    if (!m_probing)
        return;
    m_probing = false;
    m_probeLimit->stop();
    m_probe.cancel();
    connectEnded(ok);
}

void SoundRecorder::connectEnded(bool ok)
{
    m_cddbReady = ok;
    if (ok) {
        m_connectFailures = 0;
    } else {
        ++m_connectFailures;
        // Counted from the failure and after the increment, so the first failure waits one second,
        // not zero.
        m_nextAttempt = QDeadlineTimer(connectRetryMs(m_connectFailures));
    }
    emit CDDBConnectDone(ok ? 1 : 0);
}

void SoundRecorder::CDDBQuery(int nDrive, int)
{
    if (m_querying) {
        // There is one slot: if drives 0, 1 and 2 are asked for while a lookup runs, only drive 2
        // is looked up after it.
        m_pendingQuery = nDrive; // asked again while one runs: look up once more after it
        return;
    }
    startQuery(nDrive);
}

void SoundRecorder::startQuery(int nDrive)
{
    m_querying = true;
    // Dropped at the start, so that CDDBDiscInfo and CDDBTrackTitle give empty texts during the
    // lookup and not those of the disc before.
    m_entries.remove(nDrive);
    const platform::CdDrive *d = drive(nDrive);
    CdToc toc;
    // Without a drive or a readable disc the lookup still runs, with an empty table, so
    // finishQuery ends this request like the others and CDDBQueryDone follows.
    if (d && CDTrackCount(nDrive) > 0)
        toc = m_tocs[nDrive];
    const CddbServer server = m_server;
    auto entry = std::make_shared<CddbEntry>();
    m_cddb.start(
        this, [server, toc, entry](const platform::Worker &) { *entry = cddbLookup(server, toc); },
        [this, nDrive, entry]() { finishQuery(nDrive, *entry); });
}

void SoundRecorder::finishQuery(int nDrive, const CddbEntry &entry)
{
    // Cleared before the signal, so a handler that asks again starts a lookup at once and does not
    // land in the pending slot.
    m_querying = false;
    if (entry.status == CddbEntry::Found)
        m_entries.insert(nDrive, entry);
    else if (entry.status == CddbEntry::Failed)
        m_cddbReady = false; // the next connect asks the server again
    // The entry and the error text exclude each other: a found disc clears the text, anything else
    // replaces it. A disc the server does not know leaves m_cddbReady alone, since the server did
    // answer.
    if (entry.status == CddbEntry::Found)
        m_cddbErrors.remove(nDrive);
    else
        m_cddbErrors.insert(nDrive, entry.status == CddbEntry::NoMatch ? QStringLiteral("The CD database does not know this disc")
                                                                       : entry.error);
    emit CDDBQueryDone(nDrive, entry.status == CddbEntry::Found ? 1 : 0);
    // The CDDBQueryDone handler may have started a lookup itself. The pending request then waits
    // for that one to finish.
    if (m_pendingQuery >= 0 && !m_querying) {
        const int next = m_pendingQuery;
        m_pendingQuery = -1;
        startQuery(next);
    }
}

QString SoundRecorder::CDDBDiscInfo(int nDrive, int nField) const
{
    const auto it = m_entries.constFind(nDrive);
    if (it == m_entries.constEnd())
        return {};
    switch (nField) {
    case 0:
        return it->album;
    case 1:
        return it->artist;
    case 2:
        return it->year;
    case 3:
        return it->genre;
    default:
        return {};
    }
}

QString SoundRecorder::CDDBTrackTitle(int nDrive, int nTrack) const
{
    const auto it = m_entries.constFind(nDrive);
    // An entry may hold fewer titles than the disc has tracks; those beyond it have an empty
    // title, as does a drive with no entry.
    if (it == m_entries.constEnd() || nTrack < 1 || nTrack > it->titles.size())
        return {};
    return it->titles[nTrack - 1];
}

QString SoundRecorder::CDAlbumPicture(int nIndex, int nType) const
{
    return m_pictures.value(qMakePair(nIndex, nType));
}

void SoundRecorder::offerAlbumPicture(int nIndex, int nType, const QString &path)
{
    // Stored before the event is queued, so its handler finds the path. A second offer for the
    // same index and type replaces the first.
    m_pictures.insert(qMakePair(nIndex, nType), path);
    QMetaObject::invokeMethod(this, [this, nIndex, nType] { emit CDPictureAvailable(nIndex, nType); },
                              Qt::QueuedConnection);
}
