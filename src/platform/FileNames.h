#pragma once
#include <QString>

namespace platform {

// A file name less its extension, the dot with it (".flac" as much as ".mp3");
// a name without a dot stays whole. For titles and output names shown to the
// user; a file's stored type stays fileType's three letters.
inline QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace platform
