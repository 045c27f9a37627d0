/*
 * Checks how the main window loads, corrects and saves its settings files, working in a temporary
 * program folder. A test typically writes the files through the settings functions, builds a
 * window, loads, and compares the global G and the widgets with what was stored. After make() a
 * test calls LoadConfig() itself, while start() brings the window up with the files already
 * loaded. G outlives each window, so a test that loads several times replaces it with fresh values
 * first. G.AppPath has to name the program folder before LoadConfig() runs.
 */
#include "ShellFixture.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "converter/AudioConvert.h"
#include "core/Settings.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <unistd.h>

using Config = Shell;

namespace {
// A Config.dat of n lines from the values, the rest left off.
QByteArray configLines(const ProgramValues &v, int lines)
{
    QByteArray all;
    {
        // The folder and the file live only in this block, so both are gone once the bytes are in
        // all.
        TestDir tmp;
        settings::writeConfig(v, tmp.path());
        QFile f(tmp.file("Config.dat"));
        f.open(QIODevice::ReadOnly);
        all = f.readAll();
    }
    // Splitting at '\n' leaves a '\r' at the end of its part, so the line ends come back unchanged
    // when '\n' is added again.
    QList<QByteArray> parts = all.split('\n');
    QByteArray out;
    for (int i = 0; i < lines && i < parts.size(); ++i)
        out += parts[i] + '\n';
    return out;
}
} // namespace

TEST_F(Config, NoFilesGiveDefaultsAndTheirLooks)
{
    make();
    G.AppPath = app.path();
    w->LoadConfig();
    EXPECT_EQ(G.OutputFormat, 3);
    EXPECT_TRUE(w->formats->chMP3->isChecked());
    EXPECT_EQ(G.OutputFolder, media.path());
    EXPECT_EQ(G.LastInputFolder, media.path());
    EXPECT_EQ(G.DefaultAudioFolder, media.path());
    EXPECT_EQ(G.Volume, 50);
    EXPECT_EQ(G.flgMirror, 0);
    EXPECT_EQ(G.flgSameFolder, 0);
    for (int16_t f : G.FileTypeFilter)
        EXPECT_EQ(f, 1);
    EXPECT_EQ(w->lblarr[15]->text(), "Lyrics On");
    EXPECT_TRUE(showsPicture(w->cmdLyrics, 34));
    EXPECT_TRUE(showsPicture(w->btnBold[0], 54));
    EXPECT_TRUE(showsPicture(w->btnBold[1], 61));
}

TEST_F(Config, LyricsLooksFollowTheFile)
{
    // The reverse of the defaults: each of the three flags is stored as 0, and each must change
    // its own label or picture.
    ProgramValues v;
    v.OutputFolder = media.path();
    v.flgLyricsOn = 0;
    v.flgLyricsBold = 0;
    v.flgAutoScroll = 0;
    settings::writeConfig(v, app.path());
    make();
    G.AppPath = app.path();
    w->LoadConfig();
    EXPECT_EQ(w->lblarr[15]->text(), "Lyrics Off");
    EXPECT_TRUE(showsPicture(w->cmdLyrics, 32));
    EXPECT_TRUE(showsPicture(w->btnBold[0], 53));
    EXPECT_TRUE(showsPicture(w->btnBold[1], 62));
}

TEST_F(Config, OutputModes)
{
    const QString folder = QDir(media.path()).filePath("Out");
    QDir().mkpath(folder);
    struct Case {
        int mirror, same;
        int wantMirror, wantSame;
        QString label;
    };
    const Case cases[] = {
        {1, 0, 1, 0, " > Create mirror folders"},   // worded as when switched on
        {1, 1, 0, 1, "Same as original audio file"},   // same folder wins
        {0, 1, 0, 1, "Same as original audio file"},
        {0, 0, 0, 0, folder},  // the folder alone, no mode
    };
    for (const Case &c : cases) {
        // The trace number reads as the two flags side by side: 10, 11, 1 and 0 for the four rows.
        SCOPED_TRACE(c.mirror * 10 + c.same);
        // Without the reset, a mode loaded by the row before could pass for this row's result.
        G = ProgramValues();
        ProgramValues v;
        v.OutputFolder = folder;
        v.flgMirror = int16_t(c.mirror);
        v.flgSameFolder = int16_t(c.same);
        // Both files get the same values, so the row does not depend on which of them supplies the
        // flags.
        settings::writeConfig(v, app.path());
        settings::writeMConfig(v, app.path());
        make();
        G.AppPath = app.path();
        w->LoadConfig();
        EXPECT_EQ(G.flgMirror, c.wantMirror);
        EXPECT_EQ(G.flgSameFolder, c.wantSame);
        // The stored folder survives in G in every row, even where the label shows a mode in its
        // place.
        EXPECT_EQ(G.OutputFolder, folder);
        const QString label = w->formats->lblSaveDir->text();
        EXPECT_TRUE(label.contains(c.label)) << label.toStdString();
        // Finding the folder in the label does not rule out a mode beside it, so the row with no
        // mode also checks that neither wording appears.
        if (c.wantMirror == 0 && c.wantSame == 0)
            EXPECT_FALSE(label.contains("mirror", Qt::CaseInsensitive) || label.contains("Same as")) << label.toStdString();
    }
}

TEST_F(Config, ValuesTheLoaderCorrects)
{
    struct Case {
        int32_t stored, loaded;
    };
    // 49 and 50 sit on either side of the limit: 49 is raised to 150, 50 stays. 0 is below the
    // limit too but is kept as it is.
    for (const Case &c : {Case{25, 150}, {49, 150}, {0, 0}, {50, 50}, {300, 300}}) {
        ProgramValues v;
        v.OutputFolder = media.path();
        v.CoverPicSize = c.stored;
        // This folder is never created, so the loader has to fall back to the media folder.
        v.DefaultAudioFolder = QDir(media.path()).filePath("deleted");
        settings::writeConfig(v, app.path());
        G = ProgramValues();
        make();
        G.AppPath = app.path();
        w->LoadConfig();
        EXPECT_EQ(G.CoverPicSize, c.loaded) << c.stored;
        EXPECT_EQ(G.DefaultAudioFolder, media.path());
    }
    // A first line only: the folder from the file, everything else its default.
    ProgramValues v;
    // FromFile is not created either, yet it is expected back unchanged: a missing output folder
    // is kept, unlike a missing default audio folder.
    v.OutputFolder = QDir(media.path()).filePath("FromFile");
    writeFile(app.file("Config.dat"), configLines(v, 1));
    G = ProgramValues();
    make();
    G.AppPath = app.path();
    w->LoadConfig();
    EXPECT_EQ(G.OutputFolder, v.OutputFolder);
    EXPECT_EQ(G.SavedOutputFolder, v.OutputFolder);
    EXPECT_EQ(G.Volume, 50);
    // An empty first line gives the media folder for both.
    writeFile(app.file("Config.dat"), "\r\n");
    G = ProgramValues();
    make();
    G.AppPath = app.path();
    w->LoadConfig();
    EXPECT_EQ(G.OutputFolder, media.path());
    EXPECT_EQ(G.SavedOutputFolder, media.path());
}

TEST_F(Config, Mp2RateShowsInTheSetupWindow)
{
    // 192 is shown as stored; 100 and 0 both end up as 320 in the list.
    for (auto [rate, text] : {std::pair{192, "192 bit"}, {100, "320 bit"}, {0, "320 bit"}}) {
        ProgramValues v;
        v.OutputFolder = media.path();
        v.MP2Bitrate = int16_t(rate);
        settings::writeConfig(v, app.path());
        notFirstRun();
        G = ProgramValues();
        // Written again after notFirstRun(), so that start() finds these values whatever that call
        // left in the folder.
        settings::writeConfig(v, app.path());
        start();
        EXPECT_EQ(w->formats->setupWindow()->cbomp2bits->currentText(), text) << rate;
    }
}

TEST_F(Config, SaveThenLoadGivesTheValuesBack)
{
    notFirstRun();
    start();
    G.ConvAACQuality = 70;
    G.Volume = 33;
    G.flgContinuous = 1;
    // The comma must come back as part of the text and not end the value.
    G.MoreInfoSaved[3] = "Conductor, with a comma";
    G.SavedOutputFolder = media.path();
    w->SaveConfig();
    ProgramValues aac;
    settings::readAACConfig(aac, app.path());
    EXPECT_EQ(aac.ConvAACQuality, 70); // both copies written
    // From here the values can come only from the files. The reset also clears AppPath, which is
    // why it is set again before loading.
    G = ProgramValues();
    G.AppPath = app.path();
    w->LoadConfig();
    EXPECT_EQ(G.ConvAACQuality, 70);
    EXPECT_EQ(G.Volume, 33);
    EXPECT_EQ(G.flgContinuous, 1);
    EXPECT_EQ(G.MoreInfoSaved[3], "Conductor, with a comma");
}

TEST_F(Config, BadFilesGiveDefaultsAndAreNotCopied)
{
    QByteArray binary(4096, '\0');
    for (char &c : binary)
        c = char(QRandomGenerator::global()->bounded(256));
    // 3 << 20 is 3145728 bytes, all on one line with no break.
    QByteArray huge(3 << 20, '7');
    ProgramValues v;
    v.OutputFolder = media.path();
    v.Volume = 77;
    // Cutting three bytes takes the last line break and some of what stands before it, so the file
    // stops in the middle of a line.
    const QByteArray truncated = configLines(v, 40).left(configLines(v, 40).size() - 3);
    struct Case {
        const char *what;
        QByteArray content;
    };
    for (const Case &c : {Case{"binary", binary}, {"huge", huge}, {"truncated", truncated}}) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"Config.dat", "AACConfig.dat", "MConfig.dat", "MoreInfo.dat"})
            writeFile(app.file(name), c.content);
        G = ProgramValues();
        start();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(QFileInfo(G.OutputFolder).isDir());
        EXPECT_GE(G.OutputFormat, 1);
        EXPECT_LE(G.OutputFormat, 19);
        // Closing writes the settings back, so the files read below are the program's own output
        // and no longer the bad content.
        w->close();
        // What is written back holds no control characters and no stray bytes.
        for (const char *name : {"Config.dat", "AACConfig.dat", "MConfig.dat", "MoreInfo.dat"}) {
            const QByteArray saved = readFile(app.file(name));
            // char may be signed, which would make bytes from 0x80 up negative; the cast lets
            // UTF-8 text pass the comparison.
            for (char ch : saved)
                ASSERT_TRUE(ch == '\r' || ch == '\n' || uchar(ch) >= 0x20) << name;
            // Far below the 3 MB of the huge case, so content carried over from it would show
            // here.
            EXPECT_LT(saved.size(), 8192) << name;
        }
    }
}

TEST_F(Config, UnwritableProgramFolder)
{
    notFirstRun();
    start();
    // The program folder is replaced by a plain file: no write can succeed, for root too.
    const QString real = app.path() + ".real";
    ASSERT_TRUE(QDir().rename(app.path(), real));
    writeFile(app.path(), "not a folder");
    G.Volume = 12;
    w->close(); // nothing written, nothing reported, no crash
    EXPECT_EQ(readFile(app.path()), "not a folder");
    // The real folder must be back in place before its Config.dat can be read.
    QFile::remove(app.path());
    ASSERT_TRUE(QDir().rename(real, app.path()));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(questions.isEmpty());
    ProgramValues read;
    settings::readConfig(read, app.path());
    // The file still holds the volume from before the close; the 12 set above never reached it.
    EXPECT_EQ(read.Volume, 50);
}

TEST_F(Config, VistaQuestion)
{
    struct Case {
        const char *log;  // nullptr: no log
        int before;
        QMessageBox::StandardButton answer;
        int after;
        bool asked;
    };
    // An answer of yes gives 1 and no gives 2. A missing log gives 2 without asking, while a log
    // without the exact word leaves 0, so the matter stays open. A value of 2 beforehand skips the
    // question even though the log matches.
    const Case cases[] = {
        {nullptr, 0, QMessageBox::Yes, 2, false},
        {"2008-01-01 Agent Windows Vista, build 6000\r\n", 0, QMessageBox::Yes, 1, true},
        {"Vista,other\r\n", 0, QMessageBox::No, 2, true},
        {"running windows vista\r\n", 0, QMessageBox::Yes, 0, false},  // case matters
        {"Vista\r\n", 2, QMessageBox::Yes, 2, false},                  // answered before
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log ? c.log : "(no log)");
        // Clears the log of the row before, which the row without a log depends on.
        QFile::remove(app.file("WindowsUpdate.log"));
        if (c.log)
            writeFile(app.file("WindowsUpdate.log"), c.log);
        make();
        // Emptied after make(), so that only a question from IsVista() is counted.
        questions.clear();
        answerBox = c.answer;
        G.VistaAnswer = int16_t(c.before);
        w->IsVista();
        EXPECT_EQ(G.VistaAnswer, c.after);
        EXPECT_EQ(!questions.isEmpty(), c.asked);
        // first() needs a list that is not empty, so the wording is compared only where a question
        // is expected.
        if (c.asked)
            EXPECT_EQ(questions.first(), "Vista Check|Running Vista?");
    }
    // A yes hides the four data-CD entries at start-up; the audio-CD ones stay.
    writeFile(app.file("WindowsUpdate.log"), "Vista\r\n");
    answerBox = QMessageBox::Yes;
    notFirstRun();
    // Drops the 2 left in VistaAnswer by the last row, which would keep the question from being
    // asked.
    G = ProgramValues();
    start();
    EXPECT_FALSE(w->mnuCreateCDOf->isVisible());
    EXPECT_FALSE(w->mnuCreateCDAll->isVisible());
    EXPECT_FALSE(w->mnuDataCDSelectedFormat->isVisible());
    EXPECT_FALSE(w->mnuCreateCDOtherFormats->isVisible());
    EXPECT_TRUE(w->mnuCreateAudioCD->isVisible());
    EXPECT_TRUE(w->mnuCreateCD->isVisible());
}

TEST_F(Config, StoredEncoderValuesReachTheConverterAndSetupShowsThem)
{
    // MConfig.dat holds a 192 kbit/s MP3 rate and the 22050 Hz choice for the other formats.
    ProgramValues stored;
    stored.LameBitrate = 192;
    stored.LameFrequency = 44100;
    stored.LameVbrMethod = -1;
    stored.LameChannelMode = 1;
    // Index 3 is expected to come out as 22050 Hz, and channel index 1 as mono.
    stored.FreqIndex = 3;
    stored.ChannelsIndex = 1;
    ASSERT_TRUE(settings::writeMConfig(stored, app.path()));
    notFirstRun();
    start();

    EXPECT_EQ(G.Frequency, 22050);
    EXPECT_EQ(w->AudioConvert1->MP3Settings()->EncoderBitrate, 192);
    // Mono is in force before the settings window was ever made, and the stored 320
    // kbit/s gives way to the nearest MP2 rate 22050 Hz has.
    EXPECT_EQ(G.Channels, 1);
    // Has to come before setupWindow() below, which makes the window; until then the converter's
    // values cannot have come from its controls.
    EXPECT_EQ(w->formats->setupWindowIfMade(), nullptr);
    for (const QString &line : {w->AudioConvert1->ULAWFormatText(), w->AudioConvert1->AIFCFormatText(),
                                w->AudioConvert1->PCMFormatText(), w->AudioConvert1->MP2FormatText()})
        EXPECT_TRUE(line.contains("22050 Hz") && line.contains("mono")) << line.toStdString();
    // 22050 Hz is one of the MPEG-2 low sampling rates, where Layer II goes no higher than 160
    // kbit/s.
    EXPECT_TRUE(w->AudioConvert1->MP2FormatText().contains("160 kbit/s"));
    frmSetup *setup = w->formats->setupWindow();
    // The stored method of -1 shows as CBR, next to the stored rate of 192.
    EXPECT_TRUE(setup->txtMP3FormatString->text().contains("192 kbit/s CBR"))
        << setup->txtMP3FormatString->text().toStdString();
    // The other formats were set to the stored rate, and their lines say so.
    for (QLabel *line : {setup->txtADPCMFormatString, setup->txtULAWFormatString, setup->txtMP2FormatString})
        EXPECT_TRUE(line->text().contains("22050 Hz") && line->text().contains("mono")) << line->text().toStdString();
}
