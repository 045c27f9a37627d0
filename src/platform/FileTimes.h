#pragma once
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace platform {

// A file's access and modification times, to put back after a rewrite.
struct FileTimes {
    struct timespec access {};
    struct timespec modified {};
};

std::optional<FileTimes> readFileTimes(const QString &path);
bool writeFileTimes(const QString &path, const FileTimes &times);

} // namespace platform
