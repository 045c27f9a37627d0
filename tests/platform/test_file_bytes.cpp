// The one write-all loop, the one read loop, the one RIFF/AIFF chunk walker and the one
// search for where the audio ends that the whole program uses.
#include "platform/FileRead.h"
#include "platform/Headway.h"
#include "platform/OpenRegular.h"
#include "platform/RiffChunks.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"
#include "common/SlowFiles.h"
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
#include <sys/syscall.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
QByteArray be32(quint32 v)
{
    QByteArray b = le32(v);
    std::reverse(b.begin(), b.end());
    return b;
}

// The chunks a walk gives: "id size@at", and how it ended.
QString walk(platform::RiffChunks chunks)
{
    QStringList out;
    platform::RiffChunk c;
    while (chunks.next(c))
        out << QStringLiteral("%1 %2@%3").arg(QString::fromLatin1(c.id, 4)).arg(c.size).arg(c.at);
    if (chunks.tooMany())
        out << "too many";
    return out.join(", ");
}

// Whether the thread waits in read() now: the system call it is in, as the
// kernel shows it.
bool waitsInRead(pid_t tid)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    return call.open(QIODevice::ReadOnly) && call.readAll().split(' ').value(0) == QByteArray::number(SYS_read);
}

} // namespace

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

TEST(ReadAt, ReadsWholeAtAnOffsetOrThePositionAndShortOnlyAtTheEnd)
{
    TestDir dir;
    QFile f(dir.file("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    const int fd = ::open(QFile::encodeName(dir.file("f")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case {
        long long offset;
        size_t size;
        const char *expect;
    } cases[] = {{0, 4, "0123"}, {6, 10, "6789"}, {10, 4, ""}, {-1, 3, "012"}, {-1, 3, "345"}, {-1, 10, "6789"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        char buffer[16] = {};
        const long long got = platform::readAt(fd, buffer, c.size, c.offset);
        EXPECT_EQ(QByteArray(buffer, int(std::max(got, 0LL))), QByteArray(c.expect));
    }
    // A read at an offset leaves the position where it was.
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    char buffer[4];
    EXPECT_EQ(platform::readAt(fd, buffer, 4, 5), 4);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(platform::readAt(-1, buffer, 4, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

// The headway of a worker's reads and writes through the one read and write loops:
// bytes of a file count the first time they are read, from any descriptor and in any
// order (the end of a file read before its start, a gap filled later), never again;
// a read at the file's position counts where it read; writes count whole; a thread
// that counts into no ledger, or into another, adds nothing to this one.
TEST(Headway, BytesCountTheFirstTimeTheyAreReadAndWritesCountWhole)
{
    TestDir dir;
    QFile f(dir.file("f")), g(dir.file("g"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
    f.write(QByteArray(1 << 20, 'x'));
    g.write(QByteArray(4096, 'y'));
    f.close();
    g.close();
    struct Read { int file; long long at; size_t size; };   // file: 0 f, 1 f again, 2 g; at -1: the position
    struct Case { const char *what; std::vector<Read> reads; int64_t ground; };
    std::vector<Read> sameHead;
    for (int n = 0; n < 39; ++n) sameHead.push_back({0, 0, 40 << 10});
    const Case cases[] = {
        {"one after another", {{0, 0, 100}, {0, 100, 100}}, 200},
        {"the same bytes again and again", sameHead, 40 << 10},
        {"an overlap counts its new part", {{0, 0, 100}, {0, 50, 100}}, 150},
        {"the end first, then all from the start", {{0, 1000, 24}, {0, 0, 1024}}, 1024},
        {"a gap between two spans filled", {{0, 0, 10}, {0, 20, 10}, {0, 0, 30}}, 30},
        {"the same file through another descriptor", {{0, 0, 4096}, {1, 0, 4096}}, 4096},
        {"another file", {{0, 0, 4096}, {2, 0, 4096}}, 8192},
        {"at the position, as it moves", {{0, -1, 300}, {0, -1, 300}, {0, 0, 600}}, 600},
        {"past the end", {{2, 4000, 500}}, 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int fds[] = {::open(QFile::encodeName(dir.file("f")).constData(), O_RDONLY | O_CLOEXEC),
                           ::open(QFile::encodeName(dir.file("f")).constData(), O_RDONLY | O_CLOEXEC),
                           ::open(QFile::encodeName(dir.file("g")).constData(), O_RDONLY | O_CLOEXEC)};
        ASSERT_TRUE(fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0);
        platform::headway::Ledger ledger;
        {
            const platform::headway::Scope counted(ledger);
            std::vector<char> buffer(1 << 20);
            for (const Read &r : c.reads) ASSERT_GE(platform::readAt(fds[r.file], buffer.data(), r.size, r.at), 0);
        }
        EXPECT_EQ(ledger.ground(), c.ground);
        for (int fd : fds) ::close(fd);
    }

    // A reader that hops about keeps no span for every hop, and still counts no byte twice.
    const int fd = ::open(QFile::encodeName(dir.file("f")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    platform::headway::Ledger hops;
    {
        const platform::headway::Scope counted(hops);
        char byte;
        for (long long at = 0; at < 8000; at += 2) ASSERT_EQ(platform::readAt(fd, &byte, 1, at), 1);
        EXPECT_EQ(hops.ground(), 4000);
        std::vector<char> all(8000);
        ASSERT_EQ(platform::readAt(fd, all.data(), all.size(), 0), 8000);
        EXPECT_LE(hops.ground(), 8000);
        const int64_t whole = hops.ground();
        ASSERT_EQ(platform::readAt(fd, all.data(), all.size(), 0), 8000);
        EXPECT_EQ(hops.ground(), whole);
    }

    // Writes count whole; reads and writes outside the scope, or on another thread, do not.
    TestDir out;
    const int w = ::open(QFile::encodeName(out.file("w")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(w, 0);
    platform::headway::Ledger writes;
    {
        const platform::headway::Scope counted(writes);
        ASSERT_TRUE(platform::writeAll(w, "0123456789", 10));
        ASSERT_TRUE(platform::writeAll(w, "0123456789", 10, 0));
        std::thread([&] {
            char buffer[64];
            EXPECT_FALSE(platform::headway::counting());
            platform::readAt(fd, buffer, sizeof buffer, 9000);
            platform::writeAll(w, "0123456789", 10);
        }).join();
    }
    char buffer[64];
    platform::readAt(fd, buffer, sizeof buffer, 9000);
    platform::writeAll(w, "0123456789", 10);
    EXPECT_EQ(writes.ground(), 20);
    EXPECT_FALSE(platform::headway::counting());
    ::close(w);
    ::close(fd);
}

// The readers' one open: a regular file (a link to one too) opens with its status
// handed over; what is not a file answers at once, a pipe without a writer included.
TEST(OpenRegular, ARegularFileOpensWithItsStatusAndTheRestIsRefusedAtOnce)
{
    TestDir dir;
    QFile f(dir.file("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    ASSERT_TRUE(slowfiles::makePipe(dir.file("pipe")));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("f")).constData(), QFile::encodeName(dir.file("link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("pipe")).constData(), QFile::encodeName(dir.file("pipelink")).constData()), 0);
    struct Case {
        QString path;
        bool opens;
        bool notAFile;
    } cases[] = {{dir.file("f"), true, false},        {dir.file("link"), true, false},
                 {dir.file("pipe"), false, true},      {dir.file("pipelink"), false, true},
                 {QStringLiteral("/dev/null"), false, true}, {dir.path(), false, true},
                 {dir.file("missing"), false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        bool notAFile = !c.notAFile;
        struct stat st {};
        errno = 0;
        const int fd = platform::openRegularForReading(QFile::encodeName(c.path).constData(), &notAFile, &st);
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_EQ(notAFile, c.notAFile);
        if (fd < 0) {
            EXPECT_EQ(errno, c.notAFile ? EINVAL : ENOENT);
            continue;
        }
        EXPECT_EQ(st.st_size, 10);
        char buffer[4];
        EXPECT_EQ(platform::readAt(fd, buffer, 4, 6), 4);
        EXPECT_EQ(QByteArray(buffer, 4), QByteArray("6789"));
        ::close(fd);
    }
}

// A read that never answers, given up: the interruptions that follow end it
// instead of being taken up again, and its thread goes. Through read() on a
// named pipe whose writer stays silent, and through pread() (the chunk walker),
// which a pipe refuses, on a read that stalls.
TEST(ReadAt, AGivenUpReadEndsAndItsThreadWithIt)
{
    TestDir dir;
    const QByteArray pipe = QFile::encodeName(dir.file("share"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const int writer = ::open(pipe.constData(), O_RDWR | O_CLOEXEC);   // there, and silent
    ASSERT_GE(writer, 0);
    const QByteArray file = QFile::encodeName(dir.file("song.wav"));
    {
        QFile f(dir.file("song.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF") + le32(4) + "WAVE");
    }

    struct Outcome {
        std::atomic<pid_t> reading{0};
        std::atomic<long long> got{0};
        std::atomic<int> error{0};
        std::atomic<bool> walked{false};
    };
    auto silent = std::make_shared<Outcome>();
    const auto reader = platform::Worker::start(nullptr, [silent, pipe](const platform::Worker &) {
        const int fd = ::open(pipe.constData(), O_RDONLY | O_CLOEXEC);
        silent->reading = ::gettid();
        char buffer[16];
        silent->got = platform::readAt(fd, buffer, sizeof buffer);
        silent->error = errno;
        ::close(fd);
    }, {});
    // In the pipe's read() itself before reads stall: otherwise the stalled read
    // the walk waits for could be this one, and the walk be given up unstarted.
    ASSERT_TRUE(platform::waitUntil([&] { return silent->reading && waitsInRead(silent->reading); }, kHangMs, 1));

    auto stalled = std::make_shared<Outcome>();
    std::shared_ptr<platform::Worker> walker;
    {
        slowfiles::StalledReads stall;
        walker = platform::Worker::start(nullptr, [stalled, file](const platform::Worker &) {
            stalled->reading = ::gettid();
            const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
            stalled->walked = platform::RiffChunks(fd, 12).form() != platform::RiffChunks::Form::None;
            stalled->error = errno;
            ::close(fd);
        }, {});
        ASSERT_TRUE(slowfiles::aReadStalls());
        reader->cancel();
        walker->cancel();
        EXPECT_TRUE(slowfiles::threadEnds(silent->reading));
        EXPECT_TRUE(slowfiles::threadEnds(stalled->reading));
    }
    ::close(writer);
    EXPECT_EQ(silent->got.load(), -1);
    EXPECT_EQ(silent->error.load(), EINTR);
    EXPECT_FALSE(stalled->walked.load());
    EXPECT_EQ(stalled->error.load(), EINTR);

    // Outside a worker nothing gives a read up, and the same walk reads the file.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(platform::RiffChunks(fd, 12).form(), platform::RiffChunks::Form::Riff);
    ::close(fd);
}

// The device over the one read: positions, peeks and whole reads as a file gives
// them; a file larger than asked for is refused; a read given up ends.
TEST(FileReadDevice, ReadsAsTheFileHoldsAndGivesUpWithItsWorker)
{
    TestDir dir;
    const QString path = dir.file("data.bin");
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    platform::FileReadDevice file(platform::openRegularFile(path));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), bytes.size());
    EXPECT_EQ(file.peek(16), bytes.left(16));
    EXPECT_EQ(file.read(10), bytes.left(10));
    struct Step {
        qint64 at, length;
    } steps[] = {{65536 - 3, 10}, {5, 100}, {bytes.size() - 4, 100}, {bytes.size(), 1}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        ASSERT_TRUE(file.seek(s.at));
        EXPECT_EQ(file.read(s.length), bytes.mid(s.at, s.length));
        EXPECT_EQ(file.pos(), qMin<qint64>(s.at + s.length, bytes.size()));
    }
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll(), bytes);

    QByteArray whole;
    QString why;
    EXPECT_TRUE(platform::readRegularFile(path, bytes.size(), &whole, &why));
    EXPECT_EQ(whole, bytes);
    EXPECT_FALSE(platform::readRegularFile(path, bytes.size() - 1, &whole, &why));
    EXPECT_EQ(why, "it is too large");
    EXPECT_FALSE(platform::readRegularFile(dir.path(), bytes.size(), &whole, &why));
    EXPECT_EQ(why, "it is not a file");

    EXPECT_TRUE(slowfiles::aStalledReadEndsWhenGivenUp([path] {
        QByteArray got;
        platform::readRegularFile(path, 1 << 20, &got);
    }));
}

TEST(RiffChunks, WalksEveryFormAlikeAndStopsAtTheSameLimit)
{
    using Form = platform::RiffChunks::Form;
    const QByteArray wav = "RIFF" + le32(0) + "WAVE" + "fmt " + le32(4) + "abcd" + "odd " + le32(3) + "xyz" + '\0' +
                           "data" + le32(2) + "pp";
    const QByteArray aiff = "FORM" + be32(0) + "AIFF" + "COMM" + be32(3) + "abc" + '\0' + "SSND" + be32(2) + "ss";
    QByteArray many = "RIFF" + le32(0) + "WAVE";
    for (int i = 0; i < platform::MaxRiffChunks; ++i)
        many += "pad " + le32(0);
    const struct {
        const char *what;
        QByteArray file;
        Form as;
        QString chunks;
    } cases[] = {
        {"WAV, an odd chunk and its pad byte", wav, Form::None, "fmt  4@12, odd  3@24, data 2@36"},
        {"AIFF, sizes big-endian", aiff, Form::None, "COMM 3@12, SSND 2@24"},
        {"the last chunk odd without its pad byte", wav.left(wav.size() - 10) + "data" + le32(3) + "ppp", Form::None,
         "fmt  4@12, odd  3@24, data 3@36"},
        {"a chunk past the end: given, the walk ends", wav + "long" + le32(1000) + "short", Form::None,
         "fmt  4@12, odd  3@24, data 2@36, long 1000@46"},
        {"a header cut short", wav + "cut", Form::None, "fmt  4@12, odd  3@24, data 2@36"},
        {"not a RIFF file", "JUNK" + wav.mid(4), Form::None, ""},
        {"read as TagLib reads a .wav", "JUNK" + wav.mid(4), Form::Riff, "fmt  4@12, odd  3@24, data 2@36"},
        {"as many chunks as real files may hold", many, Form::None, QString()},
        {"one more", many + "pad " + le32(0), Form::None, "too many"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString got = walk(platform::RiffChunks(
            [&c](int64_t at, char *to, int64_t n) -> int64_t {
                const QByteArray part = c.file.mid(at, n);
                std::memcpy(to, part.constData(), size_t(part.size()));
                return part.size();
            },
            c.file.size(), c.as));
        if (c.chunks.isNull())
            EXPECT_FALSE(got.endsWith("too many"));
        else if (c.chunks == "too many")
            EXPECT_TRUE(got.endsWith("too many"));
        else
            EXPECT_EQ(got, c.chunks);
    }
    // The fields of a LIST chunk in memory, walked alike.
    const QByteArray list = "INFOINAM" + le32(5) + "Song" + '\0' + '\0' + "IART" + le32(2) + "Me";
    EXPECT_EQ(walk(platform::RiffChunks::inside(list.constData(), 4, list.size(), false)), "INAM 5@4, IART 2@18");
}

