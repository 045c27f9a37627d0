// What is heard where the sound changes on purpose: one song following another
// at its own speed and pitch, a speed or pitch moved while a song plays, pause,
// resume, stop and seek, a song's end. Tones are used throughout, so a click
// shows as a step larger than the tone's own steepest one, and a dip as a 5 ms
// window quieter than the tone's level. A pitch jump is tried on tones high
// and low: the higher the tone, the sooner the sound before the jump and the
// sound after it drift out of step.
#include "DiskDecks.h"
#include "common/Deadlines.h"

#include "deckplayer/TempoPitchStage.h"

using namespace disk;

namespace {

constexpr double Hz = 441;
constexpr double Amp = 0.25;

// The steepest step of a tone at this pitch, between neighbouring frames.
double toneStep(int pitch, double hz = Hz) { return 2 * M_PI * hz * TempoPitchStage::pitchFactor(pitch) * Amp / 44100; }

using Gaps = std::vector<DeckPlayer::Underrun>;

// Where the decoder fell behind the sound stops and starts again on its own
// (the disk driver runs faster than real time): nothing is measured within two
// device buffers of it (on a loaded machine the file may place it a buffer off).
bool nearGap(const Gaps &gaps, size_t from, size_t to)
{
    const size_t margin = 4096;
    for (const auto &g : gaps)
        if (size_t(g.at) < to + margin && size_t(g.at) + size_t(g.frames) + margin > from)
            return true;
    return false;
}

// The largest step between neighbouring frames of either channel in [from, to).
double largestStep(const Floats &f, size_t from, size_t to, const Gaps &gaps = {})
{
    double step = 0;
    for (size_t n = from; n + 1 < to && n + 1 < f.size() / 2; ++n)
        if (!nearGap(gaps, n, n + 1))
            for (size_t c = 0; c < 2; ++c)
                step = std::max(step, double(std::fabs(f[(n + 1) * 2 + c] - f[n * 2 + c])));
    return step;
}

// Of every 5 ms window in [from, to) (a window each half millisecond), the
// level furthest from the tone's, in dB.
double worstLevelDb(const Floats &f, size_t from, size_t to, const Gaps &gaps)
{
    const size_t window = 220;
    const double steady = Amp / std::sqrt(2.0);
    double worst = 0;
    for (size_t at = from; at + window <= to; at += 22) {
        if (nearGap(gaps, at, at + window))
            continue;
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(f[i * 2]) * f[i * 2];
        const double db = 20 * std::log10(std::sqrt(sum / window) / steady);
        if (std::fabs(db) > std::fabs(worst))
            worst = db;
    }
    return worst;
}

Samples sine(int frames, int offset = 0, double hz = Hz)
{
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        s[size_t(i) * 2] = s[size_t(i) * 2 + 1] =
            int16_t(std::lround(Amp * 32767 * std::sin(2 * M_PI * hz * (i + offset) / 44100)));
    return s;
}

std::string settings(float tempo, int pitch) { return QString("%1/%2").arg(tempo).arg(pitch).toStdString(); }

// Speed and pitch before a change and after it.
struct Change {
    float tempoFrom;
    int pitchFrom;
    float tempoTo;
    int pitchTo;
    std::string name() const { return settings(tempoFrom, pitchFrom) + " -> " + settings(tempoTo, pitchTo); }
    int higherPitch() const { return std::max(pitchFrom, pitchTo); }
};

// [from, to) of what was heard has no click and no dip; the figures are printed.
void expectSeamless(const Floats &out, size_t from, size_t to, const Gaps &gaps, double ownStep, const std::string &what)
{
    const double ratio = largestStep(out, from, to, gaps) / ownStep;
    const double db = worstLevelDb(out, from, to, gaps);
    EXPECT_LT(ratio, 1.1) << "the largest step against the tone's own";
    EXPECT_LT(std::fabs(db), 1.0) << "the 5 ms level against the tone's, dB";
    std::printf("[ %s ] step ratio %.3f, level %.2f dB\n", what.c_str(), ratio, db);
}

} // namespace

TEST_F(Decks, SongChangesAtAnySpeedOrPitchGoOnWithoutAClickOrADip)
{
    // Each song at its own speed and pitch, the second queued to follow the
    // first as continuous play does: a sine cut in two mid-wave, and two
    // songs of different tones (the first ends on a zero, the second starts
    // from one, so that untouched they join without a step of their own).
    struct Pair {
        const char *name;
        double hzA;
        int framesA;
        double hzB;
        int offsetB;
    };
    const int framesB = 66150;
    const Pair pairs[] = {{"441 Hz cut", Hz, 66150 + 37, Hz, 66150 + 37},
                          {"1 kHz cut", 1000, 66150 + 37, 1000, 66150 + 37},
                          {"441 Hz, then 588 Hz", Hz, 66100, Hz * 4 / 3, 0}};
    const Change cases[] = {{0, 0, 0, 0},   {10, 0, 10, 0},  {0, 0, 10, 0},  {10, 0, 0, 0},    {0, 10, 0, 10},
                            {0, 0, 0, 10},  {0, 10, 0, 0},   {10, 0, 20, 0}, {10, 0, 20, 5},   {0, 20, 0, 0},
                            {0, 0, 0, 20},  {0, 10, 0, -10}, {20, 0, -20, 0}, {-20, 0, 20, 0}};
    for (const Pair &pair : pairs) {
        const QString a = wav("a.wav", sine(pair.framesA, 0, pair.hzA));
        const QString b = wav("b.wav", sine(framesB, pair.offsetB, pair.hzB));
        for (const Change &c : cases) {
            const std::string what = std::string(pair.name) + ", " + c.name();
            SCOPED_TRACE(what);
            freshPlayer();
            player->LoadSong(0, a);
            player->SetTempo(0, c.tempoFrom);
            player->SetPitch(0, c.pitchFrom);
            player->QueueSong(0, b, c.tempoTo, c.pitchTo);
            player->PlaySong(0);
            ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, 30000, 5));
            EXPECT_EQ(player->Tempo(0), c.tempoTo);
            EXPECT_EQ(player->Pitch(0), c.pitchTo);

            const Floats out = heardRaw();
            const Gaps gaps0 = gaps(0);
            const size_t first = firstSound(out), last = afterLastSound(out);
            // The silence of the decoder's hold-ups between the first frame
            // heard and the last. One that ran on past the last (the decoder,
            // late on a busy machine, had not yet marked the song's end when
            // the device took its last frame) is no part of the song.
            size_t dry = 0;
            for (const auto &g : gaps0)
                if (size_t(g.at) < last)
                    dry += size_t(std::min<int64_t>(g.frames, int64_t(last) - g.at));
            // Each song lasts what its speed makes of it: nothing lost or heard
            // twice at the join. A decoder late there (a busy machine) plays the
            // second song's first frames at the first one's speed.
            const double from = TempoPitchStage::tempoFactor(c.tempoFrom), to = TempoPitchStage::tempoFactor(c.tempoTo);
            const double late = double(player->lateJoinFrames(0));
            const double want = pair.framesA / from + late + (framesB - late * from) / to;
            EXPECT_NEAR(double(last - first - dry), want, 0.02 * 44100) << "frames heard";
            // Where the pitch changes at the join, the second song's first
            // milliseconds at the first one's pitch fade into it at its own.
            const double ownStep = std::max({toneStep(c.pitchFrom, pair.hzA), toneStep(c.pitchTo, pair.hzB),
                                             toneStep(c.pitchFrom, pair.hzB)});
            // The stretcher's own start and end (into silence) are left out.
            expectSeamless(out, first + 2205, last - 4410, gaps0, ownStep, "join, " + what);
        }
    }
}

TEST_F(RealTimeDecks, SpeedAndPitchChangesGoOnWithoutAClickOrADip)
{
    // To and from 0 each way, from one speed to another, and the largest jumps
    // the knobs and their reset buttons make.
    const Change cases[] = {{0, 0, 10, 0},  {10, 0, 0, 0},   {0, 0, -10, 0},  {-10, 0, 0, 0},  {0, 0, 0, 10},
                            {0, 10, 0, 0},  {0, 0, 0, -10},  {0, -10, 0, 0},  {4, 0, 2, 0},    {10, 10, 0, 0},
                            {0, 20, 0, 0},  {0, 0, 0, 20},   {0, 10, 0, -10}, {0, -19, 0, 20}, {20, 0, -20, 0},
                            {-20, 0, 20, 0}, {20, 20, -20, -19}};
    for (const double hz : {Hz, 1000.0, 2000.0}) {
        const QString song = wav("tone.wav", sine(20 * 44100, 0, hz));
        for (const Change &c : cases) {
            const std::string what = QString("%1 Hz, ").arg(hz).toStdString() + c.name();
            SCOPED_TRACE(what);
            freshPlayer();
            player->LoadSong(0, song);
            player->SetTempo(0, c.tempoFrom);
            player->SetPitch(0, c.pitchFrom);
            player->PlaySong(0);
            ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 200; }, 20000, 1));
            player->SetTempo(0, c.tempoTo);
            player->SetPitch(0, c.pitchTo);
            const double changedAt = player->positionMs(0);
            ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > changedAt + 200; }, 20000, 1));
            player->StopSong(0);

            const Floats out = heardRaw();
            expectSeamless(out, firstSound(out) + 2205, afterLastSound(out) - 882, gaps(0), toneStep(c.higherPitch(), hz),
                           "change, " + what);
        }
    }
}

TEST_F(Decks, PauseResumeStopAndSeekFadeInsteadOfCutting)
{
    const QString song = wav("tone.wav", sine(20 * 44100)), other = wav("other.wav", sine(2 * 44100));
    struct Case {
        const char *name;
        std::function<void(DeckPlayer &)> act;
    };
    auto playedOn = [&](double ms) {
        const double at = player->positionMs(0);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > at + ms; }, 20000, 1));
    };
    auto devicePasses = [&](int frames) {
        const int64_t at = player->framesOut();
        ASSERT_TRUE(platform::waitUntil([&] { return player->framesOut() > at + frames; }, 20000, 1));
    };
    const Case cases[] = {
        {"pause, resume", [&](DeckPlayer &p) { p.PauseSong(0); devicePasses(8192); p.ResumeSong(0); playedOn(300); }},
        {"seek", [&](DeckPlayer &p) { p.SeekSong(0, 5000.7); playedOn(300); }},
        {"pause, seek, resume",
         [&](DeckPlayer &p) { p.PauseSong(0); p.SeekSong(0, 9000); devicePasses(8192); p.ResumeSong(0); playedOn(300); }},
        {"another song at once", [&](DeckPlayer &p) { p.StopSong(0); p.LoadSong(0, other); p.PlaySong(0); playedOn(300); }},
        {"stop", [](DeckPlayer &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPlayer();
        player->LoadSong(0, song);
        player->PlaySong(0);
        playedOn(300);
        c.act(*player);
        player->StopSong(0);
        const Floats out = heardRaw();
        // Everything, the song's start (from a zero of the sine) and its stop included.
        const double ratio = largestStep(out, 0, out.size() / 2, gaps(0)) / toneStep(0);
        EXPECT_LT(ratio, 1.1) << "the largest step against the tone's own";
        std::printf("[ %s ] step ratio %.3f\n", c.name, ratio);
    }
}

TEST_F(Decks, ASongEndsWithoutAClickAtAnySpeedOrPitch)
{
    // The last song of the queue, at its own speed and pitch as a memorised
    // one plays: untouched, it ends where its file ends (here on a zero of the
    // sine); stretched, the stretcher's last frames end wherever the wave is.
    struct Case {
        const char *name;
        float tempo;
        int pitch;
        bool queueMissing;   // a song queued after it that cannot be opened
    };
    const Case cases[] = {{"untouched", 0, 0, false},    {"faster", 10, 0, false},  {"slower", -10, 0, false},
                          {"higher", 0, 10, false},      {"lower", 0, -19, false},  {"both", 20, 5, false},
                          {"faster, then a song that cannot be opened", 10, 0, true}};
    const QString song = wav("tone.wav", sine(66150));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPlayer();
        player->LoadSong(0, song);
        player->SetTempo(0, c.tempo);
        player->SetPitch(0, c.pitch);
        if (c.queueMissing)
            player->QueueSong(0, dir.file("missing.wav"), 0, 0);
        player->PlaySong(0);
        ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 1; }, 30000, 5));
        const Floats out = heardRaw();
        const Gaps gaps0 = gaps(0);
        const size_t first = firstSound(out), last = afterLastSound(out);
        // Up to the last frame heard and the silence after it.
        const double ratio = largestStep(out, first, out.size() / 2, gaps0) / toneStep(c.pitch);
        const double db = worstLevelDb(out, first + 2205, last - 4410, gaps0);
        EXPECT_LT(ratio, 1.1) << "the largest step against the tone's own";
        EXPECT_LT(std::fabs(db), 1.0) << "the 5 ms level against the tone's, dB";
        std::printf("[ end, %s ] step ratio %.3f, level %.2f dB\n", c.name, ratio, db);
    }
}

TEST_F(Decks, ANewStartRisesAsTheSoundBeforeFallsWithoutGoingAboveEither)
{
    // Loud tones that start at their peak (a cosine), so that a start at full
    // level beside the sound still fading out shows as a step and as a sum
    // above both. The new start meets the fade-out in one block: the device is
    // held while the player is told, and let go once the new song plays. The
    // tones are sampled half a frame off their zeros, so that silence (the
    // device held, a decoder held up) is the only sound of exact zeros.
    const double ampA = 0.9, ampB = 0.8, hzB = Hz * 4 / 3;
    auto cosine = [](double hz, double amp, double seconds) {
        Samples s(size_t(seconds * 44100) * 2);
        for (size_t i = 0; i < s.size() / 2; ++i)
            s[i * 2] = s[i * 2 + 1] =
                int16_t(std::lround(amp * 32767 * std::cos(2 * M_PI * hz * (double(i) + 0.5) / 44100)));
        return s;
    };
    const QString a = wav("a.wav", cosine(Hz, ampA, 20)), b = wav("b.wav", cosine(hzB, ampB, 20));
    struct Case {
        const char *name;
        int deck;                                    // the deck that plays a first
        std::function<void(DeckPlayer &)> act;
        int newDeck;                                 // the deck that plays after
    };
    const Case cases[] = {
        {"seek to the start", 0, [](DeckPlayer &p) { p.SeekSong(0, 0); }, 0},
        {"stop, play again", 0, [](DeckPlayer &p) { p.StopSong(0); p.PlaySong(0); }, 0},
        {"another song on the deck", 0, [&](DeckPlayer &p) { p.StopSong(0); p.StopSong(1); p.LoadSong(0, b); p.PlaySong(0); }, 0},
        {"another song while the other deck played", 1,
         [&](DeckPlayer &p) { p.StopSong(0); p.StopSong(1); p.LoadSong(0, b); p.PlaySong(0); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPlayer();
        player->LoadSong(c.deck, a);
        player->PlaySong(c.deck);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(c.deck) > 300; }, kHangMs, 1));
        player->holdOutput(0);
        ASSERT_TRUE(platform::waitUntil([&] { return player->outputHeld(); }, kHangMs, 1));
        c.act(*player);
        ASSERT_TRUE(platform::waitUntil([&] { return player->PlayerStatus(c.newDeck) == 1; }, kHangMs, 1));
        player->holdOutput(-1);
        const double at = player->positionMs(c.newDeck);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(c.newDeck) > at + 100; }, kHangMs, 1));
        // Heard up to where the device closes, mid-song: only the cross-over is looked at.

        // What was heard without its silences (the device held, the decoder
        // held up, before and after): the song before's last frames run on into
        // the fade-out; all that is left joined is the cross-over.
        const Floats raw = heardRaw();
        Floats out;
        for (size_t n = 0; n < raw.size() / 2; ++n)
            if (raw[n * 2] != 0.0f || raw[n * 2 + 1] != 0.0f)
                out.insert(out.end(), {raw[n * 2], raw[n * 2 + 1]});
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, float(ampA * 32767 / 32768) + 1e-6f) << "above the louder of the two";
        // The steepest either tone makes, and the cross-over's own slope. A
        // decoder held up on a busy machine cuts its sound short (a fade-out
        // with fewer frames than it fades over is one): its steps are no part
        // of the cross-over, so they are looked at only where none was.
        const double own = std::max(2 * M_PI * Hz * ampA, 2 * M_PI * hzB * ampB) / 44100;
        const double ratio = largestStep(out, 1, out.size() / 2) / own;
        const bool heldUp = !player->underruns(0).isEmpty() || !player->underruns(1).isEmpty();
        if (!heldUp)
            EXPECT_LT(ratio, 1.25) << "the largest step against the tones' own";
        std::printf("[ %s ] peak %.3f, step ratio %.3f%s\n", c.name, peak, ratio, heldUp ? " (held up: not judged)" : "");
    }
}
