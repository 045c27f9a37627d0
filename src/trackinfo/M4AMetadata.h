#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;
struct TagSnapshot;

// The tags, lyrics and covers of an M4A/MP4 file, as the panel, the player, the
// conversion and the audio editor take them. The items come from the tag
// component's one read of the file (TagStore), each field as the list of values
// the file holds; the genre number and the lyrics block that this program
// appends are read by walking the boxes.
struct M4AMetadata {
    bool opened = false;
    bool readFailed = false;   // a read of the file failed: the fields are not its tags
    // Every value of each field, each whole, in the file's order.
    QStringList titles, artists, albums, albumArtists, composers, genres;
    // What windows show of them: the values whole, "; " between them.
    QString title, artist, album, genreText;
    QString comment, year, lyrics;   // the first value
    int genreNumber = -1;   // from "gnre": the stored value less one; -1 without one
    int track = 0;          // "trkn"; 0 without one
    int trackTotal = 0;     // its count of tracks; 0 without one
    QList<QByteArray> covers;   // every picture of "covr", in the file's order
    QByteArray cover;           // the first of them; empty without one
    // The tag component's read the values came from; null when it had none.
    std::shared_ptr<const TagSnapshot> tags;
};

M4AMetadata readM4AMetadata(const QString &path);

// The lyrics block appended to M4A/MP4 files: a top-level box "\xA9lyr" holding a
// "data" box with the text in UTF-8, then a "free" box of 2040 zero bytes; 2072
// bytes plus the text. Older versions wrote every size as 0; both read back.
QByteArray m4aLyricsBlock(const QString &lyrics);

namespace mp4box {
struct Box {
    qint64 start = 0;    // first byte of the box
    qint64 body = 0;     // first byte after its header
    qint64 end = 0;      // one past its last byte (never past the parent's end)
    QByteArray type;     // four bytes
};
// The boxes that follow one another in [begin, end) of the device, at most
// limit of them. A size of 0 runs to end; a size past end is cut to it; a size
// smaller than the header ends the list.
QList<Box> children(QIODevice &dev, qint64 begin, qint64 end, int limit = 100000);
// The lyrics of the first "\xA9lyr" box after the movie box among the top-level
// boxes; null when there is none.
QString appendedLyrics(QIODevice &dev);
// The stored value of moov/udta/meta/ilst/gnre; 0 without one.
int storedGenre(QIODevice &dev);
} // namespace mp4box
