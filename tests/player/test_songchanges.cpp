// Every way one queue row follows or replaces another, through the window's player and
// the real decks on SDL's disk driver, faster than real time: each song is heard from
// its first sample to its last as the ffmpeg command decodes it (a song the user left
// fades out where he left it, one mixed out fades to silence on its own last frame), a
// song continuous play goes on to begins on the frame after the last one of the song
// before, and nothing clicks where one song meets the next.
//
// Each song sounds on one channel alone, the songs heard one after another taking
// the two channels in turn: where two songs sound at once (a mix, a stop's last
// milliseconds under the next song's start) each channel still carries one song, at
// a gain that moves smoothly, so every frame of it can be told and counted.
#include "PlayerFixture.h"
#include "common/Deadlines.h"
#include "components/deckplayer/DiskDecks.h"
#include "deckplayer/Deck.h"
#include "platform/Worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace disk;

namespace {

constexpr int Rate = 44100;
constexpr double Amp = 0.3;

// A sweep from hz to twice hz on one channel, the other silent, rising from silence
// over its first 10 ms and falling to it over its last: its edges are as gentle as
// the rest of it, so a cut shows as a step. No sample is 0 (a frame of silence in
// what is heard is then one put in, not the song's).
Samples sweep(double seconds, double hz, int channel)
{
    const int frames = int(seconds * Rate), edge = Rate / 100;
    Samples s(size_t(frames) * 2, 0);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / Rate;
        const double level = std::min({1.0, (i + 1.0) / edge, double(frames - i) / edge});
        const double v = Amp * level * std::sin(2 * M_PI * (hz * t + hz * t * t / (2 * seconds)));
        const long q = std::lround(v * 32767);
        s[size_t(i) * 2 + size_t(channel)] = int16_t(q != 0 ? q : (v < 0 ? -1 : 1));
    }
    return s;
}

std::vector<float> channelOf(const Floats &f, int channel)
{
    std::vector<float> out(f.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = f[i * 2 + size_t(channel)];
    return out;
}

// How one song was heard on its channel of the output.
struct Heard {
    size_t end = 0;             // output frame after the last one of it heard
    int64_t to = 0;             // the song's frames heard end here
    float lastGain = 1;         // the gain of the last of them
    // Silence put in while the song went on (the sound held between the test's
    // steps, or a decoder that fell behind): [first, after) output frames.
    std::vector<std::pair<size_t, size_t>> breaks;
};

// The steepest a gain moves from one frame to the next (a pause, stop or seek fades
// over Deck::EdgeFrames), with room for the decoder's own rounding.
constexpr float GainStep = 1.0f / Deck::EdgeFrames + 0.0015f;

// The gain a song is heard at, as far as it is known: it may move GainStep a frame.
struct Gain {
    float g = -1;   // < 0: not known (any)
    int since = 0;  // frames since it was last seen
};

// Whether o is the song's sample s at a gain near the one seen last.
bool fits(float o, float s, Gain &gain)
{
    ++gain.since;
    if (std::fabs(s) < 0.01f)
        return std::fabs(o) <= std::fabs(s) + 1e-5f;
    const float k = o / s;
    if (!(k > 0 && k <= 1.0001f) || (gain.g >= 0 && std::fabs(k - gain.g) > GainStep * float(gain.since)))
        return false;
    gain = {k, 0};
    return true;
}

// Whether the song's frames from k on are heard from output frame n on, at one
// smoothly moving gain.
bool follows(const std::vector<float> &out, size_t n, const std::vector<float> &song, int64_t k)
{
    Gain g;
    int told = 0;
    for (int64_t j = 0; j < 64 && k + j < int64_t(song.size()); ++j) {
        if (n + size_t(j) >= out.size() || !fits(out[n + size_t(j)], song[size_t(k + j)], g))
            return false;
        told += std::fabs(song[size_t(k + j)]) >= 0.01f;
    }
    return told >= 4 || k + 64 >= int64_t(song.size());
}

// Follows the song from output frame n, its frame k, as long as it is heard, through
// the silence put in while it went on.
Heard follow(const std::vector<float> &out, size_t n, const std::vector<float> &song, int64_t k)
{
    Heard h;
    Gain g;
    while (k < int64_t(song.size()) && n < out.size()) {
        if (out[n] == 0 && song[size_t(k)] != 0) {
            size_t m = n;
            while (m < out.size() && out[m] == 0)
                ++m;
            if (m < out.size() && follows(out, m, song, k)) {
                h.breaks.emplace_back(n, m);
                n = m;
                g = {};
                continue;
            }
        }
        if (!fits(out[n], song[size_t(k)], g))
            break;
        if (g.g >= 0)
            h.lastGain = g.g;
        ++n;
        ++k;
    }
    h.end = n;
    h.to = k;
    return h;
}

// The song's frame heard at gain 1 from output frame n on (64 of them alike), at or
// after frame from; -1 when none is.
int64_t heardAs(const std::vector<float> &out, size_t n, const std::vector<float> &song, int64_t from)
{
    for (int64_t j = from; n + 64 <= out.size() && j + 64 <= int64_t(song.size()); ++j) {
        size_t i = 0;
        while (i < 64 && std::fabs(out[n + i] - song[size_t(j) + i]) <= 1e-5f)
            ++i;
        if (i == 64)
            return j;
    }
    return -1;
}

enum class Fate {
    Whole,       // every frame heard
    Faded,       // every frame heard, the mix out of it ending with its last (near silence there)
    Left,        // the user went elsewhere: heard from its start, faded out (or whole)
    SoughtHalf,  // heard from its start, then from half-way to its end
};

enum class Act {
    None,
    MixButton,          // the mix button with the playing row selected (it takes the next)
    MixIntoRow,         // the mix button with another row selected
    DoubleClickRow,     // a double-click on another row while one plays
    StopThenPlayRow,    // Stop, then Play with another row selected
    RemovePlayingRow,   // the playing row removed from the queue
    KnobToHalf,         // the position knob dragged to half-way and let go
    CountsGo,           // the counts of guessed lengths held so far go on
};

// The frames of one block of the device: the test's holds of the sound stand
// whole blocks still.
constexpr size_t DeviceBlock = 2048;

} // namespace

struct SongChanges : Decks {
    RecordingHost host;
    std::unique_ptr<Player> ui;
    QList<int> playedDecks;
    QStringList playedPaths;

    void SetUp() override
    {
        Decks::SetUp();
        G = ProgramValues();
        G.AppPath = dir.path();
    }
    void TearDown() override
    {
        ui.reset();
        Decks::TearDown();
    }
    void freshWindow()
    {
        ui.reset();
        freshPlayer();
        player->setIdleCloseMs(kHangMs);
        ui = std::make_unique<Player>(&host, player.get());
        playedDecks.clear();
        playedPaths.clear();
        log.onEvent = [this](const QString &e) {
            if (e.startsWith("SongPlaying")) {
                const int deck = e.mid(12, 1).toInt();
                playedDecks << deck;
                playedPaths << player->SongPath(deck);
            }
        };
    }

    // While set, a count of a guessed length waits (as on a slow disk) until the
    // test lets it go, so that the song plays on with the guess meanwhile.
    bool countsHeld = false;
    void holdCounts(bool hold)
    {
        countsHeld = hold;
        player->holdCounts(hold);
    }
    int heldCounts() const { return countsHeld ? int(player->isCounting(0)) + int(player->isCounting(1)) : 0; }
    // What the window's handlers and the opens they started have to do, done (a
    // count the test holds waits on).
    void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            platform::waitUntil([this] { return platform::Worker::running() == heldCounts(); }, kHangMs, 1);
            QCoreApplication::processEvents();
        }
    }
    // Lets the sound go on a few device blocks at a time (a third of a second of
    // song), the window handling what they raised before the next: however fast
    // the disk driver runs and however busy the machine, the window is never later
    // than a listener's would be. False when `done` never came.
    bool stepUntil(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        settle();
        while (!done()) {
            if (clock.elapsed() > 4 * kHangMs)
                return false;
            player->holdOutput(8);
            if (!platform::waitUntil([&] { return player->outputHeld(); }, kHangMs, 1))
                return false;
            settle();
        }
        return true;
    }
};

TEST_F(SongChanges, EverySongIsHeardWholeWhicheverWayItFollowsOrReplacesAnother)
{
    // Five rows: each format in the middle of the queue, where a song is reached by
    // continuous play and has a row after it; songs of 6 s (their fade point half-way)
    // and of 20 s (9 s before their end). The long ones come last: Auto Mix's fade out
    // of a long song ends only after a short one mixed in has reached its own fade
    // point, and its mix into the next row would end the first one early.
    struct Row {
        const char *name;
        double seconds;
        double hz;
        QStringList codec;   // empty: the WAV as written
    };
    const Row rows[] = {{"a.flac", 6, 220, {"-c:a", "flac"}},
                        {"b.mp3", 6, 277, {"-c:a", "libmp3lame", "-b:a", "128k"}},
                        {"c.wav", 6, 330, {}},
                        {"d.flac", 20, 392, {"-c:a", "flac"}},
                        {"e.mp3", 20, 440, {"-c:a", "libmp3lame", "-b:a", "128k"}}};
    constexpr int RowCount = int(std::size(rows));
    // Row d as a case may take it: an MP3 without a Xing frame, whose length is FFmpeg's
    // guess from the bit rate until it is counted. A VBR file whose first frames are
    // richer than the rest is guessed short of its end (18.8 s of 20.04); an ABR one
    // whose first frames are poorer, past it (21.6 s). It is mixed out of into a song
    // as long, whose own fade point comes only after that fade has ended.
    constexpr int GuessedRow = 3;
    const Row guessed[] = {{"d-short.mp3", 20, 392, {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
                           {"d-long.mp3", 20, 392, {"-c:a", "libmp3lame", "-abr", "1", "-b:a", "64k", "-write_xing", "0"}}};
    constexpr int Variants = 1 + int(std::size(guessed));
    // Each row on either channel, and what the ffmpeg command decodes of it; the last
    // rows hold the other variants of row d.
    constexpr int Files = RowCount + Variants - 1;
    QString file[Files][2];
    std::vector<float> decoded[Files][2];
    for (int r = 0; r < Files; ++r)
        for (int c = 0; c < 2; ++c) {
            const Row &row = r < RowCount ? rows[r] : guessed[r - RowCount];
            const QString name = QString("%1-%2").arg(c ? "right" : "left", row.name);
            const QString source = wav(name + ".wav", sweep(row.seconds, row.hz, c));
            file[r][c] = row.codec.isEmpty() ? source : dir.file(name);
            if (!row.codec.isEmpty()) {
                ASSERT_TRUE(encode(source, file[r][c], row.codec)) << name.toStdString();
            }
            const Floats both = ffmpegDecode(file[r][c]);
            decoded[r][c] = channelOf(both, c);
            const std::vector<float> other = channelOf(both, 1 - c);
            ASSERT_TRUE(std::all_of(other.begin(), other.end(), [](float v) { return v == 0; })) << name.toStdString();
            ASSERT_NEAR(double(decoded[r][c].size()) / Rate, row.seconds, 0.1) << name.toStdString();
        }

    struct Case {
        const char *name;
        int autoMix;
        int startRow;
        Act act;
        int actIn;        // the act comes in the song heard so many songs in, at actAtMs of it
        int actAtMs;
        int row;          // the row the act chooses (-1: none)
        QList<int> heard; // the rows heard, in order
        QList<Fate> fates;
        QList<int> joined;  // the songs heard whose next follows on the frame after their last
        int d = 0;          // row d's variant: 0 states its length, 1 guessed short, 2 guessed long
        bool countsHeld = false;
    };
    const Fate W = Fate::Whole, L = Fate::Left, F = Fate::Faded;
    const Case cases[] = {
        {"Continuous Play", 0, 0, Act::None, 0, 0, -1, {0, 1, 2, 3, 4}, {W, W, W, W, W}, {0, 1, 2, 3}},
        {"Auto Mix", 1, 0, Act::None, 0, 0, -1, {0, 1, 2, 3, 4}, {F, F, F, F, W}, {}},
        {"Auto Mix out of a song whose length is guessed short of its end", 1, 0, Act::None, 0, 0, -1,
         {0, 1, 2, 3, 4}, {F, F, F, F, W}, {}, 1, true},
        {"Auto Mix out of a song guessed short, its count in during the fade", 1, 0, Act::CountsGo, 4, 500, -1,
         {0, 1, 2, 3, 4}, {F, F, F, F, W}, {}, 1, true},
        {"Auto Mix out of a song whose length is guessed past its end", 1, 0, Act::None, 0, 0, -1,
         {0, 1, 2, 3, 4}, {F, F, F, F, W}, {}, 2, true},
        // After a mix the song mixed into plays on deck 1, and continuous play goes on there.
        {"the mix button into the next row", 0, 0, Act::MixButton, 0, 1000, -1, {0, 1, 2, 3, 4}, {L, W, W, W, W},
         {1, 2, 3}},
        {"the mix button into the row before", 0, 2, Act::MixIntoRow, 0, 1000, 1, {2, 1, 2, 3, 4},
         {L, W, W, W, W}, {1, 2, 3}},
        {"the mix button, then a song whose length is guessed short", 0, 0, Act::MixButton, 0, 1000, -1,
         {0, 1, 2, 3, 4}, {L, W, W, W, W}, {1, 2, 3}, 1, true},
        {"a double-click on the next row", 0, 0, Act::DoubleClickRow, 0, 1000, 1, {0, 1, 2, 3, 4},
         {L, W, W, W, W}, {1, 2, 3}},
        {"Stop in a song continuous play reached, then Play", 0, 0, Act::StopThenPlayRow, 1, 1000, 2,
         {0, 1, 2, 3, 4}, {W, L, W, W, W}, {0, 2, 3}},
        {"the playing row removed", 0, 0, Act::RemovePlayingRow, 1, 1000, -1, {0, 1, 3, 4}, {W, W, W, W}, {0, 1, 2}},
        {"a knob seek to half-way", 0, 0, Act::KnobToHalf, 3, 2000, -1, {0, 1, 2, 3, 4},
         {W, W, W, Fate::SoughtHalf, W}, {0, 1, 2, 3}},
    };

    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        freshWindow();
        holdCounts(k.countsHeld);
        // The songs heard take the two channels in turn: a row heard twice is heard
        // on the same one both times.
        host.paths.clear();
        host.names.clear();
        // Where each row's file and decode are.
        auto fileOf = [&](int r) { return r == GuessedRow && k.d > 0 ? RowCount + k.d - 1 : r; };
        for (int r = 0; r < RowCount; ++r) {
            const int at = int(k.heard.indexOf(r));
            host.paths << file[fileOf(r)][at < 0 ? 0 : at % 2];
            host.names << rows[r].name;
        }
        const QStringList queued = host.paths;
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(k.autoMix);
        host.selected = k.startRow;
        ui->btnPlay_Click();
        ASSERT_TRUE(stepUntil([&] {
            return playedDecks.size() > k.actIn && player->positionMs(playedDecks[k.actIn]) >= k.actAtMs;
        }));
        switch (k.act) {
        case Act::None:
            break;
        case Act::MixButton:
            host.selected = host.posn;
            ui->btnFade_MouseUp();
            break;
        case Act::MixIntoRow:
            host.selected = k.row;
            ui->btnFade_MouseUp();
            break;
        case Act::DoubleClickRow:
            host.selected = k.row;
            ui->btnPlay_Click();
            break;
        case Act::StopThenPlayRow:
            ui->btnStopPlay_Click();
            ASSERT_TRUE(stepUntil([&] { return G.flgPlaying == 0; }));
            host.selected = k.row;
            ui->btnPlay_Click();
            break;
        case Act::RemovePlayingRow:
            // As the queue's Remove does: the row above is selected, the playing row
            // number stays.
            host.paths.removeAt(host.posn);
            host.names.removeAt(host.posn);
            host.selected = host.posn - 1;
            break;
        case Act::KnobToHalf: {
            // The seek among sound that goes on, not at a hold of the test's.
            player->holdOutput(-1);
            const int64_t at = player->framesOut();
            ASSERT_TRUE(platform::waitUntil([&] { return player->framesOut() > at + 2048; }, kHangMs, 1));
            host.cursor = {host.knobs[PlayerHost::PositionKnob] / 15, 0};
            ui->btnSliderPos_MouseDown();
            host.cursor = {100, 0};
            ui->btnSliderPos_MouseMove();
            ui->btnSliderPos_MouseUp();
            break;
        }
        case Act::CountsGo:
            holdCounts(false);
            break;
        }
        ASSERT_TRUE(stepUntil([&] {
            return playedDecks.size() > k.heard.size()
                   || (playedDecks.size() == k.heard.size() && player->PlayerStatus(0) == 0
                       && player->PlayerStatus(1) == 0 && G.flgPlaying == 0);
        })) << playedPaths.join(' ').toStdString();
        player->holdOutput(-1);
        holdCounts(false);
        QStringList expected;
        for (int r : k.heard)
            expected << queued[r];
        ASSERT_EQ(playedPaths, expected);

        // Each channel's songs, one after another.
        const Floats out = heardRaw();
        const std::array<std::vector<float>, 2> channel{channelOf(out, 0), channelOf(out, 1)};
        std::array<size_t, 2> cursor{0, 0};
        std::array<std::vector<std::pair<size_t, size_t>>, 2> breaks, seeks;
        std::array<double, 2> ownStep{0, 0};
        // The output frames of each song's first frame and after its last heard.
        std::vector<size_t> startedAt(size_t(k.heard.size())), endedAt(size_t(k.heard.size()));
        for (int i = 0; i < k.heard.size(); ++i) {
            const int r = k.heard[i], c = i % 2;
            const std::vector<float> &song = decoded[fileOf(r)][c];
            const std::vector<float> &ch = channel[size_t(c)];
            const int64_t length = int64_t(song.size());
            const std::string what = std::to_string(i) + ": " + (fileOf(r) < RowCount ? rows[r] : guessed[k.d - 1]).name;
            SCOPED_TRACE(what);
            // The song's own steepest step, its edges to silence included.
            Floats padded(2, 0.0f);
            for (float v : song)
                padded.insert(padded.end(), {v, v});
            padded.insert(padded.end(), {0.0f, 0.0f});
            ownStep[size_t(c)] = std::max(ownStep[size_t(c)], largestStep(padded, 0, padded.size() / 2, Channels::Left));

            size_t n = cursor[size_t(c)];
            while (n < ch.size() && ch[n] == 0)
                ++n;
            ASSERT_LT(n, ch.size()) << "never heard";
            // Its first frame goes out at no gain where a mix begins with it: the
            // first frame heard is then its second.
            Heard h;
            int64_t first = 0;
            for (int64_t f = 0; f < 3; ++f) {
                const Heard tried = follow(ch, n, song, f);
                if (tried.to > h.to)
                    h = tried, first = f;
            }
            int64_t from = first;
            startedAt[size_t(i)] = n - size_t(first);
            for (const auto &b : h.breaks)
                breaks[size_t(c)].push_back(b);
            if (k.fates[i] == Fate::SoughtHalf) {
                // Heard from its start to the seek; then, once the sound from where
                // it was has faded out and the sound from half-way has come up, from
                // there to its end.
                ASSERT_LT(h.to, length / 2) << "not cut by the seek";
                const size_t cut = h.end;
                size_t back = cut;
                while (back < ch.size() && ch[back] == 0)
                    ++back;
                // Past the rise, and past an MP3 decoder's first frames after a seek
                // (they lack the frames before them, which the whole decode had).
                const size_t look = back + 4096;
                from = heardAs(ch, look, song, h.to);
                ASSERT_GE(from, 0) << "the song is not heard after the seek";
                EXPECT_NEAR(double(from - int64_t(look - back)), length / 2.0, 0.05 * Rate) << "where the seek landed";
                seeks[size_t(c)].emplace_back(cut > 300 ? cut - 300 : 0, look + 64);
                h = follow(ch, look, song, from);
                for (const auto &b : h.breaks)
                    breaks[size_t(c)].push_back(b);
            }
            cursor[size_t(c)] = h.end;
            endedAt[size_t(i)] = h.end;
            std::printf("[ %s, %s ] frames %lld..%lld of %lld heard, %zu breaks, last gain %.4f\n", k.name, what.c_str(),
                        (long long)from, (long long)h.to, (long long)length, h.breaks.size(), double(h.lastGain));
            EXPECT_LE(first, 1) << "its start not heard";
            if (k.fates[i] == Fate::Left)
                EXPECT_TRUE(h.to == length || h.lastGain < 0.02f)
                    << "cut at frame " << h.to << " at gain " << h.lastGain;
            else
                EXPECT_EQ(h.to, length) << "its end not heard";
            // Its last audible frames (some 30 ms before a decoded end that holds the
            // encoder's padding) near silence, not cut off mid-fade.
            if (k.fates[i] == Fate::Faded) {
                EXPECT_LT(h.lastGain, 0.05f) << "the mix out of it did not end with it";
            }
        }
        // Continuous play: the next song's first frame right after the last one of the
        // song before, on the other channel, every frame between them counted: nothing
        // but a hold of the test's (whole device blocks from a block's start, while the
        // sound stood still) may lie between them.
        for (int i : k.joined) {
            SCOPED_TRACE("after song " + std::to_string(i));
            const size_t end = endedAt[size_t(i)], start = startedAt[size_t(i) + 1];
            ASSERT_GE(start, end) << "the next song began before the last frame of this one";
            const size_t gap = start - end;
            std::printf("[ %s ] song %d to %d: %zu frames between\n", k.name, i, i + 1, gap);
            EXPECT_TRUE(gap == 0 || (end % DeviceBlock == 0 && gap % DeviceBlock == 0))
                << gap << " frames of silence from output frame " << end;
        }
        // No click: on each channel no step is larger than its songs' own, outside the
        // silence put in by the steps; a seek's few milliseconds may carry the two
        // places of the song at once.
        for (size_t c = 0; c < 2; ++c) {
            auto inside = [&](const std::vector<std::pair<size_t, size_t>> &spans, size_t n) {
                return std::any_of(spans.begin(), spans.end(), [n](auto s) { return n + 1 >= s.first && n <= s.second; });
            };
            const double step = largestStep(out, 0, out.size() / 2, c ? Channels::Right : Channels::Left,
                                            [&](size_t n) { return inside(breaks[c], n) || inside(seeks[c], n); });
            EXPECT_LT(step, ownStep[c] * 1.05 + 0.002) << "channel " << c;
            for (const auto &s : seeks[c])
                EXPECT_LT(largestStep(out, s.first, s.second, c ? Channels::Right : Channels::Left),
                          2 * ownStep[c] * 1.05 + 0.004)
                    << "at the seek";
        }
        ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 1));
    }
}
