/*
 * Passes Qt paths and bytes to the code that writes a new file and then gives it the wanted name.
 * Each function turns down an empty path before touching the disk. Steps are chained with &&, so
 * the first failure stops the rest.
 */
#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace platform {

namespace {
std::string nativePath(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
}
} // namespace

bool putFileInPlace(const QString &path, const QByteArray &data, QString *reason)
{
    // Reported for an empty path, where replaceFileWith is skipped and sets no error.
    int error = ENOENT;
    const bool ok = !path.isEmpty() && replaceFileWith(nativePath(path), data.constData(), size_t(data.size()), &error);
    if (!ok && reason)
        *reason = QString::fromLocal8Bit(errorText(error).c_str());
    return ok;
}

bool putScratchFile(const QString &path, const QByteArray &data)
{
    if (path.isEmpty())
        return false;
    FileReplacement file(nativePath(path), FileReplacement::Sync::None);
    return file.create(FileReplacement::Naming::Late) && file.write(data.constData(), size_t(data.size())) && file.commit();
}

bool putFilesInPlace(const QString &first, const QByteArray &firstData, const QString &second,
                     const QByteArray &secondData)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    FileReplacement one(nativePath(first)), two(nativePath(second));
    // Both files are completely written before commitPair runs, so a failed write of the second
    // leaves the first name unchanged too.
    return one.create() && one.write(firstData.constData(), size_t(firstData.size())) && two.create()
           && two.write(secondData.constData(), size_t(secondData.size())) && commitPair(one, two);
}

} // namespace platform
