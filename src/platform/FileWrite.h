#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Puts data at path as a whole: written unbuffered and checked into a new file
// beside it, then renamed onto the name. A reader never sees part of the file, a
// full disk or a refused write leaves what stood at path, and a link at path is
// replaced, never followed (replaceFile writes through it): for fixed names in
// shared places. A file replaced keeps its rights (and owner where the process
// may set it). False on any failure (no stray file left).
bool putFileInPlace(const QString &path, const QByteArray &data);

// Puts two files in place as a pair: both are written beside their names first, and
// if either cannot be put in place neither changes. False on failure.
bool putFilesInPlace(const QString &first, const QByteArray &firstData, const QString &second,
                     const QByteArray &secondData);

// The path of a file written beside path before it takes path's place: prefix,
// path's own name and suffix. A name may already use the 255 bytes a file name
// holds, so it is cut (on a character boundary) to leave room for the two.
QString besidePath(const QString &path, const QString &prefix, const QString &suffix);

} // namespace platform
