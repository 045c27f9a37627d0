#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The tags, lyrics and cover of an M4A/MP4 file, as the panel and the player
// take them. Text comes through TagLib's MP4 parser; the genre number and the
// lyrics block that this program appends are read by walking the boxes.
struct M4AMetadata {
    bool opened = false;
    QString title, artist, album, comment, year, genreText, lyrics;
    int genreNumber = -1;   // from "gnre": the stored value less one; -1 without one
    int track = 0;          // "trkn"; 0 without one
    int trackTotal = 0;     // its count of tracks; 0 without one
    QByteArray cover;       // the first picture of "covr"; empty without one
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
