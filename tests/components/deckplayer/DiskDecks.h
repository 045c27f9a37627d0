#pragma once
// The player on SDL's disk driver: what would be heard goes to a file of
// float stereo frames at 44.1 kHz, about eleven times faster than real time
// (a 2048-frame buffer every four milliseconds; with no delay at all the writer
// would outrun any decoder and fill the disk with silence).
#include "common/TestDirs.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Wait.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace disk {

using Samples = std::vector<int16_t>;   // interleaved
using Floats = std::vector<float>;      // interleaved stereo

inline void writeWav(const QString &path, const Samples &s, int rate = 44100, int channels = 2)
{
    QByteArray data(reinterpret_cast<const char *>(s.data()), int(s.size() * 2));
    auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    const QByteArray wav = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) + u32(rate)
                           + u32(rate * channels * 2) + u16(channels * 2) + u16(16) + "data" + u32(data.size()) + data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

// Stereo noise with no zero sample, so silence around it is easy to tell apart.
inline Samples noise(int frames, unsigned seed)
{
    Samples s(size_t(frames) * 2);
    for (auto &v : s) {
        seed = seed * 1103515245u + 12345u;
        int x = int((seed >> 16) & 0x3fff) - 0x2000;
        v = int16_t(x == 0 ? 1 : x);
    }
    return s;
}

// A tone at `hz`, amplitude `amp` (0..1) on both channels.
inline Samples tone(double hz, double seconds, double amp = 0.5, int rate = 44100, int channels = 2)
{
    const int frames = int(seconds * rate);
    Samples s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(std::lround(amp * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

inline Floats toFloats(const Samples &s)
{
    Floats f(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        f[i] = float(s[i]) / 32768.0f;
    return f;
}

// Encodes a WAV with the ffmpeg command (an independent encoder).
inline bool encode(const QString &wav, const QString &out, const QStringList &codec)
{
    int rc = 0;
    runTool("ffmpeg", QStringList{"-y", "-v", "error", "-i", wav} + codec + QStringList{out}, &rc);
    return rc == 0 && QFile::exists(out);
}

// What the ffmpeg command decodes of a file, as float stereo at 44.1 kHz.
inline Floats ffmpegDecode(const QString &file)
{
    int rc = 0;
    const QByteArray raw = runTool("ffmpeg", {"-v", "error", "-i", file, "-f", "f32le", "-ac", "2", "-ar", "44100", "-"}, &rc);
    Floats f(size_t(raw.size()) / sizeof(float));
    std::memcpy(f.data(), raw.constData(), f.size() * sizeof(float));
    return f;
}

// Records the player's events as text, in the order they arrive.
struct EventLog {
    QStringList events;
    std::function<void(const QString &)> onEvent;

    void attach(DeckPlayer *p)
    {
        auto add = [this](const QString &e) {
            events << e;
            if (onEvent)
                onEvent(e);
        };
        QObject::connect(p, &DeckPlayer::SongPlaying, p, [add](int d) { add(QString("SongPlaying(%1)").arg(d)); });
        QObject::connect(p, &DeckPlayer::SongStopped, p, [add](int d) { add(QString("SongStopped(%1)").arg(d)); });
        QObject::connect(p, &DeckPlayer::SongDone, p, [add](int d) { add(QString("SongDone(%1)").arg(d)); });
        QObject::connect(p, &DeckPlayer::ActivePlayerChanged, p,
                         [add](int d) { add(QString("ActivePlayerChanged(%1)").arg(d)); });
        QObject::connect(p, &DeckPlayer::FadePointReached, p,
                         [add](int, int mark) { add(QString("FadePointReached(%1)").arg(mark)); });
        QObject::connect(p, &DeckPlayer::MixStarted, p, [add](int) { add("MixStarted"); });
        QObject::connect(p, &DeckPlayer::CrossFadeStarted, p, [add](int) { add("CrossFadeStarted"); });
        QObject::connect(p, &DeckPlayer::CrossFadeDone, p, [add](int) { add("CrossFadeDone"); });
    }
    int count(const QString &e) const { return int(events.count(e)); }
};

struct Decks : ::testing::Test {
    TestDir dir;
    std::unique_ptr<DeckPlayer> player;
    EventLog log;

    void SetUp() override
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(dir.file("heard.raw")));
        qputenv("SDL_DISKAUDIODELAY", "4");
        freshPlayer();
    }
    // A new player (its device writes the file afresh), at full volume.
    void freshPlayer()
    {
        player = std::make_unique<DeckPlayer>();
        player->ConfigurePlayer(0, 1, 90);
        player->ConfigurePlayer(1, 2, 90);
        player->SetPlayerVolume(0, 100);
        player->SetPlayerVolume(1, 100);
        player->AutoFader->FaderEnabled(true);
        log.events.clear();
        log.attach(player.get());
    }
    void TearDown() override
    {
        player.reset();
        qputenv("SDL_AUDIODRIVER", "dummy");
    }

    QString wav(const QString &name, const Samples &s, int rate = 44100, int channels = 2)
    {
        writeWav(dir.file(name), s, rate, channels);
        return dir.file(name);
    }

    bool waitFor(const QString &event, int timeoutMs = 20000)
    {
        return platform::waitUntil([&] { return log.events.contains(event); }, timeoutMs, 5);
    }
    // A deck's song is opened on a worker: this waits until it is in (or failed).
    bool opened(int deck)
    {
        return platform::waitUntil([&] { return !player->isOpening(deck); }, 20000, 1);
    }

    // Everything the device wrote.
    Floats heardRaw()
    {
        player->closeDevice();
        QFile f(dir.file("heard.raw"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        Floats out(size_t(raw.size()) / sizeof(float));
        std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
        // SDL writes silence while the device waits to be started; those
        // frames come before the first one the player counted.
        leading = int64_t(out.size() / 2) - player->framesOut();
        EXPECT_GE(leading, 0);
        return out;
    }
    // A deck's hold-ups, placed in the file heardRaw() read.
    std::vector<DeckPlayer::Underrun> gaps(int deck) const
    {
        std::vector<DeckPlayer::Underrun> out;
        for (auto g : player->underruns(deck)) {
            g.at += leading;
            out.push_back(g);
        }
        return out;
    }
    int64_t leading = 0;
    // What one deck played, with the silence of any decoder hold-up taken out
    // again (only where that deck played alone).
    Floats heard()
    {
        Floats out = heardRaw();
        std::vector<DeckPlayer::Underrun> all = gaps(0);
        for (const auto &g : gaps(1))
            all.push_back(g);
        std::sort(all.begin(), all.end(), [](auto &a, auto &b) { return a.at > b.at; });
        for (const auto &g : all) {
            const size_t at = size_t(g.at) * 2;
            if (at < out.size())
                out.erase(out.begin() + long(at), out.begin() + long(std::min(out.size(), at + size_t(g.frames) * 2)));
        }
        return out;
    }
};

// Paced as a sound card would be (2048 frames every 46 ms), so that "at once"
// is measured in the song's own time, and the decoder keeps well ahead.
struct RealTimeDecks : Decks {
    void SetUp() override
    {
        Decks::SetUp();
        qputenv("SDL_DISKAUDIODELAY", "46");
        freshPlayer();
    }
};

// One deck's share of the output: its song from output frame `start` on,
// silent through its hold-ups.
struct Timeline {
    const Floats &song;
    size_t start;
    std::vector<DeckPlayer::Underrun> gaps;

    // The song frame heard at output frame n; -1 when the deck was silent.
    long frameAt(size_t n) const
    {
        if (n < start)
            return -1;
        long i = long(n - start);
        for (const auto &g : gaps) {
            if (size_t(g.at) + size_t(g.frames) <= n && size_t(g.at) >= start)
                i -= g.frames;
            else if (size_t(g.at) <= n && size_t(g.at) >= start)
                return -1;
        }
        return i < long(song.size() / 2) ? i : -1;
    }
    float left(size_t n) const
    {
        const long i = frameAt(n);
        return i < 0 ? 0.0f : song[size_t(i) * 2];
    }
    // Within `margin` frames of a hold-up.
    bool nearGap(size_t from, size_t to, size_t margin) const
    {
        for (const auto &g : gaps)
            if (size_t(g.at) < to + margin && size_t(g.at) + size_t(g.frames) + margin > from)
                return true;
        return false;
    }
};

// Index (in frames) of the first frame that is not silent, from `from` on.
inline size_t firstSound(const Floats &f, size_t from = 0)
{
    for (size_t i = from * 2; i < f.size(); ++i)
        if (f[i] != 0.0f)
            return i / 2;
    return f.size() / 2;
}

// The amplitude of a tone in the left channel of [from, from + count) frames:
// a Hann-windowed Goertzel, so tones a few hertz apart do not leak.
inline double amplitude(const Floats &f, size_t from, size_t count, double hz, int rate = 44100)
{
    const double w = 2 * M_PI * hz / rate;
    double re = 0, im = 0, win = 0;
    for (size_t i = 0; i < count; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count));
        const double x = f[(from + i) * 2] * h;
        re += x * std::cos(w * double(i));
        im -= x * std::sin(w * double(i));
        win += h;
    }
    return 2 * std::hypot(re, im) / win;
}

// The mean frequency of a tone from its rising zero crossings in [from, from + count).
inline double frequencyOf(const Floats &f, size_t from, size_t count, int rate = 44100)
{
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < from + count && i < f.size() / 2; ++i)
        if (f[(i - 1) * 2] < 0 && f[i * 2] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

// The frequency of a steady tone in the left channel of [from, from + count): the
// median spacing of its rising zero crossings, each placed between its two samples.
// A hold-up of the player (a stretch of silence) or a click here and there makes a
// few odd spacings and leaves the median where the tone is; the mean of the spacings
// (frequencyOf) would count the hold-up as slower sound.
inline double toneFrequency(const Floats &f, size_t from, size_t count, int rate = 44100)
{
    std::vector<double> at;
    for (size_t i = from + 1; i < from + count && i < f.size() / 2; ++i) {
        const double a = f[(i - 1) * 2], b = f[i * 2];
        if (a < 0 && b >= 0)
            at.push_back(double(i - 1) + a / (a - b));
    }
    if (at.size() < 3)
        return 0;
    std::vector<double> spacings;
    for (size_t k = 1; k < at.size(); ++k)
        spacings.push_back(at[k] - at[k - 1]);
    const auto middle = spacings.begin() + std::ptrdiff_t(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return rate / *middle;
}

// The frame after the last one that is not silent.
inline size_t afterLastSound(const Floats &f)
{
    size_t n = f.size() / 2;
    while (n > 0 && f[(n - 1) * 2] == 0.0f && f[(n - 1) * 2 + 1] == 0.0f)
        --n;
    return n;
}

// Which channels a look at the sound takes.
enum class Channels { Both, Left, Right };

// The largest step from one frame to the next in [from, to) of the channels taken: a
// click shows as a step larger than the sound's own steepest. Steps into or out of a
// frame for which skip(n) holds are left out.
inline double largestStep(const Floats &f, size_t from, size_t to, Channels which,
                          const std::function<bool(size_t)> &skip = {})
{
    const size_t first = which == Channels::Right ? 1 : 0, end = which == Channels::Left ? 1 : 2;
    double most = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < f.size() / 2; ++i) {
        if (skip && (skip(i) || skip(i - 1)))
            continue;
        for (size_t c = first; c < end; ++c)
            most = std::max(most, double(std::fabs(f[i * 2 + c] - f[(i - 1) * 2 + c])));
    }
    return most;
}

// Frames from `at` on equal `want` exactly; the index of the first frame that
// differs, or want's length when all match.
inline size_t matchFrom(const Floats &heard, size_t at, const Floats &want)
{
    for (size_t i = 0; i < want.size(); ++i)
        if (at * 2 + i >= heard.size() || heard[at * 2 + i] != want[i])
            return i / 2;
    return want.size() / 2;
}

} // namespace disk
