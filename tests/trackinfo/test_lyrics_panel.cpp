// The lyrics panel beside the queue: when it opens and closes and what that does
// to the queue's width, its size, bold and auto-scroll buttons, the lyrics switch,
// the full-screen hand-over and the launchers of the lyrics editor.
#include "TrackInfoFixture.h"
#include "core/ImageList.h"
#include "trackinfo/LyricsPanel.h"
#include <QFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>

namespace {

// Wires a LyricsPanel to the base fixture's info and queue and to plain widgets. What would open
// another window is replaced by lambdas that write to calls, so a test clicks a button and then
// reads the globals in G, the widgets and that log.
class LyricsPanelTest : public TrackPanel {
protected:
    // The widgets here are raw pointers because the window is their parent and deletes them; a
    // test must not delete them itself.
    QFrame *panel;
    QLabel *switchLabel;
    PictureButton *hide, *fullScreen, *textUp, *textDown, *bold, *autoScroll, *lyricsSwitch, *launcher, *search;
    QAction *menuItem;
    std::unique_ptr<LyricsPanel> lyricsPanel;
    // Window width reported to the panel, at 15 twips to the pixel. The widths expected in the
    // opening test are worked out for 12000, so the two must change together.
    double widthTwips = 12000;
    // Holds the last hand-over to the full-screen window; the next one overwrites it, while calls
    // keeps the order.
    struct BigLyrics {
        QString lyrics, songInfo;
        QImage cover;
    } big;

    // The base runs first because the window, view, lyrics box, info and queue it provides are
    // used right below.
    void SetUp() override
    {
        TrackPanel::SetUp();
        view->setColumnWidth(2, 280);   // 4200 twips
        view->setColumnWidth(3, 86);    // 1290 twips
        view->resize(400, 200);
        panel = new QFrame(window.get());
        // Qt shows child widgets together with their parent unless they were hidden explicitly, so
        // without this the panel would start open once the window is shown.
        panel->hide();
        // Inside the panel the box appears and disappears with it, and it still belongs to the
        // window, whose focusWidget() a test compares with it.
        lyricsBox->setParent(panel);
        auto button = [this] { return new PictureButton(window.get()); };
        hide = button();
        fullScreen = button();
        textUp = button();
        textDown = button();
        bold = button();
        autoScroll = button();
        lyricsSwitch = button();
        launcher = button();
        search = button();
        // These three are the buttons whose pictures the tests compare, and shows() asks for the
        // expected picture at the button's own size.
        for (PictureButton *b : {bold, autoScroll, lyricsSwitch})
            b->resize(20, 18);
        switchLabel = new QLabel(window.get());
        menuItem = new QAction(window.get());
        // Tests assign to lyrics after this point and expect the panel to act on the new text, so
        // it has to work on the fixture's variable and not on a copy taken here.
        lyricsPanel = std::make_unique<LyricsPanel>(info.get(), queue.get(), lyrics);
        LyricsPanel::Controls c;
        c.PanelLyrics = panel;
        c.txtLyrics = lyricsBox;
        c.lstvQueue = view;
        c.btnHideNowPlaying = hide;
        c.Image12 = fullScreen;
        c.cmdTextUp = textUp;
        c.cmdForward = textDown;
        c.btnBold = {bold, autoScroll};
        c.cmdLyrics = lyricsSwitch;
        c.lblSwitch = switchLabel;
        c.btnLyrics = launcher;
        c.btnEditID3 = search;
        c.mnuLyricsEditor = menuItem;
        lyricsPanel->setControls(c);
        lyricsPanel->windowWidthTwips = [this] { return widthTwips; };
        lyricsPanel->fillFullScreen = [this](const QString &l, const QString &s, const QImage &cover) {
            calls << "fillFullScreen";
            big = {l, s, cover};
        };
        lyricsPanel->showFullScreen = [this] { calls << "showFullScreen"; };
        // The globals are written into the log at the moment of the call, so an entry proves they
        // were already set when the editor was asked for.
        lyricsPanel->showLyricsEditor = [this] {
            calls << QStringLiteral("frmLyrics file=%1 search=%2").arg(G.LyricsFile, G.SearchText);
        };
        // The track panel's hooks go where the main window sends them.
        info->LyricsOnOff = [this](int v) { lyricsPanel->LyricsOnOff(v); };
        // Through these hooks, showing a file in the track panel opens or closes the lyrics panel.
        // They look up lyricsPanel when called, so it must exist whenever info runs them.
        info->UpdateBigLyrics = [this] { lyricsPanel->UpdateBigLyrics(); };
        // isVisible() is true only when the parents are visible too, so without a shown window no
        // test could see the panel open.
        window->show();
    }
    // The lyrics panel was given raw pointers to info and queue, so it goes before the base
    // fixture that owns them is torn down.
    void TearDown() override
    {
        lyricsPanel.reset();
        TrackPanel::TearDown();
    }

    // Writes a sample file whose tags carry the given lyrics; an empty text stands for a song
    // without any. A failed write is reported but the path is still returned, since an ASSERT
    // cannot be used in a function that returns a value.
    QString mp3With(const QString &name, const QString &lyricsText)
    {
        media::Tags t = media::sample();
        t.lyrics = lyricsText;
        const QString path = files.file(name);
        EXPECT_TRUE(fx::writeFile(path, media::mp3(3, t)));
        return path;
    }
    // The size and weight every character is shown in (its own, else the box's), or -1
    // when they differ along the text.
    qreal uniform(int property, const std::function<qreal(const QFont &)> &ofFont) const
    {
        // Walks the text fragment by fragment, a fragment being a run of characters with one
        // format. Text with no characters has no fragments, so it gives -1 as well, and a test
        // must fill the box before it measures.
        const QFont box = lyricsBox->document()->defaultFont();
        qreal value = -1;
        for (QTextBlock b = lyricsBox->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                const qreal v = f.hasProperty(property) ? f.doubleProperty(property) : ofFont(box);
                if (value >= 0 && v != value)
                    return -1;
                value = v;
            }
        return value;
    }
    qreal wholeSize() const
    {
        return uniform(QTextFormat::FontPointSize, [](const QFont &f) { return f.pointSizeF(); });
    }
    int wholeWeight() const
    {
        return int(uniform(QTextFormat::FontWeight, [](const QFont &f) { return qreal(f.weight()); }));
    }
    bool centred() const
    {
        for (QTextBlock b = lyricsBox->document()->begin(); b.isValid(); b = b.next()) {
            // The block's own alignment, else the box's.
            const QTextBlockFormat f = b.blockFormat();
            // alignment() answers left when a block has none set, which would hide the box's
            // default, hence the question whether the property is there at all.
            const Qt::Alignment shown = f.hasProperty(QTextFormat::BlockAlignment)
                                            ? f.alignment()
                                            : lyricsBox->document()->defaultTextOption().alignment();
            if (shown != Qt::AlignHCenter)
                return false;
        }
        return true;
    }
    bool shows(PictureButton *b, int picture) const
    {
        // Images are compared, not pixmaps, because QImage equality checks the size and the
        // pixels.
        return b->picture().toImage() == ImageList::picture(picture, b->size()).toImage();
    }
};

// Opening takes the switch, some lyrics and a non-zero request together; if one is missing the
// panel is closed and the request is answered with 0. With three columns the panel still opens but
// the queue keeps its width.
TEST_F(LyricsPanelTest, OpensOnlyWithLyricsAndTheSwitchOnAndSizesTheQueue)
{
    struct Case {
        int16_t switchOn;
        QString lyrics;
        int asked;
        int columns;
        bool open;
        int queueWidthPx;   // -1: the width stays as it was
        int answer;         // the caller's variable afterwards
    };
    // 12000 twips wide: closed 12000 - 115; open 12000 - (4200 + 1290) - 90.
    const Case cases[] = {
        {1, "words", 1, 4, true, qRound((12000 - 5490 - 90) / 15.0), 1},
        {1, "words", 0, 4, false, qRound((12000 - 115) / 15.0), 0},
        {0, "words", 1, 4, false, qRound((12000 - 115) / 15.0), 0},
        {1, "", 1, 4, false, qRound((12000 - 115) / 15.0), 0},
        {1, "words", 1, 3, true, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("switch %1, lyrics '%2', asked %3, %4 columns")
                         .arg(c.switchOn).arg(c.lyrics).arg(c.asked).arg(c.columns).toStdString());
        G.flgLyricsOn = c.switchOn;
        lyrics = c.lyrics;
        view->setColumnCount(c.columns);
        // The start width differs from both results, 6420 / 15 = 428 open and 11885 / 15 rounded
        // to 792 closed, so a resize that did not happen is noticed.
        view->resize(400, 200);
        // Has to be a variable, because LyricsOnOff writes its answer back into it.
        int value = c.asked;
        lyricsPanel->LyricsOnOff(value);
        EXPECT_EQ(panel->isVisible(), c.open);
        EXPECT_EQ(view->width(), c.queueWidthPx < 0 ? 400 : c.queueWidthPx);
        EXPECT_EQ(value, c.answer);
        if (c.open) {
            EXPECT_EQ(window->focusWidget(), lyricsBox);
        }
        // The three-column case drops column 3 and its width with it; a case after it would
        // otherwise compute from the wrong column widths.
        view->setColumnCount(4);
        view->setColumnWidth(2, 280);
        view->setColumnWidth(3, 86);
    }
}

TEST_F(LyricsPanelTest, HiddenForOneFileItOpensAgainForTheNextWithLyrics)
{
    const QString first = mp3With("first.mp3", "first words");
    const QString second = mp3With("second.mp3", "second words");
    const QString none = mp3With("none.mp3", "");
    show({first, second, none}, 0);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(lyricsBox->toPlainText(), "first words");
    EXPECT_TRUE(centred());
    EXPECT_EQ(wholeSize(), 8);
    EXPECT_EQ(wholeWeight(), QFont::Bold);
    // Shown lyrics also go to the full-screen window at once.
    EXPECT_EQ(big.lyrics, "first words");
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    // The hide button leaves the switch on, and that is why the next file with lyrics may open the
    // panel again.
    EXPECT_EQ(G.flgLyricsOn, 1);

    queue->selectItem(1);
    info->UpdateID();
    // UpdateID leaves work pending, so the panel can still show the previous file until
    // panelPending() clears.
    ASSERT_TRUE(platform::waitUntil([&] { return !info->panelPending(); }, 20000, 1));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(lyricsBox->toPlainText(), "second words");

    queue->selectItem(2);
    info->UpdateID();
    ASSERT_TRUE(platform::waitUntil([&] { return !info->panelPending(); }, 20000, 1));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LyricsPanelTest, TextSizeStepsByFourBetweenEightAndTwentyFour)
{
    struct Case {
        int16_t start;
        bool up;
        QList<int> sizes;   // after each press
    };
    // A stored 0 counts as 8 on the way up, giving 12 and not 4. Going down, 10 stops at 8 instead
    // of reaching 6, so the lower end is not overshot the way the upper one is.
    const Case cases[] = {
        {8, true, {12, 16, 20, 24, 24}},
        // A stored 10 passes 24 once before it is held there.
        {10, true, {14, 18, 22, 26, 24}},
        {0, true, {12}},
        {24, false, {20, 16, 12, 8, 8}},
        {0, false, {8}},
        {10, false, {8}},
    };
    // Several lines, so that a size applied to just one of them makes wholeSize() return -1.
    lyrics = "one\ntwo\nthree";
    lyricsBox->setPlainText(lyrics);
    for (const Case &c : cases) {
        G.LyricsSize = c.start;
        QList<int> seen;
        for (int i = 0; i < c.sizes.size(); ++i) {
            QTest::mouseClick(c.up ? textUp : textDown, Qt::LeftButton);
            seen << G.LyricsSize;
            EXPECT_EQ(wholeSize(), G.LyricsSize);
        }
        EXPECT_EQ(seen, c.sizes) << "from " << c.start;
        // Resizing must leave no trace in the box: neither a selection over the text nor a cursor
        // moved away from the start.
        EXPECT_EQ(lyricsBox->textCursor().position(), 0);
        EXPECT_FALSE(lyricsBox->textCursor().hasSelection());
    }
}

TEST_F(LyricsPanelTest, BoldAndAutoScrollToggleWithTheirPictures)
{
    lyricsBox->setPlainText("one\ntwo");
    // Set by hand so that the first click has a known state to turn off, whatever the fixture
    // started with.
    G.flgLyricsBold = 1;
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(G.flgLyricsBold, 0);
    EXPECT_EQ(wholeWeight(), QFont::Normal);
    EXPECT_TRUE(shows(bold, 53));
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(G.flgLyricsBold, 1);
    EXPECT_EQ(wholeWeight(), QFont::Bold);
    EXPECT_TRUE(shows(bold, 54));

    // Auto-scroll changes no text; any value but 1 counts as off.
    struct Case {
        int16_t before, after;
        int picture;
    };
    // The picture numbers run opposite to those of the bold button: here 61 is on and 62 off,
    // there 53 is off and 54 on.
    for (const Case &c : {Case{1, 0, 62}, Case{0, 1, 61}, Case{5, 1, 61}}) {
        G.flgAutoScroll = c.before;
        QTest::mouseClick(autoScroll, Qt::LeftButton);
        EXPECT_EQ(G.flgAutoScroll, c.after);
        EXPECT_TRUE(shows(autoScroll, c.picture));
    }
    EXPECT_EQ(wholeWeight(), QFont::Bold);
}

TEST_F(LyricsPanelTest, TheSwitchClosesThePanelAndReopensItOnlyWithLyrics)
{
    lyrics = "words";
    int open = 1;
    lyricsPanel->LyricsOnOff(open);
    ASSERT_TRUE(panel->isVisible());

    QTest::mouseClick(lyricsSwitch, Qt::LeftButton);
    EXPECT_EQ(G.flgLyricsOn, 0);
    EXPECT_EQ(switchLabel->text(), "Lyrics Off");
    EXPECT_TRUE(shows(lyricsSwitch, 32));
    EXPECT_FALSE(panel->isVisible());
    // A file with lyrics shown now keeps it closed.
    show(mp3With("song.mp3", "more words"));
    EXPECT_FALSE(panel->isVisible());

    QTest::mouseClick(lyricsSwitch, Qt::LeftButton);
    EXPECT_EQ(G.flgLyricsOn, 1);
    EXPECT_EQ(switchLabel->text(), "Lyrics On");
    EXPECT_TRUE(shows(lyricsSwitch, 34));
    EXPECT_TRUE(panel->isVisible());

    lyrics.clear();
    // The first click turns the switch off and the second turns it on again; with the lyrics gone,
    // the flag comes back but the panel does not.
    QTest::mouseClick(lyricsSwitch, Qt::LeftButton);
    QTest::mouseClick(lyricsSwitch, Qt::LeftButton);
    EXPECT_EQ(G.flgLyricsOn, 1);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LyricsPanelTest, TheFullScreenLineJoinsOnlyWhatThereIs)
{
    struct Case {
        QString title, artist, album, line;
    };
    // A missing part takes its separator with it, so no line ends in a dash or holds two in a row.
    const Case cases[] = {
        {"Morning Light", "The Paper Boats", "Harbour Songs", "Morning Light - The Paper Boats - Harbour Songs"},
        {"Morning Light", "", "Harbour Songs", "Morning Light - Harbour Songs"},
        {"Morning Light", "The Paper Boats", "", "Morning Light - The Paper Boats"},
        {"Morning Light", "", "", "Morning Light"},
    };
    lyrics = "words";
    for (const Case &c : cases) {
        title->setText(c.title);
        artist->setText(c.artist);
        album->setText(c.album);
        // Called directly, without loading a file, so the line is built from the label texts
        // written just above.
        lyricsPanel->UpdateBigLyrics();
        EXPECT_EQ(big.songInfo, c.line);
        EXPECT_EQ(big.lyrics, "words");
    }
    // The full-screen button fills the window first, then shows it.
    calls.clear();
    QTest::mouseClick(fullScreen, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"fillFullScreen", "showFullScreen"}));
    EXPECT_EQ(big.cover, info->coverPicture());
}

TEST_F(LyricsPanelTest, SearchForLyricsHandsTheRowAndTheWordsToTheEditor)
{
    const QString song = mp3With("song.mp3", "");
    show(song);
    struct Case {
        QString artist, title;
        QString call;      // empty: the message instead
    };
    // The words are artist, a space and title, with spaces turned into plus signs. An empty artist
    // therefore leaves a leading plus and an empty title a trailing one, while the slash in AC/DC
    // passes unchanged. Fields holding nothing but a space count as empty.
    const Case cases[] = {
        {"The Paper Boats", "Morning Light", "frmLyrics file=" + song + " search=The+Paper+Boats+Morning+Light"},
        {"", "Morning Light", "frmLyrics file=" + song + " search=+Morning+Light"},
        {"AC/DC", "", "frmLyrics file=" + song + " search=AC/DC+"},
        {" ", "", {}},
        {"", " ", {}},
    };
    for (const Case &c : cases) {
        artist->setText(c.artist);
        title->setText(c.title);
        calls.clear();
        messages.clear();
        // A marker value: when the search is refused, it must still be there afterwards.
        G.SearchText = "before";
        QTest::mouseClick(search, Qt::LeftButton);
        if (c.call.isEmpty()) {
            EXPECT_EQ(messages, QStringList({"Search Lyrics|Need Artist or Track Title"}));
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(G.SearchText, "before");
        } else {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(calls, QStringList({c.call}));
        }
    }
    // The panel showing no file: none is handed over, and the search still runs; a
    // conversion does not stop it.
    info->ClearID();
    // The labels are filled after ClearID, so whatever it does to them cannot affect the search
    // words.
    artist->setText("The Paper Boats");
    title->setText("Morning Light");
    G.flgConverting = -1;
    calls.clear();
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"frmLyrics file= search=The+Paper+Boats+Morning+Light"}));
}

TEST_F(LyricsPanelTest, TheEditorLaunchersAreRefusedDuringAConversion)
{
    // Unlike the search button, these launchers pass on the file and words already stored, so the
    // kept values must come through unchanged.
    G.LyricsFile = "kept.mp3";
    G.SearchText = "kept";
    for (bool converting : {true, false}) {
        G.flgConverting = converting ? -1 : 0;
        calls.clear();
        messages.clear();
        QTest::mouseClick(launcher, Qt::LeftButton);
        // The button and the menu item must behave alike, which is why two identical entries are
        // expected in either round.
        menuItem->trigger();
        if (converting) {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(messages, QStringList({"Lyrics|Not available during conversion",
                                             "Lyrics|Not available during conversion"}));
        } else {
            EXPECT_EQ(calls, QStringList({"frmLyrics file=kept.mp3 search=kept", "frmLyrics file=kept.mp3 search=kept"}));
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

} // namespace
