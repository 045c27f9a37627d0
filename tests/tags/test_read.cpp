// Reading ID3v2, Lyrics3 and ID3v1 from byte-built files.
#include "TagFixtures.h"
#include "common/TestDirs.h"
#include "tags/clsID3.h"
#include <gtest/gtest.h>

using namespace fx;

namespace {

class Read : public ::testing::Test {
protected:
    // Writes `head` + audio + `tail` and reads it into `tags`.
    clsID3 &load(const QByteArray &head, const QByteArray &tail = {})
    {
        path = dir.file(QStringLiteral("t%1.mp3").arg(++n));
        EXPECT_TRUE(writeFile(path, head + mpegFrames(3) + tail));
        tags.setFileName(path);
        return tags;
    }
    TestDir dir;
    QString path;
    int n = 0;
    clsID3 tags;
};

QByteArray utf16le(const QString &s)
{
    QByteArray b;
    for (QChar c : s) b += bytes({c.unicode() & 0xFF, c.unicode() >> 8});
    return b;
}

QByteArray utf16be(const QString &s)
{
    QByteArray b;
    for (QChar c : s) b += bytes({c.unicode() >> 8, c.unicode() & 0xFF});
    return b;
}

} // namespace

TEST_F(Read, NewObjectAndMissingFile)
{
    clsID3 fresh;
    EXPECT_EQ(fresh.ID3RevisionV2(), 3);
    EXPECT_EQ(fresh.GenreID(), 0);
    EXPECT_TRUE(fresh.Title().isEmpty());
    EXPECT_EQ(fresh.ArtistURL(), nullptr);

    fresh.setFileName(dir.file("missing.mp3"));
    EXPECT_EQ(fresh.GenreID(), 255);
    EXPECT_EQ(fresh.ID3RevisionV2(), 3);
    EXPECT_FALSE(fresh.ID3v1Exists() || fresh.ID3v2Exists() || fresh.Lyrics3v1Exists() || fresh.Lyrics3v2Exists());
    ASSERT_NE(fresh.AttachedPictures(), nullptr);
    EXPECT_EQ(fresh.AttachedPictures()->Count(), 0);
}

// Each text field from its frame, in every revision.
TEST_F(Read, TextFramesOfEachRevision)
{
    struct Field { const char *v34, *v2; const QString &(clsID3::*get)() const; };
    const Field fields[] = {
        {"TALB", "TAL", &clsID3::Album}, {"TBPM", "TBP", &clsID3::BeatsPerMinute}, {"TCOM", "TCM", &clsID3::Composer},
        {"TCOP", "TCR", &clsID3::Copyright}, {"TENC", "TEN", &clsID3::EncodedBy}, {"TEXT", "TXT", &clsID3::Lyricist},
        {"TIT2", "TT2", &clsID3::Title}, {"TKEY", "TKE", &clsID3::InitialKey}, {"TLAN", "TLA", &clsID3::Languages},
        {"TOAL", "TOT", &clsID3::OriginalAlbum}, {"TOFN", "TOF", &clsID3::OriginalFileName},
        {"TOLY", "TOL", &clsID3::OriginalLyricist}, {"TOPE", "TOA", &clsID3::OriginalArtist},
        {"TORY", "TOR", &clsID3::OriginalReleaseYear}, {"TOWN", nullptr, &clsID3::FileOwner},
        {"TPE1", "TP1", &clsID3::Artist}, {"TPE2", "TP2", &clsID3::Band}, {"TPE3", "TP3", &clsID3::Conductor},
        {"TPE4", "TP4", &clsID3::InterpretedBy}, {"TPUB", "TPB", &clsID3::Publisher},
        {"TRSN", nullptr, &clsID3::InternetRadioStationName}, {"TRSO", nullptr, &clsID3::InternetRadioStationOwner},
        {"TSRC", "TRC", &clsID3::ISRC}, {"TYER", "TYE", &clsID3::Year},
        {"WCOP", "WCP", &clsID3::CopyrightInfo}, {"WOAF", "WAF", &clsID3::AudioURL},
        {"WOAS", "WAS", &clsID3::AudioSourceURL}, {"WORS", nullptr, &clsID3::InternetRadioURL},
        {"WPAY", nullptr, &clsID3::PaymentURL}, {"WPUB", "WPB", &clsID3::PublisherURL},
    };
    for (int major : {2, 3, 4}) {
        for (const Field &f : fields) {
            const char *id = major == 2 ? f.v2 : f.v34;
            if (!id) continue;
            const bool url = id[0] == 'W';
            const QByteArray value = "value of " + QByteArray(id);
            load(tag(major, url ? frame(major, id, value) : text(major, id, value), 10));
            EXPECT_EQ((tags.*f.get)(), QString::fromLatin1(value)) << major << id;
            EXPECT_EQ(tags.ID3RevisionV2(), major);
            EXPECT_TRUE(tags.ID3v2Exists());
        }
    }
}

TEST_F(Read, PrecedenceAndSplits)
{
    load(tag(3, text(3, "TIT2", "V2 title") + text(3, "TALB", "")),
         v1("V1 title", "V1 artist", "V1 album", "1999", "", 7, 17));
    EXPECT_EQ(tags.Title(), "V2 title");
    EXPECT_EQ(tags.Album(), "V1 album");   // empty counts as missing
    EXPECT_EQ(tags.Artist(), "V1 artist");
    EXPECT_EQ(tags.TrackNumber(), "7");
    EXPECT_TRUE(tags.ID3v1Exists());

    struct Split { QByteArray text; QString number, total; };
    const Split splits[] = {{"5/12", "5", "12"}, {"5", "5", ""}, {"A/B", "0", "0"}, {"1/2/3", "1", ""},
                            {"03", "03", ""}, {" 2.5 /x", " 2.5 ", "0"}};
    for (const Split &s : splits) {
        load(tag(3, text(3, "TRCK", s.text) + text(3, "TPOS", s.text)));
        EXPECT_EQ(tags.TrackNumber(), s.number) << s.text.constData();
        EXPECT_EQ(tags.TracksTotal(), s.total);
        EXPECT_EQ(tags.DiscNumber(), s.number);
        EXPECT_EQ(tags.DiscsTotal(), s.total);
    }

    struct Genre { QByteArray text; int v1Genre; int id; QString name; };
    const Genre genres[] = {
        {"(17)Rock", 255, 17, "Rock"}, {"(17)", 255, 17, ""}, {"Rock", -1, 255, "Rock"}, {"17", -1, 255, "17"},
        {"(RX)Remix", -1, -1, "Remix"}, {"(CR)", -1, -2, ""}, {"(XY)Z", -1, 255, "Z"}, {"(12", -1, 255, "(12"},
        {"(12)", 17, 17, ""}, {"(17)", 12, 17, ""}, {"Jazz", 8, 8, "Jazz"},
    };
    for (const Genre &g : genres) {
        load(tag(3, text(3, "TCON", g.text)), g.v1Genre >= 0 ? v1("t", {}, {}, {}, {}, -1, g.v1Genre) : QByteArray());
        EXPECT_EQ(tags.GenreID(), g.id) << g.text.constData();
        EXPECT_EQ(tags.Genre(), g.name);
    }
    // ID3v2.4 names a genre of the ID3v1 list by its number alone, and Remix and
    // Cover by their letters.
    const Genre v24[] = {{"13", -1, 13, ""}, {"35", -1, 35, ""}, {"(13)", -1, 13, ""}, {"Pop", -1, 255, "Pop"},
                         {"256", -1, 255, "256"}, {"1234", -1, 255, "1234"}, {"RX", -1, -1, ""}, {"13a", -1, 255, "13a"}};
    for (const Genre &g : v24) {
        load(tag(4, text(4, "TCON", g.text)));
        EXPECT_EQ(tags.GenreID(), g.id) << g.text.constData();
        EXPECT_EQ(tags.Genre(), g.name) << g.text.constData();
    }
}

TEST_F(Read, EncodingsAndDescriptions)
{
    const QString greek = QString::fromUtf8("Ελληνικά");
    struct Case { int major; QByteArray frames; QString title, comments; };
    const Case cases[] = {
        // UTF-16 with BOM, comment with an empty UTF-16 description.
        {3, frame(3, "TIT2", bytes({1, 0xFF, 0xFE}) + utf16le(greek) + bytes({0, 0}))
                + frame(3, "COMM", bytes({1}) + "eng" + bytes({0xFF, 0xFE, 0, 0, 0xFF, 0xFE}) + utf16le("note")),
         greek, "note"},
        // A mark counts only where a string starts: characters whose bytes hold FF FE or
        // FE FF inside the text stay whole.
        {3, frame(3, "TIT2", bytes({1, 0xFF, 0xFE}) + utf16le(QString::fromUtf8("ＡＢヾ"))), QString::fromUtf8("ＡＢヾ"), ""},
        {3, frame(3, "TIT2", bytes({1, 0xFE, 0xFF}) + utf16be(QString::fromUtf8("ǾＡ"))), QString::fromUtf8("ǾＡ"), ""},
        // Big-endian BOM; a v2.2 tag reads UTF-16 too.
        {2, frame(2, "TT2", bytes({1, 0xFE, 0xFF}) + utf16be(greek)), greek, ""},
        // Encoding 1 without a BOM: 8-bit text, cut at its first zero byte.
        {3, frame(3, "TIT2", bytes({1}) + utf16le("Hi")), "H", ""},
        // v2.4 UTF-8 and UTF-16BE.
        {4, frame(4, "TIT2", bytes({3}) + greek.toUtf8()) + frame(4, "COMM", bytes({2}) + "eng" + bytes({0, 0}) + utf16be("be")),
         greek, "be"},
        // The same encoding byte in v2.3 is part of the text.
        {3, frame(3, "TIT2", bytes({3}) + "abc"), QString::fromLatin1("\x03" "abc"), ""},
        // Comments: one with a description is ignored, whatever the order.
        {3, frame(3, "COMM", bytes({0}) + "engdesc" + bytes({0}) + "ignored") + frame(3, "COMM", bytes({0}) + "eng" + bytes({0}) + "kept"),
         "", "kept"},
        {3, frame(3, "COMM", bytes({0}) + "eng" + bytes({0}) + "kept") + frame(3, "COMM", bytes({0}) + "deu" + "d" + bytes({0}) + "x"),
         "", "kept"},
        // Two TIT2: the first, as readers show it; a frame of several values whole.
        {3, text(3, "TIT2", "first") + text(3, "TIT2", "second"), "first", ""},
        {4, text(4, "TIT2", QByteArray("one\0two", 7)), "one; two", ""},
    };
    for (const Case &c : cases) {
        load(tag(c.major, c.frames, 16));
        EXPECT_EQ(tags.Title(), c.title) << c.frames.toHex().constData();
        EXPECT_EQ(tags.Comments(), c.comments);
    }

    load(tag(4, text(4, "TDRC", "2004-05-06T10:00") + text(4, "TDOR", "1970-01")));
    EXPECT_EQ(tags.Year(), "2004");
    EXPECT_EQ(tags.OriginalReleaseYear(), "1970");
    load(tag(3, text(3, "TDRC", "2001-02") + text(3, "TYER", "1999")));   // the date frame of the revision
    EXPECT_EQ(tags.Year(), "1999");
    load(tag(3, frame(3, "TXXX", bytes({0}) + "k" + bytes({0}) + "v") + frame(3, "WXXX", bytes({0, 0}) + "http://x")));
    EXPECT_TRUE(tags.Title().isEmpty());
    EXPECT_TRUE(tags.AudioURL().isEmpty());
}

TEST_F(Read, TagStructure)
{
    // v2.3 whole-tag unsynchronisation.
    load(tag(3, text(3, "TIT2", bytes({0xFF, 0x00, 0xFE, 'x'})), 0, 0x80));
    EXPECT_EQ(tags.Title(), QString::fromLatin1("\xFF\xFEx"));
    // v2.4: the tag's flag makes every frame unsynchronised, flagged or not;
    // without it only a flagged frame is.
    load(tag(4, frame(4, "TIT2", bytes({0, 0xFF, 0x00, 'a'}), 0, 0x02) + frame(4, "TALB", bytes({0, 0xFF, 0x00, 'b'})), 0, 0x80));
    EXPECT_EQ(tags.Title(), QString::fromLatin1("\xFF" "a"));
    EXPECT_EQ(tags.Album(), QString::fromLatin1("\xFF" "b"));
    load(tag(4, frame(4, "TIT2", bytes({0, 0xFF, 0x00, 'a'}), 0, 0x02) + frame(4, "TALB", bytes({0, 0xFF, 0x00, 'b'}))));
    EXPECT_EQ(tags.Title(), QString::fromLatin1("\xFF" "a"));
    EXPECT_EQ(tags.Album(), QString::fromLatin1("\xFF; b"));   // two values: nothing says FF 00 is FF
    // Extended headers: v2.3 size excludes itself, v2.4 includes it.
    load(tag(3, be32(6) + QByteArray(6, '\x01') + text(3, "TIT2", "ext3"), 0, 0x40));
    EXPECT_EQ(tags.Title(), "ext3");
    load(tag(4, syncsafe(6) + bytes({1, 0}) + text(4, "TIT2", "ext4"), 0, 0x40));
    EXPECT_EQ(tags.Title(), "ext4");
    // Padding and the broken "MP3ext" tail end the loop, also mid-tail.
    load(tag(3, text(3, "TIT2", "a") + QByteArray(3, '\0') + "MP3ext V3.3.19(unicode)" + text(3, "TALB", "no")));
    EXPECT_EQ(tags.Title(), "a");
    EXPECT_TRUE(tags.Album().isEmpty());
    load(tag(3, text(3, "TIT2", "a") + "code)" + text(3, "TALB", "no")));
    EXPECT_TRUE(tags.Album().isEmpty());
    load(tag(3, text(3, "TIT2", "a"), 20) + text(3, "TALB", "beyond"));
    EXPECT_TRUE(tags.Album().isEmpty());
    // v2.3 compressed frame: inflated.
    load(tag(3, frame(3, "TIT2", be32(6) + qCompress(QByteArray(1, '\0') + "zipped").mid(4), 0, 0x80)));
    EXPECT_EQ(tags.Title(), "zipped");
    // v2.4 data length indicator in front of the body.
    load(tag(4, frame(4, "TIT2", syncsafe(4) + QByteArray(1, '\0') + "dli", 0, 0x01)));
    EXPECT_EQ(tags.Title(), "dli");
    // v2.2 compressed tag: no frames, but the audio search starts after it.
    load(tag(2, text(2, "TT2", "x"), 100, 0x40));
    EXPECT_TRUE(tags.ID3v2Exists());
    EXPECT_EQ(tags.ID3RevisionV2(), 2);
    EXPECT_TRUE(tags.Title().isEmpty());
    EXPECT_EQ(tags.BitRate(), 128000);
    // Invalid headers.
    for (const QByteArray &h : {QByteArray("ID3") + bytes({255, 0, 0, 0, 0, 0, 10}), QByteArray("ID3") + bytes({3, 0, 0, 0, 0, 0x80, 0})}) {
        load(h + text(3, "TIT2", "x"));
        EXPECT_FALSE(tags.ID3v2Exists());
        EXPECT_EQ(tags.ID3RevisionV2(), 3);
    }
}

TEST_F(Read, ID3v1Fields)
{
    load({}, v1("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Song  ", QByteArray("Alb\0junk", 8), "2001", "comment", 7, 13));
    EXPECT_EQ(tags.Title(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    EXPECT_EQ(tags.Artist(), "Song");
    EXPECT_EQ(tags.Album(), "Alb");
    EXPECT_EQ(tags.TrackNumber(), "7");
    EXPECT_EQ(tags.GenreID(), 13);
    EXPECT_FALSE(tags.ID3v2Exists());
    EXPECT_EQ(tags.ID3RevisionV2(), 3);

    QByteArray t = v1("t", {}, {}, {}, QByteArray(30, 'c'));
    load({}, t);
    EXPECT_EQ(tags.Comments(), QString(30, QLatin1Char('c')));
    EXPECT_TRUE(tags.TrackNumber().isEmpty());
}

TEST_F(Read, Lyrics3)
{
    // v2 block with IND timestamps, line breaks, and fields that fill only what is empty.
    const QByteArray block = lyrics3v2({{"IND", "01"}, {"LYR", "[00:12]Line one[CR][LF][01:02]Line [Chorus] two"},
                                        {"ETT", "L3 title"}, {"EAR", "L3 artist"}, {"AUT", "Writer"}});
    load(tag(3, text(3, "TIT2", "V2 title")), block + v1("", "", "", "", "", -1, 255));
    EXPECT_TRUE(tags.Lyrics3v2Exists());
    EXPECT_EQ(tags.Lyrics(), "Line one\r\nLine [Chorus] two");
    EXPECT_EQ(tags.Title(), "V2 title");
    EXPECT_EQ(tags.Artist(), "L3 artist");
    EXPECT_EQ(tags.Lyricist(), "Writer");
    // Without IND 1 the text stays; at the very end of the file without ID3v1.
    load({}, lyrics3v2({{"IND", "10"}, {"LYR", "[00:12]x"}}));
    EXPECT_EQ(tags.Lyrics(), "[00:12]x");
    // USLT wins over Lyrics3.
    load(tag(3, frame(3, "USLT", bytes({0}) + "eng" + bytes({0}) + "v2 lyrics")), lyrics3v2({{"LYR", "l3"}}));
    EXPECT_EQ(tags.Lyrics(), "v2 lyrics");
    // A block ending a few bytes after a field: the walk ends.
    QByteArray shortBlock = "LYRICSBEGIN" "ETT00002ab" "EA";
    load({}, shortBlock + QByteArray::number(shortBlock.size()).rightJustified(6, '0') + "LYRICS200");
    EXPECT_EQ(tags.Title(), "ab");
    // A size that is no number: no block (its bytes are left to the audio), nothing read.
    load({}, "LYRICSBEGINETT00002ab" "00002xLYRICS200");
    EXPECT_FALSE(tags.Lyrics3v2Exists());
    EXPECT_TRUE(tags.Title().isEmpty());
    // v1: up to 5100 bytes of lyrics.
    const QByteArray lyrics(5100, 'y');
    load({}, "LYRICSBEGIN" + lyrics + "LYRICSEND" + v1("t"));
    EXPECT_TRUE(tags.Lyrics3v1Exists());
    EXPECT_EQ(tags.Lyrics(), QString::fromLatin1(lyrics));
}

TEST_F(Read, ChangesStayInTheObjectUntilReread)
{
    load(tag(3, text(3, "TIT2", "Old")));
    const QByteArray before = readFile(path);
    tags.setTitle("New");
    EXPECT_EQ(tags.Title(), "New");
    EXPECT_EQ(readFile(path), before);
    tags.setFileName(path);
    EXPECT_EQ(tags.Title(), "Old");
    tags.setTitle("New");
    tags.RefreshID3Tags();
    EXPECT_EQ(tags.Title(), "Old");
}
