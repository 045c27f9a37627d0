#pragma once
// What the track panel and the player take from one file, read on a worker
// thread: the readers touch no window, no program-wide value and no file of
// the program's own; the results are put in place on the user-interface
// thread (TrackInfo::UpdateID, TrackInfo::readPlayTags).
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"
#include "trackinfo/M4AMetadata.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

struct PanelPicture {
    QByteArray data;
    QString mime;
    int type = 0;   // the picture type of ID3 (3 the front cover)
};

// The attributes of stream 0 as the handlers of the attribute object's events take
// them: a "WM/Picture" of type BINARY, the "WM/TrackNumber" values in order, the first
// "WM/Lyrics" text. The texts are shared with the read, never copied, so a value of
// many megabytes costs nothing here.
struct AttributeTake {
    bool hasPicture = false;
    QStringList trackNumbers;
    bool lyricsFound = false;
    QString lyrics;
};
AttributeTake takeAttributes(const TagSnapshot &snap);

// The type a file's tags are read as: the last three characters of its name, upper case;
// "MP3" for MPEG audio under a name of no type with a tag reader (TagStore::mpegByContent).
// Reads such a file: for a worker.
QString tagTypeOf(const QString &path);

struct PanelRead {
    QString path;
    QString type;   // tagTypeOf
    // Why the file's tags are unknown, in words (it is there but did not open, or a
    // read failed); empty when it was read. Then nothing else is filled in: what a
    // failed read left is not the file's tag, and no file without one either.
    QString unread;

    // MP4 / M4A: what readM4AMetadata found.
    M4AMetadata m4a;
    // MP3: the ID3 class's read of the file.
    std::shared_ptr<clsID3> id3;

    // Through the tag component (WAV, WMA and every other type; MP3's pictures):
    // the common fields, or tagRead false when the file has no readable tag.
    bool tagRead = false;
    TagBasics basics;
    // The attributes as the panel's handlers take them, and every picture of
    // stream 0 in order.
    AttributeTake attributes;
    QList<PanelPicture> pictures;

    // The picture the cover box shows (coverOrder's first that decodes), scaled
    // to the box; its bytes as stored; and the whole picture where it is not a
    // JPEG (a JPEG goes into TempPic.jpg as it came).
    QImage boxCover;
    QByteArray coverData;
    QImage coverFull;
};

// The pictures of stream 0 of a read, in order.
QList<PanelPicture> picturesOf(const TagSnapshot &snap);
// The order in which a box or an output that takes one picture tries them: the
// front covers, then the others, each in the file's order.
QList<qsizetype> coverOrder(const QList<PanelPicture> &pictures);
// A picture as outputs take it: a JPEG as it came (no second loss of quality),
// any other made a JPEG; empty when it does not decode. Decodes: for a worker.
QByteArray carriedJpeg(const QByteArray &data);
// The cover a conversion gives an output that takes one picture, as the cover box
// shows it: coverOrder's first that decodes, as carriedJpeg makes it. Empty
// without one.
QByteArray coverJpegOf(const QList<PanelPicture> &pictures);

// Reads what UpdateID shows of a file, by its type. boxSize: the cover box.
// Without pictures only the texts are read (an MP3's through the ID3 class alone).
std::shared_ptr<PanelRead> readPanel(const QString &path, QSize boxSize, bool pictures = true);

// Puts a read's common fields into the program-wide tag holder as the holder's
// own ReadTagFile does (every field marked; none when the file had no tag).
void putInHolder(const PanelRead &r);

// The title, album and artist Play shows for a file of one of the types it
// reads tags of (MP3, MP4, M4A, WMA); M4A and MP4 lyrics come along.
struct PlayTagsRead {
    bool read = false;   // false: a type Play reads no tag of
    QString title, album, artist;
    bool m4a = false;
    QString lyrics;
};
PlayTagsRead readPlayTags(const QString &path);
