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

// What an edit of a tag came to.
enum class Edit {
    Done,
    NoFrame,     // no frame holds that value, or ID3v2 has no frame for the key
    NotStored,   // the new frame would not read back as the value: nothing changed
};

struct Tag {
    int version = 3;   // 3 or 4
    QList<RawFrame> frames;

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

// A 2.3 or 2.4 tag (header, body, footer; what follows is kept) with its frames
// where framesStart finds them and no extended header, the header's flag cleared,
// padded to its size: TagLib takes a 2.3 extended header for four bytes shorter
// than it is and then reads no frame. A 2.3 tag comes out resynchronised. Any
// other bytes as they are; empty when the frames cannot be found.
QByteArray withoutExtendedHeader(const QByteArray &tag);

// Parses one frame of a tag of that revision; null when TagLib cannot.
std::shared_ptr<TagLib::ID3v2::Frame> parseFrame(const QByteArray &bytes, int version);

} // namespace id3
