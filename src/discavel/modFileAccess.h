#pragma once
// A thin layer over the system's file descriptors.
#include <QString>
#include <QtGlobal>
#include <fcntl.h>

namespace discavel {

struct FileHandle {
    int Handle = -1; // -1: not open
    QString FileName;
};

// flags and mode are open(2)'s own; a failed open gives Handle -1.
FileHandle FileOpen(const QString &name, int flags, int mode = 0644);
void FileClose(FileHandle &fh);
// Bytes read or written, -1 on failure, 0 without touching anything when fh is closed.
qint64 FileRead(const FileHandle &fh, void *buffer, qint64 count);
qint64 FileWrite(const FileHandle &fh, const void *buffer, qint64 count);
// method: 0 from the start, 1 from the current position, 2 from the end.
// Returns the new position, -1 on failure.
qint64 FileSeek(const FileHandle &fh, qint64 distance, int method);

} // namespace discavel
