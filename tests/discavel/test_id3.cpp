// The ID3 writer of the MP3 encoder: the genre list, the ID3v1.1 bytes, the ID3v2.3
// tag's size rule, room reuse, read back by mutagen, and files it must leave alone.
#include "EncoderFixtures.h"
#include "common/TestDirs.h"
#include "discavel/tags/modID3Tags.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace discavel;

namespace {

// Half a second of MPEG audio without tags, made by ffmpeg.
QString untaggedMp3(const TestDir &dir, const QString &name = "a.mp3")
{
    // Starts at -1 so that a tool that never reports an exit code is not taken for a success.
    int code = -1;
    // Both the ID3v2 tag and the Xing info frame are switched off, so the file starts with plain
    // audio and the tests' size sums need no correction.
    runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "libmp3lame",
                       "-b:a", "64k", "-id3v2_version", "0", "-write_xing", "0", dir.file(name)},
            &code);
    EXPECT_EQ(code, 0);
    return dir.file(name);
}

// Full length of a leading ID3v2 tag, or 0 without one. The size field holds seven bits per byte
// and leaves out the ten header bytes: 00 00 10 00 is 0x10 << 7 = 2048, so 2058 in all. A file
// that starts with ID3 must hold at least ten bytes.
int tagLength(const QByteArray &file)
{
    return file.startsWith("ID3") ? 10 + (quint8(file[6]) << 21 | quint8(file[7]) << 14 | quint8(file[8]) << 7 | quint8(file[9]))
                                  : 0;
}

// Hashes only what lies between a leading ID3v2 tag and a trailing 128-byte ID3v1 record. Equal
// hashes before and after a write show that the audio was moved whole, whatever the tags around it
// became.
QByteArray audioHash(const QByteArray &file)
{
    const qsizetype end = file.size() >= 128 && file.right(128).startsWith("TAG") ? file.size() - 128 : file.size();
    return QCryptographicHash::hash(file.mid(tagLength(file), end - tagLength(file)), QCryptographicHash::Sha1);
}

// Every field the tests look up is filled. The genre's leading blank and lower case, and the line
// break in the comment, are there to exercise the writers' clean-up.
ID3TagInfo fullRecord()
{
    ID3TagInfo t;
    t.Artist = "Artist";
    t.Album = "Album";
    t.Title = "Title";
    t.SongYear = "1999";
    t.Genre = " rock";
    t.Comment = "line one\r\nline two";
    t.TrackNr = "7";
    return t;
}

} // namespace

TEST(Id3Genres, TheLibrarysOwnList)
{
    // Lookup ignores case and outer blanks. 255 means not in the list, and the valid indices end
    // at 147; outside them the name is empty.
    EXPECT_EQ(GenreIndexOf(" rock"), 17);
    EXPECT_EQ(GenreIndexOf("ALT. ROCK "), 40);
    EXPECT_EQ(GenreIndexOf("AlternRock"), 255); // the tag library's spelling is not this list's
    EXPECT_EQ(GenreIndexOf(""), 255);
    EXPECT_EQ(GenreByIndex(0), "Blues");
    EXPECT_EQ(GenreByIndex(123), "A capella");
    EXPECT_EQ(GenreByIndex(147), "SynthPop");
    EXPECT_EQ(GenreByIndex(148), "");
    EXPECT_EQ(GenreByIndex(-1), "");
    // A listed genre is written as its index plus the list's own spelling; any other text goes in
    // unchanged.
    EXPECT_EQ(GenreFrameText(" rock"), "(17)Rock");
    EXPECT_EQ(GenreFrameText("Chiptune"), "Chiptune");
}

TEST(Id3v1, TheRecordsBytes)
{
    ID3TagInfo t = fullRecord();
    t.Title = QString(40, 'x');
    t.Album = "   ";
    t.Artist = QString::fromUtf8("Björk ☂");
    // Fields sit at fixed offsets: title 3, artist 33, album 63, year 93, comment 97, track 126,
    // genre 127. Long text is cut to its field, short text padded with zeros, and a character
    // outside Latin-1 becomes a question mark.
    const QByteArray b = ID3v1TagBytes(t);
    ASSERT_EQ(b.size(), 128);
    EXPECT_EQ(b.left(3), "TAG");
    EXPECT_EQ(b.mid(3, 30), QByteArray(30, 'x'));
    EXPECT_EQ(b.mid(33, 30), QByteArray("Bj\xF6rk ?") + QByteArray(23, '\0'));
    EXPECT_EQ(b.mid(63, 30), QByteArray("   ") + QByteArray(27, '\0')); // blanks fill the field
    EXPECT_EQ(b.mid(93, 4), "1999");
    // The CR LF pair shrinks to one blank: 8 + 1 + 8 = 17 characters, then 11 zeros fill the 28
    // bytes.
    EXPECT_EQ(b.mid(97, 28), QByteArray("line one line two") + QByteArray(11, '\0'));
    // A zero here, before the track byte, is what marks the record as ID3v1.1.
    EXPECT_EQ(b[125], '\0');
    EXPECT_EQ(quint8(b[127]), 17);

    // The track has one byte, so 256 does not wrap but becomes 0, as does text that is not a plain
    // number. Outer blanks are allowed, yet 0007 is refused although its value would fit.
    const std::pair<const char *, int> tracks[] = {{"7", 7}, {"255", 255}, {"0", 0}, {"256", 0}, {"12/14", 0},
                                                   {"0007", 0}, {" 9 ", 9}, {"", 0}, {"x", 0}};
    for (auto [text, byte] : tracks) {
        t.TrackNr = text;
        EXPECT_EQ(quint8(ID3v1TagBytes(t)[126]), byte) << text;
    }
    t.Genre = "Chiptune";
    EXPECT_EQ(quint8(ID3v1TagBytes(t)[127]), 255);
    // An empty record is still 128 bytes, and its genre is 255, because 0 would mean Blues.
    EXPECT_EQ(ID3v1TagBytes(ID3TagInfo {}), QByteArray("TAG") + QByteArray(124, '\0') + QByteArray(1, '\xFF'));
}

TEST(Id3v2, TagLengthsForTheBytesNeeded)
{
    // A length is the ten-byte header plus whole blocks of 2048. The cases fit ((needed + 1024) /
    // 2048 + 1) blocks in integer division: 1023 gives one block, 1024 gives two, so over 1024
    // bytes stay spare for later edits.
    const std::pair<qint64, qint64> lengths[] = {{10, 2058}, {98, 2058}, {1023, 2058}, {1024, 4106}, {1500, 4106},
                                                 {2100, 4106}, {3100, 6154}};
    for (auto [needed, length] : lengths)
        EXPECT_EQ(ID3v2TagLength(needed), length) << needed;
}

TEST(Id3v2, FramesOfTheRecord)
{
    ID3TagInfo t;
    t.Title = "Ti";
    t.Comment = "Co";
    t.Artist = "  "; // blanks only: no frame
    t.Genre = "Jazz";
    t.Album = QString::fromUtf8("☂");
    // Frames come in a fixed order, not in the order the fields were set. The album needs UTF-16:
    // encoding byte, byte order mark, one character and a two-byte end make 1 + 2 + 2 + 2 = 7.
    // COMM adds three language bytes and an empty description. The explicit length is needed
    // because the literal contains zeros.
    EXPECT_EQ(ID3v2Frames(t), QByteArray("TALB\0\0\0\x07\0\0\x01\xFF\xFE\x02\x26\0\0"
                                         "TIT2\0\0\0\x04\0\0\0Ti\0"
                                         "TCON\0\0\0\x09\0\0\0(8)Jazz\0"
                                         "COMM\0\0\0\x08\0\0\0\0\0\0\0Co\0",
                                         17 + 14 + 19 + 18));
    EXPECT_TRUE(ID3v2Frames(ID3TagInfo {}).isEmpty());
}

TEST(Id3Files, BothTagsAsMutagenReadsThem)
{
    TestDir dir;
    const QString path = untaggedMp3(dir);
    const QByteArray before = readFile(path);
    const QByteArray audio = audioHash(before);
    ID3TagInfo t = fullRecord();
    t.Title = QString::fromUtf8("Tïtle ☂");
    ASSERT_TRUE(WriteID3v1Tag(path, t));
    ASSERT_TRUE(WriteID3v2Tag(path, t));
    const QByteArray after = readFile(path);
    EXPECT_EQ(tagLength(after), 2058);
    // Nothing but the two tags may be added: 2058 bytes in front and 128 at the end.
    EXPECT_EQ(after.size(), before.size() + 2058 + 128);
    EXPECT_EQ(audioHash(after), audio);

    // An independent reader checks the bytes. Translation is off because mutagen would otherwise
    // turn the ID3v2.3 frames into their 2.4 forms, and TYER would not be found.
    const QByteArray seen = mutagen(R"(
import sys, json
from mutagen.id3 import ID3, ParseID3v1
tags = ID3(sys.argv[1], translate=False)
out = {"version": list(tags.version)}
for key in ("TPE1", "TALB", "TIT2", "TYER", "TCON", "TRCK"):
    out[key] = tags[key].text[0] if key in tags else None
comm = tags.getall("COMM")
out["COMM"] = comm[0].text[0] if comm else None
with open(sys.argv[1], "rb") as f:
    v1 = ParseID3v1(f.read()[-128:])
out["v1"] = {k: str(v) for k, v in v1.items()}
out["v1"]["TCON"] = v1["TCON"].genres[0]
print(json.dumps(out))
)", {path});
    const QJsonObject o = QJsonDocument::fromJson(seen).object();
    EXPECT_EQ(o["version"].toVariant().toList(), (QVariantList {2, 3, 0})) << seen.toStdString();
    EXPECT_EQ(o["TPE1"].toString(), "Artist");
    EXPECT_EQ(o["TALB"].toString(), "Album");
    EXPECT_EQ(o["TIT2"].toString(), QString::fromUtf8("Tïtle ☂"));
    EXPECT_EQ(o["TYER"].toString(), "1999");
    EXPECT_EQ(o["TCON"].toString(), "(17)Rock");
    EXPECT_EQ(o["TRCK"].toString(), "7");
    EXPECT_EQ(o["COMM"].toString(), "line one\r\nline two");
    const QJsonObject v1 = o["v1"].toObject();
    // The same record loses detail here: the umbrella becomes a question mark and the line break a
    // blank, while the ID3v2 tag above keeps both.
    EXPECT_EQ(v1["TIT2"].toString(), QString::fromUtf8("Tïtle ?"));
    EXPECT_EQ(v1["TPE1"].toString(), "Artist");
    EXPECT_EQ(v1["TRCK"].toString(), "7");
    EXPECT_EQ(v1["TCON"].toString(), "Rock");
    EXPECT_EQ(v1["COMM"].toString(), "line one line two");
}

TEST(Id3Files, TagsAgainReuseTheirRoom)
{
    TestDir dir;
    const QString path = untaggedMp3(dir);
    const QByteArray audio = audioHash(readFile(path));
    ASSERT_TRUE(WriteID3v1Tag(path, fullRecord()));
    ASSERT_TRUE(WriteID3v2Tag(path, fullRecord()));
    // Size with both tags in place; later writes are measured against it.
    const qint64 size = QFileInfo(path).size();

    // Other texts that fit: same length, audio untouched, the old ID3v1 replaced.
    ID3TagInfo other;
    other.Title = "Another title";
    ASSERT_TRUE(WriteID3v1Tag(path, other));
    ASSERT_TRUE(WriteID3v2Tag(path, other));
    QByteArray file = readFile(path);
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(tagLength(file), 2058);
    EXPECT_EQ(audioHash(file), audio);
    // Only the title is set now, so its frame must be the first after the header, with no rest of
    // the older, longer set before it.
    EXPECT_EQ(file.mid(10, 4), "TIT2");
    // The last 125 bytes begin just after the TAG mark, which is where the title field starts.
    EXPECT_EQ(file.right(125).left(13), "Another title");

    // Texts that need more room: a new tag of the next size, audio moved whole.
    other.Comment = QString(2100, 'c');
    // The comment of 2100 characters needs more than the 2048 bytes after the header, so the tag
    // grows by one block to 4106 and the file by 2048.
    ASSERT_TRUE(WriteID3v2Tag(path, other));
    file = readFile(path);
    EXPECT_EQ(tagLength(file), 4106);
    EXPECT_EQ(file.size(), size - 2058 + 4106);
    EXPECT_EQ(audioHash(file), audio);

    // All empty: the header and 2048 bytes of padding in the old room's place.
    const QString bare = untaggedMp3(dir, "bare.mp3");
    const QByteArray bareBefore = readFile(bare);
    ASSERT_TRUE(WriteID3v2Tag(bare, ID3TagInfo {}));
    file = readFile(bare);
    EXPECT_EQ(file.left(10), QByteArray("ID3\x03\0\0\0\0\x10\0", 10));
    EXPECT_EQ(file.mid(10, 2048), QByteArray(2048, '\0'));
    EXPECT_EQ(file.mid(2058), bareBefore);
}

// Audio whose last 128 bytes happen to begin "TAG" is audio: the tag goes after it, and
// a second write replaces that tag, not the audio.
TEST(Id3Files, AudioThatSpellsATagIsNotWrittenOver)
{
    TestDir dir;
    const QString path = untaggedMp3(dir);
    QByteArray audio = readFile(path);
    ASSERT_GT(audio.size(), 1000);
    ASSERT_NE(quint8(audio[audio.size() - 128]), 0xFF);   // inside the last frame, no header
    audio.replace(audio.size() - 128, 3, "TAG");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(audio), audio.size());
    }
    // The first pass must append a record and the second must find and replace it, so both expect
    // the same file size.
    for (const char *title : {"First", "Second"}) {
        ID3TagInfo t = fullRecord();
        t.Title = title;
        ASSERT_TRUE(WriteID3v1Tag(path, t));
        const QByteArray file = readFile(path);
        EXPECT_EQ(file.size(), audio.size() + 128) << title;
        EXPECT_EQ(file.left(audio.size()), audio) << title;
        EXPECT_EQ(file.mid(audio.size() + 3, int(strlen(title))), title);
    }
}

TEST(Id3Files, FilesItLeavesAlone)
{
    TestDir dir;
    const QString mp3 = untaggedMp3(dir);
    const QByteArray bytes = readFile(mp3);
    QFile::copy(mp3, dir.file("readonly.mp3"));
    ::chmod(QFile::encodeName(dir.file("readonly.mp3")).constData(), 0444);
    QDir(dir.path()).mkdir("folder.mp3");
    // A missing file, a read-only one, a folder and an empty path must each make both writers
    // return false.
    for (const QString &path : {dir.file("missing.mp3"), dir.file("readonly.mp3"), dir.file("folder.mp3"), QString()}) {
        EXPECT_FALSE(WriteID3v1Tag(path, fullRecord())) << path.toStdString();
        EXPECT_FALSE(WriteID3v2Tag(path, fullRecord())) << path.toStdString();
    }
    EXPECT_EQ(readFile(dir.file("readonly.mp3")), bytes);
    // The writers must not create a file that was not there.
    EXPECT_FALSE(QFile::exists(dir.file("missing.mp3")));

    // An old tag that claims more than the file holds is no room: nothing is cut.
    QFile f(dir.file("claims.mp3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes of 0x7F claim 268435455 bytes, far more than the file holds. Taking that as room
    // to replace would swallow the audio.
    const QByteArray claims = QByteArray("ID3\x03\0\0\x7F\x7F\x7F\x7F", 10) + bytes;
    f.write(claims);
    f.close();
    ASSERT_TRUE(WriteID3v2Tag(f.fileName(), fullRecord()));
    const QByteArray file = readFile(f.fileName());
    EXPECT_EQ(tagLength(file), 2058);
    // The new tag goes in front, and the false header stays behind it as ordinary content.
    EXPECT_EQ(file.mid(2058), claims);
}
