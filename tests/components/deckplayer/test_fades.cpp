// Cross-fades between the decks: the curves heard, the events and their order.
#include "common/Deadlines.h"
#include "DiskDecks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace disk;

namespace {
// Amplitude of the tone at hz in out (left channel) over [from, from + frames).
double toneLevel(const Floats &out, size_t from, size_t frames, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double a = 2 * M_PI * hz * double(i) / 44100.0;
        re += out[(from + i) * 2] * std::cos(a);
        im += out[(from + i) * 2] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / double(frames);
}
} // namespace

// What the window does at a fade point with Auto Mix on.
struct Fades : Decks {
    void mixAtFadePoint(const QString &incoming)
    {
        log.onEvent = [this, incoming](const QString &e) {
            if (e == "FadePointReached(1)") {
                player->AutoFader->StopFade();
                player->LoadSong(1, incoming);
                player->AutoFader->SetupFade(0, 0, 1);
                player->AutoFader->StartFade();
            }
        };
    }
};

TEST_F(Fades, CrossFadeFollowsEqualPowerCurvesWithoutClicks)
{
    player->ConfigurePlayer(0, 1, 10); // one second
    // Song a's fade point lies far beyond the mix, however late the window is
    // (the disk driver plays a minute in about five seconds).
    const Samples a = tone(440, 60), b = tone(1000, 3);
    player->LoadSong(0, wav("a.wav", a));
    player->PlaySong(0);
    // A mix by hand, a second into the song: the whole fade fits.
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) >= 1000; }, 20000, 1));
    player->LoadSong(1, wav("b.wav", b));
    player->AutoFader->SetupFade(0, 0, 1);
    player->AutoFader->StartFade();
    ASSERT_TRUE(waitFor("SongDone(1)"));
    EXPECT_EQ(log.events, QStringList({"SongPlaying(0)", "MixStarted", "SongPlaying(1)", "ActivePlayerChanged(1)",
                                       "CrossFadeStarted", "CrossFadeDone", "FadePointReached(2)", "SongDone(1)"}));

    const Floats out = heardRaw(), fa = toFloats(a), fb = toFloats(b);
    const size_t frames = out.size() / 2;
    // Song a alone, exactly, up to the first frame the fade touches.
    const Timeline deckA{fa, firstSound(out) - 1, gaps(0)}; // a's first sample is zero
    size_t s = deckA.start;
    while (s < frames && out[s * 2] == deckA.left(s))
        ++s;
    ASSERT_LT(s, frames);
    --s; // the fade's first frame still has a at full and b at nothing
    // Song b alone, exactly, from the end of the fade.
    const Timeline deckB{fb, s, gaps(1)};
    size_t e = frames;
    while (e > s && out[(e - 1) * 2] == deckB.left(e - 1))
        --e;
    const double length = double(e - s);
    // Where deck a was held up at the very end, b alone is heard a little early.
    if (!deckA.nearGap(e, s + 44100, 1))
        EXPECT_NEAR(length, 44100, 1.0);

    // Each deck on its quarter sine, sample by sample.
    double worst = 0;
    for (size_t n = s; n < e; ++n) {
        const double x = double(n - s) / 44100.0;
        const double want = std::cos(x * M_PI / 2) * deckA.left(n) + std::sin(x * M_PI / 2) * deckB.left(n);
        worst = std::max(worst, std::fabs(want - out[n * 2]));
    }
    EXPECT_LT(worst, 1e-4);

    // Both tones together hold the level (within 1 dB) all through; 50 ms
    // windows hold whole cycles of both.
    const size_t w = 2205;
    for (size_t at = deckA.start + w; at + 2 * w < s + b.size() / 2; at += w / 2) {
        if (deckA.nearGap(at, at + w, 0) || deckB.nearGap(at, at + w, 0))
            continue; // a hold-up of the decoder is no part of the fade
        const double la = toneLevel(out, at, w, 440), lb = toneLevel(out, at, w, 1000);
        const double db = 20 * std::log10(std::hypot(la, lb) / 0.5);
        ASSERT_LT(std::fabs(db), 1.0) << "at frame " << at;
        if (at + w < s)
            ASSERT_LT(lb, 0.005) << "1 kHz before the fade, at " << at;
        if (at > e)
            ASSERT_LT(la, 0.005) << "440 Hz after the fade, at " << at;
    }

    // No click: no step larger than the two tones together allow.
    const double steepest = std::hypot(2 * M_PI * 440 * 0.5 / 44100, 2 * M_PI * 1000 * 0.5 / 44100);
    double step = 0;
    for (size_t n = deckA.start; n + 1 < frames; ++n)
        if (!deckA.nearGap(n, n + 1, 1) && !deckB.nearGap(n, n + 1, 1))
            step = std::max(step, double(std::fabs(out[(n + 1) * 2] - out[n * 2])));
    EXPECT_LT(step, steepest * 1.02);
}

TEST_F(Fades, StopFadeHandsOverAtOnce)
{
    player->LoadSong(0, wav("a.wav", tone(440, 40)));
    player->PlaySong(0);
    player->LoadSong(1, wav("b.wav", tone(1000, 1)));
    // Deck 0 starts once its song is open (an event of its own); deck 1 waits.
    ASSERT_TRUE(waitFor("SongPlaying(0)", kHangMs));
    ASSERT_TRUE(opened(1));
    // The fade is held where it stands after its first block, however busy
    // the machine: it runs, and only StopFade can end it.
    player->holdOutput(0);
    ASSERT_TRUE(platform::waitUntil([&] { return player->outputHeld(); }, kHangMs, 1));
    player->AutoFader->SetupFade(0, 0, 1);
    player->AutoFader->StartFade();
    player->holdOutput(1);
    ASSERT_TRUE(waitFor("CrossFadeStarted", kHangMs));
    ASSERT_TRUE(platform::waitUntil([&] { return player->outputHeld(); }, kHangMs, 1));
    EXPECT_TRUE(player->isFading());
    EXPECT_EQ(player->PlayerStatus(0), 1);
    player->AutoFader->StopFade();
    EXPECT_FALSE(player->isFading());
    EXPECT_EQ(player->PlayerStatus(0), 0);
    EXPECT_EQ(player->PlayerStatus(1), 1);
    player->holdOutput(-1);
    ASSERT_TRUE(waitFor("CrossFadeDone"));
    ASSERT_TRUE(waitFor("SongDone(1)"));
    EXPECT_EQ(log.count("SongDone(0)"), 0);
    EXPECT_EQ(log.count("SongStopped(0)"), 0);
}

TEST_F(Fades, FadingIntoASongThatCannotPlayAsksAgain)
{
    player->ConfigurePlayer(0, 1, 300); // time enough for two tries however late the window is
    const QString good = wav("b.wav", tone(1000, 1));
    int asked = 0;
    log.onEvent = [&](const QString &e) {
        if (e != "FadePointReached(1)")
            return;
        player->AutoFader->StopFade();
        player->LoadSong(1, ++asked == 1 ? dir.file("missing.mp3") : good);
        player->AutoFader->SetupFade(0, 0, 1);
        player->AutoFader->StartFade();
    };
    player->LoadSong(0, wav("a.wav", tone(440, 60)));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(1)") == 2; }, kHangMs, 5));
    EXPECT_EQ(asked, 2);
    // The deck that could not play reports done, as PlaySong would have it.
    EXPECT_EQ(log.events.mid(0, 5), QStringList({"SongPlaying(0)", "FadePointReached(1)", "SongDone(1)",
                                                 "FadePointReached(1)", "MixStarted"}));
    EXPECT_EQ(player->LoadError(1), "");
    EXPECT_EQ(log.count("SongDone(0)"), 0);
}

TEST_F(Fades, WithTheFaderOffTheHandOverTakesNoTime)
{
    player->AutoFader->FaderEnabled(false);
    player->LoadSong(0, wav("a.wav", tone(440, 2)));
    player->LoadSong(1, wav("b.wav", tone(1000, 1)));
    ASSERT_TRUE(opened(0) && opened(1));
    player->PlaySong(0);
    player->AutoFader->SetupFade(0, 0, 1);
    player->AutoFader->StartFade();
    EXPECT_EQ(player->PlayerStatus(0), 0);
    EXPECT_EQ(player->PlayerStatus(1), 1);
    ASSERT_TRUE(waitFor("SongDone(1)"));
    EXPECT_EQ(log.events.mid(0, 6), QStringList({"SongPlaying(0)", "MixStarted", "SongPlaying(1)",
                                                 "ActivePlayerChanged(1)", "CrossFadeStarted", "CrossFadeDone"}));
}

TEST_F(Fades, ALateEventOfAnEarlierLoadIsDropped)
{
    // The song ends while the window is busy; the user starts another before
    // the end reaches the window: that end must not count for the new song.
    player->LoadSong(0, wav("short.wav", noise(2000, 5)));
    ASSERT_TRUE(opened(0));
    player->PlaySong(0);
    QElapsedTimer t;
    t.start();
    while (player->PlayerStatus(0) == 1 && t.elapsed() < 10000)
        QThread::msleep(1); // no events handled meanwhile
    ASSERT_EQ(player->PlayerStatus(0), 0);
    player->LoadSong(0, wav("next.wav", noise(10 * 44100, 6)));
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongPlaying(0)"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("SongDone(0)"), 0);
    EXPECT_EQ(log.count("SongPlaying(0)"), 1) << "the first song's start is stale too";
    EXPECT_EQ(player->PlayerStatus(0), 1);
}
