// The tag editor's window: opening, the folder and file lists, the filter and
// the ID3 queue.
#include "TagEditorFixture.h"
#include <sys/stat.h>

// Drives the window's own widgets and checks what the lists and frames show after each click.
// Files written to the test folder reach File1 when the folder is read, the add buttons put their
// names in List1 and their full paths in List2, and selecting a queued row loads its tags. Index 0
// of a paired widget shows what the file holds, index 1 the new values. Row numbers tie List1 to
// List2, so the two must change together.
TEST_F(TagEditor, OpensOnTheAudioFolderWithTheMp3FilterAndBothGenreLists)
{
    EXPECT_EQ(w->windowTitle(), "MP2 / MP3 / WMA Tag Editor");
    // Both sides are canonical, as a temporary folder may be reached through a symbolic link.
    EXPECT_EQ(w->Dir1->path(), QDir(files.path()).canonicalPath());
    EXPECT_TRUE(w->OptFilter[1]->isChecked());
    EXPECT_FALSE(w->cmdLyrics->isHidden());
    EXPECT_EQ(w->List1->count(), 0);
    for (QComboBox *c : w->cboGenre) {
        // A missing or extra genre shifts all those after it, so the count and the sampled rows
        // together pin the index of each sample.
        ASSERT_EQ(c->count(), 126);
        EXPECT_EQ(c->itemText(0), "Blues");
        EXPECT_EQ(c->itemText(25), "Euro-Techno");
        EXPECT_EQ(c->itemText(79), "Hard Rock");
        EXPECT_EQ(c->itemText(100), "Humour2");
        EXPECT_EQ(c->itemText(125), "Dance Hall");
        EXPECT_TRUE(c->currentText().isEmpty());
    }
    // With no default audio folder the output folder is the start.
    TestDir out;
    // Both settings must be in place before open(), because the start folder is picked while the
    // window opens.
    G.DefaultAudioFolder.clear();
    G.OutputFolder = out.path();
    open();
    EXPECT_EQ(w->Dir1->path(), QDir(out.path()).canonicalPath());
}

TEST_F(TagEditor, TheFileListShowsRegularFilesOfTheChosenTypeInAnyCase)
{
    for (const char *name : {"a.mp3", "B.MP3", "c.Mp3", "d.mp2", "e.wma", "f.WMA", "g.txt", "mp3"})
        ASSERT_TRUE(fx::writeFile(file(name), "x"));
    // A folder and a named pipe carry a matching suffix, so a filter going by name alone would
    // list them. Opening a pipe for reading can also block until a writer comes.
    ASSERT_TRUE(QDir().mkdir(file("folder.mp3")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.mp3")).constData(), 0600), 0);
    // The files were made after the window opened, so the list has to be read again.
    w->Dir1_Change();
    // The order ignores case as well: by character code B.MP3 would come before a.mp3.
    EXPECT_EQ(listedFiles(), (QStringList{"a.mp3", "B.MP3", "c.Mp3"}));
    w->OptFilter[0]->click();
    EXPECT_EQ(listedFiles(), (QStringList{"d.mp2"}));
    EXPECT_TRUE(w->cmdLyrics->isHidden());
    w->OptFilter[2]->click();
    EXPECT_EQ(listedFiles(), (QStringList{"e.wma", "f.WMA"}));
    EXPECT_TRUE(w->cmdLyrics->isHidden());
    w->OptFilter[1]->click();
    EXPECT_FALSE(w->cmdLyrics->isHidden());
}

TEST_F(TagEditor, AddingAndRemovingKeepsNamesAndPathsInStep)
{
    // Each title is the file's own name, so the title shown later tells which file was really
    // read.
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        ASSERT_TRUE(fx::writeFile(file(name), media::mp3(3, media::Tags{QString::fromLatin1(name)})));
    TestDir other;
    ASSERT_TRUE(fx::writeFile(other.file("z.mp3"), media::mp3(3, media::Tags{"z"})));
    w->Dir1_Change();

    // Add All once per folder; again after a change of folder, Remove All or the filter.
    const struct {
        const char *step;
        std::function<void()> act;
        // The whole queue after the step, not just what it added, since the steps run in order on
        // one window.
        QStringList queued;
    } steps[] = {
        {"add all", [&] { w->cmdAddAll->click(); }, {"a.mp3", "b.mp3", "c.mp3"}},
        {"add all again", [&] { w->cmdAddAll->click(); }, {"a.mp3", "b.mp3", "c.mp3"}},
        {"other folder",
         [&] {
             w->Dir1->setPath(other.path());
             w->cmdAddAll->click();
         },
         {"a.mp3", "b.mp3", "c.mp3", "z.mp3"}},
        {"back, twice",
         [&] {
             // Coming back allows one more Add All, duplicates included: 4 rows plus 3 make 7, and
             // the second click adds none.
             w->Dir1->setPath(files.path());
             w->cmdAddAll->click();
             w->cmdAddAll->click();
         },
         {"a.mp3", "b.mp3", "c.mp3", "z.mp3", "a.mp3", "b.mp3", "c.mp3"}},
        {"remove all", [&] { w->cmdRemoveAll->click(); }, {}},
        {"after remove all", [&] { w->cmdAddAll->click(); }, {"a.mp3", "b.mp3", "c.mp3"}},
        {"filter change empties", [&] { w->OptFilter[1]->click(); }, {}},
        {"after the filter", [&] { w->cmdAddAll->click(); }, {"a.mp3", "b.mp3", "c.mp3"}},
        {"add selected twice",
         [&] {
             // Add Selected has no such once-only rule: two clicks queue b.mp3 twice more.
             w->File1->setCurrentRow(1);
             w->cmdAddSelected->click();
             w->cmdAddSelected->click();
         },
         {"a.mp3", "b.mp3", "c.mp3", "b.mp3", "b.mp3"}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(queueNames(), s.queued);
        // Equal sizes must hold before the loop uses one index for both lists.
        ASSERT_EQ(w->List2.size(), w->List1->count());
        for (int i = 0; i < w->List2.size(); ++i)
            EXPECT_EQ(QFileInfo(w->List2[i]).fileName(), w->List1->item(i)->text());
    }
    EXPECT_EQ(w->List2[0], QDir(files.path()).canonicalPath() + "/a.mp3");

    // Removing a row removes its path: every other row still reads its own file.
    select(1);
    EXPECT_EQ(w->txtTitle[0]->text(), "b.mp3");
    // Row 1 goes from a, b, c, b, b, so c.mp3 moves up into it. A path left behind in List2 would
    // make row 1 read b.mp3 again.
    w->cmdRemoveSelected->click();
    EXPECT_EQ(queueNames(), (QStringList{"a.mp3", "c.mp3", "b.mp3", "b.mp3"}));
    EXPECT_TRUE(w->selectedPath().isEmpty());
    EXPECT_EQ(w->txtTitle[0]->text(), "b.mp3");   // the frame keeps what it showed
    select(1);
    EXPECT_EQ(w->txtTitle[0]->text(), "c.mp3");

    // Nothing selected: a message each, nothing changes.
    w->File1->clearSelection();
    // Clearing the selection can leave a current row, so that is unset too.
    w->File1->setCurrentRow(-1);
    w->cmdAddSelected->click();
    w->List1->setCurrentRow(-1);
    w->cmdRemoveSelected->click();
    EXPECT_EQ(messages, (QStringList{"Add Selected|No file selected", "Remove Selected|No file selected"}));
    EXPECT_EQ(w->List1->count(), 4);
}

TEST_F(TagEditor, AFileAtTheRootGetsNoDoubledSeparatorAndEmptyFoldersAddNothing)
{
    w->cmdAddAll->click();   // nothing of the type here
    EXPECT_EQ(w->List1->count(), 0);
    ASSERT_TRUE(w->Dir1->setPath("/"));
    // The row is put in by hand, so no file is needed at the root. Joining "/" and the name with
    // another separator would give "//song.mp3".
    w->File1->clear();
    w->File1->addItem("song.mp3");
    w->File1->setCurrentRow(0);
    w->cmdAddSelected->click();
    EXPECT_EQ(w->List2, QStringList{"/song.mp3"});
}

TEST_F(TagEditor, RemoveAllAndTheFilterEmptyTheFramesButTheirTrackNumbers)
{
    media::Tags t = media::sample();
    // The file's track is 5 and the new one 9, so a number kept in the wrong frame shows up.
    t.track = "5";
    t.pictures = {media::picture("JPG", Qt::red, 32)};
    selectFile(writeMp3("a.mp3", 3, t));
    ASSERT_EQ(w->txtTitle[0]->text(), "Morning Light");
    setNew({"T", "9", "Al", "2001", "Ar", "C", "O", "E", "Co", "Cm", "Jazz"});
    w->cmdCopyCover->click();
    ASSERT_EQ(thumbs(true), "100000");

    // Remove All empties only the current frame; the new values and the copied cover stay.
    w->cmdRemoveAll->click();
    EXPECT_EQ(current(), (QStringList{"", "5", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(thumbs(), "000000");
    EXPECT_FALSE(w->imgCover[0]->filled());
    EXPECT_EQ(newFields(), (QStringList{"T", "9", "Al", "2001", "Ar", "C", "O", "E", "Co", "Cm", "Jazz"}));
    EXPECT_EQ(thumbs(true), "100000");

    // The file is loaded again so that the filter change has a filled frame to empty. Unlike
    // Remove All, it empties the new frame too.
    selectFile(file("a.mp3"));
    w->OptFilter[2]->click();
    EXPECT_EQ(w->List1->count(), 0);
    EXPECT_EQ(current(), (QStringList{"", "5", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(newFields(), (QStringList{"", "9", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(thumbs(true), "000000");
    EXPECT_FALSE(w->imgCover[1]->filled());
}

TEST_F(TagEditor, ADoubleClickOnARowReadsItThenRemovesIt)
{
    media::Tags t;
    t.title = "Double";
    const QString a = writeMp3("a.mp3", 3, t);
    queue({a});
    select(0);   // the first click of the two
    // The signal is sent directly, so the row must already have been selected, as a real first
    // click would do.
    emit w->List1->itemDoubleClicked(w->List1->item(0));
    EXPECT_EQ(w->List1->count(), 0);
    EXPECT_EQ(w->txtTitle[0]->text(), "Double");
}
