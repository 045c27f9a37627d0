#include "platform/CdDrives.h"
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

constexpr unsigned ScsiCdromMajor = 11; // the sr driver, which serves CD-ROMs only
constexpr int LetterCount = 'Z' - 'D' + 1;

QList<CdDrive> scanKernel()
{
    QList<std::pair<int, QString>> found;
    static const QRegularExpression srName(QStringLiteral("^sr(\\d+)$"));
    // Names first, without a look at each of /dev's hundreds of entries (QDir's
    // filters stat them all, 5 ms at every start).
    QStringList names;
    if (DIR *dev = opendir("/dev")) {
        while (const dirent *entry = readdir(dev))
            if (std::strncmp(entry->d_name, "sr", 2) == 0)
                names.append(QString::fromLocal8Bit(entry->d_name));
        closedir(dev);
    }
    for (const QString &name : names) {
        const auto m = srName.match(name);
        if (!m.hasMatch())
            continue;
        const QString path = QStringLiteral("/dev/") + name;
        struct stat st {};
        if (stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISBLK(st.st_mode) || major(st.st_rdev) != ScsiCdromMajor)
            continue;
        found.append({m.captured(1).toInt(), path});
    }
    std::sort(found.begin(), found.end());
    QList<CdDrive> drives;
    for (const auto &[n, path] : found)
        if (n < LetterCount)
            drives.append({path, QChar(char16_t('D' + n)), false});
    return drives;
}

bool isImageName(const QString &path)
{
    static const QRegularExpression imageName(QStringLiteral("\\.(cue|bin|toc|nrg)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return imageName.match(path).hasMatch();
}

QList<CdDrive> fromList(const QString &list)
{
    QList<CdDrive> drives;
    for (const QString &entry : list.split(';', Qt::SkipEmptyParts)) {
        const QString path = entry.trimmed();
        if (path.isEmpty() || drives.size() >= LetterCount)
            continue;
        struct stat st {};
        if (stat(path.toLocal8Bit().constData(), &st) != 0) {
            // A missing disc image is a drive without a disc: pulling and inserting
            // a disc must not renumber the drives.
            if (isImageName(path))
                drives.append({path, QChar(char16_t('D' + drives.size())), true});
            continue;
        }
        const bool device = S_ISBLK(st.st_mode), file = S_ISREG(st.st_mode);
        if (!device && !file)
            continue;
        drives.append({path, QChar(char16_t('D' + drives.size())), file});
    }
    return drives;
}

} // namespace

QList<CdDrive> cdDrives()
{
    if (qEnvironmentVariableIsSet("WAVELORN_CD_DRIVES"))
        return fromList(qEnvironmentVariable("WAVELORN_CD_DRIVES"));
    return scanKernel();
}

} // namespace platform
