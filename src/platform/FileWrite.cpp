#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
mode_t currentUmask()
{
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}
} // namespace

QString besidePath(const QString &path, const QString &prefix, const QString &suffix)
{
    constexpr qsizetype MaxNameBytes = 255;
    const QFileInfo info(path);
    const qsizetype room = MaxNameBytes - QFile::encodeName(prefix + suffix).size();
    QString name = info.fileName();
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return info.absolutePath() + QLatin1Char('/') + prefix + name + suffix;
}

namespace {

// Writes data unbuffered and checked into a new hidden file beside path, with the
// rights and owner of the file at path where there is one. Its name, or empty (and
// nothing left) on failure.
QByteArray writeBeside(const QString &path, const QByteArray &data)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    QByteArray tmp = QFile::encodeName(besidePath(path, QStringLiteral("."), QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return {};
    bool ok = ::fchmod(fd, 0666 & ~currentUmask()) == 0;
    const char *p = data.constData();
    qint64 left = data.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    ok = ::close(fd) == 0 && ok;
    // A file replaced keeps its rights and owner.
    if (ok)
        ok = keepModeOf(tmp.constData(), QFile::encodeName(info.absoluteFilePath()).constData());
    if (!ok) {
        ::unlink(tmp.constData());
        return {};
    }
    return tmp;
}

} // namespace

bool putFileInPlace(const QString &path, const QByteArray &data)
{
    const QByteArray tmp = writeBeside(path, data);
    if (tmp.isEmpty())
        return false;
    // rename() replaces whatever entry stands at the name, a link included.
    if (::rename(tmp.constData(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()) == 0)
        return true;
    ::unlink(tmp.constData());
    return false;
}

bool putFilesInPlace(const QString &first, const QByteArray &firstData, const QString &second,
                     const QByteArray &secondData)
{
    const QByteArray tmpFirst = writeBeside(first, firstData);
    const QByteArray tmpSecond = tmpFirst.isEmpty() ? QByteArray() : writeBeside(second, secondData);
    if (tmpSecond.isEmpty()) {
        if (!tmpFirst.isEmpty())
            ::unlink(tmpFirst.constData());
        return false;
    }
    const QByteArray target1 = QFile::encodeName(QFileInfo(first).absoluteFilePath());
    const QByteArray target2 = QFile::encodeName(QFileInfo(second).absoluteFilePath());
    // The first file's old content stays reachable under a second name (a hard link)
    // until both new files stand, so that a failed second rename can put it back.
    auto dropTemps = [&] {
        ::unlink(tmpFirst.constData());
        ::unlink(tmpSecond.constData());
        return false;
    };
    QByteArray keep = QFile::encodeName(besidePath(first, QStringLiteral("."), QStringLiteral(".old-XXXXXX")));
    const int keepFd = ::mkstemp(keep.data());
    if (keepFd < 0)
        return dropTemps();
    ::close(keepFd);
    ::unlink(keep.constData());
    const bool hadFirst = ::link(target1.constData(), keep.constData()) == 0;
    if (!hadFirst && errno != ENOENT)
        return dropTemps();
    if (::rename(tmpFirst.constData(), target1.constData()) != 0) {
        if (hadFirst)
            ::unlink(keep.constData());
        return dropTemps();
    }
    if (::rename(tmpSecond.constData(), target2.constData()) != 0) {
        if (hadFirst)
            ::rename(keep.constData(), target1.constData());
        else
            ::unlink(target1.constData());
        ::unlink(tmpSecond.constData());
        return false;
    }
    if (hadFirst)
        ::unlink(keep.constData());
    return true;
}

} // namespace platform
