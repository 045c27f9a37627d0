/*
 * Closes the main window in the Shell fixture's folders and checks what is on disk afterwards: the
 * saved queue, scratch files, the user's own files and the stored output format. The usual order
 * is to prepare files, start the window, close it and read the folder back, while one test calls
 * Form_QueryUnload on a window that was made but not started. Settings live in the global G, so
 * tests that loop over cases assign a fresh ProgramValues before each start.
 */
#include "ShellFixture.h"
#include "convert/OutputFormats.h"
#include "core/Settings.h"
#include "queue/ConversionQueue.h"
#include <QDir>
#include <QMap>
#include <QRadioButton>

using ShutDown = Shell;

TEST_F(ShutDown, SavedQueueByRowCount)
{
    const QByteArray before = "/old/kept.mp3\r\n";
    for (int rows : {0, 1, 2}) {
        SCOPED_TRACE(rows);
        notFirstRun();
        G = ProgramValues();
        start("\"/music/first.mp3\""); // a command-line start: PL.m3u is left unread
        writeFile(app.file("PL.m3u"), before);
        // Drops whatever the start queued, so the count at the close is exactly rows.
        w->queue->ClearAll();
        for (int i = 0; i < rows; ++i)
            w->queue->AddOne(QString("/music/%1.mp3").arg(i), QString("%1.mp3").arg(i));
        w->close();
        // An empty queue removes the list, one row leaves the earlier file byte for byte, and two
        // rows replace it rather than append to it.
        if (rows == 0) {
            EXPECT_FALSE(QFile::exists(app.file("PL.m3u")));
        } else if (rows == 1) {
            EXPECT_EQ(readFile(app.file("PL.m3u")), before);
        } else {
            const QByteArray saved = readFile(app.file("PL.m3u"));
            EXPECT_TRUE(saved.contains("/music/0.mp3"));
            EXPECT_TRUE(saved.contains("/music/1.mp3"));
            EXPECT_FALSE(saved.contains("kept"));
        }
    }
}

TEST_F(ShutDown, TemporaryFilesGoOthersStay)
{
    notFirstRun();
    start();
    QDir(app.path()).mkpath("TempCD");
    // The editor's scratch files go with the others: each is written anew before it is read.
    const char *gone[] = {"Temp.wav", "TempN.wav", "TempN.new.wav", "TempEd.wav", "TempPaste.wav", "TempCD/01.WAV",
                          "TempCD/02.wav"};
    // TempCD holds both .WAV and .wav, so a clean-up that matches only one case of the extension
    // fails here.
    for (const char *name : gone)
        writeFile(app.file(name), "x");
    for (const char *name : {"TempCD/cover.jpg", "Keep.wav"})
        writeFile(app.file(name), "x");
    w->close();
    for (const char *name : gone)
        EXPECT_FALSE(QFile::exists(app.file(name))) << name;
    EXPECT_TRUE(QFile::exists(app.file("TempCD/cover.jpg")));
    EXPECT_TRUE(QFile::exists(app.file("Keep.wav")));
    EXPECT_TRUE(QFile::exists(app.file("Config.dat")));
    EXPECT_TRUE(QFile::exists(app.file("MConfig.dat")));
}

// An end signal before the start-up has read the user's files (in its first
// wait): each is left as it was, none is replaced by the defaults or removed.
TEST_F(ShutDown, AnEndBeforeTheStartUpReadTheFilesLeavesThem)
{
    notFirstRun();
    const char *kept[] = {"PL.m3u", "MConfig.dat", "Last100.lst", "EQConfig.dat", "Scope.rn"};
    for (const char *name : kept)
        writeFile(app.file(name), QByteArray("the user's ") + name + "\r\n");
    QMap<QString, QByteArray> before;
    for (const QString &name : QDir(app.path()).entryList(QDir::Files))
        before[name] = readFile(app.file(name));
    make()->Form_QueryUnload();
    // Comparing whole maps catches a file added by the shutdown as well as one changed or removed.
    QMap<QString, QByteArray> after;
    for (const QString &name : QDir(app.path()).entryList(QDir::Files))
        after[name] = readFile(app.file(name));
    EXPECT_TRUE(after == before) << QStringList(after.keys()).join(", ").toStdString();
}

TEST_F(ShutDown, NothingToDeleteIsNoError)
{
    notFirstRun();
    // No scratch files are written first, so the close meets absent ones.
    start();
    w->close();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ShutDown, OutputFormatFromTickedOptionAndStepEnds)
{
    for (auto [number, option] : {std::pair{3, "chMP3"}, {8, "chACM"}}) {
        SCOPED_TRACE(option);
        notFirstRun();
        G = ProgramValues();
        start();
        w->formats->SetFormat(number);
        G.OutputFormat = 1; // the stored number comes from the option, not from here
        G.flgConverting = -1;
        G.flgStepDone = 0;
        w->close();
        EXPECT_EQ(G.flgStepDone, 1);
        // Read into fresh values, not G: had the close stored G.OutputFormat, this would give 1
        // instead of 3 or 8.
        ProgramValues read;
        settings::readConfig(read, app.path());
        EXPECT_EQ(read.OutputFormat, number);
    }
}
