// Continuous play through the real deck player on SDL's disk driver: what the
// user hears when one queue row follows another.
#include "PlayerFixture.h"
#include "common/SlowFiles.h"
#include "platform/Paths.h"
#include "components/deckplayer/DiskDecks.h"
#include "player/SpeedPitch.h"

#include <cerrno>

using namespace disk;

namespace {

// The host as the main window is: the memorised speed and pitch go to the deck.
class WindowHost : public RecordingHost {
public:
    Player *player = nullptr;
    void AdjustSpeedPitch(int deck) override
    {
        RecordingHost::AdjustSpeedPitch(deck);
        player->speedPitch->AdjustSpeedPitch(deck);
    }
};

} // namespace

struct Playback : Decks {
    WindowHost host;
    std::unique_ptr<Player> ui;

    void SetUp() override
    {
        Decks::SetUp();
        // Paced as a sound card would be: the window queues each next row in
        // the song's own time, as it does for a listener.
        qputenv("SDL_DISKAUDIODELAY", "46");
        G = ProgramValues();
        G.AppPath = dir.path();
        G.flgContinuous = 1;
        ui = std::make_unique<Player>(&host, player.get());
        host.player = ui.get();
    }
    void TearDown() override
    {
        ui.reset();
        Decks::TearDown();
    }
    void memorise(const QString &path, const QString &speed, const QString &pitch)
    {
        G.SpeedPitchFiles << path;
        G.SpeedPitchSpeeds << speed;
        G.SpeedPitchPitches << pitch;
        ++G.SpeedPitchCount;
    }
};

TEST_F(Playback, EachRowOfContinuousPlayGetsItsOwnMemorisedSpeedAndPitchWithoutAGap)
{
    // Three 1 kHz tones: pitch +10, one never memorised, one at -10. Each is
    // queued at its fade point, half-way: three seconds leave the next row's
    // open a second and a half on a busy machine.
    constexpr int seconds = 3;
    for (int i = 0; i < 3; ++i) {
        host.paths << wav(QString("row%1.wav").arg(i), tone(1000, seconds, 0.3));
        host.names << QString("row%1.wav").arg(i);
    }
    memorise(host.paths[0], "0", "10");
    memorise(host.paths[2], "0", "-10");
    host.selected = 0;
    ui->btnPlay_Click();
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 3 && G.flgPlaying == 0; }, kHangMs, 5));
    EXPECT_EQ(host.posn, 2);
    // Deck 0 went on by itself: loaded once, by the Play button.
    EXPECT_EQ(host.logOf("AdjustSpeedPitch").size(), 3);

    const Floats out = heard();
    const size_t at = firstSound(out);
    const double expected[] = {1100, 1000, 900};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(frequencyOf(out, at + size_t(i * seconds) * 44100 + 8820, 26460), expected[i], expected[i] * 0.01)
            << "row " << i;
    // One stretch of sound: no silence where the rows meet.
    size_t last = at, silent = 0, longest = 0;
    for (size_t n = at; n < out.size() / 2; ++n) {
        silent = out[n * 2] == 0.0f ? silent + 1 : 0;
        if (silent == 0) {
            if (n > last)
                longest = std::max(longest, n - last - 1);
            last = n;
        }
    }
    EXPECT_LE(longest, 2u);
    EXPECT_NEAR(double(last - at) / 44100, 3.0 * seconds, 0.02);
}

TEST_F(Playback, ARowThatDoesNotOpenIsPassedOverWithItsReasonAndTheNextPlays)
{
    // Continuous play with and without Auto Mix: a song, a named pipe, a song.
    // Nobody writes the pipe (a stalled share), or someone holds it open while
    // the player first tries it (it then fails at once, as not being a file).
    const QString a = wav("a.wav", tone(440, 1, 0.3)), c = wav("c.wav", tone(1000, 1, 0.3));
    const QString pipe = dir.file("pipe.wav");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    struct Case {
        int autoMix;
        bool writer;
        QString why;
    };
    const Case cases[] = {{0, false, "it did not open within 0.5 seconds"},
                          {1, false, "it did not open within 0.5 seconds"},
                          {0, true, "it is not a regular file"},
                          {1, true, "it is not a regular file"}};
    QStringList played;
    // The short limit is the pipe's alone: the first fade point opens it (the
    // window's handler comes after this one), and the songs around it open
    // without one that a busy machine could reach.
    bool pipeOpensNext = false;
    log.onEvent = [&](const QString &e) {
        if (e.startsWith("SongPlaying"))
            played << platform::displayName(player->SongPath(e.mid(12, 1).toInt()));
        if (e == "FadePointReached(1)" && std::exchange(pipeOpensNext, false)) {
            player->setOpenLimitMs(500);
            QTimer::singleShot(0, player.get(), [&] { player->setOpenLimitMs(kHangMs); });
        }
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QString("auto mix %1, writer %2").arg(k.autoMix).arg(k.writer).toStdString());
        host.paths = {a, pipe, c};
        host.names = {"a.wav", "pipe.wav", "c.wav"};
        host.infos.clear();
        played.clear();
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(k.autoMix);
        player->setOpenLimitMs(kHangMs);
        pipeOpensNext = true;
        const int fd = k.writer ? ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK) : -1;
        ASSERT_EQ(fd >= 0, k.writer);
        const int opens = player->opensStarted();
        host.selected = 0;
        ui->btnPlay_Click();
        if (fd >= 0) {
            // The pipe is let go once the player has tried it.
            ASSERT_TRUE(platform::waitUntil(
                [&] { return player->opensStarted() > opens + 1 && platform::Worker::running() == 0; }, kHangMs, 1));
            ::close(fd);
        }
        ASSERT_TRUE(platform::waitUntil([&] {
            return played.size() == 2 && player->PlayerStatus(0) == 0 && player->PlayerStatus(1) == 0
                   && G.flgPlaying == 0;
        }, kHangMs, 5)) << played.join(' ').toStdString();
        EXPECT_EQ(played, QStringList({"a.wav", "c.wav"}));
        EXPECT_EQ(host.posn, 2);
        EXPECT_TRUE(host.infos.contains("Not played > pipe.wav  -  " + k.why)) << host.infos.join(" | ").toStdString();
        ASSERT_TRUE(slowfiles::workersEnded());
    }
}

TEST_F(Playback, TheMixButtonIntoARowThatFailsPastTheFadePointSaysWhyAndEachRowAfterPlaysOnce)
{
    // Continuous Play on, Auto Mix off: a song, a named pipe, two songs. The
    // mix button goes into the pipe before the first song's fade point; the
    // pipe's open ends only after it (a writer comes, and the open finds no
    // regular file), while the first song still plays (its sound held just
    // past its fade point) or once it has ended.
    const QString a = wav("a.wav", tone(440, 4, 0.3)), c = wav("c.wav", tone(1000, 1, 0.3)),
                  d = wav("d.wav", tone(660, 1, 0.3));
    const QString pipe = dir.file("pipe.wav");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    const QString why = "Not played > pipe.wav  -  it is not a regular file";
    QStringList played;
    bool holdAtFadePoint = false;
    log.onEvent = [&](const QString &e) {
        if (e.startsWith("SongPlaying"))
            played << platform::displayName(player->SongPath(e.mid(12, 1).toInt()));
        if (e == "FadePointReached(1)" && std::exchange(holdAtFadePoint, false))
            player->holdOutput(0);
    };
    for (const bool firstEnds : {false, true}) {
        SCOPED_TRACE(firstEnds ? "the first song ends first" : "the first song still plays");
        host.paths = {a, pipe, c, d};
        host.names = {"a.wav", "pipe.wav", "c.wav", "d.wav"};
        host.infos.clear();
        played.clear();
        log.events.clear();
        G.flgContinuous = 1;
        G.flgAutoFade = 0;
        player->setOpenLimitMs(kHangMs);
        // The first song stands still until the mix is asked for.
        player->holdOutput(0);
        host.selected = 0;
        ui->btnPlay_Click();
        ASSERT_TRUE(platform::waitUntil([&] { return G.flgPlaying != 0; }, kHangMs, 1));
        ui->btnFade_MouseUp();
        EXPECT_TRUE(player->isOpening(1));
        holdAtFadePoint = !firstEnds;
        player->holdOutput(-1);
        ASSERT_TRUE(waitFor(firstEnds ? "SongDone(0)" : "FadePointReached(1)", kHangMs));
        EXPECT_TRUE(player->isOpening(1)) << "the mix still waits";
        ASSERT_TRUE(slowfiles::pipeLetGoUntilWorkersEnd(pipe));
        ASSERT_TRUE(platform::waitUntil([&] { return host.infos.contains(why); }, kHangMs, 5))
            << host.infos.join(" | ").toStdString();
        player->holdOutput(-1);
        // Until nothing plays, or a song plays a second time.
        ASSERT_TRUE(platform::waitUntil([&] {
            return played.size() > 3
                   || (played.size() == 3 && player->PlayerStatus(0) == 0 && player->PlayerStatus(1) == 0
                       && G.flgPlaying == 0);
        }, kHangMs, 5)) << played.join(' ').toStdString();
        EXPECT_EQ(played, QStringList({"a.wav", "c.wav", "d.wav"}));
        EXPECT_EQ(host.posn, 3);
        ASSERT_TRUE(slowfiles::workersEnded());
    }
}

TEST_F(Playback, APausedSongWhoseMixWaitsForItsRowResumesWhereItPausedWithoutAClick)
{
    // Continuous Play on: a song rising in pitch (so where it plays can be
    // heard), the row the mix goes into, a low tone. The song is paused while
    // its mix waits for that row to open; Play resumes the song. The mix
    // button (Auto Mix off) into a text file named .mp3, its open held until
    // the song has been paused a while, then failing at once; Auto Mix's own
    // mix at the fade point into a named pipe given up at a short limit; the
    // mix button into the low tone, held, then opening while the song is
    // paused: the fade begins only with Play.
    constexpr double seconds = 4;
    Samples rising(size_t(seconds * 44100) * 2);
    for (size_t i = 0; i < rising.size() / 2; ++i) {
        const double t = double(i) / 44100;
        rising[i * 2] = rising[i * 2 + 1] =
            int16_t(std::lround(0.3 * 32767 * std::sin(2 * M_PI * (200 * t + 50 * t * t))));
    }
    auto pitchAt = [](double t) { return 200 + 100 * t; };
    const QString a = wav("a.wav", rising), c = wav("c.wav", tone(150, 2, 0.3));
    const QString text = dir.file("text.mp3");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are words, not sound.\n");
    }
    const QString pipe = dir.file("pipe.wav");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    struct Case {
        const char *name;
        int autoMix;
        QString into;   // the row the mix goes into; the low tone itself when it opens
    };
    const Case cases[] = {{"the mix button into a text file", 0, text},
                          {"Auto Mix into a pipe", 1, pipe},
                          {"the mix button into a song that opens while paused", 0, c}};

    QStringList played;
    bool autoMixPauses = false;
    log.onEvent = [&](const QString &e) {
        if (e.startsWith("SongPlaying"))
            played << platform::displayName(player->SongPath(e.mid(12, 1).toInt()));
        // Only the pipe's open has the short limit (the window's handler opens it next).
        if (e == "FadePointReached(1)" && autoMixPauses)
            player->setOpenLimitMs(300);
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A device of its own: the file holds this case's sound alone.
        ui.reset();
        freshPlayer();
        // A fade of a second: the song's fade point one second before its end.
        player->ConfigurePlayer(0, 1, 10);
        player->ConfigurePlayer(1, 2, 10);
        ui = std::make_unique<Player>(&host, player.get());
        host.player = ui.get();
        // After the window's handler: Pause the moment Auto Mix has asked for
        // the pipe, long before its limit can come round.
        QObject::connect(player.get(), &DeckPlayer::FadePointReached, ui.get(), [&] {
            if (!std::exchange(autoMixPauses, false))
                return;
            player->setOpenLimitMs(kHangMs);
            EXPECT_TRUE(player->isOpening(1));
            ui->btnPause_Click();
        });
        player->setOpenLimitMs(kHangMs);
        const bool opens = k.into == c;
        host.paths = opens ? QStringList({a, c}) : QStringList({a, k.into, c});
        host.names.clear();
        for (const QString &path : host.paths)
            host.names << platform::displayName(path);
        host.infos.clear();
        played.clear();
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(k.autoMix);
        host.selected = 0;
        ui->btnPlay_Click();
        slowfiles::HeldWork held;
        if (k.autoMix) {
            autoMixPauses = true;
            ASSERT_TRUE(platform::waitUntil([&] { return ui->flgPaused != 0; }, kHangMs, 1));
        } else {
            ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) >= 700; }, kHangMs, 1));
            platform::Worker::holdWork(true);
            ui->btnFade_MouseUp();
            ui->btnPause_Click();
        }
        ASSERT_EQ(player->PlayerStatus(0), DeckPlayer::StatusPaused);
        auto silenceFor = [&](int frames) {
            const int64_t from = player->framesOut();
            return platform::waitUntil([&] { return player->framesOut() >= from + frames; }, kHangMs, 1);
        };
        ASSERT_TRUE(silenceFor(22050));
        platform::Worker::holdWork(false);
        if (opens) {
            ASSERT_TRUE(platform::waitUntil([&] { return !player->isOpening(1); }, kHangMs, 1));
            EXPECT_TRUE(player->LoadError(1).isEmpty()) << player->LoadError(1).toStdString();
        } else {
            const QString why = "Not played > " + platform::displayName(k.into) + "  -  ";
            ASSERT_TRUE(platform::waitUntil([&] { return !host.infos.filter(why).isEmpty(); }, kHangMs, 1))
                << host.infos.join(" | ").toStdString();
            EXPECT_EQ(host.posn, 0);
        }
        ASSERT_TRUE(silenceFor(22050));
        EXPECT_NE(G.flgPlaying, 0);
        EXPECT_EQ(ui->flgPaused, 1);
        EXPECT_EQ(player->PlayerStatus(0), DeckPlayer::StatusPaused);
        EXPECT_EQ(player->PlayerStatus(1), DeckPlayer::StatusIdle);
        EXPECT_EQ(played, QStringList({"a.wav"}));
        ui->btnPlay_Click();
        EXPECT_EQ(ui->flgPaused, 0);
        ASSERT_TRUE(platform::waitUntil([&] {
            return played.size() > 2
                   || (played.size() == 2 && player->PlayerStatus(0) == 0 && player->PlayerStatus(1) == 0
                       && G.flgPlaying == 0);
        }, kHangMs, 5)) << played.join(' ').toStdString();
        EXPECT_EQ(played, QStringList({"a.wav", "c.wav"}));
        EXPECT_EQ(host.posn, host.paths.size() - 1);
        ASSERT_TRUE(slowfiles::workersEnded());

        // The pause: the longest stretch of silence after the song began.
        const Floats out = heard();
        const size_t begin = firstSound(out);
        size_t gapStart = 0, gapEnd = 0;
        for (size_t n = begin, run = 0; n + 1 < out.size() / 2; ++n) {
            run = out[n * 2] == 0.0f && out[n * 2 + 1] == 0.0f ? run + 1 : 0;
            if (run > gapEnd - gapStart && out[(n + 1) * 2] != 0.0f) {
                gapStart = n + 1 - run;
                gapEnd = n + 1;
            }
        }
        ASSERT_GE(gapEnd - gapStart, 2 * 22050u) << "paused";
        // Where it resumed is where it paused: the same pitch on both sides,
        // not the song's start.
        const double pausedAt = double(gapStart - begin) / 44100;
        const double before = toneFrequency(out, gapStart - 300 - 2205, 2205);
        const double after = toneFrequency(out, gapEnd + 300, 2205);
        EXPECT_NEAR(before, pitchAt(pausedAt), 10);
        EXPECT_NEAR(after, before, 10) << "paused at " << pausedAt << " s";
        // No step at the pause or the resume: no sample moves further from the
        // one before than the song's highest pitch makes it.
        const float steepest = float(0.3 * 2 * M_PI * pitchAt(seconds) / 44100);
        float step = 0;
        size_t stepAt = 0;
        for (size_t n = gapStart - 4410; n < gapEnd + 4410; ++n)
            for (size_t ch = 0; ch < 2; ++ch) {
                const float d = std::fabs(out[n * 2 + ch] - out[(n - 1) * 2 + ch]);
                if (d > step) {
                    step = d;
                    stepAt = n;
                }
            }
        EXPECT_LT(step, steepest * 1.3f) << "at frame " << stepAt << ", the pause " << gapStart << ".." << gapEnd;
    }
}

TEST_F(Playback, ASongWhoseFileStopsAnsweringEndsWithItsWordAndNothingWaitsForItsRead)
{
    // Continuous Play, three rows, the second's file stops answering once it
    // plays (a share gone away): its reads are held until the case ends. Left
    // to itself, the read runs past the short limit its open was given; Stop, a
    // double-click on the third row, the close, and a new speed followed by Stop
    // each come while it is held. Or its reads fail from then on (a share that
    // answers with errors), or find nothing where its audio went on (the file
    // cut short since it was opened): the song ends there all the same.
    const QString a = wav("a.wav", tone(440, 1, 0.3)), b = wav("b.wav", tone(660, 6, 0.3)),
                  c = wav("c.wav", tone(1000, 1, 0.3));
    // Eight channels at 384 kHz: a read brings so little of it that a new speed
    // taken up on a deck run dry reads the file again before it is crossed over.
    const QString wide = wav("b8.wav", tone(660, 2, 0.3, 384000, 8), 384000, 8);
    enum class Then { Waits, Stop, OtherRow, Close, SpeedThenStop };
    enum class Reads { Held, Fail, CutShort };
    struct Case {
        const char *name;
        int autoMix;
        Then then;
        Reads reads = Reads::Held;
    };
    const Case cases[] = {{"continuous play", 0, Then::Waits},
                          {"auto mix", 1, Then::Waits},
                          {"stop", 0, Then::Stop},
                          {"a double-click on another row", 1, Then::OtherRow},
                          {"the close", 0, Then::Close},
                          {"a new speed, then stop", 0, Then::SpeedThenStop},
                          {"reads that fail, continuous play", 0, Then::Waits, Reads::Fail},
                          {"reads that fail, auto mix", 1, Then::Waits, Reads::Fail},
                          {"a file cut short, continuous play", 0, Then::Waits, Reads::CutShort},
                          {"a file cut short, auto mix", 1, Then::Waits, Reads::CutShort}};
    QStringList played;
    int readLimit = kHangMs;
    Reads reads = Reads::Held;
    QString second = b;
    auto start = [&] {
        freshPlayer();
        // A fade of a second: b's fade point lies past where its reads stop.
        player->ConfigurePlayer(0, 1, 10);
        player->ConfigurePlayer(1, 2, 10);
        ui = std::make_unique<Player>(&host, player.get());
        host.player = ui.get();
        log.onEvent = [&](const QString &e) {
            if (e.startsWith("SongPlaying")) {
                played << platform::displayName(player->SongPath(e.mid(12, 1).toInt()));
                // Its start is decoded; the rest of it does not answer.
                if (played.last() == platform::displayName(second)) {
                    if (reads == Reads::Held)
                        platform::stallReadsOf(QFile::encodeName(second).constData());
                    else
                        platform::failReadsOf(QFile::encodeName(second).constData(), -1,
                                              reads == Reads::Fail ? EIO : 0);
                }
            }
            // The window opens b next (queued or mixed into): its limit.
            if (e == "FadePointReached(1)") {
                player->setOpenLimitMs(readLimit);
                QTimer::singleShot(0, player.get(), [&] { player->setOpenLimitMs(kHangMs); });
            }
        };
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ui.reset();
        start();
        second = k.then == Then::SpeedThenStop ? wide : b;
        host.paths = {a, second, c};
        host.names = {"a.wav", platform::displayName(second), "c.wav"};
        host.infos.clear();
        played.clear();
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(k.autoMix);
        // The new speed's read is waited on for good: only Stop ends it.
        readLimit = k.then == Then::Waits ? 500 : k.then == Then::SpeedThenStop ? -1 : kHangMs;
        reads = k.reads;
        const QString why = QStringLiteral("Not played to its end > b.wav  -  its file %1")
                                .arg(k.reads == Reads::Held   ? "stopped answering"
                                     : k.reads == Reads::Fail ? "could not be read"
                                                              : "was cut short");
        host.selected = 0;
        ui->btnPlay_Click();
        if (k.reads == Reads::Held) {
            ASSERT_TRUE(slowfiles::aReadStalls());
        }
        auto stillHeld = [] { return platform::stalledReads() > 0; };
        switch (k.then) {
        case Then::Waits: {
            // b ends where its sound ran out, says why, and c follows whole.
            ASSERT_TRUE(platform::waitUntil([&] {
                return played.size() == 3 && player->PlayerStatus(0) == 0 && player->PlayerStatus(1) == 0
                       && G.flgPlaying == 0;
            }, kHangMs, 5)) << played.join(' ').toStdString();
            EXPECT_EQ(played, QStringList({"a.wav", "b.wav", "c.wav"}));
            EXPECT_TRUE(host.infos.contains(why)) << host.infos.join(" | ").toStdString();
            // c's second last, whole; before it (and any silence) b, as far as it came.
            const Floats out = heard();
            const size_t end = afterLastSound(out);
            ASSERT_GT(end, size_t(2 * 44100));
            EXPECT_NEAR(frequencyOf(out, end - 44100 + 441, 44100 - 882), 1000, 10);
            EXPECT_LT(amplitude(out, end - 44100 - 882, 882, 1000), 0.01) << "c came in late or was cut";
            size_t bEnd = end - 44100;
            while (bEnd > 0 && out[(bEnd - 1) * 2] == 0.0f)
                --bEnd;
            ASSERT_GT(bEnd, size_t(4410 + 441));
            EXPECT_GT(amplitude(out, bEnd - 4410 - 441, 4410, 660), 0.2) << "b before c";
            // Where b's sound ran out it faded: no step larger than its own.
            const double ownStep = 0.3 * 2 * M_PI * 660 / 44100;
            EXPECT_LT(largestStep(out, bEnd - 4410, bEnd + 1, Channels::Left), ownStep * 1.05);
            break;
        }
        case Then::SpeedThenStop: {
            // The held read answers once: the deck's thread takes the new speed up
            // and reads for it while the file holds its reads again; Stop comes then.
            const int deck = player->PlayerStatus(1) == DeckPlayer::StatusPlaying ? 1 : 0;
            ASSERT_TRUE(platform::waitUntil([&] { return player->underrunFrames(deck) > 0; }, kHangMs, 1));
            player->SetTempo(deck, 10);
            platform::passStalledReads(1);
            ASSERT_TRUE(platform::waitUntil([&] {
                return platform::stalledPassesLeft() == 0 && stillHeld() && player->changePending(deck);
            }, kHangMs, 1));
            [[fallthrough]];
        }
        case Then::Stop:
            ui->btnStopPlay_Click();
            EXPECT_TRUE(slowfiles::loopGoesOn(player.get()));
            EXPECT_EQ(G.flgPlaying, 0);
            EXPECT_EQ(player->PlayerStatus(0), 0);
            EXPECT_EQ(player->PlayerStatus(1), 0);
            EXPECT_TRUE(stillHeld());
            break;
        case Then::OtherRow:
            host.selected = 2;
            ui->btnPlay_Click();
            ASSERT_TRUE(platform::waitUntil([&] { return played.size() == 3; }, kHangMs, 1))
                << played.join(' ').toStdString();
            EXPECT_EQ(played.last(), "c.wav");
            EXPECT_TRUE(stillHeld());
            ui->btnStopPlay_Click();
            break;
        case Then::Close:
            ui.reset();
            player.reset();
            EXPECT_TRUE(stillHeld());
            start();
            break;
        }
        platform::failReadsOf(nullptr);
        platform::stallReadsOf(nullptr);
        ASSERT_TRUE(platform::waitUntil([] { return platform::stalledReads() == 0; }, kHangMs, 1));
    }
    // Each song's reader thread ends with its song, the one held once let go.
    ui.reset();
    player.reset();
    EXPECT_TRUE(platform::waitUntil([] { return slowfiles::threadsNamed("wl-reader") == 0; }, kHangMs, 1));
}
