// "Create Standard Audio CD": the queue converted into TempCD, then burned as
// tracks on an image drive; every way out of the preparation.
#include "BurnShell.h"
#include "burner/BurnJob.h"
#include "common/MediaFixtures.h"
#include "tags/TagFixtures.h"
#include <QRegularExpression>
#include <QScopeGuard>

using BurnAudio = BurnShell;
using Call = batchtest::ScriptConverter::Call;
using Script = batchtest::ScriptConverter::Script;

namespace {
constexpr qint64 kSecond = 176400;
const qint64 kWav = cdwav::wav(QByteArray(kSecond, '\0')).size();
} // namespace

TEST_F(BurnAudio, QueueBecomesTracksInQueueOrderAndFormatAndFolderComeBack)
{
    open();
    scripted();
    w->popUp = [](QMenu *) {};
    queueRows({"one.mp3", "two.ogg", "three.wma"});
    w->formats->SetFormat(fmt::MP3);
    w->queue->selectItem(2);
    QStringList during;
    conv->script = [&](const Call &) {
        during << QString("%1 %2 %3").arg(G.BurnStage).arg(w->PanelCDBurner->isVisibleTo(w.get())).arg(
                      w->lblBurnProgress->text());
        return Script{{1, 50}, {1, 100}};
    };
    w->mnuCreateCD->trigger();
    EXPECT_EQ(during, QStringList({"1 1 Adding > one", "1 1 Adding > two", "1 1 Adding > three"}));
    ASSERT_EQ(conv->calls.size(), 3u);
    EXPECT_EQ(conv->calls[0].op, BatchConverter::Op::ACM);
    EXPECT_EQ(QFileInfo(conv->calls[2].dst).fileName(), "003 three.wav");
    EXPECT_EQ(QFileInfo(conv->calls[2].dst).path(), app.file("TempCD"));
    // The minutes the check counts: each 1-second row takes a track's shortest 4 s,
    // the first 2 s more for its gap.
    EXPECT_EQ(w->PBCDCapSectors, 3 * 300 + 150);
    EXPECT_EQ(w->PBCDCap->text(), "0:14 of 80:00 minutes");
    // The batch handed over: format and folder back while the disc is written.
    EXPECT_EQ(G.BurnStage, 0);
    EXPECT_EQ(w->formats->tickedFormatNumber(), fmt::MP3);
    EXPECT_EQ(G.OutputFolder, out);
    ASSERT_TRUE(waitForBurn());
    EXPECT_TRUE(bin() == cdwav::onDisc(samples["one"]) + cdwav::onDisc(samples["two"]) + cdwav::onDisc(samples["three"]));
    EXPECT_EQ(questions, QStringList({"Burn CD|Create a standard CD from files in the conversion queue?",
                                      "Burn CD|Make sure you have a blank CD in the CD drive",
                                      "CD Creator|The audio CD has been written."}));
    EXPECT_TRUE(tempCD().isEmpty());
    EXPECT_FALSE(indicatorShown());
    EXPECT_FALSE(w->PanelCDBurner->isVisibleTo(w.get()));
    EXPECT_FALSE(w->tmrCD->isActive());
}

// Every way out of stage 1 (the conversion into TempCD), with three queued rows.
TEST_F(BurnAudio, EveryWayOutOfThePreparation)
{
    open();
    scripted();
    // An audio CD is measured in sectors of audio: each 1-second row takes the
    // shortest track's 4 s (300 sectors), the first one 150 more for its gap.
    constexpr qint64 kFull = 80LL * 60 * 75;
    const QString kDone = "CD Creator|The audio CD has been written.";
    // Not "Conversion stopped, files saved in ...": the tracks went to TempCD and are gone.
    const QString kAborted = "Create CD|CD Burning aborted, nothing was burned";
    struct Case {
        const char *name;
        std::map<QString, QMessageBox::StandardButton> reply;
        qint64 sectors = kFull;
        int failRow = -1, stopRow = -1;
        bool notBlank = false;
        QStringList boxes;          // what was asked or shown, after the two opening questions ("*": any rest)
        QList<int> burned;          // the rows on the disc, in order
        int wavsLeft = 0;           // in TempCD once it is over
        int discAtRow = -1;         // a disc comes into the drive while this row converts
    };
    const Case cases[] = {
        {"capacity reached, OK", {}, 750, -1, -1, false,
         {"CD Creator|CD capacity reached, the last 2 files will be omited", kDone}, {0}, 0},
        {"exactly full: the last row is left off", {}, 1050, -1, -1, false,
         {"CD Creator|CD capacity reached, the last 1 files will be omited", kDone}, {0, 1}, 0},
        {"one sector more: all three", {}, 1051, -1, -1, false, {kDone}, {0, 1, 2}, 0},
        {"capacity reached, Cancel", {{"CD capacity", QMessageBox::Cancel}}, 750, -1, -1, false,
         {"CD Creator|CD capacity reached, the last 2 files will be omited", kAborted}, {}, 0},
        {"the first row fills the disc", {}, 100, -1, -1, false,
         {"CD Creator|CD capacity reached, the last 3 files will be omited", "Wavelorn|No files to burn"}, {}, 0},
        // Stop ends the row in hand unfinished: only the rows before it were converted.
        {"Stop, answered Yes", {{"Abort", QMessageBox::Yes}}, kFull, -1, 1, false,
         {"Create CD|Abort CD Burning?", kAborted}, {}, 0},
        {"Stop, answered No", {{"Abort", QMessageBox::No}}, kFull, -1, 1, false,
         {"Create CD|Abort CD Burning?", kDone}, {0}, 0},
        // The drive is asked first: a disc it refuses costs no conversion.
        {"the burner refuses", {}, kFull, -1, -1, true, {}, {}, 0},
        // A disc put in meanwhile is refused at the end: the tracks made for it go.
        {"the burner refuses at the end", {}, kFull, -1, -1, false, {}, {}, 0, 1},
        // What the engine does with the rows after it is its own; nothing is burned.
        {"a row fails", {}, kFull, 1, -1, false, {"*"}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->batch->setConverterDevice(conv.get()); // a failed row's restart makes a new converter
        w->queue->ClearAll();
        queueRows({"one.mp3", "two.ogg", "three.wma"});
        w->formats->SetFormat(fmt::OGG);
        G.OutputFolder = out;
        QFile::remove(discs.file("disc.bin"));
        QFile::remove(discs.file("disc.cue"));
        writeFile(image, c.notBlank ? "old" : "");
        w->CDAudioSectors = c.sectors;
        w->CDCapacity = 1.5 * kWav; // the data capacity does not limit an audio CD
        reply = c.reply;
        questions.clear();
        conv->calls.clear();
        conv->script = [&](const Call &) {
            const int row = int(conv->calls.size()) - 1;
            if (row == c.discAtRow)
                writeFile(image, "old");
            if (row == c.stopRow)
                QTimer::singleShot(5, w.get(), [this] { QTest::mouseClick(w->btnStop, Qt::LeftButton); });
            if (row == c.failRow)
                return Script{{1, -5}};
            return Script{{row == c.stopRow ? 2000 : 1, 50}, {1, 100}}; // Stop comes well before its end
        };

        w->mnuCreateCD->trigger();
        ASSERT_TRUE(waitForBurn());

        QStringList after = questions.mid(2);
        if (c.notBlank || c.discAtRow >= 0) {
            ASSERT_EQ(after.size(), 1);
            EXPECT_TRUE(after[0].startsWith("Burn CD|Can't write to disc\n\nThe image already holds a disc"))
                << after[0].toStdString();
            EXPECT_EQ(conv->calls.size(), c.notBlank ? 0u : 3u);
        } else if (c.boxes != QStringList{"*"}) {
            // The end of a stopped batch words its own message.
            for (int i = 0; i < after.size() && i < c.boxes.size(); ++i)
                if (c.boxes[i].endsWith('*') && after[i].startsWith(c.boxes[i].chopped(1)))
                    after[i] = c.boxes[i];
            EXPECT_EQ(after, c.boxes) << questions.join('\n').toStdString();
        }
        QByteArray expected;
        const QStringList names{"one", "two", "three"};
        for (int row : c.burned)
            expected += cdwav::onDisc(samples[names[row]]);
        EXPECT_TRUE(bin() == expected) << bin().size() << " bytes burned, " << expected.size() << " expected";
        EXPECT_EQ(G.BurnStage, 0);
        EXPECT_EQ(w->formats->tickedFormatNumber(), fmt::OGG);
        EXPECT_EQ(G.OutputFolder, out);
        EXPECT_EQ(tempCD().size(), c.wavsLeft) << tempCD().join('|').toStdString();
        EXPECT_FALSE(indicatorShown());
        EXPECT_FALSE(w->PanelCDBurner->isVisibleTo(w.get()));
        EXPECT_FALSE(w->tmrCD->isActive());
        EXPECT_EQ(G.flgConverting, 0);
    }
}

// Stop while a row for the CD is being decoded, answered Yes: the decode ends at once and
// its file is gone before the batch says that nothing was burned.
TEST_F(BurnAudio, StopDuringADecodeLeavesNoDecodedFile)
{
    open();
    scripted();
    batchtest::ScriptRecorder rec(w->batch);
    rec.doneAfterMs = -1; // the decode runs until it is stopped
    w->batch->setRecorderDevice(&rec);
    const auto detach = qScopeGuard([this] { w->batch->setRecorderDevice(nullptr); });
    queueRows({"one.mp3", "two.flac", "three.mp3"});
    conv->script = [](const Call &) { return Script{{1, 50}, {1, 100}}; };
    reply = {{"Abort", QMessageBox::Yes}};
    QString decoded;   // the recorder's destination, once the decode has begun
    bool leftAtTheEnd = true;
    platform::setMessageHandler([&](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons) {
        questions << title + '|' + text;
        if (text.startsWith("CD Burning aborted"))
            leftAtTheEnd = QFileInfo::exists(decoded);
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    // Once the decode has begun and written some of its file, the user presses Stop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (rec.calls.empty())
            return;
        poll.stop();
        decoded = rec.calls[0].dst;
        writeFile(decoded, cdwav::wav(QByteArray(kSecond, '\1')));
        QTest::mouseClick(w->btnStop, Qt::LeftButton);
    });
    poll.start(5);

    w->mnuCreateCD->trigger();
    ASSERT_TRUE(platform::waitUntil([&] { return G.flgConverting == 0; }, 60000));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].dst, decoded);
    EXPECT_EQ(platform::displayName(decoded), "Temp.wav");
    EXPECT_FALSE(decoded.startsWith(app.path())) << decoded.toStdString();
    EXPECT_GE(rec.stops, 1);
    EXPECT_EQ(questions.mid(2), QStringList({"Create CD|Abort CD Burning?", "Create CD|CD Burning aborted, nothing was burned"}));
    EXPECT_FALSE(leftAtTheEnd);
    EXPECT_FALSE(QFileInfo::exists(decoded));
    EXPECT_TRUE(tempCD().isEmpty());
    EXPECT_TRUE(bin().isEmpty());
    EXPECT_EQ(G.BurnStage, 0);
}

// The preparation moves the highlight from the first row to the last without the panel
// reading them: when it is over, the panel, its lyrics and the full-screen window show
// the last row, not the first.
TEST_F(BurnAudio, ThePanelShowsTheHighlightedRowWhenTheCDIsPrepared)
{
    open();
    scripted();
    w->popUp = [](QMenu *) {};
    w->formats->SetFormat(fmt::MP3);
    QStringList lyrics;
    for (const QString name : {"one", "two", "three"}) {
        media::Tags t = media::sample();
        t.title = name;
        t.lyrics = "The words of " + name + "\n";
        lyrics << t.lyrics;
        const QString path = QDir(src).filePath(name + ".mp3");
        ASSERT_TRUE(fx::writeFile(path, media::mp3(3, t)));
        samples[name] = cdwav::pcm(kSecond, quint32(lyrics.size()));
        w->queue->AddOne(path, name + ".mp3");
    }
    w->mnuCreateCD->trigger();
    ASSERT_TRUE(waitForBurn());
    EXPECT_EQ(w->queue->selectedRow(), 2);
    expectPanelShowsHighlightedRow(lyrics[2]);
}

TEST_F(BurnAudio, NothingStartsWithoutRowsOrConsent)
{
    open();
    scripted();
    w->formats->SetFormat(fmt::MP3);
    struct Case { bool rows; QString cancelAt; QStringList asked; };
    const Case cases[] = {
        {false, {}, {"Burn CD|Queue Empty - add audio files to the queue"}},
        {true, "Create a standard", {"Burn CD|Create a standard CD from files in the conversion queue?"}},
        {true, "Make sure", {"Burn CD|Create a standard CD from files in the conversion queue?",
                             "Burn CD|Make sure you have a blank CD in the CD drive"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked.last().toStdString());
        w->queue->ClearAll();
        if (c.rows)
            queueRows({"one.mp3"});
        reply.clear();
        if (!c.cancelAt.isEmpty())
            reply[c.cancelAt] = QMessageBox::Cancel;
        questions.clear();
        w->mnuCreateCD->trigger();
        EXPECT_EQ(questions, c.asked);
        EXPECT_TRUE(conv->calls.empty());
        EXPECT_EQ(G.BurnStage, 0);
        EXPECT_EQ(w->formats->tickedFormatNumber(), fmt::MP3);
        EXPECT_FALSE(w->PanelCDBurner->isVisibleTo(w.get()));
    }
}

TEST_F(BurnAudio, BurnErrorPutsFormatAndFolderBackOnlyWhileAStageIsOpen)
{
    open();
    w->batch->BurnSavedFormat = fmt::MP3;
    w->batch->BurnSavedFolder = out;
    struct Case { int stage; int expectFormat; };
    for (const Case c : {Case{0, fmt::OGG}, Case{1, fmt::MP3}}) {
        SCOPED_TRACE(c.stage);
        questions.clear();
        w->formats->SetFormat(fmt::OGG); // chosen during the burn
        G.OutputFolder = media.path();
        G.BurnStage = int16_t(c.stage);
        w->ShowBurn(1);
        w->tmrCD->start();
        emit w->AudioBurner1->BurnError("The drive said no");
        EXPECT_EQ(questions, QStringList({"CD Creator|Error with disc, please insert a blank disc\n\nThe drive said no"}));
        EXPECT_EQ(G.BurnStage, 0);
        EXPECT_EQ(w->formats->tickedFormatNumber(), c.expectFormat);
        EXPECT_EQ(G.OutputFolder, c.stage ? out : media.path());
        EXPECT_FALSE(indicatorShown());
        EXPECT_FALSE(w->tmrCD->isActive());
    }
}

TEST_F(BurnAudio, IndicatorFollowsTheBurnersEvents)
{
    open();
    w->ShowBurn(1);
    w->lblBurningCD->setText("Preparing Disc");
    w->tmrCD->start();
    struct Step { int done, total; const char *percent; };
    const Step steps[] = {{0, 100, "00%"}, {5, 100, "05%"}, {1, 3, "33%"}, {2, 3, "67%"}, {100, 100, "100%"},
                          {40, 0, "100%"}};
    for (const Step &s : steps) {
        emit w->AudioBurner1->BurnProgress(s.done, s.total);
        EXPECT_EQ(w->lblBurnPcnt->text(), s.percent) << s.done << "/" << s.total;
        EXPECT_EQ(w->lblBurningCD->text(), "Burning CD");
        EXPECT_FALSE(w->tmrCD->isActive());
    }
    // Closing turns the disc again; the next progress stops it.
    emit w->DataBurner1->ClosingDisc("Closing");
    EXPECT_EQ(w->lblBurnPcnt->text(), "");
    EXPECT_EQ(w->lblBurningCD->text(), "Closing Disc");
    EXPECT_TRUE(w->tmrCD->isActive());
    const QImage frame = w->imgCDSmall->pixmap().toImage();
    w->tmrCD_Timer();
    w->tmrCD_Timer();
    EXPECT_NE(w->imgCDSmall->pixmap().toImage(), frame);
    emit w->DataBurner1->BurnProgress(7, 10);
    EXPECT_EQ(w->lblBurnPcnt->text(), "70%");
    EXPECT_FALSE(w->tmrCD->isActive());

    // Every text shows whole, and the percentage stays clear of the Change Format button.
    for (const char *text : {"Preparing Disc", "Burning CD", "Closing Disc"})
        EXPECT_LE(w->lblBurningCD->fontMetrics().horizontalAdvance(text), w->lblBurningCD->contentsRect().width())
            << text;
    EXPECT_LE(w->lblBurnPcnt->fontMetrics().horizontalAdvance("100%"), w->lblBurnPcnt->contentsRect().width());
    EXPECT_LE(w->lblBurningCD->geometry().right(), w->lblBurnPcnt->geometry().left());
    const QWidget *change = w->formats->btnChangeFormat;
    const int changeLeft = change->mapToGlobal(QPoint(0, 0)).x() - w->PanelBottom->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_LT(w->lblBurnPcnt->geometry().right(), changeLeft);

    emit w->AudioBurner1->BurnStarted();
    EXPECT_FALSE(w->imgCDSmall->isVisibleTo(w.get()));
    EXPECT_FALSE(w->lblBurningCD->isVisibleTo(w.get()));
    EXPECT_EQ(w->lblBurnPcnt->text(), "70%");
}

TEST_F(BurnAudio, OneDriveOneJob)
{
    open();
    w->popUp = [](QMenu *) {};
    queueRows({"one.mp3"});
    // Audio CD: refused while a batch runs or a CD is being prepared.
    struct Case { int16_t converting, stage; const char *text; };
    for (const Case &c : {Case{-1, 0, "Burn CD|Not available during conversion"},
                          Case{-1, 1, "Burn CD|An audio CD is being prepared. Wait until it has been burned."}}) {
        questions.clear();
        G.flgConverting = c.converting;
        G.BurnStage = c.stage;
        w->mnuCreateCD->trigger();
        EXPECT_EQ(questions, QStringList({c.text}));
        EXPECT_EQ(G.BurnStage, c.stage);
    }
    // Data CD: refused while an audio CD is being prepared, not beside a plain conversion.
    questions.clear();
    shown.clear();
    w->mnuCreateCDOtherFormats->trigger();
    EXPECT_EQ(questions, QStringList({"Burn CD|An audio CD is being prepared. Wait until it has been burned."}));
    EXPECT_TRUE(shown.isEmpty());
    G.BurnStage = 0;
    w->mnuCreateCDOtherFormats->trigger();
    EXPECT_EQ(shown.value(0), "frmMakeCDInfo");
    G.flgConverting = 0;

    // Either command while a burn runs.
    ASSERT_TRUE(cdwav::writeFile(media.file("one.wav"), cdwav::wav(cdwav::pcm(kSecond, 7))));
    w->AudioBurner1->AddTrack(media.file("one.wav"));
    ASSERT_EQ(w->AudioBurner1->BurnAudioCD(false, true, true), 1) << w->AudioBurner1->LastError().toStdString();
    questions.clear();
    shown.clear();
    w->mnuCreateCD->trigger();
    w->mnuDataCDSelectedFormat->trigger();
    EXPECT_EQ(questions, QStringList({"Burn CD|A CD is being burned. Wait until it is finished.",
                                      "Burn CD|A CD is being burned. Wait until it is finished."}));
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(waitForBurn());
}

TEST_F(BurnAudio, BurnButtonShowsItsPressedPictureAndThePopUp)
{
    open();
    QMenu *popped = nullptr;
    w->popUp = [&](QMenu *m) { popped = m; };
    w->formats->SetFormat(fmt::OGG);
    QTest::mousePress(w->cmdBurnCD, Qt::LeftButton);
    EXPECT_TRUE(showsPicture(w->cmdBurnCD, 38));
    QTest::mouseRelease(w->cmdBurnCD, Qt::LeftButton);
    EXPECT_TRUE(showsPicture(w->cmdBurnCD, 37));
    EXPECT_EQ(popped, w->mnuCDW);
    EXPECT_EQ(w->mnuDataCDSelectedFormat->text(), "Create CD of OGG files");
}

// The whole road with the real converter: rows of different lengths, one under
// 4 s, one with a LIST chunk first, two with one base name from two folders.
TEST_F(BurnAudio, RealConverterFillsTheImageWithEachSourcesSamples)
{
    open();
    struct Row { QString path; QByteArray pcm; cdwav::Spec spec; };
    cdwav::Spec list;
    list.listFirst = true;
    QDir().mkpath(src + "/a");
    QDir().mkpath(src + "/b");
    const std::vector<Row> rows{
        {src + "/a/same.wav", cdwav::pcm(kSecond * 37 / 10 / 4 * 4, 41), {}},
        {src + "/short.wav", cdwav::pcm(2 * kSecond, 42), {}},
        {src + "/list.wav", cdwav::pcm(kSecond * 53 / 10 / 4 * 4, 43), list},
        {src + "/b/same.wav", cdwav::pcm(kSecond * 42 / 10 / 4 * 4, 44), {}},
    };
    QByteArray expected;
    std::vector<qint64> starts;
    qint64 sector = 0;
    for (const Row &r : rows) {
        ASSERT_TRUE(cdwav::writeFile(r.path, cdwav::wav(r.pcm, r.spec)));
        w->queue->AddOne(r.path, QFileInfo(r.path).fileName());
        starts.push_back(sector);
        expected += cdwav::onDisc(r.pcm);
        sector = expected.size() / 2352;
    }
    w->mnuCreateAudioCD->trigger();
    ASSERT_TRUE(waitForBurn());
    EXPECT_EQ(G.BurnStage, 0);
    ASSERT_EQ(bin().size(), expected.size()) << questions.join('\n').toStdString();
    EXPECT_TRUE(bin() == expected);
    EXPECT_EQ(burner::cueStarts(readFile(discs.file("disc.cue")), "disc.bin"), starts);
    const QString info = QString::fromUtf8(runTool("cd-info", {"--no-header", "--no-device-info", "--no-cddb",
                                                                "--no-analyze", "--cue-file", discs.file("disc.cue")}));
    const QRegularExpression line("^\\s*(\\d+): \\d\\d:\\d\\d:\\d\\d\\s+(\\d+) audio", QRegularExpression::MultilineOption);
    std::vector<qint64> listed;
    for (auto it = line.globalMatch(info); it.hasNext();)
        listed.push_back(it.next().captured(2).toLongLong());
    EXPECT_EQ(listed, starts) << info.toStdString();
    EXPECT_TRUE(tempCD().isEmpty());
}

// Stop pressed at any moment of an audio CD's preparation (rows decoded first, as FLACs
// are): while the stage is open the question is asked, and the batch always ends with
// a word: nothing burned, or the disc written, or nothing to burn.
TEST_F(BurnAudio, StopAtAnyMomentIsAskedAndEndsWithAWord)
{
    open();
    scripted();
    batchtest::ScriptRecorder rec(w->batch);
    rec.doneAfterMs = 3;
    w->batch->setRecorderDevice(&rec);
    const auto detach = qScopeGuard([this] { w->batch->setRecorderDevice(nullptr); });
    conv->script = [](const Call &) { return Script{{2, 50}, {2, 100}}; };
    const QStringList endings{"Create CD|CD Burning aborted, nothing was burned", "CD Creator|The audio CD has been written.",
                              "Wavelorn|No files to burn"};
    int asked = 0;
    for (int tick = 1; tick <= 40; ++tick) {
        SCOPED_TRACE(tick);
        const bool yes = tick % 2 == 0;
        w->queue->ClearAll();
        queueRows({"one.flac", "two.flac", "three.flac"});
        samples["Temp"] = cdwav::pcm(kSecond, 7); // what each decoded row holds
        QFile::remove(discs.file("disc.bin"));
        QFile::remove(discs.file("disc.cue"));
        reply = {{"Abort", yes ? QMessageBox::Yes : QMessageBox::No}};
        questions.clear();
        int ticks = 0;
        bool pressedInStage = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (++ticks != tick)
                return;
            pressedInStage = G.BurnStage == 1;
            QTest::mouseClick(w->btnStop, Qt::LeftButton);
        });
        poll.start(1);
        w->mnuCreateCD->trigger();
        ASSERT_TRUE(platform::waitUntil([&] { return G.flgConverting == 0; }, 60000));
        poll.stop();
        ASSERT_TRUE(waitForBurn());
        const QStringList after = questions.mid(2);
        if (pressedInStage) {
            ++asked;
            EXPECT_TRUE(after.contains("Create CD|Abort CD Burning?")) << after.join('\n').toStdString();
        }
        ASSERT_FALSE(after.isEmpty());
        EXPECT_TRUE(endings.contains(after.last())) << after.join('\n').toStdString();
        if (pressedInStage && yes)
            EXPECT_EQ(after.last(), endings[0]);
        EXPECT_EQ(G.BurnStage, 0);
        // Given up, the CD leaves no track behind, also one its row finished after the answer.
        if (yes)
            EXPECT_TRUE(tempCD().isEmpty()) << tempCD().join('|').toStdString();
    }
    EXPECT_GT(asked, 0) << "Stop never came while the stage was open";
}

// A 40-minute disc (eight 5-minute rows, decoded and converted by the real components)
// takes the same road as a short one and ends with its word.
TEST_F(BurnAudio, AFortyMinuteDiscEndsWithItsWord)
{
    open();
    const QString source = QDir(src).filePath("five minutes.flac");
    int rc = -1;
    runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "300", "-y", source}, &rc);
    ASSERT_EQ(rc, 0);
    for (int i = 0; i < 8; ++i)
        w->queue->AddOne(source, QFileInfo(source).fileName());
    w->mnuCreateAudioCD->trigger();
    ASSERT_TRUE(platform::waitUntil([this] { return G.flgConverting == 0 && G.BurnStage == 0; }, 600000));
    ASSERT_TRUE(platform::waitUntil([this] { return !w->AudioBurner1->isBurning(); }, 600000));
    EXPECT_EQ(questions.mid(2), QStringList({"CD Creator|The audio CD has been written."}));
    EXPECT_EQ(QFileInfo(discs.file("disc.bin")).size(), 8LL * 300 * kSecond);
    EXPECT_EQ(burner::cueStarts(readFile(discs.file("disc.cue")), "disc.bin").size(), 8u);
    EXPECT_TRUE(tempCD().isEmpty());
}
