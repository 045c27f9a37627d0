#pragma once
// The running side of a burn, used by AudioBurner and DataBurner only. A job
// writes in a thread of its own (libburn's, or ours for image files) and is
// polled from the user-interface thread, which turns what it sees into events.
#include "burner/WavTrack.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// libburn declares its types in namespace burn when compiled as C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_source;
}

namespace platform {
class FileReplacement;
}

namespace burner {

using burn::burn_drive;
using burn::burn_drive_info;
using burn::burn_source;

// Zeros after a data track on a real disc: keep drives' read-ahead off its end.
constexpr int kDataPaddingBytes = 300 * 1024;

// What a running burn reports when polled. Counts are sectors.
struct JobStatus {
    enum Phase { Writing, Closing, Verifying, Done, Failed };
    Phase phase = Writing;
    qint64 done = 0, total = 0;
    QString error;
};

class Job {
public:
    virtual ~Job() = default;
    // Called from the user-interface thread; never blocks for long.
    virtual JobStatus poll() = 0;
};

// The three switches of a burn call.
struct BurnOptions {
    bool simulate = false;   // go through the motions, write nothing
    bool close = true;       // close the disc: no session can follow
    bool verify = true;      // read back and compare before calling it done
};

// One drive held by one job. Image-file drives ("stdio:path") are files: libburn
// writes a new file beside the image, which takes the image's name only once the
// burn is whole (putImageInPlace); a link at the name is replaced, never followed.
class Drive {
public:
    Drive();
    ~Drive();
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;

    bool grab(const QString &address, QString &reason);
    void release(bool eject);
    // An image-file drive's new file: flushed to disk (slow: off the user-interface
    // thread), then, once the drive is released, put in the image's place. Each gives
    // the reason of a failure, or empty; both do nothing for a real drive.
    QString syncImage();
    QString putImageInPlace();
    bool writesImage() const { return m_newImage != nullptr; }
    burn_drive *get() const { return m_drive; }
    static bool isImageAddress(const QString &address) { return address.startsWith(QLatin1String("stdio:")); }
    static QString imagePath(const QString &address) { return address.mid(6); }

    // Free bytes for a data session, from libburn (capped by the image's disc
    // size for image files). Negative when the drive holds no blank disc; the
    // reason says what it holds.
    qint64 blankSpace(qint64 imageDiscSectors, QString &reason) const;

private:
    burn_drive_info *m_info = nullptr;
    burn_drive *m_drive = nullptr;
    QString m_address;
    std::unique_ptr<platform::FileReplacement> m_newImage;
};

// An image-file drive is blank while its file and the audio pair beside it are empty.
QString binPathOf(const QString &imagePath);
QString cuePathOf(const QString &imagePath);
bool imageIsBlank(const QString &imagePath);
// The refusal of a burn onto an image that is not blank, naming the files it found
// (an audio burn leaves name.bin and name.cue, a data burn the image itself).
QString imageHoldsDisc(const QString &imagePath);

struct AudioTrack {
    QString path;
    WavLayout layout;
};

// libburn writes an ISO 9660 image (the source libisofs made) as one data track,
// then reads it back and compares it with what went in.
// sourceCheck, once the write went well, names a problem the image's maker had
// (a file it could not read), or gives empty. The job owns image from here on.
std::unique_ptr<Job> startDataJob(std::unique_ptr<Drive> drive, burn_source *image, qint64 imageBytes,
                                  const BurnOptions &o, QString &reason,
                                  std::function<QString()> sourceCheck = {});
// libburn writes the tracks in one SAO session; afterwards the disc's table of
// contents must list them with their lengths, and the samples are compared where
// the drive reads audio exactly.
std::unique_ptr<Job> startAudioJob(std::unique_ptr<Drive> drive, const std::vector<AudioTrack> &tracks,
                                   const BurnOptions &o, QString &reason);
// The same tracks as a BIN/CUE pair beside imagePath (2352-byte sectors,
// little-endian), for image drives, where libburn takes no audio tracks: written as
// new files beside the pair's names, read back and checked the same way, and put in
// place only then; a failed burn leaves what stood at the names as it was.
std::unique_ptr<Job> startAudioImageJob(const QString &imagePath, const std::vector<AudioTrack> &tracks,
                                        const BurnOptions &o, QString &reason);

// The sheet of a BIN/CUE pair: one FILE line, one AUDIO track with INDEX 01 at
// each start (mm:ss:ff, 75 frames a second).
QByteArray cueSheet(const QString &binName, const std::vector<qint64> &trackStarts);
// The track starts a sheet gives (in sectors); empty when it names no other file
// than binName or is not one we understand.
std::vector<qint64> cueStarts(const QByteArray &sheet, const QString &binName);

// libburn's complaints, drained from its message queue as they come.
struct BurnComplaints {
    QString last, withReason;   // the last one, and the last that names the system's reason
    bool busy = false;          // an operation was refused: the drive was still busy
    bool runFailed = false;     // a failed write's worker said its last word
    void drain();
    // The last that names the system's reason (a full disk) says more than the
    // summary libburn adds after it.
    QString text() const { return withReason.isEmpty() ? last : withReason; }
};

// The most recent libburn complaint, with the system's reason where libburn gives one,
// or empty. *busy as above.
QString libburnMessage(bool *busy = nullptr);

} // namespace burner
