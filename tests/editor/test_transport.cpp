// The editor's transport on SDL's disk driver: what is heard is compared with
// the document; the marks, the lamp, the running time and the master volume.
#include "EditorFixture.h"
#include "components/waveeditor/WaveFixtures.h"
#include "mixer/MasterMixer.h"
#include "editor/EditorSlider.h"
#include "waveeditor/WaveView.h"
#include "widgets/PictureButton.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <cmath>

namespace {

using Samples = std::vector<int16_t>;

// Stereo frames that are never silent, so what was heard reads without the
// silence a device plays while it waits.
Samples loud(int frames)
{
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[size_t(2 * i)] = int16_t(1000 + i % 20000);
        s[size_t(2 * i + 1)] = int16_t(-1000 - i % 7000);
    }
    return s;
}

} // namespace

struct TransportTest : EditorTest {
    frmDialog2 *e = nullptr;
    WaveDocument *d = nullptr;
    QString heard;
    Samples doc;

    void SetUp() override
    {
        EditorTest::SetUp();
        heard = media.file("heard.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(heard));
        qputenv("SDL_DISKAUDIODELAY", "0");
        e = open();
        d = e->NCTWavPlayer1;
        d->PlayVolume = 65535;   // heard as it stands
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    void load(const Samples &s)
    {
        doc = s;
        const QString path = media.file("doc.wav");
        ASSERT_TRUE(wavetest::writeFile(path, wavetest::wavBytes(44100, 2, s)));
        ASSERT_TRUE(d->OpenFile(path));
        e->RefreshStatus();
    }
    // The frames written to the device, without its silent frames.
    Samples heardFrames() const
    {
        const QByteArray raw = wavetest::readFile(heard);
        Samples out;
        const auto *p = reinterpret_cast<const int16_t *>(raw.constData());
        for (qsizetype i = 0; i + 1 < raw.size() / 2; i += 2)
            if (p[i] != 0 || p[i + 1] != 0)
                out.insert(out.end(), {p[i], p[i + 1]});
        return out;
    }
    int lamp() const { return e->LED->property("lampState").toInt(); }
};

TEST_F(TransportTest, ASelectionPlaysRoundUntilStop)
{
    load(loud(30000));
    d->setSelectionStart(5000);
    d->setSelectionEnd(9000);
    d->setSelectionActive(true);
    QSignalSpy done(d, &WaveDocument::WavePlaybackDone);
    e->cmdPlay_MouseUp();
    EXPECT_EQ(lamp(), 1);
    EXPECT_TRUE(e->tmrPlayTime->isActive());
    // Played round without a pause: the document itself starts the selection again.
    ASSERT_TRUE(platform::waitUntil([&] { return heardFrames().size() >= 4000 * 2 * 3; }, 20000));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(lamp(), 1);
    e->cmdStop_MouseUp();
    EXPECT_EQ(lamp(), 0);
    EXPECT_FALSE(e->tmrPlayTime->isActive());
    EXPECT_EQ(d->playState(), WaveDocument::PlayState::Stopped);
    const Samples sel(doc.begin() + 5000 * 2, doc.begin() + 9000 * 2);
    const Samples got = heardFrames();
    // Whole turns of the selection, the last one perhaps cut by the stop.
    ASSERT_GE(got.size(), sel.size() * 2);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], sel[i % sel.size()]) << i;
}

TEST_F(TransportTest, PauseAndResumeLeaveNoGapOrRepeatAndEditsStopPlayback)
{
    qputenv("SDL_DISKAUDIODELAY", "10");
    load(loud(44100));
    QSignalSpy done(d, &WaveDocument::WavePlaybackDone);
    // Nothing happens on an empty document.
    e->Toolbar1_ButtonClick("New");
    e->cmdPlay_MouseUp();
    EXPECT_EQ(lamp(), 0);
    EXPECT_FALSE(e->tmrPlayTime->isActive());
    load(loud(44100));

    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 4096; }, 10000));
    e->cmdPause_Click();
    EXPECT_EQ(lamp(), 2);
    EXPECT_EQ(e->flgPaused, -1);
    const int64_t at = d->CurrentPosition();
    platform::waitUntil([] { return false; }, 100);
    EXPECT_EQ(d->CurrentPosition(), at);
    e->cmdPlay_MouseUp();   // resumes
    EXPECT_EQ(lamp(), 1);
    ASSERT_TRUE(platform::waitUntil([&] { return done.count() == 1; }, 20000));
    EXPECT_EQ(lamp(), 0);
    EXPECT_EQ(heardFrames(), doc);

    // An edit while playing stops it first; what plays afterwards is the new sound.
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 0; }, 10000));
    e->SlAmpDec->setSliderValue("50");
    e->Toolbar1_ButtonClick("Amplify-");
    EXPECT_EQ(d->playState(), WaveDocument::PlayState::Stopped);
    EXPECT_EQ(e->flgPaused, 0);
    qputenv("SDL_DISKAUDIODELAY", "0");
    e->cmdStop_MouseUp();
    e->cmdToStart_MouseUp();
    QFile::remove(heard);
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return done.count() == 2; }, 20000));
    EXPECT_EQ(heardFrames(), d->samples());
}

TEST_F(TransportTest, MarksTakenWhileListeningSelectTheirRange)
{
    qputenv("SDL_DISKAUDIODELAY", "10");
    load(loud(200000));
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 10000; }, 10000));
    e->cmdPunchInOut_Click();
    const int64_t start = e->PunchStart;
    EXPECT_EQ(e->lblStart->text(), QString::number(start));
    EXPECT_TRUE(e->lblEnd->text().isEmpty());
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > start + 10000; }, 10000));
    e->cmdPunchInOut_Click();
    const int64_t end = e->PunchEnd;
    EXPECT_GT(end, start);
    EXPECT_EQ(e->lblEnd->text(), QString::number(end));
    EXPECT_FALSE(e->imgStopPlayToSelect->isHidden());
    // Select is enabled by the stop, not by the mark.
    EXPECT_FALSE(e->cmdSelect->isEnabled());
    e->cmdStop_MouseUp();
    EXPECT_TRUE(e->cmdSelect->isEnabled());
    EXPECT_TRUE(e->imgStopPlayToSelect->isHidden());
    e->cmdSelect_Click();
    EXPECT_TRUE(d->SelectionActive());
    EXPECT_EQ(d->SelectionStart(), start);
    EXPECT_EQ(d->SelectionEnd(), end);

    // A third press starts again: the end is gone and Select is off.
    e->cmdPunchInOut_Click();
    EXPECT_TRUE(e->lblEnd->text().isEmpty());
    EXPECT_FALSE(e->cmdSelect->isEnabled());
    EXPECT_EQ(e->PunchEnd, 0);
    // An end taken before the start still selects the range between them.
    e->PunchStart = 150000;
    e->flgPunchOpen = 1;
    e->cmdToStart_MouseUp();
    EXPECT_FALSE(d->SelectionActive());
    EXPECT_EQ(d->SelectionStart(), 0);
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 1000; }, 10000));
    e->cmdPunchInOut_Click();
    e->cmdStop_MouseUp();
    e->cmdSelect_Click();
    EXPECT_EQ(d->SelectionStart(), e->PunchEnd);
    EXPECT_EQ(d->SelectionEnd(), 150000);
}

TEST_F(TransportTest, RunningTimeVolumeAndGain)
{
    // 75.9 s into a document shows 01:15.
    qputenv("SDL_DISKAUDIODELAY", "200");
    ASSERT_TRUE(d->NewDocument(44100, 1));
    ASSERT_TRUE(d->InsertSilenceMs(80000));
    d->setSelectionActive(false);
    d->setSelectionStart(int64_t(75900) * 44100 / 1000);
    ASSERT_TRUE(d->StartPlayback());
    d->PausePlayback();
    e->tmrPlayTime_Timer();
    EXPECT_EQ(e->lblPosn->text(), "01:15");
    e->cmdStop_MouseUp();

    // The volume slider sets the master volume through the mixer; the mixer's
    // news of the master control are kept, others ignored.
    e->Volume->setSliderValue("30");
    int c = 0, ch = 0;
    EXPECT_EQ(e->Mixer->GetMasterVolume(c, ch, 0), 30);
    e->Mixer_MixerChanged(0, 0, "LineVolume", 7, 8, 1, 40);
    EXPECT_EQ(e->MasterVolumeInfo[0], c);
    e->Mixer_MixerChanged(0, 0, "Main MasterVolume", 7, 8, 1, 40);
    EXPECT_EQ(e->MasterVolumeInfo, (std::array<int, 3>{7, 8, 40}));

    // Gain and AGC reach the document and raise its event.
    QSignalSpy gain(d, &WaveDocument::GainChanged);
    e->Gain->setSliderValue("20");
    EXPECT_DOUBLE_EQ(d->RecordGain, 20 * 655.35);
    EXPECT_EQ(e->VUGain->value(), 20);
    e->Check6->setChecked(false);
    EXPECT_FALSE(d->AutoGainControl);
    EXPECT_EQ(gain.count(), 2);
    e->ResetStatus();
    EXPECT_FALSE(e->Check6->isChecked());
}

// Pictures for a look (WAVELORN_SHOTS names a folder for them): a selection
// looping with its marks, the busy panel with its clock, the status bar filled.
TEST_F(TransportTest, PicturesOfTheEditorAtWork)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    auto shot = [&](const char *name) {
        if (!folder.isEmpty())
            e->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
    };
    qputenv("SDL_DISKAUDIODELAY", "40");
    Samples s = wavetest::sine(44100 * 8, 220, 14000);
    for (size_t i = 0; i < s.size(); i += 2)
        s[i] = int16_t(s[i] * (0.4 + 0.6 * std::fabs(std::sin(double(i) / 90000.0))));
    load(s);
    ED.OutputFile = media.file("Morning Song.mp3");
    e->show();
    e->RefreshStatus();
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 44100; }, 20000));
    e->cmdPunchInOut_Click();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > 44100 * 3; }, 20000));
    e->cmdPunchInOut_Click();
    e->cmdStop_MouseUp();
    e->cmdSelect_Click();
    e->RefreshStatus();
    e->cmdPlay_MouseUp();
    ASSERT_TRUE(platform::waitUntil([&] { return d->CurrentPosition() > e->PunchStart + 30000; }, 20000));
    e->tmrPlayTime_Timer();
    QTest::qWait(100);
    EXPECT_EQ(lamp(), 1);
    shot("editor-looping");
    e->cmdStop_MouseUp();

    e->showBusy("Creating image");
    for (int i = 0; i < 100; ++i)
        e->tmrImgLoad_Timer();
    EXPECT_EQ(e->lblTime->text(), "00:12");
    shot("editor-busy");
    e->hideBusy();

    e->mnuSelectAll->trigger();
    e->Toolbar1_ButtonClick("FadeIn");
    d->setSelectionStart(44100);
    d->setSelectionEnd(44100 * 5);
    e->RefreshStatus();
    EXPECT_EQ(e->StatusPanels[4]->text(), "Time:00:08");
    shot("editor-status");
}
