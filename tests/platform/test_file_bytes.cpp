// The one write-all loop the whole program uses.
#include "platform/WriteAll.h"
#include "common/TestDirs.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

// Signals without SA_RESTART arrive while a pipe is read slowly: write() comes back
// short or with EINTR, and every byte still arrives once, in order.
TEST(WriteAll, InterruptedAndShortWritesAreTakenUpAgainAndAFullDiskSaysSo)
{
    struct sigaction quiet {}, old {};
    quiet.sa_handler = [](int) {};
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    QByteArray data(4 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    std::atomic<bool> ok {false};
    std::thread writer([&] {
        ok = platform::writeAll(fds[1], data.constData(), size_t(data.size()));
        ::close(fds[1]);
    });
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            got.append(buffer, n);
        pthread_kill(writer.native_handle(), SIGUSR1);
    }
    writer.join();
    ::close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";

    // At an offset the file's position stays where it was.
    TestDir dir;
    const int fd = ::open(QFile::encodeName(dir.file("f")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::writeAll(fd, "0123456789", 10));
    ASSERT_TRUE(platform::writeAll(fd, "ab", 2, 3));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 10);
    char back[10];
    ASSERT_EQ(::pread(fd, back, 10, 0), 10);
    EXPECT_EQ(QByteArray(back, 10), "012ab56789");
    ::close(fd);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(platform::writeAll(full, "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
}
