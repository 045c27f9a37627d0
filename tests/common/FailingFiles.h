#pragma once
// A file of this process that is there but cannot be read, as on a share that
// answers with errors or a file whose rights were taken away for a moment, made
// real for root too: while one lives, every read (or every open) of the file in
// this process fails; other processes (the converter server) read it as ever.
#include "platform/WriteAll.h"
#include <QFile>
#include <QString>
#include <cerrno>

namespace fx {

enum class Failing { Reads, OpenEIO, OpenEACCES };

inline const char *failingName(Failing f)
{
    switch (f) {
    case Failing::Reads: return "reads fail";
    case Failing::OpenEIO: return "open fails (EIO)";
    case Failing::OpenEACCES: return "open fails (EACCES)";
    }
    return "";
}

constexpr Failing everyFailing[] = {Failing::Reads, Failing::OpenEIO, Failing::OpenEACCES};

class FailingFile {
public:
    FailingFile(const QString &path, Failing how = Failing::Reads)
    {
        const QByteArray native = QFile::encodeName(path);
        if (how == Failing::Reads)
            platform::failReadsOf(native.constData());
        else
            platform::failOpensOf(native.constData(), how == Failing::OpenEIO ? EIO : EACCES);
    }
    FailingFile(const FailingFile &) = delete;
    FailingFile &operator=(const FailingFile &) = delete;
    ~FailingFile()
    {
        platform::failReadsOf(nullptr);
        platform::failOpensOf(nullptr);
    }
};

} // namespace fx
