#pragma once
#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <taglib/tiostream.h>

// A file whose tag sits in a part of its own (an MP3's ID3v2 tag and ID3v1
// block, the tag chunks of a WAV or AIFF file), seen as a list of parts: the
// tags held in memory, everything else ranges of the file on disk. An edit
// changes the parts in memory; writing puts them back in place when the file
// keeps its size and every range stays where it was (only the tag's own bytes
// change), else streams the ranges into a new file that replaces the old one.
// Memory stays the size of the tags, whatever the size of the audio.
namespace tagparts {

enum class Family { Mpeg, Wav, Aiff };

struct Part {
    enum Role { Range, Head, Id3, Info, V1, Lyrics3, Bytes } role = Range;
    QByteArray bytes;          // Head: the 12-byte file header; Id3: the tag; Info: the LIST body; V1, Lyrics3, Bytes: as they stand
    qint64 from = 0, length = 0;   // Range: these bytes of the file
    QByteArray chunkId;        // Id3 in a WAV or AIFF file: the chunk's name
    qint64 room = 0;           // Id3: the size it may take without moving what follows; 0 for any
};

struct Parts {
    Family family = Family::Mpeg;
    QList<Part> parts;
    qint64 sourceSize = 0;
    // The chunks end in bytes that are not chunks (a size past the end): a chunk
    // added after them would be read as part of the one before.
    bool cutShort = false;
    // The last chunk is odd-sized and the file ends where its pad byte should be.
    bool padMissing = false;

    int find(Part::Role role) const;
    // The part's bytes as they go into the file (chunk header and pad byte included).
    QByteArray bytesOf(const Part &p) const;
    qint64 sizeOf(const Part &p) const;
    qint64 totalSize() const;
    // True when every range would stay at its offset.
    bool inPlace() const;
    // Adds an empty tag part where this family keeps one.
    int addId3(bool wantRoom);
    int addInfo();

private:
    // Appends a chunk after the last one (its missing pad byte first).
    int appendChunk(const Part &p);
};

// Reads the layout of the file (a TagStore status): only tags are loaded.
int load(const QByteArray &path, Family family, Parts &out);
// The status of an open that just failed (its errno): a file that is there
// but does not open is a failed read, never one without a tag.
int openFailure();

// Writes the parts over the file they came from: in place when that moves no
// range and keeps the file's size, else through replaceWith. source, when
// given, is that file opened for reading: its ranges are read through it.
int write(const QByteArray &path, const Parts &parts, int source = -1);

// Writes a new file beside path with write(fd), gives it path's mode and
// owner, and puts it in path's place (platform::FileReplacement), or leaves it
// to this thread's TagWriteGroup. A TagStore status; a failed write leaves its
// reason in platform::lastWriteError().
int replaceWith(const QByteArray &path, const std::function<bool(int fd)> &write);

// A descriptor closed with its last holder.
struct SharedFd {
    explicit SharedFd(int fd) : fd(fd) {}
    ~SharedFd();
    SharedFd(const SharedFd &) = delete;
    SharedFd &operator=(const SharedFd &) = delete;
    int fd;
};

// A read-only TagLib stream over the file the parts make.
class PartsStream : public TagLib::IOStream {
public:
    PartsStream(const QByteArray &path, const Parts &parts);
    // Reads the ranges through a copy of fd (the file as it was when fd was opened).
    PartsStream(const QByteArray &path, const Parts &parts, int fd);
    ~PartsStream() override;
    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return long(m_pos); }
    long length() override { return long(m_size); }
    void truncate(long) override {}
    // A read of the file failed or came back short: what TagLib made of the
    // stream is no reading of the file.
    bool failed() const { return m_failed; }

private:
    struct Piece {
        qint64 at, size;
        QByteArray bytes;   // memory pieces
        qint64 from = -1;   // file pieces
    };
    QByteArray m_path;
    QList<Piece> m_pieces;
    qint64 m_pos = 0, m_size = 0;
    int m_fd = -1;
    bool m_failed = false;
};

// A read-only TagLib stream over the whole regular file at path, read through
// platform::readAt: unlike TagLib's own file stream it tells a failed or short
// read (failed()). Null when the file cannot be opened or is no regular file.
// Null when it does not open, errno telling why. An ID3v2.3 or 2.4 tag in front
// comes as id3::normalised gives it; tagUnwalked, when given, says its frames could
// not be found (it then comes as it is).
std::unique_ptr<PartsStream> fileStream(const QByteArray &path, bool *tagUnwalked = nullptr);
// The length of an ID3v2.3 or 2.4 tag at the start of a file of `size` bytes (its
// header the 10 bytes at head); 0 for any other, or one that runs past the file.
qint64 frontId3Length(const char *head, qint64 size);

} // namespace tagparts
