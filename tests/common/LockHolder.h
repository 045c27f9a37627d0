#pragma once
// A process that holds the lock on a file (as a run holds one on its record, or
// another start one on a record it settles) until the object goes.
#include <QFile>
#include <QString>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

struct LockHolder {
    pid_t pid = -1;
    explicit LockHolder(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        if (::read(ready[0], &answer, 1) != 1)
            answer = 0;
        ::close(ready[0]);
        EXPECT_EQ(answer, 'y');
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};
