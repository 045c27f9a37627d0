#include "platform/OwnFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openOwnOutput(const char *path)
{
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    // Non-blocking, so that a FIFO at the name cannot hold the open.
    fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool keepModeOf(const char *part, const char *destination)
{
    struct stat old;
    if (::lstat(destination, &old) != 0 || !S_ISREG(old.st_mode))
        return true;
    const int fd = ::open(part, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The owner first: a change of owner may clear the set-id bits.
    struct stat now;
    bool ok = ::fstat(fd, &now) == 0;
    if (ok && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        && ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
        ok = errno == EPERM;   // another's file: ours keeps our name, but its rights
    ok = ::fchmod(fd, old.st_mode & 07777) == 0 && ok;
    ::close(fd);
    return ok;
}

} // namespace platform
