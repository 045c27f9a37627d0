#include "platform/FileWrite.h"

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

bool putFileInPlace(const QString &path, const QByteArray &data)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    QByteArray tmp = QFile::encodeName(besidePath(path, QStringLiteral("."), QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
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
    // rename() replaces whatever entry stands at the name, a link included.
    if (ok)
        ok = ::rename(tmp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}

} // namespace platform
