#pragma once
// Byte-built MP3 fixtures for the tag library tests.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fx {

QByteArray bytes(std::initializer_list<int> values);
QByteArray be32(quint32 v);
QByteArray syncsafe(quint32 v);

// `count` MPEG-1 Layer III frames, 128 kbit/s, 44100 Hz, stereo, each 417 bytes, with
// a varying payload so that the audio part has a meaningful hash.
QByteArray mpegFrames(int count);

// One ID3v2 frame of the given major version (size syncsafe in v2.4).
QByteArray frame(int major, const QByteArray &id, const QByteArray &body, quint8 statusFlags = 0,
                 quint8 formatFlags = 0);
// A text frame with encoding byte 0.
QByteArray text(int major, const QByteArray &id, const QByteArray &latin1);
// Header plus frames plus padding; size counts frames and padding.
QByteArray tag(int major, const QByteArray &frames, int padding = 0, quint8 flags = 0);
// 128-byte ID3v1 tag; track >= 0 makes it ID3v1.1.
QByteArray v1(const QByteArray &title, const QByteArray &artist = {}, const QByteArray &album = {},
              const QByteArray &year = {}, const QByteArray &comment = {}, int track = -1, int genre = 255);
QByteArray lyrics3v2(const QList<QPair<QByteArray, QByteArray>> &fields);

bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
QByteArray sha1(const QByteArray &data);

// ID3v2 tags whose header announces an extended header, of both revisions: as some
// taggers write them (the flag set, the frames right after the header), with a real
// extended header, and with one whose size runs past the tag. Each holds the title
// "Flagged Title", artist "Flagged Artist", track "4/9", year "1998", genre "Jazz"
// and two PRIV frames, and 64 bytes of padding; walkable is false where its frames
// cannot be found.
struct FlaggedTag {
    const char *name;
    QByteArray tag;
    bool walkable;
};
QList<FlaggedTag> flaggedTags();
// Their title, artist, track number, year and genre, as fieldsOf gives a read's.
inline const QStringList FlaggedFields{"Flagged Title", "Flagged Artist", "4", "1998", "Jazz"};
template <class Basics>
QStringList fieldsOf(const Basics &b)
{
    return {b.title, b.artist, QString::number(b.track), QString::number(b.year), b.genre};
}

// The python with mutagen (Debian's), or an empty string when there is none.
QString mutagenPython();

} // namespace fx
