// The four encoding-options windows: what they list, what they show of the
// stored settings and what OK, Cancel and the lists' picks store.
#include "EditorFixture.h"
#include "editor/EncoderFormatItems.h"
#include "editor/frmAACSetup.h"
#include "editor/frmMP3Setup.h"
#include "editor/frmWAVSetup.h"
#include "editor/frmWMASetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
QStringList texts(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}
// Matches the whole text, case included, and gives the first entry that fits or -1; for "----",
// which several WMA entries show, that is the first placeholder.
int indexOf(const QComboBox *c, const QString &text) { return c->findText(text); }
// Picks an entry as a user does (the list's activated signal).
void pick(QComboBox *c, int index)
{
    // setCurrentIndex alone emits no activated, which Qt keeps for picks made by the user, so the
    // signal is sent by hand to run what the window ties to a pick.
    c->setCurrentIndex(index);
    emit c->activated(index);
}
// Turns a step that returns nothing into a script entry, which has to give the dialog's result.
// The steps stay void because gtest's ASSERT macros return from the function without a value. A
// step closes the window itself through a button; the result read afterwards is the one that click
// left.
std::function<int(QDialog *)> act(std::function<void(QDialog *)> f)
{
    return [f](QDialog *d) {
        f(d);
        return d->result();
    };
}
} // namespace

TEST_F(EditorTest, InputFormatListsLeaveOutHighRatesAndWmaShowsPlaceholders)
{
    frmDialog2 *e = open();
    const QStringList mp3 = texts(e->mp3Setup->ComboInputFormats);
    EXPECT_EQ(mp3, texts(e->wavSetup->ComboInputFormats));
    // The equal count lets the checks below take an index from the MP3 list and read the WMA list
    // at the same row. A format WMA does not offer keeps its row as "----", as 16000 Hz stereo
    // does here.
    EXPECT_EQ(mp3.size(), e->wmaSetup->cboWMAInputFormats->count());
    EXPECT_FALSE(mp3.join('|').contains("96000"));
    EXPECT_FALSE(mp3.join('|').contains("88200"));
    EXPECT_TRUE(mp3.contains("48000 Hz, Stereo, 16 bits"));
    const QStringList wma = texts(e->wmaSetup->cboWMAInputFormats);
    EXPECT_EQ(wma[mp3.indexOf("22050 Hz, Mono, 8 bits")], "22050 Hz, Mono, 8 bits");
    EXPECT_EQ(wma[mp3.indexOf("16000 Hz, Stereo, 16 bits")], "----");
    EXPECT_EQ(wma[mp3.indexOf("11025 Hz, Mono, 8 bits")], "----");
    EXPECT_EQ(wma[mp3.indexOf("48000 Hz, Stereo, 8 bits")], "48000 Hz, Stereo, 8 bits");
}

// Each case starts from the defaults, scripts one showing and then compares what ED holds. The
// window is one object shown again for each case, so the unlisted rate, which selects nothing at
// the first showing only, has to stay the first case.
TEST_F(EditorTest, Mp3WindowShowsAndStoresTheSettings)
{
    frmDialog2 *e = open();
    frmMP3Setup *w = e->mp3Setup;
    struct Case {
        const char *name;
        std::function<void()> before;
        std::function<void(frmMP3Setup *)> act;
        bool ok;
        // What ED must hold once the window has closed. Values a case does not touch are the
        // defaults: mode 1, preset 1, 44100 Hz, 2 channels, 16 bits, 128000.
        int mode, preset, rate, channels, bits, bitRate;
    };
    const Case cases[] = {
        // A stored rate the list lacks selects none at the first showing, and OK keeps it.
        {"rate not listed", [] { ED.EdMP3BitRate = 100000; }, [](frmMP3Setup *w) {
             EXPECT_EQ(w->ComboOutputCBR->currentIndex(), -1);
             EXPECT_EQ(w->ComboInputFormats->currentText(), "44100 Hz, Stereo, 16 bits");
         }, true, 1, 1, 44100, 2, 16, 100000},
        // The entry of 16000 Hz, mono, 8 bits stores just that (its text holds "16").
        {"16000 mono 8", [] {}, [](frmMP3Setup *w) {
             // Set without the activated signal: OK alone has to store both lists, from what they
             // show at that moment.
             w->ComboInputFormats->setCurrentIndex(indexOf(w->ComboInputFormats, "16000 Hz, Mono, 8 bits"));
             w->ComboOutputCBR->setCurrentIndex(indexOf(w->ComboOutputCBR, "192000"));
         }, true, 1, 1, 16000, 1, 8, 192000},
        {"presets, Extreme", [] {}, [](frmMP3Setup *w) {
             // The mode is picked first because a disabled button ignores click(), and the presets
             // are enabled in mode 0. The stored bit rate stays 128000 though the preset's text
             // names 320 kbps.
             pick(w->cboMP3Mode, 0);
             EXPECT_TRUE(w->optPresets[3]->isEnabled());
             EXPECT_EQ(w->lblMode->text(), "Setting is > Use Presets");
             w->optPresets[3]->click();
             EXPECT_TRUE(w->lblPreset->text().startsWith("This CBR preset (320 kbps)"));
         }, true, 0, 3, 44100, 2, 16, 128000},
        {"cancel stores nothing", [] {}, [](frmMP3Setup *w) {
             pick(w->cboMP3Mode, 0);
             w->optPresets[0]->click();
             w->ComboInputFormats->setCurrentIndex(0);
         }, false, 1, 1, 44100, 2, 16, 128000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e->SetMP3Defaults();
        c.before();
        script.push_back(act([&c](QDialog *d) {
            auto *w = qobject_cast<frmMP3Setup *>(d);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(texts(w->cboMP3Mode), QStringList({"Use Presets", "CBR (Constant Bit Rate)"}));
            EXPECT_EQ(w->optPresets[0]->isEnabled(), ED.EdMP3Mode == 0);
            c.act(w);
            (c.ok ? w->cmdOK : w->cmdCancel)->click();
        }));
        e->mnuMP3Encoder->trigger();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(ED.EdMP3Mode, c.mode);
        EXPECT_EQ(ED.EdMP3Preset, c.preset);
        EXPECT_EQ(ED.EdMP3SampleRate, c.rate);
        EXPECT_EQ(ED.EdMP3Channels, c.channels);
        EXPECT_EQ(ED.EdMP3Bits, c.bits);
        EXPECT_EQ(ED.EdMP3BitRate, c.bitRate);
    }
    // Choosing CBR greys the presets at once.
    script.push_back(act([](QDialog *d) {
        auto *w = qobject_cast<frmMP3Setup *>(d);
        pick(w->cboMP3Mode, 1);
        EXPECT_FALSE(w->optPresets[2]->isEnabled());
        EXPECT_EQ(w->lblMode->text(), "Setting is > CBR (Constant Bit Rate)");
        w->cmdCancel->click();
    }));
    e->mnuMP3Encoder->trigger();
}

TEST_F(EditorTest, WavWindowSelectsTheStoredFormatOrTheFirst)
{
    frmDialog2 *e = open();
    struct Case {
        int rate, channels, bits;
        const char *shown;
    };
    const Case cases[] = {
        {48000, 2, 8, "48000 Hz, Stereo, 8 bits"},   // not the 16-bit entry after it
        {22050, 1, 16, "22050 Hz, Mono, 16 bits"},
        {44000, 2, 16, "8000 Hz, Mono, 8 bits"},      // a rate no entry has: the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        ED.EdWAVSampleRate = c.rate, ED.EdWAVChannels = c.channels, ED.EdWAVBits = c.bits;
        script.push_back(act([&c](QDialog *d) {
            auto *w = qobject_cast<frmWAVSetup *>(d);
            EXPECT_EQ(w->ComboInputFormats->currentText(), c.shown);
            w->cmdOK->click();
        }));
        e->mnuWAVSettings->trigger();
        // The expected values are read from the entry left selected, not from the case, because OK
        // stores what the window shows. For 44000 Hz, which has no entry, that is 8000 Hz, mono, 8
        // bits, and the stored format changes to it.
        const auto chosen = editorformats::entryAt(e->wavSetup->ComboInputFormats,
                                                   e->wavSetup->ComboInputFormats->currentIndex());
        EXPECT_EQ(ED.EdWAVSampleRate, chosen.rate);
        EXPECT_EQ(ED.EdWAVChannels, chosen.channels);
        EXPECT_EQ(ED.EdWAVBits, chosen.bits);
    }
}

// Three showings share the stored settings: the first is cancelled and changes nothing, the second
// leaves VBR and a new format behind, and the third opens with those. Their order is part of the
// test.
TEST_F(EditorTest, WmaWindowOffersTheMainRecordersRatesAndRefusesFormatsWithoutQualities)
{
    frmDialog2 *e = open();
    frmWMASetup *w = e->wmaSetup;
    // CBR: the stored format with its constant rates; another format refills them,
    // nothing is stored before OK.
    script.push_back(act([](QDialog *d) {
        auto *w = qobject_cast<frmWMASetup *>(d);
        EXPECT_EQ(w->cboWMAMode->currentIndex(), 1);
        EXPECT_EQ(w->cboWMAInputFormats->currentText(), "44100 Hz, Stereo, 16 bits");
        // The rates belong to the format: twelve for 44100 Hz stereo at 16 bits, but just 32000
        // and 48000 for 22050 Hz mono below, where 128000 is not offered and the first one is
        // chosen.
        EXPECT_EQ(w->cboWmaBits->count(), 12);
        EXPECT_EQ(w->cboWmaBits->currentText(), "128000");
        EXPECT_EQ(w->cboVBRQuality->count(), 6);
        EXPECT_EQ(w->cboVBRQuality->currentText(), "90");
        pick(w->cboWMAInputFormats, indexOf(w->cboWMAInputFormats, "22050 Hz, Mono, 16 bits"));
        EXPECT_EQ(texts(w->cboWmaBits), QStringList({"32000", "48000"}));
        EXPECT_EQ(w->cboWmaBits->currentText(), "32000");
        EXPECT_EQ(ED.EdWMASampleRate, 44100);
        // A placeholder goes back to the format the window showed.
        pick(w->cboWMAInputFormats, indexOf(w->cboWMAInputFormats, "----"));
        EXPECT_EQ(w->cboWMAInputFormats->currentText(), "44100 Hz, Stereo, 16 bits");
        w->cmdCancel->click();
    }));
    e->mnuWMAEncoder->trigger();
    EXPECT_EQ(ED.EdWMASampleRate, 44100);
    EXPECT_EQ(ED.EdWMABitRate, 128000);

    // A mode is stored at once; in VBR a format without qualities is refused, one
    // with them is stored with its first quality, Cancel undoes neither.
    script.push_back(act([](QDialog *d) {
        auto *w = qobject_cast<frmWMASetup *>(d);
        // Mode 0 is VBR, and the format picks below are judged by it, so it is picked before them.
        // The same kind of pick under CBR, above, stored nothing.
        pick(w->cboWMAMode, 0);
        EXPECT_EQ(ED.EdWMAMode, 0);
        pick(w->cboWMAInputFormats, indexOf(w->cboWMAInputFormats, "22050 Hz, Stereo, 16 bits"));
        EXPECT_EQ(w->cboWMAInputFormats->currentText(), "44100 Hz, Stereo, 16 bits");
        pick(w->cboWMAInputFormats, indexOf(w->cboWMAInputFormats, "32000 Hz, Mono, 8 bits"));
        EXPECT_EQ(w->cboWMAInputFormats->currentText(), "32000 Hz, Mono, 8 bits");
        w->cmdCancel->click();
    }));
    e->mnuWMAEncoder->trigger();
    EXPECT_EQ(messages, QStringList({"Wavelorn|This frequency not available in VBR mode"}));
    EXPECT_EQ(ED.EdWMAMode, 0);
    EXPECT_EQ(ED.EdWMASampleRate, 32000);
    EXPECT_EQ(ED.EdWMAChannels, 1);
    EXPECT_EQ(ED.EdWMABits, 8);
    // The 90 shown in the first showing gives way to 10, the first quality of the newly picked
    // format.
    EXPECT_EQ(ED.EdWMAVBRQuality, 10);

    // A typed rate the list lacks is shown and stored again by OK.
    ED.EdWMABitRate = 77000;
    script.push_back(act([](QDialog *d) {
        auto *w = qobject_cast<frmWMASetup *>(d);
        EXPECT_EQ(w->cboWmaBits->currentText(), "77000");
        w->cmdOK->click();
    }));
    e->mnuWMAEncoder->trigger();
    EXPECT_EQ(ED.EdWMABitRate, 77000);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(EditorTest, AacWindowTakesTypedValuesAndRoundsTheRateToKbits)
{
    frmDialog2 *e = open();
    struct Case {
        const char *rate, *quality, *freq;
        bool photo, ok;
        int32_t kbps, storedQuality, storedFreq;
        int16_t storedPhoto;
    };
    // The cases run as a chain with no reset between them: each finds what the one before stored,
    // so their order matters. A rate halfway between two kbit/s goes to the even one: 130500
    // becomes 130, 131500 becomes 132. Words change no number, yet the photo box is stored with
    // them; Cancel stores neither.
    const Case cases[] = {
        {"130500", "100", "44100", false, true, 130, 100, 44100, 0},
        {"131500", "250", "22000", true, true, 132, 250, 22000, 1},
        {"252000", "50", "48000", false, true, 252, 50, 48000, 0},
        {"fast", "loud", "high", true, true, 252, 50, 48000, 1},   // words keep the settings
        {"64000", "500", "16000", false, false, 252, 50, 48000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        // Set to 1 each time so that the 2 expected at the end has to come from the showing
        // itself, also when Cancel closes the window.
        ED.EdAACChannels = 1;
        script.push_back(act([&c](QDialog *d) {
            auto *w = qobject_cast<frmAACSetup *>(d);
            EXPECT_EQ(w->chkPhoto->isChecked(), ED.EdAACAddPhoto == 1);
            // The window shows the stored kbit/s times 1000, not the text typed last: after 130500
            // it opens with 130000.
            EXPECT_EQ(w->cboAACBitRate->currentText(), QString::number(ED.EdAACBitRate * 1000));
            EXPECT_EQ(w->cboAAC->count(), 6);
            // This relies on the lists being editable: in one that is not, setCurrentText ignores
            // a text that no entry has.
            w->cboAACBitRate->setCurrentText(c.rate);
            w->cboAAC->setCurrentText(c.quality);
            w->cboAACFreq->setCurrentText(c.freq);
            w->chkPhoto->setChecked(c.photo);
            (c.ok ? w->cmdOK : w->cmdCancel)->click();
        }));
        e->mnuAACEncoder->trigger();
        EXPECT_EQ(ED.EdAACBitRate, c.kbps);
        EXPECT_EQ(ED.EdAACQuality, c.storedQuality);
        EXPECT_EQ(ED.EdAACSampleRate, c.storedFreq);
        EXPECT_EQ(ED.EdAACAddPhoto, c.storedPhoto);
        EXPECT_EQ(ED.EdAACChannels, 2);   // every showing sets it
    }
}
