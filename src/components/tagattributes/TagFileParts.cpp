#include "tagattributes/TagFileParts.h"
#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagText.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/TagWriteGroup.h"
#include "platform/AudioLayout.h"
#include "platform/OpenRegular.h"
#include "platform/OwnFiles.h"
#include "platform/RiffChunks.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagparts {

namespace {

constexpr qint64 MaxTagChunk = qint64(256) << 20;   // what an ID3v2 size can say
constexpr qint64 CopyBlock = qint64(1) << 20;

bool readAt(int fd, qint64 at, char *to, qint64 n)
{
    return n >= 0 && platform::readAt(fd, to, size_t(n), at) == n;
}

QByteArray size32(quint32 v, bool bigEndian)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[bigEndian ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

class Fd {
public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

bool printableId(const char *p)
{
    for (int i = 0; i < 4; ++i)
        if (uchar(p[i]) < 0x20 || uchar(p[i]) > 0x7E)
            return false;
    return true;
}

int loadMpeg(int fd, qint64 size, Parts &out)
{
    using platform::audio::TailBlock;
    // The first and last bytes in one read each: the tag's header, the audio's framing
    // and the tags after the audio lie there in most files. A read that fails is no
    // missing tag: the load fails (an empty tag taken for the file's would be kept by
    // the next write).
    constexpr qint64 HeadBytes = 8192, TailBytes = 8192 + platform::audio::TailLook;
    platform::audio::KeptReads reads(fd);
    if (size <= HeadBytes + TailBytes ? !reads.keep(0, size_t(size))
                                      : !reads.keep(0, HeadBytes) || !reads.keep(size - TailBytes, TailBytes))
        return TagStore::ReadFailed;
    auto readOk = [&reads](qint64 at, char *to, qint64 n) { return reads.readAt(to, size_t(n), at) == n; };
    char head[10];
    qint64 tagEnd = 0;
    if (size >= 10 && !readOk(0, head, 10))
        return TagStore::ReadFailed;
    // A tag of a revision no reader knows: its frames are neither read nor written in
    // front of, as the MP3 tag library does.
    if (size >= 10 && QByteArray(head, 3) == "ID3" && (uchar(head[3]) < 2 || uchar(head[3]) > 4) &&
        uchar(head[3]) != 255 && uchar(head[4]) != 255 && !((head[6] | head[7] | head[8] | head[9]) & 0x80))
        return TagStore::CannotOpen;
    if (size >= 10 && QByteArray(head, 3) == "ID3" && uchar(head[3]) >= 2 && uchar(head[3]) <= 4) {
        qint64 len = 10 + ((qint64(uchar(head[6]) & 0x7F) << 21) | (qint64(uchar(head[7]) & 0x7F) << 14) |
                           (qint64(uchar(head[8]) & 0x7F) << 7) | qint64(uchar(head[9]) & 0x7F));
        if (uchar(head[3]) == 4 && (uchar(head[5]) & 0x10))
            len += 10;   // a footer
        if (len > size)
            return TagStore::TagPastEnd;   // where its audio starts is unknown
        Part tag;
        tag.role = Part::Id3;
        tag.bytes.resize(len);
        if (!readOk(0, tag.bytes.data(), len))
            return TagStore::ReadFailed;
        tag.room = len;
        out.parts.append(tag);
        tagEnd = len;
        // The audio after a large tag, for the look at its framing.
        if (tagEnd + platform::audio::HeadLook > HeadBytes && tagEnd < size &&
            !reads.keep(tagEnd, size_t(qMin<qint64>(platform::audio::HeadLook, size - tagEnd))))
            return TagStore::ReadFailed;
    }
    // The tags after the audio, where the file's layout has them and in their order. The
    // ID3v1 tag and the Lyrics3 v2 block readers take (the last of each) are held to be
    // edited in their places; every other block (another ID3v1 or APE tag, an ID3v2 tag
    // with a footer) and a last frame cut short stay as they are.
    const platform::audio::Layout layout = platform::audio::find(fd, size, reads).from(tagEnd);
    if (layout.readFailed)
        return TagStore::ReadFailed;
    const TailBlock *v1 = layout.last({TailBlock::Id3v1});
    const TailBlock *lyrics3 = layout.last({TailBlock::Lyrics3v1, TailBlock::Lyrics3v2});
    out.parts.append(Part{Part::Range, {}, tagEnd, layout.tagsStart - tagEnd, {}, 0});
    for (const TailBlock &b : layout.tail) {
        Part p;
        p.role = &b == v1 ? Part::V1 : &b == lyrics3 && b.kind == TailBlock::Lyrics3v2 ? Part::Lyrics3 : Part::Range;
        if (p.role == Part::Range) {
            p.from = b.at;
            p.length = b.size;
        } else {
            p.bytes.resize(b.size);
            if (!readOk(b.at, p.bytes.data(), b.size))
                return TagStore::ReadFailed;
        }
        out.parts.append(p);
    }
    return TagStore::Ok;
}

int loadChunks(int fd, qint64 size, Family family, Parts &out)
{
    const bool big = family == Family::Aiff;
    platform::RiffChunks chunks(fd, size);
    const QByteArray head(chunks.header(), 12);
    if (chunks.failed())
        return TagStore::ReadFailed;
    if (big ? (chunks.form() != platform::RiffChunks::Form::Form || (!chunks.formIs("AIFF") && !chunks.formIs("AIFC")))
            : (chunks.form() != platform::RiffChunks::Form::Riff || !chunks.formIs("WAVE")))
        return TagStore::CannotOpen;
    out.parts.append(Part{Part::Head, head, 0, 0, {}, 0});
    qint64 pos = 12;
    platform::RiffChunk c;
    while (chunks.next(c)) {
        const qint64 body = c.size;
        const QByteArray id(c.id, 4);
        if (!printableId(c.id) || c.body() + body > size)
            break;   // the rest is not chunks: it stays as it is
        const bool id3 = (id == "ID3 " || id == "id3 ") && out.find(Part::Id3) < 0 && body <= MaxTagChunk;
        bool info = false;
        if (!big && id == "LIST" && body >= 4 && body <= MaxTagChunk && out.find(Part::Info) < 0) {
            char kind[4];
            if (!readAt(fd, c.body(), kind, 4))
                return TagStore::ReadFailed;
            info = QByteArray(kind, 4) == "INFO";
        }
        if (id3 || info) {
            Part p;
            p.role = id3 ? Part::Id3 : Part::Info;
            p.chunkId = id;
            p.bytes.resize(body);
            if (!readAt(fd, c.body(), p.bytes.data(), body))
                return TagStore::ReadFailed;
            if (info)
                p.bytes.remove(0, 4);
            out.parts.append(p);
        } else {
            out.parts.append(Part{Part::Range, {}, c.at, qMin(c.end(), size) - c.at, {}, 0});
        }
        pos = c.end();
    }
    // As many chunks as TagLib is let read; more is not a sound file. A chunk
    // header that cannot be read is no end of the chunks.
    if (chunks.failed())
        return TagStore::ReadFailed;
    if (chunks.tooMany())
        return TagStore::CannotOpen;
    if (pos < size) {
        out.cutShort = true;
        out.parts.append(Part{Part::Range, {}, pos, size - pos, {}, 0});
    }
    // The last chunk is odd-sized and the file ends without its pad byte: a
    // chunk added after it goes after the pad, where readers look for it.
    out.padMissing = pos == size + 1;
    // A tag chunk keeps its size where its edit fits: before the audio nothing
    // moves, and anywhere the file is written in place rather than copied.
    const int tag = out.find(Part::Id3);
    if (tag >= 0)
        out.parts[tag].room = out.parts[tag].bytes.size();
    return TagStore::Ok;
}

} // namespace

int Parts::find(Part::Role role) const
{
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].role == role)
            return i;
    return -1;
}

QByteArray Parts::bytesOf(const Part &p) const
{
    const bool big = family == Family::Aiff;
    auto chunk = [big](const QByteArray &id, const QByteArray &body) {
        QByteArray out = id + size32(quint32(body.size()), big) + body;
        if (body.size() & 1)
            out.append('\0');
        return out;
    };
    switch (p.role) {
    case Part::Range: return {};
    case Part::Head: return p.bytes.left(4) + size32(quint32(totalSize() - 8), big) + p.bytes.mid(8, 4);
    case Part::Id3: return family == Family::Mpeg ? p.bytes : chunk(p.chunkId, p.bytes);
    case Part::Info: return chunk("LIST", "INFO" + p.bytes);
    case Part::V1:
    case Part::Lyrics3:
    case Part::Bytes: return p.bytes;
    }
    return {};
}

qint64 Parts::sizeOf(const Part &p) const
{
    switch (p.role) {
    case Part::Range: return p.length;
    case Part::Head: return 12;
    case Part::Id3:
        return family == Family::Mpeg ? p.bytes.size() : 8 + p.bytes.size() + (p.bytes.size() & 1);
    case Part::Info: return 12 + p.bytes.size() + (p.bytes.size() & 1);
    case Part::V1:
    case Part::Lyrics3:
    case Part::Bytes: return p.bytes.size();
    }
    return 0;
}

qint64 Parts::totalSize() const
{
    qint64 total = 0;
    for (const Part &p : parts)
        total += sizeOf(p);
    return total;
}

bool Parts::inPlace() const
{
    qint64 at = 0;
    for (const Part &p : parts) {
        if (p.role == Part::Range && p.length > 0 && p.from != at)
            return false;
        at += sizeOf(p);
    }
    return true;
}

int Parts::addId3(bool wantRoom)
{
    Part p;
    p.role = Part::Id3;
    if (family == Family::Mpeg) {
        parts.prepend(p);
        return 0;
    }
    Q_UNUSED(wantRoom);
    // After everything else, where a growing tag moves nothing.
    p.chunkId = family == Family::Wav ? "id3 " : "ID3 ";
    return appendChunk(p);
}

int Parts::addInfo()
{
    Part p;
    p.role = Part::Info;
    return appendChunk(p);
}

int Parts::appendChunk(const Part &p)
{
    if (padMissing) {
        parts.append(Part{Part::Bytes, QByteArray(1, '\0'), 0, 0, {}, 0});
        padMissing = false;
    }
    parts.append(p);
    return int(parts.size()) - 1;
}

int openFailure() { return platform::openFailedToRead(errno) ? TagStore::ReadFailed : TagStore::CannotOpen; }

int load(const QByteArray &path, Family family, Parts &out)
{
    out = Parts();
    out.family = family;
    struct stat st;
    Fd fd(platform::openRegularForReading(path.constData(), nullptr, &st));
    if (fd.fd < 0)
        return openFailure();
    out.sourceSize = st.st_size;
    return family == Family::Mpeg ? loadMpeg(fd.fd, st.st_size, out) : loadChunks(fd.fd, st.st_size, family, out);
}

int replaceWith(const QByteArray &encoded, const std::function<bool(int)> &write)
{
    struct stat before;
    if (::stat(encoded.constData(), &before) != 0)
        return TagStore::NotFound;
    TagWriteGroup *group = TagWriteGroup::current();
    for (int attempt = 0;; ++attempt) {
        using platform::FileReplacement;
        auto out = std::make_unique<FileReplacement>(encoded.toStdString(),
                                                     group ? FileReplacement::Sync::Group : FileReplacement::Sync::Disk);
        bool ok = out->create(FileReplacement::Naming::Late);
        if (ok) {
            errno = 0;
            ok = write(out->fd());
            if (!ok)
                platform::noteWriteError(errno ? errno : EIO);
        }
        // The new file takes the time of the edit, as any other write would give it.
        if (ok && group) {
            ok = out->finish();
            if (ok) {
                group->add(std::move(out), before);
                return TagStore::Ok;
            }
        } else if (ok) {
            ok = out->commit();
            if (ok)
                return TagStore::Ok;
        }
        out.reset();
        // The new files that wait take room their old ones give back once in
        // place: a full disk is tried once more after them.
        const int e = platform::lastWriteError();
        if (group && attempt == 0 && (e == ENOSPC || e == EDQUOT) && group->waiting()) {
            group->commit();
            if (::stat(encoded.constData(), &before) != 0)
                return TagStore::NotFound;
            continue;
        }
        return TagStore::CannotWrite;
    }
}

namespace {

// Copies length bytes of source from offset `from` to fd's position: in the
// kernel where it can (no copy through this process; a file system that shares
// blocks shares them), else block by block.
bool copyRange(int source, qint64 from, qint64 length, int fd, QByteArray &block)
{
    loff_t in = from;
    qint64 left = length;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(source, &in, fd, nullptr, size_t(qMin<qint64>(left, qint64(1) << 30)), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0) {   // the file is shorter than it was
            errno = EIO;
            return false;
        }
        if (errno == EINTR && !platform::readCancelled())
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
            return false;   // a full disk, a size limit
        break;
    }
    for (qint64 done = length - left; done < length;) {
        const qint64 n = qMin(CopyBlock, length - done);
        block.resize(n);
        if (!readAt(source, from + done, block.data(), n) || !platform::writeAll(fd, block.constData(), size_t(n)))
            return false;
        done += n;
    }
    return true;
}

} // namespace

int write(const QByteArray &path, const Parts &parts, int sourceFd)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return TagStore::NotFound;
    // A tag that keeps the file's size is written over its own bytes: nothing
    // else moves and no space is taken. Any other edit builds a new file.
    if (parts.inPlace() && parts.totalSize() == st.st_size) {
        Fd fd(::open(path.constData(), O_WRONLY | O_CLOEXEC));
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || parts.totalSize() != st.st_size) {
            platform::noteWriteError(errno ? errno : EIO);
            return TagStore::CannotWrite;
        }
        qint64 at = 0;
        for (const Part &p : parts.parts) {
            if (p.role != Part::Range) {
                const QByteArray b = parts.bytesOf(p);
                if (!platform::writeAll(fd.fd, b.constData(), size_t(b.size()), at)) {
                    platform::noteWriteError(errno ? errno : EIO);
                    return TagStore::CannotWrite;
                }
            }
            at += parts.sizeOf(p);
        }
        if (::close(std::exchange(fd.fd, -1)) != 0) {
            platform::noteWriteError(errno);
            return TagStore::CannotWrite;
        }
        return TagStore::Ok;
    }
    auto source = std::make_shared<SharedFd>(sourceFd >= 0 ? ::fcntl(sourceFd, F_DUPFD_CLOEXEC, 0)
                                                           : platform::openRegularForReading(path.constData()));
    if (source->fd < 0)
        return openFailure();
    // What the new file is made of, owned here: a group writes it on a thread of its own.
    auto writeParts = [parts, source](int fd) {
        QByteArray block;
        for (const Part &p : parts.parts) {
            if (p.role != Part::Range) {
                const QByteArray b = parts.bytesOf(p);
                if (!platform::writeAll(fd, b.constData(), size_t(b.size())))
                    return false;
            } else if (!copyRange(source->fd, p.from, p.length, fd, block)) {
                return false;
            }
        }
        return true;
    };
    if (TagWriteGroup *group = TagWriteGroup::current()) {
        qint64 held = 0;
        for (const Part &p : parts.parts)
            held += p.bytes.size();
        group->submit(path.toStdString(), st, writeParts, held);
        return TagStore::Ok;
    }
    return replaceWith(path, writeParts);
}

SharedFd::~SharedFd()
{
    if (fd >= 0)
        ::close(fd);
}

PartsStream::PartsStream(const QByteArray &path, const Parts &parts)
    : PartsStream(path, parts, -1)
{
}

PartsStream::PartsStream(const QByteArray &path, const Parts &parts, int fd) : m_path(path)
{
    m_fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : platform::openRegularForReading(path.constData());
    qint64 at = 0;
    for (const Part &p : parts.parts) {
        Piece piece{at, parts.sizeOf(p), {}, -1};
        if (p.role == Part::Range)
            piece.from = p.from;
        else
            piece.bytes = parts.bytesOf(p);
        at += piece.size;
        if (piece.size > 0)
            m_pieces.append(piece);
    }
    m_size = at;
}

PartsStream::~PartsStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TagLib::FileName PartsStream::name() const { return m_path.constData(); }

bool PartsStream::isOpen() const { return m_fd >= 0; }

TagLib::ByteVector PartsStream::readBlock(unsigned long length)
{
    const qint64 want = qMin<qint64>(qint64(length), qMax<qint64>(0, m_size - m_pos));
    TagLib::ByteVector out(unsigned(want), '\0');
    qint64 done = 0;
    for (const Piece &p : m_pieces) {
        if (done >= want)
            break;
        const qint64 pos = m_pos + done;
        if (pos < p.at || pos >= p.at + p.size)
            continue;
        const qint64 off = pos - p.at;
        const qint64 n = qMin(want - done, p.size - off);
        if (p.from < 0)
            memcpy(out.data() + done, p.bytes.constData() + off, size_t(n));
        else if (!readAt(m_fd, p.from + off, out.data() + done, n)) {
            m_failed = true;
            break;
        }
        done += n;
    }
    out.resize(unsigned(done));
    m_pos += done;
    return out;
}

qint64 frontId3Length(const char *head, qint64 size)
{
    if (size < 10 || memcmp(head, "ID3", 3) != 0 || (uchar(head[3]) != 3 && uchar(head[3]) != 4))
        return 0;
    qint64 len = 10 + ((qint64(uchar(head[6]) & 0x7F) << 21) | (qint64(uchar(head[7]) & 0x7F) << 14) |
                       (qint64(uchar(head[8]) & 0x7F) << 7) | qint64(uchar(head[9]) & 0x7F));
    if (uchar(head[3]) == 4 && (uchar(head[5]) & 0x10))
        len += 10;
    return len <= size ? len : 0;
}

std::unique_ptr<PartsStream> fileStream(const QByteArray &path, bool *tagUnwalked)
{
    if (tagUnwalked)
        *tagUnwalked = false;
    Fd fd(platform::openRegularFile(QFile::decodeName(path)));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0)
        return nullptr;
    Parts whole;
    whole.parts.append(Part{Part::Range, {}, 0, qint64(st.st_size), {}, 0});
    auto stream = std::make_unique<PartsStream>(path, whole, fd.fd);
    if (!stream->isOpen())
        return nullptr;
    const TagLib::ByteVector head = stream->readBlock(10);
    const qint64 len = head.size() == 10 ? frontId3Length(head.data(), qint64(st.st_size)) : 0;
    if (len == 0) {
        stream->seek(0);
        return stream;
    }
    // The tag in front as TagLib reads it right, at its size: every offset after it stays.
    stream->seek(0);
    const TagLib::ByteVector tag = stream->readBlock(static_cast<unsigned long>(len));
    const QByteArray held = qb(tag);
    const QByteArray plain = stream->failed() ? QByteArray() : id3::normalised(held);
    stream->seek(0);
    if (plain.isEmpty()) {
        if (tagUnwalked)
            *tagUnwalked = !stream->failed();
        return stream;
    }
    if (plain == held)
        return stream;
    Parts parts;
    parts.parts.append(Part{Part::Bytes, plain, 0, 0, {}, 0});
    parts.parts.append(Part{Part::Range, {}, len, qint64(st.st_size) - len, {}, 0});
    auto normalised = std::make_unique<PartsStream>(path, parts, fd.fd);
    return normalised->isOpen() ? std::move(normalised) : nullptr;
}

void PartsStream::seek(long offset, Position p)
{
    qint64 base = p == Beginning ? 0 : p == Current ? m_pos : m_size;
    m_pos = qMax<qint64>(0, base + offset);
}

} // namespace tagparts
