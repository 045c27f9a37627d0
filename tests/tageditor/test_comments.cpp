// Of several comments the editor shows and edits the one players and the ID3v1 copy
// show: the first without a description.
#include "TagEditorFixture.h"
#include "tags/OtherWriters.h"

// Edits the comment of a file that others::make wrote and compares the views of that file taken
// before and after, so the one frame meant to change is checked along with the frames that must
// stay as they were.
TEST_F(TagEditor, OfTwoCommentsTheFirstIsShownAndEdited)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_SKIP() << "python3 with mutagen is not installed";
    others::Files made;
    ASSERT_TRUE(others::make(files.path(), made));
    selectFile(made.rich);
    EXPECT_EQ(w->txtComment[0]->text().toStdString(), "English");

    const QJsonObject before = others::views({made.rich}).value(0);
    // These need no resetting afterwards: SetUp gives G fresh values before each test of the
    // fixture.
    for (int16_t *skip : {&G.flgSkipTrack, &G.flgSkipYear, &G.flgSkipAlbum, &G.flgSkipArtist, &G.flgSkipGenre,
                          &G.flgSkipOrigArtist, &G.flgSkipEncodedBy, &G.flgSkipCopyright, &G.flgSkipComposer,
                          &G.flgSkipCovers})
        *skip = 1;
    type(w->txtComment[1], "Edited");
    w->cmdUpdate->click();
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(w->txtComment[0]->text().toStdString(), "Edited");

    const QJsonObject after = others::views({made.rich}).value(0);
    EXPECT_TRUE(after["frames"]["COMM::eng"].toString().contains("'Edited'"));
    EXPECT_EQ(after["frames"]["COMM::ger"], before["frames"]["COMM::ger"]);
    EXPECT_EQ(others::framesWithout(after, {"COMM::eng"}), others::framesWithout(before, {"COMM::eng"}));
    EXPECT_EQ(others::rawWithout(after, {"COMM"}), others::rawWithout(before, {"COMM"}));
    // The ID3v1 copy follows the comment it mirrors.
    const QString v1 = after["tail"].toArray().last().toArray()[1].toString();
    // The comment starts at byte 97 of the 128-byte tag. Cutting at the first NUL drops the
    // padding, which would otherwise make the comparison with "Edited" fail.
    EXPECT_EQ(v1.mid(97, 28).section(QChar(0), 0, 0).toStdString(), "Edited");
}
