#pragma once
// Inside the attribute tag object: what TagStore shares with its container
// modules. One module per container, each beside its own checks:
//   TagId3.cpp     ID3v2 (and ID3v1, Lyrics3) of MP3 files, edited frame by frame;
//                  the same tag in WAV and AIFF chunks
//   TagRiff.cpp    the RIFF INFO list of WAV files; the count of WAV and AIFF chunks
//   TagMp4.cpp     MP4 items and covers; the checks of MP4 boxes
//   TagVorbis.cpp  Vorbis comments of FLAC and Ogg files, FLAC picture blocks
//   TagAsf.cpp     ASF (WMA) attributes and the header checks
//   TagApe.cpp     APE tags (APE, TAK, Musepack, WavPack), the ID3v2 tag at the
//                  start of an APE file, and TrueAudio's ID3v2
// TagStore.cpp chooses the module by the file's type; TagBatch.cpp keeps the
// last read and the open batch. Nothing outside the component includes this.
#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagFileParts.h"
#include "tagattributes/TagStore.h"

#include <QList>
#include <QSet>
#include <QString>

#include <taglib/tbytevector.h>
#include <taglib/tfile.h>
#include <taglib/tstringlist.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace TagLib {
class Tag;
namespace ASF {
class File;
}
namespace APE {
class Tag;
}
namespace ID3v2 {
class Tag;
}
class PropertyMap;
namespace MP4 {
class File;
class Tag;
}
namespace RIFF::Info {
class Tag;
}
} // namespace TagLib

namespace tagstore {

enum class Kind { None, Mpeg, Asf, Mp4, Flac, Ogg, Opus, Speex, Wav, Aiff, Ape, Mpc, WavPack, TrueAudio, Tak };

// The type a file's name gives.
Kind kindOf(const QString &path);
// The file over a stream, of that type (Ogg files by content); null when the
// type's checks refuse it or TagLib cannot open it.
std::unique_ptr<TagLib::File> openFile(Kind kind, TagLib::IOStream *s);
// MP3, WAV and AIFF: read and written by their tag parts, not through TagLib.
std::optional<tagparts::Family> familyOf(Kind kind);
bool isVorbis(Kind kind);

extern const char *const PictureName;

struct Pic {
    QByteArray data;
    QString mime, description;
    int type = 0;
};

// Where an attribute of the list lives in the file.
struct Slot {
    enum Where { Content, Asf, Prop, Picture, Frame, FramePicture, Info, V1 } where;
    QString key;     // content field, ASF name, property key or RIFF INFO field
    int pos = 0;     // position among the values of that name (or among the pictures)
    int frame = -1;  // Frame, FramePicture: the ID3v2 frame
};

// A file's attributes and where each lives, in index order.
struct Listing {
    QList<TagAttribute> attrs;
    QList<Slot> places;
    void add(const TagAttribute &attr, const Slot &slot)
    {
        attrs.append(attr);
        places.append(slot);
    }
};

// A text attribute of that name and value.
TagAttribute textAttribute(const QString &name, const QString &text);
// The values of a TagLib property map as attributes in the callers' names, each
// at a slot of that kind ({where, key, its position among the key's values});
// keys in skip are passed over.
void listProperties(const TagLib::PropertyMap &props, Slot::Where where, Listing &out,
                    const QSet<QString> &skip = {});
// A picture attribute.
TagAttribute pictureAttribute(const Pic &p);

// The text encoding an ID3v2 frame needs for text: Latin-1 where it holds it.
TagLib::String::Type textEncodingFor(const QString &text);

// TagLib's reading of the common fields of a file's main tag; a WAV file's RIFF
// INFO fills what its ID3v2 tag lacks.
TagBasics basicsOf(TagLib::File &f);

// --- the file as a whole, in memory or as its tag parts ---------------------------

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp &o) const;
};
bool stampOf(const struct stat &st, FileStamp &out);
bool stampOf(const QByteArray &encoded, FileStamp &out);

// An MP3, WAV or AIFF file's tags as a read found them: its parts and the ID3v2
// tag parsed from them, so that the edit that follows a read needs neither.
struct LoadedTags {
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    bool usable = false;   // what loadParts would accept (TagLib opens it); an MPEG file is looked at when edited
    bool tagStale = false; // the ID3v2 part's bytes are not kept: tag is rendered where they are needed
};

// The kept result of the last read.
void forgetCache();
// The last read's tag parts when they are of this very file as it stands.
std::shared_ptr<const LoadedTags> cachedTagsFor(const FileStamp &stamp);
std::shared_ptr<const TagSnapshot> cachedSnapshotFor(const QByteArray &encoded, const FileStamp &stamp);
void keepRead(const QByteArray &encoded, const FileStamp &stamp, std::shared_ptr<const TagSnapshot> snap,
              std::shared_ptr<const LoadedTags> tags);

// The calls of a TagBatch on its file, held in memory.
struct Batch {
    QString given;            // the path as the caller named it
    QString path;             // canonical
    bool loaded = false;      // bytes hold the file
    bool changed = false;
    TagLib::ByteVector bytes; // the file as the batch's calls left it
    bool inParts = false;     // an MP3, WAV or AIFF file: parts holds it, bytes nothing
    tagparts::Parts parts;
    id3::Tag tag;             // inParts: the ID3v2 tag of parts, parsed (a call edits it, not the bytes)
    bool v22 = false;
    bool tagOk = false;       // the tag of parts parses
    bool tagStale = false;    // tag holds calls its part of parts does not have yet
    std::shared_ptr<tagparts::SharedFd> file;   // inParts: the file as loaded, for reads after a commit
    std::shared_ptr<const Listing> listing;       // inParts: the attributes of tag, until the next change
    FileStamp stamp;          // the file on disk when it was loaded
    std::shared_ptr<const TagSnapshot> snapshot;   // a read of bytes, until the next change
};

// Holds the batch lock for as long as it lives; batch() is the open batch on
// that file, or null (the lock then goes at once).
class BatchAccess {
public:
    // The batch on this canonical path.
    static BatchAccess on(const QString &real);
    // The batch that path names, by the name it was opened with or canonically,
    // when it has loaded its file.
    static BatchAccess loadedFor(const QString &path);
    BatchAccess(BatchAccess &&) noexcept;
    ~BatchAccess();
    Batch *batch() const { return m_batch; }

private:
    BatchAccess() = default;
    Batch *m_batch = nullptr;
    bool m_locked = false;
};

// Checks a path for a read or an edit: the canonical path, or a status.
int checkPath(const QString &path, QString &real, bool forWriting);
// True, with its canonical path, when the open batch was opened with this very
// name and has loaded its file: its first call checked the path, and its commit
// checks the file again.
bool checkedInBatch(const QString &path, QString &real);
int readWhole(const QString &real, TagLib::ByteVector &bytes);
// Loads the batch's file (once).
int loadBatch(Batch &b);
// Puts bytes in the place of the file: a new hidden file beside it with the old
// one's rights, owner and times, renamed over it.
int replaceFile(const QString &real, const TagLib::ByteVector &bytes);

// --- ID3v2 in MP3, WAV and AIFF files (TagId3.cpp) ---------------------------------

// An edit of an MP3, WAV or AIFF file's tag.
struct Id3Edit {
    id3::Tag &tag;
    Listing &listing;
    std::unique_ptr<TagLib::RIFF::Info::Tag> info;   // a WAV file's INFO list, when it has one
    bool infoChanged = false;
    bool basics = false;                     // a write of the common fields: INFO gets them too
    QSet<QString> touched;                   // the keys set: the common ones go into ID3v1 and INFO
};

namespace id3file {
// The parts of a file; an MPEG file needs an ID3v2 tag or one audio frame to be one.
int loadParts(const QString &real, Kind kind, tagparts::Parts &parts);
// The ID3v2 tag of the parts (an empty 2.3 one when there is none); a 2.2 tag
// is read as 2.3 (v22 then says so).
bool tagOf(const tagparts::Parts &parts, id3::Tag &tag, bool &v22);
// Whether TagLib finds an MPEG audio frame in the file the parts make (its
// ranges read through fd, the file opened, when given).
bool hasAudioFrame(const QByteArray &encoded, tagparts::Parts parts, int fd = -1);
// Whether an MPEG file of these parts takes an edit, as its read shows it: one whose
// ID3v2 tag is there is written whatever follows the tag (nothing, or audio TagLib
// does not find); one without needs an audio frame (TagLib takes any bytes for an
// MPEG file). A status: TagStore::NoAudio when it does not.
int mpegWritable(const QByteArray &encoded, const tagparts::Parts &parts, int fd = -1);
// Runs an edit on the tag of an MP3, WAV or AIFF file and writes it (or, inside
// a batch on the file, keeps it there).
int edit(const QString &real, Kind kind, const std::function<int(Id3Edit &)> &change);
// A read of a file's parts from the disk; loaded keeps them and their tag. Null,
// with why (a TagStore status), when it is none.
std::shared_ptr<TagSnapshot> partsSnapshot(const QString &real, Kind kind, LoadedTags &loaded,
                                           const FileStamp &stamp, int &why);
// A read of a batch's parts.
std::shared_ptr<TagSnapshot> batchSnapshot(Batch &b);
// Puts the tag into the parts' ID3v2 part.
void render(tagparts::Parts &parts, const id3::Tag &tag, bool v22);
// ID3v2.2 through TagLib, which reads and writes 2.3 and 2.4 only.
bool upgradeFromV22(TagLib::ByteVector &data);
bool downgradeToV22(TagLib::ByteVector &data);

// The calls of TagStore on the tag.
int setValues(Id3Edit &e, int stream, const QString &name, const QStringList &values);
// Changes (no value removes) the attribute at index of the edit's listing.
int replace(Id3Edit &e, int index, const std::optional<QString> &newValue);
// A new picture at position at among the tag's pictures (in the place of the
// one there, with replace), or after them.
int addPicture(Id3Edit &e, const Pic &pic, int at = -1, bool replace = false);
int writeBasics(Id3Edit &e, const TagBasics &b);
} // namespace id3file

// --- RIFF INFO (TagRiff.cpp) --------------------------------------------------------

namespace riff {
void list(TagLib::RIFF::Info::Tag &info, Listing &out);
// The INFO list of the parts, when they have one.
std::unique_ptr<TagLib::RIFF::Info::Tag> infoOf(const tagparts::Parts &parts);
// Changes the INFO field of a slot (no value removes it).
void replace(Id3Edit &e, const Slot &s, const std::optional<QString> &value);
// After an edit of a WAV file's ID3v2 tag: the INFO list gets the common fields
// it set. False when the file has no room for a new list.
bool follow(tagparts::Parts &parts, Id3Edit &e, int infoAt, bool noNewChunk);
} // namespace riff

// The common fields of the ID3v2 tag an edit set, as ID3v1 or RIFF INFO holds them.
void mirror(const Id3Edit &e, TagLib::Tag &to);

// --- ASF (TagAsf.cpp) ---------------------------------------------------------------

namespace asf {
// False when the header's objects claim more room than they have.
bool headerFits(TagLib::IOStream &s);
// The header's size, from its first bytes.
quint64 headerSize(const TagLib::ByteVector &head);
// The extended content description moved in front of the header extension,
// where readers take it from (the header keeps its size).
void keepOrder(TagLib::ByteVector &file);
// After TagLib's write: empty content texts go without a terminator.
void dropEmptyContent(TagLib::ByteVector &file);
void list(TagLib::ASF::File &f, Listing &out);
// Gives the name these values in that stream; a content field (Title, Author
// ...) takes the first, its other values go in attributes of the name.
int setValues(TagLib::ASF::File &f, int stream, const QString &name, int type, const QStringList &values,
              int language);
int replace(TagLib::ASF::File &f, const Slot &s, const std::optional<std::pair<int, QString>> &newValue,
            int language);
bool addPicture(TagLib::ASF::File &f, const Pic &pic, int at = -1, bool replace = false);
} // namespace asf

// --- MP4 (TagMp4.cpp) -----------------------------------------------------------------

namespace mp4 {
QList<Pic> pictures(TagLib::MP4::File &f);
bool removePicture(TagLib::MP4::File &f, int k);
bool addPicture(TagLib::MP4::File &f, const Pic &pic, int at = -1, bool replace = false);
bool setKey(TagLib::MP4::File &f, const TagLib::String &key, const TagLib::StringList &values);
// Before an edit: Ok, or the status of a file whose boxes TagLib would damage
// (TagStore::UnsafeLayout) or cannot read.
int rewriteRefusal(TagLib::IOStream &s);
} // namespace mp4

// --- Vorbis comments (TagVorbis.cpp) ----------------------------------------------------

namespace vorbis {

// A Vorbis comment as the file holds it.
struct Comment {
    struct Field {
        QByteArray name;    // as it was written; readers compare names without case
        QByteArray value;   // UTF-8
        bool bare = false;  // no "=": kept as it stands, never listed
    };
    QByteArray vendor;
    QList<Field> fields;
    QByteArray tail;   // what follows the fields in the packet (Vorbis' framing bit ...)

    // Parses the comment that starts at start of packet; false when it is not one.
    bool parse(const QByteArray &packet, qint64 start);
    QByteArray render() const;
    // The fields of a name, given in upper case.
    QList<int> fieldsOf(const QByteArray &upperKey) const;
    // Gives the name exactly these values: the first field of the name keeps its
    // place and spelling, further values follow it, its other fields go.
    void setValues(const QByteArray &upperKey, const QStringList &values);
    // Changes (no value removes) the pos-th field of the name.
    bool modify(const QByteArray &upperKey, int pos, const std::optional<QString> &value);
};

// A FLAC or Ogg file's comment (and a FLAC file's blocks) under edit.
struct Edit {
    Comment comment;
    bool hasComment = false;
    bool flac = false;
    struct Block {
        int type;
        QByteArray body;   // the comment's block: empty, rendered from comment
    };
    QList<Block> blocks;   // FLAC: every block but padding, in order
    qint64 padding = 0;
    long from = 0, to = 0; // FLAC: where the blocks lie in the file
    unsigned packet = 1;   // Ogg: the comment's packet
    QByteArray prefix;     // Ogg: what precedes the comment in it
};

// Reads the comment of a FLAC or Ogg file; false when the file is neither or
// its comment cannot be followed.
bool load(TagLib::File &f, Edit &e);
void list(const Edit &e, Listing &out);
QList<Pic> pictures(const Edit &e);
bool removePicture(Edit &e, int k);
bool addPicture(Edit &e, const Pic &pic, int at = -1, bool replace = false);
void setKey(Edit &e, const QString &key, const QStringList &values);
bool modify(Edit &e, const QString &key, int pos, const std::optional<QString> &value);
// Writes the edit into the file TagLib has open (a TagStore status).
int save(TagLib::File &f, Edit &e);

} // namespace vorbis

// --- APE tags and TrueAudio's ID3v2 (TagApe.cpp) ------------------------------------

namespace ape {
// The ID3v2 tag at the start of a Monkey's Audio or TAK file, which TagLib
// passes over; null when the file has none.
std::unique_ptr<TagLib::ID3v2::Tag> leadingId3v2(TagLib::File &f);
// Lists such a file's tags as readers take them: its APE tag, then what an ID3v2
// tag at its start adds, then ID3v1. False (nothing listed) for a file without
// an ID3v2 tag at its start: TagLib's own view of its tags serves it.
bool list(TagLib::File &f, Listing &out);
// The common fields of such a file in the same order; false without an ID3v2 tag.
bool basics(TagLib::File &f, const std::function<void(TagLib::Tag *)> &fill);
// Each of these is false (nullopt) when the file has no tag of these kinds.
bool pictures(TagLib::File &f, QList<Pic> &out);
std::optional<bool> removePicture(TagLib::File &f, int k);
bool addPicture(TagLib::File &f, const Pic &pic);
std::optional<bool> setKey(TagLib::File &f, const TagLib::String &key, const TagLib::StringList &values);
// An MP3-style file TagLib writes (TrueAudio): gives it an ID3v2 tag.
void makeId3v2(TagLib::File &f);
} // namespace ape

// Gives one property key exactly these values (none removes it) in an MP4 or APE
// tag, through the tag's item API: every other item keeps what it holds. False
// when the tag cannot hold the key.
bool setThroughScratch(TagLib::MP4::Tag *tag, const TagLib::String &key, const TagLib::StringList &values);
bool setThroughScratch(TagLib::APE::Tag *tag, const TagLib::String &key, const TagLib::StringList &values);

} // namespace tagstore
