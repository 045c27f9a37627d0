/*
 * Works out the new path for a finished rip and then moves the file there. Each step hands back
 * target itself when there is nothing to do or it cannot go on, and the move takes an unchanged
 * path to mean no rename, so the two halves chain without a separate error value.
 */
#include "convert/RipRename.h"
#include "convert/ConversionBatch.h"
#include "core/Globals.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace {
bool usableName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
} // namespace

QString rippedOutputName(const QString &target, int track)
{
    // Bounds the index before the array is read; 0 and 100 both pass.
    if (track < 0 || track > 100)
        return target;
    const QString name = G.RipFileNames[size_t(track)];
    if (!usableName(name))
        return target;
    const QString file = platform::displayName(target);
    // Without a dot the index is -1 and the extension stays empty.
    const int dot = int(file.lastIndexOf(QLatin1Char('.')));
    const QString ext = dot >= 0 ? file.mid(dot) : QString();
    return ConversionBatch::outputPath(G.OutputFolder, name, ext);
}

QString moveRippedOutput(const QString &target, const QString &renamed)
{
    if (renamed == target || !QFileInfo(target).isFile())
        return target;
    // Qt's rename refuses an existing name; the test first keeps a dangling link too.
    if (QFileInfo::exists(renamed) || QFileInfo(renamed).isSymLink() || !QFile::rename(target, renamed))
        return target;
    return renamed;
}

QString renameRippedOutput(const QString &target, int track)
{
    return moveRippedOutput(target, rippedOutputName(target, track));
}
