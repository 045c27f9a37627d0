// The equaliser's procedures and its window against a scripted deck player:
// what reaches the decks, in which order, and EQConfig.dat.
#include "PlayerFixture.h"

#include "core/ImageList.h"
#include "player/Equaliser.h"
#include "player/frmEQ.h"
#include "widgets/DragImage.h"
#include "widgets/PictureButton.h"

#include <QMenu>
#include <QTest>

namespace {

// The 72 calls of one SetEQ: per deck the bands, then the gains.
QStringList sent(const std::array<int, 18> &gains, int boost, int enable)
{
    // Deck is the outer loop, so deck 0's 18 bands and 18 gains all come before deck 1's: 2 * (18
    // + 18) = 72 entries. The tests compare whole lists, so a change in the sending order fails
    // them too.
    QStringList out;
    for (int deck = 0; deck < 2; ++deck) {
        for (int b = 0; b < 18; ++b)
            out << QString("SetEqualizerBand(%1,%2,%3,%4,%5)").arg(deck).arg(b).arg(Equaliser::Frequencies[size_t(b)]).arg(boost).arg(enable);
        for (int b = 0; b < 18; ++b)
            out << QString("SetEqualizerValue(%1,%2,%3)").arg(deck).arg(b).arg(gains[size_t(b)]);
    }
    return out;
}

// Rows 0 to 15 come from the fixed table. From 16 up the row is flat, because Custom has no entry
// in that table.
std::array<int, 18> row(int preset)
{
    std::array<int, 18> r{};
    for (int b = 0; b < 18; ++b)
        r[size_t(b)] = preset < 16 ? Equaliser::Presets[size_t(preset)][size_t(b)] : 0;
    return r;
}

// The form in which SaveEQ writes a number: a leading blank for zero and above, the minus sign in
// its place for negatives, then a blank and CRLF. So {1, -3} gives " 1 \r\n-3 \r\n".
QByteArray numberLines(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += (v < 0 ? QByteArray::number(v) : " " + QByteArray::number(v)) + " \r\n";
    return out;
}

// The expected picture is asked for at the size of the one shown, so that scaling cannot make the
// two images differ.
bool showsPicture(const QPixmap &shown, int index) { return shown.toImage() == ImageList::picture(index, shown.size()).toImage(); }

} // namespace

struct EqualiserTest : PlayerTest {
    Equaliser *eq() { return player->equaliser; }
    frmEQ *window() { return eq()->window(); }
    // The start-up's part: defaults, the file, the switch as loaded; no window yet.
    void startUp()
    {
        // The defaults come first because LoadEQ may find no file or a short one, and whatever it
        // does not read keeps the default. The three calls together send 216 deck calls.
        eq()->EQDefault();
        eq()->LoadEQ();
        eq()->SwitchAsLoaded();
    }
    // The calls of the last SetEQ.
    QStringList lastSend() const { return decks.calls.mid(decks.calls.size() - 72); }
    // A drag of slider `band` from its place down by `pixels` (negative: up).
    void drag(int band, int pixels)
    {
        // sliderTop counts 15 units to a pixel. The cursor starts 300 pixels below the knob's top,
        // and that distance is held during the drag: Rock's band 3 (+2) stands at 390 units or 26
        // pixels, so the cursor starts at 326, and 20 pixels down leaves the knob at 46, a gain of
        // -8.
        host.cursor = QPoint(10, 300 + window()->sliderTop(band) / 15);
        window()->EQSlider_MouseDown(band);
        host.cursor.ry() += pixels;
        window()->EQSlider_MouseMove(band);
        window()->EQSlider_MouseUp(band);
    }
};

TEST_F(EqualiserTest, FirstStartSendsRockSwitchedOffWithTheBandsFirst)
{
    startUp();
    EXPECT_EQ(G.flgEQOn, 0);
    EXPECT_EQ(G.EQPreset, 0);
    EXPECT_EQ(G.EQBoost, 4);
    EXPECT_EQ(window()->lblCurrentEQ->text(), "Rock");
    EXPECT_EQ(window()->lblEQState->text(), "Equalizer [OFF]");
    // Picture 43 is the switch when off and 44 when on; the sliders below use 41 for off and 42
    // for on.
    EXPECT_EQ(window()->switchPicture, 43);
    // Every change sends the 72 calls; the gains go out while off too.
    EXPECT_EQ(decks.calls.size(), 3 * 72);
    EXPECT_EQ(lastSend(), sent(row(0), 4, 0));
    for (int b = 0; b < 18; ++b) {
        EXPECT_EQ(window()->sliderPicture[size_t(b)], 41);
        // A gain g puts the knob at 30 - 2g pixels, times 15 units: +15 is at 0, 0 at 30 and -15
        // at 60 pixels. Rock's +2 at band 3 gives 26 * 15 = 390.
        EXPECT_EQ(window()->sliderTop(b), (2 * -Equaliser::Presets[0][size_t(b)] + 30) * 15);
    }
    EXPECT_EQ(G.EQPresets[16], (std::array<int16_t, 18>{}));
}

TEST_F(EqualiserTest, EQConfigDatCases)
{
    // The gains run from -3 to 3 and round again, so the stored row has negative, zero and
    // positive numbers and both ways of writing them are read.
    std::array<int, 18> custom{};
    for (int b = 0; b < 18; ++b)
        custom[size_t(b)] = b % 7 - 3;
    // The file's order is the switch, the preset's number, then Custom's 18 gains, one to a line.
    QByteArray customFile = numberLines({1, 16});
    for (int g : custom)
        customFile += numberLines({g});
    // The columns after the file are what LoadEQ must leave behind, before SwitchAsLoaded changes
    // anything. Out-of-range numbers stay in G as read: preset 99 is kept as 99 while the label
    // and the gains fall back to Rock, and switch 5 is kept as 5.
    const struct {
        const char *name;
        QByteArray file;   // empty: no file
        int on, preset;
        const char *label;
        std::array<int, 18> gains;
    } cases[] = {
        {"missing", {}, 0, 0, "Rock", row(0)},
        {"two lines", numberLines({1, 12}), 1, 12, "Blues", row(12)},
        {"Custom stored", customFile, 1, 16, "Custom", custom},
        {"preset 99", numberLines({1, 99}), 1, 99, "Rock", row(0)},
        {"switch 5", numberLines({5, 3}), 5, 3, "Metal", row(3)},
        {"LF endings and blanks", "1\n 7\n", 1, 7, "Jazz", row(7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // G outlives a case, so it is replaced whole. That takes AppPath with it, which must be
        // set again before any file is looked for.
        G = ProgramValues();
        G.AppPath = app.path();
        // The case before ended with SaveEQ, so its file is still there and would spoil a case
        // that expects none.
        QFile::remove(app.file("EQConfig.dat"));
        if (!c.file.isEmpty())
            writeFile("EQConfig.dat", c.file);
        eq()->EQDefault();
        // EQDefault has sent calls of its own. Without them the list can be compared whole, which
        // also shows that LoadEQ sends exactly once.
        decks.calls.clear();
        eq()->LoadEQ();
        EXPECT_EQ(G.flgEQOn, c.on);
        EXPECT_EQ(G.EQPreset, c.preset);
        EXPECT_EQ(window()->lblCurrentEQ->text(), c.label);
        // A switch value other than 1 sends the bands off.
        EXPECT_EQ(decks.calls, sent(c.gains, 4, c.on == 1 ? 1 : 0));
        // The start-up's switch as loaded: on stays on (as 1), off stays off.
        eq()->SwitchAsLoaded();
        // SwitchAsLoaded turns any non-zero value into 1: the case with 5 had its bands sent off
        // by LoadEQ and has them on from here.
        const int on = c.on != 0 ? 1 : 0;
        EXPECT_EQ(G.flgEQOn, on);
        EXPECT_EQ(lastSend(), sent(c.gains, 4, on));
        EXPECT_EQ(window()->switchPicture, on ? 44 : 43);
        // Written back as it stands; the preset as read.
        eq()->SaveEQ();
        // The 18 Custom gains are written even when the file read had only two lines or was
        // missing, so the result has 20 lines in each case.
        QByteArray want = numberLines({on, c.preset});
        for (int16_t g : G.EQPresets[16])
            want += numberLines({g});
        EXPECT_EQ(readFile("EQConfig.dat"), want);
    }
}

TEST_F(EqualiserTest, TheSwitchTurnsOnAndOffWithItsPictures)
{
    startUp();
    window()->Image11_Click();
    EXPECT_EQ(G.flgEQOn, 1);
    EXPECT_EQ(window()->lblEQState->text(), "Equalizer [ON]");
    EXPECT_EQ(window()->switchPicture, 44);
    // switchPicture is only the number the window notes down; this compares the pixels the button
    // really shows.
    EXPECT_TRUE(showsPicture(window()->Image11->picture(), 44));
    EXPECT_EQ(lastSend(), sent(row(0), 4, 1));
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(window()->sliderPicture[size_t(b)], 42);
    window()->Image11_Click();
    EXPECT_EQ(G.flgEQOn, 0);
    EXPECT_EQ(lastSend(), sent(row(0), 4, 0));
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(window()->sliderPicture[size_t(b)], 41);
}

TEST_F(EqualiserTest, ASliderDragSetsTheBandAndTheCustomRow)
{
    startUp();
    // The knob is held within 0 to 60 pixels and the gain is (30 - v) / 2 with the fraction
    // dropped towards zero. So 29 and 31 both give 0, 1 gives 14 (from 14.5), 59 gives -14, and
    // -40 counts as 0 and gives 15.
    const struct {
        int v;      // the knob's top, pixels
        int gain;
    } table[] = {{0, 15}, {29, 0}, {31, 0}, {60, -15}, {-40, 15}, {200, -15}, {1, 14}, {59, -14}};
    for (const auto &t : table) {
        SCOPED_TRACE(t.v);
        // The cursor is 500 pixels below the knob's top when the button goes down, so moving it to
        // 500 + v asks for a top of exactly v, wherever the round before left the knob.
        host.cursor = QPoint(10, 500 + window()->sliderTop(3) / 15);
        window()->EQSlider_MouseDown(3);
        // The held slider shows the lit picture although the equaliser is off, and goes back to 41
        // on release.
        EXPECT_EQ(window()->sliderPicture[3], 42);
        host.cursor.setY(500 + t.v);
        window()->EQSlider_MouseMove(3);
        EXPECT_EQ(window()->sliderTop(3), 15 * std::clamp(t.v, 0, 60));
        EXPECT_EQ(window()->lblEQCVal->text(), QString::number(t.gain));
        EXPECT_EQ(G.EQPresets[16][3], t.gain);
        // The last call belongs to deck 1's band 17, which still has Rock's 4. A move of one
        // slider therefore sends the full set and not just its own band.
        EXPECT_EQ(decks.calls.last(), "SetEqualizerValue(1,17,4)");
        EXPECT_TRUE(lastSend().contains(QString("SetEqualizerValue(0,3,%1)").arg(t.gain)));
        window()->EQSlider_MouseUp(3);
        EXPECT_EQ(window()->lblEQCVal->text(), "");
        EXPECT_EQ(window()->sliderPicture[3], 41);
    }
    // Dragging writes to Custom's row but does not select Custom; the preset in use and its label
    // stay.
    EXPECT_EQ(G.EQPreset, 0);
    EXPECT_EQ(window()->lblCurrentEQ->text(), "Rock");

    // A move with no button down changes nothing.
    const int calls = int(decks.calls.size());
    host.cursor.setY(0);
    window()->EQSlider_MouseMove(5);
    EXPECT_EQ(decks.calls.size(), calls);
}

TEST_F(EqualiserTest, RockAgainAndCopyToCustomAfterADrag)
{
    startUp();
    drag(3, 20);   // Rock's +2 at band 3 becomes -8
    // EQSliderValues holds the gain with its sign turned, as the knob moves down for negative
    // gains.
    EXPECT_EQ(G.EQSliderValues[3], 8);
    EXPECT_EQ(G.EQPresets[16][3], -8);

    // Rock is already the preset in use. Choosing it again must still send its row and put the
    // dragged knob back.
    window()->choosePreset(0);
    EXPECT_EQ(lastSend(), sent(row(0), 4, 0));
    EXPECT_EQ(window()->sliderTop(3), (2 * -2 + 30) * 15);

    // This second drag makes the sliders differ from Rock's row, so the check below can tell which
    // of the two was copied.
    drag(3, 20);
    window()->copyToCustom();
    // Custom is Rock's row, not the dragged sliders.
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(G.EQPresets[16][size_t(b)], Equaliser::Presets[0][size_t(b)]);
    EXPECT_EQ(G.EQPreset, 16);
    EXPECT_EQ(window()->lblCurrentEQ->text(), "Custom");
    EXPECT_EQ(lastSend(), sent(row(0), 4, 0));

    // While Custom is in use: unchanged, and sent again.
    drag(5, -10);
    // With Custom in use, the drag has changed the very row that a copy would write to, and the
    // copy must not undo it.
    const auto customNow = G.EQPresets[16];
    decks.calls.clear();
    window()->copyToCustom();
    EXPECT_EQ(G.EQPresets[16], customNow);
    EXPECT_EQ(decks.calls.size(), 72);
}

TEST_F(EqualiserTest, TheMenuTakesEveryPresetByItsNameFolkToo)
{
    startUp();
    QStringList entries;
    for (QAction *a : window()->mnuEQ->actions())
        if (!a->isSeparator())
            entries << a->text();
    // Behind the two Custom entries the presets stand in the order of their numbers, Rock as 0 to
    // Swing as 15, which makes Folk 9.
    EXPECT_EQ(entries, QStringList({"Custom", "Copy to Custom", "Rock", "Rap", "Grunge", "Metal", "Dance", "Techno",
                                    "Country", "Jazz", "Acoustic", "Folk", "New Age", "Classical", "Blues", "Oldies",
                                    "Reggae", "Swing"}));
    QMenu *popped = nullptr;
    // The hook takes the place of really opening the menu, which would wait for a choice.
    window()->popUp = [&](QMenu *m) { popped = m; };
    window()->btnEQSelect_Click();
    EXPECT_EQ(popped, window()->mnuEQ);
    for (QAction *a : window()->mnuEQ->actions()) {
        // Copy to Custom is left out because it ends with the label "Custom", not with its own
        // text.
        if (a->isSeparator() || a->text() == "Copy to Custom")
            continue;
        a->trigger();
        EXPECT_EQ(window()->lblCurrentEQ->text(), a->text());
        EXPECT_EQ(G.EQPresetNames[size_t(G.EQPreset)], a->text());
    }
    for (QAction *a : window()->mnuEQ->actions())
        if (a->text() == "Folk")
            a->trigger();
    EXPECT_EQ(G.EQPreset, 9);
    EXPECT_EQ(lastSend(), sent(row(9), 4, 0));
}

TEST_F(EqualiserTest, TheBoostStaysWithinItsSteps)
{
    startUp();
    window()->show();
    // The label is EQBoost less 4: the default 4 shows as 0, and the range 0 to 8 as -4 to 4.
    EXPECT_EQ(window()->lblBoost->text(), "0");
    // Four clicks reach the lowest step from 4; the other two must not go below it.
    for (int i = 0; i < 6; ++i)
        window()->btnBoostDec_Click();
    EXPECT_EQ(G.EQBoost, 0);
    EXPECT_EQ(window()->lblBoost->text(), "-4");
    EXPECT_EQ(lastSend(), sent(row(0), 0, 0));
    // A click at the limit sends nothing at all, so the number of calls must stand still.
    int calls = int(decks.calls.size());
    window()->btnBoostDec_Click();
    EXPECT_EQ(decks.calls.size(), calls);
    for (int i = 0; i < 10; ++i)
        window()->btnBoostInc_Click();
    EXPECT_EQ(G.EQBoost, 8);
    EXPECT_EQ(window()->lblBoost->text(), "4");
    EXPECT_EQ(lastSend(), sent(row(0), 8, 0));
    calls = int(decks.calls.size());
    window()->btnBoostInc_Click();
    EXPECT_EQ(decks.calls.size(), calls);
    // The label shows the boost as it stands whenever the window comes up.
    window()->hide();
    G.EQBoost = 6;
    window()->show();
    EXPECT_EQ(window()->lblBoost->text(), "2");
}

TEST_F(EqualiserTest, TheEQButtonShowsTheWindowAndDoneHidesIt)
{
    startUp();
    bool shown = false;
    // The handler acts as the user while cmdEQ_Click waits for the window: it notes that the
    // window is up and clicks Done. The checks after the call see what is left once the window has
    // closed.
    platform::setModalHandler([&](QDialog *d) {
        shown = d == window() && d->isVisible();
        QTest::mouseClick(window()->cmdDone, Qt::LeftButton);
        return d->result();
    });
    eq()->cmdEQ_Click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(window()->lblCurrentEQ->text(), "Rock");
}
