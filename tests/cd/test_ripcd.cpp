// The CD window with a scripted recorder: the list, ticks, a pulled disc, the CD
// database's messages and names, the album folder, the cover.
#include "CdWindowFixture.h"
#include "queue/frmSetDir.h"
#include "widgets/PictureButton.h"

#include <QDir>
#include <QDirIterator>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

// Leftovers of an earlier session are planted in the globals, in Temp and as two cover files;
// opening the window has to clear them all before it lists the new disc.
TEST_F(CdWindows, LoadResetsTheAlbumAndFillsTheList)
{
    G.CurrentAlbum = "Old";
    G.TrackNames[3] = "Old";
    G.flgCDReady = true;
    G.flgCoverReady = 1;
    QDir(app.path()).mkdir("Temp");
    // The two sound files differ in the case of their extension and both must go, while keep.txt
    // shows that the clearing of Temp is limited to sound files.
    for (const char *f : {"Temp/01 a.wav", "Temp/02 b.WAV", "Temp/keep.txt", "CoverPhoto.jpg"})
        QFile(app.file(f)).open(QIODevice::WriteOnly);
    QFile(priv.file("CoverPhoto.jpg")).open(QIODevice::WriteOnly);
    rec.discs[0] = audioDisc(3);
    auto w = openCd();
    EXPECT_EQ(G.CurrentAlbum, "");
    EXPECT_EQ(G.TrackNames[3], "");
    EXPECT_FALSE(G.flgCDReady);
    EXPECT_EQ(G.flgCoverReady, 0);
    EXPECT_EQ(QDir(app.file("Temp")).entryList(QDir::Files), QStringList{"keep.txt"});
    EXPECT_FALSE(QFile::exists(app.file("CoverPhoto.jpg")));
    EXPECT_FALSE(QFile::exists(priv.file("CoverPhoto.jpg")));
    EXPECT_EQ(host.readingDiskHidden, 1);
    EXPECT_EQ(w->windowTitle(), "CD");
    EXPECT_EQ(w->cboDevices->itemText(0), "D: Test Drive");
    EXPECT_EQ(w->rowCount(), 3);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(w->tmrFlash->isActive()); // the CD-database button flashes
    EXPECT_FALSE(w->tmrGetCD->isActive());
    EXPECT_FALSE(w->cmdFindCover->isVisible());
    // Activation: no rip started yet, the rip folder shown, paranoia checking on.
    EXPECT_EQ(w->statusText(2), "Rip Folder: " + media.path());
    EXPECT_EQ(rec.options.value(0), 1);
}

// Checks how track lengths in seconds become rows, opening a fresh window for each disc because
// the list is filled on load.
TEST_F(CdWindows, ListRows)
{
    struct Case {
        const char *what;
        QList<int> lengths;
        QList<QStringList> rows; // track, start, end, length, type
    };
    // Starts and ends are running sums: 61 and 125 seconds end at 01:01 and then at 186, or 03:06.
    // A length of zero or less makes a data row with blank times, yet a negative one still enters
    // the sum: -20 plus 100 ends at 80, or 01:20, though the track itself lasts 01:40.
    const Case cases[] = {
        {"audio", {61, 125}, {{"01", "00:00", "01:01", "01:01", "Audio"}, {"02", "01:01", "03:06", "02:05", "Audio"}}},
        {"a data track first", {0, 100}, {{"01", "", "", "", "Data "}, {"02", "00:00", "01:40", "01:40", "Audio"}}},
        {"a negative length lowers the end", {-20, 100}, {{"01", "", "", "", "Data "}, {"02", "00:00", "01:20", "01:40", "Audio"}}},
        {"no disc", {}, {}},
    };
    for (const Case &c : cases) {
        rec.discs[0].lengths = c.lengths;
        auto w = openCd();
        // A wrong row count stops the test here, which keeps the index into c.rows below within
        // range.
        ASSERT_EQ(w->rowCount(), c.rows.size()) << c.what;
        // Rows count from 1 while c.rows counts from 0. Column 0 holds the tick box and has no
        // text, so the compared columns are 1 to 5.
        for (int t = 1; t <= w->rowCount(); ++t) {
            QStringList row;
            for (int col = 1; col <= 5; ++col)
                row << w->rowText(t, col);
            EXPECT_EQ(row, c.rows[t - 1]) << c.what;
            EXPECT_EQ(w->rowText(t, 0), "");
            EXPECT_FALSE(w->isTicked(t));
        }
    }
}

TEST_F(CdWindows, TicksNeverHoldADataTrack)
{
    // The zero length makes track 1 a data track. Select all, clear all and a direct tick are
    // tried in turn, and none may leave it ticked.
    rec.discs[0].lengths = {0, 100, 100};
    auto w = openCd();
    w->Command1_Click();
    EXPECT_FALSE(w->isTicked(1));
    EXPECT_TRUE(w->isTicked(2));
    EXPECT_TRUE(w->isTicked(3));
    w->Command2_Click();
    for (int t = 1; t <= 3; ++t)
        EXPECT_FALSE(w->isTicked(t));
    w->setTicked(1, true); // a click on the data row's box
    EXPECT_FALSE(w->isTicked(1));

    // Extract with nothing ticked: the message, and the window stays.
    w->cmdExtract_Click();
    EXPECT_EQ(messages, QStringList{"CD|No Tracks Selected for Extraction. Click Select All or tick boxes to "
                                    "selected individual tracks."});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(w->isVisible());
    // The refusal has to come before the queue is cleared, or the user would lose the queue's rows
    // to a rip that does not start.
    EXPECT_EQ(host.queueCleared, 0);
}

// Plays a disc being pulled and put back by changing the drive status, 1 for empty and 2 for
// loaded, and running the poll by hand after each change.
TEST_F(CdWindows, PullingAndInsertingTheDisc)
{
    rec.discs[0] = audioDisc(4);
    auto w = openCd();
    w->setAlbumPicture(QImage(50, 50, QImage::Format_RGB32));
    w->cmdSaveCover->setEnabled(true);
    w->lblAlbumName->setText("Album");
    // Opening the window may already have tried to connect, so the poll's attempt is counted from
    // here.
    const int before = rec.connects;
    w->Timer1_Timer();
    EXPECT_EQ(rec.connects, before + 1); // connecting until the database answers
    EXPECT_EQ(w->statusText(1), "Disc Loaded...");

    rec.status[0] = 1;
    w->Timer1_Timer();
    EXPECT_EQ(w->rowCount(), 0);
    EXPECT_EQ(w->statusText(1), "Waiting for CD...");
    EXPECT_FALSE(w->cmdSaveCover->isEnabled());
    EXPECT_TRUE(w->albumPicture().isNull());
    // With no disc the album picture falls back to the blank image, recognised here by its size.
    EXPECT_EQ(w->PicAlbum->pixmap().toImage().size(), w->imgNothing.size());
    EXPECT_EQ(w->lblAlbumName->text(), "");
    // -1 marks the list as out of date; the next poll that finds a disc fills it and puts the flag
    // back to 0.
    EXPECT_EQ(w->flgTracksStale, -1);

    rec.status[0] = 2;
    w->Timer1_Timer();
    EXPECT_EQ(w->rowCount(), 4);
    EXPECT_EQ(w->flgTracksStale, 0);
    w->setTicked(2, true);
    // A refill would build new, unticked rows, so the surviving tick proves that this poll left
    // the list alone.
    w->Timer1_Timer(); // filled once: the ticks stay
    EXPECT_TRUE(w->isTicked(2));
    EXPECT_TRUE(w->cmdCDDB->isEnabled());

    // Connected: the poll stops asking.
    G.flgCDReady = true;
    const int connects = rec.connects;
    w->Timer1_Timer();
    EXPECT_EQ(rec.connects, connects);
}

TEST_F(CdWindows, WaitingForTheFirstDisc)
{
    // The status is set before opening, so the window starts on the waiting timer and leaves the
    // flashing one idle.
    rec.status[0] = 1;
    auto w = openCd();
    EXPECT_EQ(w->rowCount(), 0);
    EXPECT_TRUE(w->tmrGetCD->isActive());
    EXPECT_FALSE(w->tmrFlash->isActive());
    w->tmrGetCD_Timer();
    EXPECT_TRUE(w->PanelWaiting->isVisible());
    rec.status[0] = 2;
    rec.discs[0] = audioDisc(2);
    // The tick that finds the disc does the whole handover: it fills the list, hides the waiting
    // panel, stops its own timer and starts the flashing.
    w->tmrGetCD_Timer();
    EXPECT_EQ(w->rowCount(), 2);
    EXPECT_FALSE(w->PanelWaiting->isVisible());
    EXPECT_FALSE(w->tmrGetCD->isActive());
    EXPECT_TRUE(w->tmrFlash->isActive());
    // Target 0 is the CD database button; target 1 is the one that finds a cover.
    EXPECT_EQ(w->FlashTarget, 0);
}

// A disc image that cannot be read says why once, over the window once it is on
// screen, and is not waited for; once it reads, its list fills as any disc's.
TEST_F(CdWindows, AnUnreadableImageSaysWhyOnce)
{
    const QString why = "The disc image /x/disc.cue names the file /x/disc.bin, which is missing";
    // A scripted count of zero tracks together with a drive error plays the image that cannot be
    // read.
    rec.trackCounts = {0};
    rec.driveErrors[0] = why;
    auto w = openCd();
    EXPECT_TRUE(messages.isEmpty());
    // The message waits for the event loop, so nothing is said while openCd() runs and it appears
    // only once events are processed.
    QApplication::processEvents();
    EXPECT_EQ(messages, QStringList{"CD|" + why});
    // Both timers run three more rounds: the message must not come again, and the waiting panel
    // must stay hidden.
    for (int i = 0; i < 3; ++i) {
        w->tmrGetCD_Timer();
        w->Timer1_Timer();
    }
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(w->statusText(1), "Disc not readable");
    EXPECT_FALSE(w->PanelWaiting->isVisible());

    // With the count and the error gone the recorder answers from discs[0], and the next timer
    // tick picks the disc up without reopening the window.
    rec.trackCounts.clear();
    rec.driveErrors.clear();
    rec.discs[0] = audioDisc(2);
    w->tmrGetCD_Timer();
    EXPECT_EQ(w->rowCount(), 2);
    w->Timer1_Timer();
    EXPECT_EQ(w->statusText(1), "Disc Loaded...");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(CdWindows, NoDriveAtAll)
{
    // With no drive the device list is empty and drive() gives -1; the poll and the extract button
    // must both cope with that, the button by showing one message.
    rec.driveNames.clear();
    auto w = openCd();
    EXPECT_EQ(w->cboDevices->count(), 0);
    EXPECT_EQ(w->drive(), -1);
    w->Timer1_Timer();
    EXPECT_EQ(w->statusText(1), "Waiting for CD...");
    w->cmdExtract_Click();
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(CdWindows, FlashingRunsTenTicks)
{
    auto w = openCd();
    // The timer is stopped while the target changes and then started again, so the check after the
    // loop can see the tenth tick stop it.
    w->tmrFlash->stop();
    w->FlashTarget = 1;
    w->tmrFlash->start();
    QList<bool> looks;
    for (int i = 0; i < 10; ++i) {
        w->tmrFlash_Timer();
        looks << w->cmdFindCover->drawnDown();
    }
    // The button is drawn down on odd ticks and up on even ones, so an even total leaves it
    // looking normal. The counter returns to 0, ready for the next flashing.
    EXPECT_EQ(looks, (QList<bool>{true, false, true, false, true, false, true, false, true, false}));
    EXPECT_FALSE(w->tmrFlash->isActive());
    EXPECT_EQ(w->FlashTicks, 0);
    EXPECT_FALSE(w->cmdCDDB->drawnDown());
}

TEST_F(CdWindows, CddbButtonConnectsQueriesOrExplains)
{
    rec.discs[0] = audioDisc(2);
    auto w = openCd();
    const QString first = "CD|Make sure you have an internet connection. If you are connected, try again, or connect "
                          "and restart Wavelorn.";
    const QString second = "CDDB|CDDB service is unavailable at the moment - please try later. ";
    // The two explanations take turns, so three failed clicks give the first, the second and the
    // first again.
    for (int i = 0; i < 3; ++i)
        w->cmdCDDB_Click();
    EXPECT_EQ(messages, (QStringList{first, second, first}));
    // Three clicks of five attempts make 15; the comparison is "at least" because the window may
    // have tried on its own as well.
    EXPECT_GE(rec.connects, 15); // five attempts a click
    EXPECT_TRUE(rec.queries.isEmpty());

    // Once connected, a click asks about drive 0 and shows no message, so the count stays at
    // three.
    G.flgCDReady = true;
    w->cmdCDDB_Click();
    EXPECT_EQ(rec.queries, QList<int>{0});
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(CdWindows, TitlesAreCleanedAndLeavePlaceholders)
{
    // 300 of these take 600 bytes. The expected 124 take 248, and with ".mp3" the file name comes
    // to 252, within the 255 bytes that common Linux file systems allow.
    const QString longTitle = QString(300, QChar(0x00e9)); // two bytes each in UTF-8
    struct Case { QString title; QString name; };
    // Colons, brackets, backslashes, tabs and line breaks become spaces, slashes become dashes,
    // dots and null characters vanish, and outer spaces are trimmed. "../../etc/passwd" thus loses
    // its dots and turns into "--etc-passwd", a plain file name with no path left in it.
    const Case cases[] = {
        {"Rock: Live (1999)", "Rock  Live  1999"},
        {"Mr. Jones / Part 2", "Mr Jones - Part 2"},
        {"...", ""},
        {"../../etc/passwd", "--etc-passwd"},
        {"C:\\Windows\\x", "C  Windows x"},
        {QStringLiteral("tab\there\nnew") + QChar(0) + "nul", "tab here newnul"},
        {longTitle, QString(124, QChar(0x00e9))},
        {QString::fromUtf8("\xf0\x9f\x8e\xb5 Song"), QString::fromUtf8("\xf0\x9f\x8e\xb5 Song")},
    };
    ScriptedRecorder::Disc disc;
    for (const Case &c : cases) {
        disc.lengths << 100;
        disc.titles << c.title;
    }
    rec.discs[0] = disc;
    auto w = openCd();
    w->FillNamedTracksList(0);
    int i = 1;
    for (const Case &c : cases) {
        EXPECT_EQ(G.TrackNames[i], c.name) << i;
        // The row shows a two-digit number and the cleaned name; the title of three dots leaves
        // "03 " with nothing after it.
        EXPECT_EQ(w->rowText(i, 1), QStringLiteral("%1 %2").arg(i, 2, 10, QChar('0')).arg(c.name));
        // An empty name gives a file called just ".mp3", which is hidden on Unix, so the folder
        // listings below ask for hidden files too.
        QFile placeholder(app.file("TmpFiles/" + c.name + ".mp3"));
        ASSERT_TRUE(placeholder.open(QIODevice::ReadOnly)) << i;
        EXPECT_EQ(placeholder.readAll(), "WER\r\n");
        ++i;
    }
    EXPECT_EQ(G.CoverSearchTracks, int(std::size(cases)));
    EXPECT_EQ(G.CoverSearchMode, 1);
    EXPECT_EQ(host.splitAsked, 0);
    // Every file the names made lies in TmpFiles.
    QDirIterator it(app.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QDir(app.path()).relativeFilePath(it.next());
        EXPECT_TRUE(f.startsWith("TmpFiles/")) << f.toStdString();
    }

    // The cover search empties TmpFiles afterwards.
    w->cmdFindCover_Click();
    EXPECT_EQ(host.coverSearches, 1);
    EXPECT_EQ(G.CoverSearchMode, 0);
    EXPECT_TRUE(QDir(app.file("TmpFiles")).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Links planted at a placeholder's name and at the folder's are replaced, never
    // followed: what they named keeps its files.
    QDir(media.path()).mkdir("Music");
    QFile mine(media.file("Music/song.mp3"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("the user's") == 10);
    mine.close();
    // First the link sits at a placeholder's name: filling the list must put a real file there
    // instead of writing into the song.
    ASSERT_TRUE(QFile::link(mine.fileName(), app.file("TmpFiles/" + cases[0].name + ".mp3")));
    w->FillNamedTracksList(0);
    EXPECT_FALSE(QFileInfo(app.file("TmpFiles/" + cases[0].name + ".mp3")).isSymLink());
    w->cmdFindCover_Click();
    // Now TmpFiles itself is a link to the user's Music folder. Filling the list must replace it
    // with a real folder that holds all eight placeholders.
    ASSERT_TRUE(QDir(app.file("TmpFiles")).removeRecursively() && QFile::link(media.file("Music"), app.file("TmpFiles")));
    w->FillNamedTracksList(0);
    EXPECT_FALSE(QFileInfo(app.file("TmpFiles")).isSymLink());
    EXPECT_EQ(QDir(app.file("TmpFiles")).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(std::size(cases)));
    w->cmdFindCover_Click();
    // This time the cover search runs straight after the link is made, without a fill between
    // them, so its emptying of TmpFiles is tested alone. Following the link would delete the song.
    ASSERT_TRUE(QDir(app.file("TmpFiles")).removeRecursively() && QFile::link(media.file("Music"), app.file("TmpFiles")));
    w->cmdFindCover_Click();
    EXPECT_EQ(QDir(media.file("Music")).entryList(QDir::Files), QStringList{"song.mp3"});
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's");
    mine.close();

    // A negative track count is treated as a drive that is not ready: a message appears instead of
    // a list.
    rec.trackCounts = {-36};
    w->FillNamedTracksList(0);
    EXPECT_EQ(messages, QStringList{"CD|CD Drive not ready"});
}

TEST_F(CdWindows, TitlesWithArtistsAreSplitAsTheUserChooses)
{
    const QStringList sixPairs = {"Some Artist - Title One", "Other Band - Title Two", "Singer X - Song Three",
                                  "Group Y - Four", "Duo Z - The Fifth", "Last One - Six Six"};
    struct Case { const char *what; QStringList titles; int answer; bool asked; QString name1; QString artist1; int various; };
    // The question comes up for six "artist - title" pairs but not for five, nor for six very
    // short ones. The cut falls at the dash and keeps the spaces beside it, hence "Some Artist "
    // and " Title One".
    const Case cases[] = {
        {"use as artist", sixPairs, 1, true, " Title One", "Some Artist ", 1},
        {"remove first part", sixPairs, 2, true, " Title One", "", 0},
        {"take no action", sixPairs, 3, true, "Some Artist - Title One", "", 0},
        {"five pairs", sixPairs.mid(0, 5) + QStringList{"Plain title here"}, 1, false, "Some Artist - Title One", "", 0},
        {"six short ones", {"A - B", "C - D", "E - F", "G - H", "I - J", "K - L"}, 1, false, "A - B", "", 0},
    };
    for (const Case &c : cases) {
        ScriptedRecorder::Disc disc = audioDisc(int(c.titles.size()));
        disc.titles = c.titles;
        rec.discs[0] = disc;
        host.splitAsked = 0;
        host.splitAnswer = c.answer;
        auto w = openCd();
        // Cleared by hand so that an artist split off in an earlier case cannot pass for a result
        // of this one.
        G.TrackArtists[1] = "";
        w->FillNamedTracksList(0);
        EXPECT_EQ(host.splitAsked, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(G.TrackNames[1], c.name1) << c.what;
        EXPECT_EQ(G.TrackArtists[1], c.artist1) << c.what;
        EXPECT_EQ(G.flgVariousArtists, c.various) << c.what;
        EXPECT_EQ(w->rowText(1, 1), "01 " + c.name1) << c.what;
    }
}

// Follows the folder panel from opening to closing: it locks the window's other buttons, takes the
// folder layout and the main folder, and closing it unlocks extraction and offers the cover
// search.
TEST_F(CdWindows, AlbumFolderPanel)
{
    rec.discs[0] = audioDisc(2);
    auto w = openCd();
    G.flgCDReady = true;
    w->Suggest();
    EXPECT_TRUE(w->PanelFolder->isVisible());
    EXPECT_EQ(G.flgCDDBNames, 1);
    for (PictureButton *b : {w->cmdChangeDir, w->cmdCDDB, w->cmdExtract, w->Command1, w->Command2})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(w->lblMainFolder->text(), media.path());
    EXPECT_TRUE(w->imgAlbum->isVisible());
    // The options count from 0 and the modes from 1, so option 1 sets mode 2, artist and album,
    // and swaps the sample picture to match.
    w->optFolder[1]->click();
    EXPECT_EQ(G.RipFolderMode, 2);
    EXPECT_TRUE(w->imgArtistAlbum->isVisible());
    EXPECT_FALSE(w->imgAlbum->isVisible());
    w->Timer1_Timer(); // a loaded disc enables the database button again
    EXPECT_TRUE(w->cmdCDDB->isEnabled());

    // The main folder through the folder chooser.
    QDir(media.path()).mkdir("Main");
    script.push_back([this](QDialog *d) {
        auto *c = qobject_cast<frmSetDir *>(d);
        // The flag is 1 only while the chooser is open for the main folder; it is checked here
        // from inside and again after the click returns.
        EXPECT_EQ(G.flgAudioFolderDlg, 1);
        c->setPath(media.file("Main"));
        c->cmdOK_Click();
        return c->result();
    });
    w->Image7_Click();
    EXPECT_EQ(G.flgAudioFolderDlg, 0);
    EXPECT_EQ(w->lblMainFolder->text(), media.file("Main"));

    w->cmdPanelClose_Click();
    EXPECT_FALSE(w->PanelFolder->isVisible());
    EXPECT_TRUE(w->cmdFindCover->isVisible());
    EXPECT_TRUE(w->cmdExtract->isEnabled());
    // Closing the panel moves the flashing to the cover button, which has just become visible.
    EXPECT_EQ(w->FlashTarget, 1);
    EXPECT_TRUE(w->tmrFlash->isActive());
}

TEST_F(CdWindows, AutomaticFolders)
{
    // An ordinary file standing where a folder is needed makes creation fail whatever rights the
    // test runs with.
    QFile(media.file("plainfile")).open(QIODevice::WriteOnly);
    struct Case { const char *what; int mode; QString artist, album; QString main; QString folder; bool message; };
    // In the hostile case the artist ".." comes out empty and is left out, and the slashes in the
    // album turn into spaces, so the result is the single folder "x .. y".
    const Case cases[] = {
        {"album", 1, "A", "B", media.path(), media.file("B"), false},
        {"artist and album", 2, "A", "B", media.path(), media.file("A/B"), false},
        {"an empty artist is left out", 2, "", "B", media.path(), media.file("B"), false},
        {"hostile names stay one level each", 2, "..", "x/../y", media.path(), media.file("x .. y"), false},
        {"another mode changes nothing", 3, "A", "B", media.path(), media.file("unchanged"), false},
        {"a folder that cannot be made", 1, "A", "B", media.file("plainfile"), media.file("unchanged"), true},
    };
    for (const Case &c : cases) {
        auto w = openCd();
        // These are set after openCd(), as loading the window clears the album.
        G.RipFolderMode = int16_t(c.mode);
        G.CurrentArtist = c.artist;
        G.CurrentAlbum = c.album;
        G.DefaultAudioFolder = c.main;
        // A recognisable path, so the cases that must not touch the output folder can be told from
        // those that set it.
        G.OutputFolder = media.file("unchanged");
        messages.clear();
        const int labels = host.saveLabels;
        w->Suggest();
        w->cmdAuto_Click();
        EXPECT_EQ(G.OutputFolder, c.folder) << c.what;
        EXPECT_EQ(messages.size(), c.message ? 1 : 0) << c.what;
        // The folder on disk and the saved setting are checked only where a folder should have
        // been made; the label, the status text and the closed panel are expected in every case.
        if (!c.message && c.mode != 3) {
            EXPECT_TRUE(QFileInfo(c.folder).isDir()) << c.what;
            EXPECT_EQ(G.SavedOutputFolder, c.folder) << c.what;
        }
        EXPECT_EQ(host.saveLabels, labels + 1) << c.what;
        EXPECT_EQ(w->statusText(2), "Rip Folder: " + G.OutputFolder) << c.what;
        EXPECT_FALSE(w->PanelFolder->isVisible()) << c.what;
    }
}

TEST_F(CdWindows, SavingTheCover)
{
    rec.discs[0] = audioDisc(1);
    auto w = openCd();
    // JPEG changes pixel values, so a saved cover is recognised by its unusual size of 64 by 48.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    w->setAlbumPicture(picture);
    G.CurrentAlbum = "Album";
    struct Case { QString chosen; QString written; };
    // The result ends in ".jpg" whatever was chosen: another extension stays and gets ".jpg"
    // added, while an upper-case ".JPG" is rewritten in lower case.
    const Case cases[] = {
        {media.file("Cover.jpg"), media.file("Cover.jpg")},
        {media.file("Cover.png"), media.file("Cover.png.jpg")},
        {media.file("Shout.JPG"), media.file("Shout.jpg")},
    };
    for (const Case &c : cases) {
        platform::setFileDialogHandler([&](platform::FileDialogKind kind, const QString &, const QString &folder,
                                           const QString &filter) {
            EXPECT_EQ(kind, platform::FileDialogKind::Save);
            // The dialog must open in the output folder's subfolder named after the album.
            EXPECT_EQ(folder, platform::joinPath(G.OutputFolder, "Album"));
            EXPECT_EQ(filter, "*.JPG");
            return QStringList{c.chosen};
        });
        w->cmdSaveCover_Click();
        EXPECT_EQ(QImage(c.written).size(), QSize(64, 48)) << c.written.toStdString();
    }
    EXPECT_FALSE(QFile::exists(app.file("SF.BMP")));

    // Links planted at the chosen name and at the old bitmap's name are never written
    // through; a save that fails says why.
    const QString mine = media.file("mine.txt");
    {
        // The inner block closes the file, so its text is on disk before any link points at it.
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not yours") == 9);
    }
    ASSERT_TRUE(QFile::link(mine, media.file("Linked.jpg")) && QFile::link(mine, app.file("SF.BMP")));
    // The first path is a link that must be replaced by a real picture. The second treats mine.txt
    // as a folder, which makes the save fail.
    for (const QString &chosen : {media.file("Linked.jpg"), media.file("mine.txt/x.jpg")}) {
        platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &, const QString &) {
            return QStringList{chosen};
        });
        // Cleared on each pass, so the check after the loop sees only the messages of the second,
        // failing save.
        messages.clear();
        w->cmdSaveCover_Click();
    }
    EXPECT_EQ(QImage(media.file("Linked.jpg")).size(), QSize(64, 48));
    EXPECT_FALSE(QFileInfo(media.file("Linked.jpg")).isSymLink());
    EXPECT_EQ(messages, QStringList{"CD|The cover could not be saved as " + media.file("mine.txt/x.jpg") +
                                    ": Not a directory"});
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not yours");
    EXPECT_TRUE(QFileInfo(app.file("SF.BMP")).isSymLink());

    platform::setFileDialogHandler([](platform::FileDialogKind, const QString &, const QString &, const QString &) {
        // An empty list is what a cancelled dialog returns; the number of files must then stay the
        // same.
        return QStringList{};
    });
    const int files = int(QDir(media.path()).entryList(QDir::Files).size());
    w->cmdSaveCover_Click();
    EXPECT_EQ(QDir(media.path()).entryList(QDir::Files).size(), files);
}

TEST_F(CdWindows, InformationStripAndGuidePanel)
{
    // Both flags are set before openCd(), because the window decides on opening whether to show
    // the guide panel and which information view to use.
    G.flgFromGuide = 1;
    G.flgViewType = 0;
    auto w = openCd();
    EXPECT_TRUE(w->PanelWizard->isVisible());
    w->cmdContinue_Click();
    EXPECT_FALSE(w->PanelWizard->isVisible());
    EXPECT_EQ(G.flgFromGuide, 0);

    EXPECT_TRUE(w->lblInfo->isVisible());
    EXPECT_FALSE(w->iconRow->isVisible());
    // Each click switches between the text strip, view 0, and the row of icons, view 1; the choice
    // is kept in the globals.
    w->btnInfo_Click();
    EXPECT_EQ(G.flgViewType, 1);
    EXPECT_FALSE(w->lblInfo->isVisible());
    EXPECT_TRUE(w->iconRow->isVisible());
    w->btnInfo_Click();
    EXPECT_EQ(G.flgViewType, 0);

    // The enter event is sent by hand, so the hover text is tested without moving a real pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w->cmdExtract, &enter);
    EXPECT_EQ(w->lblInfo->text(), "Extract audio from CD and place in to the conversion queue.");
}
