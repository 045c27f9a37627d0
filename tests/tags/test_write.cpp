// Writing and removing tags: golden bytes, kept frames, the tail block, safe rewrite.
#include "TagFixtures.h"
#include "common/FailingFiles.h"
#include "common/TestDirs.h"
#include "platform/FileTimes.h"
#include "tags/clsID3.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <functional>
#include <gtest/gtest.h>

using namespace fx;

namespace {

// Runs a real clsID3 against one small file in a directory of its own. A test calls load() with
// the bytes of a file, edits fields on the returned object, and calls save(), which writes the
// tags and hands back the file's new bytes. The object keeps its state between saves, so a test
// that wants to see what is on disk must call setFileName() again or read with a second clsID3.
// frames() and tagSize() decode the result independently of the code under test.
class Write : public ::testing::Test {
protected:
    void SetUp() override { path = dir.file("song.mp3"); }
    clsID3 &load(const QByteArray &data)
    {
        writeFile(path, data);
        tags.setFileName(path);
        return tags;
    }
    // Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so cannot stand in
    // a function that returns a QByteArray. A failed update is reported, and the test then goes on
    // with whatever bytes are in the file.
    QByteArray save()
    {
        EXPECT_TRUE(tags.UpdateID3Tags());
        return readFile(path);
    }
    // The frames of the tag at the start of `file`, by ID, in order.
    static QList<QPair<QByteArray, QByteArray>> frames(const QByteArray &file)
    {
        QList<QPair<QByteArray, QByteArray>> out;
        const int major = file[3];
        // The tag size is syncsafe, seven bits to a byte, and leaves out the ten header bytes. The
        // bytes 00 00 10 0F give 16 * 128 + 15 = 2063.
        const int size = (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
        // v2.2 frames have a three-letter ID and a three-byte size, six bytes in all. Later
        // revisions have four and four plus two flag bytes, which makes ten.
        const int idLen = major == 2 ? 3 : 4, hdr = major == 2 ? 6 : 10;
        // A zero byte where an ID should begin is padding and ends the walk, as does having less
        // room than a frame header needs before the tag's end.
        for (int p = 10; p + hdr <= 10 + size && file[p] != '\0';) {
            const QByteArray s = file.mid(p + idLen, major == 2 ? 3 : 4);
            int n = 0;
            // Only v2.4 sizes count in 128s; v2.2 and v2.3 sizes are plain. A v2.4 size left plain
            // would therefore send this walk to the wrong place as soon as a frame reached 128
            // bytes, and the comparisons that follow would fail.
            for (char c : s) n = n * (major == 4 ? 128 : 256) + quint8(c);
            out.append({file.mid(p, idLen), file.mid(p + hdr, n)});
            p += hdr + n;
        }
        return out;
    }
    // Leaves out the ten header bytes, so the audio begins at 10 + tagSize() when no footer
    // follows the tag.
    static int tagSize(const QByteArray &f) { return (f[6] << 21) | (f[7] << 14) | (f[8] << 7) | f[9]; }

    TestDir dir;
    QString path;
    clsID3 tags;
};

} // namespace

TEST_F(Write, NewTagGoldenBytes)
{
    const QByteArray audio = mpegFrames(4);
    load(audio);
    tags.setTitle("Song");
    const QByteArray out = save();
    // No genre, no genre frame.
    QByteArray expected = QByteArray("ID3") + bytes({3, 0, 0, 0, 0, 0x10, 0x0F});
    expected += QByteArray("TIT2") + be32(5) + bytes({0, 0, 0}) + "Song";
    // The header's 10 0F is 2063: 15 bytes of TIT2 frame (10 of header, 5 of body) and these 2048
    // of padding.
    expected += QByteArray(2048, '\0');
    expected += audio;
    // The 94 zero bytes are the empty artist, album, year and comment (30 + 30 + 4 + 30). With the
    // mark, the title and a genre byte of 255 the block comes to 128 bytes.
    expected += "TAG" + QByteArray("Song").leftJustified(30, '\0') + QByteArray(94, '\0') + bytes({255});
    EXPECT_EQ(out.toHex(), expected.toHex());
    EXPECT_EQ(tags.ID3RevisionV2(), 3);
    EXPECT_FALSE(tags.ID3v2Exists());   // the object still describes the file as read
}

TEST_F(Write, KeepsUnmodelledFramesAndPadding)
{
    const QByteArray txxx = frame(3, "TXXX", bytes({0}) + "key" + bytes({0}) + "value");
    const QByteArray priv = frame(3, "PRIV", "owner" + bytes({0, 1, 2, 3}));
    const QByteArray audio = mpegFrames(3);
    load(tag(3, text(3, "TIT2", "Old") + txxx + priv, 1000) + audio);
    tags.setTitle("New title");
    tags.setArtist("New artist");
    const QByteArray out = save();
    const auto f = frames(out);
    ASSERT_GE(f.size(), 4);
    EXPECT_EQ(f[0].first, "TIT2");
    EXPECT_EQ(f[0].second, QByteArray(1, '\0') + "New title");
    // The new TIT2 frame takes 20 bytes: 10 of header, one encoding byte and the nine letters of
    // the title. The two unmodelled frames must follow it unchanged, headers included.
    EXPECT_EQ(out.mid(10 + 20, txxx.size() + priv.size()), txxx + priv);
    EXPECT_EQ(f[3].first, "TPE1");   // new frames follow PRIV
    // The tag grows by what the new text needs and does not take it out of the padding, so the
    // 1000 zero bytes are still there at the end.
    EXPECT_TRUE(out.mid(10, tagSize(out)).endsWith(QByteArray(1000, '\0')));
    EXPECT_EQ(out.mid(10 + tagSize(out), audio.size()), audio);

    // Running again with the same fields gives the same file.
    tags.setFileName(path);
    // The second run finds TPE1 already in the tag, so it must be replaced in place. Appending it
    // again, or adding padding at each save, would make the file grow every time.
    EXPECT_EQ(save(), out);

    // An empty title removes the frame.
    tags.setTitle({});
    const auto g = frames(save());
    EXPECT_FALSE(std::any_of(g.begin(), g.end(), [](const auto &p) { return p.first == "TIT2"; }));

    // A tag filled to the brim gets 2048 bytes of padding.
    load(tag(3, text(3, "TIT2", "x")) + audio);
    const QByteArray full = save();
    EXPECT_TRUE(full.mid(10, tagSize(full)).endsWith(QByteArray(2048, '\0')));
}

TEST_F(Write, RepeatedFramesAndLists)
{
    const QByteArray withDesc = frame(3, "COMM", bytes({0}) + "eng" + "desc" + bytes({0}) + "keep me");
    // The described comment comes first on purpose: choosing simply the first COMM frame would
    // show and overwrite "keep me".
    load(tag(3, withDesc + frame(3, "COMM", bytes({0}) + "eng" + bytes({0}) + "one") + frame(3, "COMM", bytes({0}) + "eng" + bytes({0}) + "two")
                    + text(3, "TIT2", "A") + text(3, "TIT2", "B")
                    + frame(3, "WOAR", "http://1") + frame(3, "WOAR", "http://2") + frame(3, "WOAR", "http://3"),
                100)
         + mpegFrames(2));
    // The first comment without a description is the one players show, and the one edited.
    EXPECT_EQ(tags.Comments(), "one");
    EXPECT_EQ(tags.ArtistURL()->Count(), 3);
    tags.setComments("new");
    tags.ArtistURL()->Clear();
    tags.ArtistURL()->Add("http://only");
    auto f = frames(save());
    QList<QByteArray> ids;
    for (const auto &p : f) ids.append(p.first);
    // Three WOAR frames shrink to one because the list now has one entry, while the untouched
    // repeats of COMM and TIT2 keep their number and order.
    EXPECT_EQ(ids, (QList<QByteArray>{"COMM", "COMM", "COMM", "TIT2", "TIT2", "WOAR"}));
    EXPECT_EQ(f[0].second, withDesc.mid(10));
    EXPECT_EQ(f[1].second, QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + "new");
    EXPECT_EQ(f[2].second, QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + "two");
    EXPECT_EQ(f[3].second, QByteArray(1, '\0') + "A");   // an untouched title keeps both frames
    EXPECT_EQ(f[4].second, QByteArray(1, '\0') + "B");
    EXPECT_EQ(f[5].second, "http://only");

    // More entries than frames: the rest are appended in the WOAR place.
    tags.setFileName(path);
    for (const char *u : {"http://a", "http://b"}) tags.ArtistURL()->Add(u);
    f = frames(save());
    ids.clear();
    for (const auto &p : f) ids.append(p.first);
    EXPECT_EQ(ids.count("WOAR"), 3);
    EXPECT_EQ(f.last().second, "http://b");
}

TEST_F(Write, FieldValues)
{
    struct Case { QString genre; int id; QByteArray frame; int v1Genre; };
    // The frame text and the ID3v1 byte are worked out separately. An id of 12 adds no number to
    // the text, so "Mystery" stays bare where "Pop" becomes "(13)Pop". "Jazz & Funk" comes with
    // 255 and still gets 29 in ID3v1, found by its name. "Remix" is written with the code RX and
    // falls back to 12 in ID3v1. An id without a name gives "(17)" alone.
    const Case cases[] = {
        {"Pop", 13, "(13)Pop", 13}, {"Other", 12, "Other", 12}, {"Mystery", 12, "Mystery", 12},
        {"Jazz & Funk", 255, "Jazz & Funk", 29}, {"Remix", -1, "(RX)Remix", 12}, {"", 17, "(17)", 17},
    };
    for (const Case &c : cases) {
        load(mpegFrames(2));
        tags.setTitle("t");
        tags.setGenre(c.genre);
        tags.setGenreID(c.id);
        const QByteArray out = save();
        // The genre frame is expected first although the title was set before it: in a new tag the
        // order of the frames does not follow the order of the setter calls.
        EXPECT_EQ(frames(out)[0].second, QByteArray(1, '\0') + c.frame) << c.frame.constData();
        EXPECT_EQ(quint8(out.at(out.size() - 1)), c.v1Genre) << c.frame.constData();
    }

    struct Track { QString number, total; QByteArray trck; int v1Track; };
    // A v1Track of -1 means ID3v1 gets no track. That covers 0, 256, which does not fit one byte,
    // and "A"; "2.5" is cut to 2. A total without a number writes no TRCK frame, and a number that
    // already holds its total, "7/20", does not get a second one.
    const Track tracks[] = {{"3", "12", "3/12", 3}, {"3", "", "3", 3}, {"", "12", "", -1}, {"0", "", "0", -1},
                            {"256", "", "256", -1}, {"A", "", "A", -1}, {"2.5", "", "2.5", 2},
                            {"7/20", "", "7/20", 7}, {"7/20", "20", "7/20", 7}};
    for (const Track &t : tracks) {
        load(mpegFrames(2));
        tags.setTrackNumber(t.number);
        tags.setTracksTotal(t.total);
        tags.setComments("c");
        const QByteArray out = save();
        QByteArray trck;
        // Drops the encoding byte. When there is no TRCK frame the variable stays empty, which is
        // what the row with only a total expects.
        for (const auto &p : frames(out)) if (p.first == "TRCK") trck = p.second.mid(1);
        EXPECT_EQ(trck, t.trck);
        const QByteArray v1tag = out.right(128);
        // The ID3v1 comment starts at byte 97. With a track it is left 28 bytes, then comes a zero
        // at 125 and the number at 126; without one it has the full 30 bytes.
        if (t.v1Track >= 0) {
            EXPECT_EQ(v1tag[125], '\0');
            EXPECT_EQ(quint8(v1tag[126]), t.v1Track);
        } else {
            EXPECT_EQ(v1tag.mid(97, 30), QByteArray("c").leftJustified(30, '\0'));
        }
    }
}

TEST_F(Write, TextEncodingFollowsTheText)
{
    const QString greek = QString::fromUtf8("Ελληνικά τραγούδια");
    struct Case { int major; QByteArray titleId; char enc; };
    const Case cases[] = {{2, "TT2", 1}, {3, "TIT2", 1}, {4, "TIT2", 3}};
    for (const Case &c : cases) {
        load(tag(c.major, text(c.major, c.titleId, "x"), 50) + mpegFrames(2));
        tags.setTitle(greek);
        tags.setComments(greek);
        tags.setAlbum(QString::fromLatin1("Caf\xE9"));
        const auto f = frames(save());
        EXPECT_EQ(f[0].second.at(0), c.enc) << c.major;
        // The encoding is chosen frame by frame: the album fits Latin-1 and gets encoding 0 even
        // beside a Greek title, in v2.4 too. The prefix matches both TAL and TALB. The length 5 is
        // given because the literal begins with a zero byte, where a plain C string would end.
        for (const auto &p : f)
            if (p.first.startsWith("TAL")) EXPECT_EQ(p.second, QByteArray("\0Caf\xE9", 5));
        clsID3 back;
        back.setFileName(path);
        EXPECT_EQ(back.Title(), greek);
        EXPECT_EQ(back.Comments(), greek);
        EXPECT_EQ(back.Album(), QString::fromLatin1("Caf\xE9"));
    }
}

TEST_F(Write, RevisionRules)
{
    // v2.2: three-letter IDs; fields without a v2.2 frame are not written.
    load(tag(2, text(2, "TT2", "x"), 20) + mpegFrames(2));
    tags.setFileOwner("owner");
    tags.setPaymentURL("http://pay");
    tags.setYear("1999");
    auto f = frames(save());
    QList<QByteArray> ids;
    for (const auto &p : f) ids.append(p.first);
    EXPECT_EQ(ids, (QList<QByteArray>{"TT2", "TYE"}));

    // v2.4: TDRC is used, an old TYER stays, a kept frame is re-synchronised.
    const QByteArray unsynced = frame(4, "PRIV", bytes({'o', 0, 0xFF, 0x00, 0xE0}), 0, 0x02);
    load(tag(4, text(4, "TYER", "1990") + unsynced, 10) + mpegFrames(2));
    tags.setYear("2020");
    f = frames(save());
    ids.clear();
    for (const auto &p : f) ids.append(p.first);
    EXPECT_EQ(ids, (QList<QByteArray>{"TYER", "PRIV", "TDRC"}));
    EXPECT_EQ(f[1].second, bytes({'o', 0, 0xFF, 0xE0}));
    const QByteArray out = readFile(path);
    EXPECT_EQ(out[10 + 11 + 9], '\0');   // the PRIV format flags are cleared
    tags.setFileName(path);
    // TYER with 1990 still stands first in the tag, so reading has to prefer TDRC to give the new
    // year.
    EXPECT_EQ(tags.Year(), "2020");

    // Unsynchronisation, extended header and footer are gone from the new tag.
    const QByteArray audio = mpegFrames(2);
    for (const QByteArray &old : {tag(3, text(3, "TIT2", bytes({0xFF, 0x00, 0xE1})), 5, 0x80),
                                  tag(3, be32(6) + QByteArray(6, '\0') + text(3, "TIT2", "e"), 5, 0x40),
                                  tag(4, text(4, "TIT2", "f"), 5, 0x10) + "3DI" + bytes({4, 0, 0x10, 0, 0, 0, 0x10})}) {
        load(old + audio);
        const QString title = tags.Title();
        const QByteArray again = save();
        EXPECT_EQ(again[5], '\0');
        // Audio right behind the new tag also shows that the old footer went with its tag. Its ten
        // bytes lie after the size the header gives, and would otherwise end up between tag and
        // audio.
        EXPECT_EQ(again.mid(10 + tagSize(again), audio.size()), audio);
        tags.setFileName(path);
        EXPECT_EQ(tags.Title(), title);
    }

    // v2.2 compressed tag: none of its frames survives, the audio starts where it did.
    load(tag(2, text(2, "TT2", "gone") + frame(2, "XYZ", "zzz"), 4, 0x40) + audio);
    tags.setTitle("fresh");
    const QByteArray c = save();
    ids.clear();
    for (const auto &p : frames(c)) ids.append(p.first);
    EXPECT_EQ(ids, (QList<QByteArray>{"TT2"}));

    // The MP3ext tail counts as padding.
    load(tag(3, text(3, "TIT2", "a") + QByteArray(3, '\0') + "MP3ext V3.3.19(unicode)", 7) + audio);
    const QByteArray m = save();
    // The tail is 3 zero bytes and 23 characters, and 7 bytes of padding follow: 33 in all. They
    // must come back as zeros, so the text is neither kept nor taken for a frame.
    EXPECT_EQ(m.mid(10 + tagSize(m) - 33, 33), QByteArray(33, '\0'));
}

TEST_F(Write, TailBlock)
{
    const QByteArray audio = mpegFrames(3);
    load(audio);
    const QString title31 = QString(31, QLatin1Char('T'));
    tags.setTitle(title31);
    QByteArray out = save();
    // A title of 31 characters is one too long for ID3v1, so it goes in full into an ETT field.
    // The six digits count from LYRICSBEGIN up to themselves: 11 + 10 + 8 + 31 = 60.
    const QByteArray block = "LYRICSBEGIN" "IND0000200" "ETT00031" + title31.toLatin1() + "000060" "LYRICS200";
    EXPECT_EQ(out.right(128 + block.size()).left(block.size()), block);
    EXPECT_EQ(out.right(128).mid(3, 30), QByteArray(30, 'T'));
    clsID3 back;
    back.setFileName(path);
    EXPECT_EQ(back.Title(), title31);

    // Old Lyrics3 v2 block and ID3v1 go when nothing is left for them.
    load(audio + lyrics3v2({{"LYR", "la la"}}) + v1(""));
    tags.setLyrics({});
    out = save();
    EXPECT_TRUE(out.endsWith(audio));
    // A Lyrics3 v1 block is cut before its LYRICSBEGIN once its lyrics change ...
    load(audio + "LYRICSBEGINwordsLYRICSEND");
    tags.setLyrics({});
    EXPECT_TRUE(save().endsWith(audio));
    // ... and stays as it is, the lyrics in it and not in a frame, while they do not.
    const QByteArray v1Lyrics = "LYRICSBEGINsome wordsLYRICSEND";
    load(tag(3, text(3, "TIT2", "Two"), 16) + audio + v1Lyrics + v1("One"));
    EXPECT_EQ(tags.Lyrics(), "some words");
    tags.setAlbum("New");
    out = save();
    // Only the album changes in ID3v1. Its title stays "One" although the ID3v2 title is "Two": a
    // save does not bring the two tags into line.
    EXPECT_TRUE(out.endsWith(audio + v1Lyrics + v1("One", {}, "New")));
    QList<QByteArray> ids;
    for (const auto &f : frames(out))
        ids << f.first;
    EXPECT_EQ(ids, (QList<QByteArray>{"TIT2", "TALB"}));
}

TEST_F(Write, Id3v1FieldsEachTakeTheirOwnChange)
{
    // ID3v1 holds other values than ID3v2: a change reaches its own field and no other.
    const QByteArray audio = mpegFrames(3);
    const QByteArray head = tag(3, text(3, "TIT2", "Two") + text(3, "TPE1", "Bea"), 16);
    struct Case {
        const char *what;
        QByteArray v1Before;
        std::function<void(clsID3 &)> edit;
        QByteArray v1After;
    };
    const QByteArray withTrack = v1("One", "Ann", "Alb", "1999", "Note", 9, 255);
    // Each row changes one field, and the expected block differs from the old one in that field
    // alone. A date is cut to its year, 2004. A track added beside a 30-byte comment takes the
    // last two bytes, so 28 letters remain. Lyrics leave the block as it was.
    const Case cases[] = {
        {"title", withTrack, [](clsID3 &t) { t.setTitle("New"); }, v1("New", "Ann", "Alb", "1999", "Note", 9, 255)},
        {"track", withTrack, [](clsID3 &t) { t.setTrackNumber("4"); }, v1("One", "Ann", "Alb", "1999", "Note", 4, 255)},
        {"track cleared", withTrack, [](clsID3 &t) { t.setTrackNumber({}); },
         v1("One", "Ann", "Alb", "1999", "Note", 0, 255)},
        {"comment beside a track", withTrack, [](clsID3 &t) { t.setComments("Changed"); },
         v1("One", "Ann", "Alb", "1999", "Changed", 9, 255)},
        {"genre", withTrack, [](clsID3 &t) { t.setGenre("Rock"); t.setGenreID(17); },
         v1("One", "Ann", "Alb", "1999", "Note", 9, 17)},
        {"year given as a date", withTrack, [](clsID3 &t) { t.setYear("2004-05-06"); },
         v1("One", "Ann", "Alb", "2004", "Note", 9, 255)},
        {"lyrics, which ID3v1 has no room for", withTrack, [](clsID3 &t) { t.setLyrics("la"); }, withTrack},
        {"a track where the comment took 30 bytes", v1("One", {}, {}, {}, QByteArray(30, 'c')),
         [](clsID3 &t) { t.setTrackNumber("5"); }, v1("One", {}, {}, {}, QByteArray(28, 'c'), 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.edit(load(head + audio + c.v1Before));
        const QByteArray out = save();
        EXPECT_EQ(out.right(128), c.v1After);
        EXPECT_EQ(out.right(128 + audio.size()).left(audio.size()), audio);
    }
}

TEST_F(Write, DeleteStripsEverything)
{
    const QByteArray audio = mpegFrames(5);
    // After a delete the object reports the revision of the tag it removed, or 0 if the file had
    // no ID3v2 tag. Reading the file again then gives 3, the revision a new tag would get.
    struct Case { QByteArray head, tail; int revisionAfter; };
    const Case cases[] = {
        {tag(3, text(3, "TIT2", "x"), 2048), v1("t"), 3},
        {tag(4, text(4, "TIT2", "x"), 8, 0x10) + "3DI" + bytes({4, 0, 0x10, 0, 0, 0, 0x12}), {}, 4},
        {{}, lyrics3v2({{"ETT", "t"}}) + v1("t"), 0},
        {{}, "LYRICSBEGINsomethingLYRICSEND", 0},
        {{}, {}, 0},
    };
    for (const Case &c : cases) {
        load(c.head + audio + c.tail);
        // Taken before the delete, this list must keep its entry while the object shows an empty
        // one afterwards. The delete therefore has to give the object a new list and not clear the
        // one a caller may hold.
        auto keep = tags.ArtistURL();
        keep->Add("http://kept");
        const auto before = platform::readFileTimes(path);
        EXPECT_TRUE(tags.DeleteID3Tags());
        EXPECT_EQ(readFile(path), audio);
        EXPECT_EQ(tags.ID3RevisionV2(), c.revisionAfter);
        EXPECT_EQ(tags.GenreID(), 255);
        EXPECT_FALSE(tags.ID3v1Exists() || tags.ID3v2Exists() || tags.Lyrics3v1Exists() || tags.Lyrics3v2Exists());
        EXPECT_EQ(keep->Count(), 1);
        EXPECT_EQ(tags.ArtistURL()->Count(), 0);
        const auto after = platform::readFileTimes(path);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->modified.tv_sec, before->modified.tv_sec);
        EXPECT_EQ(after->modified.tv_nsec, before->modified.tv_nsec);
        tags.RefreshID3Tags();
        EXPECT_EQ(tags.ID3RevisionV2(), 3);
        // Comes from the audio, so it shows that the refresh really read the stripped file.
        EXPECT_EQ(tags.BitRate(), 128000);
    }
}

TEST_F(Write, KeepsTimesAndAudio)
{
    const QByteArray audio = mpegFrames(20);
    load(tag(3, text(3, "TIT2", "x"), 100) + audio + v1("x"));
    platform::FileTimes old;
    old.access = {1000000000, 123};
    old.modified = {1100000000, 456};
    ASSERT_TRUE(platform::writeFileTimes(path, old));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    tags.setArtist("Someone");
    // Calls the update directly because save() reads the file afterwards, and that read could move
    // the access time before it is checked.
    ASSERT_TRUE(tags.UpdateID3Tags());
    const auto now = platform::readFileTimes(path);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->modified.tv_sec, 1100000000);
    EXPECT_EQ(now->modified.tv_nsec, 456);
    EXPECT_EQ(now->access.tv_sec, 1000000000);
    // Qt reports the rights of the current user as well as those of the owner, and the test owns
    // the file. The two User flags therefore appear without having been set.
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser | QFile::WriteUser);
    const QByteArray out = readFile(path);
    EXPECT_EQ(sha1(out.mid(10 + tagSize(out), audio.size())), sha1(audio));
    // Hidden files are listed too, so a temporary file left behind by the rewrite would show up
    // even with a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
}

TEST_F(Write, FailuresLeaveTheFileAlone)
{
    const QByteArray data = tag(3, text(3, "TIT2", "x"), 10) + mpegFrames(2);
    load(data);
    tags.setTitle("changed");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_FALSE(tags.UpdateID3Tags());
    EXPECT_EQ(tags.WriteFailure(), "the file is read-only");
    EXPECT_FALSE(tags.DeleteID3Tags());
    EXPECT_EQ(tags.WriteFailure(), "the file is read-only");
    EXPECT_EQ(readFile(path), data);
    // Without the write permission back, the next load() could not put its data into the same
    // path.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    // Vanished file: nothing is created.
    load(data);
    QFile::remove(path);
    tags.setTitle("changed");
    EXPECT_FALSE(tags.UpdateID3Tags());
    EXPECT_EQ(tags.WriteFailure(), "the file does not exist");
    EXPECT_FALSE(QFile::exists(path));

    // A tag that claims more than the file holds is not rewritten, and says so.
    const QByteArray liar = QByteArray("ID3") + bytes({3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}) + text(3, "TIT2", "x") + mpegFrames(2);
    load(liar);
    EXPECT_FALSE(tags.UpdateID3Tags());
    EXPECT_TRUE(tags.WriteFailure().contains("runs past the end of the file")) << tags.WriteFailure().toStdString();
    EXPECT_EQ(readFile(path), liar);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});

    // A read that failed (a share answering with errors) or an open that failed
    // (an I/O error, rights taken away for a moment) left fields that are not the
    // file's: no write puts them in, even once the file reads again. An ID3v1-only
    // file would lose every field to it. Nor does a write go on when its own open fails.
    const QByteArray tagged = tag(3, text(3, "TIT2", "Title") + text(3, "TPE1", "Artist"), 10) + mpegFrames(2);
    const QByteArray v1Only = mpegFrames(2) + v1("Title", "Artist", "Album", "1999", "Comment", 4, 13);
    for (const QByteArray &file : {tagged, v1Only}) {
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(std::string(fx::failingName(how)) + (file == tagged ? ", ID3v2" : ", ID3v1 only"));
            writeFile(path, file);
            {
                fx::FailingFile failing(path, how);
                tags.setFileName(path);
            }
            EXPECT_TRUE(tags.ReadFailed());
            tags.setAlbum("Album");
            EXPECT_FALSE(tags.UpdateID3Tags());
            EXPECT_EQ(tags.WriteFailure(), "the file could not be read");
            EXPECT_EQ(sha1(readFile(path)), sha1(file));

            // A successful read clears the failed state. The second half then tries the other
            // order: good fields in the object, but a file that fails during the write.
            tags.setFileName(path);
            ASSERT_FALSE(tags.ReadFailed());
            EXPECT_EQ(tags.Title(), "Title");
            tags.setAlbum("Album");
            {
                fx::FailingFile failing(path, how);
                EXPECT_FALSE(tags.UpdateID3Tags());
                EXPECT_FALSE(tags.DeleteID3Tags());
            }
            EXPECT_EQ(sha1(readFile(path)), sha1(file));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
        }
    }
    // A missing file is no failed read: it has no tag.
    tags.setFileName(dir.path() + "/none.mp3");
    EXPECT_FALSE(tags.ReadFailed());
}

TEST_F(Write, PictureDescriptionsKeepTheirText)
{
    // The description is written with the text-frame rule: Latin-1 when it fits, else
    // UTF-16 with a mark (v2.2, v2.3) or UTF-8 (v2.4).
    const QString cyrillic = QString::fromUtf8("Обложка"), latin = QString::fromLatin1("Caf\xE9");
    const QByteArray image = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'j');
    // Builds UTF-16 with the low byte first, behind the mark FF FE. The first Cyrillic letter,
    // U+041E, becomes 1E 04.
    auto utf16 = [](const QString &s) {
        QByteArray b("\xFF\xFE", 2);
        for (QChar c : s) b += bytes({c.unicode() & 0xFF, c.unicode() >> 8});
        return b;
    };
    // readEnc and desc are what the old frame holds, wantEnc and wantDesc what a rewrite must
    // give. The closing zero goes with the encoding: two bytes for UTF-16, one for Latin-1 and
    // UTF-8. The v2.2 format is three letters with no zero after it.
    struct Case { int major; QByteArray id, format; char readEnc; QByteArray desc; char wantEnc; QByteArray wantDesc; };
    const Case cases[] = {
        {3, "APIC", QByteArray("image/jpeg") + '\0', 1, utf16(cyrillic) + bytes({0, 0}), 1, utf16(cyrillic) + bytes({0, 0})},
        {4, "APIC", QByteArray("image/jpeg") + '\0', 1, utf16(cyrillic) + bytes({0, 0}), 3, cyrillic.toUtf8() + '\0'},
        {4, "APIC", QByteArray("image/jpeg") + '\0', 3, cyrillic.toUtf8() + '\0', 3, cyrillic.toUtf8() + '\0'},
        {2, "PIC", "JPG", 1, utf16(cyrillic) + bytes({0, 0}), 1, utf16(cyrillic) + bytes({0, 0})},
        {3, "APIC", QByteArray("image/jpeg") + '\0', 1, utf16(latin) + bytes({0, 0}), 0, latin.toLatin1() + '\0'},
        {3, "APIC", QByteArray("image/jpeg") + '\0', 0, latin.toLatin1() + '\0', 0, latin.toLatin1() + '\0'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("v2.%1 encoding %2").arg(c.major).arg(int(c.readEnc)).toStdString());
        const QByteArray body = QByteArray(1, c.readEnc) + c.format + bytes({4}) + c.desc + image;
        load(tag(c.major, frame(c.major, c.id, body), 16) + mpegFrames(2));
        ASSERT_EQ(tags.AttachedPictures()->Count(), 1);
        // Nothing changed: the frame stays byte for byte.
        EXPECT_EQ(frames(save()).value(0).second.toHex(), body.toHex());
        // A new picture behind the same description: written by the rule.
        tags.setFileName(path);
        // Items count from 1. Swapping only the last image byte marks the picture as changed while
        // the description stays equal, so any difference in the description bytes comes from the
        // encoding rule.
        QByteArray changed = tags.AttachedPictures()->Item(1);
        changed.chop(1);
        changed += 'k';
        tags.AttachedPictures()->setItem(1, changed);
        const auto f = frames(save());
        ASSERT_EQ(f.size(), 1);
        EXPECT_EQ(f[0].first, c.id);
        EXPECT_EQ(f[0].second.toHex(),
                  (QByteArray(1, c.wantEnc) + c.format + bytes({4}) + c.wantDesc + image.chopped(1) + 'k').toHex());
        // And read again, the entry is the same.
        const QByteArray entry = tags.AttachedPictures()->Item(1);
        tags.setFileName(path);
        EXPECT_EQ(tags.AttachedPictures()->Item(1), entry);
    }
}

TEST_F(Write, PlainFrameSizesInV24AreReadAndRewrittenSyncsafe)
{
    // v2.4 frames whose sizes were written as plain integers, with frames of 128 bytes or
    // more (a cover and an unmodelled frame) before the text frames.
    auto plain = [](const QByteArray &id, const QByteArray &body) {
        return id + be32(quint32(body.size())) + bytes({0, 0}) + body;
    };
    // This is the picture entry as the object shows it: the frame body without its leading
    // encoding byte. It is 10 + 3 + 4 + 400 = 417 bytes long, so the frame body is 418.
    const QByteArray cover = QByteArray("image/jpeg") + bytes({0, 3, 0}) + QByteArray("\xFF\xD8\xFF\xE0", 4)
                             + QByteArray(400, 'c');
    const QByteArray privBody = "owner" + bytes({0}) + QByteArray(200, 'p');
    const QByteArray audio = mpegFrames(3);
    const QByteArray frames24 = plain("TIT2", bytes({0}) + "Title") + plain("APIC", bytes({0}) + cover)
                                + plain("PRIV", privBody) + plain("TPE1", bytes({0}) + "Artist")
                                + plain("TALB", bytes({0}) + "Album") + plain("TRCK", bytes({0}) + "5/12")
                                + plain("TDRC", bytes({0}) + "2003");
    load(tag(4, frames24, 64) + audio);
    EXPECT_EQ(tags.Title(), "Title");
    EXPECT_EQ(tags.Artist(), "Artist");
    EXPECT_EQ(tags.Album(), "Album");
    EXPECT_EQ(tags.TrackNumber(), "5");
    EXPECT_EQ(tags.TracksTotal(), "12");
    EXPECT_EQ(tags.Year(), "2003");
    ASSERT_EQ(tags.AttachedPictures()->Count(), 1);
    EXPECT_EQ(tags.AttachedPictures()->Item(1), cover);

    // One field set and saved: nothing else is lost, and every size is syncsafe now.
    tags.setComments("new comment");
    const QByteArray out = save();
    // Keyed by ID, which works because this tag has one frame of each kind; a repeated ID would
    // keep just the last.
    QMap<QByteArray, QByteArray> byId;
    for (const auto &p : frames(out)) byId.insert(p.first, p.second);
    EXPECT_EQ(byId.value("TIT2"), bytes({0}) + "Title");
    EXPECT_EQ(byId.value("APIC"), bytes({0}) + cover);
    EXPECT_EQ(byId.value("PRIV"), privBody);
    EXPECT_EQ(byId.value("TPE1"), bytes({0}) + "Artist");
    EXPECT_EQ(byId.value("TRCK"), bytes({0}) + "5/12");
    EXPECT_EQ(byId.value("TDRC"), bytes({0}) + "2003");
    const qsizetype apic = out.indexOf("APIC");
    // The body of 418 bytes is 3 * 128 + 34, so the size must read 00 00 03 22 and not the plain
    // 00 00 01 A2.
    EXPECT_EQ(out.mid(apic + 4, 4).toHex(), syncsafe(quint32(cover.size() + 1)).toHex());
    EXPECT_EQ(out.mid(10 + tagSize(out), audio.size()), audio);
    clsID3 back;
    back.setFileName(path);
    EXPECT_EQ(back.Title(), "Title");
    EXPECT_EQ(back.Year(), "2003");
    EXPECT_EQ(back.Comments(), "new comment");
    EXPECT_EQ(back.AttachedPictures()->Item(1), cover);

    // A long v2.4 frame written by us carries a syncsafe size.
    load(tag(4, text(4, "TIT2", "x"), 10) + audio);
    tags.setTitle(QString(300, QLatin1Char('L')));
    const QByteArray longTitle = save();
    const qsizetype tit2 = longTitle.indexOf("TIT2");
    // 300 letters and the encoding byte make 301, which is 2 * 128 + 45: 00 00 02 2D. A shorter
    // title of under 128 bytes would look the same in both forms and prove nothing.
    EXPECT_EQ(longTitle.mid(tit2 + 4, 4).toHex(), syncsafe(301).toHex());
}
