#pragma once
#include <QString>
#include <QStringList>

// Where the program keeps its files on this platform.
//
// AppPath: the program's folder when it is writable, else a per-user data folder.
// mediaFolder: stands for the Windows program's "C:\My Media" (home + "/My Media").
// privateFolder: a per-user folder with owner-only rights for the files the Windows
//   program put in the root of drive C: (TempPic.jpg, CoverPhoto.jpg, Cols.txt ...).
// The environment variables WAVELORN_APP_PATH, WAVELORN_MEDIA_DIR and
// WAVELORN_PRIVATE_DIR, or the setters, point them elsewhere (tests do).
namespace platform {

QString appPath();
QString mediaFolder();
QString privateFolder();

void setAppPath(const QString &dir);
void setMediaFolder(const QString &dir);
void setPrivateFolder(const QString &dir);

// A work folder of the program's own under AppPath (Temp, TempCD, TmpFiles), whose
// files it writes and deletes by pattern: created when missing; a link planted at
// the name is removed (never followed) and a real folder made in its place. False
// when anything else stands there or the folder cannot be made.
bool makeOwnFolder(const QString &path);
// True when path is a folder itself, not a link to one: the only kind whose files
// are deleted by pattern.
bool isOwnFolder(const QString &path);

// The help pages installed with the program (help/index.html ...): the first of the
// places looked in that holds `page`, or empty; `searched` gets the folders looked in.
QString helpPage(const QString &page, QStringList *searched = nullptr);

// The native separator of this platform, and a path joined with it.
QChar separator();
QString joinPath(const QString &folder, const QString &name);

// What follows the last separator (either kind): the display name of a file.
QString displayName(const QString &path);
// The folder part of a path: everything before the last separator.
QString folderOf(const QString &path);
// A file's type as the program has always read it: the last three characters, upper-cased.
QString fileType(const QString &path);
// A file's real extension (after the last dot of its name), upper-cased; empty when none.
QString extension(const QString &path);
// A title: the display name less its extension, whatever its length.
QString titleOf(const QString &path);

// Qt holds file names as UTF-8 text: a name of other bytes arrives with those bytes
// replaced, and no file of the name it arrives with can be opened. True for such a
// path (a name with a replacement character that names no file).
bool nameNotText(const QString &path);
// "<name> cannot be opened: its name is not UTF-8 text", for messages.
QString nameNotTextMessage(const QString &path);

} // namespace platform
