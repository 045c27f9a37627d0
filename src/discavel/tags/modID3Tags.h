#pragma once
// The ID3 tags of the MP3 files the library writes: an ID3v2.3 tag in front of the
// audio and an ID3v1.1 tag behind it, and the library's own list of 148 genre names
// (spelled as the library always has: "Alt. Rock", "SynthPop").
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace discavel {

struct ID3TagInfo {
    QString Artist;
    QString Album;
    QString Title;
    QString SongYear;
    QString Genre;
    QString Comment;
    QString TrackNr;
};

// Puts an ID3v1.1 tag at the end of the file, over an ID3v1 tag already there. False
// when the file is missing, not a regular file, cannot be opened for writing or the
// write fails (the file is then as it was).
bool WriteID3v1Tag(const QString &path, const ID3TagInfo &tag);
// Puts an ID3v2.3 tag at the front, in place of an ID3v2 tag already there: in that
// tag's room when the new frames fit (nothing else moves), else the audio moves
// behind a new tag with padding. False as above; the file is then as it was.
bool WriteID3v2Tag(const QString &path, const ID3TagInfo &tag);

// 0..147 for a name of the list (blanks around it and case ignored), else 255.
qint32 GenreIndexOf(const QString &text);
// The name at index; empty outside 0..147.
QString GenreByIndex(qint32 index);
// "(17)Rock" for a name of the list, else the text unchanged.
QString GenreFrameText(const QString &text);

// The 128 bytes of the ID3v1.1 tag.
QByteArray ID3v1TagBytes(const ID3TagInfo &tag);
// The frames of the ID3v2.3 tag, without header and padding.
QByteArray ID3v2Frames(const ID3TagInfo &tag);
// An ID3v2.3 tag without frames as long as the tag of these texts will be: put in front
// of the audio, it is the room WriteID3v2Tag later fills without moving the audio.
QByteArray ID3v2Room(const ID3TagInfo &tag);
// The length of a new tag holding `needed` bytes (header and frames): 10 + a multiple
// of 2048, leaving at least 1035 bytes of padding.
qint64 ID3v2TagLength(qint64 needed);

} // namespace discavel
