// What is heard where the sound changes on purpose: one song following another
// at its own speed and pitch, a speed or pitch moved while a song plays, pause,
// resume, stop and seek. A tone is used throughout, so a click shows as a step
// larger than the tone's own steepest one, and a dip as a 5 ms window quieter
// than the tone's level.
#include "DiskDecks.h"

#include "deckplayer/TempoPitchStage.h"

using namespace disk;

namespace {

constexpr double Hz = 441;
constexpr double Amp = 0.25;

// The steepest step of a tone at this pitch, between neighbouring frames.
double toneStep(int pitch) { return 2 * M_PI * Hz * TempoPitchStage::pitchFactor(pitch) * Amp / 44100; }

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

size_t lastSound(const Floats &f)
{
    size_t n = f.size() / 2;
    while (n > 0 && f[(n - 1) * 2] == 0.0f && f[(n - 1) * 2 + 1] == 0.0f)
        --n;
    return n;
}

Samples sine(int frames, int offset = 0)
{
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        s[size_t(i) * 2] = s[size_t(i) * 2 + 1] =
            int16_t(std::lround(Amp * 32767 * std::sin(2 * M_PI * Hz * (i + offset) / 44100)));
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
void expectSeamless(const Floats &out, size_t from, size_t to, const Gaps &gaps, int pitch, const std::string &what)
{
    const double ratio = largestStep(out, from, to, gaps) / toneStep(pitch);
    const double db = worstLevelDb(out, from, to, gaps);
    EXPECT_LT(ratio, 1.1) << "the largest step against the tone's own";
    EXPECT_LT(std::fabs(db), 1.0) << "the 5 ms level against the tone's, dB";
    std::printf("[ %s ] step ratio %.3f, level %.2f dB\n", what.c_str(), ratio, db);
}

} // namespace

TEST_F(Decks, SongChangesAtAnySpeedOrPitchGoOnWithoutAClickOrADip)
{
    // One sine cut in two mid-wave; each half at its own speed and pitch, the
    // second queued to follow the first as continuous play does.
    const int halfA = 66150 + 37, halfB = 66150;
    const QString a = wav("a.wav", sine(halfA)), b = wav("b.wav", sine(halfB, halfA));
    const Change cases[] = {{0, 0, 0, 0},   {10, 0, 10, 0}, {0, 0, 10, 0},  {10, 0, 0, 0},  {0, 10, 0, 10},
                            {0, 0, 0, 10},  {0, 10, 0, 0},  {10, 0, 20, 0}, {10, 0, 20, 5}};
    for (const Change &c : cases) {
        SCOPED_TRACE(c.name());
        freshPlayer();
        player->LoadSong(0, a);
        player->SetTempo(0, c.tempoFrom);
        player->SetPitch(0, c.pitchFrom);
        player->QueueSong(0, b, c.tempoTo, c.pitchTo);
        player->PlaySong(0);
        ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, 30000, 5))
            << log.events.join(' ').toStdString() << " status " << player->PlayerStatus(0) << " opening "
            << player->isOpening(0) << " pos " << player->positionMs(0);
        EXPECT_EQ(player->Tempo(0), c.tempoTo);
        EXPECT_EQ(player->Pitch(0), c.pitchTo);

        const Floats out = heardRaw();
        const Gaps gaps0 = gaps(0);
        size_t dry = 0;
        for (const auto &g : gaps0)
            dry += size_t(g.frames);
        const size_t first = firstSound(out), last = lastSound(out);
        // Each half lasts what its speed makes of it: nothing lost or heard twice at the join.
        const double want = halfA / TempoPitchStage::tempoFactor(c.tempoFrom) + halfB / TempoPitchStage::tempoFactor(c.tempoTo);
        EXPECT_NEAR(double(last - first - dry), want, 0.02 * 44100) << "frames heard";
        // The stretcher's own start and end (into silence) are left out.
        expectSeamless(out, first + 2205, last - 4410, gaps0, c.higherPitch(), "join " + c.name());
    }
}

TEST_F(RealTimeDecks, SpeedAndPitchChangesGoOnWithoutAClickOrADip)
{
    // To and from 0 each way, and from one speed to another.
    const Change cases[] = {{0, 0, 10, 0}, {10, 0, 0, 0}, {0, 0, -10, 0}, {-10, 0, 0, 0}, {0, 0, 0, 10},
                          {0, 10, 0, 0}, {0, 0, 0, -10}, {0, -10, 0, 0}, {4, 0, 2, 0},  {10, 10, 0, 0}};
    const QString song = wav("tone.wav", sine(20 * 44100));
    for (const Change &c : cases) {
        SCOPED_TRACE(c.name());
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
        expectSeamless(out, firstSound(out) + 2205, lastSound(out) - 882, gaps(0), c.higherPitch(), "change " + c.name());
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
