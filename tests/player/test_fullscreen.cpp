// The full-screen lyrics window: what the main window puts in, its size and bold
// buttons with the settings they keep, the scroll step of the position timer, play
// and close.
#include "core/Globals.h"
#include "player/frmLyricsFullScreen.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The fixture owns one window at a time. Whatever a test needs to carry from one window to the
// next has to go through G.
struct FullScreen : ::testing::Test {
    std::unique_ptr<frmLyricsFullScreen> w;
    QString lyrics;

    void SetUp() override
    {
        G = ProgramValues();
        // Eighty lines are more than the box can show at the size the scroll test gives it, so
        // there is something to scroll.
        for (int i = 1; i <= 80; ++i)
            lyrics += QStringLiteral("Line %1 of the song\n").arg(i);
    }
    frmLyricsFullScreen *open()
    {
        // The old window is destroyed here once the new one is built, so pointers into it must not
        // be used after another open().
        w = std::make_unique<frmLyricsFullScreen>();
        w->showLyrics(lyrics, "Morning Light - The Paper Boats", QImage());
        return w.get();
    }
    // The font every character is shown in: the box's, unless one has its own.
    QFont whole() const
    {
        // A size or weight set on single characters would win over the box's font, so each
        // fragment is looked at before the default font is trusted to be what is seen.
        for (QTextBlock b = w->txtLyrics->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                // The font returned here has size 1, which none of the tests expect, so a text
                // with fonts of its own fails their size checks.
                if (f.hasProperty(QTextFormat::FontPointSize) || f.hasProperty(QTextFormat::FontWeight))
                    return QFont(QStringLiteral("mixed"), 1);
            }
        return w->txtLyrics->document()->defaultFont();
    }
};

TEST_F(FullScreen, ShowsTheLyricsCentredInTheStoredSizeBoldAndNavy)
{
    struct Case {
        int16_t size, bold;
    };
    for (const Case &c : {Case{12, 0}, Case{20, 1}}) {
        G.BigLyricsSize = c.size;
        G.flgBigLyricsBold = c.bold;
        open();
        EXPECT_EQ(w->txtLyrics->toPlainText(), lyrics);
        EXPECT_EQ(whole().pointSizeF(), c.size);
        EXPECT_EQ(whole().bold(), c.bold != 0);
        // The window is not shown in this test, and Qt polishes a widget only before it is first
        // shown. Without this call, colours that come from a style sheet would not be in the
        // palette yet.
        w->txtLyrics->ensurePolished();
        EXPECT_EQ(w->txtLyrics->palette().color(QPalette::Text), QColor(0, 0, 128));
        // Centred: no block has an alignment of its own, the box centres them all.
        for (QTextBlock b = w->txtLyrics->document()->begin(); b.isValid(); b = b.next())
            ASSERT_FALSE(b.blockFormat().hasProperty(QTextFormat::BlockAlignment));
        EXPECT_EQ(w->txtLyrics->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
        // The caret stays at the start, so that a long text opens at its first line.
        EXPECT_EQ(w->txtLyrics->textCursor().position(), 0);
        EXPECT_EQ(w->lblSongInfo->text(), "Morning Light - The Paper Boats");
        // The size buttons start from the size shown.
        EXPECT_EQ(w->BigTextSize, c.size);
    }
}

TEST_F(FullScreen, SizeButtonsStepByFourBetweenEightAndTwentyFourAndKeepTheSize)
{
    struct Case {
        int16_t start;
        bool up;
        QList<int> sizes;
    };
    // The last step is cut to the limit and not left out: 14 goes up to 18 and 22 and then to 24,
    // not 26; downwards it goes to 10 and then 8, not 6. A further click at the limit changes
    // nothing.
    const Case cases[] = {
        {12, true, {16, 20, 24, 24}},
        {14, true, {18, 22, 24}},
        {12, false, {8, 8}},
        {14, false, {10, 8}},
    };
    for (const Case &c : cases) {
        G.BigLyricsSize = c.start;
        open();
        QList<int> seen;
        for (int i = 0; i < c.sizes.size(); ++i) {
            // Despite its name, cmdForward is the button that makes the text smaller.
            QTest::mouseClick(c.up ? w->cmdTextUp : w->cmdForward, Qt::LeftButton);
            seen << w->BigTextSize;
            // The setting follows on every click, not only when the window closes.
            EXPECT_EQ(G.BigLyricsSize, w->BigTextSize);
            EXPECT_EQ(whole().pointSizeF(), w->BigTextSize);
        }
        EXPECT_EQ(seen, c.sizes) << "from " << c.start;
    }
    // The next window shows the last size.
    open();
    // The last case ended at 8, and nothing but G carries that over to this window.
    EXPECT_EQ(whole().pointSizeF(), 8);
}

TEST_F(FullScreen, BoldTogglesTheWholeTextAndOutlivesTheWindow)
{
    G.flgBigLyricsBold = 0;
    open();
    // Face 2 is the button's picture while bold is off, face 1 while it is on.
    const QImage off = w->BigTextBoldFaces[2].toImage();
    const QImage on = w->BigTextBoldFaces[1].toImage();
    EXPECT_EQ(w->BigTextBold[0]->picture().toImage(), off);
    QTest::mouseClick(w->BigTextBold[0], Qt::LeftButton);
    EXPECT_EQ(G.flgBigLyricsBold, 1);
    EXPECT_TRUE(whole().bold());
    EXPECT_EQ(w->BigTextBold[0]->picture().toImage(), on);
    // Changing the font of the whole text must not leave the caret, and with it the view, anywhere
    // but at the start.
    EXPECT_EQ(w->txtLyrics->textCursor().position(), 0);

    open();
    EXPECT_TRUE(whole().bold());
    EXPECT_EQ(w->BigTextBold[0]->picture().toImage(), on);
    QTest::mouseClick(w->BigTextBold[0], Qt::LeftButton);
    EXPECT_EQ(G.flgBigLyricsBold, 0);
    EXPECT_FALSE(whole().bold());
    EXPECT_EQ(w->BigTextBold[0]->picture().toImage(), off);
}

TEST_F(FullScreen, ScrlShowsTheEndOfTheLyrics)
{
    open();
    // The scroll bar has a range only once the text is laid out in a box of a known size, hence
    // the resize and show before the check on its maximum.
    w->resize(800, 600);
    w->show();
    QScrollBar *bar = w->txtLyrics->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    w->Scrl();
    // characterCount includes the separator that ends the last block, so the last place a caret
    // can have is one less.
    EXPECT_EQ(w->txtLyrics->textCursor().position(), w->txtLyrics->document()->characterCount() - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(FullScreen, PlayCallsTheMainWindowAndCloseEndsTheWindow)
{
    open();
    int plays = 0;
    // Play is a callback that the owner of the window fills in; here it only counts the clicks.
    w->play = [&] { ++plays; };
    w->show();
    QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
    EXPECT_EQ(plays, 1);
    // Play leaves the window open; only Image1, below, closes it.
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

} // namespace
