// The editor's start-up and its settings file AEConfig.dat.
#include "EditorFixture.h"
#include "editor/EditorSlider.h"
#include "platform/Paths.h"
#include "waveeditor/WaveView.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
// Returns the lines without their endings, so "a\r\nb\r\n" gives a and b. The empty piece that
// split leaves after a final line feed is dropped, or each count of lines would be one too high.
QList<QByteArray> linesOf(const QByteArray &file)
{
    QList<QByteArray> l = file.split('\n');
    if (file.endsWith('\n'))
        l.removeLast();
    for (QByteArray &s : l)
        if (s.endsWith('\r'))
            s.chop(1);
    return l;
}
} // namespace

TEST_F(EditorTest, StartsWithoutASettingsFile)
{
    frmDialog2 *e = open();
    EXPECT_TRUE(e->mnuEncoding->isEnabled());
    // A slider step is worth 655.35, so 50 gives 32767.5.
    EXPECT_DOUBLE_EQ(e->NCTWavPlayer1->PlayVolume, 32767.5);   // from the slider's 50, before the mixer's level
    EXPECT_DOUBLE_EQ(e->NCTWavPlayer1->RecordGain, 32767.5);
    EXPECT_EQ(e->Volume->value(), 50);                          // the mixer's own level
    EXPECT_EQ(e->NCTWavPlayer1->RecordDevice(), 0);
    EXPECT_EQ(e->NCTWavPlayer1->PlayDevice(), 0);
    EXPECT_TRUE(e->NCTWavPlayer1->AutoGainControl);
    EXPECT_EQ(e->NCTWavPlayer1->TempFolder, app.path());
    EXPECT_EQ(e->HelpFile, "help/audio-editor.html");
    // The help name is relative; this makes sure that it leads to a page that exists.
    EXPECT_TRUE(QFileInfo(platform::helpPage(e->HelpFile)).isFile());
    EXPECT_NE(e->EdTags, nullptr);
    EXPECT_EQ(ED.EdWorkFolder, media.path());
    EXPECT_EQ(ED.EdMP3BitRate, 128000);
    EXPECT_EQ(ED.EdWMAVBRQuality, 90);
    EXPECT_EQ(ED.EdAACBitRate, 128);
    EXPECT_EQ(ED.flgEdFormatOnSave, 1);
    EXPECT_EQ(e->SlNormalize->value(), 98);
    EXPECT_EQ(e->SlEchoDelay->value(), 150);
    EXPECT_EQ(e->waveView->ViewSetting(9), 0x00C0FFFF);
    EXPECT_EQ(e->waveView->ViewSetting(12), 0x00555555);
    EXPECT_FALSE(e->mnuPasteFromFile->isEnabled());
    EXPECT_EQ(e->windowTitle(), "Audio Editor");
    // The menus the window offers, in their order.
    QStringList menus;
    for (QAction *a : e->menuBar->actions())
        menus << a->text();
    // Comparing the whole list checks the order and that no further menu is there, not just that
    // these four exist.
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "Encoding Options"}));
    QStringList encoding;
    for (QAction *a : e->mnuEncoding->actions())
        encoding << a->text();
    EXPECT_EQ(encoding, QStringList({"MP3 Encoding", "WMA Encoding", "AAC / M4A / MP4 Encoding", "WAV Format"}));
}

TEST_F(EditorTest, SettingsComeBackAsTheyWereWrittenButTheMasterVolumeAndTheKeepFormatFlags)
{
    frmDialog2 *e = open();
    const QString folder = QStringLiteral("/music/Rock, Pop and Más/");
    // The values match the sliders of the next array by position. All differ, so two settings
    // swapped in the file would come back wrong.
    const int sliders[] = {11, 22, 33, 444, 55, 66, 77, 188, 70, 40};
    EditorSlider *order[] = {e->SlAmpDec, e->SlAmpInc, e->SlEchoAmp, e->SlEchoDelay, e->slFadeEnd,
                             e->SlFadeStart, e->SlNormalize, e->SlStretch, e->Volume, e->Gain};
    for (int i = 0; i < 10; ++i)
        order[i]->setValue(sliders[i]);
    for (int n : {2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        e->waveView->setViewSetting(n, 1000 + n);
    // These settings are switches: odd numbers are turned on and even ones off, which gives the
    // True for 19 and the False for 18 expected below.
    for (int n : {18, 19, 22, 53, 54, 61, 62})
        e->waveView->setViewSetting(n, n % 2);
    e->waveView->setViewSetting(38, 1);
    // The folder name holds a comma and a letter outside ASCII, so it comes back whole only if the
    // line is not split at commas and is written as UTF-8.
    ED.LastFolder = folder;
    ED.Kept38 = -7, ED.Kept39 = 123456, ED.Kept40 = 9, ED.Kept42 = "kept text", ED.Kept51 = "more, text";
    ED.Kept46 = 4, ED.Kept48 = 64, ED.Kept49 = 5, ED.Kept50 = 6, ED.Kept52 = 7, ED.Kept53 = 8, ED.Kept54 = 9;
    ED.flgEdFormatOnSave = 0;
    ED.EdAACQuality = 300, ED.EdAACBitRate = 96, ED.EdAACSampleRate = 32000, ED.EdAACBits = 8, ED.EdAACChannels = 1;
    ED.EdAACUseOriginal = 1, ED.EdAACAddPhoto = 1;
    ED.EdMP3SampleRate = 22050, ED.EdMP3Bits = 8, ED.EdMP3Channels = 1, ED.EdMP3BitRate = 64000, ED.EdMP3Mode = 2;
    ED.EdMP3Preset = 3, ED.EdMP3UseOriginal = 1;
    ED.EdWMAMode = 0, ED.EdWMASampleRate = 32000, ED.EdWMABits = 8, ED.EdWMAChannels = 1, ED.EdWMAVBRQuality = 25;
    ED.EdWMABitRate = 64000, ED.EdWMAUseOriginal = 1;
    ED.EdWAVSampleRate = 11025, ED.EdWAVBits = 8, ED.EdWAVChannels = 1, ED.EdWAVUseOriginal = 1;
    ed->close();   // no document: the file is written all the same
    const QByteArray first = readFile(app.file("AEConfig.dat"));
    const QList<QByteArray> a = linesOf(first);
    ASSERT_EQ(a.size(), 79);
    EXPECT_EQ(a[40], folder.toUtf8());
    EXPECT_EQ(a[42], "");
    EXPECT_EQ(a[43].trimmed(), "1");
    EXPECT_EQ(a[2], "True");    // ViewSetting19
    EXPECT_EQ(a[3], "False");   // ViewSetting18

    // With the values back at their defaults, what the checks below find must have come from the
    // file.
    ED = EditorValues();
    e = reopen();
    EXPECT_EQ(ED.LastFolder, folder);
    EXPECT_EQ(ED.Kept42, "kept text");
    EXPECT_EQ(ED.Kept51, "more, text");
    EXPECT_EQ(ED.EdMP3Mode, 2);
    EXPECT_EQ(ED.EdWAVSampleRate, 11025);
    // The AAC and WMA flags were saved as 1 but start at 0 again, while the WAV flag keeps its
    // value.
    EXPECT_EQ(ED.EdAACUseOriginal, 0);
    EXPECT_EQ(ED.EdWMAUseOriginal, 0);
    EXPECT_EQ(ED.EdWAVUseOriginal, 1);
    EXPECT_EQ(e->waveView->ViewSetting(38), 1);
    // The saved 70 reaches the player as 45874.5, but the slider then shows the mixer's own level
    // of 50. That 50 is what the next save writes.
    EXPECT_DOUBLE_EQ(e->NCTWavPlayer1->PlayVolume, 70 * 655.35);
    EXPECT_DOUBLE_EQ(e->NCTWavPlayer1->RecordGain, 40 * 655.35);
    EXPECT_EQ(e->Volume->value(), 50);
    EXPECT_EQ(e->VUGain->value(), 40);
    ed->close();
    const QList<QByteArray> b = linesOf(readFile(app.file("AEConfig.dat")));
    ASSERT_EQ(b.size(), 79);
    for (int i = 0; i < 79; ++i) {
        const int line = i + 1;
        if (line == 36)
            EXPECT_EQ(b[i].trimmed(), "50");
        else if (line == 60 || line == 75)
            EXPECT_EQ(b[i].trimmed(), "0") << line;
        else
            EXPECT_EQ(b[i], a[i]) << "line " << line;
    }
}

TEST_F(EditorTest, ShortEmptyDamagedAndForeignSettingsFiles)
{
    // A full file to cut from.
    open();
    ed->SlAmpInc->setValue(9);
    ed->Gain->setValue(80);
    ed->waveView->setViewSetting(7, 255);
    ED.EdMP3BitRate = 320000;
    ED.LastFolder = "/somewhere/";
    ed->close();
    const QByteArray full = readFile(app.file("AEConfig.dat"));
    const QList<QByteArray> lines = linesOf(full);
    QByteArray first37;
    for (int i = 0; i < 37; ++i)
        first37 += lines[i] + "\r\n";
    QByteArray binary(4000, '\0');
    for (char &c : binary)
        c = char(QRandomGenerator::global()->generate());
    // Random bytes might hold no zero at all, so one is placed by hand.
    binary[10] = '\0';
    QByteArray badNumbers = full;
    // A line that is not a number costs only its own setting: in the table below these two fall
    // back to 25 and 128000 while the gain, the colour and the folder keep their saved values.
    badNumbers.replace(lines[28] + "\r\n", "many\r\n");        // line 29, SlAmpInc
    badNumbers.replace(lines[64] + "\r\n", "fast\r\n");        // line 65, EdMP3BitRate
    QByteArray otherTemp = full;
    otherTemp.replace(lines[4] + "\r\n", "/tmp/elsewhere\r\n");

    struct Case {
        const char *name;
        QByteArray content;
        int ampInc, gain, colour7;
        int32_t mp3Rate;
        const char *lastFolder;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 25, 50, 0x00FF00, 128000, ""},
        {"37 lines", first37, 9, 80, 255, 128000, ""},
        {"binary", binary, 25, 50, 0x00FF00, 128000, ""},
        {"words for numbers", badNumbers, 25, 80, 255, 128000, "/somewhere/"},
        {"another temporary folder", otherTemp, 9, 80, 255, 320000, "/somewhere/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file has to be in place before open(), which reads it, and closing the editor of the
        // round before has written its own version there.
        writeFile(app.file("AEConfig.dat"), c.content);
        ED = EditorValues();
        frmDialog2 *e = open();
        EXPECT_EQ(e->SlAmpInc->value(), c.ampInc);
        EXPECT_EQ(e->Gain->value(), c.gain);
        EXPECT_EQ(e->VUGain->value(), c.gain);
        EXPECT_EQ(e->waveView->ViewSetting(7), c.colour7);
        EXPECT_EQ(ED.EdMP3BitRate, c.mp3Rate);
        EXPECT_EQ(ED.LastFolder, c.lastFolder);
        EXPECT_EQ(ED.flgEdFormatOnSave, 1);
        EXPECT_EQ(ED.Kept48, 128);
        EXPECT_EQ(e->NCTWavPlayer1->TempFolder, app.path());
        ed->close();
        ed.reset();
    }
}

TEST_F(EditorTest, AnUnwritableSettingsFileLeavesTheOldOneAndClosesQuietly)
{
    open();
    // A changed slider gives the editor something to save that differs from the defaults.
    ed->SlStretch->setValue(199);
    // A folder in the file's place: no file can be written there, for root neither.
    QFile::remove(app.file("AEConfig.dat"));
    ASSERT_TRUE(QDir(app.path()).mkdir("AEConfig.dat"));
    ed->close();
    EXPECT_TRUE(QFileInfo(app.file("AEConfig.dat")).isDir());
    // The failed save must not bring up a message box; the fixture would have recorded it here.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(EditorTest, ALinkAtTheSettingsFileIsReplacedAndWhatItNamedStays)
{
    open();
    TestDir elsewhere;
    QFile::remove(app.file("AEConfig.dat"));
    writeFile(elsewhere.file("mine.txt"), "not yours");
    // The settings path now leads out of the program's folder. A save that opened it for writing
    // would follow the link and overwrite mine.txt.
    ASSERT_TRUE(QFile::link(elsewhere.file("mine.txt"), app.file("AEConfig.dat")));
    ed->close();
    EXPECT_EQ(readFile(elsewhere.file("mine.txt")), "not yours");
    EXPECT_FALSE(QFileInfo(app.file("AEConfig.dat")).isSymLink());
    // The link has given way to a regular file with all 79 lines, so the settings were saved and
    // not merely kept away from the other file.
    EXPECT_EQ(linesOf(readFile(app.file("AEConfig.dat"))).size(), 79);
}
