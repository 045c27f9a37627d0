#pragma once
// Tagged audio files made in the test: MP3 built byte by byte, M4A/MP4 and WMA
// encoded by ffmpeg and tagged by Python's mutagen. Tests that use these add
// MediaFixtures.cpp and tests/tags/TagFixtures.cpp to their sources.
#include <QByteArray>
#include <QJsonObject>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <tuple>

namespace media {

// Debian's python3 with mutagen.
QString python();
// Runs a Python script; its standard error goes to the test's output. ok is
// false when it did not end with 0.
QByteArray runPython(const QString &script, const QStringList &args = {}, bool *ok = nullptr);

// A picture of one colour, encoded ("JPG", "PNG"); square unless a height is given.
QByteArray picture(const char *format, QColor colour, int side = 16, int height = 0);

// A short sine encoded by ffmpeg (the type from the extension; codecArgs go
// before the output, e.g. {"-c:a", "wmav2"} or {"-movflags", "+faststart"}).
bool makeAudio(const QString &path, const QStringList &codecArgs = {}, double seconds = 0.2);

// The first audio stream as ffprobe reads it: "codec rate channels bit_rate", e.g.
// "mp2 22050 1 160000"; "unreadable" when ffprobe fails.
QString probeStream(const QString &path);

struct Tags {
    QString title, artist, album, comment, genre, year, track, lyrics;
    QList<QByteArray> pictures;   // encoded pictures, in tag order
    int genreNumber = -1;         // M4A: a "gnre" atom with this genre number instead of a genre text
};

// The tags most tests show: "Morning Light" by "The Paper Boats" on "Harbour
// Songs", genre "Rock", comment "Live take"; no lyrics, pictures or numbers.
Tags sample();

// MP3 bytes: an ID3v2 tag of the revision (2, 3 or 4) holding the tags (text,
// comment, lyrics, pictures), then `frames` MPEG frames.
QByteArray mp3(int revision, const Tags &t, int frames = 20);

// Tags existing files with mutagen, all in one Python run: M4A/MP4 and WMA with
// pictures and lyrics, FLAC and Ogg Vorbis comments, an ID3 chunk in WAV and AIFF,
// an ID3v2.4 tag with lyrics and pictures in MP3 (in place of any tag it had).
bool tagFiles(const QList<QPair<QString, Tags>> &files);

// The values of the fields that may hold several, each value whole.
struct Values {
    QStringList title, artist, album;
    bool operator==(const Values &) const = default;
};
// Tags existing files with mutagen, each field as these values: MP3 files in an
// ID3v2 tag of the revision (3 or 4; several values NUL between them in both),
// or in an ID3v1 tag alone (revision 1: the first value of each); WAV and AIFF
// in an ID3 chunk (2.4), FLAC and Ogg as Vorbis fields, WMA as attributes.
bool tagValues(const QList<std::tuple<QString, int, Values>> &files);
// One source of each type that holds tags, for tests of values that hold "; ":
// MP3 with ID3v2.3, ID3v2.4 or ID3v1 alone, FLAC, Ogg, WMA, WAV; then each that
// holds several values of a field again, for two artists.
struct ValueSource {
    QString name;
    QStringList codec;   // for makeAudio
    int revision;        // for tagValues
    bool twoArtists;
};
QList<ValueSource> valueSources();
// Each file's values as mutagen lists them (ID3 frames' texts, ID3v1 alone when
// there is no ID3v2 tag; Vorbis fields, ASF attributes, MP4 items). A file
// mutagen cannot read has none.
QList<Values> readValues(const QStringList &paths);
// Each file's artists, genres, track ("2/9" with its total) and its pictures'
// hashes in order, as mutagen reads them, by path ({"error": ...} where it cannot).
QJsonObject fieldsOf(const QStringList &paths, bool *ok);

// The texts of a JSON array a reader script printed.
QStringList strings(const QJsonValue &array);

// The lyrics block appended to M4A/MP4 files by older versions: every box size 0.
QByteArray oldLyricsBlock(const QByteArray &text);

// A JPEG cover that looks like one: a gradient, a disc and a word under it.
QByteArray coverPicture(QColor from, QColor to, const QString &word, int side = 300);

// What mutagen sees in a file: {"version": "2.3" (ID3 files), "tags": {name: [texts]}
// (ID3 frames by their four letters, ASF attributes by name), "pictures": [{"mime",
// "sha1", "type"}] in the file's order}.
QJsonObject mutagenView(const QString &path);

// Every frame, attribute or field mutagen reads from a file, by its key (ID3 frames
// by mutagen's key, "TPE1", "COMM::eng", "APIC:Front" ...; ASF attributes and
// Vorbis fields by name, each a list), as mutagen prints it (a picture by its bytes'
// hash); an APE tag's items under "APE:" and their key. For comparing a file before
// and after an edit: what differs is what the edit changed.
QJsonObject mutagenFrames(const QString &path);

// The audio of an MP3 or WMA file: what follows its ID3v2 tag or ASF header, less
// an ID3v1 tag at the end.
QByteArray audioPart(const QByteArray &file);

} // namespace media
