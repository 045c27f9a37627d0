#pragma once
// The batch's rules for the files it writes: it never replaces its own output
// nor a file one of its rows reads (such an output takes the first free
// "name (n).ext" beside it), and a row's new file takes the output's name only
// when the whole row succeeded. Everything here looks at files, so the batch
// runs it on a worker (ConversionBatch::aside): a folder on a share that stalls
// never holds the window.
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {
class FileReplacement;
}

namespace batchfiles {

// A file's device and inode.
using FileId = QPair<quint64, quint64>;
// False when the path names nothing (links are followed).
bool fileId(const QString &path, FileId &id);

// Why an output takes a free name.
extern const QString kOwnOutput;   // "is another file of this batch"
extern const QString kQueued;      // "is a queued file and stays as it is"

// The files a batch must not write over: device and inode of each output it
// put in place and of each queued row's source that is there, and every
// source by its path (a link or a second name of a source is the source).
struct Held {
    QSet<FileId> written, sources;
    QSet<QString> sourcePaths;
};

// Notes each source, by identity and by path, into held; stops once cancelled() holds.
void noteSources(Held &held, const QStringList &paths, const std::function<bool()> &cancelled);

// Why a batch may not write over the path (kOwnOutput or kQueued), empty when it may.
QString heldBy(const Held &held, const QString &path);

// A destination resolved as the converter resolves it (a bare name goes beside the source).
QString resolvedOutput(const QString &destination, const QString &source);

// The step's destination, or, where heldBy() names a reason, the first
// "name (n).ext" (n from 2) that is neither there nor a queued row's. from: the
// name given up, and why: why; both empty when the destination stays (it was
// free, no free name was found, or cancelled() ended the search).
struct FreeName {
    QString name, from, why;
};
FreeName freeName(const Held &held, const QString &destination, const QString &source,
                  const std::function<bool()> &cancelled);

// The step's new file beside the output path, made and closed for the writer
// to open by name. error: a conv:: code when it may not be made (the output is
// the source itself, or another row's source), with why in words.
struct NewFile {
    int error = 0;
    QString why;
    std::unique_ptr<platform::FileReplacement> out;
};
NewFile makeNewFile(const Held &held, const QString &path, const QString &source);

// A new file's move into place, shared by the worker that does it and the
// window that may give it up: a give-up before the rename has begun leaves the
// older file as it was and the new one removed; once begun, the rename ends on
// its own.
class Placement {
public:
    explicit Placement(std::shared_ptr<platform::FileReplacement> out);
    // On the worker: flush, then rename unless given up first. onPlacing runs
    // once the rename has begun (tests).
    void run(const std::function<void()> &onPlacing);
    // On the window: true when the move had not begun and now never will.
    bool giveUp();
    // run() has ended with the file in place or failed.
    bool ended() const { return m_ended.load(); }
    // Read once ended(): the system's reason of a failure, empty when placed;
    // the placed file's identity where it could be looked at.
    const QString &why() const { return m_why; }
    bool known() const { return m_known; }
    FileId id() const { return m_id; }

private:
    enum : int { Waiting, Placing, GivenUp };
    std::shared_ptr<platform::FileReplacement> m_out;
    QString m_output;
    std::atomic<int> m_state{Waiting};
    std::atomic<bool> m_ended{false};
    QString m_why;
    bool m_known = false;
    FileId m_id;
};

} // namespace batchfiles
