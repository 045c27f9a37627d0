/*
 * Drives the setup window through its own widgets and checks the outcome in three places: the
 * program values in G, the calls recorded by port, and the texts the window shows. A test calls
 * make() for the formats object, then setupWindow() for the window, and in many cases
 * FillFromValues() to load G into the widgets. Format choices such as the frequency or the MP2
 * rate reach G and the converter as soon as the widget changes. Options such as the cover size,
 * the filters and the AAC values reach G when cmdQuit_Click() runs. G is shared state, so what a
 * test needs loaded is set before the window is made or filled.
 */
#include "ConvertFixture.h"
#include "convert/frmSetup.h"
#include "convert/frmMP3.h"
#include "core/Settings.h"
#include "queue/frmSetDir.h"
#include "widgets/PictureButton.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

// Selects by exact text, so a renamed entry fails here instead of picking a neighbour. The ASSERT
// leaves only this helper: the calling test runs on with the old choice. Choosing the entry
// already shown emits no change signal, so callers pick a different one when they expect a call.
void choose(QComboBox *box, const QString &text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

// The list counterpart of choose(): the row must match the text exactly, and a missing row ends
// the helper but not the test that called it.
void pick(QListWidget *list, const QString &text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << text.toStdString();
    list->setCurrentItem(items.first());
}

} // namespace

TEST_F(ConvertTest, SetupLoadSendsTheFirstChoices) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    EXPECT_EQ(G.G726Bits, 4);
    // The whole list is compared, not just its last entry, so a second send while the window loads
    // would fail too.
    EXPECT_EQ(port->named("SetG726Format"), QStringList({"SetG726Format(44100,4)"}));
    EXPECT_EQ(port->named("SetAIFCFormat"), QStringList({"SetAIFCFormat(1,44100,2,16)"}));
    EXPECT_EQ(s->cbomp2bits->currentText(), "320 bit");
    EXPECT_EQ(s->cmbG723Bits->currentText(), "3 bit");
    EXPECT_EQ(s->txtWMAProfile->value(), 24);
    EXPECT_EQ(s->sldrStartPos->value(), 0);
    EXPECT_EQ(s->sldrEndPos->value(), 100);
    EXPECT_FALSE(s->txtG726FormatString->text().isEmpty());
    EXPECT_EQ(s->windowTitle(), "Setup");
}

// The window is made when first opened: the formats reach the converter without it, and
// once made it shows the values in force then, not its designed first choices.
TEST_F(ConvertTest, SetupMadeLateShowsTheValuesInForce) {
    OutputFormats &f = make();
    G.MP2Bitrate = 192;
    G.G723Bits = 5;
    G.G726Bits = 3;
    G.ConvertStartPercent = 20;
    G.ConvertEndPercent = 90;
    f.SetOthersFormats();
    // Sending the formats must not create the window as a side effect; the MP2 call below
    // therefore took its 192 from G alone.
    EXPECT_EQ(f.setupWindowIfMade(), nullptr);
    EXPECT_EQ(port->named("SetMP2Format"), QStringList({"SetMP2Format(44100,192,2)"}));

    frmSetup *s = f.setupWindow();
    EXPECT_EQ(s->cbomp2bits->currentText(), "192 bit");
    EXPECT_EQ(s->cmbG723Bits->currentText(), "5 bit");
    EXPECT_EQ(s->cmbG726Bits->currentText(), "3 bit");
    EXPECT_EQ(s->sldrStartPos->value(), 20);
    EXPECT_EQ(s->sldrEndPos->value(), 90);
    // Showing 3 bit must not write the designed first choice, 4, back over G, nor leave the
    // converter with it.
    EXPECT_EQ(G.G726Bits, 3);
    EXPECT_EQ(port->named("SetG726Format").last(), "SetG726Format(44100,3)");
    EXPECT_FALSE(s->txtMP2FormatString->text().isEmpty());
    EXPECT_FALSE(s->txtMP3FormatString->text().isEmpty());

    // A choice made in the window stays in force for the formats sent without it.
    choose(s->cmbAIFCType, "ULAW");
    // ULAW goes out as type 3, where the first choice was type 1. Sending everything again must
    // repeat the 3.
    f.SetOthersFormats();
    EXPECT_EQ(port->named("SetAIFCFormat").last(), "SetAIFCFormat(3,44100,2,16)");
}

TEST_F(ConvertTest, SetupFormatChoicesReachTheConverterAtOnce) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    // Drops the calls made while the window loaded, so each last() below can only find a call
    // caused by a choice in this test.
    port->calls.clear();

    s->opFreq[2]->setChecked(true);
    EXPECT_EQ(G.Frequency, 16000);
    EXPECT_EQ(G.FreqIndex, 2);
    EXPECT_EQ(port->named("SetGSMFormat").last(), "SetGSMFormat(16000)");

    s->opChannels[1]->setChecked(true);
    EXPECT_EQ(G.Channels, 1);
    EXPECT_EQ(G.ChannelsIndex, 1);
    // The call carries the 16000 chosen before as well as the new channel count: one change sends
    // the format with the other values in force, so the order of the steps in this test decides
    // the expected numbers.
    EXPECT_EQ(port->named("SetULAWFormat").last(), "SetULAWFormat(16000,1)");

    choose(s->cbomp2bits, "128 bit");
    EXPECT_EQ(G.MP2Bitrate, 128);
    EXPECT_EQ(port->named("SetMP2Format").last(), "SetMP2Format(16000,128,1)");

    choose(s->cmbG723Bits, "5 bit");   // the number in the text, not the position
    EXPECT_EQ(G.G723Bits, 5);
    EXPECT_EQ(port->named("SetG723Format").last(), "SetG723Format(16000,5)");

    choose(s->cmbG726Bits, "2 bit");
    EXPECT_EQ(G.G726Bits, 2);
    EXPECT_EQ(port->named("SetG726Format").last(), "SetG726Format(16000,2)");

    // The comma belongs to the entry's text, and choose() matches it exactly. The entry goes out
    // as type 4, with the 16000 Hz and one channel set above.
    choose(s->cmbAIFCType, "GSM,");
    EXPECT_EQ(port->named("SetAIFCFormat").last(), "SetAIFCFormat(4,16000,1,16)");

    const QString before = s->txtWMAFormatString->text();
    // The spin box starts at 24, so 7 is a real change and its signal fires.
    s->txtWMAProfile->setValue(7);
    EXPECT_EQ(port->named("SetWMAProfile").last(), "SetWMAProfile(7)");
    EXPECT_NE(s->txtWMAFormatString->text(), before);

    // Positions go as they are, the end below the start included.
    s->sldrEndPos->setValue(40);
    s->sldrStartPos->setValue(60);
    EXPECT_EQ(port->named("EndPercent").last(), "EndPercent(40)");
    EXPECT_EQ(port->named("StartPercent").last(), "StartPercent(60)");
    EXPECT_EQ(G.ConvertStartPercent, 60);
    EXPECT_EQ(G.ConvertEndPercent, 40);
}

TEST_F(ConvertTest, SetupFrequenciesReadInTheUnitOfTheirFrame) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    auto *frame = qobject_cast<QGroupBox *>(s->opFreq[0]->parentWidget());
    ASSERT_NE(frame, nullptr);
    const QString title = frame->title();
    // "(Hz)" does not occur inside "(kHz)", so the two tests cannot be confused. A title naming
    // neither gives 0, which stops the test before a meaningless comparison.
    const double unit = title.contains("(kHz)") ? 1000 : title.contains("(Hz)") ? 1 : 0;
    ASSERT_NE(unit, 0) << title.toStdString();
    // Each choice, read in that unit, is the frequency it sets.
    for (QRadioButton *option : s->opFreq) {
        SCOPED_TRACE(option->text().toStdString());
        // An option that is already on emits nothing when set again; for that one, G.Frequency
        // must already be right from before.
        option->setChecked(true);
        bool number = false;
        const double value = option->text().trimmed().toDouble(&number);
        ASSERT_TRUE(number);
        // Rounding absorbs the binary error of the product: under a kHz title, a text of 22.05
        // gives 22.05 * 1000, which rounds to 22050.
        EXPECT_EQ(std::lround(value * unit), G.Frequency);
    }
}

TEST_F(ConvertTest, SetupWavSampleIsSentUnlessCancelled) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    QStringList answer;
    QString folder;
    // The handler holds answer and folder by reference, so the test can change the reply between
    // two clicks. An empty list stands for a cancelled dialog.
    platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &start, const QString &) {
        folder = start;
        return answer;
    });
    s->txtACMFormatString->setText("before");
    s->cmdACM_Click();
    EXPECT_EQ(folder, app.path());   // starts in the program folder
    EXPECT_TRUE(port->named("SetACMSampleFile").isEmpty());
    EXPECT_EQ(s->txtACMFormatString->text(), "before");
    answer = {app.file("sample.wav")};
    s->cmdACM_Click();
    EXPECT_EQ(port->named("SetACMSampleFile"), QStringList({"SetACMSampleFile(" + app.file("sample.wav") + ")"}));
    EXPECT_NE(s->txtACMFormatString->text(), "before");
    // The sample's format, read aside, replaces the line when it is in.
    const QString shown = s->txtACMFormatString->text();
    // The converter's notice that the sample has been read is a stored callback. Calling it by
    // hand stands in for the end of the reading, so the text before and after can be compared
    // without waiting.
    ASSERT_TRUE(port->acmFormatRead);
    port->acmFormatRead();
    EXPECT_NE(s->txtACMFormatString->text(), shown);
    EXPECT_TRUE(s->txtACMFormatString->text().startsWith(QStringLiteral("text %1 ").arg(int(ConverterPort::Text::ACM))));
}

TEST_F(ConvertTest, SetupShowsTheValuesAndCloseStoresThem) {
    // Two of these flags are the reverse of their check boxes: flgContinueOnError 0 shows
    // chkStopOnError ticked, and flgSkipIDForm 0 shows chkIDForm ticked. The edits below turn both
    // around again.
    G.flgCheckUpdates = 0;
    G.CoverPicSize = 0;
    G.flgContinueOnError = 0;
    G.flgAddPhoto = 1;
    G.NormValue = 90;
    G.AmpValue = 12;
    G.FadeInValue = 3;
    G.FadeOutValue = 7;
    G.flgFadeIn = 1;
    G.flgCropEnd = 1;
    G.ConvAACQuality = 200;
    G.ConvAACBitrate = 252;   // an older settings file: means 256
    G.ConvAACFreq = 22000;    // likewise 22050
    G.flgM4APhoto = 0;
    G.flgSkipIDForm = 0;
    G.flgDoneSound = 0;
    G.FreqIndex = 7;
    G.ChannelsIndex = 1;
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    s->FillFromValues();
    EXPECT_FALSE(s->chkUpdates->isChecked());
    EXPECT_EQ(s->cboResize->currentText(), "Off");
    EXPECT_TRUE(s->chkStopOnError->isChecked());
    EXPECT_TRUE(s->chkAddPhotoMP3WMA->isChecked());
    EXPECT_EQ(s->lstNormValue->currentItem()->text(), "90");
    EXPECT_EQ(s->lstFadeOut->currentItem()->text(), "7");
    // The filter boxes go by position: 0 is normalise, 1 amplify, 2 fade in and 4 crop end.
    // Reordering the array would store ticks under the wrong flags.
    EXPECT_TRUE(s->chkFilters[2]->isChecked());
    EXPECT_TRUE(s->chkFilters[4]->isChecked());
    EXPECT_FALSE(s->chkFilters[0]->isChecked());
    EXPECT_EQ(s->cboAAC->currentText(), "200");
    EXPECT_EQ(s->cboAAC->count(), 6);
    // G holds the AAC bitrate in thousands while the box shows it in full, so 252 is first mended
    // to 256 and then shown as 256000.
    EXPECT_EQ(s->cboAACBitRate->currentText(), "256000");
    EXPECT_EQ(s->cboAACFreq->currentText(), "22050");
    EXPECT_FALSE(s->chkPhoto->isChecked());
    EXPECT_TRUE(s->chkIDForm->isChecked());
    EXPECT_FALSE(s->chkSound->isChecked());
    EXPECT_TRUE(s->opFreq[7]->isChecked());
    EXPECT_EQ(G.Frequency, 48000);   // selecting the option ran its rule
    EXPECT_TRUE(s->opChannels[1]->isChecked());

    s->chkUpdates->setChecked(true);
    choose(s->cboResize, "250");
    s->chkStopOnError->setChecked(false);
    s->chkAddPhotoMP3WMA->setChecked(false);
    s->chkFilters[0]->setChecked(true);
    s->chkFilters[4]->setChecked(false);
    pick(s->lstNormValue, "60");
    pick(s->lstAmpValue, "30");
    pick(s->lstFadeIn, "1");
    s->cboAAC->setEditText("400");
    s->cboAACBitRate->setEditText("128500");   // halves to even: 128
    s->cboAACFreq->setEditText("32000");
    s->chkPhoto->setChecked(true);
    s->chkIDForm->setChecked(false);
    s->chkSound->setChecked(true);
    s->cmdQuit_Click();

    EXPECT_EQ(G.flgCheckUpdates, 1);
    EXPECT_EQ(G.CoverPicSize, 250);
    EXPECT_EQ(G.flgContinueOnError, 1);
    EXPECT_EQ(G.flgAddPhoto, 0);
    EXPECT_EQ(G.flgNormalise, 1);
    EXPECT_EQ(G.flgCropEnd, 0);
    EXPECT_EQ(G.flgFadeIn, 1);
    EXPECT_EQ(G.NormValue, 60);
    EXPECT_EQ(G.AmpValue, 30);
    EXPECT_EQ(G.FadeInValue, 1);
    // Nothing was picked in this list, so Close must store the 7 it was filled with.
    EXPECT_EQ(G.FadeOutValue, 7);
    EXPECT_EQ(G.ConvAACQuality, 400);
    EXPECT_EQ(G.ConvAACBitrate, 128);
    EXPECT_EQ(G.ConvAACFreq, 32000);
    // The AAC output is stored as two channels of 16 bits although the mono option is on:
    // opChannels does not govern it.
    EXPECT_EQ(G.ConvAACChannels, 2);
    EXPECT_EQ(G.ConvAACBits, 16);
    EXPECT_EQ(G.flgM4APhoto, 1);
    EXPECT_EQ(G.flgSkipIDForm, 1);
    EXPECT_EQ(G.flgDoneSound, 1);
}

TEST_F(ConvertTest, SetupCloseRulesForOddValues) {
    struct Case {
        const char *what;
        int coverSize;
        const char *aacQuality, *aacBitrate, *aacFreq;
        int wantCover, wantQuality, wantBitrate, wantFreq;
    };
    // The wanted values follow the typed ones. 252000 and 22000 become 256 and 22050, as they do
    // when loaded. Text that is no number leaves what G held. 40000 exceeds 32767, so the quality
    // stays at 77 while the other two fields of that row are still taken. 129500 is 129.5 thousand
    // and halves to even, giving 130, where 128500 would give 128.
    const Case cases[] = {
        {"size off the list shows and stores 150", 225, "100", "128000", "44100", 150, 100, 128, 44100},
        {"old AAC choices typed", 150, "100", "252000", "22000", 150, 100, 256, 22050},
        {"words leave the AAC values", 75, "lots", "fast", "high", 75, 77, 99, 11025},
        {"quality beyond 16 bits is refused", 300, "40000", "129500", "48000", 300, 77, 130, 48000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh values so nothing leaks from the one before. That also wipes
        // AppPath, which has to be set again before make().
        G = ProgramValues{};
        G.AppPath = app.path();
        G.CoverPicSize = c.coverSize;
        // 77, 99 and 11025 are typed in no case, so finding them afterwards proves that the old
        // value was kept.
        G.ConvAACQuality = 77;
        G.ConvAACBitrate = 99;
        G.ConvAACFreq = 11025;
        OutputFormats &f = make();
        frmSetup *s = f.setupWindow();
        s->FillFromValues();
        s->cboAAC->setEditText(c.aacQuality);
        s->cboAACBitRate->setEditText(c.aacBitrate);
        s->cboAACFreq->setEditText(c.aacFreq);
        s->cmdQuit_Click();
        EXPECT_EQ(G.CoverPicSize, c.wantCover);
        EXPECT_EQ(G.ConvAACQuality, c.wantQuality);
        EXPECT_EQ(G.ConvAACBitrate, c.wantBitrate);
        EXPECT_EQ(G.ConvAACFreq, c.wantFreq);
    }
}

TEST_F(ConvertTest, SetupListWithoutTheStoredNumberKeepsTheValue) {
    // With no row to select, Close has no number to read from the list and must not replace the 97
    // with that of some other row.
    G.NormValue = 97;   // not among 100, 98 ... 60
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    s->FillFromValues();
    s->cmdQuit_Click();
    EXPECT_EQ(G.NormValue, 97);
}

TEST_F(ConvertTest, SetupUnconfirmedEditsGiveWayWhenAnOptionWindowCloses) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    s->FillFromValues();
    s->chkSound->setChecked(false);
    s->chkStopOnError->setChecked(true);
    // The handler returns without touching the option window, so the only effect left to see is
    // what its closing does to the setup window.
    platform::setModalHandler([](QDialog *d) { return d->result(); });   // opened and closed at once
    s->cmdMP3_Click();
    EXPECT_TRUE(s->chkSound->isChecked());        // back from flgDoneSound
    EXPECT_TRUE(s->chkStopOnError->isChecked());  // an activation never clears it
    s->cmdQuit_Click();
    EXPECT_EQ(G.flgDoneSound, 1);
    // The two edits part ways: the sound box was refilled, so its edit is lost and 1 is stored,
    // while the stop box kept its tick, which is stored reversed as 0.
    EXPECT_EQ(G.flgContinueOnError, 0);
}

TEST_F(ConvertTest, SetupDefaultFolderUsesTheChooserInAudioFolderMode) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    TestDir chosen;
    G.OutputFolder = "/keep";
    // The flag is checked inside the handler because it is up only while the chooser is open;
    // after the click it must be 0 again.
    platform::setModalHandler([&](QDialog *d) {
        auto *chooser = qobject_cast<frmSetDir *>(d);
        EXPECT_NE(chooser, nullptr);
        EXPECT_EQ(G.flgAudioFolderDlg, 1);
        chooser->setPath(chosen.path());
        chooser->cmdOK_Click();
        return int(QDialog::Accepted);
    });
    s->cmdFolder_Click();
    EXPECT_EQ(G.flgAudioFolderDlg, 0);
    EXPECT_EQ(G.DefaultAudioFolder, chosen.path());
    // The chosen path belongs in DefaultAudioFolder alone. "/keep" would be overwritten if the
    // chooser had worked in its other mode.
    EXPECT_EQ(G.OutputFolder, "/keep");
}

TEST_F(ConvertTest, SetupValuesSurviveARestart) {
    {
        OutputFormats &f = make();
        frmSetup *s = f.setupWindow();
        s->FillFromValues();
        s->opFreq[3]->setChecked(true);
        s->opChannels[1]->setChecked(true);
        choose(s->cbomp2bits, "128 bit");
        choose(s->cboResize, "100");
        s->chkFilters[1]->setChecked(true);
        pick(s->lstAmpValue, "14");
        s->cboAACFreq->setEditText("48000");
        s->cmdQuit_Click();
        // Close only moves the edits into G. Writing the three settings files is a separate step,
        // done here by hand.
        ASSERT_TRUE(settings::writeConfig(G, app.path()));
        ASSERT_TRUE(settings::writeAACConfig(G, app.path()));
        ASSERT_TRUE(settings::writeMConfig(G, app.path()));
    }
    // Wiping G makes sure that what is checked below came from the files. AppPath is put back
    // because it is not read from them here.
    G = ProgramValues{};
    G.AppPath = app.path();
    settings::readAACConfig(G, app.path());
    settings::readConfig(G, app.path());
    settings::readMConfig(G, app.path());
    EXPECT_EQ(G.FreqIndex, 3);
    EXPECT_EQ(G.ChannelsIndex, 1);
    EXPECT_EQ(G.MP2Bitrate, 128);
    EXPECT_EQ(G.CoverPicSize, 100);
    EXPECT_EQ(G.flgAmplify, 1);
    EXPECT_EQ(G.AmpValue, 14);
    EXPECT_EQ(G.ConvAACFreq, 48000);

    // The next start: the window shows them and the converter gets the stored rate.
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    s->FillFromValues();
    EXPECT_TRUE(s->opFreq[3]->isChecked());
    // The rate follows from the stored index: option 3 is selected while the window fills, and its
    // rule sets 22050, which the converter then receives.
    EXPECT_EQ(G.Frequency, 22050);
    EXPECT_EQ(port->named("SetADPCMFormat").last(), "SetADPCMFormat(22050,1)");
    EXPECT_EQ(s->cboResize->currentText(), "100");
    EXPECT_EQ(s->lstAmpValue->currentItem()->text(), "14");
}

TEST_F(ConvertTest, EscapeAndTheCloseButtonLeaveSetupAsCloseDoes) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    // Each way out keeps what was ticked, as Close does.
    const std::function<void()> ways[] = {
        [s] { QTest::keyClick(s, Qt::Key_Escape); },
        [s] { s->close(); },
        [s] { s->cmdQuit->click(); },
    };
    int n = 0;
    // The same window serves all three ways, so leaving may hide it but must not destroy it.
    for (const auto &leave : ways) {
        SCOPED_TRACE(n++);
        G.flgDoneSound = 1;
        s->show();
        // Unticked after show(), since an activation refills this box from flgDoneSound and would
        // undo an earlier change.
        s->chkSound->setChecked(false);
        leave();
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(G.flgDoneSound, 0);
    }
}

TEST_F(ConvertTest, FormatTextsShowWholeAndCleanUpListsWholeRows) {
    OutputFormats &f = make();
    frmSetup *s = f.setupWindow();
    s->show();
    // The longest descriptions the converter gives wrap within their fields instead of being cut.
    const std::pair<QLabel *, const char *> longest[] = {
        {s->txtMP2FormatString, "MPEG Layer-2, 320 kbit/s, 48000 Hz, stereo"},
        {s->txtG723FormatString, "G.723 ADPCM, 8000 Hz, 5 bit (40 kbit/s), mono"},
        {s->txtG726FormatString, "G.726 ADPCM, 8000 Hz, 5 bit (40 kbit/s), mono"},
        {s->txtAIFCFormatString, "AIFC, IMA ADPCM, 48000 Hz, 16 bit, stereo"},
        {s->txtG721FormatString, "G.721 ADPCM, 8000 Hz, 4 bit (32 kbit/s), mono"},
        {s->txtDSPFormatString, "TrueSpeech, 8000 Hz, mono (not available)"},
        {s->txtMP3FormatString, "MPEG Layer-3, VBR quality 4, 128-320 kbit/s, 48000 Hz, forced joint stereo"},
        {s->txtOGGFormatString, "Ogg Vorbis, 192 kbit/s (min 128, max 256), 48000 Hz, stereo"},
        {s->txtWMAFormatString, "Windows Media Audio 2, 128 kbit/s, 44100 Hz, stereo"},
    };
    for (const auto &[text, words] : longest)
        text->setText(QLatin1String(words));
    // Lets pending layout work run first; otherwise the label sizes measured below could be those
    // from before the new texts.
    QCoreApplication::processEvents();
    for (const auto &[text, words] : longest) {
        SCOPED_TRACE(words);
        const QRect inside = text->contentsRect();
        // Wrapping is limited to the label's inner width, so a long text grows in height. A single
        // word wider than the label cannot wrap, which is why the width is checked as well.
        const QRect need = text->fontMetrics().boundingRect(inside, Qt::TextWordWrap, text->text());
        EXPECT_LE(need.height(), inside.height());
        EXPECT_LE(need.width(), inside.width());
    }
    for (QListWidget *list : {s->lstNormValue, s->lstAmpValue, s->lstFadeIn, s->lstFadeOut}) {
        const int row = list->sizeHintForRow(0);
        // Guards the division below: an empty list reports -1 as its row height.
        ASSERT_GT(row, 0);
        // The visible height must be a multiple of the row height, or the last row is cut. With
        // rows of 17 pixels, 51 shows three whole rows, while 60 would leave a strip of 9.
        EXPECT_EQ(list->viewport()->height() % row, 0) << list->viewport()->height();
        EXPECT_GE(list->viewport()->height() / row, 3);
    }
}
