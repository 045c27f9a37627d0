#pragma once
#include "burner/CdBurner.h"
#include <QStringList>

// The audio-CD burner of the main window (AudioBurner1): writes WAV files of
// 44100 Hz 16-bit stereo PCM as the tracks of a standard audio CD, in the order
// they were added. A track under 4 seconds is padded with silence to 4 seconds.
// On an image-file drive the disc is a BIN/CUE pair beside the drive's file
// (libburn takes no audio tracks there).
class AudioBurner : public CdBurner {
    Q_OBJECT
public:
    using CdBurner::CdBurner;

    virtual void ClearTracks() { m_tracks.clear(); }
    virtual void AddTrack(const QString &strWavPath) { m_tracks << strWavPath; }
    const QStringList &tracks() const { return m_tracks; }

    // Starts the burn: (false, true, true) writes for real, closes the disc and
    // reads it back. Non-zero when the burn has started (its events follow), 0
    // when refused, with the reason in LastError(): a file that is not 44100 Hz
    // 16-bit stereo PCM, more than 99 tracks, more than the disc holds, no blank
    // disc, no drive.
    virtual int BurnAudioCD(bool simulate, bool closeDisc, bool verify);

    // Why the drive at address cannot take an audio CD now (no drive, a disc that is
    // not blank, an image that holds one), or empty; imageSectors: the size of an
    // image drive's disc. Looks at the drive and may wait on it: for a worker.
    static QString targetProblem(const QString &address, int imageSectors);

signals:
    // The burn is over and checked: raised just before BurnDone.
    void BurnStarted();

protected:
    void beforeDone() override { emit BurnStarted(); }

private:
    // The drive checked: for a real drive, held with its blank disc; the audio
    // sectors the disc takes.
    struct AudioTarget {
        std::unique_ptr<burner::Drive> drive;
        qint64 sectors = 0;
    };
    static bool checkTarget(const QString &address, int imageSectors, AudioTarget &target, QString &reason);
    QStringList m_tracks;
};
