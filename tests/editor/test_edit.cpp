// The editing commands through the toolbar and the menus, one at a time, with
// undo and redo; the status bar, the progress bar and the busy clock.
#include "EditorFixture.h"
#include "components/waveeditor/WaveFixtures.h"
#include "editor/EditorSlider.h"
#include "waveeditor/WaveView.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QCryptographicHash>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <cmath>

namespace {

using Samples = std::vector<int16_t>;

// Raw sample bytes are hashed, two per sample, so two long documents can be compared by a short
// digest instead of by keeping a second copy of the samples.
QByteArray hashOf(const Samples &s)
{
    // The view only points at the vector's memory and copies nothing; the length is in bytes,
    // hence the doubling of the sample count.
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(s.data()), qsizetype(s.size() * 2)),
                                    QCryptographicHash::Sha1);
}

// Rounds to the nearest whole value, halves away from zero, and then saturates. The order matters:
// 32767 * 1.25 is 40958.75, rounds to 40959 and is held at 32767, where a bare cast to 16 bits
// could not represent it.
int16_t clip(double v) { return int16_t(std::clamp<long>(std::lround(v), -32768, 32767)); }

// Left: a sine of amplitude 20000; right: a full-scale square reaching -32768.
Samples fixture(int frames)
{
    // Samples are interleaved, left then right, so frame i sits at indexes 2i and 2i + 1. Every
    // index computed from a frame number in these tests relies on this.
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // 441 Hz at 44100 frames a second gives a period of exactly 100 frames.
        s[size_t(2 * i)] = int16_t(std::lround(20000 * std::sin(2 * M_PI * 441 * i / 44100.0)));
        // The square flips every 50 frames: frames 0 to 49 are 32767, 50 to 99 are -32768. Both
        // extremes are there so that amplifying has to clip and inverting meets the one value with
        // no positive counterpart.
        s[size_t(2 * i + 1)] = (i / 50) % 2 ? int16_t(-32768) : int16_t(32767);
    }
    return s;
}

// Answers the next input box with a text, or cancels it.
std::function<int(QDialog *)> answer(const QString &text, bool ok = true)
{
    // The text and the flag are captured by value because the answer is run later, when the box
    // opens, long after this function has returned. The dialog must be an input box, since the
    // cast gives null for any other kind and is used at once.
    return [text, ok](QDialog *d) {
        qobject_cast<QInputDialog *>(d)->setTextValue(text);
        return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

} // namespace

// Each test starts with an open window and a loaded stereo document of 4410 frames, a tenth of a
// second. The window and its document are reached through e and d, and original keeps the samples
// loaded last, which is what the expected results are computed from.
struct EditTest : EditorTest {
    frmDialog2 *e = nullptr;
    WaveDocument *d = nullptr;
    Samples original;

    void SetUp() override
    {
        EditorTest::SetUp();
        e = open();
        d = e->NCTWavPlayer1;
        load(fixture(4410));
    }
    // Writes the samples to a WAV and opens it in the document, replacing what was there. A failed
    // ASSERT in here leaves only this helper, not the test that called it.
    void load(const Samples &s)
    {
        original = s;
        const QString path = media.file("doc.wav");
        ASSERT_TRUE(wavetest::writeFile(path, wavetest::wavBytes(44100, 2, s)));
        ASSERT_TRUE(d->OpenFile(path));
        // The file was opened on the document directly, not by a command of the window, so the
        // status panels are brought up to date by hand.
        e->RefreshStatus();
    }
    // The end is exclusive: 1000 to 3000 covers 2000 frames. With equal ends the selection is set
    // inactive and only a position remains, which is how the tests place a cursor.
    void select(int64_t from, int64_t to)
    {
        d->setSelectionStart(from);
        d->setSelectionEnd(to);
        d->setSelectionActive(to > from);
    }
    // The window is at rest only when both signs of work are gone: the effect's name has given way
    // to the plain label, and the pointer is an arrow again.
    bool idleLook() const
    {
        return e->lblProgress->text() == "Progress" && e->cursor().shape() == Qt::ArrowCursor;
    }
};

TEST_F(EditTest, ToolbarEffectsActOnTheSelectionWithTheSlidersValues)
{
    struct Case {
        const char *key;
        std::function<void(frmDialog2 *)> sliders;
        // The frame is counted from the start of the range, not of the document, and count is the
        // length of the range; only the fades need them.
        std::function<int16_t(int16_t v, int64_t frame, int64_t count)> expect;   // per sample of the range
        const char *label;
    };
    const int64_t from = 1000, to = 3000, n = to - from;
    // The fades divide by count - 1, so the last frame reaches the end level exactly: with 2000
    // frames, frame 1999 gives 1999 / 1999. An entry without a label skips the check of the
    // progress text.
    const Case cases[] = {
        {"Amplify+", [](frmDialog2 *w) { w->SlAmpInc->setSliderValue("25"); },
         [](int16_t v, int64_t, int64_t) { return clip(v * 1.25); }, "Amplify Increase..."},
        {"Amplify+", [](frmDialog2 *w) { w->SlAmpInc->setSliderValue("100"); },
         [](int16_t v, int64_t, int64_t) { return clip(v * 2.0); }, "Amplify Increase..."},
        {"Amplify-", [](frmDialog2 *w) { w->SlAmpDec->setSliderValue("25"); },
         [](int16_t v, int64_t, int64_t) { return clip(v * 0.75); }, "Amplify Decrease..."},
        {"Amplify-", [](frmDialog2 *w) { w->SlAmpDec->setSliderValue("100"); },
         [](int16_t, int64_t, int64_t) { return int16_t(0); }, "Amplify Decrease..."},
        {"Null", nullptr, [](int16_t, int64_t, int64_t) { return int16_t(0); }, nullptr},
        {"Invert", nullptr, [](int16_t v, int64_t, int64_t) { return v == -32768 ? int16_t(32767) : int16_t(-v); },
         nullptr},
        {"FadeIn",
         [](frmDialog2 *w) {
             // From 20 to 80 percent: the first frame is multiplied by 0.2 and the last by 0.2 +
             // 0.6 = 0.8.
             w->SlFadeStart->setSliderValue("20");
             w->slFadeEnd->setSliderValue("80");
         },
         [](int16_t v, int64_t f, int64_t c) { return clip(v * (0.2 + 0.6 * double(f) / double(c - 1))); }, "Fade In..."},
        {"FadeOut",
         [](frmDialog2 *w) {
             // The same two sliders serve the fade out in the other direction: with 0 and 100 the
             // factor falls from 1.0 at the first frame to 0.0 at the last.
             w->SlFadeStart->setSliderValue("0");
             w->slFadeEnd->setSliderValue("100");
         },
         [](int16_t v, int64_t f, int64_t c) { return clip(v * (1.0 - double(f) / double(c - 1))); }, "Fade Out..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh document for each case, so that one effect does not work on the result of the
        // one before.
        load(fixture(4410));
        if (c.sliders)
            c.sliders(e);
        select(from, to);
        QStringList labels;
        // The label has to be read while the effect runs, since it is back to its resting text
        // once the command returns.
        auto conn = QObject::connect(d, &WaveDocument::Progress, [&] { labels << e->lblProgress->text(); });
        e->Toolbar1_ButtonClick(c.key);
        // The list lives for one pass of the loop and the lambda holds it by reference, so the
        // connection must end here or the next case would write to a dead list.
        QObject::disconnect(conn);
        if (c.label) {
            EXPECT_TRUE(labels.contains(c.label)) << labels.join(',').toStdString();
        }
        EXPECT_TRUE(idleLook());
        const Samples now = d->samples();
        ASSERT_EQ(now.size(), original.size());
        // Starting from the whole original and changing only the range makes the comparison also
        // prove that nothing outside the selection was touched.
        Samples want = original;
        for (int64_t f = from; f < to; ++f)
            for (int ch = 0; ch < 2; ++ch)
                want[size_t(f * 2 + ch)] = c.expect(original[size_t(f * 2 + ch)], f - from, n);
        EXPECT_EQ(now, want);
    }

    // Reverse turns the range round; Normalize brings its peak to the percent.
    load(fixture(4410));
    select(from, to);
    e->Toolbar1_ButtonClick("Reverse");
    // The first frame of the range must now be the old last one, frame 2999. Whole frames are
    // compared, so left and right must not have changed places.
    EXPECT_EQ(d->samples(from, 1), Samples(original.begin() + (to - 1) * 2, original.begin() + to * 2));
    EXPECT_EQ(d->samples(0, from), Samples(original.begin(), original.begin() + from * 2));
    load(Samples(200, 1000));
    e->SlNormalize->setSliderValue("98");
    e->Toolbar1_ButtonClick("Normalize");
    // The peak of 1000 is raised to 98 percent of full scale: 0.98 * 32767 = 32111.66, rounded to
    // 32112.
    EXPECT_EQ(d->samples(0, 1), Samples(2, clip(0.98 * 32767)));
}

TEST_F(EditTest, ClipCommandsSilenceAndStretchChangeTheLength)
{
    // Cut and Paste back where it was gives the original; Mix halves both.
    select(1000, 2000);
    e->Toolbar1_ButtonClick("Cut");
    EXPECT_EQ(d->SampleCount(), 3410);
    EXPECT_EQ(e->StatusPanels[1]->text(), "nSamples: 3410");
    // The cursor goes back to where the cut began; pasted anywhere else, the samples could not
    // equal the original.
    d->setSelectionStart(1000);
    e->Toolbar1_ButtonClick("Paste");
    EXPECT_EQ(d->samples(), original);
    select(0, 100);
    e->mnuCopy->trigger();
    select(0, 0);
    d->setSelectionStart(200);
    e->mnuMix->trigger();
    EXPECT_EQ(d->SampleCount(), 4410);
    // Reading starts at frame 200, which is index 400 in the original, and 200 samples are the 100
    // copied frames. Each result is half of the old sample plus half of the copied one.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(d->samples(200)[size_t(i)], clip(original[size_t(400 + i)] * 0.5 + original[size_t(i)] * 0.5)) << i;

    // Insert silence: the answer in ms, rounded halves to even; nothing for a
    // cancel, a negative or no number; too much is refused with a message.
    struct Silence {
        QString answer;
        bool ok;
        int64_t frames;
    };
    // At 44100 frames a second 2.5 ms becomes 2 ms, or 88.2 and so 88 frames, while 3.5 ms becomes
    // 4 ms, or 176.4 and so 176.
    const Silence silences[] = {{"250", true, 11025}, {"2.5", true, 88},  {"3.5", true, 176}, {"500", false, 0},
                                {"-5", true, 0},      {"abc", true, 0},   {"", true, 0},      {"1e12", true, 0}};
    for (const Silence &s : silences) {
        SCOPED_TRACE(s.answer.toStdString());
        load(fixture(4410));
        messages.clear();
        d->setSelectionStart(10);
        script.push_back(answer(s.answer, s.ok));
        e->Toolbar1_ButtonClick("InsSilence");
        EXPECT_EQ(d->SampleCount(), 4410 + s.frames);
        // Where nothing was inserted, zero frames are read and compared with an empty list, so the
        // same line serves the refused answers.
        EXPECT_EQ(d->samples(10, s.frames), Samples(size_t(s.frames) * 2, 0));
        EXPECT_EQ(messages.size(), s.answer == "1e12" ? 1 : 0);
        EXPECT_TRUE(idleLook());
    }

    // Stretch makes the range the percent of its length.
    load(fixture(44100));
    e->SlStretch->setSliderValue("150");
    e->Toolbar1_ButtonClick("Stretch");
    // 44100 frames at 150 percent are 66150.
    EXPECT_EQ(d->SampleCount(), 66150);
}

TEST_F(EditTest, EchoMovesAStartAtTheVeryBeginningOnlyInsideTheSelection)
{
    // An impulse at frame 100; delay 50 ms is 2205 frames, so the threshold is 10500.
    Samples s(size_t(20000) * 2, 0);
    // Indexes 200 and 201 are the two channels of frame 100.
    s[200] = s[201] = 10000;
    e->SlEchoDelay->setSliderValue("50");
    e->SlEchoAmp->setSliderValue("30");
    struct Case {
        int64_t from, to;
        bool echoed;   // the impulse comes back at 2305
    };
    // From 0 to the end: the call starts at 10500, past the impulse. From 2: as
    // selected. From 0 to 5000, before the threshold: the start stays.
    for (const Case c : {Case{0, 20000, false}, Case{2, 20000, true}, Case{0, 5000, true}}) {
        // Both ends go into one number for the trace; the ends stay below 100000, so they do not
        // run together: 2 and 20000 show as 220000.
        SCOPED_TRACE(c.from * 100000 + c.to);
        load(s);
        select(c.from, c.to);
        e->Toolbar1_ButtonClick("Echo");
        // The echo is due at 100 + 2205 = 2305, with 30 percent of 10000, which is 3000.
        EXPECT_EQ(d->samples(2305, 1)[0], c.echoed ? 3000 : 0);
        // Even where the effect began further on, the selection the user sees must be as it was.
        EXPECT_EQ(d->SelectionStart(), c.from);
        EXPECT_EQ(d->SelectionEnd(), c.to);
    }
}

TEST_F(EditTest, UndoingEveryEditGivesTheOriginalAndRedoingTheEditedSamples)
{
    load(fixture(8820));
    const QByteArray start = hashOf(d->samples());
    // Only the InsSilence step of the chain asks for a text, so one answer is enough.
    script.push_back(answer("20"));
    // A pair of equal numbers is a cursor, any other a range. The order counts: Paste and Mix need
    // something copied or cut before them.
    const std::pair<const char *, std::pair<int64_t, int64_t>> chain[] = {
        {"Amplify+", {0, 0}},  {"Amplify-", {100, 900}}, {"Null", {50, 60}},   {"InsSilence", {30, 30}},
        {"FadeIn", {0, 4000}}, {"FadeOut", {4000, 8000}}, {"Invert", {10, 7000}}, {"Normalize", {0, 0}},
        {"Reverse", {5, 6000}}, {"Echo", {2, 8000}},     {"Stretch", {100, 4000}}, {"Copy", {0, 500}},
        {"Cut", {600, 900}},   {"Paste", {700, 700}},    {"Mix", {3000, 3000}},
    };
    int steps = 0;
    for (const auto &[key, range] : chain) {
        select(range.first, range.second);
        if (range.first == range.second)
            d->setSelectionStart(range.first);
        e->Toolbar1_ButtonClick(key);
        // Copy changes no samples and leaves nothing to undo, so the 15 commands make 14 steps.
        // The view compares the text, not the pointers.
        steps += QByteArrayView(key) != "Copy";
    }
    const QByteArray edited = hashOf(d->samples());
    // If the chain had changed nothing, the comparisons after the undos and redos would pass
    // without proving anything.
    ASSERT_NE(edited, start);
    int undone = 0;
    while (d->WaveCanUndo()) {
        e->Toolbar1_ButtonClick("Undo");
        ++undone;
    }
    // One undo for each edit: a command that left two steps, or none, shows here even if the
    // samples come out right.
    EXPECT_EQ(undone, steps);
    EXPECT_EQ(hashOf(d->samples()), start);
    // With nothing left, Undo still refreshes and changes nothing.
    e->mnuUndo->trigger();
    EXPECT_TRUE(idleLook());
    while (d->WaveCanRedo())
        e->mnuRedo->trigger();
    EXPECT_EQ(hashOf(d->samples()), edited);
}

TEST_F(EditTest, OneCommandAtATime)
{
    // Long enough for progress events in the middle of an effect.
    load(fixture(700000));
    // Progress comes many times; the flag lets the checks run once, at the first event below 100,
    // while the effect is still at work.
    bool checked = false;
    QObject::connect(d, &WaveDocument::Progress, e, [&](int p) {
        if (checked || p >= 100)
            return;
        checked = true;
        EXPECT_TRUE(e->commandRunning());
        EXPECT_FALSE(e->Toolbar1->findChild<QAction *>("tbReverse")->isEnabled());
        EXPECT_FALSE(e->mnuUndo->isEnabled());
        EXPECT_FALSE(e->mnuOpen->isEnabled());
        EXPECT_TRUE(e->cmdStop->isEnabled());
        // Play is refused by the document while it works: the lamp stays off.
        e->cmdPlay_MouseUp();
        EXPECT_EQ(e->LED->property("lampState").toInt(), 0);
        e->cmdStop_MouseUp();
        // A second command from the yield is refused.
        e->Toolbar1_ButtonClick("Reverse");
        // These are called directly and not through the disabled menu actions, so it is the
        // commands themselves that have to refuse.
        e->UndoEdit();
        e->InsertSilence();
        e->mnuSelectAll_Click();
        // Select All would have made a selection active, so its absence shows that the call was
        // refused.
        EXPECT_FALSE(d->SelectionActive());
    });
    e->SlAmpInc->setSliderValue("25");
    e->Toolbar1_ButtonClick("Amplify+");
    // Without this the test would pass if no progress event had ever arrived in the middle.
    ASSERT_TRUE(checked);
    // The silence command opens an input box when it runs; no box means it was turned away before
    // asking.
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_FALSE(e->commandRunning());
    EXPECT_TRUE(e->mnuUndo->isEnabled());
    EXPECT_EQ(d->samples(0, 3)[0], clip(original[0] * 1.25));
    // The last frame is checked too, so the effect went on to the end after the interruption. Its
    // right sample is -32768, which stays there when amplified.
    EXPECT_EQ(d->samples(699999, 1)[1], clip(original[699999 * 2 + 1] * 1.25));
    e->UndoEdit();
    // A single undo empties the history, so none of the refused commands left a step behind.
    EXPECT_FALSE(d->WaveCanUndo());
    EXPECT_EQ(d->samples(), original);
}

TEST_F(EditTest, BadInputChangesNothing)
{
    // Edits on an empty document and on a closed one do nothing and refresh.
    e->NewFile();
    // InsSilence is left out of the list, because it asks for a length and can add frames to an
    // empty document.
    for (const char *key : {"Cut", "Copy", "Paste", "Mix", "Amplify+", "Null", "FadeIn", "Invert", "Normalize",
                            "Reverse", "Echo", "Stretch", "Undo", "Redo", "ZoomIn", "ZoomOut", "Full"}) {
        SCOPED_TRACE(key);
        e->Toolbar1_ButtonClick(key);
        EXPECT_EQ(d->SampleCount(), 0);
        EXPECT_EQ(e->StatusPanels[1]->text(), "nSamples: 0");
        EXPECT_EQ(e->StatusPanels[4]->text(), "Time:00:00");
    }
    e->CloseFile();
    e->Toolbar1_ButtonClick("Amplify+");
    EXPECT_FALSE(d->isOpen());

    // An out-of-range selection is held to the document.
    load(fixture(1000));
    select(900, 5000);
    e->Toolbar1_ButtonClick("Null");
    // Of the 4100 frames asked for only 900 to 999 exist, 100 frames or 200 samples.
    EXPECT_EQ(d->samples(900, 100), Samples(200, 0));
    EXPECT_EQ(d->samples(0, 900), Samples(original.begin(), original.begin() + 1800));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(EditTest, SelectAllAndTheZooms)
{
    select(5, 6);
    e->mnuSelectAll->trigger();
    EXPECT_TRUE(d->SelectionActive());
    EXPECT_EQ(d->SelectionStart(), 0);
    EXPECT_EQ(d->SelectionEnd(), 4410);
    EXPECT_EQ(d->SilenceLevel, 1);
    EXPECT_EQ(d->SilenceLength, 6);
    EXPECT_EQ(e->StatusPanels[3]->text(), "EndPos: 0");   // not refreshed

    WaveView *v = e->waveView;
    select(1000, 2000);
    e->mnuZoomIn->trigger();
    // With an active selection, zooming in shows exactly that range.
    EXPECT_EQ(v->visibleStart(), 1000);
    EXPECT_EQ(v->visibleCount(), 1000);
    select(0, 0);
    e->Toolbar1_ButtonClick("ZoomIn");
    // Without a selection the view halves about its middle: 1000 frames from 1000 become 500 from
    // 1250.
    EXPECT_EQ(v->visibleStart(), 1250);
    EXPECT_EQ(v->visibleCount(), 500);
    e->Toolbar1_ButtonClick("ZoomOut");
    EXPECT_EQ(v->visibleCount(), 1000);
    e->Toolbar1_ButtonClick("Full");
    EXPECT_EQ(v->visibleStart(), 0);
    EXPECT_EQ(v->visibleCount(), 4410);
    // Twenty halvings of 4410 would go below one frame, so this reaches the lower limit; the
    // twenty doublings after it must stop at the document's length.
    for (int i = 0; i < 20; ++i)
        e->ZoomInView();
    EXPECT_EQ(v->visibleCount(), WaveView::MinVisibleFrames);
    for (int i = 0; i < 20; ++i)
        e->ZoomOutView();
    EXPECT_EQ(v->visibleCount(), 4410);
}

TEST_F(EditTest, StatusBarProgressAndBusyClock)
{
    // Lengths in the fifth panel: halves to the even second; minutes beyond 99.
    struct Len {
        int rate;
        int64_t frames;
        const char *time;
    };
    // 110250 frames are 2.5 seconds and show as 2, 154350 are 3.5 and show as 4. 5538960 are
    // 125.6, rounded to 126, or 02:06. 6000 seconds show as 100 minutes, with no hours.
    for (const Len &l : {Len{44100, 44100, "Time:00:01"}, Len{44100, 110250, "Time:00:02"},
                         Len{44100, 154350, "Time:00:04"}, Len{1000, 6000000, "Time:100:00"},
                         Len{44100, 5538960, "Time:02:06"}}) {
        SCOPED_TRACE(l.time);
        ASSERT_TRUE(d->NewDocument(l.rate, 1));
        // The lengths are chosen to be whole milliseconds, so the integer division loses nothing:
        // 110250 * 1000 / 44100 is exactly 2500.
        ASSERT_TRUE(d->InsertSilenceMs(l.frames * 1000 / l.rate));
        select(0, 0);
        e->RefreshStatus();
        EXPECT_EQ(e->StatusPanels[1]->text(), QString("nSamples: %1").arg(l.frames));
        EXPECT_EQ(e->StatusPanels[4]->text(), l.time);
    }
    EXPECT_EQ(e->StatusPanels[2]->text(), "StartPos: 0");
    EXPECT_EQ(e->StatusPanels[3]->text(), "EndPos: 0");
    EXPECT_TRUE(e->StatusPanels[0]->text().startsWith("Stopped"));
    EXPECT_EQ(e->lblPosn->text(), "00:00");
    e->ResetStatus();
    for (QLabel *p : e->StatusPanels)
        EXPECT_TRUE(p->text().isEmpty());

    // Progress: 0, 50 and 100 fill the bar; above 100 leaves it.
    for (const auto &[p, bar] : {std::pair{0, 0}, {50, 50}, {100, 100}, {101, 100}, {250, 100}}) {
        e->WaveProgress(p);
        EXPECT_EQ(e->ProgressBar1->value(), bar) << p;
    }

    // The busy clock counts whole seconds from each showing; the frames go on.
    ED.LoadAnimIndex = 0;
    e->showBusy("Creating image");
    e->tmrImgLoad_Timer();
    EXPECT_EQ(e->lblTime->text(), "00:00");
    // The timer's handler is called by hand, so no real time passes. With the call before the loop
    // this makes 480 ticks, shown as one minute: eight ticks to a second.
    for (int i = 1; i < 480; ++i)
        e->tmrImgLoad_Timer();
    EXPECT_EQ(e->lblTime->text(), "01:00");
    e->tmrImgLoad_Timer();
    e->tmrImgLoad_Timer();
    e->tmrImgLoad_Timer();
    // The index is 0 again after 480 ticks, so three more bring it to 3.
    EXPECT_EQ(ED.LoadAnimIndex, 3);
    e->hideBusy();
    e->showBusy("Saving as WAV");
    e->tmrImgLoad_Timer();
    EXPECT_EQ(e->lblTime->text(), "00:00");
    // A new showing sets the clock back but not the picture, which moves on from 3 to 4.
    EXPECT_EQ(ED.LoadAnimIndex, 4);
    e->hideBusy();
    EXPECT_FALSE(e->tmrImgLoad->isActive());
}

TEST_F(EditTest, EndPosFromTheFourthPanel)
{
    e->show();
    e->RefreshStatus();
    struct Case {
        QString text;
        bool ok;
        int64_t end;
    };
    // A number at the front is taken and the rest ignored; fractions are rounded, and the result
    // is held between 0 and the document's 4410 frames. Text without a number counts as 0, and so
    // does a cancelled box.
    for (const Case &c : {Case{"1234", true, 1234}, Case{"abc", true, 0}, Case{"99999999999", true, 4410},
                          Case{"-5", true, 0}, Case{"300 frames", true, 300}, Case{"12.6", true, 13},
                          Case{"1e3", true, 1000}, Case{"", true, 0}, Case{"700", false, 0}}) {
        SCOPED_TRACE(c.text.toStdString());
        // A value that no case expects, so that a 0 afterwards was really written and not left
        // over.
        d->setSelectionEnd(77);
        script.push_back(answer(c.text, c.ok));
        QTest::mouseDClick(e->StatusPanels[3], Qt::LeftButton);
        EXPECT_EQ(d->SelectionEnd(), c.end);
        EXPECT_EQ(e->StatusPanels[3]->text(), "EndPos: 0");   // shown at the next command
    }
    // Other panels ask nothing.
    QTest::mouseDClick(e->StatusPanels[2], Qt::LeftButton);
    EXPECT_TRUE(script.empty());
    // One box for each of the nine cases, and none for the double click on the other panel.
    EXPECT_EQ(modals.size(), 9);
}

TEST_F(EditTest, PasteFromFileConvertsAnMp3AndPastesIt)
{
    // Another rate and one channel: brought to the document's.
    const QString mp3 = media.file("tone.mp3");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                           "-ar", "48000", "-ac", "1", "-y", mp3}),
              0);
    EXPECT_FALSE(e->mnuPasteFromFile->isEnabled());   // only once a document exists
    e->NewFile();
    EXPECT_TRUE(e->mnuPasteFromFile->isEnabled());
    load(fixture(4410));
    d->setSelectionStart(100);
    files.push_back(mp3);
    e->mnuPasteFromFile->trigger();
    EXPECT_EQ(e->job(), frmDialog2::Job::Paste);
    EXPECT_FALSE(e->mnuCut->isEnabled());
    // A child widget counts as visible only when its window is, so the panel can be tested only if
    // the window is shown.
    EXPECT_TRUE(e->PanelLoad->isVisible() || !e->isVisible());
    // The paste goes on after the command has returned; the document may be looked at only once
    // the job has ended.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(',').toStdString();
    // One second is 44100 frames at the document's rate, whatever the file's own. The margin is
    // for the padding an MP3 encoder adds, so the count cannot be exact.
    EXPECT_NEAR(double(d->SampleCount()), 4410 + 44100, 2400);
    EXPECT_EQ(d->samples(0, 100), Samples(original.begin(), original.begin() + 200));
    EXPECT_TRUE(e->mnuCut->isEnabled());
    // The converted file lies in the editor's own folder, not the user's.
    EXPECT_TRUE(QFile::exists(app.file("TempPaste.wav")));
    EXPECT_FALSE(QFile::exists(media.file("TempPaste.wav")));

    // A file that is no sound: a message, the document as it was.
    const Samples before = d->samples();
    const QString junk = media.file("notes.mp3");
    writeFile(junk, QByteArray(5000, 'x'));
    files.push_back(junk);
    e->PasteFromFile();
    ASSERT_TRUE(settle());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(d->samples(), before);
    // A cancelled dialog starts nothing.
    files.push_back("");
    e->PasteFromFile();
    EXPECT_EQ(e->job(), frmDialog2::Job::None);
}

TEST_F(EditTest, TheEditorsRecorderAndTheMainWindowsConvertAtOnceEachWithItsOwn)
{
    const QString src = media.file("src.wav");
    ASSERT_TRUE(wavetest::writeFile(src, wavetest::wavBytes(44100, 2, fixture(88200))));
    SoundRecorder *mine = e->ActiveSoundRecorder1;
    // Both spies are in place before either conversion starts, so no signal can be missed.
    QSignalSpy mineDone(mine, &SoundRecorder::ConversionDone);
    QSignalSpy mainDone(&mainRecorder, &SoundRecorder::ConversionDone);
    mainRecorder.setTargetFormat(SoundRecorder::TargetMp3);
    mainRecorder.MP3EncodeMode = 1;
    mainRecorder.MP3EncodeCBRBitrate = 96000;
    // The editor pastes a file while the main window's recorder makes an MP3.
    select(0, 0);
    files.push_back(src);
    e->PasteFromFile();
    // Started without returning to the event loop after the paste, so that the two conversions
    // overlap.
    ASSERT_EQ(mainRecorder.ConvertFile(22050, 1, 16, media.file("main.mp3"), src), 0);
    EXPECT_EQ(mine->TargetFormat(), SoundRecorder::TargetWav);
    EXPECT_EQ(mainRecorder.TargetFormat(), SoundRecorder::TargetMp3);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(platform::waitUntil([&] { return mainDone.count() == 1; }, 60000));
    // Exactly one signal from each recorder: a finish reported by the wrong one, or twice, would
    // show in the counts.
    EXPECT_EQ(mineDone.count(), 1);
    EXPECT_EQ(mainDone.count(), 1);
    EXPECT_EQ(mainDone[0][0].toInt(), 0);
    // Each did its own job: the document got the paste, the main window its MP3.
    EXPECT_EQ(d->SampleCount(), 4410 + 88200);
    EXPECT_EQ(mainRecorder.MP3EncodeCBRBitrate, 96000);
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of", "csv=p=0",
                            media.file("main.mp3")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "mp3,22050,1");
}

TEST_F(EditTest, CutSilenceAndFadesNeedAnAreaAndClosingAsksAboutUnsavedChanges)
{
    // A click leaves a cursor, no area: these commands change nothing.
    for (const char *key : {"Cut", "Null", "FadeIn", "FadeOut"}) {
        SCOPED_TRACE(key);
        d->setSelectionStart(1200);
        d->setSelectionEnd(1200);
        // The selection is marked active although it is empty: the flag alone must not pass for an
        // area.
        d->setSelectionActive(true);
        e->Toolbar1_ButtonClick(key);
        EXPECT_EQ(d->samples(), original);
    }
    EXPECT_TRUE(messages.isEmpty());

    // Nothing changed yet: Escape closes without a question.
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_TRUE(messages.isEmpty());
    // The first window has been closed, so both pointers are taken again before anything uses
    // them.
    e = reopen();
    d = e->NCTWavPlayer1;
    load(fixture(4410));

    // An edit not saved: the close box and Escape ask; Cancel keeps the window and the edit.
    select(1000, 2000);
    e->Toolbar1_ButtonClick("Cut");
    ASSERT_EQ(d->SampleCount(), 3410);
    e->show();
    platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                       QMessageBox::StandardButtons) {
        messages << title + '|' + text;
        // Cancel stays the answer to the end of the test, so a question asked after saving would
        // also keep the window open and fail the last close.
        return QMessageBox::Cancel;
    });
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->close());
    // Two equal entries, one from Escape and one from the close call: both ways out ask the same
    // question.
    EXPECT_EQ(messages, QStringList(2, "Audio Editor|The sound has changes that are not saved. Close the editor and "
                                       "lose them?"));
    EXPECT_EQ(d->SampleCount(), 3410);
    // Saved whole, it closes without a question.
    ED.flgEdFormatOnSave = 0;
    files.push_back(media.file("saved.wav"));
    e->SaveFile();
    messages.clear();
    EXPECT_TRUE(e->close());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
