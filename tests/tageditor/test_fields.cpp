// The copy, clear and lyrics buttons, and the tag fields dialog.
#include "TagEditorFixture.h"
#include "tageditor/frmAACID.h"
#include <QCheckBox>

// Drives the window's buttons on MP3 files written for each test, then the modal tag dialog
// without the window. The dialog tests go through TagFields::run, whose handler fills the dialog
// and presses a button in the user's place. Values go in through the TagHolder singleton and the
// strings in G, and both are looked at again once the dialog is closed. Both outlive a test, so
// the fixtures reset them before each one.
TEST_F(TagEditor, CopyButtonsCopyTheirRowsAndClearKeepsTheTrack)
{
    media::Tags t = media::sample();
    t.year = "1999";
    t.track = "6";
    t.genre = "Sea Shanty";   // not in the list: copied as it stands
    t.pictures = {media::picture("JPG", Qt::red, 20)};
    selectFile(writeMp3("a.mp3", 3, t));
    const QStringList cur = current();
    // Positions follow current(): 0 title, 1 track, 2 album, 3 year. So cmdCopyTitleYear is
    // expected to bring the title and the track, while the year comes with cmdCopyAlbum.
    const struct {
        QPushButton *button;
        QList<int> fields;   // positions in current() the button copies
    } cases[] = {
        {w->cmdCopyTitleYear, {0, 1}}, {w->cmdCopyAlbum, {2, 3}},     {w->cmdCopyArtist, {4}},
        {w->cmdCopyComment, {5}},      {w->cmdCopyOrigArtist, {6}},   {w->cmdCopyEncodedBy, {7}},
        {w->cmdCopyCopyright, {8}},    {w->cmdCopyComposer, {9}},     {w->cmdCopyGenre, {10}},
    };
    // With an x in each New box, a button that touches more than its own fields is noticed, which
    // empty boxes would not show if the extra value were empty too.
    const QStringList filler(11, "x");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        setNew(filler);
        c.button->click();
        QStringList expected = filler;
        for (int f : c.fields)
            expected[f] = cur[f];
        EXPECT_EQ(newFields(), expected);
        // The file has a picture, but the buttons for single rows must leave it behind; only
        // cmdCopyAll below brings it over.
        EXPECT_EQ(thumbs(true), "000000");
    }
    EXPECT_EQ(w->cmdCopyTitleYear->toolTip(), " Add Title / Year ");

    // All of it, an empty current comment included.
    w->txtComment[0]->clear();
    // The x is put back so that the empty comment has something to overwrite: a copy that passed
    // over empty values would leave the x at position 5.
    setNew(filler);
    w->cmdCopyAll->click();
    QStringList all = cur;
    all[5] = "";
    EXPECT_EQ(newFields(), all);
    EXPECT_EQ(thumbs(true), "100000");
    EXPECT_TRUE(w->imgCover[1]->filled());

    w->cmdClear->click();
    // The 6 at position 1 is the track that cmdCopyAll has just copied.
    EXPECT_EQ(newFields(), (QStringList{"", "6", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(thumbs(true), "000000");
    EXPECT_FALSE(w->imgCover[1]->filled());
}

TEST_F(TagEditor, LyricsOpensTheEditorOnTheSelectedFile)
{
    QStringList opened;
    // The hook receives the call that would open the lyrics editor and notes the file and search
    // text that G holds at that moment, so both must be set before the call.
    frmID3::showLyricsEditor = [&](QWidget *) { opened << G.LyricsFile + '|' + G.SearchText; };
    media::Tags t;
    t.title = "Only a Title";
    const QString titled = writeMp3("titled.mp3", 3, t);
    t = media::Tags();
    // A lone space has to count as no artist. As the file has no title either, the button must ask
    // for one instead of opening the editor.
    t.artist = " ";
    const QString blank = writeMp3("blank.mp3", 3, t);
    t.artist = "Singer";
    const QString sung = writeMp3("sung.mp3", 3, t);

    selectFile(blank);
    w->cmdLyrics->click();
    selectFile(sung);
    // This file does have an artist, so the refusal can come only from the missing selection. A
    // list widget keeps its current row and its selection apart, hence both are dropped.
    w->List1->setCurrentRow(-1);
    w->List1->clearSelection();
    w->cmdLyrics->click();
    EXPECT_EQ(messages, (QStringList{"Search Lyrics|Need Artist or Track Title", "Search Lyrics|No file selected"}));
    EXPECT_TRUE(opened.isEmpty());

    selectFile(sung);
    w->cmdLyrics->click();
    selectFile(titled);   // no artist: the site's start page, the file's lyrics
    w->cmdLyrics->click();
    EXPECT_EQ(opened, (QStringList{sung + "|Singer", titled + "|"}));
    // The hook is static and refers to this test's local list, so it must not outlive the test.
    frmID3::showLyricsEditor = nullptr;
}

// --- the tag fields dialog ---------------------------------------------------------------

class TagFields : public ::testing::Test {
protected:
    TagHolder *h = TagHolder::instance();
    void SetUp() override
    {
        G = ProgramValues();
        InitGenre();
        h->Clear();
    }
    void TearDown() override
    {
        // run() leaves its handler installed, and that handler refers to the arguments of a call
        // that has ended, so it is removed before another test can open a dialog.
        platform::setModalHandler({});
        h->Clear();
    }
    // Shows the dialog, lets the test fill it, and presses OK or Cancel.
    void run(const std::function<void(frmAACID &)> &fill, bool ok = true, bool forConversion = false)
    {
        // Installed before the dialog is asked for, since the handler runs while Ask or
        // AskForConversion is still under way. That is also why it can hold the arguments by
        // reference.
        platform::setModalHandler([&](QDialog *d) {
            auto *dlg = qobject_cast<frmAACID *>(d);
            // An ASSERT macro returns without a value and so cannot be used in a lambda that
            // returns int. A wrong dialog is reported here, then rejected before the null pointer
            // is used.
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return int(QDialog::Rejected);
            EXPECT_EQ(dlg->windowTitle(), "ID3 TAG Info");
            // The 80 names, and after them the holder's genres when it holds several.
            EXPECT_EQ(dlg->cboGenre->count(), h->HolderGenreText.values().size() > 1 ? 81 : 80);
            // Row 79 is the last of the 80 names, so a list that is shifted or sorted fails here.
            // A joined entry, if there is one, follows at row 80.
            EXPECT_EQ(dlg->cboGenre->itemText(79), "Hard Rock");
            // isHidden() tells that the box itself was hidden, whereas isVisible() is also false
            // when only the dialog around it is not on screen.
            EXPECT_TRUE(dlg->Check1->isHidden());
            fill(*dlg);
            (ok ? dlg->cmdOK : dlg->cmdCancel)->click();
            return dlg->result();
        });
        // The two entries fill the text boxes from different places: Ask from the tag strings in
        // G, AskForConversion from the holder.
        if (forConversion)
            frmAACID::AskForConversion(nullptr);
        else
            frmAACID::Ask(nullptr);
    }
};

TEST_F(TagFields, GenreFollowsTheHoldersIndex)
{
    const struct {
        int index;          // the holder's before
        QString tagGenre;   // G.TagGenre before
        int chosen;         // what the dialog shows
        int picked;         // what the user picks; -1 leaves the box as shown
        int storedIndex;
        QString storedGenre;   // G.TagGenre after
        QString storedText;    // the holder's genre text after
    } cases[] = {
        // Left as shown, the holder keeps its own text (the read's genres, of
        // which the box showed one).
        {5, "", 5, -1, 5, "", "Old Text"},
        {0, "Rock", 0, -1, 0, "Rock", "Old Text"},   // the list follows the index, never TagGenre
        {100, "Opera", -1, -1, 100, "Opera", "Old Text"},   // past the 80: none shown, and OK keeps both
        {-1, "", -1, -1, -1, "", "Old Text"},
        // A genre picked is stored everywhere.
        {5, "", 5, 25, 25, "Euro-Techno", "Euro-Techno"},
        {100, "Opera", -1, 0, 0, "Blues", "Blues"},
        {-1, "", -1, 5, 5, "Funk", "Funk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // The index alone does not name a case: 5, 100 and -1 each occur twice, once left as shown
        // and once with a genre picked.
        SCOPED_TRACE(c.picked);
        h->HolderGenreIndex = int16_t(c.index);
        // This is no genre of the list, so a text rewritten from the index would show: index 5
        // left alone would turn it into "Funk".
        h->HolderGenreText = "Old Text";
        G.TagGenre = c.tagGenre;
        run([&](frmAACID &d) {
            EXPECT_EQ(d.cboGenre->currentIndex(), c.chosen);
            // Passing the -1 on would deselect the genre shown instead of leaving it.
            if (c.picked >= 0)
                d.cboGenre->setCurrentIndex(c.picked);
        });
        EXPECT_EQ(int(h->HolderGenreIndex), c.storedIndex);
        EXPECT_EQ(G.TagGenre, c.storedGenre);
        EXPECT_EQ(QString(h->HolderGenreText), c.storedText);
    }
}

// A source with two genres, as the conversion and the audio editor read it: the box shows
// both; left so, OK keeps the holder's two values, and a genre picked replaces them.
TEST_F(TagFields, TwoGenresReadAreShownWholeAndKeptUnlessAnotherIsPicked)
{
    TestDir dir;
    const QString path = dir.file("two genres.mp3");
    ASSERT_TRUE(fx::writeFile(path, media::mp3(3, media::sample())));
    bool ok = false;
    // add() replaces the genre frame already in the tag. Version 2.4 keeps the two genres as
    // separate values, where mutagen would by default join them with a slash in a 2.3 tag.
    media::runPython("import sys\nfrom mutagen.id3 import ID3, TCON\nt = ID3(sys.argv[1])\n"
                     "t.add(TCON(encoding=3, text=['Rock', 'Pop']))\nt.save(v2_version=4)\n",
                     {path}, &ok);
    ASSERT_TRUE(ok);
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "Funk picked" : "left as shown");
        G.TagGenre = "before";
        // Read again on each pass, so that the second does not start from what the first left in
        // the holder.
        ASSERT_TRUE(h->ReadTagFile(path));
        ASSERT_EQ(h->HolderGenreText.values(), QStringList({"Rock", "Pop"}));
        // The joined entry stands at row 80, which must not reach the holder as a genre index; the
        // value from the read is kept to compare with.
        const int index = h->HolderGenreIndex;
        run([&](frmAACID &d) {
            EXPECT_EQ(d.cboGenre->currentText(), "Rock; Pop");
            if (pick)
                d.cboGenre->setCurrentIndex(5);
        });
        if (pick) {
            EXPECT_EQ(QString(h->HolderGenreText), "Funk");
            EXPECT_EQ(int(h->HolderGenreIndex), 5);
            EXPECT_EQ(G.TagGenre, "Funk");
        } else {
            EXPECT_EQ(h->HolderGenreText.values(), QStringList({"Rock", "Pop"}));
            EXPECT_EQ(int(h->HolderGenreIndex), index);
            EXPECT_EQ(G.TagGenre, "before");
        }
    }
}

TEST_F(TagFields, NumbersAreReadAsTypedAndStoredAsText)
{
    // Spaces are skipped and reading stops at the first character that does not fit a number: " 1
    // 999" gives 1999 and "7/12" gives 7. A half goes to the even neighbour, so 7.5 becomes 8 but
    // 6.5 becomes 6. Text without a number gives 0, and so do the oversized 40000 and 99999999999.
    const struct {
        const char *track, *year;
        int holderTrack, holderYear;
    } cases[] = {
        {"7", "1999", 7, 1999},    {"7.5", "1999 live", 8, 1999}, {"6.5", " 1 999", 6, 1999},
        {"", "", 0, 0},            {"a", "letters", 0, 0},        {"40000", "99999999999", 0, 0},
        {"7/12", "2004-05-01", 7, 2004},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.track);
        h->HolderTrackNumber = 3;   // never the previous file's
        h->HolderYear = 1950;
        run([&](frmAACID &d) {
            d.txtTrack->setText(c.track);
            d.txtYear->setText(c.year);
        });
        EXPECT_EQ(int(h->HolderTrackNumber), c.holderTrack);
        EXPECT_EQ(int(h->HolderYear), c.holderYear);
        // The strings keep the text exactly as typed, even where the holder's number became 0:
        // "40000" stays "40000" here.
        EXPECT_EQ(G.TagTrack, c.track);
        EXPECT_EQ(G.TagYear, c.year);
    }
}

TEST_F(TagFields, OkStoresTheBoxesCancelStoresNothing)
{
    G.TagTitle = "Title";
    G.TagAlbum = "Album";
    G.TagArtist = "Artist";
    G.TagComment = "Comment";
    G.TagYear = "2000";
    G.TagTrack = "2";
    // Differs from G.TagTitle, so the title box shows which of the two Ask reads, and finding it
    // unchanged after Cancel shows that nothing was stored.
    h->HolderTitle = "Holder title";
    run([](frmAACID &d) {
        EXPECT_EQ(d.txtTitle->text(), "Title");
        EXPECT_EQ(d.txtAlbum->text(), "Album");
        EXPECT_EQ(d.txtArtist->text(), "Artist");
        EXPECT_EQ(d.txtComment->text(), "Comment");
        EXPECT_EQ(d.txtYear->text(), "2000");
        EXPECT_EQ(d.txtTrack->text(), "2");
        for (QLineEdit *e : {d.txtTitle, d.txtAlbum, d.txtArtist, d.txtComment, d.txtYear, d.txtTrack})
            e->setText("edited");
        d.cboGenre->setCurrentIndex(17);
    }, false);
    EXPECT_EQ(QString(h->HolderTitle), "Holder title");
    EXPECT_EQ(G.TagTitle, "Title");
    // Still the index from before the dialog: row 17, picked before Cancel, was not stored.
    EXPECT_EQ(int(h->HolderGenreIndex), -1);

    // Comment, year and track are left as shown, so the checks below also prove that OK stores
    // boxes the user did not touch.
    run([](frmAACID &d) {
        d.txtTitle->setText("New title");
        d.txtAlbum->setText("New album");
        d.txtArtist->clear();
        d.cboGenre->setCurrentIndex(17);
    });
    EXPECT_EQ(QString(h->HolderTitle), "New title");
    EXPECT_EQ(QString(h->HolderAlbum), "New album");
    EXPECT_EQ(QString(h->HolderArtist), "");
    EXPECT_EQ(QString(h->HolderComment), "Comment");
    EXPECT_EQ(int(h->HolderGenreIndex), 17);
    EXPECT_EQ(QString(h->HolderGenreText), "Rock");
    EXPECT_EQ(int(h->HolderYear), 2000);
    EXPECT_EQ(int(h->HolderTrackNumber), 2);
    EXPECT_EQ(G.TagTitle, "New title");
    EXPECT_EQ(G.TagArtist, "");
    EXPECT_EQ(G.TagGenre, "Rock");
}

TEST_F(TagFields, AConversionShowsItsOwnFileAndTheHiddenBoxFollowsTheSetting)
{
    // The source has a title and an artist but no album: the boxes show them,
    // not the values another file left in the tag strings.
    G.TagTitle = "Other file";
    G.TagAlbum = "Other album";
    h->HolderTitle = "Source title";
    h->HolderArtist = "Source artist";
    h->HolderAlbum = "";
    // A year of 0 means none and must show as an empty box, not as "0".
    h->HolderYear = 0;
    h->HolderTrackNumber = 4;
    G.flgSkipIDForm = 1;
    run(
        [](frmAACID &d) {
            EXPECT_EQ(d.txtTitle->text(), "Source title");
            EXPECT_EQ(d.txtArtist->text(), "Source artist");
            EXPECT_EQ(d.txtAlbum->text(), "");
            EXPECT_EQ(d.txtYear->text(), "");
            EXPECT_EQ(d.txtTrack->text(), "4");
            EXPECT_TRUE(d.Check1->isChecked());
            d.txtAlbum->setText("Typed album");
        },
        true, true);
    EXPECT_EQ(G.flgSkipIDForm, 1);
    EXPECT_EQ(QString(h->HolderTitle), "Source title");
    EXPECT_EQ(QString(h->HolderAlbum), "Typed album");
    // The number went out to the box as "4" and was read back from that text on OK.
    EXPECT_EQ(int(h->HolderTrackNumber), 4);

    G.flgSkipIDForm = 0;
    run([](frmAACID &d) {
        EXPECT_FALSE(d.Check1->isChecked());
        // click() acts on the button directly, so it works although the box is hidden. OK then
        // carries the new state back to the setting, from 0 to 1.
        d.Check1->click();
    });
    EXPECT_EQ(G.flgSkipIDForm, 1);
}
