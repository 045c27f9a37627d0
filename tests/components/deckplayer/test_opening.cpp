// Songs whose open takes long or never ends: the caller never waits on them,
// and Stop, another song, the open limit or the player's end gives them up.
#include "DiskDecks.h"
#include "common/CraftedFraming.h"
#include "common/CraftedWav.h"
#include "common/Deadlines.h"
#include "common/SlowFiles.h"
#include "platform/Worker.h"

#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace disk;
using slowfiles::workersEnded;

namespace {

QString makePipe(const TestDir &dir, const QString &name)
{
    const QString path = dir.file(name);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

} // namespace

TEST_F(Decks, ASongThatNeverOpensIsGivenUpByStopAnotherSongOrTheLimit)
{
    // Nobody writes the pipe; the crafted WAV keeps FFmpeg busy for seconds.
    const QString pipe = makePipe(dir, "pipe.wav");
    ASSERT_FALSE(pipe.isEmpty());
    const QString slow = dir.file("info.wav");
    ASSERT_TRUE(crafted::writeInfoHeavyWav(slow, 100000));
    const QString song = wav("song.wav", tone(440, 1, 0.3));

    for (const QString &waiting : {pipe, slow}) {
        SCOPED_TRACE(waiting.toStdString());
        freshPlayer();
        // LoadSong and PlaySong return; the caller's events go on meanwhile.
        player->LoadSong(0, waiting);
        player->PlaySong(0);
        bool fired = false;
        QTimer::singleShot(0, player.get(), [&] { fired = true; });
        ASSERT_TRUE(platform::waitUntil([&] { return fired; }, 20000, 1));
        EXPECT_TRUE(player->isOpening(0));
        EXPECT_EQ(player->PlayerStatus(0), 0);
        EXPECT_TRUE(player->DurationText(0).isEmpty());

        // Stop gives it up: nothing plays later, no event for it.
        player->StopSong(0);
        EXPECT_FALSE(player->isOpening(0));
        ASSERT_TRUE(workersEnded());
        QCoreApplication::processEvents();
        EXPECT_EQ(player->PlayerStatus(0), 0);
        EXPECT_TRUE(log.events.isEmpty()) << log.events.join(' ').toStdString();

        // The next song takes its place and plays.
        player->LoadSong(0, waiting);
        player->PlaySong(0);
        player->LoadSong(0, song);
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)"));
        EXPECT_EQ(log.events, QStringList({"SongPlaying(0)", "FadePointReached(1)", "SongDone(0)"}));
        ASSERT_TRUE(workersEnded());

        // Past the open limit the song is passed over like one that cannot be
        // read, and says why.
        log.events.clear();
        player->setOpenLimitMs(0);
        player->LoadSong(0, waiting);
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)"));
        EXPECT_FALSE(player->isOpening(0));
        EXPECT_TRUE(player->LoadError(0).contains("did not open within")) << player->LoadError(0).toStdString();
        EXPECT_EQ(player->LoadPath(0), waiting);
        ASSERT_TRUE(workersEnded());
    }
}

// Files of frame headers made to keep the search for where their audio ends busy, named
// as MP3: Play pressed three times, then Stop, leaves no worker behind (each given-up
// open stops its search).
TEST_F(Decks, OpensOfCraftedFramingGivenUpLeaveNoWorker)
{
    for (const crafted::Named &k : crafted::kinds()) {
        SCOPED_TRACE(k.name);
        const QString path = dir.file(QString::fromLatin1(k.name) + ".mp3");
        const std::string bytes = crafted::file(k.kind, 4 << 20, true);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
        f.close();
        for (int press = 0; press < 3; ++press) {
            player->LoadSong(0, path);
            player->PlaySong(0);
        }
        player->StopSong(0);
        EXPECT_FALSE(player->isOpening(0));
        ASSERT_TRUE(workersEnded());
    }
}

TEST_F(Decks, APlayerWithAnOpenStillWaitingEndsAtOnce)
{
    const QString pipe = makePipe(dir, "pipe.wav");
    ASSERT_FALSE(pipe.isEmpty());
    player->LoadSong(0, pipe);
    player->QueueSong(1, pipe, 0, 0);
    player->PlaySong(0);
    player.reset();
    ASSERT_TRUE(workersEnded());
}

TEST_F(Decks, AFadeIntoASongStillOpeningStartsOnceItIsOpen)
{
    player->LoadSong(0, wav("a.wav", tone(440, 20, 0.3)));
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongPlaying(0)"));
    const QString pipe = makePipe(dir, "pipe.wav");
    ASSERT_FALSE(pipe.isEmpty());
    // Into a song that never opens: nothing happens until it is given up, then
    // the outgoing song asks again (FadePointReached), as for one that cannot play.
    player->LoadSong(1, pipe);
    player->AutoFader->SetupFade(0, 0, 1);
    player->AutoFader->StartFade();
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.events.contains("MixStarted"));
    EXPECT_EQ(player->PlayerStatus(0), 1);
    player->setOpenLimitMs(0);
    player->LoadSong(1, pipe);
    player->AutoFader->StartFade();
    ASSERT_TRUE(platform::waitUntil([&] { return !player->isOpening(1); }, 20000, 1));
    EXPECT_FALSE(player->LoadError(1).isEmpty());
    // It says so: the deck it was for reports done.
    ASSERT_TRUE(waitFor("SongDone(1)"));
    // Into one that opens: the fade runs once it is open.
    player->setOpenLimitMs(10000);
    player->LoadSong(1, wav("b.wav", tone(1000, 1, 0.3)));
    player->AutoFader->StartFade();
    EXPECT_FALSE(log.events.contains("MixStarted"));
    ASSERT_TRUE(waitFor("CrossFadeDone"));
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(1)") == 2; }, kHangMs, 5));
    EXPECT_EQ(log.count("SongDone(0)"), 0);
    ASSERT_TRUE(workersEnded());
}

TEST_F(Decks, AFadeWaitingForItsSongWhenTheSongBeforeEndsStartsOrReportsTheSongDone)
{
    // The song faded into is still opening when the song before has ended:
    // once open it plays; one that never opens is reported done.
    const QString pipe = makePipe(dir, "pipe.wav");
    ASSERT_FALSE(pipe.isEmpty());
    const QString b = wav("b.wav", tone(1000, 0.5, 0.3));
    struct Case {
        const char *name;
        QString song;
        QStringList events;   // after the song before's end
    };
    const Case cases[] = {
        {"never opens", pipe, {"SongDone(1)"}},
        {"opens late", b, {"MixStarted", "SongPlaying(1)", "ActivePlayerChanged(1)", "CrossFadeStarted",
                           "CrossFadeDone", "FadePointReached(2)", "SongDone(1)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPlayer();
        player->LoadSong(0, wav("a.wav", noise(2000, 5)));
        ASSERT_TRUE(opened(0));
        auto fadeInto = [&] {
            player->LoadSong(1, c.song);
            player->AutoFader->SetupFade(0, 0, 1);
            player->AutoFader->StartFade();
        };
        if (c.song == pipe) {
            // Asked for once the song before is over, so that its limit (kept
            // short here) can only end the open after that.
            player->setOpenLimitMs(300);
            player->PlaySong(0);
            ASSERT_TRUE(waitFor("SongDone(0)"));
            fadeInto();
        } else {
            // Asked for while the song before plays; the open waits until
            // that song is over.
            platform::Worker::holdWork(true);
            player->PlaySong(0);
            fadeInto();
            const bool ended = waitFor("SongDone(0)");
            EXPECT_TRUE(player->isOpening(1));
            platform::Worker::holdWork(false);
            ASSERT_TRUE(ended);
        }
        ASSERT_EQ(log.events.indexOf("SongDone(0)"), log.events.size() - 1) << log.events.join(' ').toStdString();
        log.events.clear();
        ASSERT_TRUE(waitFor("SongDone(1)", kHangMs));
        EXPECT_EQ(log.events, c.events);
        EXPECT_EQ(player->LoadError(1).isEmpty(), c.song == b) << player->LoadError(1).toStdString();
        ASSERT_TRUE(workersEnded());
    }
}

TEST_F(Decks, AQueuedSongWhoseOpenFailedFailsAtOnceWithItsOwnReason)
{
    // Continuous play queued the next song while the one before played; its
    // open failed then. Loaded when the song before has ended, it is not
    // opened again (nor waited for): the deck fails with the reason it had.
    const QString pipe = makePipe(dir, "pipe.wav");
    ASSERT_FALSE(pipe.isEmpty());
    struct Case {
        const char *name;
        bool writer;        // someone holds the pipe open for writing while it is queued
        int limitMs;        // the open limit while it is queued
        const char *reason;
    };
    const Case cases[] = {{"not a regular file", true, 10000, "it is not a regular file"},
                          {"no answer within the limit", false, 0, "it did not open within 0 seconds"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPlayer();
        const int fd = c.writer ? ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK) : -1;
        ASSERT_EQ(fd >= 0, c.writer);
        player->LoadSong(0, wav("a.wav", noise(4000, 5)));
        ASSERT_TRUE(opened(0));
        player->setOpenLimitMs(c.limitMs);
        player->PlaySong(0);
        player->QueueSong(0, pipe, 0, 0);
        // The queued open is over (failed, or given up at the limit).
        ASSERT_TRUE(workersEnded());
        if (fd >= 0)
            ::close(fd);   // opened again now, the pipe would wait for good
        ASSERT_TRUE(waitFor("SongDone(0)"));
        EXPECT_EQ(log.count("SongPlaying(0)"), 1) << "nothing followed the song";
        const int opens = player->opensStarted();
        player->setOpenLimitMs(kHangMs);
        player->LoadSong(0, pipe);
        EXPECT_FALSE(player->isOpening(0));
        EXPECT_EQ(player->opensStarted(), opens) << "opened again";
        EXPECT_EQ(player->LoadError(0), c.reason);
        EXPECT_EQ(player->LoadPath(0), pipe);
        player->PlaySong(0);
        ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, kHangMs, 5));

        // Loaded once more, it is opened as any other song.
        player->setOpenLimitMs(0);
        player->LoadSong(0, pipe);
        EXPECT_EQ(player->opensStarted(), opens + 1);
        ASSERT_TRUE(platform::waitUntil([&] { return !player->isOpening(0); }, kHangMs, 1));
        ASSERT_TRUE(workersEnded());
    }
}

TEST_F(Decks, ASongQueuedAndStillOpeningWhenTheSongBeforeEndsIsNotOpenedAgain)
{
    // Continuous play: the next song, queued while the first played, takes long
    // to open and is still opening when the first ends; loading it then keeps that open.
    // Its open is held until the test lets it go, as long as a busy machine may take.
    const QString slow = wav("slow.wav", noise(44100, 7));
    player->setOpenLimitMs(kHangMs);
    player->LoadSong(0, wav("a.wav", noise(2000, 5)));
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongPlaying(0)"));
    slowfiles::HeldWork held;
    platform::Worker::holdWork(true);
    player->QueueSong(0, slow, 0, 0);
    ASSERT_TRUE(waitFor("SongDone(0)"));
    ASSERT_EQ(player->PlayerStatus(0), 0) << "the slow song opened before the first ended";
    const int opens = player->opensStarted();
    player->LoadSong(0, slow);
    player->PlaySong(0);
    EXPECT_EQ(player->opensStarted(), opens) << "opened again from the start";
    EXPECT_TRUE(player->isOpening(0));
    // Queuing or taking back now changes nothing: the deck loads that song.
    player->QueueSong(0, QString(), 0, 0);
    platform::Worker::holdWork(false);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongPlaying(0)") == 2; }, kHangMs, 5))
        << log.events.join(' ').toStdString() << " " << player->LoadError(0).toStdString();
    EXPECT_EQ(player->SongPath(0), slow);
    EXPECT_NEAR(player->lengthMs(0), 1000, 1);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, kHangMs, 5));
    ASSERT_TRUE(workersEnded());

    // One that never answers (held; a named pipe is refused at once): Stop gives
    // up the open it took over.
    const QString never = wav("never.wav", noise(2000, 8));
    player->LoadSong(0, wav("b.wav", noise(2000, 6)));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongPlaying(0)") == 3; }, kHangMs, 5));
    platform::Worker::holdWork(true);
    player->QueueSong(0, never, 0, 0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 3; }, kHangMs, 5));
    player->LoadSong(0, never);
    player->PlaySong(0);
    EXPECT_TRUE(player->isOpening(0));
    player->StopSong(0);
    EXPECT_FALSE(player->isOpening(0));
    platform::Worker::holdWork(false);
    ASSERT_TRUE(workersEnded());
}
