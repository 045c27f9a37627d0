// The queue: row texts, add/remove/clear, the row click, search, commands, play lists.
#include "QueueFixture.h"
#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

TEST(QueueRowTexts, FromPathAndName)
{
    struct Case {
        const char *path, *name, *title, *folder;
    } cases[] = {
        {"C:\\Music\\Album\\song.mp3", "song.mp3", "song", "Music \\ Album - MP3"},
        {"C:\\Music\\song.mp3", "song.mp3", "song", "C: \\ Music - MP3"},
        {"C:\\song.mp3", "song.mp3", "song", " \\ C: - MP3"},
        {"song.mp3", "song.mp3", "song", " \\  - MP3"},
        {"/home/me/Audio/Live/set.mp3", "set.mp3", "set", "Audio \\ Live - MP3"},
        {"/set.mp3", "set.mp3", "set", " \\  - MP3"},
        {"/m/07 Salt and Stone.flac", "07 Salt and Stone.flac", "07 Salt and Stone", " \\ m - FLAC"},
        {"/m/Song.aiff", "Song.aiff", "Song", " \\ m - AIFF"},
        {"/m/Tune.it", "Tune.it", "Tune", " \\ m - IT"},
        {"/m/a.ogg", "a.ogg", "a", " \\ m - OGG"},
        {"/m/v1.2 mix.mp3", "v1.2 mix.mp3", "v1.2 mix", " \\ m - MP3"},
        {"/m/abc", "abc", "abc", " \\ m - "},
    };
    for (const Case &c : cases) {
        // Adds the path to a failure message, since the checks below share their lines across the
        // whole table.
        SCOPED_TRACE(c.path);
        const RowTexts t = ConversionQueue::rowTexts(c.path, c.name);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.folder, c.folder);
        EXPECT_EQ(t.size, "00.00 MB"); // none of them exists
    }
    // Play-list rows take the type from the display name.
    EXPECT_EQ(ConversionQueue::rowTexts("/m/x.mp3", "y.wav", true).folder, " \\ m - WAV");
}

TEST(QueueRowTexts, SizeText)
{
    // The size texts are expected with a decimal point, so the default locale is pinned to C.
    // Otherwise the result could depend on the machine the test runs on.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ConversionQueue::sizeText(0), "00.00 MB");
    // A megabyte is 1048576 bytes here: 3670016 / 1048576 = 3.5, padded to two digits before the
    // point. The padding is a minimum, so 143.05 below keeps its three digits.
    EXPECT_EQ(ConversionQueue::sizeText(3670016), "03.50 MB");
    EXPECT_EQ(ConversionQueue::sizeText(150000000), "143.05 MB");
    EXPECT_EQ(ConversionQueue::headerText(12), "Title    ( 12 Songs )");
}

TEST_F(QueueFixture, AddOneKeepsListsInStepAndLeavesHeader)
{
    // A known header text without a count, so the last check can tell that AddOne did not write
    // one.
    view->headerItem()->setText(1, "Title");
    const QString a = makeFile("Audio/Live/set.mp3", 3670016);
    // One past anything two rows could produce, so an AddOne that moved the position would show
    // up.
    queue->LstPosn = 5;
    queue->AddOne(a, "set.mp3");
    // This file is never created. It still gets a row, with a size of zero.
    queue->AddOne(files.file("gone.wav"), "gone.wav");
    expectInStep();
    EXPECT_EQ(queue->lstFullFileName(), (QStringList{a, files.file("gone.wav")}));
    EXPECT_EQ(view->topLevelItem(0)->text(2), "Audio \\ Live - MP3");
    EXPECT_EQ(view->topLevelItem(0)->text(3), "03.50 MB");
    EXPECT_EQ(view->topLevelItem(1)->text(3), "00.00 MB");
    EXPECT_EQ(view->topLevelItem(0)->text(0), "");
    EXPECT_EQ(queue->selectedRow(), -1);
    EXPECT_EQ(queue->LstPosn, 5);
    EXPECT_EQ(header(), "Title");
}

TEST_F(QueueFixture, NamesThatAreNotUtf8AreNamedAsUnopenableOnceForAWholeAdd)
{
    // Two files whose names hold Latin-1 bytes: Qt hands them over with those bytes replaced.
    QStringList paths;
    for (const char *raw : {"caf\xe9.wav", "na\xefve.mp3"}) {
        // The path is put together as bytes and opened with the system call, because a QString
        // could not carry the raw Latin-1 byte into the file name.
        const QByteArray bytes = QFile::encodeName(files.path()) + '/' + raw;
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Decoding puts U+FFFD where the invalid byte was, so the resulting path no longer leads
        // back to the file on disk. That is the state AddOne has to notice.
        paths << QFile::decodeName(bytes);
    }
    const QString plain = makeFile("plain.wav");
    for (const QString &p : paths + QStringList{plain})
        queue->AddOne(p, platform::displayName(p));
    EXPECT_EQ(queue->count(), 3);
    EXPECT_TRUE(boxes.empty());   // told once the adding is over
    // The notice is deferred to the event loop. Until events are processed no box exists, which
    // lets several AddOne calls in a row share one message.
    QCoreApplication::processEvents();
    // One box for both bad names, not one for each file.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("caf\uFFFD.wav cannot be opened")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("na\uFFFDve.mp3 cannot be opened")) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains("plain.wav"));
}

TEST_F(QueueFixture, RemoveSelectsTheRowAbove)
{
    for (const char *n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
        queue->AddOne(makeFile(n), n);
    int refreshes = 0;
    queue->onUpdateID = [&] { ++refreshes; };
    // Row 2 is "c". After it goes, the row above, 1, becomes the selection, and LstPosn and
    // PlayPosn move there with it.
    queue->selectItem(2);
    queue->RemoveSelected();
    expectInStep();
    EXPECT_EQ(titles(), (QStringList{"a", "b", "d", "e"}));
    EXPECT_EQ(queue->selectedRow(), 1);
    EXPECT_EQ(queue->LstPosn, 1);
    EXPECT_EQ(queue->PlayPosn, 1);
    EXPECT_EQ(header(), "Title    ( 4 Songs )");
    EXPECT_EQ(refreshes, 1);

    // Removing the first row leaves the selection to the view: none.
    queue->selectItem(0);
    // There is no row above row 0, so no row gets selected and LstPosn keeps the 1 left by the
    // removal before.
    queue->RemoveSelected();
    EXPECT_EQ(titles(), (QStringList{"b", "d", "e"}));
    EXPECT_EQ(queue->selectedRow(), -1);
    EXPECT_EQ(queue->LstPosn, 1);
}

TEST_F(QueueFixture, ClearAllResetsEverything)
{
    queue->AddOne(makeFile("a.mp3"), "a.mp3");
    queue->selectItem(0);
    // Positions that do not fit a one-row queue, so the return to 0 below must come from ClearAll.
    queue->LstPosn = 3;
    queue->PlayPosn = 4;
    QStringList calls;
    queue->onClearCurrent = [&] { calls << "ClearCurrent"; };
    queue->onLyricsOff = [&] { calls << "LyricsOff"; };
    queue->ClearAll();
    expectInStep();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(queue->selectedRow(), -1);
    EXPECT_EQ(queue->LstPosn, 0);
    EXPECT_EQ(queue->PlayPosn, 0);
    EXPECT_EQ(header(), "Title    ( 0 Songs )");
    // Checks the order as well as the calls: the current song is cleared before the lyrics are
    // switched off, each once.
    EXPECT_EQ(calls, (QStringList{"ClearCurrent", "LyricsOff"}));
}

TEST_F(QueueFixture, RowClickDuringConversionAndPlayback)
{
    queue->AddOne(makeFile("a.mp3"), "a.mp3");
    queue->AddOne(makeFile("b.mp3"), "b.mp3");
    int refreshes = 0;
    queue->onUpdateID = [&] { ++refreshes; };

    // Flags are set with -1 and cleared with 0. During a conversion a click moves PlayPosn to the
    // selected row but leaves LstPosn, CurrentFile and the onUpdateID callback alone.
    G.flgConverting = -1;
    queue->selectItem(1);
    queue->rowClicked();
    EXPECT_EQ(queue->selectedRow(), 1);
    EXPECT_EQ(queue->LstPosn, 0);
    EXPECT_EQ(queue->PlayPosn, 1);
    EXPECT_EQ(queue->CurrentFile, "");
    EXPECT_EQ(refreshes, 0);

    G.flgConverting = 0;
    // During playback it is the other way round: LstPosn follows the click, while PlayPosn stays
    // on 1 even after row 0 is clicked.
    G.flgPlaying = -1;
    queue->rowClicked();
    EXPECT_EQ(queue->LstPosn, 1);
    EXPECT_EQ(queue->PlayPosn, 1);
    queue->selectItem(0);
    queue->rowClicked();
    EXPECT_EQ(queue->LstPosn, 0);
    EXPECT_EQ(queue->PlayPosn, 1);
    EXPECT_EQ(queue->CurrentFile, queue->fullFileName(0));
    // One refresh for each of the two clicks made after the conversion flag was cleared.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(QueueFixture, SearchByTitleAndFolder)
{
    // None of these files needs to exist, because the search works on the row texts.
    queue->AddOne("/music/x/Alpha.mp3", "Alpha.mp3");
    queue->AddOne("/music/y/Beta.wav", "Beta.wav");
    queue->AddOne("/music/z/Alphabet.mp3", "Alphabet.mp3");
    QLineEdit box;
    queue->attachSearchBox(&box);

    // Sends one key press per character straight to the box, so its event handling runs as in real
    // typing without a shown window or keyboard focus.
    auto type = [&box](const QString &text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&box, &press);
        }
    };
    auto enter = [&box] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &press);
    };

    type("alp");
    EXPECT_EQ(box.text(), "alp");
    enter();
    EXPECT_EQ(queue->selectedRow(), 0);
    // A second Enter with the same text goes on after the last hit, skipping "Beta" at row 1 and
    // reaching "Alphabet" at row 2. Matching ignores case.
    enter();
    EXPECT_EQ(queue->selectedRow(), 2);
    EXPECT_EQ(queue->PlayPosn, 2);
    enter(); // nothing more: nothing changes, no wrap
    EXPECT_EQ(queue->selectedRow(), 2);
    // SearchPosn is the row where the next search starts. After the hit at row 2 it is 3, the end
    // of the list, so a further Enter finds nothing.
    EXPECT_EQ(queue->SearchPosn, 3);

    // Emptying the box and typing again starts the search from the top, even though the text is
    // the same.
    box.clear();
    type("alp");
    enter();
    EXPECT_EQ(queue->selectedRow(), 0);

    // Folder mode: the type at the end of the folder text.
    queue->cmdSearchMode(2);
    // Row 1 has the title "Beta", which does not contain "wav". The hit comes from its folder
    // text, which ends in "WAV".
    box.clear();
    type("wav");
    enter();
    EXPECT_EQ(queue->selectedRow(), 1);

    // An empty box does nothing, also with Enter.
    box.clear();
    enter();
    EXPECT_EQ(queue->selectedRow(), 1);
    EXPECT_FALSE(queue->Search(""));

    G.flgConverting = -1;
    queue->cmdSearch();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Not available during convertion");
}

TEST_F(QueueFixture, RemoveAndClearCommands)
{
    queue->AddOne(makeFile("a.mp3"), "a.mp3");
    queue->AddOne(makeFile("b.mp3"), "b.mp3");

    // With playback on, both commands stop at the notice before asking anything, so the two
    // messages are the two refusals.
    G.flgPlaying = -1;
    queue->cmdRemove();
    queue->cmdClear();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Remove selected song");
    EXPECT_EQ(messages[1].text, "Not available during Converting or Playback");
    EXPECT_EQ(queue->count(), 2);
    G.flgPlaying = 0;
    messages.clear();

    // No row selected: the question first, then the hint.
    messageAnswers = {0, 0};
    queue->cmdRemove();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Remove selected song?");
    EXPECT_EQ(messages[1].text, "Click on a song to select");
    messages.clear();

    queue->selectItem(1);
    messageAnswers = {1}; // cancelled
    queue->cmdRemove();
    EXPECT_EQ(queue->count(), 2);
    messageAnswers = {0};
    queue->cmdRemove();
    EXPECT_EQ(titles(), QStringList{"a"});

    messageAnswers = {1};
    queue->cmdClear();
    EXPECT_EQ(queue->count(), 1);
    messageAnswers = {0};
    queue->cmdClear();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(header(), "Title    ( 0 Songs )");
}

TEST_F(QueueFixture, FileMenuClearLeavesNothingStale)
{
    queue->AddOne(makeFile("a.mp3"), "a.mp3");
    queue->selectItem(0);
    queue->rowClicked();
    // Positions far beyond the single row, to show that the menu command resets them as well as
    // the rows.
    queue->PlayPosn = queue->LstPosn = 7;
    queue->mnuClearQueue();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(header(), "Title    ( 0 Songs )");
    EXPECT_EQ(queue->PlayPosn, 0);
    EXPECT_EQ(queue->LstPosn, 0);
}

TEST_F(QueueFixture, OpenButtonAndSelectFiles)
{
    queue->PlayPosn = 3;
    EXPECT_TRUE(queue->cmdOpen());
    EXPECT_EQ(queue->PlayPosn, 0);

    int pickerShown = 0;
    // Stands in for the file dialog: it fills the queue through replaceAll and counts how often it
    // was reached.
    queue->showFilePicker = [&] {
        ++pickerShown;
        queue->replaceAll({files.file("a.mp3"), files.file("b.mp3")}, {"a.mp3", "b.mp3"});
        return 1;
    };
    queue->isAPE = [] { return true; };
    G.flgRipConvert = 1;
    // With APE chosen, the command ends at the warning box. The picker is not reached and
    // flgRipConvert keeps its 1.
    queue->mnuSelectFiles();
    EXPECT_EQ(pickerShown, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "APE Format Selected");
    EXPECT_EQ(G.flgRipConvert, 1);

    queue->mnuFiles(); // the File menu makes no APE check
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(queue->selectedRow(), 0);
    EXPECT_EQ(queue->LstPosn, 0);

    // A running conversion blocks both ways in, each with its own message title, and the picker
    // count stays at 1.
    G.flgConverting = -1;
    EXPECT_FALSE(queue->cmdOpen());
    queue->mnuFiles();
    EXPECT_EQ(pickerShown, 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Select Files");
    EXPECT_EQ(messages[1].title, "Files");
}

TEST_F(QueueFixture, DefaultPlayListSurvivesARestart)
{
    // The space and the accented letter check that such a path survives writing and reading.
    // 2097152 bytes is 2 * 1048576, hence "02.00 MB" after loading.
    const QString a = makeFile("One/a.mp3", 2097152), b = makeFile("Two/b é.wav");
    queue->AddOne(a, "a.mp3");
    queue->AddOne(b, "b é.wav");
    queue->AddOne(files.file("missing.ogg"), "missing.ogg");
    queue->SaveDefaultPlayList();
    ASSERT_TRUE(QFile::exists(app.file("PL.m3u")));

    queue->ClearAll();
    int refreshes = 0;
    queue->onUpdateID = [&] { ++refreshes; };
    EXPECT_TRUE(queue->LoadPlayList(ConversionQueue::defaultPlayListPath()));
    expectInStep();
    EXPECT_EQ(queue->lstFullFileName(), (QStringList{a, b, files.file("missing.ogg")}));
    EXPECT_EQ(queue->lstQueue(), (QStringList{"a.mp3", "b é.wav", "missing.ogg"}));
    EXPECT_EQ(view->topLevelItem(0)->text(3), "02.00 MB");
    EXPECT_EQ(view->topLevelItem(2)->text(3), "00.00 MB");
    EXPECT_EQ(queue->selectedRow(), 0);
    EXPECT_EQ(queue->PlayPosn, 0);
    EXPECT_EQ(header(), "Title    ( 3 Songs )");
    // The load refreshes once for the whole list, not once for each of the three rows.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QueueFixture, DefaultPlayListMissingOrEmpty)
{
    queue->AddOne(files.file("keep.mp3"), "keep.mp3");
    EXPECT_FALSE(queue->LoadPlayList("PL.m3u")); // no file: queue kept, no message
    EXPECT_EQ(queue->count(), 1);

    QFile f(app.file("PL.m3u"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Just the M3U header line, so the file is readable but holds no entries. Unlike a missing
    // file, this counts as a successful load.
    f.write("#EXTM3U\r\n");
    f.close();
    EXPECT_TRUE(queue->LoadPlayList("PL.m3u")); // an empty default file empties the queue silently
    EXPECT_EQ(queue->count(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QueueFixture, LoadChosenPlayList)
{
    queue->AddOne(files.file("keep.mp3"), "keep.mp3");
    G.DefaultAudioFolder = files.path();

    // Cancelled dialog: the queue stays as it was, even with a list in slot 2.
    player->AddToPlayList(2, "/stale.mp3", 0);
    // An empty path means asking the user. No answer is queued here, so the dialog counts as
    // cancelled.
    EXPECT_FALSE(queue->LoadPlayList(QString()));
    EXPECT_EQ(queue->lstQueue(), QStringList{"keep.mp3"});
    EXPECT_EQ(lastDialogFolder, files.path());
    EXPECT_TRUE(lastDialogFilter.startsWith("Play List Formats  WPL / M3U / PLS (*.m3u *.pls *.wpl);;"));

    // A list that cannot be read.
    const QString binary = makeFile("bin.m3u");
    { QFile f(binary); f.open(QIODevice::WriteOnly); f.write(QByteArray(64, '\0')); }
    fileAnswers = {{binary}};
    EXPECT_FALSE(queue->LoadPlayList(QString()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error loading playlist");

    // A list without entries.
    const QString empty = makeFile("empty.pls", 0);
    { QFile f(empty); f.open(QIODevice::WriteOnly); f.write("[playlist]\nNumberOfEntries=0\n"); }
    fileAnswers = {{empty}};
    // A chosen list without entries is reported and leaves the queue alone, whereas an empty
    // default list clears it without a word.
    EXPECT_FALSE(queue->LoadPlayList(QString()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, "Load Play List");
    EXPECT_EQ(boxes[1].text, "No audio files found");
    EXPECT_EQ(queue->count(), 1);

    fileAnswers = {{QStringLiteral(WL_TEST_DATA "/queue/sample.wpl")}};
    // Set beforehand to show that choosing a play list switches it back to 0.
    G.flgRipConvert = 1;
    queue->mnuSelectPlayList();
    EXPECT_EQ(G.flgRipConvert, 0);
    // The loaded list replaces "keep.mp3" instead of being added to it, and the apostrophe and the
    // quote arrive as plain characters.
    EXPECT_EQ(queue->lstQueue(), (QStringList{"song.mp3", "b's.wma", "q\"uote.mp3"}));
    EXPECT_EQ(view->topLevelItem(1)->text(2), "Me \\ Music - WMA"); // a Windows path reads as it always did
}

TEST_F(QueueFixture, SaveQueueAsPlayList)
{
    queue->mnuSavePlayList();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "save");
    EXPECT_EQ(messages[0].text, "Queue empty, select files to the queue");

    queue->AddOne(files.file("a.mp3"), "a.mp3");
    queue->AddOne(files.file("b.mp3"), "b.mp3");
    // The extension picks the format whatever its case, and the chosen spelling is kept. A name
    // without one, "q", is written as M3U with ".m3u" appended.
    struct Case {
        const char *chosen, *written;
        playlist::Format format;
    } cases[] = {{"q.pls", "q.pls", playlist::Format::PLS},
                 {"q.wpl", "q.wpl", playlist::Format::WPL},
                 {"q.M3U", "q.M3U", playlist::Format::M3U},
                 {"q", "q.m3u", playlist::Format::M3U}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        fileAnswers = {{files.file(c.chosen)}};
        queue->mnuSavePlayList();
        EXPECT_EQ(lastDialogKind, platform::FileDialogKind::Save);
        QFile f(files.file(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The name passed here has no extension, so the format has to be recognised from the
        // content.
        EXPECT_EQ(playlist::detect(bytes, "x"), c.format);
        QList<playlist::Entry> back;
        ASSERT_TRUE(playlist::read(files.file(c.written), &back));
        EXPECT_EQ(back.size(), 2);
    }
    // A link planted at the chosen name is replaced; what it named stays.
    const QString mine = files.file("mine.txt");
    { QFile f(mine); ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not yours") == 9); }
    ASSERT_TRUE(QFile::link(mine, files.file("linked.m3u")));
    fileAnswers = {{files.file("linked.m3u")}};
    const size_t before = boxes.size();
    queue->mnuSavePlayList();
    EXPECT_EQ(boxes.size(), before);
    // The save puts a regular file in the link's place rather than writing through it, so the text
    // in mine.txt is still intact below.
    EXPECT_FALSE(QFileInfo(files.file("linked.m3u")).isSymLink());
    QList<playlist::Entry> back;
    ASSERT_TRUE(playlist::read(files.file("linked.m3u"), &back));
    EXPECT_EQ(back.size(), 2);
    { QFile f(mine); ASSERT_TRUE(f.open(QIODevice::ReadOnly)); EXPECT_EQ(f.readAll(), "not yours"); }

    // A save that fails says why; nothing is left behind.
    fileAnswers = {{files.file("mine.txt/q.m3u")}};
    queue->mnuSavePlayList();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Error Saving Play List\n\n" + files.file("mine.txt/q.m3u") + ": Not a directory");
}
