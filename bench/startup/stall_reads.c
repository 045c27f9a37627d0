/* For the start-up benchmark and the start tests: a file whose reads never answer, as
 * on a share that has stalled (a hard-mounted NFS export gone away), without a mount.
 * Preloaded into the program (LD_PRELOAD), it holds every positioned read (pread, as
 * the program reads its run records) of a file whose name holds "never-answers" for
 * good, signals included; everything else reads as ever. Where STALL_READS_UNTIL
 * names a file, the share answers once that file exists (a share that answers late).
 * Where STALL_READS_WHEN names a file, the share stops answering only once that file
 * exists (a song played from it goes silent mid-song); where STALL_READS_HELD names
 * one, it is made when a read is first held.
 * A file whose name holds "fails-reads" reads as on a share that answers with errors
 * (EIO), or, where STALL_READS_FAILURES is a number, only for that many reads in all
 * (a share that answers again). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* The name of the file open as fd holds word. */
static int named(int fd, const char *word)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strstr(path, word) != NULL;
}

/* Failures still to come; -1: every read. */
static int left = -1;

__attribute__((constructor)) static void count_failures(void)
{
    const char *times = getenv("STALL_READS_FAILURES");
    if (times && *times)
        left = atoi(times);
}

/* A read of fd fails now. */
static int fails(int fd)
{
    if (!named(fd, "fails-reads"))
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
    const char *when = getenv("STALL_READS_WHEN");
    return !when || !*when || access(when, F_OK) == 0;
}

static void hold(void)
{
    const char *held = getenv("STALL_READS_HELD");
    if (held && *held) {
        const int fd = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
    const char *until = getenv("STALL_READS_UNTIL");
    for (;;) {
        if (until && *until && access(until, F_OK) == 0)
            return;
        struct timespec t = {until && *until ? 0 : 3600, until && *until ? 5000000 : 0};
        nanosleep(&t, NULL);
    }
}

/* The real call of that name, after the hold. */
static ssize_t positioned(const char *name, ssize_t (**real)(int, void *, size_t, off_t), int fd, void *buf,
                          size_t count, off_t offset)
{
    if (!*real)
        *real = (ssize_t (*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, name);
    if (named(fd, "never-answers") && stopped())
        hold();
    if (fails(fd)) {
        errno = EIO;
        return -1;
    }
    return (*real)(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    return positioned("pread", &real, fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    return positioned("pread64", &real, fd, buf, count, offset);
}
