/*
 * Decides whether an audio CD can be burned and, if so, hands a running job to the base class.
 * BurnAudioCD checks the track list and the WAV headers before it touches the drive, so a bad file
 * is refused without waiting on the hardware. The same target check serves targetProblem, which
 * asks the question without burning. A real drive comes back held and moves into the job; an image
 * address leaves the drive pointer null, and that null selects the BIN/CUE writer.
 */
#include "burner/AudioBurner.h"
#include "burner/BurnJob.h"
#include <QDir>
#include <QFileInfo>
#include <libburn.h>

using namespace burner;

namespace {

QString minutes(qint64 sectors)
{
    // CD audio runs at 75 sectors a second and the odd sectors are dropped: 13577 sectors are 181
    // whole seconds, shown as 3:01.
    return QStringLiteral("%1:%2").arg(sectors / 75 / 60).arg(sectors / 75 % 60, 2, 10, QLatin1Char('0'));
}

QString tooSmall(qint64 need, qint64 have)
{
    return QStringLiteral("The disc holds %1 of audio; the tracks need %2").arg(minutes(have), minutes(need));
}

} // namespace

bool AudioBurner::checkTarget(const QString &address, int imageSectors, AudioTarget &target, QString &reason)
{
    // Starts from an empty target, so a refusal leaves no drive of an earlier call in it.
    target = AudioTarget();
    if (address.isEmpty()) {
        reason = QStringLiteral("No burner drive is chosen");
        return false;
    }
    if (Drive::isImageAddress(address)) {
        const QString image = Drive::imagePath(address);
        if (!QFileInfo(QFileInfo(image).absolutePath()).isDir()) {
            reason = QStringLiteral("The image drive's folder is missing: ") + QFileInfo(image).absolutePath();
            return false;
        }
        if (!imageIsBlank(image)) {
            reason = imageHoldsDisc(image);
            return false;
        }
        target.sectors = imageSectors;
        return true;
    }
    qint64 space = 0;
    auto d = grabBlankDisc(address, imageSectors, space, reason);
    if (!d)
        return false;
    int profile = 0;
    char name[80] = {};
    burn::burn_disc_get_profile(d->get(), &profile, name);
    if (profile != 0x09 && profile != 0x0a) {
        reason = QStringLiteral("An audio CD needs a blank CD-R or CD-RW; the drive holds: ") + QString::fromLatin1(name);
        return false;
    }
    // The space is in bytes counted as data sectors; dividing gives the sector count, which is the
    // same for audio.
    target.sectors = space / kDataSector;
    target.drive = std::move(d);
    return true;
}

QString AudioBurner::targetProblem(const QString &address, int imageSectors)
{
    AudioTarget target;
    QString reason;
    if (!checkTarget(address, imageSectors, target, reason))
        return reason;
    // The check grabbed the drive; it is let go with the disc still inside.
    if (target.drive)
        target.drive->release(false);
    return QString();
}

int AudioBurner::BurnAudioCD(bool simulate, bool closeDisc, bool verify)
{
    if (const QString problem = startProblem(m_tracks.isEmpty(), QStringLiteral("tracks")); !problem.isEmpty())
        return refuse(problem);
    if (m_tracks.size() > kMaxTracks)
        return refuse(QStringLiteral("An audio CD holds at most %1 tracks; %2 were given").arg(kMaxTracks).arg(m_tracks.size()));

    std::vector<AudioTrack> tracks;
    qint64 sectors = 0;
    QString reason;
    for (int i = 0; i < m_tracks.size(); ++i) {
        AudioTrack t{m_tracks[i], {}};
        if (!readWavLayout(t.path, t.layout, reason))
            return refuse(QStringLiteral("Track %1: ").arg(i + 1) + reason);
        if (!isCdAudio(t.layout))
            return refuse(QStringLiteral("Track %1 is not 44100 Hz 16-bit stereo PCM (%2 Hz, %3-bit, %4 channels): %5")
                              .arg(i + 1).arg(t.layout.rate).arg(t.layout.bits).arg(t.layout.channels)
                              .arg(QFileInfo(t.path).fileName()));
        // Counted with the padding of short tracks, so the sum is what the disc must really hold.
        // A sum equal to the disc's size still passes below.
        sectors += trackSectors(t.layout.dataBytes);
        tracks.push_back(t);
    }

    const BurnerDrive *drive = currentDrive();
    if (!drive)
        return refuse(QStringLiteral("No burner drive is chosen"));
    const BurnOptions o{simulate, closeDisc, verify};
    AudioTarget target;
    if (!checkTarget(drive->address, imageDiscSectors(), target, reason))
        return refuse(reason);
    if (sectors > target.sectors)
        return refuse(tooSmall(sectors, target.sectors));
    beforeSourcesRead();
    // The condition is tested before the move, so the drive is still there to be asked about.
    std::unique_ptr<Job> job = target.drive ? startAudioJob(std::move(target.drive), tracks, o, reason)
                                            : startAudioImageJob(Drive::imagePath(drive->address), tracks, o, reason);
    if (!job)
        return refuse(reason);
    return runJob(std::move(job));
}
