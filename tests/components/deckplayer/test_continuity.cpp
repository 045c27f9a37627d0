// What is heard where the sound changes: a queued song following the one that
// ends, speed and pitch moved while a song plays, and a mix of songs at another
// tempo. Each must go on without a gap, a lost or repeated frame, or a click.
#include "common/Deadlines.h"
#include "DiskDecks.h"

#include <QRegularExpression>

using namespace disk;

namespace {

// The largest step between neighbouring frames in [from, to), leaving out
// the decoder's hold-ups (their silence is no part of the sound).
double largestStep(const Floats &f, size_t from, size_t to, const std::vector<DeckPlayer::Underrun> &gaps)
{
    double step = 0;
    for (size_t n = from; n + 1 < to && n + 1 < f.size() / 2; ++n) {
        bool near = false;
        for (const auto &g : gaps)
            near = near || (size_t(g.at) <= n + 2 && size_t(g.at) + size_t(g.frames) + 2 >= n);
        if (!near)
            step = std::max(step, double(std::fabs(f[(n + 1) * 2] - f[n * 2])));
    }
    return step;
}

} // namespace

TEST_F(Decks, AQueuedSongFollowsWithoutAGap)
{
    // One stretch of noise cut in two: the halves must be heard as one.
    const Samples whole = noise(3 * 44100 + 123, 21);
    const size_t half = 44100 + 4321;
    const Samples a(whole.begin(), whole.begin() + long(half * 2)), b(whole.begin() + long(half * 2), whole.end());
    const QString first = wav("a.wav", a), second = wav("b.wav", b);
    player->LoadSong(0, first);
    player->QueueSong(0, second, 0, 0);
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, 20000, 5));
    // The first song's end hands over: SongDone and SongPlaying of the same deck.
    const QStringList expected = {"SongPlaying(0)", "SongDone(0)", "SongPlaying(0)", "SongDone(0)"};
    EXPECT_EQ(log.events.filter(QRegularExpression("^Song")), expected);
    EXPECT_EQ(player->SongPath(0), second);
    EXPECT_EQ(player->DurationText(0), "00:02");

    const Floats out = heard();
    const size_t at = firstSound(out);
    EXPECT_EQ(matchFrom(out, at, toFloats(whole)), whole.size() / 2) << "a frame lost, repeated or changed";
    EXPECT_EQ(firstSound(out, at + whole.size() / 2), out.size() / 2) << "sound after the second song";
}

TEST_F(Decks, AQueuedSongTakesItsOwnSpeedAndPitch)
{
    // The first song at pitch +10, the next at its own 0: no
    // silence between, and each at its frequency.
    const QString first = wav("a.wav", tone(1000, 1.5, 0.3)), second = wav("b.wav", tone(1000, 1.5, 0.3));
    player->LoadSong(0, first);
    player->SetPitch(0, 10);
    player->QueueSong(0, second, 0, 0);
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, 20000, 5));
    EXPECT_EQ(player->Pitch(0), 0);
    const Floats out = heard();
    const size_t at = firstSound(out);
    size_t last = at, silent = 0, longest = 0;
    for (size_t n = at; n < out.size() / 2; ++n) {
        silent = out[n * 2] == 0.0f && out[n * 2 + 1] == 0.0f ? silent + 1 : 0;
        if (silent == 0) {
            if (n > last)
                longest = std::max(longest, n - last - 1);
            last = n;
        }
    }
    EXPECT_LE(longest, 2u) << "a gap between the songs";
    EXPECT_NEAR(double(last - at) / 44100, 3.0, 0.05);
    EXPECT_NEAR(frequencyOf(out, at + 11025, 22050), 1100, 11);
    EXPECT_NEAR(frequencyOf(out, at + 44100 * 2, 22050), 1000, 10);
}

TEST_F(RealTimeDecks, SpeedAndPitchChangesAreHeardAtOnceWithoutAClick)
{
    // A quiet tone, as in a fade, where a step shows most.
    constexpr double Amp = 0.0625;
    player->LoadSong(0, wav("tone.wav", tone(1000, 6, Amp)));
    player->PlaySong(0);
    struct Change {
        int atMs;
        float tempo;
        int pitch;
        double hz;   // heard after it
    };
    // Across pitch 0 both ways, and the tempo while the pitch is off 0.
    const Change changes[] = {{600, 0, 10, 1100}, {1300, 0, 0, 1000}, {2000, 0, -10, 900}, {2700, 20, -10, 900},
                              {3400, 0, 0, 1000}};
    // Measured from where the deck's decode thread took the change: how soon
    // that thread runs is the machine's doing (on a busy one, a few device
    // buffers late), what is heard from there on is the player's.
    std::vector<int64_t> takenAt;
    for (const Change &c : changes) {
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) >= c.atMs; }, 20000, 1));
        const int64_t calledAt = player->framesOut();
        player->SetTempo(0, c.tempo);
        player->SetPitch(0, c.pitch);
        ASSERT_TRUE(platform::waitUntil([&] { return !player->changePending(0); }, kHangMs, 1));
        takenAt.push_back(player->changeTakenAt(0));
        EXPECT_GE(takenAt.back(), calledAt) << "taken before it was asked for";
    }
    // The last change heard for a while: 0.4 s of the device's frames from
    // where it was taken, its hold-ups since left out.
    const int64_t dryBefore = player->underrunFrames(0);
    ASSERT_TRUE(platform::waitUntil(
        [&] { return player->framesOut() - (player->underrunFrames(0) - dryBefore) >= takenAt.back() + 44100 * 4 / 10; },
        kHangMs, 1));
    const int64_t stopAt = player->framesOut();
    player->StopSong(0);
    const Floats out = heardRaw();
    const auto gaps0 = gaps(0);
    const size_t start = firstSound(out);
    EXPECT_LT(largestStep(out, start, size_t(stopAt + leading), gaps0), 2 * M_PI * 1100 * Amp / 44100 * 1.6);
    // The sound without the silence of the decoder's hold-ups (on a busy
    // machine one may follow a change while the new sound is stretched), and
    // where frame n of what went out lies in it.
    Floats sound = out;
    for (auto g = gaps0.rbegin(); g != gaps0.rend(); ++g)
        if (size_t(g->at) < sound.size() / 2)
            sound.erase(sound.begin() + long(g->at) * 2,
                        sound.begin() + long(std::min(sound.size() / 2, size_t(g->at) + size_t(g->frames))) * 2);
    auto inSound = [&](size_t n) {
        for (const auto &g : gaps0)
            if (size_t(g.at) < n)
                n -= std::min(size_t(g.frames), n - size_t(g.at));
        return n;
    };

    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        const size_t from = size_t(takenAt[i] + leading);
        // The first 5 ms stretch at the new frequency.
        size_t heardAt = from;
        while (heardAt + 441 < out.size() / 2 && std::fabs(frequencyOf(out, heardAt, 441) - changes[i].hz) > 15)
            heardAt += 44;
        int64_t dry = 0;
        for (const auto &g : gaps0)
            if (size_t(g.at) >= from && size_t(g.at) < heardAt)
                dry += g.frames;
        EXPECT_LT(double(int64_t(heardAt - from) - dry) / 44.1, 100.0) << "ms after the change";
        EXPECT_NEAR(frequencyOf(sound, inSound(heardAt) + 441, 4410), changes[i].hz, changes[i].hz * 0.01);
    }
}

TEST_F(RealTimeDecks, TakingAQueuedSongBackEndsTheSongWhereItEnds)
{
    const Samples song = noise(44100 * 3 / 2, 3);
    const QString first = wav("a.wav", song), second = wav("b.wav", noise(44100, 4));
    player->LoadSong(0, first);
    player->QueueSong(0, second, 0, 0);
    player->PlaySong(0);
    // The decoder, 0.74 s ahead, has opened the next song by then.
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 1000; }, 20000, 1));
    player->QueueSong(0, QString(), 0, 0);
    ASSERT_TRUE(waitFor("SongDone(0)"));
    platform::waitFor(100);
    EXPECT_EQ(log.count("SongDone(0)"), 1);
    EXPECT_EQ(log.count("SongPlaying(0)"), 1);
    const Floats out = heard();
    const size_t at = firstSound(out);
    EXPECT_EQ(matchFrom(out, at, toFloats(song)), song.size() / 2);
    EXPECT_EQ(firstSound(out, at + song.size() / 2), out.size() / 2);
}

TEST_F(RealTimeDecks, AMixAtAnotherTempoFadesTheSongOutToSilence)
{
    constexpr double Amp = 0.5;
    player->ConfigurePlayer(0, 1, 10); // a one-second fade, begun by the window in time
    const QString incoming = wav("b.wav", tone(1000, 3, Amp));
    log.onEvent = [&](const QString &e) {
        if (e != "FadePointReached(1)")
            return;
        player->AutoFader->StopFade();
        player->LoadSong(1, incoming);
        player->SetTempo(1, 20);
        player->AutoFader->SetupFade(0, 0, 1);
        player->AutoFader->StartFade();
    };
    player->LoadSong(0, wav("a.wav", tone(440, 4, Amp)));
    player->SetTempo(0, 20);
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongDone(1)"));
    EXPECT_EQ(log.count("CrossFadeDone"), 1);
    const Floats out = heardRaw();
    const auto gapsA = gaps(0), gapsB = gaps(1);
    auto nearGap = [&](size_t from, size_t to) {
        for (const auto &gs : {gapsA, gapsB})
            for (const auto &g : gs)
                if (size_t(g.at) < to && size_t(g.at) + size_t(g.frames) > from)
                    return true;
        return false;
    };
    // The incoming song's own end is cut wherever the stretcher stops: left out.
    size_t end = out.size() / 2;
    while (end > 0 && out[(end - 1) * 2] == 0.0f)
        --end;
    end -= 4410;
    // Where the outgoing 440 Hz was last heard (20 ms windows).
    const size_t w = 882;
    size_t lastA = 0;
    for (size_t at = firstSound(out); at + w < end; at += w / 4)
        if (!nearGap(at, at + w) && amplitude(out, at, w, 440) > 0.002)
            lastA = at;
    ASSERT_GT(lastA, 0u);
    EXPECT_LT(amplitude(out, lastA, w, 440), Amp * 0.06) << "cut off before it faded out";
    const double steepest = std::hypot(2 * M_PI * 440 * Amp / 44100, 2 * M_PI * 1000 * Amp / 44100);
    std::vector<DeckPlayer::Underrun> all = gapsA;
    all.insert(all.end(), gapsB.begin(), gapsB.end());
    EXPECT_LT(largestStep(out, firstSound(out), end, all), steepest * 1.05);
    // The incoming song at full level once alone.
    size_t after = lastA + 2 * w;
    while (after + w < end && nearGap(after, after + w))
        after += w;
    ASSERT_LT(after + w, end);
    EXPECT_NEAR(20 * std::log10(amplitude(out, after, w, 1000) / Amp), 0.0, 0.5);
}
