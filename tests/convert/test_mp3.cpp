/*
 * Checks how MP3 encoder settings travel between the program-wide values in G, the encoder object
 * at port->mp3 and the MP3 window's controls. The window is opened through the setup window's
 * button with a modal handler standing in for the user, so the test's lambda works the controls
 * while the dialog counts as open. OK and Apply carry the controls to the object and to G, Cancel
 * leaves both alone but for one slider, and SetMP3Format takes the stored values from G to the
 * object. G.LameTab and G.LamePreset decide which tab and preset a fresh window starts with.
 */
#include "ConvertFixture.h"
#include "convert/frmMP3.h"
#include "convert/frmSetup.h"
#include "core/Settings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Program-wide MP3 values as a stored file would hold them.
void storedValues() {
    G.LameBitrate = 192;
    G.LameFrequency = 48000;
    G.LameVbrMethod = 4;
    G.LameVbrQuality = 2;
    G.LameMaxVbrBitrate = 256;
    G.LameATHControl = 3;
    G.LameChannels = 1;
    G.LameAbrBitrate = 160;
    G.LameQuality = 7;
    G.LameISOCompliance = 0;
    G.LameShortBlocks = 0;
    G.LameBitReservoir = -1;
    G.LameBlockTypes = -1;
    G.LameCRC = -1;
    G.LameEmphasis = 2;
    // The four extras get different numbers, so a value that lands in the wrong extra shows up in
    // expectStoredValuesIn.
    G.LameExtra1 = 11;
    G.LameExtra3 = 33;
    G.LameVbrHeader = 0;
    G.LameISOCompliance2 = -1;   // the second copy is applied last
    G.LameExtra2 = 22;
    G.LameExtra4 = 44;
    G.LameChannelMode = 4;
}

// The counterpart of storedValues: numbers must arrive unchanged, while the switches turn from -1
// and 0 into true and false. StrictISOCompliance is true because LameISOCompliance2 (-1) overrides
// the 0 in LameISOCompliance.
void expectStoredValuesIn(const MP3EncoderSettings &s) {
    EXPECT_EQ(s.EncoderBitrate, 192);
    EXPECT_EQ(s.EncoderSampleRate, 48000);
    EXPECT_EQ(s.VBRMethod, 4);
    EXPECT_EQ(s.EncoderVBRQuality, 2);
    EXPECT_EQ(s.EncoderMaxBitrate, 256);
    EXPECT_EQ(s.ATHControl, 3);
    EXPECT_EQ(s.EncoderChannels, 1);
    EXPECT_EQ(s.ABRBitrate, 160);
    EXPECT_EQ(s.EncoderQuality, 7);
    EXPECT_TRUE(s.StrictISOCompliance);
    EXPECT_FALSE(s.ShortBlocks);
    EXPECT_TRUE(s.BitReservoir);
    EXPECT_TRUE(s.BlockType);
    EXPECT_TRUE(s.ErrorProtection);
    EXPECT_EQ(s.Emphasis, 2);
    EXPECT_EQ(s.EncoderExtra1, 11);
    EXPECT_EQ(s.EncoderExtra2, 22);
    EXPECT_EQ(s.EncoderExtra3, 33);
    EXPECT_EQ(s.EncoderExtra4, 44);
    EXPECT_FALSE(s.WriteVBRHeader);
    EXPECT_EQ(s.EncoderChannelMode, 4);
}

// Shows the MP3 window through the modal seam; act runs while it is "open".
void withMp3Window(OutputFormats &f, const std::function<void(frmMP3 *)> &act) {
    // The handler holds act by reference, so it has to be cleared again before this function
    // returns. An ASSERT that fails inside act leaves only act; the handler still returns the
    // dialog's result and the test body carries on.
    platform::setModalHandler([&](QDialog *d) {
        act(qobject_cast<frmMP3 *>(d));
        return d->result();
    });
    f.setupWindow()->cmdMP3_Click();
    platform::setModalHandler({});
}

} // namespace

// Two conditions must both hold before stored values reach the encoder: MConfig.dat exists and
// G.LameBitrate is above 0. The three calls below try no file, a file with bit rate 0, and then
// both together.
TEST_F(ConvertTest, SetMP3FormatAppliesStoredValuesOnlyWithMConfig) {
    OutputFormats &f = make();
    storedValues();
    const MP3EncoderSettings fresh;

    // No MConfig.dat: the channel mode alone, even with a positive bit rate.
    port->mp3->EncoderChannelMode = 0;
    // G.LameChannelMode is 4 at this point, so the 2 expected next is not the stored mode; bit
    // rate and sample rate stay as in a newly built settings object.
    f.SetMP3Format();
    EXPECT_EQ(port->mp3->EncoderChannelMode, 2);
    EXPECT_EQ(port->mp3->EncoderBitrate, fresh.EncoderBitrate);
    EXPECT_EQ(port->mp3->EncoderSampleRate, fresh.EncoderSampleRate);

    ASSERT_TRUE(settings::writeMConfig(G, app.path()));
    G.LameBitrate = 0;   // file there, but no bit rate kept: still the channel mode only
    // Moved off 2 again, otherwise the result of the first call would satisfy the check below by
    // itself.
    port->mp3->EncoderChannelMode = 1;
    f.SetMP3Format();
    EXPECT_EQ(port->mp3->EncoderChannelMode, 2);
    EXPECT_EQ(port->mp3->EncoderBitrate, fresh.EncoderBitrate);

    G.LameBitrate = 192;
    f.SetMP3Format();
    expectStoredValuesIn(*port->mp3);
}

// The whole round trip: controls to object and G on OK, G to MConfig.dat, then back through an
// emptied G into the encoder.
TEST_F(ConvertTest, Mp3OkStoresTheObjectAndSurvivesARestart) {
    OutputFormats &f = make();
    withMp3Window(f, [](frmMP3 *w) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->TabMP3->currentIndex(), 0);   // first run: "General"
        w->cmbFrequency->setCurrentIndex(w->cmbFrequency->findData(32000));
        w->cmbChMode->setCurrentIndex(3);
        // The slider holds a step on the bit rate scale, not kbit/s, so values go through
        // positionOf; 320 kbit/s, for instance, is step 14.
        w->sldrBitrate->setValue(frmMP3::positionOf(224));
        w->chErrorProtection->setChecked(true);
        w->chShortBlocks->setChecked(false);
        w->cmdOK_Click();
    });
    EXPECT_EQ(G.LameBitrate, 224);
    EXPECT_EQ(G.LameFrequency, 32000);
    // Item 3 of the mode list gives two channels and mode 3; item 0, "Mono", gives one channel.
    EXPECT_EQ(G.LameChannels, 2);
    EXPECT_EQ(G.LameChannelMode, 3);
    EXPECT_EQ(G.LameCRC, -1);        // switches stored as -1 / 0
    EXPECT_EQ(G.LameShortBlocks, 0);
    EXPECT_EQ(G.LameTab, 0);
    ASSERT_TRUE(settings::writeMConfig(G, app.path()));

    // Stands in for a restart: nothing from the window may survive in memory, so what the encoder
    // gets below has to come from the file. The reset takes AppPath with it, hence the next line.
    G = ProgramValues{};
    G.AppPath = app.path();
    settings::readMConfig(G, app.path());
    OutputFormats &again = make();
    again.SetMP3Format();
    EXPECT_EQ(port->mp3->EncoderBitrate, 224);
    EXPECT_EQ(port->mp3->EncoderSampleRate, 32000);
    EXPECT_EQ(port->mp3->EncoderChannelMode, 3);
    EXPECT_TRUE(port->mp3->ErrorProtection);
    EXPECT_FALSE(port->mp3->ShortBlocks);
}

// The quality slider writes straight to the object as it moves, so Cancel does not take it back;
// the other controls wait for OK or Apply. The copy in before is taken ahead of opening the
// window.
TEST_F(ConvertTest, Mp3CancelAppliesNothingButTheQualitySlider) {
    OutputFormats &f = make();
    const MP3EncoderSettings before = *port->mp3;
    withMp3Window(f, [](frmMP3 *w) {
        w->sldrBitrate->setValue(frmMP3::positionOf(32));
        w->cmbFrequency->setCurrentIndex(0);
        w->sldrQuality->setValue(1);   // reaches the object at once
        w->cmdCancel_Click();
    });
    EXPECT_EQ(port->mp3->EncoderBitrate, before.EncoderBitrate);
    EXPECT_EQ(port->mp3->EncoderSampleRate, before.EncoderSampleRate);
    EXPECT_EQ(port->mp3->EncoderQuality, 1);
    // Still 0, so Cancel stored no bit rate in G either.
    EXPECT_EQ(G.LameBitrate, 0);
    // The window keeps what the user left in it.
    EXPECT_EQ(f.mp3Window()->sldrBitrate->value(), frmMP3::positionOf(32));
}

// Opening the window fills its controls from the encoder object. The values are picked for the
// awkward cases: a bit rate between slider steps, one channel together with a stereo mode, and a
// sample rate the list lacks.
TEST_F(ConvertTest, Mp3WindowShowsTheObject) {
    OutputFormats &f = make();
    port->mp3->EncoderSampleRate = 8000;
    port->mp3->EncoderBitrate = 40;   // not on the scale
    port->mp3->EncoderMaxBitrate = 320;
    port->mp3->EncoderChannels = 1;
    port->mp3->EncoderChannelMode = 3;
    port->mp3->VBRMethod = 4;
    withMp3Window(f, [](frmMP3 *w) {
        EXPECT_EQ(w->cmbFrequency->currentText(), "  8 000 Hz");
        // The title gives the object's own 40, although the slider has no step for it.
        EXPECT_EQ(w->fraBitrate->title(), "Current bitrate: 40 kbit");
        EXPECT_EQ(w->sldrVbrBitrate->value(), 14);
        EXPECT_EQ(w->lblVbrBitrate->text(), "Current bitrate: 320 kbit");
        // One channel decides the text here, whatever mode the object holds (3 in this case).
        EXPECT_EQ(w->cmbChMode->currentText(), "Mono");
        EXPECT_EQ(w->cmbVBRCodingMethod->currentText(), "ABR");
        // ABR uses its own bit rate field in place of the VBR quality, so exactly one of the two
        // is open.
        EXPECT_TRUE(w->udAbrBitrate->isEnabled());
        EXPECT_FALSE(w->udVbrQuality->isEnabled());
        w->MP3Lame->EncoderSampleRate = 44000;   // no item carries it: the last one
        w->ShowMp3Settings();
        EXPECT_EQ(w->cmbFrequency->currentText(), "48 000 Hz");
        // Item 0 means no VBR, which locks the maximum bit rate, the VBR header switch and the ABR
        // field.
        w->cmbVBRCodingMethod->setCurrentIndex(0);
        EXPECT_FALSE(w->fraMaxVbr->isEnabled());
        EXPECT_FALSE(w->chWriteVBRHeader->isEnabled());
        EXPECT_FALSE(w->udAbrBitrate->isEnabled());
        w->cmdCancel_Click();
    });
    // A rate that is not on the scale gives -1, so callers have to pass one that is.
    EXPECT_EQ(frmMP3::positionOf(80), -1);
    EXPECT_EQ(frmMP3::kbpsAt(7), 96);
}

// On the first tab Apply takes the controls' values; on the preset tab it takes the chosen preset
// instead and then refreshes the controls. The steps share one open window, so each starts from
// what the last one left.
TEST_F(ConvertTest, Mp3ApplyDependsOnTheTab) {
    OutputFormats &f = make();
    withMp3Window(f, [&](frmMP3 *w) {
        // "Mono" sets one channel and leaves the mode; "None" is -1.
        w->cmbChMode->setCurrentIndex(0);
        w->cmbVBRCodingMethod->setCurrentIndex(0);
        // Set on the object behind the window's back, after the list was changed, to show that
        // applying "Mono" does not touch the mode.
        w->MP3Lame->EncoderChannelMode = 4;
        w->cmdApply_Click();
        EXPECT_EQ(w->MP3Lame->EncoderChannels, 1);
        EXPECT_EQ(w->MP3Lame->EncoderChannelMode, 4);
        EXPECT_EQ(w->MP3Lame->VBRMethod, -1);
        EXPECT_TRUE(f.setupWindow()->txtMP3FormatString->text().startsWith("text"));

        // The preset tab applies the clicked preset and shows its values.
        w->TabMP3->setCurrentIndex(3);
        w->opPreset[1]->click();   // Phone
        w->cmdApply_Click();
        EXPECT_EQ(G.LamePreset, 1);
        EXPECT_EQ(G.LameTab, 3);
        // The expected numbers come from SetPreset on a separate object, so the test follows the
        // preset table and repeats none of its values.
        MP3EncoderSettings phone;
        phone.SetPreset(1);
        EXPECT_EQ(w->MP3Lame->EncoderBitrate, phone.EncoderBitrate);
        EXPECT_EQ(w->cmbFrequency->currentData().toInt(), phone.EncoderSampleRate);

        // Default on "Expert": preset 9, the tab stays.
        w->TabMP3->setCurrentIndex(2);
        // Takes effect without Apply: object, G.LamePreset and G.LameTab change at once, and no
        // preset is left pending.
        w->cmdDefault_Click();
        EXPECT_EQ(w->TabMP3->currentIndex(), 2);
        EXPECT_EQ(G.LameTab, 2);
        EXPECT_EQ(G.LamePreset, 9);
        EXPECT_TRUE(w->opPreset[9]->isChecked());
        MP3EncoderSettings cd;
        cd.SetPreset(9);
        EXPECT_EQ(w->MP3Lame->EncoderBitrate, cd.EncoderBitrate);
        EXPECT_EQ(w->flgPresetPending, 0);
        w->cmdCancel_Click();
    });
}

// G is filled before make(), so the new window finds tab and preset in place. With tab 3 stored,
// opening alone puts the preset's bit rate into the object; no Apply is needed.
TEST_F(ConvertTest, Mp3WindowOpensOnTheStoredPresetTab) {
    G.LameTab = 3;
    G.LamePreset = 10;
    OutputFormats &f = make();
    withMp3Window(f, [](frmMP3 *w) {
        EXPECT_EQ(w->TabMP3->currentIndex(), 3);
        EXPECT_TRUE(w->opPreset[10]->isChecked());
        MP3EncoderSettings studio;
        studio.SetPreset(10);
        EXPECT_EQ(w->MP3Lame->EncoderBitrate, studio.EncoderBitrate);
        w->cmdCancel_Click();
    });
    G.LameTab = 7;   // outside the four tabs: a fresh window opens on "General"
    OutputFormats &g = make();
    withMp3Window(g, [](frmMP3 *w) {
        EXPECT_EQ(w->TabMP3->currentIndex(), 0);
        w->cmdCancel_Click();
    });
}
