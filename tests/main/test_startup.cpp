/*
 * Starts the main window inside the test process and checks what the start leaves behind: the
 * questions asked, the settings in G, the queue's rows and which windows are visible. Answers go
 * into script before the start, one for each dialog in the order they come, and shown collects the
 * dialogs met. Cases that should ask nothing call notFirstRun() first. G outlives a single start,
 * so loops that start several times reset it on each pass. The last test stands apart and compares
 * an icon style with its base style.
 */
#include "ShellFixture.h"
#include "burner/AudioBurner.h"
#include "converter/AudioConvert.h"
#include "main/LazyIconStyle.h"
#include "queue/ConversionQueue.h"
#include "tagattributes/TagAttributes.h"
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

using StartUp = Shell;

TEST_F(StartUp, FirstRunAsksThenRemembersTheFolder)
{
    const QString chosen = QDir(media.path()).filePath("Chosen");
    QDir().mkpath(chosen);
    // The answers follow the order of the questions: Cancel declines the update check, OK agrees
    // to change the folder, the third picks Chosen and the last answers frmStartup.
    script = {cancel, ok, chooseFolder(chosen), later};
    start();

    ASSERT_EQ(shown.size(), 4) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0], "frmMessage:Update|Check for updates at startup?");
    EXPECT_EQ(shown[1], "frmMessage:Default Folder|Default audio folder is " + media.path() + "\nChange?");
    EXPECT_EQ(shown[2], "frmSetDir");
    EXPECT_EQ(shown[3], "frmStartup");
    EXPECT_EQ(G.flgCheckUpdates, 0);
    EXPECT_EQ(updateTimerMs, 0); // Cancel: no update check
    EXPECT_EQ(G.DefaultAudioFolder, chosen);
    EXPECT_EQ(G.LastInputFolder, chosen);
    EXPECT_EQ(G.OutputFolder, chosen);
    EXPECT_EQ(G.SavedOutputFolder, chosen);
    EXPECT_EQ(G.flgLoaded, -1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->about()->isVisible());
}

TEST_F(StartUp, KnownSettingsAskNothing)
{
    notFirstRun();
    start();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(G.flgCheckUpdates, 1);
    EXPECT_EQ(updateTimerMs, 10000);
    EXPECT_EQ(G.VistaAnswer, 2); // no update log here: asked nothing
    EXPECT_EQ(G.AppPath, app.path());
    EXPECT_EQ(G.Frequency, 44100);
    EXPECT_FALSE(w->cmdBurnCD->isVisibleTo(w.get())); // no burner drive here
    EXPECT_EQ(w->cboCDDrive->count(), 0);
}

TEST_F(StartUp, SecondRunKeepsTheSession)
{
    // Config.dat is still missing, yet the re-start asks nothing and shows no splash.
    script = {cancel, cancel, later};
    start();
    ASSERT_EQ(shown.size(), 3);
    w->queue->AddOne("/music/a.mp3", "a.mp3");
    w->queue->AddOne("/music/b.mp3", "b.mp3");
    // Written after the first start and holding one row, so the queue's count tells the outcomes
    // apart: 2 if the session is kept, 1 if the list replaced it, 3 if it was appended.
    writeFile(app.file("PL.m3u"), "/music/other.mp3\r\n");
    const int drives = w->cboCDDrive->count();
    // Kept only to compare addresses: Form_Load puts new objects in place, so these must not be
    // used after it.
    AudioConverter *oldConverter = w->AudioConvert1;
    TagAttributes *oldTags = w->cTags;
    G.FreqIndex = 0; // changed this session; the re-start reads the settings again
    G.flgConverting = 0;

    w->Form_Load();
    EXPECT_EQ(shown.size(), 3) << shown.join('\n').toStdString();
    EXPECT_FALSE(w->about()->isVisible());
    EXPECT_EQ(w->queue->count(), 2); // the queue is not replaced by PL.m3u
    EXPECT_EQ(w->cboCDDrive->count(), drives);
    EXPECT_NE(w->AudioConvert1.data(), oldConverter);
    EXPECT_NE(w->cTags.data(), oldTags);
    EXPECT_EQ(G.FreqIndex, 6);
}

TEST_F(StartUp, CommandLine)
{
    struct Case {
        const char *line;
        bool withPlayList;
        int rows;
        QString path, name;
    };
    // A relative path is taken from the folder the program was started in: the row holds
    // it whole (mirror folders and the source folder come from it).
    const QString here = QDir::currentPath();
    // A file on the command line wins over the playlist: the first case has a PL.m3u with two
    // rows, yet one row is expected. An empty line falls back to the list, and without a list the
    // queue stays empty.
    const Case cases[] = {
        {"\"/music/My Song.mp3\"", true, 1, "/music/My Song.mp3", "My Song.mp3"},
        {"/music/Plain.mp3", true, 1, "/music/Plain.mp3", "Plain.mp3"},  // a shell's path: kept whole
        {"\"relative.wav\"", false, 1, QDir::cleanPath(here + "/relative.wav"), "relative.wav"},
        {"Album/../Album/song.wav", false, 1, QDir::cleanPath(here + "/Album/song.wav"), "song.wav"},
        {"", true, 2, "/music/one.mp3", "one.mp3"},
        {"", false, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QFile::remove(app.file("PL.m3u"));
        if (c.withPlayList)
            writeFile(app.file("PL.m3u"), "#EXTM3U\r\n/music/one.mp3\r\n/music/two.mp3\r\n");
        notFirstRun();
        G = ProgramValues();
        start(QString::fromUtf8(c.line));
        ASSERT_EQ(w->queue->count(), c.rows);
        if (c.rows == 0)
            continue;
        EXPECT_EQ(w->queue->lstFullFileName().first(), c.path);
        EXPECT_EQ(w->queue->lstQueue().first(), c.name);
        if (c.rows == 1) { // the command-line file is the selected row
            EXPECT_EQ(w->queue->selectedRow(), 0);
            EXPECT_EQ(w->queue->CurrentFile, c.path);
        }
    }
}

TEST_F(StartUp, SeveralArgumentsEachBecomeARowAndTheFirstIsCurrent)
{
    writeFile(app.file("PL.m3u"), "/music/listed.mp3\r\n");
    notFirstRun();
    // make() builds the window without loading it, so the arguments are in place when Form_Load
    // runs. The third loses its quotes, the second keeps its space.
    make()->setCommandLineArguments({"/music/a.wav", "/music/b c.wav", "\"/music/d.wav\""});
    w->Form_Load();
    EXPECT_EQ(w->queue->lstFullFileName(), QStringList({"/music/a.wav", "/music/b c.wav", "/music/d.wav"}));
    EXPECT_EQ(w->queue->lstQueue(), QStringList({"a.wav", "b c.wav", "d.wav"}));
    EXPECT_EQ(w->queue->selectedRow(), 0);
    EXPECT_EQ(w->queue->CurrentFile, "/music/a.wav");
}

TEST_F(StartUp, SplashIsUpDuringTheFirstStartsWait)
{
    notFirstRun();
    make();
    w->tmrInitDelay->setInterval(30);   // the wait, shortened
    qputenv("WAVELORN_NO_INIT_DELAY", "0");
    // Both start with the failing value, so the test fails if the timer's function never ran.
    bool splashDuringWait = false, windowDuringWait = true;
    // A zero timer fires once an event loop runs, which here is the wait inside Form_Load, so the
    // function samples both windows in the middle of that wait.
    QTimer::singleShot(0, [&] {
        splashDuringWait = w->about()->isVisible() && w->about()->Label4->isVisible();
        windowDuringWait = w->isVisible();
    });
    w->Form_Load();
    // Set back before the checks, so later starts in this process skip the wait.
    qputenv("WAVELORN_NO_INIT_DELAY", "1");
    EXPECT_TRUE(splashDuringWait);
    EXPECT_FALSE(windowDuringWait);
    EXPECT_FALSE(w->about()->isVisible());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(StartUp, WindowSizeByScreen)
{
    // 800 is the last value that gives the small window, 801 the first that gives the large one.
    const StartSize small = startSizeForScreen(800), large = startSizeForScreen(801);
    EXPECT_EQ(small.width, 12000);
    EXPECT_EQ(small.height, 9000);
    EXPECT_EQ(large.width, 14595);
    EXPECT_EQ(large.height, 10950);
}

TEST_F(StartUp, FrequencyFromStoredIndex)
{
    // MConfig.dat line 27 is FreqIndex: 0 gives 8000, 9 leaves 44100.
    for (auto [index, rate] : {std::pair{0, 8000}, {9, 44100}, {7, 48000}}) {
        QByteArray m;
        for (int i = 0; i < 26; ++i)
            m += " 0 \r\n";
        m += (index < 0 ? QByteArray::number(index) : ' ' + QByteArray::number(index)) + " \r\n";
        writeFile(app.file("MConfig.dat"), m);
        notFirstRun();
        // Index 9 leaves the rate alone, so without fresh values it could still find the 8000 set
        // by index 0 before it.
        G = ProgramValues();
        start();
        EXPECT_EQ(G.Frequency, rate) << index;
    }
}

TEST_F(StartUp, LeftoverRippedTracksAreDeleted)
{
    QDir(app.path()).mkpath("Temp");
    // Two spellings of the ending, so the clean-up has to ignore case; the text file shows that it
    // does not empty the whole folder.
    writeFile(app.file("Temp/01 Track.WAV"), "x");
    writeFile(app.file("Temp/02 Track.wav"), "x");
    writeFile(app.file("Temp/keep.txt"), "x");
    notFirstRun();
    start();
    EXPECT_FALSE(QFile::exists(app.file("Temp/01 Track.WAV")));
    EXPECT_FALSE(QFile::exists(app.file("Temp/02 Track.wav")));
    EXPECT_TRUE(QFile::exists(app.file("Temp/keep.txt")));
}

// The menu bar's overflow arrows come from the style only when first drawn; drawn, they
// are the base style's own, in both directions and at each size.
TEST(LazyIcons, TheOverflowArrowsAreTheBaseStylesWhenDrawn)
{
    LazyIconStyle lazy(QStringLiteral("Fusion"));
    QStyle *base = lazy.baseStyle();
    for (QStyle::StandardPixmap sp : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon mine = lazy.standardIcon(sp, nullptr, nullptr);
        const QIcon theirs = base->standardIcon(sp);
        ASSERT_FALSE(mine.isNull());
        for (int size : {8, 16, 32}) {
            // pixmap() is what makes the icon draw. Icons have no comparison of their own, so both
            // are turned into images.
            const QImage a = mine.pixmap(size, size).toImage(), b = theirs.pixmap(size, size).toImage();
            // Two null images compare equal, so an arrow that drew nothing would otherwise pass.
            EXPECT_FALSE(a.isNull());
            EXPECT_EQ(a, b) << "arrow " << sp << " at " << size;
        }
    }
    // Other icons pass through untouched.
    EXPECT_EQ(lazy.standardIcon(QStyle::SP_DialogOkButton, nullptr, nullptr).pixmap(16).toImage(),
              base->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
}
