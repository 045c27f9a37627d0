// The tag library's writes on files other programs made: each edit changes its own
// frame and nothing else, as mutagen sees the file before and after; the end of the
// file (Lyrics3, APE, ID3v1) keeps what nobody changed.
#include "OtherWriters.h"
#include "TagFixtures.h"
#include "common/TestDirs.h"
#include "tags/clsID3.h"
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The four UTF-8 bytes make one code point, U+1F3B8. It lies above U+FFFF, so QString holds it as
// a surrogate pair, and single-byte text such as ID3v1 has no character for it.
const QString Guitar = QString::fromUtf8("\xF0\x9F\x8E\xB8");

// Takes the last tail part as the ID3v1 tag, so it fits files where nothing follows that tag;
// where an APE tag does, tailPart finds the ID3v1 tag by kind. Offsets count from the start of
// "TAG": 93 with width 4 is the year. The text is cut at the first zero, so padding does not show.
QString v1Field(const QJsonObject &view, int at, int width)
{
    const QJsonArray tail = view["tail"].toArray();
    const QString v1 = tail.isEmpty() ? QString() : tail.last().toArray()[1].toString();
    return v1.mid(at, width).section(QChar(0), 0, 0);
}

// The kinds come in file order, so comparing the list also catches a block that moved or was
// written twice.
QStringList tailKinds(const QJsonObject &view)
{
    QStringList out;
    for (const QJsonValue &part : view["tail"].toArray())
        out << part.toArray()[0].toString();
    return out;
}

// Gives the text of the first part of that kind, or a null string when the tail has none.
QString tailPart(const QJsonObject &view, const QString &kind)
{
    for (const QJsonValue &part : view["tail"].toArray())
        if (part.toArray()[0].toString() == kind)
            return part.toArray()[1].toString();
    return {};
}

class OtherWriters : public others::FilesTest {};

class Disagreeing : public others::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one would run on and
        // build files for a skipped test. A failed ASSERT here keeps the test body from running.
        if (!IsSkipped())
            ASSERT_TRUE(others::makeDisagreeing(path({}), blocks));
    }
    // Filled anew for each test, because gtest builds a fresh fixture object every time. Its
    // members are source files, which the tests copy before they edit them.
    others::Disagreeing blocks;
};

} // namespace

TEST_F(OtherWriters, EachEditChangesItsOwnFrame)
{
    // An edit through the tag object; the check gets the object's reading of the file.
    using Check = std::function<void(const QJsonObject &, const QJsonObject &, const clsID3 &)>;
    // Wraps a change into a function that opens the path in a new object, runs the change and
    // returns what UpdateID3Tags says. Expectations placed before the setter in a change therefore
    // see the untouched file.
    auto edit = [](std::function<void(clsID3 &)> e) {
        // The change is captured by value: the returned function outlives this call, and a
        // reference to e would dangle.
        return [e](const QString &path) {
            clsID3 t;
            t.setFileName(path);
            e(t);
            return t.UpdateID3Tags();
        };
    };
    // Reads the file back through a new object, so the values checked come from disk and not from
    // the memory of the object that made the edit.
    auto check = [](Check c) {
        return [c](const QJsonObject &before, const QJsonObject &after, const QString &path) {
            clsID3 back;
            back.setFileName(path);
            c(before, after, back);
        };
    };
    // Serves as both id lists of the year edit, since all four frames are touched: TYER gets the
    // new year and the other three go.
    const QStringList dateIds{"TYER", "TDAT", "TIME", "TRDA"};
    runEdits({
        {"the comment readers show is the first without a description: that one is edited", files.rich,
         edit([](clsID3 &t) {
             // Reading first shows which of the two comments counts as the shown one. Were it the
             // German one, the edit below would land in the wrong frame.
             EXPECT_EQ(t.Comments(), "English");
             t.setComments("Edited " + Guitar);
         }),
         {"COMM"}, {"COMM::eng"},
         check([](const QJsonObject &before, const QJsonObject &after, const clsID3 &back) {
             EXPECT_TRUE(after["frames"]["COMM::eng"].toString().contains("Edited " + Guitar));
             // The stored id COMM fits both languages, so the German comment is compared here by
             // its full key.
             EXPECT_EQ(after["frames"]["COMM::ger"], before["frames"]["COMM::ger"]);
             // The ID3v1 comment starts at 3 + 30 + 30 + 30 + 4 = 97. Its width of 28 leaves out
             // the last two bytes, which ID3v1.1 uses for a zero and the track number. Only the
             // plain start is compared, because the guitar has no ID3v1 character.
             EXPECT_TRUE(v1Field(after, 97, 28).startsWith("Edited ")) << qPrintable(v1Field(after, 97, 28));
             EXPECT_EQ(back.Comments(), "Edited " + Guitar);
         })},
        {"a new year takes the old day, month and time with it", files.rich,
         edit([](clsID3 &t) { t.setYear("2020"); }), dateIds, dateIds,
         check([](const QJsonObject &, const QJsonObject &after, const clsID3 &) {
             EXPECT_EQ(after["date"].toString(), "2020");
             for (const char *gone : {"TDAT", "TIME", "TRDA"})
                 EXPECT_FALSE(after["frames"].toObject().contains(gone)) << gone;
         })},
        {"the same year keeps the date whole", files.rich, edit([](clsID3 &t) { t.setTitle("Other"); }), {"TIT2"},
         {"TIT2"},
         check([](const QJsonObject &, const QJsonObject &after, const clsID3 &) {
             // Year, day with month, and time are separate frames in ID3v2.3. The full date can
             // only come out if the title edit left them all in place.
             EXPECT_EQ(after["date"].toString(), "2019-05-04 12:30:00");
         })},
        {"an ID3v2.2 file keeps the frames 2.3 has other names for, and unknown ones", files.v22,
         edit([](clsID3 &t) { t.setTitle("New title"); }), {"TT2"}, {"TIT2"},
         check([](const QJsonObject &, const QJsonObject &after, const clsID3 &back) {
             // The tag must stay ID3v2.2; the check of the ids below relies on its three-letter
             // names.
             EXPECT_EQ(after["version"].toInt(), 2);
             QStringList ids;
             for (const QJsonValue &f : after["raw"].toArray())
                 ids << f.toArray()[0].toString();
             // List equality covers order and count too: a frame lost, doubled, moved or renamed
             // fails here, the unknown XYZ included.
             EXPECT_EQ(ids, QStringList({"TT2", "TP1", "TCP", "TS2", "COM", "TYE", "TDA", "XYZ"}));
             EXPECT_EQ(back.Title(), "New title");
         })},
        {"a frame with an invalid encoding byte is rewritten valid", files.badEncoding,
         edit([](clsID3 &t) { t.setAlbum("Album " + Guitar); }), {"TALB"}, {"TALB"},
         check([](const QJsonObject &, const QJsonObject &after, const clsID3 &back) {
             EXPECT_TRUE(after["frames"]["TALB"].toString().contains("Album " + Guitar));
             EXPECT_EQ(back.Album(), "Album " + Guitar);
         })},
        {"a 2.4 tag unsynchronised as a whole: its title is one value, and stays one", files.unsync24,
         edit([](clsID3 &t) {
             // The literal is split because \xE0B would be read as one longer hex escape.
             // Unsynchronisation puts a zero between FF and E0; if it were not undone, that zero
             // would look like the separator ID3v2.4 puts between two values, and the title would
             // break in two.
             EXPECT_EQ(t.Title(), QString::fromLatin1("A\xFF\xE0" "B"));
             t.setAlbum("New album");
         }),
         {"TIT2", "TPE1", "TALB"}, {"TALB"},
         check([](const QJsonObject &before, const QJsonObject &, const clsID3 &back) {
             // A single item inside the brackets is mutagen's sign of one value. Checking the file
             // before the edit shows that the source really holds the case.
             EXPECT_TRUE(before["frames"]["TIT2"].toString().contains(QString::fromLatin1("text=['A\xFF\xE0" "B']")))
                 << qPrintable(before["frames"]["TIT2"].toString());
             EXPECT_EQ(back.Title(), QString::fromLatin1("A\xFF\xE0" "B"));
             EXPECT_EQ(back.Album(), "New album");
         })},
        {"a year only ID3v1 holds stays there", files.v1Year,
         edit([](clsID3 &t) {
             // The year is read through the same call whether ID3v2 or ID3v1 holds it. Saving a
             // title must not copy it into a new ID3v2 frame, which is why both id lists name only
             // TIT2.
             EXPECT_EQ(t.Year(), "1999");
             t.setTitle("New title");
         }),
         {"TIT2"}, {"TIT2"},
         check([](const QJsonObject &, const QJsonObject &after, const clsID3 &back) {
             // The year follows "TAG" and three fields of 30 bytes: 3 + 90 = 93.
             EXPECT_EQ(v1Field(after, 93, 4), "1999");
             EXPECT_EQ(back.Year(), "1999");
         })},
    });
}

TEST_F(OtherWriters, ALongTitleKeepsTheLyrics3FieldsNobodyChanged)
{
    const QString path = copy(files.lyrics3, "a.mp3");
    // value(0) gives an empty object if no view came back; the check of the tail kinds further
    // down then fails without an index out of range.
    const QJsonObject before = others::views({path}).value(0);
    clsID3 t;
    t.setFileName(path);
    EXPECT_EQ(t.Lyrics(), "la la\r\nlo lo");
    EXPECT_EQ(t.Lyricist(), "Lyricist");
    // The title has 45 characters, and ID3v1 holds 30. The rest would be lost at the end of the
    // file, so the Lyrics3 block gets the whole title in its ETT field.
    const QString title = "A title that is longer than thirty characters";
    t.setTitle(title);
    ASSERT_TRUE(t.UpdateID3Tags());
    const QJsonObject after = others::views({path}).value(0);

    EXPECT_EQ(after["audio"], before["audio"]);
    // The Lyrics3 block must stay directly before the ID3v1 tag, as readers look for it from
    // there.
    EXPECT_EQ(tailKinds(after), QStringList({"lyrics3", "v1"}));
    // Every old field stays as it was, time stamps and the other writer's field included,
    // and the long title comes after them.
    QList<QPair<QString, QString>> expected = others::lyrics3Fields(tailPart(before, "lyrics3"));
    expected.append({"ETT", title});
    EXPECT_EQ(others::lyrics3Fields(tailPart(after, "lyrics3")), expected);
    // The comparison above only shows that old and new agree; this one also fixes what the source
    // held in its first field.
    EXPECT_EQ(expected.value(0), (QPair<QString, QString>("IND", "11")));
    // Lyrics and author were not changed: they get no ID3v2 frames of their own.
    EXPECT_EQ(others::rawWithout(after, {"TIT2"}), others::rawWithout(before, {"TIT2"}));
    EXPECT_EQ(others::framesWithout(after, {"TIT2"}), others::framesWithout(before, {"TIT2"}));

    // A changed author goes into ID3v2 and leaves the block; the lyrics stay.
    clsID3 again;
    // A new object reads the saved file, so the full title below is proof that it was stored past
    // ID3v1's 30 characters.
    again.setFileName(path);
    EXPECT_EQ(again.Title(), title);
    again.setLyricist("Someone else");
    ASSERT_TRUE(again.UpdateID3Tags());
    const QJsonObject last = others::views({path}).value(0);
    QStringList ids;
    for (const auto &field : others::lyrics3Fields(tailPart(last, "lyrics3")))
        ids << field.first;
    // The author's field is gone and the others keep their order, with the title added by the
    // first edit still last.
    EXPECT_EQ(ids, QStringList({"IND", "LYR", "INF", "EAL", "ETT"}));
    EXPECT_TRUE(last["frames"]["TEXT"].toString().contains("Someone else"));
    // The block was written again without its author, yet the lyrics must not be moved into ID3v2
    // along the way.
    EXPECT_FALSE(last["frames"].toObject().contains("USLT"));
}

TEST_F(OtherWriters, AnId3v1TagBeforeAnApeTagIsReadAndEditedWhereItStands)
{
    const QString path = copy(files.apeAfterV1, "a.mp3");
    const QJsonObject before = others::views({path}).value(0);
    // The rest of the test depends on this order: with an APE tag behind it, the ID3v1 tag is not
    // in the last 128 bytes of the file.
    ASSERT_EQ(tailKinds(before), QStringList({"v1", "ape"}));
    clsID3 t;
    t.setFileName(path);
    EXPECT_TRUE(t.ID3v1Exists());
    t.setTitle("New title");
    ASSERT_TRUE(t.UpdateID3Tags());
    const QJsonObject after = others::views({path}).value(0);
    EXPECT_EQ(after["audio"], before["audio"]);
    EXPECT_EQ(tailKinds(after), QStringList({"v1", "ape"}));
    const QString v1 = tailPart(after, "v1");
    // The title is at 3 and the artist at 33, each 30 bytes wide. The artist shows that the old
    // ID3v1 tag was edited and not replaced by one holding just the title.
    EXPECT_EQ(v1.mid(3, 30).section(QChar(0), 0, 0), "New title");
    EXPECT_EQ(v1.mid(33, 30).section(QChar(0), 0, 0), "Ann");
    // The expected APE tag is the old one with Title replaced, so one comparison covers the
    // changed item and all the untouched ones.
    QJsonObject ape = before["ape"].toObject();
    ape["Title"] = "New title";
    EXPECT_EQ(after["ape"].toObject(), ape);

    // Removing the tags takes the ID3v1 tag away too; the APE tag stays.
    const QString other = copy(files.apeAfterV1, "b.mp3");
    // Deletion runs on a second copy of the same source, so its result can be compared with the
    // view taken before the title edit.
    clsID3 removed;
    removed.setFileName(other);
    ASSERT_TRUE(removed.DeleteID3Tags());
    const QJsonObject stripped = others::views({other}).value(0);
    EXPECT_EQ(tailKinds(stripped), QStringList({"ape"}));
    EXPECT_EQ(stripped["ape"], before["ape"]);
    EXPECT_EQ(stripped["audio"], before["audio"]);
}

// A file several programs tagged in turn: whatever one edit types, each block changes in
// that field alone; no block takes values from another.
TEST_F(Disagreeing, EachBlockChangesOnlyInTheFieldTyped)
{
    struct Case {
        const char *name;
        QString source;
        others::Typed typed;
        QString value;
        QString album, year;   // as the object reads them before the edit
    };
    const Case cases[] = {
        {"v2.3, album typed", blocks.v23, others::Typed::Album, "Typed album", "Album two", "2004"},
        {"v2.3, lyrics typed", blocks.v23, others::Typed::Lyrics, "Typed lyrics", "Album two", "2004"},
        {"v2.4, album typed", blocks.v24, others::Typed::Album, "Typed album", "Album two", "1337"},
        {"v2.4, lyrics typed", blocks.v24, others::Typed::Lyrics, "Typed lyrics", "Album two", "1337"},
        {"album only at the end, album typed", blocks.v24NoAlbum, others::Typed::Album, "Typed album",
         "Album three, from the Lyrics3 block", "1337"},
        {"album only at the end, lyrics typed", blocks.v24NoAlbum, others::Typed::Lyrics, "Typed lyrics",
         "Album three, from the Lyrics3 block", "1337"},
    };
    QStringList paths;
    // Each case needs its own copy, since sources repeat and edits are saved. The number is the
    // list's size before the append: case0.mp3, case1.mp3 and so on, so path and case share an
    // index.
    for (const Case &c : cases)
        paths << copy(c.source, QStringLiteral("case%1.mp3").arg(paths.size()));
    const QList<QJsonObject> before = others::views(paths);
    // Both loops below use one index for several lists, so a short answer must stop the test here.
    ASSERT_EQ(before.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        clsID3 t;
        t.setFileName(paths[i]);
        EXPECT_EQ(t.Album(), c.album);
        EXPECT_EQ(t.Year(), c.year);
        // 255 is ID3v1's value for no genre.
        EXPECT_EQ(t.GenreID(), 255);
        if (c.typed == others::Typed::Album)
            t.setAlbum(c.value);
        else
            t.setLyrics(c.value);
        // EXPECT, not ASSERT, lets the remaining cases be edited, so that one failure does not
        // hide the others.
        EXPECT_TRUE(t.UpdateID3Tags());
    }
    const QList<QJsonObject> after = others::views(paths);
    ASSERT_EQ(after.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        others::expectOnlyTyped(before[i], after[i], cases[i].typed, cases[i].value);
    }
}

// ID3v1 holds a year as four digits: a year given as a date gives its own, a word none,
// and a file without ID3v1 gets one whose year is the digits of the ID3v2 year or nothing.
TEST_F(Disagreeing, Id3v1HoldsTheYearsDigitsOrNothing)
{
    struct Case {
        const char *name;
        QString source;
        std::function<void(clsID3 &)> edit;
        QByteArray year;   // the ID3v1 year's four bytes after
    };
    // A date such as 2001-02-03 gives the bytes 2001, a word gives four zeros. The zeros need
    // QByteArray(4, '\0'), as an empty literal would have length 0 and never equal four bytes.
    const Case cases[] = {
        {"a date", blocks.v23, [](clsID3 &t) { t.setYear("2001-02-03"); }, "2001"},
        {"a word", blocks.v23, [](clsID3 &t) { t.setYear("unknown"); }, QByteArray(4, '\0')},
        {"a word ID3v2 held, lyrics typed", blocks.wordYear, [](clsID3 &t) {
             EXPECT_EQ(t.Year(), "unknown");
             t.setLyrics("Typed lyrics");
         }, QByteArray(4, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = copy(c.source, "year.mp3");
        clsID3 t;
        t.setFileName(file);
        c.edit(t);
        ASSERT_TRUE(t.UpdateID3Tags());
        // The bytes are read directly from the file, because text cut at the first zero could not
        // tell four zero bytes from other content behind a zero.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        // An ID3v1 tag is the last 128 bytes and starts with "TAG". Without this check, offset 93
        // could fall into audio.
        ASSERT_EQ(all.right(128).left(3), "TAG");
        EXPECT_EQ(all.right(128).mid(93, 4), c.year);
        // The file is closed before it is removed, since Windows refuses to delete an open file.
        // Every case uses the same name, so the copy has to go before the next round.
        f.close();
        QFile::remove(file);
    }
}
