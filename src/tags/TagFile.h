#pragma once
// File access of the tag library (internal): positioned reads bounded by the file's
// size, and the safe rewrite through a new file in the same folder.
#include "platform/AudioLayout.h"
#include "platform/FileTimes.h"
#include <QByteArray>
#include <QString>
#include <optional>

namespace tags::detail {

// What ReadOnlyFile::keepEnds keeps. The first bytes: an ID3v2 tag of the usual size and
// what the finder reads of the audio after it. The last: the tags after the audio (ID3v1,
// Lyrics3, an APE tag of a few items) and what the finder reads of the audio before them.
constexpr qint64 KeptHeadBytes = 4096, KeptTailBytes = 8192 + platform::audio::TailLook;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why it did not open (its errno; EINVAL for what is not a regular file).
    int openError() const { return m_openError; }
    qint64 size() const { return m_size; }
    // Up to `length` bytes at `offset`, never past the end of the file.
    QByteArray readAt(qint64 offset, qint64 length) const;
    // Reads into `buffer`; returns the bytes read (0 past the end).
    qint64 readInto(qint64 offset, char *buffer, qint64 length) const;
    // The `length` bytes at `offset` where a kept range holds them whole, else null.
    const char *kept(qint64 offset, qint64 length) const;
    // Reads up to `length` bytes at `offset` in one call and keeps them: later reads that
    // lie wholly inside a kept range are answered from memory. A reader that knows where
    // it will look (the start, the end) pays one system call instead of one a field.
    // Two ranges are kept; a third replaces the older.
    void keep(qint64 offset, qint64 length);
    // The open failed for another reason than a missing file or no file (an I/O
    // error, rights taken away), or a read inside the file's size failed or came
    // back short (the file shrank, the work was given up): what was read is not
    // the file.
    bool failed() const { return m_failed; }
    // Where the file's audio ends and which tags follow it (platform/AudioLayout.h), its
    // bytes read through this object: what is kept answers without a system call.
    platform::audio::Layout layout() const;
    // Keeps the file's first and last bytes, enough for its layout and the tags after its
    // audio in most files (the whole file when it is small): two reads.
    void keepEnds();
    // Grows the kept first bytes to `length` (an ID3v2 tag larger than the first read and
    // the audio after it), reading only the bytes they lack, in one call.
    void keepHead(qint64 length);

private:
    struct Kept {
        qint64 offset = 0;
        QByteArray bytes;
    };
    qint64 readFromDisk(qint64 offset, char *buffer, qint64 length) const;
    int m_fd = -1;
    int m_openError = 0;
    qint64 m_size = 0;
    Kept m_kept[2];
    int m_nextKept = 0;
    mutable bool m_failed = false;
};

// Replaces the file at `path` with: head, the source bytes [audioStart, audioEnd), tail.
// The new content goes into a uniquely named file in the same folder, is flushed to disk
// and renamed over the original, whose permission bits it takes; `times` (read before the
// file was first opened, so reading does not count) are put back. Fails without touching the original when it is missing, not a regular file,
// read-only, or when anything cannot be written; the new file is then removed.
// `sync` false skips flushing to disk: for a caller's own scratch file that it puts in
// place itself.
bool RewriteFile(const QString &path, const QByteArray &head, qint64 audioStart, qint64 audioEnd,
                 const QByteArray &tail, const std::optional<platform::FileTimes> &times, bool sync = true);

} // namespace tags::detail
