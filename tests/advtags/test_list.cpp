// The folder listing and the row load: which files are listed, what the columns
// show, bad files, and a row brought up to date when it is clicked.
#include "AdvTagsFixture.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>

TEST_F(AdvTags, ListsOnlyRegularFilesWithTheEditorsExtension)
{
    for (const char *name : {"a.MP3", "b.mp3", "c.mp3.bak", "d.wav", "e.mp2", ".hidden.mp3"})
        file(QString::fromLatin1(name), adv::mp3(3, {}));
    QDir(music.path()).mkdir("folder.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(music.file("pipe.mp3")).constData(), 0600), 0);   // would block a read
    open(music.path());
    EXPECT_EQ(column(0), QStringList({"a.MP3", "b.mp3"}));
    EXPECT_TRUE(w->ListedFolder.endsWith('/'));

    G.TagEditorExtension = QStringLiteral(".mp2");
    w->LoadFolder(music.path());
    settle();
    EXPECT_EQ(column(0), QStringList{"e.mp2"});
}

TEST_F(AdvTags, ColumnTextsFollowTheirRules)
{
    struct Genre {
        int id;
        const char *text;
        const char *shown;
    } genres[] = {{12, "Chillout", "Chillout"}, {255, "Chillout", "Chillout"}, {17, "Whatever", "Rock"},
                  {255, "", "Unknown"},         {12, "", "Other"},              {-1, "", "Remix"},
                  {300, "", ""}};
    for (const Genre &g : genres)
        EXPECT_EQ(frmMain::GenreDisplayText(g.id, QString::fromLatin1(g.text)), QString::fromLatin1(g.shown)) << g.id;

    struct Duration {
        double seconds;
        const char *text;
    } durations[] = {{0, ""}, {-3, ""}, {0.5, "0:00"}, {187.9, "3:07"}, {3725, "1:02:05"}, {59.99, "0:59"}};
    for (const Duration &d : durations)
        EXPECT_EQ(frmMain::FormatDuration(d.seconds, false), QString::fromLatin1(d.text)) << d.seconds;

    struct Rate {
        double bps;
        int encoding;
        const char *text;
    } rates[] = {{128000, 0, "128 kbps CBR"}, {192000.4, 1, "192 kbps VBR"}, {0, 0, ""}, {999, 0, "0 kbps CBR"}};
    for (const Rate &r : rates)
        EXPECT_EQ(frmMain::FormatBitRate(r.bps, r.encoding, false), QString::fromLatin1(r.text)) << r.bps;

    // Only the row load stores the lookup values.
    G.LookupDuration = G.LookupBitrate = 7;
    frmMain::FormatDuration(187.9, false);
    EXPECT_EQ(G.LookupDuration, 7);
    frmMain::FormatDuration(187.9, true);
    frmMain::FormatBitRate(0, 0, true);
    EXPECT_EQ(G.LookupDuration, 187.9);
    EXPECT_EQ(G.LookupBitrate, 0);
}

TEST_F(AdvTags, RowsShowTheTagsAndTheFirstRowIsLoaded)
{
    file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "Second") + fx::text(3, "TPE1", "Band") + fx::text(3, "TALB", "LP")
                                   + fx::text(3, "TCON", "(17)") + fx::text(3, "TRCK", "3/12")
                                   + fx::text(3, "TYER", "1999")
                                   + fx::frame(3, "COMM", QByteArray("\0eng\0", 5) + "A note"),
                          200));
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "First")));
    open(music.path());
    ASSERT_EQ(rows()->rowCount(), 2);
    const int b = rowOf("b.mp3");
    const QStringList expected = {"b.mp3", "Second", "Band", "LP", "Rock", "3", "12", "1999", "0:05",
                                  "128 kbps CBR", "A note"};
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(rows()->text(b, c), expected[c]) << c;
    EXPECT_EQ(rowOf("a.mp3"), 0);
    EXPECT_EQ(w->ListView1->selectedRow(), 0);
    EXPECT_EQ(w->txtTitle->text(), QStringLiteral("First"));
    EXPECT_TRUE(w->Command2->isEnabled());
    EXPECT_TRUE(w->Command3->isEnabled());
    EXPECT_TRUE(w->Command6->isEnabled());
    EXPECT_TRUE(w->txtTitle->isEnabled());

    click("b.mp3");
    EXPECT_EQ(w->txtTitle->text(), QStringLiteral("Second"));
    EXPECT_EQ(w->cmbGenre->currentText(), QStringLiteral("Rock"));
    EXPECT_EQ(w->txtTrackNumber->text(), QStringLiteral("3"));
    EXPECT_EQ(w->txtTracksTotal->text(), QString());   // the total only shows in its column
    EXPECT_NEAR(G.LookupDuration, 200 * 1152 / 44100.0, 0.1);
    EXPECT_EQ(G.LookupBitrate, 128000);
}

TEST_F(AdvTags, AnEmptyFolderListsNothingAndLeavesTheFieldsOff)
{
    TestDir empty;
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    open(music.path());
    w->LoadFolder(empty.path());
    settle();
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_FALSE(w->Command2->isEnabled());
    EXPECT_FALSE(w->Command3->isEnabled());
    EXPECT_FALSE(w->Command6->isEnabled());
    EXPECT_TRUE(w->Command1->isEnabled());
    EXPECT_FALSE(w->txtTitle->isEnabled());
    EXPECT_EQ(w->txtTitle->text(), QString());
    EXPECT_EQ(G.ID3Revision, 3);
    // With no row the buttons do nothing.
    w->Command2_Click();
    settle();
    w->Command3_Click();
    settle();
    EXPECT_TRUE(messages.isEmpty());
    w->LoadFolder(QString());
    settle();
    EXPECT_EQ(rows()->rowCount(), 0);
}

// A row whose file went is dropped from the list when clicked; the fields drop its
// tags with it, and with no row left the buttons are off.
TEST_F(AdvTags, TheFieldsDropTheTagsOfARowThatLeavesTheList)
{
    const QString a = file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "First")));
    const QString b = file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "Second") + fx::text(3, "TCOM", "Writer")));
    open(music.path());
    const QByteArray aBefore = fx::readFile(a);
    auto expectEmptyFields = [this] {
        for (QLineEdit *box : {w->txtTitle, w->txtComposer})
            EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
        EXPECT_FALSE(w->txtTitle->isEnabled());
        EXPECT_EQ(w->ListView1->selectedRow(), -1);
    };

    click("b.mp3");
    ASSERT_EQ(w->txtTitle->text(), "Second");
    ASSERT_EQ(w->txtComposer->text(), "Writer");
    ASSERT_TRUE(QFile::remove(b));
    click("b.mp3");
    EXPECT_EQ(rows()->rowCount(), 1);
    expectEmptyFields();
    // Update File has no file to write: the row left in the list stays as it was.
    w->Command2_Click();
    settle();
    EXPECT_EQ(fx::readFile(a), aBefore);

    click("a.mp3");
    ASSERT_EQ(w->txtTitle->text(), "First");
    ASSERT_TRUE(QFile::remove(a));
    click("a.mp3");
    EXPECT_EQ(rows()->rowCount(), 0);
    expectEmptyFields();
    EXPECT_FALSE(w->Command2->isEnabled());
    EXPECT_FALSE(w->Command3->isEnabled());
}

TEST_F(AdvTags, BadFilesGiveARowWithTheNameOnly)
{
    const QByteArray huge = QByteArray("ID3\x03\x00\x00", 6) + fx::syncsafe(0x0FFFFFFF) + "TIT2";   // claims 256 MB
    file("truncated.mp3", adv::mp3(3, fx::text(3, "TIT2", "Cut off")).left(14));
    file("garbage.mp3", QByteArray(3000, '\xAB'));
    file("huge.mp3", huge + QByteArray(500, '\0'));
    file("empty.mp3", {});
    open(music.path());
    ASSERT_EQ(rows()->rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        for (int c : {1, 2, 3, 5, 6, 7, 10})
            EXPECT_EQ(rows()->text(r, c), QString()) << rows()->text(r, 0).toStdString() << " column " << c;
        EXPECT_EQ(rows()->text(r, 4), QStringLiteral("Unknown"));
    }
}

TEST_F(AdvTags, ARowLoadResortsOnlyForTheSortColumn)
{
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "Alpha") + fx::text(3, "TPE1", "Zed")));
    file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "Beta") + fx::text(3, "TPE1", "Ann")));
    file("c.mp3", adv::mp3(3, fx::text(3, "TIT2", "Gamma") + fx::text(3, "TPE1", "Max")));
    open(music.path());
    SortListViewByColumn(w->ListView1, 2);   // by Title
    ASSERT_EQ(column(1), QStringList({"Alpha", "Beta", "Gamma"}));

    // Another program changes a's artist: a click updates the cell, the order stays.
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "Alpha") + fx::text(3, "TPE1", "Abe")));
    click("a.mp3");
    EXPECT_EQ(column(1), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(rows()->text(0, 2), QStringLiteral("Abe"));

    // A change in the sorted column moves the row to its place, in the same direction.
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "Omega") + fx::text(3, "TPE1", "Abe")));
    click("a.mp3");
    EXPECT_EQ(column(1), QStringList({"Beta", "Gamma", "Omega"}));
    EXPECT_EQ(w->ListView1->selectedRow(), 2);
    EXPECT_EQ(w->ListView1->SortOrder, 0);
}

TEST_F(AdvTags, ARowWhoseFileWentIsRemovedAndTheFieldsEmptied)
{
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "Alpha")));
    const QString b = file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "Beta")));
    file("c.mp3", adv::mp3(3, fx::text(3, "TIT2", "Gamma")));
    open(music.path());
    ASSERT_EQ(w->txtTitle->text(), QStringLiteral("Alpha"));
    QFile::remove(b);
    QDir(music.path()).mkdir("b.mp3");   // a folder in its place is no file either
    w->ListView1->setCurrentIndex(rows()->index(2, 0));   // the focus on c (which loads it)
    settle();
    ASSERT_EQ(w->txtTitle->text(), QStringLiteral("Gamma"));
    w->ListView1->selectionModel()->select(rows()->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->ListView1_ItemClick();   // b selected, c focused: b's row goes
    settle();
    EXPECT_EQ(column(0), QStringList({"a.mp3", "c.mp3"}));
    EXPECT_EQ(w->ListView1->selectedRow(), -1);
    // No row: the fields show no file's tags, and nothing can be saved from them.
    EXPECT_EQ(w->txtTitle->text(), QString());
    EXPECT_FALSE(w->txtTitle->isEnabled());
}

TEST_F(AdvTags, SelectFolderListsTheChosenFolderAndCancelChangesNothing)
{
    TestDir other;
    fx::writeFile(other.file("x.mp3"), adv::mp3(3, fx::text(3, "TIT2", "X")));
    file("a.mp3", adv::mp3(3, {}));
    open(music.path());
    folderAnswer = {};
    w->Command1_Click();
    settle();
    EXPECT_EQ(w->Text1->text(), music.path());
    EXPECT_EQ(column(0), QStringList{"a.mp3"});
    folderAnswer = {other.path()};
    w->Command1_Click();
    settle();
    EXPECT_EQ(w->Text1->text(), other.path());
    EXPECT_EQ(column(0), QStringList{"x.mp3"});
    EXPECT_EQ(w->txtTitle->text(), QStringLiteral("X"));
}
