#pragma once
// MP3 files as other programs leave them, made by mutagen (and by hand where mutagen
// writes no such thing), and mutagen's view of a file: for the tests that check an
// edit changes its own frame and nothing else. Tests that use these add
// OtherWriters.cpp, TagFixtures.cpp and tests/common/MediaFixtures.cpp to their sources.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace others {

struct Files {
    // ID3v2.3 and ID3v1: a two-valued artist with an emoji, an English and (after it, as
    // mutagen orders frames by size) a German comment without description and a described one, a user text, an artist URL, a picture, and
    // the year 2019 with day and month (TDAT 0405), time and recording dates.
    QString rich;
    // ID3v2.3 whose album frame has the encoding byte 0x31.
    QString badEncoding;
    // ID3v2.3, then a Lyrics3 v2 block (indicator 11, time-stamped lyrics, author, a
    // field of another writer, a long album) and ID3v1.
    QString lyrics3;
    // ID3v2.3, ID3v1, then an APE tag (mutagen's order).
    QString apeAfterV1;
    // ID3v2.3 without a year; the year 1999 in ID3v1 alone.
    QString v1Year;
    // ID3v2.2 as iTunes writes it: title, artist, the compilation flag (TCP), the sort
    // artist (TS2), a comment, year, day and month, and a frame no version names.
    QString v22;
    // ID3v2.4 whose header says the tag is unsynchronised, its frames without a flag
    // of their own: the title is the Latin-1 bytes 41 FF 00 E0 42 ("A\u00FF\u00E0B"
    // once FF 00 is undone), then an artist and an album.
    QString unsync24;
};

// Writes the files into the folder; false when mutagen failed.
bool make(const QString &folder, Files &files);

// MP3 files whose ID3v2 tag is laid out as other programs leave it: unsynchronised as a
// whole (2.3, 2.4), with an extended header or its flag alone (fx::flaggedTags), and a
// tag with nothing after it (mutagen's, saved into an empty file). None holds an album.
// walkable: its frames can be found (every reader shows the title); false for those
// whose extended header runs past the tag.
struct Layout {
    std::string name;
    QString path;
    QString title;
    bool walkable;
};
// Writes them into the folder as layout1.mp3 ...; empty when mutagen failed.
QList<Layout> makeLayouts(const QString &folder);
// Their paths, in order.
QStringList pathsOf(const QList<Layout> &layouts);
// The file's album is now `album` and nothing else changed: every other frame as
// mutagen reads it (before: its views() before the edit), the audio and the revision.
void expectAlbumAlone(const QJsonObject &before, const QString &path, const QString &album);

// MP3 files whose blocks disagree, as a file several programs tagged in turn: ID3v2
// (title, artist, album, TYER 2004 and TDRC 1337 both, a genre ID3v1 has no number
// for, a comment, track 3), then a Lyrics3 v2 block (title, artist, album, another
// writer's field), an APE tag and ID3v1 (track 9, genre 255), each with values of its own.
struct Disagreeing {
    QString v23, v24;
    QString v24NoAlbum;   // the album only the Lyrics3 block and ID3v1 hold
    QString wordYear;     // v2.3 whose TYER is a word in UTF-16; no ID3v1 tag
};
bool makeDisagreeing(const QString &folder, Disagreeing &files);

// What a user typed into a file of those.
enum class Typed { Album, Lyrics };
// The typed value reached its own field in each block that holds it, and nothing else
// changed: every other ID3v2 frame, the APE items, the Lyrics3 fields and the ID3v1
// bytes are as they were (a Lyrics3 album gives way to a short typed one).
void expectOnlyTyped(const QJsonObject &before, const QJsonObject &after, Typed typed, const QString &value);

// Runs a Python script over the files; it prints a JSON list of one object per file.
QList<QJsonObject> runViews(const char *script, const QStringList &paths);

// mutagen's view of each file: {"version", "frames": {mutagen's key: repr} (the ID3v2 tag
// alone), "raw":
// [[id, sha1 of the frame's bytes]] in file order, "date": the recording date as mutagen
// reads it, "tail": [[kind ("lyrics3", "ape", "v1"), bytes as Latin-1 text]] in file
// order, "ape": {key: value} (mutagen's APEv2), "audio": sha1 of the audio}.
QList<QJsonObject> views(const QStringList &paths);

// A view's raw frames less those of these ids; its frames less these keys: as JSON
// text, which a failed comparison shows readably.
std::string rawWithout(const QJsonObject &view, const QStringList &ids);
std::string framesWithout(const QJsonObject &view, const QStringList &keys);
// The fields of a Lyrics3 v2 block ("LYRICSBEGIN" ... "LYRICS200"), in order.
QList<QPair<QString, QString>> lyrics3Fields(const QString &block);

// One edit of a file and what it must come to.
struct EditCase {
    const char *name;
    QString source;
    std::function<bool(const QString &path)> edit;   // true when the edit reports success
    QStringList ids;    // frames whose bytes may change (or go)
    QStringList keys;   // mutagen's keys of those frames
    std::function<void(const QJsonObject &before, const QJsonObject &after, const QString &path)> check;
};

// The files made in a scratch folder per test (skipped without mutagen).
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs each edit on a copy of its source, then checks that it reported success, the
    // audio and the revision stayed, every frame but those of its ids and keys is as it
    // was, and the case's own check.
    void runEdits(const QList<EditCase> &cases);
    // A copy of a made file, to edit.
    QString copy(const QString &source, const QString &name);
    // A path in the folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    Files files;

private:
    QTemporaryDir m_dir;
};

} // namespace others
