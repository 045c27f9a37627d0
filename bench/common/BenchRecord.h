#pragma once
// The record of a run's new files (platform/RunRecord.h) kept as the program keeps
// it: in a folder of the user's own data, so that its flushes meet the disk the
// program's record is on. "--records FOLDER" puts it elsewhere.
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace bench {

inline QString recordFolder(const QStringList &args)
{
    const int at = int(args.indexOf("--records"));
    if (at >= 0 && at + 1 < args.size())
        return args[at + 1];
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/wavelorn-bench/Runs";
}

} // namespace bench
