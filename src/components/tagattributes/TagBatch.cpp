// The attribute tag object's memory: the last file read (reads of one file in
// a row parse it once) and the open batch (the calls on one file held until
// it is written once), with the checks of a path and the writes of a whole file.
#include "tagattributes/TagContainers.h"
#include "tagattributes/Id3Frames.h"
#include "platform/FileRead.h"
#include "platform/OpenRegular.h"
#include "platform/Worker.h"
#include "tagattributes/TagText.h"
#include "tagattributes/TagWriteGroup.h"
#include "platform/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace TagLib;

namespace tagstore {

bool FileStamp::operator==(const FileStamp &o) const
{
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

bool stampOf(const struct stat &st, FileStamp &out)
{
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;   // no file: not a failed read
        return false;
    }
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.size = st.st_size;
    out.mtime = st.st_mtim;
    out.ctime = st.st_ctim;
    return true;
}

bool stampOf(const QByteArray &encoded, FileStamp &out)
{
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        return false;
    // A new file of this one waiting in a group is put in place first: what is
    // read is the file as the last write left it.
    if (TagWriteGroup *group = TagWriteGroup::current(); group && group->waiting()) {
        group->settle(st.st_dev, st.st_ino);
        if (::stat(encoded.constData(), &st) != 0)
            return false;
    }
    return stampOf(st, out);
}

// --- the cache of the last file read ------------------------------------------

namespace {
QMutex cacheLock;
QByteArray cachedPath;
FileStamp cachedStamp;
std::shared_ptr<const TagSnapshot> cachedSnapshot;
std::shared_ptr<const LoadedTags> cachedTags;   // with cachedSnapshot, for those types
} // namespace

void forgetCache()
{
    QMutexLocker lock(&cacheLock);
    cachedPath.clear();
    cachedSnapshot.reset();
    cachedTags.reset();
}

std::shared_ptr<const LoadedTags> cachedTagsFor(const FileStamp &stamp)
{
    QMutexLocker lock(&cacheLock);
    return cachedTags && cachedStamp == stamp ? cachedTags : nullptr;
}

std::shared_ptr<const TagSnapshot> cachedSnapshotFor(const QByteArray &encoded, const FileStamp &stamp)
{
    QMutexLocker lock(&cacheLock);
    return cachedSnapshot && cachedPath == encoded && cachedStamp == stamp ? cachedSnapshot : nullptr;
}

void keepRead(const QByteArray &encoded, const FileStamp &stamp, std::shared_ptr<const TagSnapshot> snap,
              std::shared_ptr<const LoadedTags> tags)
{
    QMutexLocker lock(&cacheLock);
    cachedPath = encoded;
    cachedStamp = stamp;
    cachedSnapshot = std::move(snap);
    cachedTags = std::move(tags);
}

// --- the open batch ----------------------------------------------------------

namespace {
QMutex batchLock;
std::unique_ptr<Batch> openBatch;
} // namespace

BatchAccess BatchAccess::on(const QString &real)
{
    BatchAccess a;
    batchLock.lock();
    a.m_locked = true;
    if (openBatch && openBatch->path == real) {
        a.m_batch = openBatch.get();
    } else {
        batchLock.unlock();
        a.m_locked = false;
    }
    return a;
}

BatchAccess BatchAccess::loadedFor(const QString &path)
{
    BatchAccess a;
    batchLock.lock();
    a.m_locked = true;
    if (openBatch && openBatch->loaded && !path.isEmpty() &&
        (path == openBatch->given || openBatch->path == QFileInfo(path).canonicalFilePath())) {
        a.m_batch = openBatch.get();
    } else {
        batchLock.unlock();
        a.m_locked = false;
    }
    return a;
}

BatchAccess::BatchAccess(BatchAccess &&o) noexcept : m_batch(o.m_batch), m_locked(o.m_locked)
{
    o.m_batch = nullptr;
    o.m_locked = false;
}

BatchAccess::~BatchAccess()
{
    if (m_locked)
        batchLock.unlock();
}

int checkPath(const QString &path, QString &real, bool forWriting)
{
    if (path.isEmpty())
        return TagStore::NotFound;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return TagStore::NotFound;
    if (!S_ISREG(st.st_mode))
        return TagStore::NotAFile;
    {
        // The open batch found the canonical path of the name it was opened with.
        QMutexLocker lock(&batchLock);
        real = openBatch && path == openBatch->given ? openBatch->path : QString();
    }
    if (real.isEmpty())
        real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return TagStore::NotFound;
    if (kindOf(real) == Kind::None)
        return TagStore::Unsupported;
    if (forWriting && ::access(QFile::encodeName(real).constData(), W_OK) != 0)
        return TagStore::ReadOnly;
    return TagStore::Ok;
}

int readWhole(const QString &real, ByteVector &bytes)
{
    const int fd = platform::openRegularFile(real);
    const int status = fd < 0 ? tagparts::openFailure() : TagStore::Ok;
    platform::FileReadDevice in(fd);
    if (!in.isOpen())
        return status;
    const qint64 size = in.size();
    if (size < 0 || size > qint64(0x7FFFFFFF))
        return TagStore::Unsupported;
    bytes = ByteVector(unsigned(size), '\0');
    if (platform::readAt(in.handle(), bytes.data(), size_t(size), 0) != size)
        return TagStore::ReadFailed;
    // An ID3v2 tag in front goes to TagLib as it reads it right, at its size (written
    // back so); TrueAudio's tag, which TagLib writes whole, is not written from frames
    // that could not be found or followed to its end.
    if (const qint64 len = size >= 10 ? tagparts::frontId3Length(bytes.data(), size) : 0) {
        id3::FrameWalk::End walked = id3::FrameWalk::Whole;
        const QByteArray plain = id3::normalised(QByteArray(bytes.data(), len), &walked);
        if (kindOf(real) == Kind::TrueAudio && (plain.isEmpty() || walked == id3::FrameWalk::Broken))
            return plain.isEmpty() ? TagStore::CannotOpen : TagStore::FramesUnwalked;
        if (!plain.isEmpty())
            memcpy(bytes.data(), plain.constData(), size_t(len));
    }
    return TagStore::Ok;
}

bool checkedInBatch(const QString &path, QString &real)
{
    QMutexLocker lock(&batchLock);
    if (!openBatch || !openBatch->loaded || path != openBatch->given)
        return false;
    real = openBatch->path;
    return true;
}

namespace {

// The parts of a file and its ID3v2 tag, from the last read when that read
// this very file as it stands, else from the disk.
int loadTags(Batch &b, Kind kind)
{
    const std::shared_ptr<const LoadedTags> cached = cachedTagsFor(b.stamp);
    if (cached && (kind == Kind::Mpeg ? id3file::mpegWritable(QFile::encodeName(b.path), cached->parts, b.file->fd)
                                              == TagStore::Ok
                                      : cached->usable)) {
        b.parts = cached->parts;
        b.tag = cached->tag;
        b.v22 = cached->v22;
        b.tagStale = cached->tagStale;
        b.tagOk = true;
        return TagStore::Ok;
    }
    if (const int status = id3file::loadParts(b.path, kind, b.parts))
        return status;
    b.tagOk = id3file::tagOf(b.parts, b.tag, b.v22);
    return TagStore::Ok;
}

} // namespace

int loadBatch(Batch &b)
{
    if (b.loaded)
        return TagStore::Ok;
    if (!stampOf(QFile::encodeName(b.path), b.stamp))
        return TagStore::NotFound;
    const Kind kind = kindOf(b.path);
    b.inParts = familyOf(kind).has_value();
    if (b.inParts)
        b.file = std::make_shared<tagparts::SharedFd>(platform::openRegularForReading(QFile::encodeName(b.path).constData()));
    const int status = b.inParts ? loadTags(b, kind) : readWhole(b.path, b.bytes);
    if (kind == Kind::Asf)
        asf::keepOrder(b.bytes);
    if (status == TagStore::Ok)
        b.loaded = true;
    return status;
}

int replaceFile(const QString &real, const ByteVector &bytes)
{
    forgetCache();
    return tagparts::replaceWith(QFile::encodeName(real),
                                 [&bytes](int fd) { return platform::writeAll(fd, bytes.data(), bytes.size()); });
}

} // namespace tagstore

using namespace tagstore;

// --- batches -------------------------------------------------------------------

TagBatch::TagBatch(const QString &path)
{
    QMutexLocker lock(&batchLock);
    if (openBatch)
        return;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return;
    openBatch = std::make_unique<Batch>();
    openBatch->given = path;
    openBatch->path = real;
    m_owner = true;
}

TagBatch::~TagBatch() { abandon(); }

void TagBatch::abandon()
{
    if (!m_owner)
        return;
    QMutexLocker lock(&batchLock);
    openBatch.reset();
    m_owner = false;
}

bool TagBatch::changed() const
{
    QMutexLocker lock(&batchLock);
    return m_owner && openBatch && openBatch->changed;
}

int TagBatch::commit()
{
    if (!m_owner)
        return TagStore::Ok;
    std::unique_ptr<Batch> b;
    {
        QMutexLocker lock(&batchLock);
        b = std::move(openBatch);
        m_owner = false;
    }
    if (!b || !b->changed)
        return TagStore::Ok;
    // The path is canonical and was checked by the batch's first call: the file
    // must still be there, writable, and as the batch found it.
    const QByteArray encoded = QFile::encodeName(b->path);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        return TagStore::NotFound;
    if (!S_ISREG(st.st_mode))
        return TagStore::NotAFile;
    if (::access(encoded.constData(), W_OK) != 0)
        return TagStore::ReadOnly;
    FileStamp now;
    if (!stampOf(st, now) || !(now == b->stamp))
        return TagStore::Changed;
    if (b->inParts) {
        if (b->tagStale)
            id3file::render(b->parts, b->tag, b->v22);
        forgetCache();
        // The file as the batch opened it (the same, as its stamp says).
        const int status = tagparts::write(encoded, b->parts, b->file ? b->file->fd : -1);
        forgetCache();
        return status;
    }
    return replaceFile(b->path, b->bytes);
}
