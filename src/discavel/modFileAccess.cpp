/*
 * Wraps open, close, lseek and the platform's read and write helpers around a FileHandle, which
 * FileOpen fills and the other calls test before they touch the descriptor.
 */
#include "discavel/modFileAccess.h"
#include "platform/WriteAll.h"
#include <cerrno>
#include <unistd.h>

namespace discavel {

FileHandle FileOpen(const QString &name, int flags, int mode)
{
    FileHandle fh;
    fh.Handle = ::open(name.toLocal8Bit().constData(), flags | O_CLOEXEC, mode);
    fh.FileName = name;
    return fh;
}

void FileClose(FileHandle &fh)
{
    if (fh.Handle >= 0)
        ::close(fh.Handle);
    // With -1 in place a second FileClose leaves alone a descriptor number the system may have
    // reused.
    fh.Handle = -1;
    fh.FileName.clear();
}

qint64 FileRead(const FileHandle &fh, void *buffer, qint64 count)
{
    if (fh.Handle < 0)
        return 0;
    return count <= 0 ? 0 : platform::readAt(fh.Handle, buffer, size_t(count));
}

qint64 FileWrite(const FileHandle &fh, const void *buffer, qint64 count)
{
    if (fh.Handle < 0)
        return 0;
    // Success is reported as the whole count, so a caller never sees a partial one.
    return count <= 0 || platform::writeAll(fh.Handle, buffer, size_t(count)) ? qMax<qint64>(count, 0) : -1;
}

qint64 FileSeek(const FileHandle &fh, qint64 distance, int method)
{
    const int whence = method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : SEEK_SET;
    return fh.Handle < 0 ? -1 : qint64(::lseek(fh.Handle, off_t(distance), whence));
}

} // namespace discavel
