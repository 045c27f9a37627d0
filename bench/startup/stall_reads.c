/* For the benchmarks and the tests: a network share that stops answering, answers with
 * errors or answers slowly, without a mount. Preloaded into a program (LD_PRELOAD), it
 * stands between the program and the C library's file calls.
 *
 * A path that holds "never-answers" (the path a call names, the file an fd or a folder
 * stream has open, or where a link leads) lies on a share that has stopped answering:
 * every call on it is held for good, signals included, as on a hard-mounted export whose
 * server went away: the open family, close, reads and writes, lseek, the stat family,
 * folder streams, statfs/statvfs, access, readlink, realpath, fsync, rename, unlink.
 * With STALL_READS_ONLY=reads only reads are held (a share that stops answering reads).
 * Where STALL_READS_UNTIL names a file, the share answers once that file exists (a share
 * that answers late). Where STALL_READS_WHEN names a file, the share stops answering only
 * once that file exists (a song played from it goes silent mid-song); where
 * STALL_READS_HELD names one, it is made when a call is first held.
 *
 * A file whose name holds "fails-reads" reads as on a share that answers with errors
 * (EIO), or, where STALL_READS_FAILURES is a number, only for that many reads in all (a
 * share that answers again).
 *
 * A file whose path holds "slow-share" reads as on a slow share: STALL_READS_RATE bytes a
 * second (20480 unless set), in all its reads together; every other call answers at once.
 *
 * STALL_READS_MOUNTS=dir[:dir...] adds those folders to the mount table, as network
 * mounts: to the kernel's files of it (/proc/self/mountinfo, /proc/mounts, /etc/mtab)
 * and to the C library's list (setmntent/getmntent). One whose path holds "never-answers"
 * then stalls on statfs as a dead network mount does. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define STALLED "never-answers"
#define FAILING "fails-reads"
#define SLOW "slow-share"

/* The real call of that name. */
#define REAL(ret, name, ...)                                                                   \
    static ret (*real)(__VA_ARGS__);                                                           \
    if (!real)                                                                                 \
        real = (ret (*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

/* A variable of the environment, read from the environment itself: a program may have
 * a getenv of its own (a shell has) that is not ready for calls made under it. */
extern char **environ;
static const char *envOf(const char *name)
{
    const size_t len = strlen(name);
    for (char **e = environ; e && *e; ++e)
        if (strncmp(*e, name, len) == 0 && (*e)[len] == '=')
            return *e + len + 1;
    return NULL;
}

/* Plain system calls for the library's own looks, so that none comes back through it. */
static int exists(const char *path) { return syscall(SYS_faccessat, AT_FDCWD, path, F_OK, 0) == 0; }

/* The file open as fd, into path; false when it has none. */
static int fdPath(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return 1;
}

/* The name of the file open as fd holds word. */
static int named(int fd, const char *word)
{
    char path[PATH_MAX];
    return fd >= 0 && fdPath(fd, path, sizeof path) && strstr(path, word) != NULL;
}

/* The C library's own resolution of path's links into resolved. */
static int resolve(const char *path, char *resolved)
{
    static char *(*real)(const char *, char *);
    if (!real)
        real = (char *(*)(const char *, char *))dlsym(RTLD_NEXT, "realpath");
    return real(path, resolved) != NULL;
}

/* path holds word, or leads there: through a link, a linked folder on its way or, where
 * follow is false, only the folders on its way (the last name itself is not followed). */
static int leadsTo(const char *path, const char *word, int follow)
{
    if (!path)
        return 0;
    if (strstr(path, word))
        return 1;
    char resolved[PATH_MAX];
    if (follow && resolve(path, resolved))
        return strstr(resolved, word) != NULL;
    /* The folder it lies in: a link not followed, or a name that is not there yet. */
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", path);
    char *slash = strrchr(folder, '/');
    if (!slash)
        return 0;
    if (slash == folder)
        slash[1] = '\0';
    else
        *slash = '\0';
    return resolve(folder, resolved) && strstr(resolved, word) != NULL;
}

/* name taken from the folder open as dirfd. */
static int leadsToAt(int dirfd, const char *name, const char *word, int follow)
{
    if (!name || !*name)
        return named(dirfd, word);
    if (name[0] == '/' || dirfd == AT_FDCWD)
        return leadsTo(name, word, follow);
    char folder[PATH_MAX], path[2 * PATH_MAX];
    if (!fdPath(dirfd, folder, sizeof folder))
        return 0;
    snprintf(path, sizeof path, "%s/%s", folder, name);
    return leadsTo(path, word, follow);
}

/* Failures still to come; -1: every read. */
static int left = -1;
static long rate = 20480;

__attribute__((constructor)) static void settings(void)
{
    const char *times = envOf("STALL_READS_FAILURES");
    if (times && *times)
        left = atoi(times);
    const char *r = envOf("STALL_READS_RATE");
    if (r && atol(r) > 0)
        rate = atol(r);
}

/* A read of the file at path fails now. */
static int fails(const char *path)
{
    if (!strstr(path, FAILING))
        return 0;
    for (int n = __atomic_load_n(&left, __ATOMIC_SEQ_CST);;) {
        if (n <= 0)
            return n < 0;
        if (__atomic_compare_exchange_n(&left, &n, n - 1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return 1;
    }
}

/* The share has stopped answering (always, unless STALL_READS_WHEN says when). */
static int stopped(void)
{
    const char *when = envOf("STALL_READS_WHEN");
    return !when || !*when || exists(when);
}

/* Calls other than reads are held too. */
static int everything(void)
{
    const char *only = envOf("STALL_READS_ONLY");
    return !only || strcmp(only, "reads") != 0;
}

static void hold(void)
{
    const char *held = envOf("STALL_READS_HELD");
    if (held && *held) {
        const long fd = syscall(SYS_openat, AT_FDCWD, held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            syscall(SYS_close, fd);
    }
    const char *until = envOf("STALL_READS_UNTIL");
    for (;;) {
        if (until && *until && exists(until))
            return;
        struct timespec t = {until && *until ? 0 : 3600, until && *until ? 5000000 : 0};
        nanosleep(&t, NULL);
    }
}

/* Holds a call other than a read when it is on the stalled share. */
static void onShare(int on)
{
    if (on && everything() && stopped())
        hold();
}
#define HOLD_PATH(path, follow) onShare(leadsTo(path, STALLED, follow))
#define HOLD_AT(dirfd, name, follow) onShare(leadsToAt(dirfd, name, STALLED, follow))
#define HOLD_FD(fd) onShare(named(fd, STALLED))

/* The slow share: one clock for all its reads, which take their turn. */
static pthread_mutex_t slowLock = PTHREAD_MUTEX_INITIALIZER;
static struct timespec slowFree;

static void pace(long bytes)
{
    if (bytes <= 0)
        return;
    struct timespec now, until;
    clock_gettime(CLOCK_MONOTONIC, &now);
    pthread_mutex_lock(&slowLock);
    if (slowFree.tv_sec < now.tv_sec || (slowFree.tv_sec == now.tv_sec && slowFree.tv_nsec < now.tv_nsec))
        slowFree = now;
    const long long ns = (long long)bytes * 1000000000LL / rate;
    slowFree.tv_sec += ns / 1000000000LL;
    slowFree.tv_nsec += ns % 1000000000LL;
    if (slowFree.tv_nsec >= 1000000000L) {
        slowFree.tv_sec += 1;
        slowFree.tv_nsec -= 1000000000L;
    }
    until = slowFree;
    pthread_mutex_unlock(&slowLock);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
    }
}

/* Before a read of fd: held, or failed (-1 with errno set); else 1 when the read is to
 * be paced, 0 to go on. */
static int beforeRead(int fd)
{
    char path[PATH_MAX];
    if (!fdPath(fd, path, sizeof path))
        return 0;
    if (strstr(path, STALLED) && stopped())
        hold();
    if (fails(path)) {
        errno = EIO;
        return -1;
    }
    return strstr(path, SLOW) != NULL;
}

/* After a read that gave n bytes. */
static long afterRead(int slow, long n)
{
    if (slow && n > 0)
        pace(n);
    return n;
}

ssize_t read(int fd, void *buf, size_t count)
{
    REAL(ssize_t, "read", int, void *, size_t);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, buf, count));
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, "pread", int, void *, size_t, off_t);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, buf, count, offset));
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, "pread64", int, void *, size_t, off_t);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, buf, count, offset));
}

ssize_t readv(int fd, const struct iovec *iov, int n)
{
    REAL(ssize_t, "readv", int, const struct iovec *, int);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, iov, n));
}

ssize_t preadv(int fd, const struct iovec *iov, int n, off_t offset)
{
    REAL(ssize_t, "preadv", int, const struct iovec *, int, off_t);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, iov, n, offset));
}

ssize_t preadv64(int fd, const struct iovec *iov, int n, off_t offset)
{
    REAL(ssize_t, "preadv64", int, const struct iovec *, int, off_t);
    const int slow = beforeRead(fd);
    if (slow < 0)
        return -1;
    return afterRead(slow, real(fd, iov, n, offset));
}

/* The nth folder of STALL_READS_MOUNTS into dir; false past the last. */
static int addedMount(int n, char *dir, size_t size)
{
    const char *list = envOf("STALL_READS_MOUNTS");
    if (!list || !*list)
        return 0;
    for (int i = 0; *list; ++i) {
        const char *end = strchr(list, ':');
        const size_t len = end ? (size_t)(end - list) : strlen(list);
        if (i == n) {
            snprintf(dir, size, "%.*s", (int)len, list);
            return 1;
        }
        if (!end)
            break;
        list = end + 1;
    }
    return 0;
}

/* A file of the kernel's mount table opened with the added mounts at its end: a copy in
 * memory; -1 for any other path, or where no mount is added. */
static int mountTable(const char *path)
{
    char dir[PATH_MAX];
    if (!path || !addedMount(0, dir, sizeof dir))
        return -1;
    const int info = strcmp(path, "/proc/self/mountinfo") == 0 || strcmp(path, "/proc/thread-self/mountinfo") == 0;
    if (!info && strcmp(path, "/proc/mounts") != 0 && strcmp(path, "/proc/self/mounts") != 0 && strcmp(path, "/etc/mtab") != 0)
        return -1;
    const long from = syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return -1;
    const int to = memfd_create("mounts", MFD_CLOEXEC);
    char buf[65536];
    long n;
    while (to >= 0 && (n = syscall(SYS_read, from, buf, sizeof buf)) > 0)
        syscall(SYS_write, to, buf, n);
    syscall(SYS_close, from);
    if (to < 0)
        return -1;
    for (int i = 0; addedMount(i, dir, sizeof dir); ++i) {
        const int len = info ? snprintf(buf, sizeof buf, "%d 1 0:%d / %s rw,relatime - nfs4 share:/export%d rw,hard\n", 90000 + i, 900 + i, dir, i)
                             : snprintf(buf, sizeof buf, "share:/export%d %s nfs4 rw,hard 0 0\n", i, dir);
        syscall(SYS_write, to, buf, len);
    }
    syscall(SYS_lseek, to, 0, SEEK_SET);
    return to;
}

/* Opens. The mode is there only with O_CREAT or O_TMPFILE. */
static mode_t modeOf(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

#define OPEN(name)                                                                             \
    int name(const char *path, int flags, ...)                                                 \
    {                                                                                          \
        REAL(int, #name, const char *, int, ...);                                              \
        va_list ap;                                                                            \
        va_start(ap, flags);                                                                   \
        const mode_t mode = modeOf(flags, ap);                                                 \
        va_end(ap);                                                                            \
        HOLD_PATH(path, !(flags & O_NOFOLLOW));                                                \
        const int table = mountTable(path);                                                    \
        return table >= 0 ? table : real(path, flags, mode);                                   \
    }
#define OPENAT(name)                                                                           \
    int name(int dirfd, const char *path, int flags, ...)                                      \
    {                                                                                          \
        REAL(int, #name, int, const char *, int, ...);                                         \
        va_list ap;                                                                            \
        va_start(ap, flags);                                                                   \
        const mode_t mode = modeOf(flags, ap);                                                 \
        va_end(ap);                                                                            \
        HOLD_AT(dirfd, path, !(flags & O_NOFOLLOW));                                           \
        const int table = mountTable(path);                                                    \
        return table >= 0 ? table : real(dirfd, path, flags, mode);                            \
    }
OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)

/* The checked forms a fortified build calls. */
int __open_2(const char *path, int flags)
{
    REAL(int, "__open_2", const char *, int);
    HOLD_PATH(path, !(flags & O_NOFOLLOW));
    return real(path, flags);
}
int __open64_2(const char *path, int flags)
{
    REAL(int, "__open64_2", const char *, int);
    HOLD_PATH(path, !(flags & O_NOFOLLOW));
    return real(path, flags);
}
int __openat_2(int dirfd, const char *path, int flags)
{
    REAL(int, "__openat_2", int, const char *, int);
    HOLD_AT(dirfd, path, !(flags & O_NOFOLLOW));
    return real(dirfd, path, flags);
}
int __openat64_2(int dirfd, const char *path, int flags)
{
    REAL(int, "__openat64_2", int, const char *, int);
    HOLD_AT(dirfd, path, !(flags & O_NOFOLLOW));
    return real(dirfd, path, flags);
}

int creat(const char *path, mode_t mode)
{
    REAL(int, "creat", const char *, mode_t);
    HOLD_PATH(path, 1);
    return real(path, mode);
}
int creat64(const char *path, mode_t mode)
{
    REAL(int, "creat64", const char *, mode_t);
    HOLD_PATH(path, 1);
    return real(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    REAL(FILE *, "fopen", const char *, const char *);
    HOLD_PATH(path, 1);
    const int table = mountTable(path);
    return table >= 0 ? fdopen(table, "r") : real(path, mode);
}
FILE *fopen64(const char *path, const char *mode)
{
    REAL(FILE *, "fopen64", const char *, const char *);
    HOLD_PATH(path, 1);
    const int table = mountTable(path);
    return table >= 0 ? fdopen(table, "r") : real(path, mode);
}

int close(int fd)
{
    REAL(int, "close", int);
    HOLD_FD(fd);
    return real(fd);
}

/* Writes and the rest of what a file on a share answers. */
ssize_t write(int fd, const void *buf, size_t count)
{
    REAL(ssize_t, "write", int, const void *, size_t);
    HOLD_FD(fd);
    return real(fd, buf, count);
}
ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, "pwrite", int, const void *, size_t, off_t);
    HOLD_FD(fd);
    return real(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, "pwrite64", int, const void *, size_t, off_t);
    HOLD_FD(fd);
    return real(fd, buf, count, offset);
}
off_t lseek(int fd, off_t offset, int whence)
{
    REAL(off_t, "lseek", int, off_t, int);
    HOLD_FD(fd);
    return real(fd, offset, whence);
}
off_t lseek64(int fd, off_t offset, int whence)
{
    REAL(off_t, "lseek64", int, off_t, int);
    HOLD_FD(fd);
    return real(fd, offset, whence);
}
int fsync(int fd)
{
    REAL(int, "fsync", int);
    HOLD_FD(fd);
    return real(fd);
}
int fdatasync(int fd)
{
    REAL(int, "fdatasync", int);
    HOLD_FD(fd);
    return real(fd);
}
int ftruncate(int fd, off_t size)
{
    REAL(int, "ftruncate", int, off_t);
    HOLD_FD(fd);
    return real(fd, size);
}
int ftruncate64(int fd, off_t size)
{
    REAL(int, "ftruncate64", int, off_t);
    HOLD_FD(fd);
    return real(fd, size);
}
int rename(const char *from, const char *to)
{
    REAL(int, "rename", const char *, const char *);
    HOLD_PATH(from, 0);
    HOLD_PATH(to, 0);
    return real(from, to);
}
int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    REAL(int, "renameat", int, const char *, int, const char *);
    HOLD_AT(fromfd, from, 0);
    HOLD_AT(tofd, to, 0);
    return real(fromfd, from, tofd, to);
}
int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags)
{
    REAL(int, "renameat2", int, const char *, int, const char *, unsigned);
    HOLD_AT(fromfd, from, 0);
    HOLD_AT(tofd, to, 0);
    return real(fromfd, from, tofd, to, flags);
}
int unlink(const char *path)
{
    REAL(int, "unlink", const char *);
    HOLD_PATH(path, 0);
    return real(path);
}
int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(int, "unlinkat", int, const char *, int);
    HOLD_AT(dirfd, path, 0);
    return real(dirfd, path, flags);
}
int mkdir(const char *path, mode_t mode)
{
    REAL(int, "mkdir", const char *, mode_t);
    HOLD_PATH(path, 0);
    return real(path, mode);
}

/* Calls of one path or one fd and one result. */
#define ON_PATH(name, type, follow)                                                            \
    int name(const char *path, type *st)                                                       \
    {                                                                                          \
        REAL(int, #name, const char *, type *);                                                \
        HOLD_PATH(path, follow);                                                               \
        return real(path, st);                                                                 \
    }
#define ON_FD(name, type)                                                                      \
    int name(int fd, type *st)                                                                 \
    {                                                                                          \
        REAL(int, #name, int, type *);                                                         \
        HOLD_FD(fd);                                                                           \
        return real(fd, st);                                                                   \
    }

/* The stat family. */
ON_PATH(stat, struct stat, 1)
ON_PATH(stat64, struct stat64, 1)
ON_PATH(lstat, struct stat, 0)
ON_PATH(lstat64, struct stat64, 0)
ON_FD(fstat, struct stat)
ON_FD(fstat64, struct stat64)
int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    REAL(int, "fstatat", int, const char *, struct stat *, int);
    HOLD_AT(dirfd, path, !(flags & AT_SYMLINK_NOFOLLOW));
    return real(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    REAL(int, "fstatat64", int, const char *, struct stat64 *, int);
    HOLD_AT(dirfd, path, !(flags & AT_SYMLINK_NOFOLLOW));
    return real(dirfd, path, st, flags);
}
int statx(int dirfd, const char *path, int flags, unsigned mask, struct statx *st)
{
    REAL(int, "statx", int, const char *, int, unsigned, struct statx *);
    HOLD_AT(dirfd, path, !(flags & AT_SYMLINK_NOFOLLOW));
    return real(dirfd, path, flags, mask, st);
}

/* Looks at rights. */
int access(const char *path, int how)
{
    REAL(int, "access", const char *, int);
    HOLD_PATH(path, 1);
    return real(path, how);
}
int euidaccess(const char *path, int how)
{
    REAL(int, "euidaccess", const char *, int);
    HOLD_PATH(path, 1);
    return real(path, how);
}
int eaccess(const char *path, int how)
{
    REAL(int, "eaccess", const char *, int);
    HOLD_PATH(path, 1);
    return real(path, how);
}
int faccessat(int dirfd, const char *path, int how, int flags)
{
    REAL(int, "faccessat", int, const char *, int, int);
    HOLD_AT(dirfd, path, !(flags & AT_SYMLINK_NOFOLLOW));
    return real(dirfd, path, how, flags);
}

/* Links and names. A link itself lies in its folder: only its folder is looked at. */
ssize_t readlink(const char *path, char *buf, size_t size)
{
    REAL(ssize_t, "readlink", const char *, char *, size_t);
    HOLD_PATH(path, 0);
    return real(path, buf, size);
}
ssize_t readlinkat(int dirfd, const char *path, char *buf, size_t size)
{
    REAL(ssize_t, "readlinkat", int, const char *, char *, size_t);
    HOLD_AT(dirfd, path, 0);
    return real(dirfd, path, buf, size);
}
char *realpath(const char *path, char *resolved)
{
    REAL(char *, "realpath", const char *, char *);
    char own[PATH_MAX];
    /* The real resolution walks the names without a hold; then the answer decides. */
    char *r = real(path, own);
    if (path && strstr(path, STALLED))
        onShare(1);
    else if (r && strstr(own, STALLED))
        onShare(1);
    else if (!r)
        HOLD_PATH(path, 0);
    if (!r)
        return real(path, resolved);
    if (resolved) {
        strcpy(resolved, own);
        return resolved;
    }
    return strdup(own);
}
char *canonicalize_file_name(const char *path) { return realpath(path, NULL); }

/* Folder streams. */
DIR *opendir(const char *path)
{
    REAL(DIR *, "opendir", const char *);
    HOLD_PATH(path, 1);
    return real(path);
}
DIR *fdopendir(int fd)
{
    REAL(DIR *, "fdopendir", int);
    HOLD_FD(fd);
    return real(fd);
}
struct dirent *readdir(DIR *dir)
{
    REAL(struct dirent *, "readdir", DIR *);
    HOLD_FD(dirfd(dir));
    return real(dir);
}
struct dirent64 *readdir64(DIR *dir)
{
    REAL(struct dirent64 *, "readdir64", DIR *);
    HOLD_FD(dirfd(dir));
    return real(dir);
}
int closedir(DIR *dir)
{
    REAL(int, "closedir", DIR *);
    HOLD_FD(dirfd(dir));
    return real(dir);
}
ssize_t getdents64(int fd, void *buf, size_t size)
{
    REAL(ssize_t, "getdents64", int, void *, size_t);
    HOLD_FD(fd);
    return real(fd, buf, size);
}

/* File systems. */
ON_PATH(statfs, struct statfs, 1)
ON_PATH(statfs64, struct statfs64, 1)
ON_PATH(statvfs, struct statvfs, 1)
ON_PATH(statvfs64, struct statvfs64, 1)
ON_FD(fstatfs, struct statfs)
ON_FD(fstatfs64, struct statfs64)
ON_FD(fstatvfs, struct statvfs)
ON_FD(fstatvfs64, struct statvfs64)

/* The mount table: after the real entries, one for each folder STALL_READS_MOUNTS names.
 * A stream of the table is told by the FILE setmntent gave; the few open at once are
 * kept in a small table. */
enum { Streams = 16 };
static struct Stream {
    FILE *file;
    int next;   /* the next added mount to give; -1 while the real ones last */
} streams[Streams];
static pthread_mutex_t streamLock = PTHREAD_MUTEX_INITIALIZER;

static struct Stream *streamOf(FILE *f)
{
    for (int i = 0; i < Streams; ++i)
        if (streams[i].file == f)
            return &streams[i];
    return NULL;
}

FILE *setmntent(const char *path, const char *mode)
{
    REAL(FILE *, "setmntent", const char *, const char *);
    FILE *f = real(path, mode);
    if (f && mode && mode[0] == 'r') {
        pthread_mutex_lock(&streamLock);
        struct Stream *s = streamOf(NULL);
        if (s) {
            s->file = f;
            s->next = -1;
        }
        pthread_mutex_unlock(&streamLock);
    }
    return f;
}

int endmntent(FILE *f)
{
    REAL(int, "endmntent", FILE *);
    pthread_mutex_lock(&streamLock);
    struct Stream *s = streamOf(f);
    if (s && f)
        s->file = NULL;
    pthread_mutex_unlock(&streamLock);
    return real(f);
}

struct mntent *getmntent_r(FILE *f, struct mntent *m, char *buf, int size)
{
    REAL(struct mntent *, "getmntent_r", FILE *, struct mntent *, char *, int);
    pthread_mutex_lock(&streamLock);
    struct Stream *s = f ? streamOf(f) : NULL;
    const int next = s ? s->next : -1;
    pthread_mutex_unlock(&streamLock);
    if (next < 0) {
        struct mntent *r = real(f, m, buf, size);
        if (r || !s)
            return r;
    }
    char dir[PATH_MAX];
    const int n = next < 0 ? 0 : next;
    if (!addedMount(n, dir, sizeof dir))
        return NULL;
    pthread_mutex_lock(&streamLock);
    s->next = n + 1;
    pthread_mutex_unlock(&streamLock);
    const int w = snprintf(buf, (size_t)size, "share:/export%c%s%cnfs4%crw,hard", 0, dir, 0, 0);
    if (w < 0 || w >= size)
        return NULL;
    m->mnt_fsname = buf;
    m->mnt_dir = buf + strlen(buf) + 1;
    m->mnt_type = m->mnt_dir + strlen(m->mnt_dir) + 1;
    m->mnt_opts = m->mnt_type + strlen(m->mnt_type) + 1;
    m->mnt_freq = 0;
    m->mnt_passno = 0;
    return m;
}

struct mntent *getmntent(FILE *f)
{
    static __thread struct mntent m;
    static __thread char buf[PATH_MAX + 256];
    return getmntent_r(f, &m, buf, sizeof buf);
}
