#pragma once
// Plain POSIX, for readers with or without Qt.

namespace platform {

// Opens path for reading when it names a regular file, and answers at once
// whatever it names: a named pipe (whose open waits for a writer) or a device
// (whose open may act on it) is refused without waiting. -1 with errno set on
// failure; *notAFile (when given) tells a refusal of what is not a file.
int openRegularForReading(const char *path, bool *notAFile = nullptr);

} // namespace platform
