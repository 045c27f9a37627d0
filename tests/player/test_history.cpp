// The history and the favourites: the lists, their four files, the buttons
// and the window that puts their songs into the queue.
#include "PlayerFixture.h"

#include "player/History.h"
#include "player/frmLast40.h"

#include <QGroupBox>
#include <QListWidget>

namespace {
// The range includes `last`, because Last100Count is used as the index of the last slot that
// belongs to the list. A count of -1 gives an empty list.
QStringList inSlots(const std::array<QString, 101> &table, int last)
{
    QStringList out;
    for (int i = 0; i <= last; ++i)
        out << table[size_t(i)];
    return out;
}
// The numbers start at 0: many(2, "/m/") is "/m/0", "/m/1", each with CRLF.
QString many(int n, const QString &prefix)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += prefix + QString::number(i) + "\r\n";
    return out;
}
} // namespace

struct HistoryTest : PlayerTest {
    History *history() { return player->history; }
    // Acts as a new start of the program: the lists in G are gone, the files in the folder stay.
    // AppPath has to be set again because it is part of G.
    void fresh()
    {
        G = ProgramValues();
        G.AppPath = app.path();
    }
    // The list as the window shows it.
    QStringList rows(frmLast40 &w)
    {
        QStringList out;
        for (int i = 0; i < w.lst100->count(); ++i)
            out << w.lst100->item(i)->text();
        return out;
    }
    void select(frmLast40 &w, int row) { w.lst100->item(row)->setSelected(true); }
    // Opens the window through its button; `act` works it.
    void open(bool favourites, const std::function<void(frmLast40 &)> &act)
    {
        // Messages are noted as "caption|text" and accepted at once. For the list window, `act`
        // runs while the button's own call is still waiting, so it works on the open window.
        platform::setModalHandler([&](QDialog *d) {
            if (auto *m = qobject_cast<frmMessage *>(d)) {
                messages << m->lblCaption->text() + '|' + m->lblMessage->text();
                return int(QDialog::Accepted);
            }
            if (auto *w = qobject_cast<frmLast40 *>(d))
                act(*w);
            return int(QDialog::Accepted);
        });
        favourites ? history()->btnFavs_Click() : history()->btnLast40_Click();
    }
};

TEST_F(HistoryTest, SongsPastHalfWayEnterTheHistory)
{
    // From nothing: the song and one empty slot behind it.
    history()->Update100("/m/a.mp3");
    // With one song the count is 1, which is also the index of the empty slot behind it.
    // SaveLast100 writes slots 0 to the count, which is why an empty line follows the song in the
    // file.
    EXPECT_EQ(G.Last100Count, 1);
    EXPECT_EQ(inSlots(G.Last100Files, 1), QStringList({"/m/a.mp3", ""}));
    history()->SaveLast100();
    EXPECT_EQ(readFile("Last100.lst"), "/m/a.mp3\r\n\r\n");
    EXPECT_EQ(readFile("Last100Def.lst"), "\r\n\r\n") << "the panel showed another file";

    // The text comes from the panel while it shows that file.
    host.panelShows = "/m/b.mp3";
    // Only the first and the third field go into the text: "Bee - Drones", without "Hive".
    host.panel = {"Bee", "Hive", "Drones"};
    history()->Update100("/m/b.mp3");
    host.panelShows = "/m/c.mp3";
    host.panel = {};
    history()->Update100("/m/c.mp3");
    EXPECT_EQ(inSlots(G.Last100Files, 3), QStringList({"/m/c.mp3", "/m/b.mp3", "/m/a.mp3", ""}));
    // An empty panel that shows the right file still gives the separator alone, " - ", while a
    // panel on another file gives an empty text, as for a.mp3.
    EXPECT_EQ(inSlots(G.Last100Texts, 3), QStringList({" - ", "Bee - Drones", "", ""}));

    // Already there: nothing moves.
    history()->Update100("/m/a.mp3");
    // A song that is already in the list is not moved to the top either; c.mp3 keeps slot 0.
    EXPECT_EQ(G.Last100Count, 3);
    EXPECT_EQ(G.Last100Files[0], "/m/c.mp3");

    // Full: the oldest drops to slot 100, the count stays 99.
    fresh();
    // Filled from the back, so that 0.mp3 is the oldest in slot 99 and 99.mp3 the newest in slot
    // 0.
    for (int i = 0; i < 100; ++i)
        G.Last100Files[size_t(99 - i)] = QString("/m/%1.mp3").arg(i);
    // A full list has 100 songs in slots 0 to 99 and no empty slot behind them, so here the count
    // is one less than the number of songs.
    G.Last100Count = 99;
    history()->Update100("/m/new.mp3");
    EXPECT_EQ(G.Last100Count, 99);
    EXPECT_EQ(G.Last100Files[0], "/m/new.mp3");
    // Slot 100 only catches what is pushed out; it is neither searched for duplicates nor saved.
    EXPECT_EQ(G.Last100Files[100], "/m/0.mp3");
    // It is no longer in slots 0 to 99: it may enter again.
    history()->Update100("/m/0.mp3");
    EXPECT_EQ(G.Last100Files[0], "/m/0.mp3");
    history()->SaveLast100();
    EXPECT_EQ(readFile("Last100.lst").count('\n'), 100);
}

TEST_F(HistoryTest, LoadingTheHistoryFiles)
{
    // After loading, the count is the number of lines less one: two lines give 1, whether the
    // second is a song or the empty slot, and a file of zero bytes gives -1. A missing or binary
    // file leaves the count at 0. Missing texts become empty ones. The encoding is settled line by
    // line: the \xe9 line is no valid UTF-8 and is read as Latin-1, while the next is read as
    // UTF-8.
    const struct {
        const char *name;
        QByteArray files, texts;   // "<none>": no file
        int count;
        QStringList wantFiles, wantTexts;
    } cases[] = {
        {"missing", "<none>", "<none>", 0, {""}, {""}},
        {"zero bytes", "", "", -1, {}, {}},
        {"two with the empty slot", "/a.mp3\r\n\r\n", "A - X\r\n\r\n", 1, {"/a.mp3", ""}, {"A - X", ""}},
        {"LF, no texts file", "/a.mp3\n/b.mp3\n", "<none>", 1, {"/a.mp3", "/b.mp3"}, {"", ""}},
        {"fewer texts", "/a.mp3\n/b.mp3\n/c.mp3\n", "T\n", 2, {"/a.mp3", "/b.mp3", "/c.mp3"}, {"T", "", ""}},
        {"Latin-1 line", "/m/caf\xe9.mp3\r\n/m/\xc3\xa9t\xc3\xa9.mp3\r\n", "<none>", 1, {"/m/café.mp3", "/m/été.mp3"}, {"", ""}},
        {"binary", QByteArray("/a\0\1", 4), "<none>", 0, {""}, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        QFile::remove(app.file("Last100.lst"));
        QFile::remove(app.file("Last100Def.lst"));
        if (c.files != "<none>")
            writeFile("Last100.lst", c.files);
        if (c.texts != "<none>")
            writeFile("Last100Def.lst", c.texts);
        history()->LoadLast100();
        EXPECT_EQ(G.Last100Count, c.count);
        EXPECT_EQ(inSlots(G.Last100Files, c.count), c.wantFiles);
        EXPECT_EQ(inSlots(G.Last100Texts, c.count), c.wantTexts);
    }

    // 10,000 lines: the first 100 are read.
    fresh();
    writeFile("Last100.lst", many(10000, "/m/").toUtf8());
    writeFile("Last100Def.lst", many(10000, "T").toUtf8());
    history()->LoadLast100();
    EXPECT_EQ(G.Last100Count, 99);
    EXPECT_EQ(G.Last100Files[99], "/m/99");
    EXPECT_EQ(G.Last100Texts[99], "T99");
    // Reading stops at slot 99 and leaves the spare slot alone.
    EXPECT_EQ(G.Last100Files[100], "");
    // Written back as 100 lines.
    history()->SaveLast100();
    EXPECT_EQ(readFile("Last100.lst"), many(100, "/m/").toUtf8());
}

TEST_F(HistoryTest, FavouritesAreAddedOnceAndKeptInTheirFiles)
{
    queue(2);
    // Counted from 0, so the song playing is the second one, song2.mp3, which is also the one the
    // panel shows.
    playing(1);
    host.panelShows = "/m/song2.mp3";
    host.panel = {"Two", "", "Duo"};
    history()->cmdFavourites_Click();
    history()->cmdFavourites_Click();
    EXPECT_EQ(messages, QStringList({"Favourites|Song added to favourites", "Favourites|Song already in favourites"}));
    EXPECT_EQ(G.FavCount, 1);
    // Favourites count from 1. Entry 0 is an unused empty string in both lists, so the lists are
    // one longer than FavCount; it is not written to the files.
    EXPECT_EQ(G.FavFiles, QStringList({"", "/m/song2.mp3"}));
    EXPECT_EQ(G.FavTexts, QStringList({"", "Two - Duo"}));
    history()->SaveFavs();
    EXPECT_EQ(readFile("Favs.lst"), "/m/song2.mp3\r\n");
    EXPECT_EQ(readFile("FavsDef.lst"), "Two - Duo\r\n");

    // None in this run: the files stay as they were.
    fresh();
    history()->SaveFavs();
    EXPECT_EQ(readFile("Favs.lst"), "/m/song2.mp3\r\n");

    // The file of paths decides the count: missing texts are filled up with empty ones and surplus
    // texts are dropped. Without a texts file FavTexts keeps only its entry 0 and is shorter than
    // FavFiles, so its length must be checked before it is indexed.
    const struct {
        const char *name;
        QByteArray files, texts;
        int count;
        QStringList wantFiles, wantTexts;
    } cases[] = {
        {"as written", "/a\r\n/b\r\n", "A\r\nB\r\n", 2, {"", "/a", "/b"}, {"", "A", "B"}},
        {"fewer texts", "/a\n/b\n/c\n", "A\n", 3, {"", "/a", "/b", "/c"}, {"", "A", "", ""}},
        {"more texts", "/a\n", "A\nB\nC\n", 1, {"", "/a"}, {"", "A"}},
        {"no texts file", "/a\n", "<none>", 1, {"", "/a"}, {""}},
        {"binary", QByteArray("\0\0", 2), "A\n", 0, {""}, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        writeFile("Favs.lst", c.files);
        // Favs.lst is overwritten in every case, but a case without texts would otherwise find
        // those of the case before.
        QFile::remove(app.file("FavsDef.lst"));
        if (c.texts != "<none>")
            writeFile("FavsDef.lst", c.texts);
        history()->LoadFavs();
        EXPECT_EQ(G.FavCount, c.count);
        EXPECT_EQ(G.FavFiles, c.wantFiles);
        EXPECT_EQ(G.FavTexts, c.wantTexts);
    }
}

TEST_F(HistoryTest, TheButtonsRefuseDuringAConversionOrWithoutFavourites)
{
    int opened = 0;
    G.flgConverting = -1;
    // Set to 1 beforehand to show that the history's button resets it even when it then refuses to
    // open.
    G.flgShowFavs = 1;
    open(false, [&](frmLast40 &) { ++opened; });
    EXPECT_EQ(G.flgShowFavs, 0);
    open(true, [&](frmLast40 &) { ++opened; });
    G.flgConverting = 0;
    open(true, [&](frmLast40 &) { ++opened; });
    // The conversion is checked for both buttons. The third message comes from the favourites'
    // button alone, once no conversion is running and the list is empty.
    EXPECT_EQ(messages, QStringList({"Last 40|Not available during conversion", "Favourites|Not available during conversion",
                                     "Favourites|No favourites added"}));
    EXPECT_EQ(opened, 0);
    // An empty history still opens, empty.
    open(false, [&](frmLast40 &w) {
        ++opened;
        EXPECT_EQ(w.lst100->count(), 0);
        EXPECT_EQ(w.windowTitle(), "Last 100 (only added if more than 50% of song is played)");
        EXPECT_EQ(w.Frame2->title(), "Last 100");
    });
    EXPECT_EQ(opened, 1);
}

TEST_F(HistoryTest, AddAndAddAllAppendToTheQueue)
{
    queue(1);
    // The panel shows no such file, so this song has no text and its row falls back to the file's
    // name.
    history()->Update100("/m/Album/one.mp3");
    host.panelShows = "/m/two.ogg";
    host.panel = {"Two", "", "Band"};
    history()->Update100("/m/two.ogg");
    history()->Update100("/m/three.flac");
    open(false, [&](frmLast40 &w) {
        // A name is the file's name less its last four characters, as the queue's titles.
        EXPECT_EQ(rows(w), QStringList({"three.", "Two - Band", "one"}));
        w.cmdAdd_Click();   // nothing selected
        // The one path is the song queued at the start: Add without a selection appends nothing.
        EXPECT_EQ(host.paths.size(), 1);
        select(w, 1);
        w.cmdAdd_Click();
        EXPECT_EQ(host.logOf("appendRow"), QStringList({"appendRow(/m/two.ogg|Two - Band)"}));
        host.log.clear();
        w.cmdAddAll_Click();
    });
    // two.ogg is appended a second time, so the queue takes duplicates. The order is that of the
    // rows, newest first.
    EXPECT_EQ(host.logOf("appendRow"), QStringList({"appendRow(/m/three.flac|three.)", "appendRow(/m/two.ogg|Two - Band)",
                                                     "appendRow(/m/Album/one.mp3|one)"}));
    // The queue had rows: its selection is left alone.
    EXPECT_TRUE(host.logOf("selectRow").isEmpty());

    // A full history: Add All takes every row, the oldest too.
    for (int i = 0; i < 100; ++i)
        history()->Update100(QString("/m/f%1.mp3").arg(i));
    // The count is 99 although there are 100 songs, since a full list has no empty slot. Add All
    // must therefore go on to slot 99, where f0, the oldest, is now.
    ASSERT_EQ(G.Last100Count, 99);
    host.log.clear();
    open(false, [&](frmLast40 &w) { w.cmdAddAll_Click(); });
    EXPECT_EQ(host.logOf("appendRow").size(), 100);
    EXPECT_EQ(host.logOf("appendRow").last(), "appendRow(/m/f0.mp3|f0)");
}

TEST_F(HistoryTest, OpeningOnAnEmptyQueueSelectsTheFirstSongAdded)
{
    G.FavCount = 2;
    G.FavFiles = QStringList({"", "/m/a.mp3", "/m/b.mp3"});
    G.FavTexts = QStringList({"", "A - X", ""});
    // Positions left over from an earlier queue; the first song added has to bring both back to 0.
    host.posn = host.lst = 5;
    open(true, [&](frmLast40 &w) {
        EXPECT_EQ(w.windowTitle(), "Favourites");
        EXPECT_EQ(w.Frame2->title(), "Favourites");
        EXPECT_EQ(rows(w), QStringList({"A - X", "b"}));
        // The second row is added first, so selecting the first song added is not the same as
        // selecting the first row of the window.
        select(w, 1);
        w.cmdAdd_Click();
        select(w, 0);
        w.cmdAdd_Click();
    });
    EXPECT_EQ(host.paths, QStringList({"/m/b.mp3", "/m/a.mp3"}));
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(host.posn, 0);
    EXPECT_EQ(host.lst, 0);
    // Only the first of the two Adds selects a song. The flag for an empty queue is cleared by
    // then, so the second just appends.
    EXPECT_EQ(host.log.filter("UpdateID").size(), 1);
    EXPECT_EQ(G.flgQueueWasEmpty, 0);
}

TEST_F(HistoryTest, ClearAsksAndDeletesThatListsFiles)
{
    for (const char *f : {"Last100.lst", "Last100Def.lst", "Favs.lst", "FavsDef.lst"})
        writeFile(f, "x\r\n");
    history()->Update100("/m/a.mp3");
    G.FavCount = 1;
    G.FavFiles = QStringList({"", "/m/f.mp3"});
    // No comes first because it must change nothing, and so leaves the list and the files for the
    // round with Yes.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        boxAnswer = answer;
        open(false, [&](frmLast40 &w) {
            w.cmdClear_Click();
            EXPECT_EQ(w.lst100->count(), answer == QMessageBox::Yes ? 0 : 1);
        });
        EXPECT_EQ(boxes.last(), "Last 100|Clear Last 100");
        EXPECT_EQ(QFile::exists(app.file("Last100.lst")), answer == QMessageBox::No);
        EXPECT_EQ(QFile::exists(app.file("Last100Def.lst")), answer == QMessageBox::No);
        EXPECT_EQ(G.Last100Count, answer == QMessageBox::No ? 1 : 0);
    }
    EXPECT_EQ(G.Last100Files[0], "");
    // Clearing the history must not touch the favourites' files.
    EXPECT_TRUE(QFile::exists(app.file("Favs.lst")));
    // The answer is still Yes from the last round of the loop.
    open(true, [&](frmLast40 &w) { w.cmdClear_Click(); });
    EXPECT_EQ(boxes.last(), "Favourites|Clear Favourites");
    EXPECT_EQ(G.FavCount, 0);
    EXPECT_FALSE(QFile::exists(app.file("Favs.lst")));
    EXPECT_FALSE(QFile::exists(app.file("FavsDef.lst")));
}

TEST_F(HistoryTest, ClearSelectedRemovesTheEntryTheRowShows)
{
    // The newest is on top, so the rows are c, b, a and row 1 is b.
    for (const char *s : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"})
        history()->Update100(s);
    open(false, [&](frmLast40 &w) {
        w.cmdClearSelected_Click();   // nothing selected
        EXPECT_EQ(G.Last100Count, 3);
        select(w, 1);
        // A song passes half-way while the window is open: the rows keep their songs.
        history()->Update100("/m/d.mp3");
        // The new song has pushed b from slot 1 to slot 2 while the window still shows it in row
        // 1. Removing by the row's number would take c; the entry has to be found by what the row
        // stood for when the list was filled.
        w.cmdClearSelected_Click();
        EXPECT_EQ(rows(w), QStringList({"d", "c", "a"}));
        EXPECT_TRUE(w.lst100->selectedItems().isEmpty());
        // The rows have been filled anew, now with d in them, so row 2 is a. Adding it shows that
        // rows and songs match again after the removal.
        select(w, 2);
        w.cmdAdd_Click();
    });
    EXPECT_EQ(inSlots(G.Last100Files, G.Last100Count), QStringList({"/m/d.mp3", "/m/c.mp3", "/m/a.mp3", ""}));
    EXPECT_EQ(host.logOf("appendRow"), QStringList({"appendRow(/m/a.mp3|a)"}));

    // The only favourite removed: an empty list, and its files go at shutdown.
    writeFile("Favs.lst", "/m/f.mp3\r\n");
    writeFile("FavsDef.lst", "F\r\n");
    history()->LoadFavs();
    ASSERT_EQ(G.FavCount, 1);
    open(true, [&](frmLast40 &w) {
        select(w, 0);
        w.cmdClearSelected_Click();
        EXPECT_EQ(w.lst100->count(), 0);
    });
    EXPECT_EQ(G.FavCount, 0);
    // Removing the entry changes only the list in memory; the files are dealt with when the
    // favourites are saved.
    EXPECT_TRUE(QFile::exists(app.file("Favs.lst")));
    // The list is empty here because it was loaded and then emptied, so saving deletes the files.
    // An empty list that was never filled in this run leaves them as they were.
    history()->SaveFavs();
    EXPECT_FALSE(QFile::exists(app.file("Favs.lst")));
    EXPECT_FALSE(QFile::exists(app.file("FavsDef.lst")));
}

TEST_F(HistoryTest, FavouritesThatCouldNotBeReadAreNeverDeleted)
{
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    const QByteArray binary("\0\1\2", 3);
    writeFile("Favs.lst", binary);
    history()->LoadFavs();
    EXPECT_EQ(G.FavCount, 0);
    // Added and removed again in this run.
    queue(1);
    playing(0);
    history()->cmdFavourites_Click();
    open(true, [&](frmLast40 &w) {
        select(w, 0);
        w.cmdClearSelected_Click();
    });
    // The count is 0 after a removal, just as when an emptied list has its files deleted. What
    // differs is that the file could not be read, and that has to outweigh the changes made since.
    history()->SaveFavs();
    EXPECT_EQ(readFile("Favs.lst"), binary);
}
