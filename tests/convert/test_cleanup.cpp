// The clean-up of ripped tracks: crops, normalise, amplify and fades on WAV
// files made in the test, the window's marks, bad files and failed saves, and
// the clean-up inside a ripped batch.
#include "CarryFixture.h"
#include "convert/frmNormalise.h"
#include "tags/TagFixtures.h"
#include "waveeditor/WaveDocument.h"
#include "components/waveeditor/WaveFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

using namespace batchtest;

namespace {

// A stereo 44100 Hz WAV: runs of (frames, level), every sample at that level.
QByteArray levels(const std::vector<std::pair<int, int16_t>> &runs)
{
    std::vector<int16_t> samples;
    for (const auto &[frames, level] : runs)
        samples.insert(samples.end(), size_t(frames) * 2, level);
    return wavetest::wavBytes(44100, 2, samples);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CleanUp : public ::testing::Test {
protected:
    TestDir dir;
    WaveDocument player;
    QString track;

    void SetUp() override
    {
        G = ProgramValues();
        G.AppPath = dir.path();
        track = dir.file("01 Track.wav");
    }
    // Sets the six clean-up settings: normalise, amplify, fade in, fade out, crop start, crop end.
    static void settings(int n, int a, int fi, int fo, int cs, int ce)
    {
        G.flgNormalise = int16_t(n);
        G.flgAmplify = int16_t(a);
        G.flgFadeIn = int16_t(fi);
        G.flgFadeOut = int16_t(fo);
        G.flgCropStart = int16_t(cs);
        G.flgCropEnd = int16_t(ce);
    }
    // Runs the window on the track as the batch does and reads the result back.
    std::vector<int16_t> clean(frmNormalise **keep = nullptr)
    {
        auto *w = new frmNormalise(&player, track);
        platform::execModal(w);
        w->RunPostProcessing();
        WaveDocument back;
        EXPECT_TRUE(back.OpenFile(track));
        if (keep)
            *keep = w;
        else
            delete w;
        return back.samples();
    }
    static int left(const std::vector<int16_t> &s, size_t frame) { return s[2 * frame]; }
};

} // namespace

TEST_F(CleanUp, CropsSilenceAtTheSamplesTheScansFind)
{
    settings(0, 0, 0, 0, 1, 1);
    struct Case {
        const char *what;
        std::vector<std::pair<int, int16_t>> runs;
        size_t frames;        // what is left
        size_t firstSound;    // where the sound starts then
    };
    const Case cases[] = {
        // Sound found at 10200, backed off to 9800: cut to 9600. The end scan finds
        // sound at 30000 and cuts from there.
        {"silence at both ends", {{10000, 0}, {30000, 8000}, {5000, 0}}, 30000, 400},
        // Loud from the first sample: the back-off runs below 0, nothing cut at the start.
        {"loud start", {{40000, 8000}, {5000, 0}}, 39600, 0},
        // First half silent: the scan stops past the middle and cuts 200 before it.
        {"silent first half", {{25000, 0}, {20000, 8000}}, 45000 - 22600, 2400},
        // Silent from before the middle: the forward steps run past the end; no end cut.
        {"silent second half", {{20000, 8000}, {25000, 0}}, 45000, 0},
        // A level of exactly 700: silence to the scans, sound to the start's back-off,
        // which then runs below 0 and cuts nothing.
        {"level 700", {{3000, 700}, {10000, 8000}, {3000, 700}}, 12400, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fx::writeFile(track, levels(c.runs)));
        const auto s = clean();
        ASSERT_EQ(s.size() / 2, c.frames);
        if (c.firstSound > 0) {
            EXPECT_EQ(left(s, c.firstSound - 1), c.runs.front().second);
        }
        EXPECT_EQ(left(s, c.firstSound), 8000);
    }
}

TEST_F(CleanUp, NormaliseReachesNinetyEightPercentAsSoxMeasuresIt)
{
    settings(1, 0, 0, 0, 0, 0);
    std::vector<std::pair<int, int16_t>> runs{{1000, 0}, {2000, 4000}, {500, -5000}, {1000, 100}};
    ASSERT_TRUE(fx::writeFile(track, levels(runs)));
    clean();
    int rc = -1;
    const QByteArray err = [&] {
        QProcess p;
        p.start("sox", {track, "-n", "stat"});
        p.waitForFinished(30000);
        rc = p.exitCode();
        return p.readAllStandardError();
    }();
    ASSERT_EQ(rc, 0);
    // The peak is the larger of sox's two extremes (here the negative one).
    const auto hi = QRegularExpression("Maximum amplitude:\\s+(-?[0-9.]+)").match(QString::fromUtf8(err));
    const auto lo = QRegularExpression("Minimum amplitude:\\s+(-?[0-9.]+)").match(QString::fromUtf8(err));
    ASSERT_TRUE(hi.hasMatch() && lo.hasMatch()) << err.toStdString();
    EXPECT_NEAR(std::max(std::abs(hi.captured(1).toDouble()), std::abs(lo.captured(1).toDouble())), 0.98, 0.0005);

    // Amplify after it holds at full scale.
    settings(1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(fx::writeFile(track, levels(runs)));
    const auto s = clean();
    EXPECT_EQ(left(s, 3000), -32768);
    EXPECT_EQ(left(s, 1000), 32111);   // 4000 x 6.4223 = 25689, x 1.25
}

TEST_F(CleanUp, FadesFollowTheTracksOwnRate)
{
    settings(0, 0, 1, 1, 0, 0);
    G.FadeInValue = 2;
    G.FadeOutValue = 2;
    // 10.5 s: a fade of 2 s is 88200 samples, not 5 % more.
    const int total = 463050;
    ASSERT_TRUE(fx::writeFile(track, levels({{total, 10000}})));
    frmNormalise *window = nullptr;
    QImage midRun;
    // The window as it looks while it works.
    QObject::connect(&player, &WaveDocument::Progress, [&](int) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<frmNormalise *>(w) && w->isVisible() && midRun.isNull())
                midRun = w->grab().toImage();
    });
    auto s = clean(&window);
    ASSERT_EQ(s.size() / 2, size_t(total));
    EXPECT_EQ(left(s, 0), 0);
    EXPECT_EQ(left(s, 44100), 5000);
    EXPECT_EQ(left(s, 88199), 10000);
    EXPECT_EQ(left(s, 88200), 10000);
    EXPECT_EQ(left(s, total - 88201), 10000);
    EXPECT_EQ(left(s, total - 88200), 10000);
    EXPECT_EQ(left(s, total - 44100), 5000);
    EXPECT_EQ(left(s, total - 1), 0);
    if (!qEnvironmentVariableIsEmpty("WAVELORN_SHOTS"))
        midRun.save(QDir(qEnvironmentVariable("WAVELORN_SHOTS")).filePath("frmNormalise.png"));
    EXPECT_FALSE(midRun.isNull());
    for (int i : {0, 1, 2, 3})
        EXPECT_TRUE(window->imgDone[size_t(i)]->isVisibleTo(window) == (i >= 2)) << i;
    delete window;
    window = nullptr;

    // 0.6 s: both fades run over the whole track.
    ASSERT_TRUE(fx::writeFile(track, levels({{26460, 10000}})));
    s = clean();
    ASSERT_EQ(s.size() / 2, size_t(26460));
    EXPECT_EQ(left(s, 0), 0);
    EXPECT_EQ(left(s, 26459), 0);
    EXPECT_NEAR(left(s, 13230), 2500, 2);
}

TEST_F(CleanUp, MarksShowTheStepsThatAreOnAndTheirTicksWhenDone)
{
    ASSERT_TRUE(fx::writeFile(track, levels({{5000, 0}, {5000, 8000}, {5000, 0}})));
    settings(0, 0, 0, 0, 0, 1);   // crop end alone
    frmNormalise *w = nullptr;
    clean(&w);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->imgSelected[size_t(i)]->isVisibleTo(w), i == 5) << i;
        EXPECT_EQ(w->imgDone[size_t(i)]->isVisibleTo(w), i == 5) << i;
    }
    EXPECT_FALSE(w->lblNorm->isVisibleTo(w));
    EXPECT_FALSE(w->lblPeaks->isVisibleTo(w));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->size(), QSize(385, 96));
    EXPECT_TRUE(w->ran());
    // A second run of the same showing does nothing.
    const QByteArray after = fileBytes(track);
    w->RunPostProcessing();
    EXPECT_EQ(fileBytes(track), after);
    delete w;
}

TEST_F(CleanUp, ABrokenTrackOrAFailedSaveLeavesTheFileAsItWas)
{
    settings(1, 1, 1, 1, 1, 1);
    QByteArray broken = levels({{1000, 5000}});
    broken.replace(0, 4, "RIFX");
    broken[22] = 0;
    ASSERT_TRUE(fx::writeFile(track, broken));
    frmNormalise w(&player, track);
    w.RunPostProcessing();
    EXPECT_FALSE(w.saved());
    EXPECT_EQ(fileBytes(track), broken);
    EXPECT_FALSE(player.isOpen());

    // The save fails part-way (a size limit, real for root): the track stays whole.
    const QByteArray good = levels({{20000, 0}, {40000, 6000}, {20000, 0}});
    ASSERT_TRUE(fx::writeFile(track, good));
    frmNormalise w2(&player, track);
    {
        FileSizeLimit limit(good.size() / 2);
        w2.RunPostProcessing();
    }
    EXPECT_FALSE(w2.saved());
    EXPECT_EQ(fileBytes(track), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

class RippedCleanUp : public CarryBatch {};

TEST_F(RippedCleanUp, TheBatchCleansEachRippedTrackBeforeItIsEncoded)
{
    const QString temp = platform::joinPath(app, "Temp");
    QDir().mkpath(temp);
    const QString one = platform::joinPath(temp, "01 First.wav");
    ASSERT_TRUE(fx::writeFile(one, levels({{44100, 0}, {44100, 9000}, {44100, 0}})));
    G.flgCropStart = G.flgCropEnd = 1;
    WaveDocument player;
    int shown = 0;
    host.onCleanUp = [&](const QString &path) {
        frmNormalise w(&player, path);
        platform::execModal(&w);
        w.RunPostProcessing();
        ++shown;
    };
    host.setRows({one});
    host.names = QStringList{"01 First"};
    host.selected = 0;
    host.format = fmt::WAV;
    G.flgRipConvert = 1;
    G.flgConverting = -1;
    batch->cmdConvert_Click();
    EXPECT_EQ(shown, 1);
    WaveDocument back;
    ASSERT_TRUE(back.OpenFile(out + "/01 First.wav"));
    // 300 silent frames before the sound, and the sound less the 300 the end cut takes.
    EXPECT_NEAR(back.SampleCount(), 44100, 10);
}
