/*
 * Checks how an output format is chosen and what follows from it: by number with SetFormat,
 * through the popup menu, or by ticking an option directly. A choice shows as one ticked option,
 * the words in G and the caption label; the popup also stores the number in G.OutputFormat and
 * renames the CD menu item. Further tests carry the number through the config file and compare the
 * encoder settings sent to a recording port.
 */
#include "ConvertFixture.h"
#include "core/Settings.h"
#include "widgets/PictureButton.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

namespace {

struct FormatRow {
    int number;
    const char *item;      // menu item
    const char *option;
    const char *formatName;
    const char *saveWord;
    const char *extension;
    const char *captionStart;
};

// Item names follow the menu's order, not the format number: WMA is number 1 but item f6, the
// sixth entry. The extension does not identify a format either, as WAV, GSM, ADPCM, DSP, ULAW and
// ALAW all give .wav.
const FormatRow kRows[] = {
    {1, "f6", "chWMA", "WMA", "WMA", ".wma", "WMA - Windows Media Audio (Can show album info, cover image, lyrics)"},
    {2, "f8", "chMP2", "MP2", "MP2", ".mp2", "MP2 - Mpeg layer 2 (Can show album info)"},
    {3, "f2", "chMP3", "MP3", "MP3", ".mp3", "MP3 - Mpeg layer 3"},
    {4, "f5", "chMP4", "MP4", "MP4", ".mp4", "MP4 - Apple iTunes"},
    {5, "f4", "chAAC", "AAC", "AAC", ".aac", "AAC - Apple iTunes Basic"},
    {6, "f3", "chM4A", "M4A", "M4A", ".m4a", "M4A - Apple iTunes"},
    {7, "f7", "chOGG", "OGG", "OGG", ".ogg", "OGG - Ogg Vorbis"},
    {8, "f1", "chACM", "WAV", "WAV (PCM)", ".wav", "WAV - Microsoft Wave Audio (Will burn to CD as standard audio)"},
    {9, "f11", "chGSM", "GSM", "GSM", ".wav", "GSM - Compressed WAV"},
    {10, "f13", "chVOX", "VOX", "VOX", ".vox", "VOX - Dialogic ADPCM"},
    {11, "f10", "chADPCM", "ADPCM", "ADPCM", ".wav", "ADPCM - Compressed WAV"},
    {12, "f19", "chAIFC", "AIFC", "AIFC", ".aif", "AIFC"},
    {13, "f9", "chPCM", "PCM", "RAW", ".raw", "PCM - Raw WAV File"},
    {14, "f14", "chG721", "G721", "G.721", ".g721", "G721"},
    {15, "f15", "chG723", "G723", "G.723", ".g723", "G723"},
    {16, "f16", "chG726", "G726", "G.726", ".g726", "G726"},
    {17, "f12", "chDSP", "DSP", "DSP", ".wav", "DSP - Compressed WAV"},
    {18, "f17", "chULAW", "ULAW", "U-LAW", ".wav", "ULAW - RAW Audio"},
    {19, "f18", "chALAW", "ALAW", "A-LAW", ".wav", "ALAW - RAW Audio"},
};

// Picks a popup item (by object name) while btnChangeFormat's popup is open; an
// empty name closes the popup without a choice.
void pickInPopup(OutputFormats &f, const QString &item) {
    // Queued before the click, because the click does not return until the popup closes; the timer
    // fires inside the popup's own event loop.
    QTimer::singleShot(0, [&f, item] {
        QMenu *menu = f.mnuFormats();
        if (!item.isEmpty()) menu->findChild<QAction *>(item)->trigger();
        // trigger() runs the action but leaves the menu open, so it is closed here in both cases.
        menu->close();
    });
    f.btnChangeFormat_Click();
}

} // namespace

TEST_F(ConvertTest, MenuListsTheFormatsInOrderAfterFill) {
    OutputFormats &f = make();
    const auto actions = f.mnuFormats()->actions();
    ASSERT_EQ(actions.size(), 20);
    QStringList words;
    for (int i = 0; i < 19; ++i) words << actions[i]->text().section(' ', 0, 0);
    EXPECT_EQ(words.join(' '), "WAV MP3 M4A AAC MP4 WMA OGG MP2 PCM ADPCM GSM DSP VOX G721 G723 G726 ULAW ALAW AIFC");
    EXPECT_EQ(actions[19]->text(), "Close Select Window");
    // This list has its own numbering: WAV is 1 here but format number 8 in kRows. Slots 0 and 15
    // stay empty.
    EXPECT_EQ(f.FileTypeNames[1], "WAV - Microsoft Wave Audio");
    EXPECT_EQ(f.FileTypeNames[14], "FLAC - Free Lossless Audio Codec");
    EXPECT_TRUE(f.FileTypeNames[15].isEmpty());
    EXPECT_TRUE(f.FileTypeNames[0].isEmpty());
}

TEST_F(ConvertTest, SetFormatByNumberFollowsTheTable) {
    OutputFormats &f = make();
    // One form runs through all rows, so each SetFormat must also untick the format before it.
    for (const FormatRow &r : kRows) {
        SCOPED_TRACE(r.number);
        f.SetFormat(r.number);
        EXPECT_EQ(f.tickedFormatNumber(), r.number);
        EXPECT_TRUE(f.optionOf(r.number)->isChecked());
        EXPECT_EQ(f.optionOf(r.number)->objectName(), r.option);
        int ticked = 0;
        // The count goes to 20, one beyond the highest number SetFormat accepts, so a leftover
        // tick on that option is caught too.
        for (int n = 1; n <= 20; ++n) ticked += f.optionOf(n)->isChecked();
        EXPECT_EQ(ticked, 1);
        EXPECT_EQ(G.FormatName, r.formatName);
        EXPECT_EQ(G.SaveFormatName, r.saveWord);
        EXPECT_TRUE(f.lblConversionFormat->text().startsWith(r.captionStart));
        EXPECT_EQ(f.lblConversionFormat->text(), f.mnuFormats()->findChild<QAction *>(r.item)->text());
        EXPECT_EQ(OutputFormats::extensionOf(r.number), r.extension);
    }
}

TEST_F(ConvertTest, SetFormatOutsideTheRangeChangesNothing) {
    OutputFormats &f = make();
    for (int n : {0, 20, -1, 300}) {
        f.SetFormat(n);
        EXPECT_EQ(f.tickedFormatNumber(), 0) << n;
        EXPECT_TRUE(G.FormatName.isEmpty());
        EXPECT_TRUE(f.lblConversionFormat->text().isEmpty());
    }
    // With a choice already made, a refused number must leave it standing, not clear it.
    f.SetFormat(7);
    f.SetFormat(20);
    EXPECT_EQ(f.tickedFormatNumber(), 7);
    EXPECT_EQ(G.FormatName, "OGG");
}

TEST_F(ConvertTest, PopupChoiceSetsOutputFormatAndCdMenuCaption) {
    OutputFormats &f = make();
    QAction createCD("Create CD of MP3 files");
    f.setCreateCDAction(&createCD);

    pickInPopup(f, "f9");
    EXPECT_EQ(G.OutputFormat, 13);
    EXPECT_EQ(G.FormatName, "PCM");
    EXPECT_EQ(G.SaveFormatName, "RAW");
    EXPECT_EQ(f.lblConversionFormat->text(), "PCM - Raw WAV File");
    // The CD caption takes FormatName (PCM), not SaveFormatName (RAW).
    EXPECT_EQ(createCD.text(), "Create CD of PCM files");

    pickInPopup(f, "f1");
    EXPECT_EQ(G.OutputFormat, 8);
    EXPECT_EQ(G.FormatName, "WAV");
    EXPECT_EQ(G.SaveFormatName, "WAV (PCM)");

    // "Close Select Window" (or a click outside) changes nothing but rewrites the same values.
    pickInPopup(f, "mnuClose");
    EXPECT_EQ(G.OutputFormat, 8);
    pickInPopup(f, "");
    EXPECT_EQ(G.OutputFormat, 8);
    EXPECT_EQ(createCD.text(), "Create CD of WAV files");
}

TEST_F(ConvertTest, PopupWithNothingTickedKeepsTheStoredNumber) {
    OutputFormats &f = make();
    G.OutputFormat = 20;   // a stored number no option has
    // 20 is refused, so nothing is ticked and the ticked number is 0; closing the popup must not
    // write that 0 over the stored 20.
    f.SetFormat(G.OutputFormat);
    pickInPopup(f, "mnuClose");
    EXPECT_EQ(G.OutputFormat, 20);
    EXPECT_TRUE(G.FormatName.isEmpty());
}

TEST_F(ConvertTest, ApeAndClearedChoiceCountAsNoFormat) {
    OutputFormats &f = make();
    f.SetFormat(3);
    f.chAPE->setChecked(true);
    EXPECT_FALSE(f.chMP3->isChecked());
    // Ticking APE sets the save word but gives number 0, so the word alone does not show that a
    // numbered format is chosen.
    EXPECT_EQ(f.tickedFormatNumber(), 0);
    EXPECT_EQ(G.SaveFormatName, "APE");

    f.SetFormat(1);
    f.chWMA->setChecked(false);   // start-up does this when WMA cannot be encoded
    EXPECT_EQ(f.tickedFormatNumber(), 0);
    f.SetFormat(2);
    f.clearFormatChoice();
    EXPECT_EQ(f.tickedFormatNumber(), 0);
}

TEST_F(ConvertTest, ChoiceSurvivesARestartThroughConfigDat) {
    {
        OutputFormats &f = make();
        pickInPopup(f, "f7");   // OGG
        G.OutputFormat = int16_t(f.tickedFormatNumber());   // what closing the main window stores
        ASSERT_TRUE(settings::writeConfig(G, app.path()));
    }
    // Wipes the values in memory; with 3 put in next, a 7 afterwards can only have come from the
    // file.
    G = ProgramValues{};
    G.OutputFormat = 3;   // the loader's default before reading
    settings::readConfig(G, app.path());
    EXPECT_EQ(G.OutputFormat, 7);
    OutputFormats &f = make();
    // Reading the file fills only G; the new form shows the choice once SetFormat is called.
    f.SetFormat(G.OutputFormat);
    EXPECT_TRUE(f.chOGG->isChecked());
    EXPECT_EQ(G.FormatName, "OGG");
    EXPECT_EQ(f.lblConversionFormat->text(), "OGG - Ogg Vorbis");
}

TEST_F(ConvertTest, SetOthersFormatsSendsTheThirteenStepsInOrder) {
    OutputFormats &f = make();
    f.setupWindow();   // its first load already sends once
    port->calls.clear();
    G.Frequency = 22050;
    G.Channels = 1;
    // At 22050 Hz the highest such rate is 160, so the expected call carries 160, not 192.
    G.MP2Bitrate = 192;   // beyond MPEG-2 layer II: the nearest rate it carries goes
    G.G723Bits = 5;
    G.G726Bits = 2;
    f.SetOthersFormats();
    // Comparing the whole list fixes order, arguments and number of calls, so a step added,
    // dropped or moved fails here.
    EXPECT_EQ(port->calls, QStringList({"SetADPCMFormat(22050,1)", "SetGSMFormat(22050)", "SetVOXFormat(22050)",
                                        "SetULAWFormat(22050,1)", "SetALAWFormat(22050,1)", "SetMP2Format(22050,160,1)",
                                        "SetG723Format(22050,5)", "SetG726Format(22050,2)", "SetAIFCFormat(1,22050,1,16)",
                                        "SetRAWFormat(1,22050,1,16)", "SetG721Format(22050)", "SetPCMFormat(22050,1,16)"}));
}

TEST_F(ConvertTest, G723StartsAtThreeBits) {
    OutputFormats &f = make();
    f.SetOthersFormats();
    // The test sets no bit count, so 3 is the starting value; last() takes the newest call,
    // whatever was sent before.
    EXPECT_EQ(port->named("SetG723Format").last(), "SetG723Format(44100,3)");
}
