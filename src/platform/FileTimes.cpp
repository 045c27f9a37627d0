/*
 * Carries a file's access and modification times, at timespec precision, between the file system
 * and FileTimes.
 */
#include "platform/FileTimes.h"
#include <QFile>
#include <fcntl.h>

namespace platform {

std::optional<FileTimes> readFileTimes(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileTimes t;
    t.access = st.st_atim;
    t.modified = st.st_mtim;
    return t;
}

bool writeFileTimes(const QString &path, const FileTimes &times)
{
    // utimensat takes access first, then modification; swapping them would exchange the two times.
    const struct timespec ts[2] = {times.access, times.modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0) == 0;
}

} // namespace platform
