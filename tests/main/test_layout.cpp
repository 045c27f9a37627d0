/*
 * Checks how the main window shares out its space, first as bare arithmetic and then on real
 * widgets. The first two tests hand MainLayout an outer width and height in twips and read back
 * its fields, with no window involved. The fixture tests resize a real window and compare its
 * widgets, measured in pixels, with that layout at 15 twips to the pixel. A layout object keeps
 * some values from one layOut call to the next, so the order of calls matters in the second test.
 */
#include "ShellFixture.h"
#include "main/MainLayout.h"
#include <QTextEdit>
#include <QTreeWidget>

TEST(Layout, WorkedValues)
{
    struct Row {
        double W, H;
        bool wide;
        double title, shape, info, logo, controls, playPos, counter, time, bottom, qw, qh, ll, lw, lh, tw, th, cover,
            field, text;
    };
    // The sizes sit on both sides of the wide threshold: 12000 is 800 pixels, and 14595 is 973,
    // the first whole pixel above 14580. The bottom block starts 4730 above the outer height in
    // both rows: 9000 - 4730 = 4270 and 10950 - 4730 = 6220.
    const Row rows[] = {
        {12000, 9000, false, 5287, 7900, 7490, 12135, 375, 8175, 11745, 11805, 4270, 11885, 3100, 5327, 6553, 3085,
         6323, 2685, 9605, 2900, 1900},
        {14595, 10950, true, 7882, 10495, 10085, 11845, 922.5, 8722.5, 12292.5, 12352.5, 6220, 14480, 5050, 7922, 6553,
         5035, 6323, 4635, 12200, 5495, 4495},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.W);
        // A new object for each row, so nothing kept from the previous size can reach these
        // values.
        MainLayout L;
        L.layOut(r.W, r.H);
        EXPECT_EQ(L.wide, r.wide);
        EXPECT_EQ(L.logoVisible, r.wide);
        EXPECT_EQ(L.counterVisible, r.wide);
        EXPECT_DOUBLE_EQ(L.titleColumn, r.title);
        EXPECT_DOUBLE_EQ(L.shapePlayingWidth, r.shape);
        EXPECT_DOUBLE_EQ(L.playingInfoWidth, r.info);
        EXPECT_DOUBLE_EQ(L.logoLeft, r.logo);
        EXPECT_DOUBLE_EQ(L.controlsLeft, r.controls);
        EXPECT_DOUBLE_EQ(L.playPosLeft, r.playPos);
        EXPECT_DOUBLE_EQ(L.counterLeft, r.counter);
        EXPECT_DOUBLE_EQ(L.timeLeft, r.time);
        EXPECT_DOUBLE_EQ(L.bottomTop, r.bottom);
        EXPECT_DOUBLE_EQ(L.burnerTop, r.bottom + 60);
        EXPECT_DOUBLE_EQ(L.queueWidth, r.qw);
        EXPECT_DOUBLE_EQ(L.queueHeight, r.qh);
        EXPECT_DOUBLE_EQ(L.lyricsLeft, r.ll);
        EXPECT_DOUBLE_EQ(L.lyricsWidth, r.lw);
        EXPECT_DOUBLE_EQ(L.lyricsHeight, r.lh);
        EXPECT_DOUBLE_EQ(L.txtLyricsWidth, r.tw);
        EXPECT_DOUBLE_EQ(L.txtLyricsHeight, r.th);
        EXPECT_DOUBLE_EQ(L.coverLeft, r.cover);
        EXPECT_DOUBLE_EQ(L.fieldWidth, r.field);
        EXPECT_DOUBLE_EQ(L.fieldTextWidth, r.text);
    }
}

TEST(Layout, ThresholdNarrowingAndSmallWindows)
{
    MainLayout L;
    L.layOut(14580, 9000);
    EXPECT_FALSE(L.wide);
    L.layOut(14581, 9000);
    EXPECT_TRUE(L.wide);
    // Narrowing hides logo, counter and time; the favourites keep what they had.
    L.favsVisible = true;
    L.layOut(12000, 9000);
    EXPECT_FALSE(L.logoVisible);
    EXPECT_FALSE(L.timeVisible);
    EXPECT_TRUE(L.favsVisible);
    // The lyrics panel: 6553 wide, 120 from the right edge, at every width.
    for (double W : {9000.0, 12000.0, 16000.0, 25000.0}) {
        L.layOut(W, 9000);
        EXPECT_DOUBLE_EQ(L.lyricsWidth, 6553);
        EXPECT_DOUBLE_EQ(L.lyricsLeft + L.lyricsWidth, W - 120);
    }
    // Too low for the queue: it keeps its height while the bottom block follows the edge.
    L.layOut(12000, 9000);
    // The bottom block moves to 5000 - 4730 = 270. The queue is otherwise 1170 less than that
    // (4270 - 1170 = 3100), which would be negative here, so the height from the call before
    // stays.
    L.layOut(12000, 5000);
    EXPECT_DOUBLE_EQ(L.queueHeight, 3100);
    EXPECT_DOUBLE_EQ(L.bottomTop, 270);
    // Restoring gives the same layout as before.
    L.layOut(12000, 9000);
    MainLayout fresh;
    fresh.layOut(12000, 9000);
    EXPECT_DOUBLE_EQ(L.queueHeight, fresh.queueHeight);
    EXPECT_DOUBLE_EQ(L.controlsLeft, fresh.controlsLeft);
}

using WindowLayout = Shell;

TEST_F(WindowLayout, ControlsFollowTheWindow)
{
    make();
    for (auto [W, H] : {std::pair{14595, 10950}, {12000, 9000}}) {
        SCOPED_TRACE(W);
        w->setOuterSizeTwips(W, H);
        EXPECT_NEAR(w->outerWidthTwips(), W, 15);
        EXPECT_NEAR(w->outerHeightTwips(), H, 15);
        const MainLayout &L = w->layoutState();
        // Twips become whole pixels by rounding: a width of 11885 gives 792.33, so 792.
        EXPECT_EQ(w->lstvQueue->width(), qRound(L.queueWidth / 15));
        EXPECT_EQ(w->lstvQueue->height(), qRound(L.queueHeight / 15));
        EXPECT_EQ(w->PanelBottom->y(), qRound(L.bottomTop / 15));
        EXPECT_EQ(w->PanelLyrics->width(), qRound(6553 / 15.0));
        // isVisibleTo ignores whether the window itself is on screen, so only the logo's own state
        // counts.
        EXPECT_EQ(w->SivrantLogo->isVisibleTo(w.get()), W > 14580);
        // The bottom block ends at the bottom of the client area.
        EXPECT_NEAR(w->PanelBottom->y() + w->PanelBottom->height(), (H - MainLayout::FrameHeight) / 15.0, 2);
    }
}

TEST_F(WindowLayout, NothingIsCutAtTheSmallestSize)
{
    notFirstRun();
    start();
    w->setOuterSizeTwips(9000, 7500);   // smaller than the window allows
    EXPECT_NEAR(w->outerWidthTwips(), MainLayout::MinWidth, 15);
    EXPECT_NEAR(w->outerHeightTwips(), MainLayout::MinHeight, 15);
    // Every control shown lies whole inside the window.
    const QRect area = w->central->rect();
    QStringList cut;
    for (QWidget *c : w->central->findChildren<QWidget *>()) {
        if (!c->isVisible() || c->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            QByteArray(c->metaObject()->className()) == "QWidget")
            continue;   // hidden, a background strip stretched to the width, or a plain container
        // Nested controls have positions relative to their parents, so each is mapped to the
        // central widget before the comparison.
        const QRect r(c->mapTo(w->central, QPoint(0, 0)), c->size());
        if (!area.contains(r))
            cut << QString("%1 %2 %3").arg(c->metaObject()->className(), c->objectName(),
                                           QString::number(r.right()) + "," + QString::number(r.bottom()));
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    // The loop skips hidden controls, so a Start button that had vanished would pass it unnoticed.
    EXPECT_TRUE(w->btnStart->isVisible());
}
