#pragma once
// Plain POSIX, for readers with or without Qt.

struct stat;

namespace platform {

// Opens path for reading when it names a regular file, and answers at once
// whatever it names: a named pipe (whose open waits for a writer) or a device
// is refused without waiting. -1 with errno set on failure; *notAFile (when given)
// tells a refusal of what is not a file. *status (when given) receives the open
// file's status, so that a reader needs no second look at it.
int openRegularForReading(const char *path, bool *notAFile = nullptr, struct stat *status = nullptr);

// An open that failed with error (its errno) is a failed read of a file that is
// there: an I/O error, a stale share, rights taken away for a moment. What it
// holds is unknown, never "no tag". Not so a file that is missing or is no file.
bool openFailedToRead(int error);

// Tests: the error that the open of the file st describes fails with (failOpensOf),
// 0 for any other file.
int openFailureOf(const struct stat &st);

} // namespace platform
