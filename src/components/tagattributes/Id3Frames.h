#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace TagLib::ID3v2 {
class Frame;
}

// An ID3v2 tag kept as the frames it holds, each as its own bytes. An edit
// replaces, adds or removes whole frames; every frame it does not name is
// written back byte for byte, in its place (TagLib's own writer re-renders
// every frame and drops the 2.3 frames it has no 2.4 name for).
namespace id3 {

struct Entry {
    QString key;    // the property key ("TITLE", "COMMENT:ITUNNORM", "PRODUCER")
    QString text;
    QString role;   // involvement lists: the role as the frame names it
};

struct RawFrame {
    QByteArray id;      // four letters as the tag has them
    QByteArray bytes;   // header and body (less the picture when pictureApart)
    // TagLib's reading, kept for the frames with text values (an edit makes the new
    // frame like it); none for binary frames, whose bytes are all an edit needs.
    std::shared_ptr<TagLib::ID3v2::Frame> parsed;
    QList<Entry> entries;                           // its text values, in frame order
    bool picture = false;
    // A picture's bytes, MIME text, description and kind, as TagLib read them
    // (kept here so that every listing of the tag shares one copy).
    QByteArray pictureData;
    QString pictureMime, pictureDescription;
    int pictureType = 0;
    // A large picture is held once: bytes end where it starts, and pictureData is
    // the rest of the frame.
    bool pictureApart = false;
};

// How the frames of a tag lie in its body (the bytes after the header, a 2.3
// tag's unsynchronisation undone), followed from where they start. A 2.4 tag's
// frame sizes are syncsafe, but a widespread encoder wrote them as plain
// integers, and some tags mix both: where the syncsafe walk does not land on
// frames or padding and the plain one does, the sizes are plain, and where each
// frame's size is the one that lands on the next frame, they are mixed (the
// reading of the two that finds more frames). The reading is decided for the
// whole tag: a plain size misread as syncsafe can land on a zero byte inside a
// frame and pass for padding, which one frame alone cannot tell.
struct FrameWalk {
    enum End {
        Whole,     // to the body's end, or to zero padding (or the tail some writers leave there)
        LastCut,   // the last frame's size runs past the body: it holds what the body has
        Broken,    // bytes that are neither a frame nor padding follow the frames read
    };
    struct Frame {
        qsizetype at = 0;     // where its header starts
        qsizetype size = 0;   // its body's size (a cut one: what the body holds of it)
        bool plain = false;   // a 2.4 frame whose size field is a plain integer
    };
    End end = Broken;
    QList<Frame> frames;
    // Where the frames end: the padding, or the bytes no frame starts with.
    qsizetype framesEnd = 0;

    bool writable() const { return end != Broken; }
    bool plainSizes() const;
};

// The walk of the frames of a tag of that revision (2, 3 or 4) from `start`. A
// write from a Broken walk would lose whatever lies past the frames read: every
// writer refuses it.
FrameWalk walkFrames(QByteArrayView body, qsizetype start, int version);
// Rewrites the size of each frame the walk read as a plain integer syncsafe, as
// the revision writes it.
void syncsafeSizes(QByteArray &body, const FrameWalk &walk);
// The padding tail some writers leave: 00 00 00 "MP3ext V" digits/dots "(unicode)",
// or a final part of it, at pos.
bool isBrokenTagTail(QByteArrayView body, qsizetype pos);

// What an edit of a tag came to.
enum class Edit {
    Done,
    NoFrame,     // no frame holds that value, or ID3v2 has no frame for the key
    NotStored,   // the new frame would not read back as the value: nothing changed
};

struct Tag {
    int version = 3;   // 3 or 4
    QList<RawFrame> frames;
    // How parse followed its frames: a tag not followed to its end is never written.
    FrameWalk::End walked = FrameWalk::Whole;

    // Parses a whole 2.3 or 2.4 tag, header included. False when it is not one.
    bool parse(const QByteArray &bytes);
    // The tag; padded to exactly fitSize bytes when it fits there, else with
    // spare bytes of room for the next edit.
    QByteArray render(qint64 fitSize, qint64 spare) const;

    // Gives the key exactly these values (none removes it): the first frame
    // holding the key is replaced in its place, the others lose it. A new year
    // in a 2.3 tag removes the old date's day, month and time.
    Edit setValues(const QString &key, const QStringList &values);
    // Changes (or, with no value, removes) the pos-th value of key in a frame.
    Edit modifyEntry(int frame, const QString &key, int pos, const std::optional<QString> &value);
    // The comment the common fields mean: the first comment without a
    // description; the others stay as they are.
    Edit setComment(const QString &text);
    // The first value of key, empty when none.
    QString first(const QString &key) const;
    // Every value of key, in frame order.
    QStringList values(const QString &key) const;

    void addPicture(const QByteArray &data, const QString &mime, const QString &description, int type);
    QList<int> pictureFrames() const;

private:
    // Renders and takes frame; at < 0 appends. False, and the tag as it was, when
    // the rendered frame holds no value although texts were given.
    bool put(int at, TagLib::ID3v2::Frame *frame, bool hasValues = false);
    // Before the year changes from `was` to `now`: the frames that held the rest of
    // the old date go.
    void dropOldDateParts(const QString &key, const QString &was, const QString &now);
    QByteArray fixedId(const QByteArray &id) const;
};

// Where the frames of a 2.3 or 2.4 tag start in its body (the bytes after the
// header, a 2.3 tag's unsynchronisation undone), given the header's extended-header
// flag: past the extended header, or at 0 where the bytes there cannot be one (its
// size runs past the tag or is none that revision writes): some taggers set the flag
// and write the frames right after the header. -1 when neither an extended header
// nor a frame nor padding follows the header: the frames cannot be found, and a tag
// written from what was read would lose them. Every reader and writer of the tag
// takes its frames from here.
qsizetype framesStart(QByteArrayView body, int version, bool extended);

// A 2.3 or 2.4 tag (header, body, footer; what follows is kept) as TagLib reads
// it right, at its size. An extended header goes, the header's flag cleared, and
// the frames follow the header where framesStart finds them, padded: TagLib takes
// a 2.3 extended header for four bytes shorter than it is and then reads no frame
// (such a 2.3 tag comes out resynchronised). A 2.4 frame size written as a plain
// integer becomes syncsafe: TagLib tells them only frame by frame, where the next
// frame's name follows, and misreads the last one before the padding. Any other
// bytes as they are; empty when the frames cannot be found. end, when given, says
// how its frames were followed.
QByteArray normalised(const QByteArray &tag, FrameWalk::End *end = nullptr);

// Parses one frame of a tag of that revision; null when TagLib cannot.
std::shared_ptr<TagLib::ID3v2::Frame> parseFrame(const QByteArray &bytes, int version);

} // namespace id3
