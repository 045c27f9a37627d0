/*
 * Helpers for tests that touch the file system or run outside tools: scratch folders, a child
 * process whose output is captured, and ways to make a write meet a full disk. SmallDisk mounts a
 * tmpfs where the process may, and otherwise just remembers a free-space figure that limit() turns
 * into a FileSizeLimit on the whole process. So a test calls leaveFree() first and then holds the
 * result of limit() around the writes that should fail.
 */
#include "common/TestDirs.h"
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QFile>
#include <QProcess>

TestDir::TestDir() : m_dir(QDir::tempPath() + "/wavelorn-test-XXXXXX") {}

QByteArray runTool(const QString &program, const QStringList &args, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    // A tool that reads standard input gets an end of file here instead of waiting until the
    // timeout.
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead of ending the test
    rlimit l{};
    ::getrlimit(RLIMIT_FSIZE, &l);
    m_soft = l.rlim_cur;
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privileges.
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit l{};
    ::getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = m_soft;
    ::setrlimit(RLIMIT_FSIZE, &l);
    ::signal(SIGXFSZ, SIG_DFL);
}

SmallDisk::SmallDisk(qint64 capacity) : m_dir(QDir::tempPath() + "/wavelorn-disk-XXXXXX")
{
    QDir().mkpath(path());
    const QByteArray options = "size=" + QByteArray::number(capacity) + ",mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
    m_free = capacity;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    if (!m_mounted)
        return m_free;
    struct statvfs st {};
    return ::statvfs(QFile::encodeName(path()).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : 0;
}

void SmallDisk::leaveFree(qint64 bytes)
{
    m_free = bytes;
    if (!m_mounted)
        return;
    QFile filler(file(".filler"));
    if (!filler.open(QIODevice::Append))
        return;
    const qint64 take = freeBytes() - bytes;
    // Rounded down to whole 4096-byte blocks: of 10000 bytes to take, 8192 are written.
    if (take > 0)
        filler.write(QByteArray(take / 4096 * 4096, '\0'));
}

std::unique_ptr<FileSizeLimit> SmallDisk::limit() const
{
    return m_mounted ? nullptr : std::make_unique<FileSizeLimit>(qMax<qint64>(m_free, 1));
}

QString SmallDisk::fullText() const
{
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

bool partWritten(const QString &path)
{
    const QFileInfo file(path);
    // QDir::Hidden is needed because the name starts with a dot.
    const QFileInfoList parts = file.dir().entryInfoList({"." + file.fileName() + ".part-*"}, QDir::Files | QDir::Hidden);
    return std::any_of(parts.begin(), parts.end(), [](const QFileInfo &f) { return f.size() > 0; });
}
