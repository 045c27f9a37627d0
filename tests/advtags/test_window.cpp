// The window itself: its stored placement and columns, the folder it opens on, the
// wheel over the Advanced rows, what it writes when it closes, and cover-search mode.
#include "AdvTagsFixture.h"
#include "platform/Twips.h"
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// Opens the tag window on prepared settings and folders, then checks its geometry, columns, folder
// and scrolling, and reads back the settings it leaves. Stored sizes are in twips and Qt's are in
// pixels, at 15 twips to a pixel, so the expected values are converted throughout. Closing or
// destroying the window writes its state, which means a loop has to store its values again before
// each opening. Cover search uses the same window with another list and has its own test at the
// end.
QSize screenPx() { return QGuiApplication::primaryScreen()->geometry().size(); }

// A delta of 120 is one notch, and a negative one scrolls down. No pixel delta is given, so a
// handler has only the angle to go by.
void wheel(QWidget *target, int delta)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(AdvTags, FirstOpeningKeepsTheDesignAndListsTheDocumentsFolder)
{
    fx::writeFile(documents() + "/one.mp3", adv::mp3(3, fx::text(3, "TIT2", "One")));
    open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tagreve"));
    // 9945 and 9120 twips give 663 x 608 pixels.
    EXPECT_EQ(w->size(), QSize(9945 / 15, 9120 / 15));
    EXPECT_EQ(w->minimumSize(), QSize(568, 445));
    EXPECT_EQ(w->Text1->text(), documents());
    EXPECT_EQ(column(0), QStringList{"one.mp3"});
    EXPECT_EQ(w->ListView1->SortKey, 0);
    EXPECT_EQ(w->ListView1->SortOrder, 0);
    const QHeaderView *h = w->ListView1->header();
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(h->visualIndex(c), c);
        EXPECT_EQ(h->sectionSize(c), FileListModel::designWidthTwips(c) / 15);
    }
    EXPECT_EQ(h->sortIndicatorSection(), 0);
}

TEST_F(AdvTags, StoredPlacementIsKeptWithinTheScreen)
{
    // The screen in twips, the unit of the stored placement.
    const int screenW = screenPx().width() * 15, screenH = screenPx().height() * 15;
    struct Case {
        const char *key;
        QVariant value;
        int frmMain::Placement::*field;
        int expected;
    } cases[] = {
        {"Window/XSize", 100, &frmMain::Placement::XSize, 568 * 15},
        {"Window/YSize", 100, &frmMain::Placement::YSize, 445 * 15},
        {"Window/XSize", 999999, &frmMain::Placement::XSize, screenW},
        {"Window/YSize", 999999, &frmMain::Placement::YSize, screenH},
        {"Window/XSize", "abc", &frmMain::Placement::XSize, 9945},
        {"Window/XPos", -50, &frmMain::Placement::XPos, 0},
        {"Window/YPos", -50, &frmMain::Placement::YPos, 0},
        {"Window/XPos", 999999, &frmMain::Placement::XPos, screenW - 9945},   // the design width counts
        {"Window/YPos", 999999, &frmMain::Placement::YPos, screenH - 9120},
        {"Window/State", 1, &frmMain::Placement::State, 0},
        {"Window/State", 7, &frmMain::Placement::State, 0},
        {"Window/State", 2, &frmMain::Placement::State, 2},
    };
    for (const Case &c : cases) {
        // The previous pass wrote its placement when its window went, so the settings are emptied
        // to leave only this case's values.
        QSettings(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve")).clear();
        // Tells the two widths apart in the XPos case: the right limit is the screen less 9945,
        // not less 9000. The XSize cases overwrite this value on the next line.
        store(QStringLiteral("Window/XSize"), 9000);   // a stored width other than the design's
        store(QString::fromLatin1(c.key), c.value);
        open(music.path());
        EXPECT_EQ(w->EditorPlacement.*c.field, c.expected) << c.key << " = " << c.value.toString().toStdString();
        if (c.field == &frmMain::Placement::XSize)
            EXPECT_EQ(w->width(), c.expected / 15);
        if (c.field == &frmMain::Placement::State)
            EXPECT_EQ(bool(w->windowState() & Qt::WindowMaximized), c.expected == 2);
        w.reset();
        // States 1 and 7 are refused on reading, so 0 is what must be found here after the window
        // is gone.
        if (c.field == &frmMain::Placement::State)
            EXPECT_EQ(stored("Window/State"), QString::number(c.expected));   // the value read goes back
    }
}

TEST_F(AdvTags, StoredColumnsApplyAndBadWidthsAreMended)
{
    store("Columns/01", "0");      // too narrow: widened to 200 twips
    store("Columns/02", "abc");    // unreadable: the design width stays
    // The key is the place and the value the column, both counted from 1: place 2 shows column 3,
    // so logicalIndex(1) is 2 below. The width keys, in contrast, go by column wherever it stands.
    store("ColumnPos/02", 3);      // ... and the next stored position still applies
    store("ColumnPos/03", 2);
    store("Columns/04", 3000);
    store("Columns/SortKey", 9);
    store("Columns/SortOrder", 1);
    open(music.path());
    const QHeaderView *h = w->ListView1->header();
    // 200 twips are 13.3 pixels and 13 pixels would be only 195, so the two bounds leave 14
    // pixels, or 210 twips, as the one accepted width.
    EXPECT_GE(h->sectionSize(0) * 15, 200);
    EXPECT_LT(h->sectionSize(0) * 15, 215);
    EXPECT_EQ(h->sectionSize(1), 2500 / 15);
    EXPECT_EQ(h->logicalIndex(1), 2);
    EXPECT_EQ(h->logicalIndex(2), 1);
    EXPECT_EQ(h->sectionSize(3), 200);
    EXPECT_EQ(w->ListView1->SortKey, 9);
    EXPECT_EQ(w->ListView1->SortOrder, 1);
    EXPECT_EQ(h->sortIndicatorSection(), 9);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);

    w.reset();
    // The eleven columns are numbered 0 to 10 here, so 11 is the first key out of range.
    store("Columns/SortKey", 11);  // refused values read as 0
    store("Columns/SortOrder", "x");
    open(music.path());
    EXPECT_EQ(w->ListView1->SortKey, 0);
    EXPECT_EQ(w->ListView1->SortOrder, 0);
}

TEST_F(AdvTags, ClosingWritesPlacementColumnsAndFolder)
{
    file("a.mp3", adv::mp3(3, {}));
    open(music.path());
    w->ListView1->header()->moveSection(4, 0);   // Genre first
    w->ListView1->header()->resizeSection(1, 150);
    // The function counts columns from 1 and the stored key from 0, so 3 is saved as 2.
    SortListViewByColumn(w->ListView1, 3);
    w->close();
    // close() only hides the window, so its placement can still be read and compared.
    EXPECT_EQ(stored("Window/XSize"), QString::number(w->EditorPlacement.XSize));
    EXPECT_EQ(stored("Columns/SortKey"), QStringLiteral("2"));
    EXPECT_EQ(stored("Columns/SortOrder"), QStringLiteral("0"));
    // Place 1 now holds the fifth column, and the former first column has moved to place 2. The
    // 150 pixels of the second column are stored as 150 * 15 = 2250.
    EXPECT_EQ(stored("ColumnPos/01"), QStringLiteral("5"));
    EXPECT_EQ(stored("ColumnPos/02"), QStringLiteral("1"));
    EXPECT_EQ(stored("Columns/02"), QStringLiteral("2250"));
    EXPECT_EQ(stored("MP3s/Directory"), music.path());

    // Reopened, the window shows the same.
    w.reset();
    open();
    EXPECT_EQ(w->ListView1->header()->logicalIndex(0), 4);
    EXPECT_EQ(w->ListView1->header()->sectionSize(1), 150);
    EXPECT_EQ(w->Text1->text(), music.path());
}

TEST_F(AdvTags, AFolderWithoutFilesOrGoneOpensTheDocumentsFolder)
{
    TestDir empty;
    QDir(empty.path()).mkdir("sub");           // folders do not count as files
    struct Case {
        QString stored;
        QString shown;
    } cases[] = {
        {empty.path(), documents()},
        {music.file("gone"), documents()},
        {QString(), documents()},
        {music.path() + "/", music.path()},    // a trailing separator goes
    };
    // This file is what lets the case with the trailing separator keep its folder: a file that is
    // not a track still counts as a file.
    file("x.txt", "not a track");
    for (const Case &c : cases) {
        store("MP3s/Directory", c.stored);
        open();
        EXPECT_EQ(w->Text1->text(), c.shown) << c.stored.toStdString();
        w.reset();
    }
    open();
    w->LoadFolder("/");
    settle();
    EXPECT_EQ(w->ListedFolder, QStringLiteral("/"));   // the root stays the root
    w->Text1->setText("/");
    // Row -1 is no row, so the answer is an empty path and not the folder itself.
    EXPECT_EQ(w->rowPath(-1), QString());
}

TEST_F(AdvTags, TheWheelMovesTheAdvancedRowsOneRowANotch)
{
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    open(music.path());
    w->show();
    w->TabStrip1->setCurrentIndex(1);
    QScrollBar *bar = w->VScroll1;
    ASSERT_EQ(bar->maximum(), 20);
    wheel(w->txtComposer, -120);
    EXPECT_EQ(bar->value(), 1);
    wheel(w->cmbKey, -360);                    // one notch at a time, three notches
    EXPECT_EQ(bar->value(), 4);
    wheel(w->Frame3, 120);
    EXPECT_EQ(bar->value(), 3);
    // Half notches add up: -60 twice makes one step, from 3 to 4. Rounding each event on its own
    // would move two rows or none.
    wheel(w->txtEncodedBy, -60);               // half a notch waits for the other half
    EXPECT_EQ(bar->value(), 3);
    wheel(w->txtEncodedBy, -60);
    EXPECT_EQ(bar->value(), 4);
    wheel(w->txtTitle, -120);                  // the Basic panel, the list: not these rows
    wheel(w->ListView1->viewport(), -120);
    EXPECT_EQ(bar->value(), 4);
    bar->setValue(bar->maximum());
    wheel(w->txtBPM, -120);                    // at the end nothing more
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(w->cmbKey->currentText(), QString());   // the combo's value is not turned
}

TEST_F(AdvTags, CoverSearchListsTheOpenersTracks)
{
    // The twelve tracks replace the folder's contents: a.mp3 is in the folder, yet only 12 rows
    // are listed.
    coverSearch(12, QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("Track %1"));
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    store("Columns/SortKey", 1);
    store("Columns/SortOrder", 1);
    open(music.path());
    ASSERT_EQ(rows()->rowCount(), 12);
    EXPECT_EQ(column(0).first(), QStringLiteral("Track 12"));   // sorted once by the stored column
    for (int c : {5, 6, 7})
        EXPECT_EQ(column(c), QStringList(12, QStringLiteral("0")));
    EXPECT_EQ(column(2), QStringList(12, QStringLiteral("Artist")));
    EXPECT_TRUE(w->Frame1->isHidden());
    EXPECT_TRUE(w->Text1->isHidden());
    EXPECT_FALSE(w->cmdGetit->isHidden());
    EXPECT_EQ(w->Command1->text(), QStringLiteral("Close"));

    const QStringList before = column(0);
    w->ListView1_ColumnClick(1);                // no sorting in a cover search
    EXPECT_EQ(column(0), before);
    EXPECT_EQ(w->ListView1->header()->sortIndicatorSection(), 1);
    // An arbitrary marker: if the click loaded anything that set this value, 42 would be gone.
    G.LookupDuration = 42;
    w->ListView1->selectRow(3);
    w->ListView1_ItemClick();                   // a click loads nothing
    settle();
    EXPECT_EQ(G.LookupDuration, 42);
    EXPECT_EQ(w->txtTitle->text(), QString());

    w->show();
    w->Command1->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored("MP3s/Directory"), music.path());   // the folder read at load goes back
}
