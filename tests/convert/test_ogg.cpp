/*
 * Checks which SetOggFormat call the Ogg window sends for each state of its controls, and when it
 * sends one. The calls are read back as text from the port's record, with sample rate, channels,
 * nominal, minimum and maximum bit rate and quality in that order. Apply, OK and Default each send
 * a call; Cancel sends none.
 */
#include "ConvertFixture.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {
// act runs inside cmdOGG_Click, while the handler is set; clearing it afterwards keeps the
// reference to act from outliving this call.
void withOggWindow(OutputFormats &f, const std::function<void(frmOgg *)> &act) {
    platform::setModalHandler([&](QDialog *d) {
        act(qobject_cast<frmOgg *>(d));
        return d->result();
    });
    f.setupWindow()->cmdOGG_Click();
    platform::setModalHandler({});
}
} // namespace

// Plain bit rate sends 0 for minimum and maximum and -1 for quality; VBR fills in minimum and
// maximum; quality fills in the last value. The steps build on each other in one open window, so
// their order matters.
TEST_F(ConvertTest, OggOptionsChooseOneOfThreeCalls) {
    OutputFormats &f = make();
    withOggWindow(f, [&](frmOgg *w) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Ogg Vorbis Option");
        EXPECT_EQ(w->lblBitrate->text(), "Current nominal bitrate: 128 kbit");
        EXPECT_FALSE(w->frmVbr->isEnabled());
        EXPECT_FALSE(w->sldrQuality->isEnabled());

        w->sldrBitrate->setValue(frmOgg::positionOf(192));
        w->cmdApply_Click();
        EXPECT_EQ(port->named("SetOggFormat").last(), "SetOggFormat(44100,2,192,0,0,-1)");

        // VBR: minimum above maximum goes as it stands.
        w->chVbr->click();
        EXPECT_TRUE(w->sldrMinBitrate->isEnabled());
        w->sldrMinBitrate->setValue(frmOgg::positionOf(320));
        w->sldrMaxBitrate->setValue(frmOgg::positionOf(112));
        w->cmdApply_Click();
        // The nominal 192 from the step before still goes along with the two limits.
        EXPECT_EQ(port->named("SetOggFormat").last(), "SetOggFormat(44100,2,192,320,112,-1)");

        // Quality wins over VBR; 0 is a quality, not "unset".
        w->chQuality->click();
        EXPECT_FALSE(w->chVbr->isEnabled());
        EXPECT_FALSE(w->sldrBitrate->isEnabled());
        EXPECT_TRUE(w->sldrQuality->isEnabled());
        // The slider counts in hundredths: 250 is shown as 2.5 and sent as 250.
        w->sldrQuality->setValue(250);
        EXPECT_EQ(w->sldrQuality->toolTip(), " 2.5");
        w->cmdApply_Click();
        // With quality on, the 192, 320 and 112 set above are left out: the nominal rate goes as
        // 128 and both limits as 0.
        EXPECT_EQ(port->named("SetOggFormat").last(), "SetOggFormat(44100,2,128,0,0,250)");
        w->sldrQuality->setValue(0);
        w->cmdOK_Click();
        EXPECT_EQ(port->named("SetOggFormat").last(), "SetOggFormat(44100,2,128,0,0,0)");
    });
    EXPECT_TRUE(f.setupWindow()->txtOGGFormatString->text().startsWith("text"));
}

TEST_F(ConvertTest, OggCancelSendsNothingAndKeepsTheSliders) {
    OutputFormats &f = make();
    // Counted after make(), so calls sent while the objects were set up do not matter.
    const int before = port->named("SetOggFormat").size();
    withOggWindow(f, [](frmOgg *w) {
        w->sldrBitrate->setValue(frmOgg::positionOf(320));
        w->cmdCancel_Click();
    });
    EXPECT_EQ(port->named("SetOggFormat").size(), before);
    withOggWindow(f, [](frmOgg *w) {
        // Cancel does not reset the window: the second opening shows the step left by the first,
        // and BitRate agrees with it.
        EXPECT_EQ(w->sldrBitrate->value(), frmOgg::positionOf(320));
        EXPECT_EQ(w->BitRate, 320);
        w->cmdCancel_Click();
    });
}

// VBR and the bit rate are moved away from their start values first, so that Default has something
// to undo.
TEST_F(ConvertTest, OggDefaultSendsTheStartFormatAtOnce) {
    OutputFormats &f = make();
    withOggWindow(f, [&](frmOgg *w) {
        w->chVbr->click();
        w->sldrBitrate->setValue(6);
        const QString before = f.setupWindow()->txtOGGFormatString->text();
        w->cmdDefault_Click();
        EXPECT_EQ(port->named("SetOggFormat").last(), "SetOggFormat(44100,2,128,0,0,-1)");
        EXPECT_NE(f.setupWindow()->txtOGGFormatString->text(), before);
        EXPECT_FALSE(w->chVbr->isChecked());
        EXPECT_EQ(w->BitRate, 128);
        // Quality goes back to 300, yet the call above carries -1, because the quality option is
        // off.
        EXPECT_EQ(w->Quality, 300);
        w->cmdCancel_Click();
    });
}
