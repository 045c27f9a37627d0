#pragma once
// The one loop that writes a buffer whole: plain POSIX, for the converter server,
// the encoders and the helper programs as much as for the windows.
#include <cstddef>

namespace platform {

// Writes all size bytes of data to fd: at offset when it is not negative (the
// file's position stays), else at the file's position. Interrupted and short
// writes are taken up again. False with errno set on failure (ENOSPC for a
// write that took nothing: a full disk, a size limit).
bool writeAll(int fd, const void *data, size_t size, long long offset = -1);

} // namespace platform
