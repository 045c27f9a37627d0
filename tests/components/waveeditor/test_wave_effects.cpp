// Every edit and effect of the wave document on small made-up sounds, side by
// side with sox doing the same to the same file without dither: within one
// 16-bit step. Undo and redo of a whole chain come back to the exact samples.
#include "waveeditor/WaveDocument.h"

#include "WaveFixtures.h"
#include "common/TestDirs.h"

#include <QCryptographicHash>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace wavetest;

namespace {

using Samples = std::vector<int16_t>;
constexpr int Rate = 44100;

// Both channels carry the same wave, which flips after 50 frames: frames 0-49 are 32767 and frames
// 50-99 are -32768. One period is 100 frames, or 441 Hz at 44100. The two extremes bring out
// clipping and the uneven ends of the 16-bit range.
Samples square(int frames)
{
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        s[size_t(2 * i)] = s[size_t(2 * i + 1)] = (i / 50) % 2 ? int16_t(-32768) : int16_t(32767);
    return s;
}

// Indexes 200 and 201 are the left and right samples of frame 100, so `frames` must be above 100.
// The opposite signs would show channels that were swapped or mixed together.
Samples impulse(int frames)
{
    Samples s(size_t(frames) * 2, 0);
    s[200] = 30000;
    s[201] = -30000;
    return s;
}

struct Fixture {
    const char *name;
    Samples samples;
};

std::vector<Fixture> fixtures(int frames)
{
    return {{"ramp", ramp(frames)}, {"square", square(frames)}, {"sine", sine(frames, 441, 20000)},
            {"impulse", impulse(frames)}};
}

// Hashes the raw bytes, two for one sample, so a single changed bit or a changed length gives
// another hash.
QByteArray hashOf(const Samples &s)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(s.data()), qsizetype(s.size() * 2)),
                                    QCryptographicHash::Sha1);
}

// The largest difference of two sample runs over the first `count` samples.
int largestStep(const Samples &a, const Samples &b, size_t count)
{
    // The subtraction is done in int because 32767 - (-32768) = 65535 does not fit 16 bits. Both
    // runs must hold at least `count` samples; callers check the sizes first.
    int worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Frequency of the left channel by its upward zero crossings.
double frequency(const Samples &s)
{
    int first = -1, last = -1, crossings = 0;
    // Samples are interleaved, so a step of 2 stays on the left channel, and starting at 2 leaves
    // a previous frame to compare with.
    for (size_t i = 2; i < s.size(); i += 2)
        if (s[i - 2] < 0 && s[i] >= 0) {
            if (first < 0)
                first = int(i / 2);
            last = int(i / 2);
            ++crossings;
        }
    // N crossings enclose N - 1 periods. At 1000 Hz, 11 crossings lie 441 frames apart: 10 * 44100
    // / 441 = 1000. Fewer than two crossings give 0 instead of a division by zero.
    return crossings > 1 ? double(crossings - 1) * Rate / double(last - first) : 0.0;
}

class WaveEffects : public ::testing::Test {
protected:
    TestDir dir;

    // Returns sox's result as interleaved samples. A failure gives an empty vector, since ASSERT
    // macros cannot be used in a function that returns a value; callers must compare sizes before
    // indexing.
    Samples sox(const QString &in, const QStringList &effects, const QStringList &inputs = {})
    {
        const QString out = dir.file("sox-out.wav");
        QStringList args{"-D", "-V1", in};
        args << inputs << "-b" << "16" << out << effects;
        // -m is a global option of sox, so it has to stand before the input files.
        if (!inputs.isEmpty())
            args.prepend("-m");
        QProcess p;
        p.start("sox", args);
        // waitForFinished is also false when sox could not be started, so a machine without it
        // fails here with the command line in the message.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "sox " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
            return {};
        }
        WaveDocument d;
        if (!d.OpenFile(out))
            return {};
        return d.samples();
    }
};

} // namespace

TEST_F(WaveEffects, EachEffectMatchesSox)
{
    struct Case {
        const char *name;
        std::function<bool(WaveDocument &)> ours;
        QStringList soxEffects;
    };
    const int frames = 44100;
    // The sox arguments rest on `frames` being exactly one second: a 44100s fade spans the whole
    // sound, and 250 ms is 11025 frames. Normalizing to 98 percent is 20 * log10(0.98) = -0.1755
    // dB.
    const Case cases[] = {
        {"amplify 125", [](WaveDocument &d) { return d.Amplify(125); }, {"vol", "1.25"}},
        {"amplify 75", [](WaveDocument &d) { return d.Amplify(75); }, {"vol", "0.75"}},
        {"invert", [](WaveDocument &d) { return d.Invert(); }, {"vol", "-1"}},
        {"reverse", [](WaveDocument &d) { return d.Reverse(); }, {"reverse"}},
        {"normalize 98", [](WaveDocument &d) { return d.Normalize(98); }, {"gain", "-n", "-0.1755"}},
        {"fade in", [](WaveDocument &d) { return d.Fade(0, 100); }, {"fade", "t", "44100s"}},
        {"fade out", [](WaveDocument &d) { return d.Fade(100, 0); }, {"fade", "t", "0", "44100s", "44100s"}},
        {"echo", [](WaveDocument &d) { return d.Echo(150, 30); }, {"echo", "1", "1", "150", "0.3"}},
        {"silence", [](WaveDocument &d) { return d.SilenceSelection(); }, {"vol", "0"}},
        {"insert 250 ms at 1000",
         [](WaveDocument &d) {
             d.setSelectionStart(1000);
             return d.InsertSilenceMs(250);
         },
         {"pad", "11025s@1000s"}},
    };
    for (const Fixture &f : fixtures(frames)) {
        const QString in = dir.file(QString("%1.wav").arg(f.name));
        ASSERT_TRUE(writeFile(in, wavBytes(Rate, 2, f.samples)));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(f.name) + " " + c.name);
            // A fresh document for each case keeps one effect from building on another.
            WaveDocument d;
            ASSERT_TRUE(d.OpenFile(in));
            ASSERT_TRUE(c.ours(d));
            const Samples ours = d.samples();
            const Samples theirs = sox(in, c.soxEffects);
            // sox's echo lets the tail ring on past the end; ours keeps the length.
            ASSERT_GE(theirs.size(), ours.size());
            if (QByteArrayView(c.name) != "echo") {
                EXPECT_EQ(theirs.size(), ours.size());
            }
            // Counting by our length leaves sox's longer echo tail out of the comparison.
            EXPECT_LE(largestStep(ours, theirs, ours.size()), 1);
        }
    }
}

TEST_F(WaveEffects, MixAndStretchMatchSox)
{
    const int frames = 44100;
    const QString a = dir.file("a.wav"), b = dir.file("b.wav");
    ASSERT_TRUE(writeFile(a, wavBytes(Rate, 2, sine(frames, 441, 30000))));
    ASSERT_TRUE(writeFile(b, wavBytes(Rate, 2, square(frames))));
    // Mix: half of each, as sox -m makes it.
    WaveDocument clip, d;
    ASSERT_TRUE(clip.OpenFile(b));
    // The clipboard is shared between documents: what `clip` copies here is what `d` mixes in
    // below.
    ASSERT_TRUE(clip.Copy());
    ASSERT_TRUE(d.OpenFile(a));
    ASSERT_TRUE(d.MixPaste(50, 50));
    const Samples mixed = sox(a, {}, {b});
    ASSERT_EQ(mixed.size(), d.samples().size());
    EXPECT_LE(largestStep(d.samples(), mixed, mixed.size()), 1);

    // Stretch: the length to the percent, a 1 kHz tone keeps its pitch, as sox's tempo.
    const QString tone = dir.file("tone.wav");
    ASSERT_TRUE(writeFile(tone, wavBytes(Rate, 2, sine(frames * 2, 1000, 20000))));
    // Of the tone's 88200 frames these make 44100, 105840 and 176400.
    for (int percent : {50, 120, 200}) {
        SCOPED_TRACE(percent);
        WaveDocument s;
        ASSERT_TRUE(s.OpenFile(tone));
        ASSERT_TRUE(s.Stretch(percent));
        EXPECT_EQ(s.SampleCount(), int64_t(frames) * 2 * percent / 100);
        // tempo takes a speed, the inverse of a length: 120 percent becomes 0.833333. Length and
        // pitch are compared here, not single samples.
        const Samples theirs = sox(tone, {"tempo", "-s", QString::number(100.0 / percent, 'f', 6)});
        EXPECT_NEAR(double(theirs.size()) / 2, double(s.SampleCount()), 0.01 * s.SampleCount());
        // Plain resampling to 120 percent would lower the tone to about 833 Hz, far outside the 10
        // Hz allowed.
        EXPECT_NEAR(frequency(s.samples()), 1000.0, 10.0);
        EXPECT_NEAR(frequency(theirs), 1000.0, 10.0);
    }
}

TEST_F(WaveEffects, UndoingAChainOfEveryEditGivesTheSamplesBack)
{
    const QString in = dir.file("sine.wav");
    ASSERT_TRUE(writeFile(in, wavBytes(Rate, 2, sine(30000, 441, 32000))));
    for (int64_t budget : {int64_t(256) << 20, int64_t(0)}) {   // in memory, then every range on disk
        SCOPED_TRACE(budget);
        WaveDocument d;
        d.TempFolder = dir.path();
        d.setUndoMemoryBudget(budget);
        ASSERT_TRUE(d.OpenFile(in));
        const QByteArray start = hashOf(d.samples());
        // Equal ends clear the selection and leave a position: sel(0, 0) makes an effect cover the
        // whole sound, and sel(500, 500) sets where silence goes in.
        auto sel = [&](int64_t from, int64_t to) {
            d.setSelectionStart(from);
            d.setSelectionEnd(to);
            d.setSelectionActive(to > from);
        };
        // Order matters: Paste and MixPaste use what Cut put on the clipboard. Several steps
        // cannot be reversed by arithmetic, as 32000 * 1.8 = 57600 clips, so undo has to bring
        // back stored samples. Inserting, stretching and cutting also change the length.
        const std::function<bool()> chain[] = {
            [&] { return d.Amplify(180); },
            [&] { sel(100, 5000); return d.Invert(); },
            [&] { sel(0, 0); return d.Invert(); },   // full scale -32768 turns to 32767
            [&] { sel(50, 29000); return d.Reverse(); },
            [&] { sel(10, 20); return d.SilenceSelection(); },
            [&] { sel(500, 500); return d.InsertSilenceMs(30); },
            [&] { sel(0, 9000); return d.Fade(0, 100); },
            [&] { sel(9000, 20000); return d.Fade(100, 20); },
            [&] { sel(0, 0); return d.Normalize(90); },
            [&] { sel(3, 25000); return d.Echo(150, 30); },
            [&] { sel(1000, 8000); return d.Stretch(130); },
            [&] { sel(200, 700); return d.Cut(); },
            [&] { sel(100, 100); return d.Paste(); },
            [&] { sel(2000, 2000); return d.MixPaste(50, 50); },
        };
        for (const auto &step : chain)
            ASSERT_TRUE(step());
        const QByteArray edited = hashOf(d.samples());
        int undone = 0;
        while (d.WaveUndo())
            ++undone;
        // One edit must be exactly one undo step, and moving the selection must add none.
        EXPECT_EQ(undone, int(std::size(chain)));
        EXPECT_EQ(hashOf(d.samples()), start);
        while (d.WaveRedo())
            ;
        EXPECT_EQ(hashOf(d.samples()), edited);
    }
}
