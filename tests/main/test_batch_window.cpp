// The conversion as a user drives it from the main window: the wizard's hand-over,
// the search box, Stop, mirror folders, a vanished row and the closing messages,
// all with the real converter.
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "common/SlowFiles.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "core/Settings.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"
#include "queue/ConversionQueue.h"
#include "queue/frmGuide.h"
#include "queue/frmOutput.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/FillBar.h"
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <csignal>

namespace {

struct BatchWindow : Shell {
    QString out, src;

    void SetUp() override
    {
        Shell::SetUp();
        out = QDir(media.path()).filePath("out");
        src = QDir(media.path()).filePath("src");
        QDir().mkpath(out);
        QDir().mkpath(src);
        writeFile(app.file("Config.dat"), out.toUtf8() + "\r\n");
        answerBox = QMessageBox::Ok;
    }

    // A stereo tone of the given length, in the format the name's extension says.
    QString tone(const QString &name, int seconds = 1)
    {
        const QString path = QDir(src).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        int rc = -1;
        runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QString("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds), "-ac", "2", path},
                &rc);
        EXPECT_EQ(rc, 0) << name.toStdString();
        return path;
    }
    void queueFiles(const QStringList &paths)
    {
        for (const QString &p : paths)
            w->queue->AddOne(p, platform::displayName(p));
    }
    // The information boxes the batch ended with ("title|text").
    QStringList ends() const { return questions; }
    QString saved(const QString &head) const { return "Wavelorn|" + head + ", files saved in " + out; }
};

// Runs f every few milliseconds while the batch runs (inside its waits).
struct Poll {
    QTimer timer;
    explicit Poll(std::function<void()> f)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, std::move(f));
        timer.start();
    }
};

} // namespace

TEST_F(BatchWindow, WizardDoItConvertsTheQueueToTheChosenFormat)
{
    start();
    queueFiles({tone("a.wav"), tone("b.wav"), tone("c.wav")});

    // Step 2's Do it opens the format page, whose button pops up the formats menu:
    // Ogg is chosen there. Next goes on to step 5, whose Do it ends the wizard.
    script.push_back([this](QDialog *d) {
        auto *g = qobject_cast<frmGuide *>(d);
        EXPECT_NE(g, nullptr);
        QTest::mouseClick(g->Image2, Qt::LeftButton);   // step 2
        QTest::mouseClick(g->Image3, Qt::LeftButton);   // format page, then step 3
        QTest::mouseClick(g->Image2, Qt::LeftButton);
        QTest::mouseClick(g->Image2, Qt::LeftButton);   // step 5
        EXPECT_EQ(g->label1->text(), "You have 3  files to be converted to the OGG format.");
        QTest::mouseClick(g->Image3, Qt::LeftButton);
        return d->result();
    });
    script.push_back([](QDialog *d) {
        auto *page = qobject_cast<frmOutput *>(d);
        EXPECT_NE(page, nullptr);
        QTimer::singleShot(0, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction *a : menu->actions())
                if (a->text().startsWith("OGG"))
                    a->trigger();
            menu->close();
        });
        QTest::mouseClick(page->btnChangeFormat, Qt::LeftButton);
        QTest::mouseClick(page->cmdDone, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->btnWizard, Qt::LeftButton);

    EXPECT_TRUE(script.empty());
    for (const char *name : {"a.ogg", "b.ogg", "c.ogg"})
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(name))) << name;
    EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
    EXPECT_EQ(G.flgConverting, 0);
}

TEST_F(BatchWindow, WizardGivenUpConvertsNothing)
{
    start();
    queueFiles({tone("a.wav")});
    script.push_back([](QDialog *d) {
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
    });
    QTest::mouseClick(w->btnWizard, Qt::LeftButton);
    EXPECT_EQ(w->queue->count(), 1);
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_TRUE(ends().isEmpty());
}

TEST_F(BatchWindow, SearchBoxAndItsButtons)
{
    start();
    w->queue->AddOne("/music/Rock/Alpha.mp3", "Alpha.mp3");
    w->queue->AddOne("/music/Pop/Beta.wav", "Beta.wav");
    w->queue->AddOne("/music/Rock/Alphabet.mp3", "Alphabet.mp3");
    ASSERT_TRUE(w->txtSearch->isVisible());

    QTest::keyClicks(w->txtSearch, "alp");
    QTest::keyClick(w->txtSearch, Qt::Key_Return);
    EXPECT_EQ(w->queue->selectedRow(), 0);
    QTest::mouseClick(w->btnSearch[0], Qt::LeftButton);   // the search button goes on from there
    EXPECT_EQ(w->queue->selectedRow(), 2);
    QTest::mouseClick(w->btnSearch[0], Qt::LeftButton);   // no further match: nothing changes
    EXPECT_EQ(w->queue->selectedRow(), 2);

    // Folder mode: a new text typed into an empty box starts from the first row.
    QTest::mouseClick(w->btnSearch[2], Qt::LeftButton);
    EXPECT_TRUE(w->btnSearch[2]->drawnDown());
    EXPECT_FALSE(w->btnSearch[1]->drawnDown());
    EXPECT_EQ(w->btnSearch[0]->toolTip(), " Search for Folder ");
    w->txtSearch->clear();
    QTest::keyClicks(w->txtSearch, "wav");
    QTest::keyClick(w->txtSearch, Qt::Key_Return);
    EXPECT_EQ(w->queue->selectedRow(), 1);
    QTest::mouseClick(w->btnSearch[1], Qt::LeftButton);
    EXPECT_TRUE(w->btnSearch[1]->drawnDown());
    EXPECT_EQ(w->queue->flgSearchFolder, 0);
}

TEST_F(BatchWindow, StopShowsAbortingAndTheEndSaysTheBatchWasStopped)
{
    start();
    queueFiles({tone("a.wav", 20), tone("b.wav", 20), tone("c.wav", 20)});
    bool abortingShown = false;
    Poll poll([&] {
        if (!abortingShown && w->batch->state() == ConversionBatch::State::StepRunning) {
            EXPECT_EQ(w->lblNowPlaying->text(), "Converting >");
            QTest::mouseClick(w->btnStop, Qt::LeftButton);
            abortingShown = w->lblAborting->isVisible();
        }
    });
    QTest::mouseClick(w->btnStart, Qt::LeftButton);

    EXPECT_TRUE(abortingShown);
    EXPECT_FALSE(w->lblAborting->isVisible());
    EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion stopped, no file converted"}));
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("b.mp3")));
    // Nothing converted: the bars are empty, not full.
    EXPECT_EQ(w->ProgressConvert->fraction(), 0.0);
    EXPECT_EQ(w->ProgressTotal->fraction(), 0.0);
    // The idle window no longer names the file it was converting.
    EXPECT_EQ(w->lblNowPlaying->text(), "Now playing >");
    EXPECT_TRUE(w->lblPlayingInfo->text().isEmpty());
    EXPECT_EQ(w->cmdConvert->text(), "Convert Now!");
}

// Stop moves the highlight on to the next row without the panel reading it: while
// the closing message is up, the panel shows the highlighted row.
TEST_F(BatchWindow, WhileAStoppedBatchsMessageIsUpThePanelShowsTheHighlightedRow)
{
    start();
    queueFiles({tone("a.wav", 20), tone("b.wav", 20), tone("c.wav", 20)});
    QString highlighted = "<no message>", panel;
    platform::setMessageHandler([&](QMessageBox::Icon, const QString &, const QString &text, QMessageBox::StandardButtons) {
        questions << text;
        const int row = w->queue->selectedRow();
        highlighted = row >= 0 ? w->queue->fullFileName(row) : QString();
        // The panel's read of the row may land a moment later, while the message waits.
        platform::waitUntil([&] { return w->trackInfo->panelFile() == highlighted; }, kHangMs);
        panel = w->trackInfo->panelFile();
        return QMessageBox::Ok;
    });
    bool pressed = false;
    Poll poll([&] {
        if (!pressed && w->batch->state() == ConversionBatch::State::StepRunning) {
            pressed = true;
            QTest::mouseClick(w->btnStop, Qt::LeftButton);
        }
    });
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    ASSERT_TRUE(pressed);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("Conversion stopped")) << questions[0].toStdString();
    EXPECT_FALSE(highlighted.isEmpty());
    EXPECT_EQ(panel, highlighted);
}

TEST_F(BatchWindow, EachDecodedRowsCoverIsReadAsideAndStopEndsAReadThatNeverEnds)
{
    // An M4A row is decoded first and takes its cover from the panel's read of
    // the row, made on a worker while the window goes on answering.
    start();
    const QByteArray coverA = media::coverPicture(QColor(230, 120, 40), QColor(90, 20, 120), "ALPHA", 120);
    const QByteArray coverB = media::coverPicture(QColor(40, 120, 230), QColor(20, 90, 60), "BETA", 120);
    const QString a = QDir(src).filePath("a.m4a"), b = QDir(src).filePath("b.m4a");
    ASSERT_TRUE(media::makeAudio(a) && media::makeAudio(b));
    media::Tags ta = media::sample(), tb = media::sample();
    ta.title = "Alpha";
    ta.pictures = {coverA};
    tb.title = "Beta";
    tb.pictures = {coverB};
    ASSERT_TRUE(media::tagFiles({{a, ta}, {b, tb}}));
    queueFiles({a, b});

    // Every read held, as a file that never finishes opening holds it: the
    // window answers, the panel names no file and offers no cover meanwhile,
    // and Stop ends the read and the batch.
    {
        slowfiles::HeldWork held;
        platform::Worker::holdWork(true);
        bool panelEmpty = false;
        EXPECT_TRUE(slowfiles::pressOnceAWorkerRuns(
            [this] { QTest::mouseClick(w->btnStart, Qt::LeftButton); },
            [&] {
                panelEmpty = w->trackInfo->panelFile().isEmpty() && w->trackInfo->rowCoverJpeg().isEmpty();
                QTest::mouseClick(w->btnStop, Qt::LeftButton);
            },
            [this] { return w->batch->inBatch(); }));
        EXPECT_TRUE(panelEmpty);
        EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion stopped, no file converted"}));
        EXPECT_FALSE(QFile::exists(QDir(out).filePath("a.mp3")));
    }
    // The panel's own read after the batch was held too; let go, it ends.
    EXPECT_TRUE(slowfiles::workersEnded());

    // Let go: while each row converts, the panel shows it, and its own cover
    // goes into its MP3.
    questions.clear();
    w->queue->setSelectedRow(0);
    QSet<QString> shown;
    Poll poll([&] {
        // Between two rows the panel names none while the next is read.
        if (w->batch->state() == ConversionBatch::State::StepRunning && !w->trackInfo->panelFile().isEmpty())
            shown << w->trackInfo->panelFile();
    });
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(shown, QSet<QString>({a, b}));
    for (const auto &[name, cover] : {std::pair{"a.mp3", coverA}, std::pair{"b.mp3", coverB}}) {
        SCOPED_TRACE(name);
        const QJsonArray pictures = media::mutagenView(QDir(out).filePath(name))["pictures"].toArray();
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(pictures[0]["sha1"].toString(),
                  QString::fromLatin1(QCryptographicHash::hash(cover, QCryptographicHash::Sha1).toHex()));
    }
}

TEST_F(BatchWindow, DecodeShowsTheBusySweepAndAOneFileBatchFillsBothBars)
{
    start();
    queueFiles({tone("a.flac", 60)});
    w->AudioConvert1->SetBlockInterval(20);   // progress often enough to see the bars move
    bool busy = false, totalMoved = false;
    QSet<int> positions;
    Poll poll([&] {
        if (w->ProgressConvert->isBusy()) {
            busy = true;
            positions << w->ProgressConvert->scrollerLeft();
        }
        // Part way through the one row, the queue's bar is part way too.
        const double total = w->ProgressTotal->fraction();
        if (w->batch->nPercent > 0 && w->batch->nPercent < 100 && total > 0 && total < 1)
            totalMoved = true;
    });
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_TRUE(busy);
    EXPECT_GE(positions.size(), 1);
    EXPECT_TRUE(totalMoved);
    EXPECT_FALSE(w->ProgressConvert->isBusy());
    EXPECT_EQ(w->ProgressConvert->fraction(), 1.0);
    EXPECT_EQ(w->ProgressTotal->fraction(), 1.0);
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("a.mp3")));
}

TEST_F(BatchWindow, MirrorFolderKeepsAnEarlierOutputOfTheSameName)
{
    start();
    queueFiles({tone("Album/a.wav")});
    const QString earlier = QDir(out).filePath("Album/a.mp3");
    QDir().mkpath(QFileInfo(earlier).path());
    writeFile(earlier, "an earlier conversion");
    QTest::mouseClick(w->formats->lblOutputTo[1], Qt::LeftButton);   // mirror folders on
    ASSERT_EQ(G.flgMirror, 1);

    questions.clear();
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(readFile(earlier), "an earlier conversion");
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("Album M/a.mp3")));
    // The end names the folder the mirror folders are in, not one that does not exist.
    EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion complete, files saved in mirror folders in " + out}));
}

TEST_F(BatchWindow, AVanishedRowFailsAndTheNextRowConverts)
{
    struct Case { bool stopOnError; QStringList ends; bool secondConverted; };
    for (const Case &c : {Case{false, {}, true}, Case{true, {}, false}}) {
        SCOPED_TRACE(c.stopOnError);
        G = ProgramValues();
        start();
        questions.clear();
        const QString gone = tone("gone.wav"), b = tone("b.wav");
        QFile::remove(QDir(out).filePath("b.mp3"));
        queueFiles({gone, b});
        QFile::remove(gone);
        G.flgContinueOnError = c.stopOnError ? 0 : 1;
        QTest::mouseClick(w->btnStart, Qt::LeftButton);

        EXPECT_EQ(QFile::exists(QDir(out).filePath("b.mp3")), c.secondConverted);
        if (c.stopOnError)
            EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion aborted, no file converted, 1 failed\n"
                                           "Invalid input file name: " + gone + ": not found"}));
        else
            // The row passed over is named at the end, with why.
            EXPECT_EQ(ends(), QStringList({saved("Conversion finished, 1 file converted, 1 failed") +
                                           "\nInvalid input file name: " + gone + ": not found"}));
        EXPECT_EQ(G.flgConverting, 0);
        EXPECT_EQ(w->lblNowPlaying->text(), "Now playing >");
    }
}

TEST_F(BatchWindow, EveryRowFailingEndsWithAMessage)
{
    start();
    const QString junk1 = QDir(src).filePath("one.mp3"), junk2 = QDir(src).filePath("two.mp3");
    writeFile(junk1, QByteArray(4096, 'x'));
    writeFile(junk2, QByteArray(4096, 'y'));
    queueFiles({junk1, junk2});
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion failed, none of the 2 files could be converted\n"
                                   "one.mp3: not audio that can be read\ntwo.mp3: not audio that can be read"}));
    EXPECT_EQ(w->ProgressConvert->fraction(), 0.0);
    EXPECT_EQ(w->ProgressTotal->fraction(), 0.0);

    // With Stop on Error the one closing message names the file and the reason.
    questions.clear();
    G.flgContinueOnError = 0;
    w->queue->selectItem(0);
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(ends(), QStringList({"Wavelorn|Conversion aborted, no file converted, 1 failed\n"
                                   "one.mp3: not audio that can be read"}));
}

// A failed row restarts the window, which redraws same-folder mode from the settings
// and so takes the selected row's folder as the output folder for a moment: the folder
// the user chose stays chosen, on the window and in Config.dat, and a row whose folder
// does not exist asks for no output folder in the middle of the batch.
TEST_F(BatchWindow, AFailedRowInSameFolderModeKeepsTheChosenFolder)
{
    struct Case {
        const char *what;
        int format;
        bool vanish;
        bool folderGone;
    };
    // (A WAV converted to itself no longer fails: its output takes a free name.)
    for (const Case &c : {Case{"a vanished file", 3, true, false},
                          Case{"a file in a folder that does not exist", 3, true, true}}) {
        SCOPED_TRACE(c.what);
        G = ProgramValues();
        start();
        shown.clear();
        const QString a = tone(c.folderGone ? "gone/deeper/a.wav" : "a.wav");
        queueFiles({a});
        w->queue->selectItem(0);
        QTest::mouseClick(w->formats->lblOutputTo[0], Qt::LeftButton);   // same folder on
        ASSERT_EQ(G.flgSameFolder, 1);
        w->formats->SetFormat(c.format);
        if (c.vanish)
            QFile::remove(a);
        if (c.folderGone)
            ASSERT_TRUE(QDir(QDir(src).filePath("gone")).removeRecursively());
        // A folder chooser, were one to open, would be answered OK as it stands.
        script.push_back([](QDialog *d) {
            if (auto *c = qobject_cast<frmSetDir *>(d))
                c->cmdOK_Click();
            return d->result();
        });
        AudioConverter *before = w->AudioConvert1;
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
        script.clear();
        ASSERT_NE(w->AudioConvert1.data(), before);   // the row failed and the window started again
        EXPECT_FALSE(shown.contains("frmSetDir")) << shown.join(", ").toStdString();
        EXPECT_EQ(G.SavedOutputFolder, out);
        QTest::mouseClick(w->formats->lblOutputTo[0], Qt::LeftButton);   // same folder off
        EXPECT_EQ(w->formats->lblSaveDir->text(), out);
        w->close();
        ProgramValues saved;
        settings::readConfig(saved, app.path());
        EXPECT_EQ(saved.OutputFolder, out);
        w.reset();
    }
}

// A close during a batch asks first, and what the question says is what happens, also
// where the batch went on while the question was up: a row still converting is not kept
// (its new file removed, the older file of its name as it was), even where its output
// became whole before the answer or it failed meanwhile; one whose output is whole (its
// tags being written) is finished and replaces the older file, and the rows after it
// are not converted; a row placed before the question stays. Cancel lets the batch go on.
TEST_F(BatchWindow, ClosingDuringARowDoesWhatItsQuestionSays)
{
    enum class At { Converting, Whole, Placed, FailsWhileAsked };
    struct Case {
        const char *what;
        At at;
        bool ok;
        bool keeps;                 // the question says the row is finished and kept
        bool firstNew, secondNew;   // each row's older file replaced
        int continueOnError = 1;
    };
    const Case cases[] = {
        {"converting, whole before the answer: OK", At::Converting, true, false, false, false},
        {"converting, whole before the answer: Cancel", At::Converting, false, false, true, true},
        {"whole, waiting to be placed: OK", At::Whole, true, true, true, false},
        {"whole, waiting to be placed: Cancel", At::Whole, false, true, true, true},
        {"the row before placed, this one whole before the answer: OK", At::Placed, true, false, true, false},
        {"the row before placed, this one whole before the answer: Cancel", At::Placed, false, false, true, true},
        {"failing while asked, failures passed over: OK", At::FailsWhileAsked, true, false, false, false},
        {"failing while asked, failures passed over: Cancel", At::FailsWhileAsked, false, false, false, true},
        {"failing while asked, a failure ends the batch: OK", At::FailsWhileAsked, true, false, false, false, 0},
        {"failing while asked, a failure ends the batch: Cancel", At::FailsWhileAsked, false, false, false, false, 0},
    };
    const QString question = "Wavelorn|A conversion is running. Stop it and close Wavelorn?\n";
    const QStringList rows = {tone("r1.wav", 20), tone("r2.wav", 20)};
    const QStringList outputs = {QDir(out).filePath("r1.mp3"), QDir(out).filePath("r2.mp3")};
    auto sha1 = [this](const QString &path) { return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        questions.clear();
        w->queue->ClearAll();   // the queue the last close saved
        G.flgContinueOnError = int16_t(c.continueOnError);
        queueFiles(rows);
        QList<QByteArray> older;
        for (const QString &o : outputs) {
            writeFile(o, "the older file of " + o.toUtf8());
            older << sha1(o);
        }
        const int row = c.at == At::Placed ? 1 : 0;
        slowfiles::HeldWork held;
        bool asked = false;
        QByteArray partWhenAnswered;   // the row's new file as the answer came
        platform::setMessageHandler([&](QMessageBox::Icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons) {
            questions << title + '|' + text;
            if (!text.startsWith("A conversion is running"))
                return QMessageBox::Ok;
            // The batch goes on under the question.
            switch (c.at) {
            case At::Converting:
            case At::Placed:
                EXPECT_TRUE(platform::waitUntil([&] { return w->batch->rowFinishing(); }, kHangMs));
                break;
            case At::Whole: platform::Worker::holdWork(false); break;
            case At::FailsWhileAsked:
                ::kill(pid_t(w->AudioConvert1->serverProcessId()), SIGKILL);
                EXPECT_TRUE(platform::waitUntil([&] { return w->batch->ErrorCode != 0; }, kHangMs));
                break;
            }
            const QStringList parts = QDir(out).entryList({".r*.part*"}, QDir::Files | QDir::Hidden);
            if (parts.size() == 1)
                partWhenAnswered = readFile(QDir(out).filePath(parts[0]));
            return c.ok ? QMessageBox::Ok : QMessageBox::Cancel;
        });
        Poll poll([&] {
            if (asked || w->batch->state() != ConversionBatch::State::StepRunning || w->queue->LstPosn != row)
                return;
            if (c.at == At::Whole) {
                // Once the run is under way its end waits on a worker, held here, where the
                // row's output is whole.
                if (!w->batch->rowFinishing()) {
                    if (w->batch->converter()->isConverting())
                        platform::Worker::holdWork(true);
                    return;
                }
            } else if (!w->batch->converter()->isConverting() || w->batch->rowFinishing()) {
                return;
            }
            asked = true;
            if (c.at == At::Placed)
                EXPECT_NE(sha1(outputs[0]), older[0]);
            w->mnuExit_Click();
        });
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
        ASSERT_TRUE(asked);
        ASSERT_FALSE(questions.isEmpty());
        EXPECT_EQ(questions[0], question + (c.keeps ? "The file being converted is finished and kept; the files after it "
                                                      "are not converted."
                                                    : "The file being converted is not kept."));
        // After OK no closing message of the batch follows; after Cancel the batch's own.
        EXPECT_EQ(questions.size(), c.ok ? 1 : 2) << questions.join('|').toStdString();
        if (c.at != At::FailsWhileAsked)
            EXPECT_FALSE(partWhenAnswered.isEmpty()) << "the row's output was not there at the answer";
        EXPECT_TRUE(slowfiles::workersEnded());
        // Nothing half made is left: each row's file is the older one or the whole new one.
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{"r1.mp3", "r2.mp3"})) << left.join(' ').toStdString();
        const bool replaced[] = {c.firstNew, c.secondNew};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(outputs[i].toStdString());
            if (!replaced[i]) {
                EXPECT_EQ(sha1(outputs[i]), older[i]);
                continue;
            }
            int rc = -1;
            const double seconds =
                runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", outputs[i]}, &rc)
                    .trimmed()
                    .toDouble();
            EXPECT_EQ(rc, 0);
            EXPECT_NEAR(seconds, 20.0, 0.2);
        }
        w.reset();
    }
}
