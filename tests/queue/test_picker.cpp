// The file picker: type and size filters, the folder search, the WMA marker.
#include "QueueFixture.h"
#include "queue/FolderList.h"
#include "queue/frmSelectFiles.h"
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include "common/SlowFiles.h"
#include "platform/FileNames.h"
#include "widgets/PictureButton.h"
#include <QTest>
#include <unistd.h>

namespace {

std::array<bool, 27> allTicked()
{
    std::array<bool, 27> t{};
    t.fill(true);
    return t;
}

} // namespace

TEST(PickerPattern, BuiltFromTheTickedBoxes)
{
    auto t = allTicked();
    const QString all = frmSelectFiles::buildPattern(t);
    EXPECT_TRUE(all.startsWith("*.MP1;*.MP2;*.MP3;*.WMA"));
    EXPECT_TRUE(all.contains(";*.MOD;*.AIF;*.AIFF;*.WMV"));
    EXPECT_TRUE(all.endsWith(";*.MTM;*.MO3"));
    EXPECT_EQ(all.count(';'), 27);
    t[0] = false;
    EXPECT_TRUE(frmSelectFiles::buildPattern(t).startsWith(";*.MP2"));
    t.fill(false);
    EXPECT_EQ(frmSelectFiles::buildPattern(t), "");
}

TEST(PickerPattern, ExtensionTestComparesRealExtensions)
{
    const QSet<QString> exts = frmSelectFiles::patternExtensions(frmSelectFiles::buildPattern(allTicked()));
    struct Case {
        const char *name;
        bool passes;
    } cases[] = {
        {"a.mp3", true},  {"A.Mp3", true},   {"tune.it", true}, {"x.aif", true},  {"x.aiff", true},
        {"x.mp+", true},  {"x.mpeg", true},  {"x.p3x", false},  {"x.mp3x", false}, {"mp3", false},
        {"x.m", false},   {"x.it.txt", false}, {"x.", false},   {"x.MP", false},   {"x.PEG", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frmSelectFiles::passesExtensionTest(c.name, exts), c.passes) << c.name;
}

TEST(PickerWma, MarkerCases)
{
    TestDir dir;
    const QByteArray marker("D\0R\0M\0&\0P", 9);
    auto make = [&dir](const char *name, qint64 size, qint64 at, const QByteArray &what) {
        QByteArray bytes(size, 'x');
        if (at >= 0)
            bytes.replace(at, what.size(), what);
        QFile f(dir.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.file(name);
    };
    struct Case {
        const char *name;
        qint64 size, at;
        QByteArray what;
        int expected;
    } cases[] = {
        {"tail.wma", 100000, 100000 - 500, marker, 1},
        {"short.wma", 300, 100, marker, 1},                  // shorter than one block
        {"first-block.wma", 100000, 10, marker, 1},
        {"straddle.wma", 100000, 1900 - 4, marker, 1},       // across the first block border
        {"straddle-big.wma", 3 << 20, (1 << 20) - 3, marker, 1},
        {"clean.wma", 100000, -1, {}, 0},
        {"almost.wma", 5000, 100, QByteArray("D\0R\0M\0&\0Q", 9), 0},
        {"empty.wma", 0, -1, {}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frmSelectFiles::CheckWMA(make(c.name, c.size, c.at, c.what)), c.expected) << c.name;
    EXPECT_EQ(frmSelectFiles::CheckWMA(dir.file("missing.wma")), 0);
}

class PickerFixture : public QueueFixture {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        picker = queue->picker();
    }
    // Shows the picker (its activation runs) with the folder as the last input folder.
    void open(const QString &folder)
    {
        G.LastInputFolder = folder;
        modal = [this](QDialog *d) {
            if (d == picker && script)
                script();
            return d->result();
        };
        platform::execModal(picker);
    }
    QStringList found() const { return picker->foundNames(); }
    // An M3U play list of the files.
    QString playList(const QString &relative, const QStringList &paths)
    {
        const QString list = files.file(relative);
        QFile f(list);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#EXTM3U\n" + paths.join('\n') + "\n").toUtf8());
        return list;
    }
    frmSelectFiles *picker = nullptr;
    std::function<void()> script;
};

TEST_F(PickerFixture, TypeFilterListsMatchingFiles)
{
    for (const char *n : {"b.wav", "a.mp3", "C.MP3", "d.p3x", "e.txt", "f.flac", "g.aiff"})
        makeFile(QString("m/") + n);
    QDir().mkpath(files.file("m/sub.mp3"));
    G.FileTypeFilter.fill(1);
    open(files.file("m"));
    ASSERT_EQ(found(), (QStringList{"a.mp3", "b.wav", "C.MP3", "f.flac", "g.aiff"}));
    EXPECT_EQ(picker->foundPaths()[0], files.file("m/a.mp3"));

    picker->chkFilter[2]->click(); // MP3 off
    EXPECT_EQ(found(), (QStringList{"b.wav", "f.flac", "g.aiff"}));
    for (QCheckBox *c : picker->chkFilter)
        c->setChecked(false);
    picker->SetFilter();
    EXPECT_TRUE(found().isEmpty());
    picker->Cancel();
    EXPECT_EQ(G.FileTypeFilter[4], 0);
    EXPECT_EQ(G.LastInputFolder, files.file("m"));
}

TEST_F(PickerFixture, DoneAppliesTheSizeFilter)
{
    makeFile("s/exact.mp3", 1048576);
    makeFile("s/short.mp3", 1048575);
    makeFile("s/one.mp3", 1);
    makeFile("s/empty.mp3", 0);
    const QString gone = makeFile("s/gone.mp3", 5000000);
    open(files.file("s"));
    picker->AddAll();
    ASSERT_EQ(picker->selectedNames().size(), 5);
    QFile::remove(gone);

    G.IgnoreIndex = 2; // 1 MB
    picker->cboIgnore->setCurrentIndex(2);
    queue->AddOne("/old.mp3", "old.mp3");
    queue->PlayPosn = 4;
    picker->Done();
    ASSERT_EQ(queue->lstQueue(), QStringList{"exact.mp3"});
    EXPECT_EQ(queue->selectedRow(), 0);
    EXPECT_EQ(queue->PlayPosn, 0);
    ASSERT_NE(view->topLevelItem(0), nullptr);
    EXPECT_EQ(view->topLevelItem(0)->text(3), "01.00 MB");

    picker->cboIgnore->setCurrentIndex(0); // Off: only empty and vanished files stay out
    picker->Done();
    EXPECT_EQ(queue->lstQueue(), (QStringList{"exact.mp3", "one.mp3", "short.mp3"}));
    EXPECT_EQ(picker->selectedNames().size(), 5); // the selection keeps them all

    picker->RemoveAll();
    picker->Done(); // an empty selection empties the queue
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(queue->selectedRow(), -1);
}

TEST_F(PickerFixture, AddAllOncePerFolderAndAddSelected)
{
    makeFile("t/a.mp3");
    makeFile("t/b.mp3");
    makeFile("u/c.mp3");
    open(files.file("t"));
    picker->AddAll();
    picker->AddAll();
    EXPECT_EQ(picker->selectedNames(), (QStringList{"a.mp3", "b.mp3"}));
    picker->Dir1->setPath(files.file("u"));
    picker->Dir1->setPath(files.file("t"));
    picker->AddAll();
    EXPECT_EQ(picker->selectedNames().size(), 4);

    picker->List3->clearSelection();
    picker->AddSelected();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Add Selected");
    picker->List3->setCurrentRow(1);
    picker->AddSelected();
    picker->AddSelected();
    EXPECT_EQ(picker->selectedNames().mid(4), (QStringList{"b.mp3", "b.mp3"}));

    picker->List1->setCurrentRow(0);
    picker->RemoveSelected();
    EXPECT_EQ(picker->selectedNames().size(), 5);
    EXPECT_EQ(picker->selectedPaths().size(), 5);
}

TEST_F(PickerFixture, ProtectedWmaIsRefused)
{
    makeFile("w/clean.wma", 4000);
    const QString locked = makeFile("w/locked.wma", 4000);
    {
        QFile f(locked);
        f.open(QIODevice::ReadWrite);
        f.seek(2000);
        f.write(QByteArray("D\0R\0M\0&\0P", 9));
    }
    int notices = 0;
    frmSelectFiles::onProtectedNotice = [&](QWidget *) { ++notices; };
    open(files.file("w"));
    picker->AddAll();
    EXPECT_EQ(picker->selectedNames(), QStringList{"clean.wma"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Some protected WMA files could not be added");
    picker->List3->setCurrentRow(1);
    picker->AddSelected();
    EXPECT_EQ(boxes.back().text, "Cannot add file - Protected WMA");
    EXPECT_EQ(notices, 2);
    frmSelectFiles::onProtectedNotice = {};
}

TEST_F(PickerFixture, DoneCanBeStoppedAndLocksTheWindow)
{
    for (int i = 0; i < 10; ++i)
        makeFile(QString("d/f%1.mp3").arg(i));
    G.IgnoreIndex = 0;
    open(files.file("d"));
    picker->AddAll();
    int passes = 0;
    bool lockedDuringLoop = false;
    picker->onYield = [&] {
        lockedDuringLoop = !picker->cmdAddAll->isEnabled() && !picker->cmdDone->isEnabled() &&
                           picker->cmdAbort->isEnabled();
        if (++passes == 4)
            picker->cmdAbort->click(); // read at the next pass
    };
    picker->Done();
    picker->onYield = {};
    EXPECT_TRUE(lockedDuringLoop);
    EXPECT_EQ(queue->count(), 3);
    EXPECT_TRUE(picker->cmdAddAll->isEnabled());
    EXPECT_FALSE(picker->flgStopAdding);
}

// Done on a share that answers slowly, stopped with Stop or Escape: the adding of
// files ends there, and every row the queue held stays with the texts it showed,
// whether the stop came while the queued rows were gone through or while a file's
// length was still being read (on a worker, given up by the stop).
TEST_F(PickerFixture, AStopEndsTheAddingAndEveryQueuedRowStays)
{
    QStringList queued;
    for (int i = 0; i < 4; ++i)
        queued << makeFile(QString("q/%1.mp3").arg(i));
    for (int i = 0; i < 4; ++i)
        makeFile(QString("new/f%1.mp3").arg(i));
    const QStringList ownTitles = {"0.mp3", "", "2.mp3", ""};   // a title of its own, or one made from the name
    const QStringList queuedTitles = {"0.mp3", "1", "2.mp3", "3"};
    auto press = [this](bool escape) {
        if (escape)
            QTest::keyClick(picker, Qt::Key_Escape);
        else
            picker->cmdAbort->click();
    };
    struct Case {
        const char *what;
        bool escape;
        int heldFromPass;   // 0: pressed at the second pass, among the queued rows
        QStringList added;  // the files of the folder that reach the queue
    };
    const Case cases[] = {
        {"Stop among the queued rows", false, 0, {}},
        {"Escape among the queued rows", true, 0, {}},
        {"Stop while the second file's read waits", false, 6, {"f0.mp3"}},
        {"Escape while the second file's read waits", true, 6, {"f0.mp3"}},
    };
    const int threadsBefore = slowfiles::workerThreads();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        queue->ClearAll();
        for (int i = 0; i < queued.size(); ++i)
            queue->AddOne(queued[i], platform::displayName(queued[i]), ownTitles[i]);
        ASSERT_EQ(titles(), queuedTitles);
        G.IgnoreIndex = 0;
        open(files.file("new"));
        for (int row = 0; row < 4; ++row) {
            picker->List3->setCurrentRow(row);
            picker->AddSelected();
        }
        ASSERT_EQ(picker->selectedNames().size(), 8);

        slowfiles::HeldWork release;
        int passes = 0;
        bool held = false;
        picker->onYield = [&] {
            ++passes;
            if (c.heldFromPass == 0 && passes == 2)
                press(c.escape);
            if (c.heldFromPass != 0 && passes == c.heldFromPass) {
                platform::Worker::holdWork(true);   // this file's length never comes
                held = true;
            }
        };
        if (c.heldFromPass == 0)
            picker->Done();
        else
            EXPECT_TRUE(slowfiles::pressOnceAWorkerRuns([this] { picker->Done(); }, [&] { press(c.escape); },
                                                        [&] { return held; }));
        picker->onYield = {};
        platform::Worker::holdWork(false);

        QStringList expected = queued;
        for (const QString &name : c.added)
            expected << files.file("new/" + name);
        EXPECT_EQ(queue->lstFullFileName(), expected);
        QStringList expectedTitles = queuedTitles;
        for (const QString &name : c.added)
            expectedTitles << platform::withoutExtension(name);
        EXPECT_EQ(titles(), expectedTitles);
        EXPECT_EQ(header(), ConversionQueue::headerText(int(expected.size())));
        expectInStep();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_FALSE(picker->flgStopAdding);
        EXPECT_TRUE(picker->cmdDone->isEnabled());
        // A read given up by the stop ends its thread.
        EXPECT_TRUE(slowfiles::workerThreadsBackTo(threadsBefore));
    }
}

TEST_F(PickerFixture, FolderSearchOrderAndLinks)
{
    // A with subfolders B and C; C holds D; a link inside D points back to A.
    makeFile("A/a.mp3");
    makeFile("A/B/b.mp3");
    makeFile("A/C/c.mp3");
    makeFile("A/C/D/d1.mp3");
    makeFile("A/C/D/d2.wav");
    ASSERT_EQ(::symlink(files.file("A").toUtf8().constData(), files.file("A/C/D/loop").toUtf8().constData()), 0);
    open(files.file("A"));
    picker->SearchClicked();
    ASSERT_EQ(found(), (QStringList{"d1.mp3", "d2.wav", "c.mp3", "b.mp3", "a.mp3"}));
    EXPECT_EQ(picker->foundPaths()[0], files.file("A/C/D/d1.mp3"));
    EXPECT_EQ(picker->Dir1->path(), files.file("A"));
    EXPECT_FALSE(picker->flgSearching);
    EXPECT_FALSE(picker->flgSearchAll);
}

TEST_F(PickerFixture, FolderSearchStopsAndRefusesRoot)
{
    for (const char *f : {"S/x/1.mp3", "S/y/2.mp3", "S/z/3.mp3", "S/0.mp3"})
        makeFile(f);
    open(files.file("S"));
    int folders = 0;
    picker->onYield = [&] {
        if (++folders == 2)
            picker->SearchClicked(); // pressed again while searching: stop
    };
    picker->SearchClicked();
    picker->onYield = {};
    EXPECT_EQ(folders, 2); // no further folder entered
    EXPECT_TRUE(found().isEmpty());
    EXPECT_FALSE(picker->flgSearching);
    EXPECT_TRUE(picker->cmdDone->isEnabled());

    picker->Dir1->setPath("/");
    picker->SearchClicked();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "Search");
    EXPECT_EQ(boxes.back().text, "Select a start folder");
}

TEST_F(PickerFixture, AFolderThatCannotBeReadIsPassedOver)
{
    // The search has listed R's folders when "locked" is replaced by a plain
    // file: reading it then fails for any user, root included. The search goes
    // on with the next folder and with R's own files.
    makeFile("R/0.mp3");
    makeFile("R/a/1.mp3");
    makeFile("R/locked/2.mp3");
    open(files.file("R"));
    int yields = 0;
    picker->onYield = [&] {
        if (++yields == 2) {   // entering "locked", the first folder searched
            QDir(files.file("R/locked")).removeRecursively();
            makeFile("R/locked");
        }
    };
    picker->SearchClicked();
    picker->onYield = {};
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(found(), (QStringList{"1.mp3", "0.mp3"}));
    EXPECT_FALSE(picker->Dir1->setPath(files.file("R/locked")));
}

TEST_F(PickerFixture, TitleBarCloseUnloadsWithoutStoring)
{
    makeFile("c/a.mp3");
    open(files.file("c"));
    picker->AddAll();
    G.LastInputFolder = "/elsewhere";
    picker->show();
    picker->close(); // the title-bar close
    EXPECT_EQ(G.LastInputFolder, "/elsewhere");
    EXPECT_TRUE(picker->selectedNames().isEmpty());
}

// Done replaces the queue with the picker's list: each showing must start from
// the rows the queue holds then, whichever way they got there, or Done brings an
// old list back and the rows added since are lost.
TEST_F(PickerFixture, EachShowingStartsFromWhatTheQueueHoldsNow)
{
    makeFile("p/a.mp3");
    makeFile("p/b.mp3");
    const QString c = makeFile("l/c.mp3"), d = makeFile("l/d.mp3");
    const QString list = playList("l/list.m3u", {c, d});
    struct Way {
        const char *name;
        std::function<void()> change;
        QStringList rows; // the queue's names after the change
    };
    const Way ways[] = {
        {"a play list", [&] { fileAnswers = {{list}}; queue->mnuLoadPlayList(); }, {"c.mp3", "d.mp3"}},
        {"a dropped file", [&] { queue->AddOne(c, "c.mp3"); }, {"a.mp3", "b.mp3", "c.mp3"}},
        {"a removed row", [&] { queue->selectItem(0); queue->RemoveSelected(); }, {"b.mp3"}},
        {"Clear", [&] { queue->ClearAll(); }, {}},
        {"the hidden Clear Queue", [&] { queue->cmdClearQueue(); }, {}},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        queue->ClearAll();
        G.IgnoreIndex = 0;
        open(files.file("p"));
        EXPECT_TRUE(picker->selectedNames().isEmpty());
        picker->RemoveAll(); // Add All again in the same folder
        picker->AddAll();
        picker->Done();
        ASSERT_EQ(queue->lstQueue(), (QStringList{"a.mp3", "b.mp3"}));

        way.change();
        ASSERT_EQ(queue->lstQueue(), way.rows);
        const QStringList paths = queue->lstFullFileName();
        // Shown and left with Done: the queue is as it was.
        script = [this] { picker->Done(); };
        open(files.file("p"));
        script = {};
        EXPECT_EQ(picker->selectedNames(), way.rows);
        EXPECT_EQ(picker->selectedPaths(), paths);
        EXPECT_EQ(picker->List1->count(), way.rows.size());
        EXPECT_EQ(queue->lstQueue(), way.rows);
        EXPECT_EQ(queue->lstFullFileName(), paths);
        expectInStep();
    }
}

// A file added in the picker and then given up with Cancel does not come back at
// the next showing: the list is the queue's again.
TEST_F(PickerFixture, CancelLeavesTheQueueAndItsListAsTheyWere)
{
    const QString a = makeFile("q/a.mp3");
    makeFile("q/b.mp3");
    queue->AddOne(a, "a.mp3");
    open(files.file("q"));
    ASSERT_EQ(picker->selectedNames(), QStringList{"a.mp3"});
    picker->List3->setCurrentRow(1);
    picker->AddSelected();
    picker->Cancel();
    EXPECT_EQ(queue->lstQueue(), QStringList{"a.mp3"});
    open(files.file("q"));
    EXPECT_EQ(picker->selectedNames(), QStringList{"a.mp3"});
}

// The size box narrows the files found in a folder; rows the queue held when the
// picker was shown stay whatever their size, with the texts they showed, and the
// header counts the rows that are there.
TEST_F(PickerFixture, DoneKeepsTheQueuedRowsWhateverTheirSize)
{
    const QString a = makeFile("q/a.mp3", 1000), b = makeFile("q/b.wav", 2000);
    makeFile("f/big.mp3", 2 << 20);
    makeFile("f/small.mp3", 1000);
    const QString list = playList("q/list.m3u", {a, b});
    struct Way {
        const char *name;
        std::function<void()> queueRows;
        QStringList titles;   // as the rows show them
    };
    const Way ways[] = {
        {"the command line", [&] { queue->AddOne(a, "a.mp3"); queue->AddOne(b, "b.wav"); }, {"a", "b"}},
        {"the player, with titles of their own",
         [&] { queue->AddOne(a, "a.mp3", "a.mp3"); queue->AddOne(b, "b.wav", "b.wav"); }, {"a.mp3", "b.wav"}},
        {"a play list", [&] { fileAnswers = {{list}}; queue->mnuLoadPlayList(); }, {"a", "b"}},
        {"an earlier Add with the size box off",
         [&] {
             G.IgnoreIndex = 0;
             open(files.file("q"));
             picker->RemoveAll();
             picker->AddAll();
             picker->Done();
         },
         {"a", "b"}},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        queue->ClearAll();
        way.queueRows();
        ASSERT_EQ(queue->lstFullFileName(), (QStringList{a, b}));
        view->headerItem()->setText(1, "Title    ( 9 Songs )");   // whatever it said before
        G.IgnoreIndex = 2;   // 1 MB

        // Shown and left with Done: nothing goes.
        script = [this] { picker->Done(); };
        open(files.file("f"));
        EXPECT_EQ(queue->lstFullFileName(), (QStringList{a, b}));
        EXPECT_EQ(titles(), way.titles);
        EXPECT_EQ(header(), "Title    ( 2 Songs )");

        // Files added from a folder are narrowed by the box; the queued rows stay.
        script = [this] {
            for (int row : {0, 1}) {   // big.mp3, small.mp3
                picker->List3->setCurrentRow(row);
                picker->AddSelected();
            }
            picker->Done();
        };
        open(files.file("f"));
        EXPECT_EQ(queue->lstQueue(), (QStringList{"a.mp3", "b.wav", "big.mp3"}));
        EXPECT_EQ(titles(), way.titles + QStringList{"big"});
        EXPECT_EQ(header(), "Title    ( 3 Songs )");
        expectInStep();
        script = {};
    }

    // A row removed in the picker goes, and an empty queue says so.
    open(files.file("f"));
    picker->RemoveAll();
    picker->Done();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(header(), "Title    ( 0 Songs )");
}
