// The rip job: its events and their order, cancelling, ends by error, what it closes,
// handlers that do things while it runs, a slow drive, and the PCM it delivers.
#include "discavel/cDiscavel.h"
#include "common/TestDirs.h"
#include "DiscavelFixture.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

// 1: 20 sectors (47040 bytes, 3 blocks of 16384), 2: data, 3: 160 sectors, 4: 7 sectors.
const CdImage &disc()
{
    // Built once and shared by the tests, which both rip from it and compare against it. A sector
    // is 2352 bytes, so track 3 is 160 * 2352 = 376320 bytes.
    static const CdImage d(QList<TrackSpec> {{20}, {100, true}, {160}, {7}});
    return d;
}

// Everything one rip needs, usable with or without gtest's fixture. Members are destroyed in
// reverse order: the log goes before the control it was made from, and the control before its
// drives, encoders and folder. Keep that order when adding members.
struct Rig {
    TestDir dir;
    FakeMmc mmc;
    FakeDrive *drive = nullptr;
    RecordingEncoders encoders;
    std::unique_ptr<DriveList> drives;
    std::unique_ptr<cDiscavel> control = std::make_unique<cDiscavel>();
    std::unique_ptr<EventLog> events = std::make_unique<EventLog>(*control);

    // A reference, so a test sets the encoder's behaviour and reads what it recorded through the
    // same object.
    EncoderLog &wav() { return encoders.log(EncoderKind::WAV); }

    // Returns void because ASSERT_EQ can only leave a void function. The fake drive has to exist
    // before the list is built from its path, and the drive index is chosen after Init, as in the
    // tests that call Init again.
    void start()
    {
        drive = &mmc.add(dir.file("drive0"), &disc());
        drives = std::make_unique<DriveList>(QStringList {drive->path});
        ASSERT_EQ(control->Init(), 0);
        control->setDeviceIndex(0);
        control->setConvertTo(eConvertTo::WAV);
        control->setTrackNumber(1);
        control->setDestinationFileName(dir.file("out.wav"));
    }

    // Runs a job to its closing event, which may also be an Error or Stoped. Callers that rip in a
    // loop compare the result with one job's events, so they rely on the log starting afresh for
    // each call.
    QStringList rip(int timeoutMs = 20000)
    {
        EXPECT_TRUE(events->rip(*control, timeoutMs));
        return events->events;
    }
};

// Inheriting Rig lets test bodies use its members directly, while EndsByError can still build one
// Rig per case.
struct JobFixture : ::testing::Test, Rig {
    void SetUp() override { start(); }
};

} // namespace

TEST_F(JobFixture, EventsInOrderAndThePcmOfTheTrack)
{
    control->setTag_Title("Title");
    control->setTag_Album("Album");
    control->setTag_Artist("Artist");
    control->setTag_SongYear("1999");
    control->setTag_Genre("Rock");
    control->setTag_Comment("Comment");
    control->setTag_TrackNumber("1/4");
    // Only queues the job. The check after it would fail if Rip did any work before returning to
    // the event loop.
    control->Rip();
    EXPECT_TRUE(events->events.isEmpty()); // nothing before the first turn
    ASSERT_TRUE(events->waitEnd());
    // The PCM preparation reads half a second ahead, so a 20-sector track is fetched
    // whole before the first Progress.
    EXPECT_EQ(events->events, (QStringList {"Progress 100", "Progress 100", "Done"}));
    EXPECT_EQ(wav().data, disc().trackBytes(1));
    // Two full blocks and the rest: 47040 - 32768 = 14272 bytes. Three blocks give only two
    // Progress events, as Done takes the place of one after the last block.
    EXPECT_EQ(wav().blocks, (QList<qint32> {16384, 16384, 47040 - 2 * 16384}));
    EXPECT_EQ(wav().pcmFormat, (QList<int> {44100, 2, 16}));
    EXPECT_EQ(wav().file, dir.file("out.wav"));
    EXPECT_EQ(wav().tags.last(), "Title|Album|Artist|1999|Rock|Comment|1/4");
    // A good ending closes the encoder once and does not abort it; the error cases below turn
    // these counts around.
    EXPECT_EQ(wav().deinits, 1);
    EXPECT_EQ(wav().aborts, 0);
}

TEST_F(JobFixture, ProgressClimbsOnALongerTrack)
{
    control->setTrackNumber(3);
    wav().blockSize = 8192;
    rip();
    // 376320 / 8192 is just under 46, so there are 46 blocks and about as many Progress events; 40
    // leaves some slack.
    ASSERT_GE(events->progressCount(), 40);
    // Starts below zero so that a first Progress of 0 passes.
    int last = -1;
    for (const QString &e : events->events.mid(0, events->progressCount())) {
        const int p = e.section(' ', 1).toInt();
        // Equal values are allowed, since neighbouring blocks can round to the same percentage.
        EXPECT_GE(p, last);
        EXPECT_LE(p, 100);
        last = p;
    }
    EXPECT_EQ(events->events.last(), "Done");
    EXPECT_EQ(wav().data, disc().trackBytes(3));
}

TEST_F(JobFixture, TrackOfExactBlocksEndsWithoutAnEmptyBlock)
{
    control->setTrackNumber(3); // 160 sectors = 376320 bytes
    // 94080 bytes, a quarter of the track, so the data runs out exactly at the end of the fourth
    // block.
    wav().blockSize = 376320 / 4;
    rip();
    // The round brackets matter: they make a list of four equal sizes, where braces would make a
    // list of two numbers. A fifth, empty block would break the match.
    EXPECT_EQ(wav().blocks, (QList<qint32>(4, 376320 / 4)));
    EXPECT_EQ(events->events.last(), "Done");
}

TEST_F(JobFixture, RipTwiceBeforeTheTurnGivesOneJob)
{
    control->Rip();
    control->Rip();
    ASSERT_TRUE(events->waitEnd());
    // Gives a second queued job time to start and show itself in the log or in the count of inits.
    platform::waitFor(50);
    EXPECT_EQ(events->withoutProgress(), QStringList {"Done"});
    EXPECT_EQ(wav().inits, 1);
}

TEST_F(JobFixture, RipDuringAJobChangesNothing)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    int calls = 0;
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&] {
        // Track 3 in blocks of 4096 takes 92 blocks, so the second Progress falls well inside the
        // job.
        if (++calls == 2) {
            control->setTrackNumber(4);
            control->Rip();
        }
    });
    rip();
    platform::waitFor(50);
    EXPECT_EQ(events->withoutProgress(), QStringList {"Done"});
    EXPECT_EQ(wav().inits, 1);
    EXPECT_EQ(wav().data, disc().trackBytes(3)); // the running job keeps its track
}

TEST_F(JobFixture, CancelBeforeTheTurnHasNoEffect)
{
    control->Cancel();
    rip();
    EXPECT_EQ(events->events.last(), "Done");
    control->Cancel(); // outside a job: the next one clears it
    rip();
    EXPECT_EQ(events->events.last(), "Done");
}

TEST_F(JobFixture, CancelDuringAJobFinishesTheShorterFile)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    // The log was connected before this handler and Qt calls slots in order of connection, so
    // progressCount() already includes the event being handled.
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&](qint32) {
        if (events->progressCount() == 3)
            control->Cancel();
    });
    rip();
    // The block after the cancel is encoded, no Progress follows it.
    EXPECT_EQ(events->progressCount(), 3);
    EXPECT_EQ(events->events.last(), "Stoped");
    // Three blocks with a Progress each and the one after the cancel: 4 * 4096 = 16384 bytes reach
    // the file.
    EXPECT_EQ(wav().blocks.size(), 4);
    EXPECT_EQ(wav().data, disc().trackBytes(3).left(4 * 4096));
    // A cancelled job closes its encoder like a finished one, which is what makes the shorter file
    // complete.
    EXPECT_EQ(wav().deinits, 1);
    EXPECT_EQ(wav().aborts, 0);
}

TEST_F(JobFixture, EndsByError)
{
    // setup spoils one thing in a started Rig; the three counts say how far the encoder got before
    // the error.
    struct Case {
        const char *what;
        std::function<void(Rig &)> setup;
        QString error;
        int inits, deinits, aborts;
    };
    // The counts fall into three groups. Errors found before the encoder is opened give 0, 0, 0.
    // Once init was tried, a failure gives 1, 0, 1: no normal close, one abort. A close that fails
    // itself is still followed by an abort, 1, 1, 1. Bad sector 13 is reported as 12 to 15, the
    // group of four that holds it.
    const Case cases[] = {
        {"format 0", [](Rig &f) { f.control->setConvertTo(0); }, "Error 2 Doesn't support file format", 0, 0, 0},
        {"format 6", [](Rig &f) { f.control->setConvertTo(6); }, "Error 2 Doesn't support file format", 0, 0, 0},
        {"WMA format not offered",
         [](Rig &f) { f.control->setConvertTo(eConvertTo::WMA); f.encoders.log(EncoderKind::WMA).acceptSettings = false; },
         "Error 1 Can't select WMA format", 0, 0, 0},
        {"track 0", [](Rig &f) { f.control->setTrackNumber(0); }, "Error 3 Could not open: D:\\Track00.cda", 0, 0, 0},
        {"track 100", [](Rig &f) { f.control->setTrackNumber(100); }, "Error 3 Could not open: D:\\Track100.cda", 0, 0, 0},
        {"track -1", [](Rig &f) { f.control->setTrackNumber(-1); }, "Error 3 Could not open: D:\\Track-01.cda", 0, 0, 0},
        {"data track", [](Rig &f) { f.control->setTrackNumber(2); }, "Error 3 Could not open: D:\\Track02.cda", 0, 0, 0},
        {"drive index outside the list", [](Rig &f) { f.control->setDeviceIndex(4); }, "Error 3 Could not open: :\\Track01.cda", 0, 0, 0},
        {"no disc", [](Rig &f) { f.drive->disc = nullptr; }, "Error 3 Could not open: D:\\Track01.cda", 0, 0, 0},
        {"output not created", [](Rig &f) { f.wav().initStatus = 1; }, "Error 5 Could not init encoder (Track 1)", 1, 0, 1},
        {"no block size", [](Rig &f) { f.wav().blockSize = 0; }, "Error 5 Could not init encoder (Track 1)", 1, 0, 1},
        {"second block refused", [](Rig &f) { f.wav().refuseBlock = 2; }, "Error 21 Encoder refused a block (Track 1)", 1, 0, 1},
        {"last block refused", [](Rig &f) { f.wav().refuseLast = true; }, "Error 21 Encoder refused a block (Track 1)", 1, 0, 1},
        {"output not finished", [](Rig &f) { f.wav().deinitStatus = 4; }, "Error 22 Could not finish the output file (Track 1)", 1, 1, 1},
        {"unreadable sector", [](Rig &f) { f.drive->badSectors = {13}; }, "Error 20 Could not read track 1 (sectors 12 to 15)", 1, 0, 1},
        {"failure raised by the encoder",
         [](Rig &f) { f.wav().onEncode = [](int) { throw DiscavelError(1, "Export missing!"); }; },
         "Error 1 Export missing!", 1, 0, 1},
    };
    for (const Case &c : cases) {
        // A new Rig for each case, so counts start at zero and one case's damage can't reach the
        // next.
        Rig f;
        f.start();
        c.setup(f);
        f.rip();
        // Progress is left out because some cases fail only after blocks have been encoded.
        EXPECT_EQ(f.events->withoutProgress(), QStringList {c.error}) << c.what;
        EXPECT_EQ(f.wav().inits, c.inits) << c.what;
        EXPECT_EQ(f.wav().deinits, c.deinits) << c.what;
        EXPECT_EQ(f.wav().aborts, c.aborts) << c.what;
        // The source and the drive are free again: the next rip of a good track works.
        f.control->setConvertTo(eConvertTo::WAV);
        // Together these lines undo whatever setup changed, whichever case it was, on the same
        // control that just failed.
        f.control->setDeviceIndex(0);
        f.control->setTrackNumber(4);
        f.drive->disc = &disc();
        f.drive->badSectors.clear();
        // Clears the recorded data and counts along with the planted failures, such as refuseBlock
        // or onEncode.
        f.wav() = EncoderLog {};
        f.rip();
        EXPECT_EQ(f.events->events.last(), "Done") << c.what;
        EXPECT_EQ(f.wav().data, disc().trackBytes(4)) << c.what;
    }
}

TEST_F(JobFixture, WithoutItsEncoderARipEndsWithError5)
{
    // Replaces the maker the fixture started with; Init is then called again so that the control
    // is set up with no encoders.
    SetEncoderMaker([](EncoderKind) { return nullptr; });
    ASSERT_EQ(control->Init(), 0);
    control->setDeviceIndex(0);
    for (eConvertTo kind : {eConvertTo::WAV, eConvertTo::MP3, eConvertTo::OGG, eConvertTo::APE}) {
        control->setConvertTo(kind);
        rip();
        EXPECT_EQ(events->events, QStringList {"Error 5 Could not init encoder (Track 1)"});
    }
    // WMA is kept out of the loop because its format is selected before the encoder is opened, so
    // it fails earlier and with another error.
    control->setConvertTo(eConvertTo::WMA);
    rip();
    EXPECT_EQ(events->events, QStringList {"Error 1 Can't select WMA format"});
}

TEST_F(JobFixture, RipBeforeInit)
{
    // The fixture's control has already been through Init, so this needs one of its own with its
    // own log.
    cDiscavel fresh;
    EventLog log(fresh);
    fresh.setConvertTo(1);
    fresh.Rip();
    ASSERT_TRUE(log.waitEnd());
    EXPECT_EQ(log.events, QStringList {"Error 91 Object not set: call Init first"});
}

TEST_F(JobFixture, DeInitInAHandlerEndsTheJobAtOnce)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    // The handler stays connected for the second rip, whose track 4 makes five blocks of 4096 and
    // so reaches a second Progress too. Without the flag it would call DeInit again.
    bool once = false;
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&] {
        if (events->progressCount() == 2 && !once) {
            once = true;
            control->DeInit();
            EXPECT_EQ(events->events.size(), 2); // its Error comes on the next turn
        }
    });
    rip();
    EXPECT_EQ(events->withoutProgress(), QStringList {"Error 23 Rip ended by DeInit (Track 3)"});
    EXPECT_EQ(events->progressCount(), 2);
    EXPECT_EQ(wav().aborts, 1);
    EXPECT_EQ(wav().deinits, 0);
    // Unlike Cancel, which lets one more block through, DeInit stops the encoding right where it
    // is called.
    EXPECT_EQ(wav().blocks.size(), 2);
    // Ready again after the next Init.
    ASSERT_EQ(control->Init(), 0);
    // Chosen again after Init, as in start().
    control->setDeviceIndex(0);
    control->setTrackNumber(4);
    rip();
    EXPECT_EQ(events->events.last(), "Done");
}

TEST_F(JobFixture, SecondInitDuringAJobEndsIt)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&] {
        if (events->progressCount() == 1)
            control->Init();
    });
    rip();
    // Init on a running control ends the job just as DeInit does, down to the same error text.
    EXPECT_EQ(events->withoutProgress(), QStringList {"Error 23 Rip ended by DeInit (Track 3)"});
    EXPECT_EQ(wav().aborts, 1);
}

TEST_F(JobFixture, DestroyingTheControlMidJob)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    // The handler gives up ownership with release(), so the fixture doesn't delete the control a
    // second time, and deleteLater lets the signal return before the object goes.
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&] {
        if (events->progressCount() == 2)
            control.release()->deleteLater();
    });
    control->Rip();
    // Taken after Rip but before any event runs, while the control pointer is still set; it turns
    // null when the object is deleted. rip() can't be used here, as no closing event will come.
    QPointer<cDiscavel> watched(control.get());
    ASSERT_TRUE(platform::waitUntil([&] { return !watched; }, 30000));
    platform::waitFor(30);
    EXPECT_TRUE(events->withoutProgress().isEmpty()); // no Error once the control went
    // The encoder log belongs to the Rig and not to the control, so it can still be read.
    EXPECT_EQ(wav().aborts, 1);
}

TEST_F(JobFixture, NoStepWhileAHandlerShowsAModalWindow)
{
    control->setTrackNumber(3);
    wav().blockSize = 4096;
    // Stays at -1 if the window never opened, which then fails the check for 0.
    int blocksWhileOpen = -1;
    platform::setModalHandler([&](QDialog *dlg) {
        // A window open for a while: timers and events go on meanwhile.
        const int before = int(wav().blocks.size());
        QTimer::singleShot(80, dlg, [dlg] { dlg->accept(); });
        // Keeps events running, which the timer above needs to fire and which would also let the
        // job take a step if it weren't held back. accept() hides the window and ends the wait.
        platform::waitUntil([dlg] { return !dlg->isVisible(); }, 30000, 5);
        blocksWhileOpen = int(wav().blocks.size()) - before;
        return dlg->result();
    });
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&] {
        if (events->progressCount() == 1) {
            QDialog question;
            // Needed before execModal: the handler waits for the window to become invisible and
            // would return at once if it had never been shown.
            question.show();
            platform::execModal(&question);
        }
    });
    rip();
    // The handler refers to this test's locals, so it has to go before they do.
    platform::setModalHandler({});
    EXPECT_EQ(blocksWhileOpen, 0);
    EXPECT_EQ(events->events.last(), "Done");
    EXPECT_EQ(wav().data, disc().trackBytes(3));
}

TEST_F(JobFixture, RipAgainFromTheClosingEvent)
{
    QStringList files;
    QObject::connect(control.get(), &cDiscavel::Done, control.get(), [&] {
        files << wav().file;
        // Only the first Done starts another job; otherwise each would start the next.
        if (files.size() == 1) {
            control->setTrackNumber(4);
            control->setDestinationFileName(dir.file("second.wav"));
            control->Rip();
        }
    });
    // Waits on the list of files instead of using rip(), which would stop waiting at the first
    // Done.
    control->Rip();
    ASSERT_TRUE(platform::waitUntil([&] { return files.size() == 2; }, 30000, 5));
    EXPECT_EQ(files, (QStringList {dir.file("out.wav"), dir.file("second.wav")}));
    EXPECT_EQ(wav().data, disc().trackBytes(4));
}

TEST_F(JobFixture, SlowDriveLetsTheHostRun)
{
    control->setTrackNumber(3);
    wav().blockSize = 8192;
    drive->delayMs = 15;
    int hostTicks = 0;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, [&] {
        // The cancel comes from the host's own timer, so it can only happen in time if the event
        // loop gets turns between the slow reads.
        if (++hostTicks == 3)
            control->Cancel();
    });
    host.start(20);
    QElapsedTimer clock;
    clock.start();
    rip(30000);
    EXPECT_GE(hostTicks, 3);
    EXPECT_EQ(events->events.last(), "Stoped");
    EXPECT_LT(wav().data.size(), disc().trackBytes(3).size());
    // How far the rip gets depends on timing, so the data is checked as a beginning of the track
    // of whatever length came out.
    EXPECT_EQ(wav().data, disc().trackBytes(3).left(wav().data.size()));
}
