#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
std::string nativePath(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
}
} // namespace

bool putFileInPlace(const QString &path, const QByteArray &data)
{
    if (path.isEmpty())
        return false;
    return replaceFileWith(nativePath(path), data.constData(), size_t(data.size()));
}

bool putFilesInPlace(const QString &first, const QByteArray &firstData, const QString &second,
                     const QByteArray &secondData)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    FileReplacement one(nativePath(first)), two(nativePath(second));
    if (!one.create() || !one.write(firstData.constData(), size_t(firstData.size())) || !one.finish())
        return false;
    if (!two.create() || !two.write(secondData.constData(), size_t(secondData.size())) || !two.finish())
        return false;
    // The first file's old content stays reachable under a second name (a hard link)
    // until both new files stand, so that a failed second rename can put it back.
    const std::string target1 = one.destination();
    QByteArray keep = QFile::encodeName(besidePath(first, QStringLiteral("."), QStringLiteral(".old-XXXXXX")));
    const int keepFd = ::mkostemp(keep.data(), O_CLOEXEC);
    if (keepFd < 0)
        return false;
    ::close(keepFd);
    ::unlink(keep.constData());
    const bool hadFirst = ::link(target1.c_str(), keep.constData()) == 0;
    if (!hadFirst && errno != ENOENT)
        return false;
    if (!one.commit()) {
        if (hadFirst)
            ::unlink(keep.constData());
        return false;
    }
    if (!two.commit()) {
        if (hadFirst)
            ::rename(keep.constData(), target1.c_str());
        else
            ::unlink(target1.c_str());
        return false;
    }
    if (hadFirst)
        ::unlink(keep.constData());
    return true;
}

} // namespace platform
