/*
 * Works out where the program's files live and takes path strings apart. The app, media and
 * private folders are looked up in one order: an override from a setter, then an environment
 * variable, then a default. The overrides share one table and are looked at on each call, so a
 * setter takes effect on the next one. The functions that split a path work on its text alone and
 * accept either slash.
 */
#include "platform/Paths.h"
#include "platform/FileNames.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Slot 0 holds the app folder, 1 the media folder, 2 the private one; an empty slot means no
// override.
QString &overrideOf(int which)
{
    static QString values[3];
    return values[which];
}

QString fromEnv(const char *name)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
}

bool writableFolder(const QString &dir)
{
    QFileInfo fi(dir);
    return fi.isDir() && fi.isWritable();
}

QString ensure(const QString &dir, bool ownerOnly)
{
    QDir().mkpath(dir);
    // Applied to a folder that already stood there too, so owner-only rights are set again on each
    // call.
    if (ownerOnly)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir::cleanPath(dir);
}

} // namespace

bool isOwnFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeOwnFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the name itself, so a link to a folder does not pass as a folder. It is
    // unlinked, which leaves its target alone; a plain file there is kept and the call fails.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        if (!S_ISLNK(st.st_mode) || ::unlink(native.constData()) != 0)
            return false;
    }
    // mkdir never follows a link at the name. When it fails because another run made the folder
    // since the lstat, isOwnFolder still accepts it, provided it is a real folder.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && (::mkdir(native.constData(), 0777) == 0 || isOwnFolder(path));
}

QString appPath()
{
    if (!overrideOf(0).isEmpty())
        return overrideOf(0);
    if (QString env = fromEnv("WAVELORN_APP_PATH"); !env.isEmpty())
        return ensure(env, false);
    // Settled once, on the first call without an override or variable: a later change in the
    // program folder's rights does not move it.
    static const QString resolved = [] {
        QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty() && writableFolder(dir))
            return dir;
        QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (data.isEmpty())
            data = QDir::homePath() + "/.local/share/wavelorn";
        return ensure(data, false);
    }();
    return resolved;
}

QString mediaFolder()
{
    if (!overrideOf(1).isEmpty())
        return overrideOf(1);
    if (QString env = fromEnv("WAVELORN_MEDIA_DIR"); !env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath() + "/My Media";
}

QString privateFolder()
{
    if (!overrideOf(2).isEmpty())
        return ensure(overrideOf(2), true);
    if (QString env = fromEnv("WAVELORN_PRIVATE_DIR"); !env.isEmpty())
        return ensure(env, true);
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share/wavelorn";
    return ensure(base + "/private", true);
}

// An empty dir clears the override, so the variable or the default counts again.
void setAppPath(const QString &dir) { overrideOf(0) = dir.isEmpty() ? dir : QDir::cleanPath(dir); }
void setMediaFolder(const QString &dir) { overrideOf(1) = dir.isEmpty() ? dir : QDir::cleanPath(dir); }
void setPrivateFolder(const QString &dir) { overrideOf(2) = dir.isEmpty() ? dir : QDir::cleanPath(dir); }

QChar separator() { return QDir::separator(); }

QString joinPath(const QString &folder, const QString &name)
{
    // Without this an empty folder would turn a relative name into one at the root.
    if (folder.isEmpty())
        return name;
    if (folder.endsWith('/') || folder.endsWith(separator()))
        return folder + name;
    return folder + separator() + name;
}

static int lastSeparator(const QString &path)
{
    // -1 when there is no separator, so displayName starts at 0 and returns the whole path;
    // "a/b\c.mp3" gives 3 and the name "c.mp3".
    return qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

QString displayName(const QString &path) { return path.mid(lastSeparator(path) + 1); }

QString folderOf(const QString &path)
{
    const int i = lastSeparator(path);
    return i < 0 ? QString() : path.left(i);
}

QString fileType(const QString &path) { return path.right(3).toUpper(); }

bool nameNotText(const QString &path)
{
    // A file may really have that character in its name, so one that exists is fine. exists()
    // follows links, hence the separate test that lets a broken link count as a file.
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

QString nameNotTextMessage(const QString &path)
{
    return displayName(path) + QStringLiteral(" cannot be opened: its name is not UTF-8 text. Rename the file to open it.");
}

QString extension(const QString &path)
{
    // Only the name is searched, so a dot in a folder is not taken for an extension. "song.flac"
    // gives "FLAC" here, but "LAC" from fileType.
    const QString name = displayName(path);
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

QString titleOf(const QString &path) { return withoutExtension(displayName(path)); }

QString helpPage(const QString &page, QStringList *searched)
{
    // Beside the program first, then in the folder the user's settings live in.
    QStringList folders;
    if (const QString exe = QCoreApplication::applicationDirPath(); !exe.isEmpty())
        folders << exe;
    folders << appPath();
    // appPath() is often the program's own folder, which would otherwise be looked in and listed
    // twice.
    folders.removeDuplicates();
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(page);
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    // Filled only when the page was not found, with the full path tried in each folder, added
    // after what the list already holds.
    if (searched)
        for (const QString &folder : folders)
            *searched << QDir::cleanPath(QDir(folder).filePath(page));
    return {};
}

} // namespace platform
