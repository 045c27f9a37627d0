// The decks' effects on SDL's disk driver: the equaliser's response, speed
// and pitch, and what the spectrum and oscilloscope views read.
#include "common/Deadlines.h"
#include "DiskDecks.h"

#include "deckplayer/BandAnalyser.h"
#include "deckplayer/EqualiserStage.h"
#include "deckplayer/ScopeTap.h"
#include "deckplayer/ScopeView.h"

#include <QCoreApplication>
#include <QWidget>
#include <array>

using namespace disk;

namespace {

// The index here is the band number: equalise sends entry b as the frequency of band b, and each
// gain row in Presets lines up with it. Reordering one without the other would compare gains
// against the wrong tones.
constexpr std::array<int, 18> Centres = {80, 95, 110, 125, 187, 250, 375, 500, 750,
                                         1000, 1500, 2000, 3000, 4000, 6000, 8000, 12000, 14000};

// For amplitude ratios, not power: 0.5 gives about -6.02 dB and 1 gives 0. A ratio of 0 gives
// minus infinity, which fails the nearness checks.
double db(double ratio) { return 20 * std::log10(ratio); }

// One tone at each band centre, all of one amplitude.
Samples centreTones(double seconds, double amp)
{
    const int frames = int(seconds * 44100);
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        double v = 0;
        // Adding hz as a phase in radians starts the tones at different points, so they don't all
        // cross zero together at frame 0. Even with every peak aligned the sum is at most 18 *
        // amp, 0.45 for the 0.025 used below, so the 16-bit conversion can't overflow. An amp
        // above 1/18 would lose that guarantee.
        for (int hz : Centres)
            v += amp * std::sin(2 * M_PI * hz * i / 44100.0 + hz);
        s[size_t(i) * 2] = s[size_t(i) * 2 + 1] = int16_t(std::lround(v * 32767));
    }
    return s;
}

// Frames from the first to the last one louder than a whisper.
size_t soundingFrames(const Floats &f)
{
    size_t first = f.size(), last = 0;
    // Samples are interleaved, so i / 2 is the frame and either channel can mark it. Quiet
    // stretches between the two ends count towards the length.
    for (size_t i = 0; i < f.size(); ++i)
        if (std::abs(f[i]) > 0.01f) {
            first = std::min(first, i / 2);
            last = i / 2;
        }
    return first <= last ? last - first + 1 : 0;
}

// The fixture of these tests: play gives each setting a whole song of its own, so what is measured
// never mixes two settings.
struct Effects : Decks {
    // Plays a file through a fresh player set up by `setUp`; what was heard.
    Floats play(const QString &path, const std::function<void(DeckPlayer &)> &setUp = {})
    {
        freshPlayer();
        player->LoadSong(0, path);
        // Settings go in between load and play, so they are in place before the first frame is
        // heard.
        if (setUp)
            setUp(*player);
        // The equaliser takes a burst of settings once the calls are done.
        QCoreApplication::processEvents();
        player->PlaySong(0);
        // A fatal assertion can't be used in a function that returns a value, so on a timeout the
        // test is marked failed and goes on with what was heard so far.
        EXPECT_TRUE(waitFor("SongDone(0)", 60000));
        return heard();
    }
    // Refreshes a deck's view from a tap that holds no hold-up of the decoder
    // (its silence would smear the picture), waiting for one when it must.
    void refreshClean(int deck)
    {
        const bool clean = platform::waitUntil(
            [&] {
                // Read before the refresh, so that the tap can't reach further back than this
                // count allows. Read afterwards, it could be later than the picture and let
                // through a hold-up that is still in it.
                const int64_t at = player->framesOut();
                player->scopeView(deck)->refresh();
                // A hold-up is compared by its end, with 2048 frames to spare: one that ended 1000
                // frames before the tap's span still rejects the picture, one that ended 3000
                // before it does not.
                for (const auto &u : player->underruns(deck))
                    if (u.at + u.frames >= at - ScopeTap::Frames - 2048)
                        return false;
                // The view keeps the picture of this last refresh, which is the one the caller
                // then reads.
                return true;
            },
            kHangMs, 10);
        EXPECT_TRUE(clean) << "the decoder never kept up long enough";
    }
    // Boost 4 is the neutral step, so by default the gains alone shape the sound. Enable 0 sends
    // the same settings with every band off. Only deck 0 is set, the deck that play uses.
    static void equalise(DeckPlayer &p, const std::array<int, 18> &gains, int boost = 4, int enable = 1)
    {
        for (int b = 0; b < 18; ++b)
            p.SetEqualizerBand(0, b, Centres[size_t(b)], boost, enable);
        for (int b = 0; b < 18; ++b)
            p.SetEqualizerValue(0, b, gains[size_t(b)]);
    }
};

// One row for each preset, in dB, one column for each entry of Centres. Row 5 begins 1, 2, 3, 4,
// 2, -1, so its band 5 (250 Hz) is cut by 1 dB.
constexpr std::array<std::array<int, 18>, 16> Presets = {{
    {1, 1, 2, 2, 2, 3, 1, -1, -1, -1, 0, 0, 0, 0, 2, 4, 4, 4},   {0, 1, 2, 2, 2, 2, 0, -1, -1, -1, 0, 0, 0, 0, 2, 4, 5, 6},
    {0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 1, 2, 3, 4, 1, 0, -2, -3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 1, 0, 2, 3, 1, 1},
    {4, 4, 5, 5, 3, 1, 0, -1, -1, -1, 0, 0, 0, 0, 2, 4, 4, 4},   {1, 2, 3, 4, 2, -1, -1, -1, 1, -2, -1, 0, 0, 0, 3, 5, 5, 5},
    {0, 0, 0, 0, 1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 1, 3, 3, 3},      {0, 0, 0, 0, 2, 3, 3, 3, 3, 2, 1, 0, 1, 2, 3, 4, 4, 4},
    {1, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2},      {0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 1, 2, 1, 0},
    {3, 3, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},      {6, 6, 6, 6, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2},
    {0, 0, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3},   {0, 1, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -5},
    {0, 0, 0, 0, -1, -3, -1, 0, 1, 2, 3, 4, 2, 0, 1, 2, 3, 4},   {0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 2, 0, 1, 2, 3, 4, 4, 4},
}};

} // namespace

TEST_F(Effects, EveryPresetReachesItsGainAtEachBandCentre)
{
    // Low enough for eighteen tones at once: their sum peaks at 0.45 at most, and the table's
    // highest gain, 6 dB, about doubles that to 0.9.
    constexpr double Amp = 0.025;
    const QString song = wav("tones.wav", centreTones(1.5, Amp));
    for (size_t p = 0; p < Presets.size(); ++p) {
        const Floats out = play(song, [&](DeckPlayer &d) { equalise(d, Presets[p]); });
        // A second of the settled sound.
        const size_t at = firstSound(out) + 11025;
        // The song has 66150 frames; a quarter second skipped and one second measured use 55125 of
        // them. Over 44100 frames every centre makes a whole number of cycles, which keeps the
        // tones apart in the reading.
        ASSERT_GE(out.size() / 2, at + 44100);
        for (size_t b = 0; b < Centres.size(); ++b)
            EXPECT_NEAR(db(amplitude(out, at, 44100, Centres[b]) / Amp), Presets[p][b], 1.0)
                << "preset " << p << " band " << b << " (" << Centres[b] << " Hz)";
    }
}

TEST_F(Effects, OneCustomBandAtTheEndsOfItsRange)
{
    constexpr double Amp = 0.025;
    const QString song = wav("tones.wav", centreTones(1.5, Amp));
    const struct {
        int band, gain;
    } cases[] = {{1, 15}, {1, -15}, {9, 15}, {16, -15}};
    for (const auto &c : cases) {
        std::array<int, 18> gains{};
        gains[size_t(c.band)] = c.gain;
        const Floats out = play(song, [&](DeckPlayer &d) { equalise(d, gains); });
        const size_t at = firstSound(out) + 11025;
        // The bands not touched are checked too and must stay within 1.5 dB of 0. That is hardest
        // for band 1: its 95 Hz lies between centres at 80 and 110 Hz, which a 15 dB change could
        // easily drag along.
        for (size_t b = 0; b < Centres.size(); ++b)
            EXPECT_NEAR(db(amplitude(out, at, 44100, Centres[b]) / Amp), gains[b], 1.5)
                << "band " << c.band << " at " << c.gain << ": centre " << Centres[b] << " Hz";
    }
}

TEST_F(Effects, EachBoostStepIsTwoDecibels)
{
    const QString song = wav("tone.wav", tone(1000, 0.6, 0.1));
    for (int boost = 0; boost <= 8; ++boost) {
        // The empty braces make eighteen zero gains, so the boost is all that changes the level.
        const Floats out = play(song, [&](DeckPlayer &d) { equalise(d, {}, boost); });
        const size_t at = firstSound(out) + 4410;
        // Boost 0 should give -8 dB, 4 gives 0 and 8 gives +8, which takes the tone from 0.1 to
        // about 0.25. The 17640 frames hold exactly 400 cycles of 1000 Hz.
        EXPECT_NEAR(db(amplitude(out, at, 17640, 1000) / 0.1), (boost - 4) * 2, 0.1) << "boost " << boost;
    }
}

TEST_F(Effects, SwitchedOffTheSamplesPassUntouched)
{
    // Gains sent, every band off: a bypass, not a flat filter.
    const Samples song = noise(44100, 11);
    const Floats out = play(wav("noise.wav", song), [&](DeckPlayer &d) { equalise(d, Presets[0], 8, 0); });
    const size_t at = firstSound(out);
    EXPECT_EQ(matchFrom(out, at, toFloats(song)), song.size() / 2);
}

TEST_F(Effects, TheLimiterKeepsALoudBoostInsideFullScaleWithoutClipping)
{
    std::array<int, 18> gains{};
    // Band 9 is the 1000 Hz of the tone. With boost 8 the gain asked for is 15 + 8 = 23 dB, about
    // 14 times, which would take 0.9 to more than 12 times full scale.
    gains[9] = 15;
    const Floats out = play(wav("loud.wav", tone(1000, 1.0, 0.9)), [&](DeckPlayer &d) { equalise(d, gains, 8); });
    float peak = 0;
    for (float s : out)
        peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, EqualiserStage::Ceiling + 1e-4f);
    // Still a sine: a clipped one would carry more in its fundamental than its peak.
    const size_t at = firstSound(out) + 8820;
    // A sine clipped hard nears a square wave, whose fundamental is 4 / pi, about 1.27 times its
    // peak, far outside the 3 % allowed.
    EXPECT_NEAR(amplitude(out, at, 22050, 1000), peak, 0.03 * peak);
}

TEST_F(Effects, AWholeEqualiserSentAtOnceCostsOneDesignPerDeck)
{
    // Only the increase is checked, since a player may have made designs before this point.
    const int before0 = player->equaliser(0)->designs(), before1 = player->equaliser(1)->designs();
    for (int deck = 0; deck < 2; ++deck) {
        for (int b = 0; b < 18; ++b)
            player->SetEqualizerBand(deck, b, Centres[size_t(b)], 4, 1);
        for (int b = 0; b < 18; ++b)
            player->SetEqualizerValue(deck, b, Presets[5][size_t(b)]);
    }
    // The 36 calls for this deck have designed nothing yet; the work waits for the event loop,
    // which the next line runs.
    EXPECT_EQ(player->equaliser(0)->designs(), before0);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->equaliser(0)->designs(), before0 + 1);
    EXPECT_EQ(player->equaliser(1)->designs(), before1 + 1);
    // Deck 1 got the values themselves and not just a design: row 5, band 5 of the presets is -1.
    EXPECT_EQ(player->equaliser(1)->band(5).gain, -1);
    // Sent again unchanged: nothing to design.
    for (int b = 0; b < 18; ++b)
        player->SetEqualizerValue(0, b, Presets[5][size_t(b)]);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->equaliser(0)->designs(), before0 + 1);
}

TEST_F(Effects, TempoChangesTheLengthAndPitchTheFrequency)
{
    const QString song = wav("a440.wav", tone(440, 20, 0.5));
    const struct {
        // Tempo is a percentage of speed, so the length is divided: 20 s at +10 lasts 20 / 1.1 =
        // 18.18 s, and at -20 it lasts 20 / 0.8 = 25 s.
        float tempo;
        double seconds;
    } tempos[] = {{10, 20 / 1.1}, {-20, 25}};
    for (const auto &t : tempos) {
        // As the window does: load, the song's speed, play.
        const Floats out = play(song, [&](DeckPlayer &d) { d.SetTempo(0, t.tempo); });
        EXPECT_NEAR(soundingFrames(out) / 44100.0, t.seconds, t.seconds * 0.01) << "tempo " << t.tempo;
        const size_t at = firstSound(out);
        EXPECT_NEAR(frequencyOf(out, at + 44100, 5 * 44100), 440, 2.2) << "tempo " << t.tempo;
        // The duration shown stays the song's own, whatever the tempo.
        EXPECT_EQ(player->DurationText(0), "00:20");
    }

    const Floats up = play(wav("a1000.wav", tone(1000, 10, 0.5)), [](DeckPlayer &d) { d.SetPitch(0, 5); });
    // Pitch is a percentage as well, not semitones: +5 takes 1000 Hz to 1050, where five semitones
    // would give about 1335. The length must stay at 10 s.
    EXPECT_NEAR(frequencyOf(up, firstSound(up) + 44100, 5 * 44100), 1050, 1050 * 0.005);
    EXPECT_NEAR(soundingFrames(up) / 44100.0, 10, 0.1);
}

TEST_F(Effects, BackToNeutralBeforePlayIsSampleForSample)
{
    // The deck held +10 from an earlier song; the new one is set back to 0
    // before it starts, so nothing of the old speed is heard.
    const Samples song = noise(44100, 5);
    const Floats out = play(wav("song.wav", song), [](DeckPlayer &d) {
        d.SetTempo(0, 10);
        d.SetPitch(0, 3);
        d.SetTempo(0, 0);
        d.SetPitch(0, 0);
    });
    EXPECT_EQ(player->Tempo(0), 0.0f);
    const size_t at = firstSound(out);
    // An exact match of every frame shows that neutral settings leave the samples alone; being
    // merely close would not pass.
    EXPECT_EQ(matchFrom(out, at, toFloats(song)), song.size() / 2);
}

TEST_F(Effects, TheSongPositionFollowsTheSongAtAnotherSpeed)
{
    freshPlayer();
    player->LoadSong(0, wav("long.wav", tone(440, 40, 0.3)));
    player->SetTempo(0, 20);
    player->PlaySong(0);
    // The song opens while Play has returned: measured from its first frames on, without
    // the silence of the decoder's hold-ups (all of them, however many).
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 0; }, kHangMs, 1));
    const double songFrom = player->positionMs(0);
    const int64_t start = player->framesOut(), dryFrom = player->underrunFrames(0);
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > songFrom + 10000; }, kHangMs, 5));
    const double song = player->positionMs(0) - songFrom;
    const int64_t dry = player->underrunFrames(0) - dryFrom;
    // Frames turned into milliseconds, less the hold-ups in the same span. At 1.2 times the speed,
    // 10000 ms of song should take about 8333 ms, or 367500 frames.
    const double out = double(player->framesOut() - start - dry) * 1000.0 / 44100;
    // 20 % faster: the song moves 1.2 ms for each millisecond heard.
    EXPECT_NEAR(song / out, 1.2, 0.05);
    player->StopSong(0);
}

namespace {
struct Surface {
    QWidget widget;
    Surface()
    {
        // The views are attached through a window id, so the widget gets a native window of its
        // own. It must also be shown, as a view doesn't run while its parent is hidden.
        widget.setAttribute(Qt::WA_NativeWindow);
        widget.resize(428, 126);
        widget.show();
    }
};
} // namespace

TEST_F(Effects, SpectrumBarsOfAToneAndOfSilence)
{
    Surface surface;
    const QString a1000 = wav("a1000.wav", tone(1000, 20, 0.5)), quiet = wav("silence.wav", Samples(44100 * 20 * 2, 0));
    for (const QString &song : {a1000, quiet}) {
        freshPlayer();
        // This creates the deck's view, so it has to come before scopeView is asked for it;
        // ShowSpectrum then sets it running.
        player->Spectrum->CreateForPlayer(0, surface.widget.winId());
        player->ShowSpectrum(0, true);
        ScopeView *view = player->scopeView(0);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->running());
        player->LoadSong(0, song);
        player->PlaySong(0);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 1000; }, 20000, 2));
        refreshClean(0);
        const std::vector<float> bars = player->Spectrum->bars(0);
        ASSERT_EQ(int(bars.size()), view->analyser().bandCount());
        if (song == quiet) {
            // Silence has no finite level in dB, so the bars are held at the floor, exactly.
            for (float b : bars)
                EXPECT_EQ(b, BandAnalyser::FloorDb);
        } else {
            const int at = view->analyser().bandOf(1000);
            EXPECT_EQ(int(std::max_element(bars.begin(), bars.end()) - bars.begin()), at);
            EXPECT_NEAR(bars[size_t(at)], db(0.5), 1.0);   // 0 dB is a full-scale sine
            // The bars right beside the peak are left unchecked, as a tone may spill into them.
            // Two away, it must be 30 dB down.
            EXPECT_LE(bars[size_t(at - 2)], bars[size_t(at)] - 30);
            EXPECT_LE(bars[size_t(at + 2)], bars[size_t(at)] - 30);
        }
        player->StopSong(0);
    }
}

TEST_F(Effects, OscilloscopeShowsTheRightCountOfPeriods)
{
    Surface surface;
    player->Oscilloscope->CreateForPlayer(0, surface.widget.winId());
    player->ShowOscilloscope(0, true);
    player->LoadSong(0, wav("a441.wav", tone(441, 20, 0.5)));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 1000; }, 20000, 2));
    refreshClean(0);
    const std::vector<float> wave = player->Oscilloscope->wave(0);
    ASSERT_EQ(int(wave.size()), ScopeView::WaveFrames);
    int rising = 0;
    // Counts the steps from below zero to zero or above, one for each period. At 441 Hz a period
    // is exactly 100 frames, so the expected count is WaveFrames / 100 rounded down.
    for (size_t i = 1; i < wave.size(); ++i)
        rising += wave[i - 1] < 0 && wave[i] >= 0;
    EXPECT_EQ(rising, ScopeView::WaveFrames * 441 / 44100);
    // It starts on a rising zero crossing, so the picture stands still.
    EXPECT_LT(std::abs(wave[0]), 0.05f);
    // Five frames are a twentieth of a period, so on a rising start the wave is still climbing
    // there. One frame moves this tone by at most about 0.031, so a start within a frame of the
    // crossing passes the 0.05 limit above.
    EXPECT_GT(wave[5], wave[0]);
    player->StopSong(0);
}

TEST_F(Effects, AViewDoesNoWorkWhileHiddenOrSwitchedOff)
{
    Surface surface;
    player->Spectrum->CreateForPlayer(0, surface.widget.winId());
    ScopeView *view = player->scopeView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->running()) << "neither spectrum nor oscilloscope on";
    player->ShowSpectrum(0, true);
    EXPECT_TRUE(view->running());
    EXPECT_EQ(view->parentWidget(), &surface.widget);
    // The spectrum stays switched on, so hiding the parent alone has to stop the view.
    surface.widget.hide();
    EXPECT_FALSE(view->running());

    player->LoadSong(0, wav("a1000.wav", tone(1000, 20, 0.5)));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 500; }, 20000, 2));
    platform::waitFor(100);
    // No picture was made although the song was playing and events had time to run. The count
    // rising once the widget is shown proves that this zero was not just a dead counter.
    EXPECT_EQ(view->frames(), 0);
    surface.widget.show();
    EXPECT_TRUE(view->running());
    ASSERT_TRUE(platform::waitUntil([&] { return view->frames() > 0; }, kHangMs, 5));
    // The other half of the condition: switched off while still visible, the view stops too.
    player->ShowSpectrum(0, false);
    EXPECT_FALSE(view->running());
    player->StopSong(0);
}
