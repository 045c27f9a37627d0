#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Puts data at path as a whole: written unbuffered and checked into a new file
// beside it, then renamed onto the name. A reader never sees part of the file, a
// full disk or a refused write leaves what stood at path, and a link at path is
// replaced, never followed (replaceFile writes through it): for fixed names in
// shared places. False on any failure (no stray file left).
bool putFileInPlace(const QString &path, const QByteArray &data);

} // namespace platform
