/*
 * Reads regular files at explicit offsets through readAt. readRegularFile opens the path, hands
 * the descriptor to a FileReadDevice, checks the size against the limit and fetches everything in
 * one call. Readers that seek use the device itself, whose m_at follows Qt's position.
 */
#include "platform/FileRead.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileReadDevice::FileReadDevice(int fd) : m_fd(fd)
{
    struct stat st {};
    // For anything but a regular file the device stays unopened with size 0, yet it still owns the
    // descriptor and closes it.
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_size = qint64(st.st_size);
        // Unbuffered: the position Qt keeps is the one read from.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
}

FileReadDevice::~FileReadDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileReadDevice::seek(qint64 pos)
{
    if (pos < 0 || !QIODevice::seek(pos))
        return false;
    // Moves only once the base class has accepted pos, so a refused seek leaves the next read
    // where it was.
    m_at = pos;
    return true;
}

qint64 FileReadDevice::readData(char *data, qint64 maxSize)
{
    const long long n = readAt(m_fd, data, size_t(maxSize), m_at);
    if (n < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    m_at += n;
    return n;
}

bool readRegularFile(const QString &path, qint64 limit, QByteArray *out, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const int fd = openRegularFile(path, why);
    if (fd < 0)
        return false;
    FileReadDevice file(fd);
    if (file.size() > limit)
        return fail(QStringLiteral("it is too large"));
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const long long n = bytes.isEmpty() ? 0 : readAt(file.handle(), bytes.data(), size_t(bytes.size()), 0);
    // If fstat gave 1000 bytes and 900 arrive, the read fails and *out stays untouched.
    if (n != bytes.size())
        return fail(n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("it changed while it was read"));
    *out = bytes;
    return true;
}

} // namespace platform
