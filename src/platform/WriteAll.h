#pragma once
// The one loop that writes a buffer whole and the one that reads: plain POSIX,
// for the converter server, the encoders and the helper programs as much as for
// the windows.
#include <atomic>
#include <cerrno>
#include <cstddef>

namespace platform {

// Writes all size bytes of data to fd: at offset when it is not negative (the
// file's position stays), else at the file's position. Interrupted and short
// writes are taken up again, whoever asks: a write stopped halfway could leave
// a user's file half old, half new. False with errno set on failure (ENOSPC for
// a write that took nothing: a full disk, a size limit).
bool writeAll(int fd, const void *data, size_t size, long long offset = -1);

// Starts the disk on size bytes of fd at offset, written just now, without waiting for
// it: a writer of a large file that is synced once whole (a conversion's output) has the
// disk work while it goes on, so that the sync at the end has little left to wait for.
// Only a hint: nothing fails when the system takes none.
void startWriteback(int fd, long long offset, size_t size);

// Reads up to size bytes of fd into to: at offset when it is not negative, else
// at the file's position. Short only at the end of the file; -1 with errno set
// on failure. An interrupted read is taken up again unless the work of this
// thread has been given up (readCancelled()): a read of a share that never
// answers then ends with EINTR at the next nudge instead of trying for ever.
long long readAt(int fd, void *to, size_t size, long long offset = -1);

// The flag that says this thread's work was given up; set by the worker that
// runs it, null (never given up) elsewhere.
void setReadCancelFlag(const std::atomic<bool> *flag);
bool readCancelled();

// Tests: while on, every readAt waits as a read of a share that never answers
// does (a signal ends the wait with EINTR), until it is given up or the stall is
// lifted; stalledReads() counts the reads that wait now.
// passStalledReads(n) lets the next n stalled reads through, one at a time.
void stallReads(bool on);
int stalledReads();
void passStalledReads(int count);
// Passes given by passStalledReads that no read has taken yet.
int stalledPassesLeft();

// Tests: while set, every readAt of a file whose path begins with path (a file,
// a folder, the start of some names) waits as under stallReads (a share that has
// stalled); other files read as ever. Null lifts it.
void stallReadsOf(const char *path);

// Tests: while set, every readAt of the file at path (its device and inode)
// fails with error, as a read of a share that answers with errors does (error 0:
// it ends short, as at the end of the file); only the first `times` reads where
// times is not negative (a share that answers again). Other files and other
// processes read it as ever. Null ends it.
void failReadsOf(const char *path, int times = -1, int error = EIO);

// Tests: while set, every openRegularForReading of the file at path (its device
// and inode), and every open of it as a run record, fails with error, as the open of a share that answers with errors
// (EIO, ESTALE) or of a file whose rights were taken away for a moment (EACCES)
// does; other processes open it as ever. Null ends it.
void failOpensOf(const char *path, int error = EIO);

} // namespace platform
