#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Puts data at path as a whole: written unbuffered and checked into a new file
// beside it, then renamed onto the name. A reader never sees part of the file, a
// full disk or a refused write leaves what stood at path, and a link at path is
// replaced, never followed: for the user's files and for fixed names in shared
// places. A file replaced keeps its rights (and owner where the process may set
// it). False on any failure (no stray file left), with *reason (when given) the
// system's text of it.
bool putFileInPlace(const QString &path, const QByteArray &data, QString *reason = nullptr);
// The same for a scratch file the program itself removes soon (a placeholder): put
// in place alike, without waiting for the disk.
bool putScratchFile(const QString &path, const QByteArray &data);

// Puts two files in place as a pair: both are written beside their names first, and
// if either cannot be put in place neither changes. False on failure.
bool putFilesInPlace(const QString &first, const QByteArray &firstData, const QString &second,
                     const QByteArray &secondData);

} // namespace platform
