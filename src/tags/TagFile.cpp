#include "tags/TagFile.h"
#include "platform/FileTimes.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tags::detail {

ReadOnlyFile::ReadOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return;
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = st.st_size;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 ReadOnlyFile::readInto(qint64 offset, char *buffer, qint64 length) const
{
    if (m_fd < 0 || offset < 0 || length <= 0 || offset >= m_size)
        return 0;
    length = qMin(length, m_size - offset);
    qint64 done = 0;
    while (done < length) {
        const ssize_t r = ::pread(m_fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

QByteArray ReadOnlyFile::readAt(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0 || offset >= m_size)
        return {};
    length = qMin(length, m_size - offset);
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    out.resize(qsizetype(readInto(offset, out.data(), length)));
    return out;
}

namespace {

bool writeAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t w = ::write(fd, data, size_t(length));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        length -= w;
    }
    return true;
}

} // namespace

bool RewriteFile(const QString &path, const QByteArray &head, qint64 audioStart, qint64 audioEnd,
                 const QByteArray &tail, const std::optional<platform::FileTimes> &times, bool sync)
{
    // Write through a symbolic link to the file it names.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(target);
    ReadOnlyFile source(target);
    if (!source.isOpen())
        return false;
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A read-only file stays as it is, also for a user who could replace it anyway.
    if ((st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0)
        return false;

    const QString folder = QFileInfo(target).absolutePath();
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.wavelorn-tags-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    auto fail = [&] {
        ::close(fd);
        ::unlink(tmpl.constData());
        return false;
    };
    (void)::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not the owner: the file keeps our ownership, as any editor would leave it.
    }

    if (!writeAll(fd, head.constData(), head.size()))
        return fail();
    constexpr qint64 chunk = 20480;
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (qint64 pos = audioStart; pos < audioEnd;) {
        const qint64 want = qMin(chunk, audioEnd - pos);
        const qint64 got = source.readInto(pos, buffer.data(), want);
        if (got != want || !writeAll(fd, buffer.constData(), got))
            return fail();
        pos += got;
    }
    if (!writeAll(fd, tail.constData(), tail.size()))
        return fail();
    if (sync && ::fsync(fd) != 0)
        return fail();
    if (::close(fd) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    // The original must still be there: never create a file that vanished meanwhile.
    if (::access(native.constData(), F_OK) != 0 || ::rename(tmpl.constData(), native.constData()) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    if (times)
        platform::writeFileTimes(target, *times);
    const int dirFd = sync ? ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace tags::detail
