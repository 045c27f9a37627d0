/*
 * Reads a file at given positions and rewrites it by way of a replacement file. Reads are clipped
 * to the size seen at opening and answered from one of two kept ranges where one holds them whole,
 * else from disk; a short disk read marks the object as failed for good. RewriteFile checks the
 * target, writes head, audio and tail to the replacement, and commits only when all of it is
 * complete.
 */
#include "tags/TagFile.h"
#include "platform/FileTimes.h"
#include "platform/OpenRegular.h"
#include "platform/OwnFiles.h"
#include "platform/WriteAll.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tags::detail {

ReadOnlyFile::ReadOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An empty path counts as a missing file: it sets the open error but not the failed flag.
    if (native.isEmpty()) {
        m_openError = ENOENT;
        return;
    }
    struct stat st {};
    m_fd = platform::openRegularForReading(native.constData(), nullptr, &st);
    if (m_fd < 0) {
        m_openError = errno;
        // Its tags are unknown, never none: a write after it would drop them.
        m_failed = platform::openFailedToRead(m_openError);
        return;
    }
    // Every later bound uses this size, so bytes appended afterwards are not seen, and a file that
    // shrinks shows up as a short read.
    m_size = st.st_size;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 ReadOnlyFile::readInto(qint64 offset, char *buffer, qint64 length) const
{
    if (m_fd < 0 || offset < 0 || length <= 0 || offset >= m_size)
        return 0;
    // Clipping comes before the lookup, so a request running past the end can still match a kept
    // tail: in a 100-byte file, 20 bytes at 90 become 10.
    length = qMin(length, m_size - offset);
    if (const char *k = kept(offset, length)) {
        std::memcpy(buffer, k, size_t(length));
        return length;
    }
    return readFromDisk(offset, buffer, length);
}

const char *ReadOnlyFile::kept(qint64 offset, qint64 length) const
{
    // A range that covers only part of the request does not count. The pointer returned stays good
    // only until keep or keepHead changes that range.
    for (const Kept &k : m_kept)
        if (offset >= k.offset && length >= 0 && offset + length <= k.offset + k.bytes.size())
            return k.bytes.constData() + (offset - k.offset);
    return nullptr;
}

void ReadOnlyFile::keep(qint64 offset, qint64 length)
{
    if (m_fd < 0 || offset < 0 || length <= 0 || offset >= m_size)
        return;
    length = qMin(length, m_size - offset);
    Kept &k = m_kept[m_nextKept];
    m_nextKept = (m_nextKept + 1) % 2;
    k.offset = offset;
    // The slot already has its new offset and size here, so the fill must go straight to disk:
    // readInto would find this very range and hand back its unfilled bytes.
    k.bytes.resize(qsizetype(length));
    // A short read (the file shrank) keeps only what was there.
    k.bytes.resize(qsizetype(readFromDisk(offset, k.bytes.data(), length)));
}

qint64 ReadOnlyFile::readFromDisk(qint64 offset, char *buffer, qint64 length) const
{
    // An error counts as zero bytes read. The failed flag is never cleared, so callers can do
    // several reads and check it once at the end.
    const qint64 got = qMax<qint64>(platform::readAt(m_fd, buffer, size_t(length), offset), 0);
    if (got < length)
        m_failed = true;
    return got;
}

namespace {
// The finder's reads, through a file's kept bytes.
class Through : public platform::audio::Source {
public:
    explicit Through(const ReadOnlyFile &file) : m_file(file) {}
    long long readAt(void *to, size_t n, int64_t at) override
    {
        const qint64 got = m_file.readInto(at, static_cast<char *>(to), qint64(n));
        // A short count alone means the end of the file; once the file has failed, it is reported
        // as an error instead.
        return got < qint64(n) && m_file.failed() ? -1 : got;
    }
    const unsigned char *held(int64_t at, size_t n) override
    {
        return reinterpret_cast<const unsigned char *>(m_file.kept(at, qint64(n)));
    }

private:
    const ReadOnlyFile &m_file;
};
} // namespace

platform::audio::Layout ReadOnlyFile::layout() const
{
    if (m_fd < 0)
        return {};
    Through through(*this);
    return platform::audio::find(m_fd, m_size, through);
}

void ReadOnlyFile::keepEnds()
{
    // A small file fits one range, so its head and tail are not read twice. Otherwise the two
    // ranges fill both slots, and a further keep would push one out.
    if (m_size <= KeptHeadBytes + KeptTailBytes) {
        keep(0, m_size);
    } else {
        keep(0, KeptHeadBytes);
        keep(m_size - KeptTailBytes, KeptTailBytes);
    }
}

void ReadOnlyFile::keepHead(qint64 length)
{
    length = qMin(length, m_size);
    for (Kept &k : m_kept) {
        // Only a range starting at offset 0 can grow. Growing it in place leaves the other slot,
        // usually the tail, untouched.
        if (k.offset != 0 || k.bytes.isEmpty())
            continue;
        // With 4096 bytes kept and 10000 wanted, only the 5904 bytes from offset 4096 on are read.
        const qint64 had = k.bytes.size();
        if (had >= length)
            return;
        k.bytes.resize(qsizetype(length));
        // A short read (the file shrank) keeps only what was there.
        k.bytes.resize(qsizetype(had + readFromDisk(had, k.bytes.data() + had, length - had)));
        return;
    }
    keep(0, length);
}

QByteArray ReadOnlyFile::readAt(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0 || offset >= m_size)
        return {};
    // Clipped before allocating, so an oversized length from a damaged tag asks for no more memory
    // than the rest of the file. The result is shorter than asked at the end of the file or after
    // a failed read.
    length = qMin(length, m_size - offset);
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    out.resize(qsizetype(readInto(offset, out.data(), length)));
    return out;
}

namespace {
// Every refusal leaves its reason for callers that learn only yes or no.
bool refuse(int error)
{
    platform::noteWriteError(error ? error : EIO);
    return false;
}
} // namespace

bool RewriteFile(const QString &path, const QByteArray &head, qint64 audioStart, qint64 audioEnd,
                 const QByteArray &tail, const std::optional<platform::FileTimes> &times, bool sync)
{
    // Write through a symbolic link to the file it names.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return refuse(ENOENT);
    const QByteArray native = QFile::encodeName(target);
    // Cleared so that an old errno is not reported as the reason; refuse turns a remaining 0 into
    // EIO.
    errno = 0;
    ReadOnlyFile source(target);
    if (!source.isOpen())
        return refuse(errno);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return refuse(errno);
    if (!S_ISREG(st.st_mode))
        return refuse(EINVAL);
    // A read-only file stays as it is, also for a user who could replace it anyway.
    if ((st.st_mode & 0222) == 0)
        return refuse(EACCES);
    if (::access(native.constData(), W_OK) != 0)
        return refuse(errno);

    platform::FileReplacement out(native.toStdString(),
                                  sync ? platform::FileReplacement::Sync::Disk : platform::FileReplacement::Sync::None);
    if (!out.create(platform::FileReplacement::Naming::Late) || !out.write(head.constData(), size_t(head.size())))
        return false;
    constexpr qint64 chunk = 1 << 20;
    // At most 1 MiB, and at least one byte even when there is no audio to copy.
    QByteArray buffer(qMin(chunk, qMax<qint64>(audioEnd - audioStart, 1)), Qt::Uninitialized);
    // 2.5 MiB of audio goes in three steps of 1, 1 and 0.5 MiB; an empty range leaves just head
    // and tail.
    for (qint64 pos = audioStart; pos < audioEnd;) {
        const qint64 want = qMin<qint64>(buffer.size(), audioEnd - pos);
        const qint64 got = source.readInto(pos, buffer.data(), want);
        // A short read would cut the audio, so the new file is given up and the original stays.
        if (got != want) {
            out.abandon();
            return refuse(EIO);
        }
        if (!out.write(buffer.constData(), size_t(got)))
            return false;
        pos += got;
    }
    if (!out.write(tail.constData(), size_t(tail.size())) || !out.finish())
        return false;
    // The original must still be there: never create a file that vanished meanwhile.
    if (::access(native.constData(), F_OK) != 0) {
        out.abandon();
        return refuse(ENOENT);
    }
    if (!out.commit())
        return false;
    // The times are set after the commit, because the file now under this name is the new one.
    // Their outcome does not change the result.
    if (times)
        platform::writeFileTimes(target, *times);
    return true;
}

} // namespace tags::detail
