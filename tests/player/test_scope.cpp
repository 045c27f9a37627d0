// The scope settings, their presets and Scope.rn, the panel's buttons and the
// setup window, against a scripted deck player.
#include "PlayerFixture.h"

#include "player/Scope.h"
#include "player/frmScopeSetup.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

namespace {
// What both decks' views were given.
struct Views {
    // Colours are whole numbers with red in the lowest byte, then green, then blue: 13619151 is
    // 0xCFCFCF, a grey of 207 in each part.
    int line, peak, back, scopeLine, scopeBack, width;
    bool spectrum, scope;
    // Compares all eight fields, so a single EXPECT_EQ fails when any one of them differs.
    bool operator==(const Views &) const = default;
};
Views views(const DeckPlayer &d, int deck)
{
    // Aggregate initialisation goes by position: this list must keep the order in which Views
    // declares its fields, since most are plain ints and a swap would still compile.
    return {d.Spectrum->LineColour(deck), d.Spectrum->PeakColour(deck), d.Spectrum->BackColour(deck),
            d.Oscilloscope->LineColour(deck), d.Oscilloscope->BackColour(deck), d.Oscilloscope->LineWidth(deck),
            d.spectrumShown(deck), d.oscilloscopeShown(deck)};
}
} // namespace

struct ScopeTest : PlayerTest {
    Scope *scope() { return player->scope; }
    // ScopeRnRoundTripAndShortOrDamagedFiles calls this again for each of its cases, so it has to
    // stand being run more than once in one test.
    void SetUp() override
    {
        PlayerTest::SetUp();
        Scope::startValues();
    }
    // Both decks are held to the same values, so a setting that reaches only deck 0 fails here.
    void expectViews(const Views &want)
    {
        EXPECT_EQ(views(decks, 0), want);
        EXPECT_EQ(views(decks, 1), want);
    }
};

TEST_F(ScopeTest, SetScopePutsEverySettingOnBothDecks)
{
    G.ScopeWidth = 3;
    scope()->SetScope();
    // The line and back colours appear twice because one setting feeds both the spectrum and the
    // oscilloscope; the peak colour goes to the spectrum alone.
    expectViews({8421376, 16777215, 13619151, 8421376, 13619151, 3, true, false});
    EXPECT_EQ(host.shape, 1);
    EXPECT_EQ(host.scopeFaces[0], 1);
    EXPECT_FALSE(host.scope) << "nothing plays: the panel stays hidden";
    // The order counts too: the view going away is hidden on both decks before the other is shown
    // on either.
    EXPECT_EQ(decks.calls, QStringList({"ShowOscilloscope(0,false)", "ShowOscilloscope(1,false)", "ShowSpectrum(0,true)",
                                        "ShowSpectrum(1,true)"}));

    // Without the background: the fixed colour on the views, the setting kept.
    G.ScopeShowBack = 0;
    G.ScopeType = 0;
    G.flgPlaying = -1;
    // The list only grows, so it is emptied to leave just the calls of the second SetScope for the
    // comparison below.
    decks.calls.clear();
    scope()->SetScope();
    expectViews({8421376, 16777215, 0xE3DFE0, 8421376, 0xE3DFE0, 3, false, true});
    EXPECT_EQ(G.ScopeBackColour, 13619151);
    EXPECT_EQ(host.scopeFaces[0], 0);
    EXPECT_TRUE(host.scope);
    EXPECT_EQ(decks.calls, QStringList({"ShowSpectrum(0,false)", "ShowSpectrum(1,false)", "ShowOscilloscope(0,true)",
                                        "ShowOscilloscope(1,true)"}));
}

TEST_F(ScopeTest, PresetsSetTheirSixValuesAndNothingElse)
{
    // These three are no part of a preset. They get values that can be told apart and are checked
    // again after the loop, where any preset that wrote to them would show.
    G.ScopeWidth = 4;
    G.ScopeAutoChange = 0;
    G.ScopePreset = 5;
    for (int p = 1; p <= 17; ++p) {
        SCOPED_TRACE(p);
        scope()->SelectPreset(p);
        // Presets count from 1 and the table from 0, so preset 17 is row 16.
        const Scope::Preset &row = Scope::PresetTable[size_t(p - 1)];
        EXPECT_EQ(G.ScopeLineColour, row.line);
        EXPECT_EQ(G.ScopePeakColour, row.peak);
        EXPECT_EQ(G.ScopeBackColour, row.back);
        EXPECT_EQ(G.ScopeShape, row.shape);
        EXPECT_EQ(G.ScopeShowBack, row.showBack);
        EXPECT_EQ(G.ScopeType, (p == 9 || p == 17) ? 0 : 1);
        EXPECT_EQ(decks.oscilloscopeShown(0), p == 9 || p == 17);
        EXPECT_EQ(views(decks, 1).back, row.showBack == 1 ? row.back : 0xE3DFE0);
        EXPECT_EQ(host.shape, row.shape);
    }
    // The loop compares the settings with the table itself and would pass whatever the table held;
    // these two literals pin rows 2 and 17 down.
    EXPECT_EQ(Scope::PresetTable[1].line, 0xDCA47E);
    EXPECT_EQ(Scope::PresetTable[16].line, 0xCC0005);
    EXPECT_EQ(G.ScopeWidth, 4);
    EXPECT_EQ(G.ScopeAutoChange, 0);
    // SelectPreset leaves the current number alone; moving it is the work of the callers that
    // step, as btnScope_Click does.
    EXPECT_EQ(G.ScopePreset, 5);

    // A number outside the table sets nothing but still applies.
    const ProgramValues before = G;
    for (int p : {0, 18, -3}) {
        // As table indexes 0, 18 and -3 would become -1, 17 and -4, so the number must be checked
        // before the table is read.
        scope()->SelectPreset(p);
        EXPECT_EQ(G.ScopeLineColour, before.ScopeLineColour);
        EXPECT_EQ(G.ScopeType, before.ScopeType);
    }
}

TEST_F(ScopeTest, ThePanelButtonsStepWrapAndToggle)
{
    G.ScopePreset = 17;
    scope()->btnScope_Click(1);
    EXPECT_EQ(G.ScopePreset, 1);
    // Differs from the start value 0x808000, so the step is seen to apply the preset and not just
    // to count.
    EXPECT_EQ(G.ScopeLineColour, 0x808040);
    scope()->btnScope_Click(3);
    EXPECT_EQ(G.ScopePreset, 17);
    EXPECT_EQ(G.ScopeType, 0);
    scope()->btnScope_Click(3);
    EXPECT_EQ(G.ScopePreset, 16);

    G.ScopeAutoChange = 1;
    scope()->btnScope_Click(2);
    EXPECT_EQ(G.ScopeAutoChange, 0);
    // Face 3 stands for auto change on and face 2 for off.
    EXPECT_EQ(host.scopeFaces[2], 2);
    scope()->btnScope_Click(2);
    EXPECT_EQ(G.ScopeAutoChange, 1);
    EXPECT_EQ(host.scopeFaces[2], 3);

    // Setup: the window, then the settings applied.
    QStringList shown;
    int width = 1;
    // Stands in for every modal window: a message is noted as caption|text, any other window by
    // its title. Writing the width here acts as a user changing it while the window is open.
    platform::setModalHandler([&](QDialog *d) {
        if (auto *m = qobject_cast<frmMessage *>(d))
            shown << m->lblCaption->text() + '|' + m->lblMessage->text();
        else
            shown << d->windowTitle();
        G.ScopeWidth = int16_t(width);
        return int(QDialog::Rejected);
    });
    scope()->btnScope_Click(0);
    EXPECT_EQ(shown, QStringList({"Scope Options"}));
    // The handler answered Rejected, yet the width it wrote is on the deck: the button applies the
    // settings whatever the window returns.
    EXPECT_EQ(decks.Oscilloscope->LineWidth(0), 1);

    // The menu entry refuses during a conversion, and applies nothing after the window.
    G.flgConverting = -1;
    scope()->mnuSpectrum_Click();
    G.flgConverting = 0;
    width = 4;
    scope()->mnuSpectrum_Click();
    EXPECT_EQ(shown, QStringList({"Scope Options", "Setup|Not available during conversion", "Scope Options"}));
    // The handler has set G.ScopeWidth to 4 by now; the deck still at 1 shows that the menu entry
    // did not apply it.
    EXPECT_EQ(decks.Oscilloscope->LineWidth(0), 1);
}

TEST_F(ScopeTest, ScopeRnRoundTripAndShortOrDamagedFiles)
{
    G.ScopeLineColour = 0x123456;
    G.ScopeWidth = 3;
    G.ScopeAutoChange = 0;
    G.ScopePreset = 12;
    scope()->SaveScope();
    // 0x123456 is 1193046. The lines are line, peak and back colour, type, shape, background,
    // preset, auto change and width, each number between spaces and ended by CR LF.
    EXPECT_EQ(readFile("Scope.rn"), " 1193046 \r\n 16777215 \r\n 13619151 \r\n 1 \r\n 1 \r\n 1 \r\n 12 \r\n 0 \r\n 3 \r\n");

    const struct {
        const char *name;
        // A line that is missing, empty or no whole number leaves its setting as it was, while a
        // number out of range is taken as it stands.
        QByteArray file;
        int32_t line, peak, back;
        int16_t type, shape, showBack, preset, autoChange, width;
        // The auto change button's face: 3 only for the value 1, so the 3 in the out of range case
        // gives 2.
        int face;
    } cases[] = {
        {"three lines", "255\r\n65280\r\n16711680\r\n", 255, 65280, 16711680, 1, 1, 1, 1, 1, 2, 3},
        {"all nine, LF", " 1 \n 2 \n 3 \n 0 \n 0 \n 0 \n 9 \n 0 \n 4 \n", 1, 2, 3, 0, 0, 0, 9, 0, 4, 2},
        {"out of range", "1\n2\n3\n5\n7\n-4\n99\n3\n9\n", 1, 2, 3, 5, 7, -4, 99, 3, 9, 2},
        {"not numbers", "red\n\n3.5\nx\n", 8421376, 16777215, 13619151, 1, 1, 1, 1, 1, 2, 3},
        {"binary", QByteArray("\0\1\2\3", 4), 8421376, 16777215, 13619151, 1, 1, 1, 1, 1, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh start, a short file would keep the values the case before it had loaded.
        SetUp();
        G.ScopePreset = 1;
        G.ScopeWidth = 2;
        G.ScopeAutoChange = 1;
        writeFile("Scope.rn", c.file);
        scope()->LoadScope();
        EXPECT_EQ(G.ScopeLineColour, c.line);
        EXPECT_EQ(G.ScopePeakColour, c.peak);
        EXPECT_EQ(G.ScopeBackColour, c.back);
        EXPECT_EQ(G.ScopeType, c.type);
        EXPECT_EQ(G.ScopeShape, c.shape);
        EXPECT_EQ(G.ScopeShowBack, c.showBack);
        EXPECT_EQ(G.ScopePreset, c.preset);
        EXPECT_EQ(G.ScopeAutoChange, c.autoChange);
        EXPECT_EQ(G.ScopeWidth, c.width);
        EXPECT_EQ(host.scopeFaces[2], c.face);
        // Values out of the controls' range leave the setup window's controls unmarked.
        frmScopeSetup setup(scope());
        EXPECT_EQ(setup.optType[0]->isChecked(), c.type == 0);
        EXPECT_EQ(setup.optType[1]->isChecked(), c.type == 1);
        EXPECT_EQ(setup.optShape[1]->isChecked(), c.shape == 1);
        // Label i stands for width i + 1, so a width of 9 leaves all four plain.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(setup.lblScopeWidth[size_t(i)]->font().bold(), i == c.width - 1);
        EXPECT_EQ(setup.lblNumber->text(), QString::number(c.preset));
    }
}

TEST_F(ScopeTest, TheSetupWindowStepsPreviewsAndTakesPresets)
{
    G.ScopePreset = 17;
    G.ScopeWidth = 2;
    frmScopeSetup setup(scope());
    EXPECT_EQ(setup.lblNumber->text(), "17");
    EXPECT_EQ(setup.previewShown, 17);
    EXPECT_TRUE(setup.optType[1]->isChecked());
    EXPECT_TRUE(setup.optShape[1]->isChecked());
    EXPECT_TRUE(setup.lblScopeWidth[1]->font().bold());
    EXPECT_TRUE(setup.chkBack->isChecked());

    // Stepping previews only.
    setup.cmdNext_Click();
    EXPECT_EQ(setup.lblNumber->text(), "1");
    EXPECT_EQ(G.ScopePreset, 1);
    setup.cmdBack_Click();
    EXPECT_EQ(setup.lblNumber->text(), "17");
    EXPECT_EQ(G.ScopeLineColour, 8421376);
    EXPECT_TRUE(decks.calls.isEmpty());

    // Select on 17 and on 9: the oscilloscope, in the window and on the decks.
    for (int p : {17, 9}) {
        // Select goes by G.ScopePreset, not by the number on the label, so setting it here is
        // enough.
        G.ScopePreset = int16_t(p);
        setup.cmdSelect_Click();
        EXPECT_TRUE(setup.optType[0]->isChecked());
        EXPECT_TRUE(decks.oscilloscopeShown(0));
        EXPECT_EQ(setup.chkBack->isChecked(), Scope::PresetTable[size_t(p - 1)].showBack == 1);
        EXPECT_EQ(setup.ColLine->property("colour").toInt(), Scope::PresetTable[size_t(p - 1)].line);
    }
    EXPECT_EQ(G.ScopeShowBack, 1);

    // Apply with the background cleared: the fixed colour at once.
    setup.chkBack->setChecked(false);
    setup.cmdSelect2_Click();
    EXPECT_EQ(G.ScopeShowBack, 0);
    EXPECT_EQ(decks.Spectrum->BackColour(1), 0xE3DFE0);

    // A colour: on the swatch at once, on the display at the next apply.
    platform::setColourHandler([](const QColor &, const QString &) { return QColor(10, 20, 30); });
    setup.ColLine_Click();
    // 10 + 20 * 256 + 30 * 65536 = 1971210, red lowest.
    EXPECT_EQ(G.ScopeLineColour, 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(setup.ColLine->property("colour").toInt(), G.ScopeLineColour);
    EXPECT_NE(decks.Spectrum->LineColour(0), G.ScopeLineColour);
    // Cancelled: nothing changes.
    platform::setColourHandler([](const QColor &, const QString &) { return QColor(); });
    // An invalid QColor is how the handler reports a cancelled choice. The 0 expected next is the
    // black back of preset 9, selected last above.
    setup.ColBack_Click();
    EXPECT_EQ(G.ScopeBackColour, 0);
    // Takes the handler out again so that it does not answer for later tests.
    platform::setColourHandler({});

    // Width, kind and shape wait for the next apply.
    setup.lblScopeWidth_Click(3);
    EXPECT_EQ(G.ScopeWidth, 4);
    EXPECT_TRUE(setup.lblScopeWidth[3]->font().bold());
    EXPECT_FALSE(setup.lblScopeWidth[1]->font().bold());
    QTest::mouseClick(setup.optType[1], Qt::LeftButton);
    QTest::mouseClick(setup.optShape[0], Qt::LeftButton);
    EXPECT_EQ(G.ScopeType, 1);
    EXPECT_EQ(G.ScopeShape, 0);
    // Still the oscilloscope of preset 9, though the type is already 1: the clicks changed the
    // settings without applying them.
    EXPECT_TRUE(decks.oscilloscopeShown(0));

    // OK takes the two check boxes.
    setup.chkBack->setChecked(true);
    setup.chkAutoScroll->setChecked(false);
    setup.cmdOK_Click();
    EXPECT_EQ(G.ScopeShowBack, 1);
    EXPECT_EQ(G.ScopeAutoChange, 0);
    EXPECT_EQ(host.scopeFaces[2], 2);
}

TEST_F(ScopeTest, ClosingTheSetupWindowByItsBoxDropsOnlyTheCheckBoxes)
{
    frmScopeSetup setup(scope());
    setup.lblScopeWidth_Click(0);
    setup.chkAutoScroll->setChecked(false);
    setup.chkBack->setChecked(false);
    // The width was written on its click and stays; the check boxes are read only on OK or apply,
    // so their changes are lost.
    setup.reject();
    EXPECT_EQ(G.ScopeWidth, 1);
    EXPECT_EQ(G.ScopeAutoChange, 1);
    EXPECT_EQ(G.ScopeShowBack, 1);
}

TEST_F(ScopeTest, PresetPicturesShowEachPreset)
{
    const QSize size(262, 79);
    const QImage p1 = Scope::presetPicture(1, size).toImage(), p9 = Scope::presetPicture(9, size).toImage();
    EXPECT_EQ(p1.size(), size);
    // Preset 1 on its grey back, 9 on black.
    EXPECT_EQ(p1.pixelColor(20, 10), QColor(207, 207, 207));
    EXPECT_EQ(p9.pixelColor(20, 10), QColor(0, 0, 0));
    EXPECT_NE(Scope::presetPicture(6, size).toImage().pixelColor(20, 10), QColor(0, 0, 0)) << "6 has no background";
    // Numbers below and above the table give one and the same picture.
    EXPECT_EQ(Scope::presetPicture(0, size).toImage(), Scope::presetPicture(99, size).toImage());
}
