// The conversion batch driven by stand-ins that raise their events on cue:
// the order of steps, the watchdogs, stops, failures and the output names.
#include "convert/BatchHost.h"
#include "convert/ConversionBatch.h"
#include "recorder/AacParameters.h"
#include "tagattributes/TagHolder.h"

#include <QTest>

#include "BatchFixture.h"
#include "common/SlowFiles.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <atomic>
#include <chrono>
#include <thread>

using namespace batchtest;
using Script = ScriptConverter::Script;

class Batch : public BatchTestBase {
protected:
    std::unique_ptr<ScriptConverter> conv;
    std::unique_ptr<ScriptRecorder> rec;

    void SetUp() override
    {
        BatchTestBase::SetUp();
        conv = std::make_unique<ScriptConverter>(batch.get());
        rec = std::make_unique<ScriptRecorder>(batch.get());
        batch->setConverterDevice(conv.get());
        batch->setRecorderDevice(rec.get());
        ConversionBatch::Timings t;
        t.watchdog99Ms = 60;
        t.stallMs = 40;
        t.graphicMs = 10;
        t.stopGraceMs = 200;
        t.settleMs = 500;
        batch->setTimings(t);
        host.onReplace = [this] { conv->replace(); };
        host.mirrorRoot = dir.file("mirror");
    }

    QStringList files(const QStringList &names)
    {
        QStringList paths;
        for (const QString &n : names) {
            paths << platform::joinPath(src, n);
            touch(paths.back());
        }
        host.setRows(paths);
        return paths;
    }
    QStringList encodedSources() const
    {
        QStringList s;
        for (const auto &c : conv->calls)
            s << platform::displayName(c.src);
        return s;
    }
    void expectIdle()
    {
        EXPECT_EQ(batch->state() == ConversionBatch::State::Idle || batch->state() == ConversionBatch::State::Aborted, true);
        EXPECT_EQ(G.flgConverting, 0);
        EXPECT_EQ(G.flgConvert, 0);
        EXPECT_EQ(G.flgStepDone, 0);
        EXPECT_TRUE(host.startEnabled);
        EXPECT_TRUE(host.queueEnabled);
        EXPECT_EQ(host.startPicture, 29);
        EXPECT_EQ(host.caption, "Convert Now!");
        EXPECT_FALSE(batch->inBatch());
    }
    // Starts the batch and presses Stop once a read is held (and ready() holds):
    // whether the window's event loop went on meanwhile.
    bool stopAtAHeldRead(const std::function<bool()> &ready = {})
    {
        return slowfiles::pressOnceAWorkerRuns([this] { batch->btnStart_Click(); }, [this] { batch->btnStop_Click(); },
                                               ready);
    }
    // Runs press() once, as soon as ready() holds while the batch runs (the looks at
    // the files before a step run aside, so a step begins after no fixed time).
    QTimer pressTimer;
    void pressWhen(const std::function<bool()> &ready, const std::function<void()> &press)
    {
        QObject::disconnect(&pressTimer, nullptr, nullptr, nullptr);
        QObject::connect(&pressTimer, &QTimer::timeout, [this, ready, press] {
            if (!ready())
                return;
            pressTimer.stop();
            press();
        });
        pressTimer.start(1);
    }
    QString complete() const { return "Wavelorn|Conversion complete, files saved in " + out; }
    QString finished(const QString &counts) const
    {
        return "Wavelorn|Conversion finished, " + counts + ", files saved in " + out;
    }
};

TEST_F(Batch, RunsEveryRowInOrderAndEndsWithTheCompletionMessage)
{
    files({"a.wav", "b.mp3", "c.ogg"});
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav", "b.mp3", "c.ogg"}));
    for (const auto &c : conv->calls)
        EXPECT_EQ(c.op, BatchConverter::Op::MP3);
    EXPECT_EQ(conv->calls[1].dst, out + "/b.mp3");
    EXPECT_TRUE(QFileInfo::exists(out + "/c.mp3"));
    EXPECT_EQ(answers.boxes, QStringList({complete()}));
    EXPECT_EQ(host.carry.size(), 3u);
    EXPECT_EQ(host.carry[2].sourceFile, src + "/c.ogg");
    // The tags go into the step's new file beside the output, which then takes its name.
    EXPECT_EQ(host.carry[2].targetFile, conv->calls[2].part);
    EXPECT_EQ(QFileInfo(conv->calls[2].part).path(), out);
    EXPECT_TRUE(QFileInfo(conv->calls[2].part).fileName().startsWith(".c.mp3."));
    EXPECT_TRUE(conv->calls[2].part.endsWith(".mp3"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.nowPlaying.last(), "Now playing >");
    expectIdle();
}

// What a close of the window would do to the row in hand: while the run goes on the
// row is given up; once its output is whole it is finished (tags, put in place).
TEST_F(Batch, ARowIsFinishingFromItsWholeOutputUntilItIsInPlace)
{
    files({"a.wav", "b.mp3"});
    QStringList seen;
    conv->script = [&](const ScriptConverter::Call &) {
        QTimer::singleShot(0, batch.get(), [&] { seen << QString("running %1").arg(batch->rowFinishing()); });
        return ScriptConverter::Script{{5, 50}, {5, 100}};
    };
    host.onCarry = [&](const StepTagInfo &) {
        seen << QString("tags %1").arg(batch->rowFinishing());
        return QString();
    };
    batch->btnStart_Click();
    EXPECT_EQ(seen, QStringList({"running 0", "tags 1", "running 0", "tags 1"}));
    EXPECT_FALSE(batch->rowFinishing());
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mp3", "b.mp3"}));
}

TEST_F(Batch, StepLogWritesStartLinesAsRowsRunAndStopLinesAfterTheBatch)
{
    files({"a.wav", "b.wav"});
    batch->btnStart_Click();
    ASSERT_EQ(host.log.size(), 4);
    const QRegularExpression line("^\\d\\d:\\d\\d:\\d\\d  (Start|Stop) ConvertToMP3$");
    for (const QString &l : host.log)
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(host.log[0].endsWith("Start ConvertToMP3"));
    EXPECT_TRUE(host.log[1].endsWith("Start ConvertToMP3"));
    EXPECT_TRUE(host.log[2].endsWith("Stop ConvertToMP3"));
    EXPECT_EQ(batch->lastLogLine(), host.log.last());
}

struct FormatCase { int format; const char *routine; const char *file; BatchConverter::Op op; };

TEST_F(Batch, EachFormatRunsItsRoutineWithItsExtension)
{
    const FormatCase cases[] = {
        {fmt::WAV, "ConvertToACM", "a.wav", BatchConverter::Op::ACM},
        {fmt::WMA, "ConvertToWMA", "a.wma", BatchConverter::Op::WMA},
        {fmt::MP2, "ConvertToMP2", "a.mp2", BatchConverter::Op::MP2},
        {fmt::OGG, "ConvertToOgg", "a.ogg", BatchConverter::Op::Ogg},
        {fmt::GSM, "ConvertToGSM", "a.wav", BatchConverter::Op::GSM},
        {fmt::DSP, "ConvertToDSP", "a.wav", BatchConverter::Op::DSP},
        {fmt::ADPCM, "ConvertToADPCM", "a.wav", BatchConverter::Op::ADPCM},
        {fmt::VOX, "ConvertToVOX", "a.vox", BatchConverter::Op::VOX},
        {fmt::G726, "ConvertToG726", "a.g726", BatchConverter::Op::G726},
        {fmt::G723, "ConvertToG723", "a.g723", BatchConverter::Op::G723},
        {fmt::G721, "ConvertToG721", "a.g721", BatchConverter::Op::G721},
        {fmt::ULAW, "ConvertToULAW", "a.wav", BatchConverter::Op::ULAW},
        {fmt::ALAW, "ConvertToALAW", "a.wav", BatchConverter::Op::ALAW},
        {fmt::AIFC, "ConvertToAIFC", "a.aif", BatchConverter::Op::AIFC},
        {fmt::PCM, "ConvertToRAW", "a.raw", BatchConverter::Op::RAW},
        {fmt::MP3, "ConvertToMP3", "a.mp3", BatchConverter::Op::MP3},
    };
    files({"a.flac.mp3"});
    host.names = QStringList{"a.mp3"};
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.routine);
        conv->calls.clear();
        host.log.clear();
        host.format = c.format;
        host.selected = 0;
        batch->btnStart_Click();
        ASSERT_EQ(conv->calls.size(), 1u);
        EXPECT_EQ(conv->calls[0].op, c.op);
        EXPECT_EQ(conv->calls[0].dst, out + "/" + c.file);
        ASSERT_EQ(host.log.size(), 2);
        EXPECT_TRUE(host.log[0].endsWith(QString("Start ") + c.routine));
        EXPECT_TRUE(host.log[1].endsWith(QString("Stop ") + c.routine));
    }
}

TEST_F(Batch, OutputPathsOnThisPlatform)
{
    struct { const char *folder, *base, *ext, *want; } cases[] = {
        {"/", "Song", ".wav", "/Song.wav"},           // a root already ends in its separator
        {"/music", "Song", ".wav", "/music/Song.wav"},
        {"/music/", "Song", ".wav", "/music/Song.wav"},
        {"", "Song", ".wav", "Song.wav"},             // no folder: beside the source
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConversionBatch::outputPath(c.folder, c.base, c.ext), QString(c.want)) << c.folder;
}

TEST_F(Batch, AFourLetterExtensionIsTakenWholeFromTheOutputName)
{
    files({"Song.flac"});
    struct { int format; bool mirror; QString want; } cases[] = {
        {fmt::MP3, false, out + "/Song.mp3"},
        {fmt::WAV, false, out + "/Song.wav"},
        {fmt::OGG, false, out + "/Song.ogg"},
        {fmt::MP3, true, dir.file("mirror") + "/src/Song.mp3"},
        {fmt::G726, true, dir.file("mirror") + "/src/Song.g726"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        conv->calls.clear();
        host.mirrorCalls.clear();
        host.format = c.format;
        G.flgMirror = c.mirror ? 1 : 0;
        host.selected = 0;
        batch->btnStart_Click();
        ASSERT_EQ(conv->calls.size(), 1u);
        const QString decoded = conv->calls[0].src;   // decoded first
        EXPECT_EQ(conv->calls[0].dst, c.want);
        if (c.mirror) {
            // A decoded source is placed by the folders of its own file.
            ASSERT_EQ(host.mirrorCalls.size(), 1u);
            EXPECT_EQ(host.mirrorCalls[0].src, src + "/Song.flac");
            EXPECT_EQ(host.mirrorCalls[0].second, src + "/Song.flac");
            // The folder is chosen so that the file about to be written replaces nothing.
            EXPECT_EQ(host.mirrorCalls[0].outputName, platform::displayName(c.want));
            EXPECT_TRUE(batch->DecodedSourceFile.isEmpty());
        }
        expectScratch(decoded);
    }
}

TEST_F(Batch, MirrorFoldersAreNotUsedForRippedTracks)
{
    files({"01 Track.wav"});
    host.names = QStringList{"01 Track"};
    G.flgMirror = 1;
    G.flgRipConvert = 1;
    batch->cmdConvert_Click();
    ASSERT_EQ(conv->calls.size(), 1u);
    EXPECT_EQ(conv->calls[0].dst, out + "/01 Track.mp3");
    EXPECT_TRUE(host.mirrorCalls.empty());
    EXPECT_EQ(conv->track, 1);
    EXPECT_EQ(conv->m_title, "Track 00");
    // The end of a batch of ripped tracks empties the queue.
    EXPECT_EQ(host.rowCount(), 0);
    EXPECT_EQ(answers.boxes, QStringList({complete() + "\n"}));
    EXPECT_EQ(G.flgRipConvert, 0);
}

TEST_F(Batch, StuckAt99IsReplacedAndTheBatchGoesOn)
{
    files({"a.wav", "b.wav"});
    conv->script = [](const ScriptConverter::Call &c) {
        return c.src.endsWith("a.wav") ? Script{{1, 50}, {1, 99}} : Script{{1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(host.replaced, 1);
    EXPECT_EQ(encodedSources(), QStringList({"a.wav", "b.wav"}));
    // The replaced converter never wrote a.mp3: the end says so rather than "complete".
    EXPECT_EQ(answers.boxes, QStringList({finished("1 file converted, 1 failed")}));
}

TEST_F(Batch, NinetyNineThenHundredKeepsTheConverter)
{
    files({"a.wav"});
    conv->script = [](const ScriptConverter::Call &) { return Script{{1, 99}, {5, 100}}; };
    batch->btnStart_Click();
    QTest::qWait(100);  // past the watchdog's tick
    EXPECT_EQ(host.replaced, 0);
}

TEST_F(Batch, StallAtZeroConvertsTheSameRowAgain)
{
    files({"a.wav", "b.wav"});
    int calls = 0;
    conv->script = [&calls](const ScriptConverter::Call &) {
        return ++calls == 1 ? Script{} : Script{{1, 40}, {1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav", "a.wav", "b.wav"}));
    EXPECT_GE(conv->aborts, 1);   // the stalled run is ended before the row runs again
    EXPECT_EQ(answers.boxes, QStringList({complete()}));
    // The repeated step carries over the tags of its own source.
    // Only steps that ran to their end carry tags: the repeated one over its own source.
    ASSERT_EQ(host.carry.size(), 2u);
    EXPECT_EQ(host.carry[0].sourceFile, src + "/a.wav");
    EXPECT_EQ(host.carry[0].targetFile, conv->calls[1].part);
}

TEST_F(Batch, OneTickAtZeroIsNoStall)
{
    // The stall timer must see 0 % twice: a step that starts between its first
    // and second tick converts once.
    ConversionBatch::Timings t = batch->timings();
    t.stallMs = 100;
    batch->setTimings(t);
    files({"a.wav"});
    conv->script = [](const ScriptConverter::Call &) { return Script{{150, 50}, {1, 100}}; };
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav"}));
    EXPECT_EQ(batch->flgZeroSeen, 1);   // the first tick was seen
    EXPECT_EQ(answers.boxes, QStringList({complete()}));
}

// A run the converter says makes headway (its worker reads or writes) is no stall
// however long it stays at 0 % (a slow open of a source that carries a huge picture)
// or at 99 % (a slow finish): it converts once and the converter is kept. One that
// stops saying so at 0 % is repeated as before.
TEST_F(Batch, ARunHeardWorkingIsNoStall)
{
    ConversionBatch::Timings t = batch->timings();
    t.stallMs = 200;
    t.watchdog99Ms = 200;
    batch->setTimings(t);
    // At `at` %, word that it works every 20 ms for `beatsMs`, then `silentMs` of
    // nothing, then the end.
    auto held = [](int at, int beatsMs, int silentMs) {
        Script s{{1, at}};
        for (int ms = 0; ms < beatsMs; ms += 20)
            s.push_back({20, ScriptConverter::Working});
        s.push_back({silentMs, 100});
        return s;
    };
    struct Case { const char *what; Script first; QStringList encoded; };
    const Case cases[] = {
        {"working at 0 %", held(0, 1200, 1), {"a.wav"}},
        {"working at 99 %", held(99, 1200, 1), {"a.wav"}},
        {"working, then silent at 0 %", held(0, 300, 1000), {"a.wav", "a.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        files({"a.wav"});
        conv->calls.clear();
        answers.boxes.clear();
        host.replaced = 0;
        conv->script = [this, &c](const ScriptConverter::Call &) {
            return conv->calls.size() == 1 ? c.first : Script{{1, 100}};
        };
        batch->btnStart_Click();
        EXPECT_EQ(encodedSources(), c.encoded);
        EXPECT_EQ(host.replaced, 0);
        EXPECT_EQ(answers.boxes, QStringList({complete()}));
    }
}

TEST_F(Batch, ARowThatStallsEveryTimeFailsInsteadOfHoldingTheBatch)
{
    files({"a.wav", "b.wav"});
    conv->script = [](const ScriptConverter::Call &c) {
        return c.src.endsWith("a.wav") ? Script{} : Script{{1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav", "a.wav", "a.wav", "b.wav"}));
    EXPECT_EQ(host.restarts, 1);
}

TEST_F(Batch, StopDuringAStepEndsTheBatchAfterIt)
{
    files({"a.wav", "b.wav", "c.wav"});
    conv->script = [](const ScriptConverter::Call &) {
        Script s;
        for (int p = 10; p <= 100; p += 10)
            s.push_back({20, p});
        return s;
    };
    pressWhen([this] { return !conv->calls.empty(); }, [this] { batch->btnStop_Click(); });
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav"}));
    EXPECT_TRUE(host.events.contains("aborting"));
    EXPECT_FALSE(host.aborting);
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion stopped, no file converted"}));
    EXPECT_TRUE(host.carry.empty());   // a stopped step gets no tag carry-over
    expectIdle();
}

TEST_F(Batch, ConvertPressedDuringAStepOnlyAsksForTheEnd)
{
    files({"a.wav", "b.wav"});
    conv->script = [](const ScriptConverter::Call &) { return Script{{30, 50}, {30, 100}}; };
    // Pressed once the first row's encode is under way.
    pressWhen([this] { return !conv->calls.empty(); }, [this] {
        EXPECT_EQ(batch->cmdConvertCaption(), "Cancel");
        batch->cmdConvert_Click();
        batch->btnStart_Click();   // Start enabled by nobody: ignored while the batch runs
    });
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav"}));
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion stopped, no file converted"}));
}

TEST_F(Batch, StopDuringADecodeLetsItEndAndStartsNoStep)
{
    files({"a.flac", "b.wav"});
    rec->doneAfterMs = 150;
    pressWhen([this] { return !rec->calls.empty(); }, [this] {
        EXPECT_EQ(batch->state(), ConversionBatch::State::DecodingFirst);
        EXPECT_EQ(batch->flgInDecodeWait, 1);
        batch->btnStop_Click();
        batch->btnStart_Click();   // enabled by Stop, but no second decode starts
    });
    batch->btnStart_Click();
    EXPECT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->stops, 0);            // the decode ran to its end
    EXPECT_TRUE(conv->calls.empty());
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion stopped, no file converted"}));
    expectIdle();
}

TEST_F(Batch, ADecodeThatNeverEndsIsEndedAfterAStop)
{
    files({"a.flac"});
    rec->doneAfterMs = -1;
    pressWhen([this] { return !rec->calls.empty(); }, [this] { batch->btnStop_Click(); });
    batch->btnStart_Click();
    EXPECT_EQ(rec->stops, 1);
    EXPECT_TRUE(conv->calls.empty());
    expectIdle();
}

TEST_F(Batch, FirstRowDecodeFollowsTheExtensionList)
{
    struct { const char *name; int format; bool decoded; } cases[] = {
        {"a.flac", fmt::MP3, true}, {"a.FLAC", fmt::MP3, true}, {"a.m4a", fmt::OGG, true},
        {"a.aiff", fmt::WAV, true}, {"a.mp3", fmt::MP3, false}, {"a.wav", fmt::MP3, false},
        // whole extensions only: "AC" is part of "AAC" but not in the list
        {"a.ac", fmt::MP3, false}, {"a.a", fmt::MP3, false},
        {"a.flac", fmt::M4A, false}, {"a.flac", fmt::AAC, false}, {"a.flac", fmt::MP4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format));
        rec->calls.clear();
        files({c.name});
        host.format = c.format;
        host.selected = 0;
        batch->btnStart_Click();
        const bool decoded = !rec->calls.empty() && rec->calls[0].target == 1;
        EXPECT_EQ(decoded, c.decoded);
        if (decoded) {
            expectScratch(rec->calls[0].dst);
            EXPECT_EQ(rec->calls[0].rate, 44100);
            EXPECT_EQ(rec->calls[0].channels, 2);
            EXPECT_EQ(rec->calls[0].bits, 16);
        }
    }
}

struct FailCase { int continueOnError; QStringList encoded; QStringList boxes; int restarts; };

TEST_F(Batch, AFailedRowRestartsAfterItOrEndsTheBatch)
{
    const QString aborted = "Wavelorn|Conversion aborted, 1 file converted, 1 failed, files saved in ";
    for (const FailCase &c : {
             FailCase{1, {"a.wav", "b.wav", "c.wav"}, {"FINISHED"}, 1},
             FailCase{0, {"a.wav", "b.wav"}, {"ABORTED"}, 1},
         }) {
        SCOPED_TRACE(c.continueOnError);
        conv->calls.clear();
        answers.boxes.clear();
        answers.messages.clear();
        host.restarts = 0;
        host.saves = 0;
        files({"a.wav", "b.wav", "c.wav"});
        host.selected = 0;
        G.flgContinueOnError = int16_t(c.continueOnError);
        G.flgDoneSound = 1;
        conv->script = [](const ScriptConverter::Call &k) {
            return k.src.endsWith("b.wav") ? Script{{1, 20}, {1, -2}} : Script{{1, 100}};
        };
        batch->btnStart_Click();
        EXPECT_EQ(encodedSources(), c.encoded);
        QStringList want;
        for (const QString &b : c.boxes)
            want << (b == "FINISHED"  ? finished("2 files converted, 1 failed") + "\nb.wav: not audio that can be read"
                     : b == "ABORTED" ? aborted + out + "\nb.wav: not audio that can be read"
                                      : b);
        EXPECT_EQ(answers.boxes, want);
        EXPECT_TRUE(answers.messages.isEmpty());   // the restart asks no question
        EXPECT_EQ(host.restarts, c.restarts);
        EXPECT_EQ(host.saves, c.restarts);
        expectIdle();
    }
}

TEST_F(Batch, TheLastRowFailingWithErrorsPassedOverEndsWithTheCount)
{
    files({"a.wav", "b.wav"});
    conv->script = [](const ScriptConverter::Call &k) {
        return k.src.endsWith("b.wav") ? Script{{1, -4}} : Script{{1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"a.wav", "b.wav"}));
    // The row passed over says why at the end.
    EXPECT_EQ(answers.boxes, QStringList({finished("1 file converted, 1 failed") + "\nb.wav: cannot write to " + out}));
    EXPECT_EQ(host.restarts, 1);
    expectIdle();
}

// A coder that fails on the way is named with what it said, never a folder.
TEST_F(Batch, AnEncoderThatFailsOnTheWaySaysWhy)
{
    files({"a.wav", "b.wav"});
    conv->errorText = "the VOX coder failed: Unspecified internal error";
    conv->script = [](const ScriptConverter::Call &k) {
        return k.src.endsWith("b.wav") ? Script{{1, 20}, {1, -int(conv::EncoderRefused)}} : Script{{1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(answers.boxes, QStringList({finished("1 file converted, 1 failed") +
                                          "\nb.wav: the encoder failed: Unspecified internal error"}));
    expectIdle();
}

TEST_F(Batch, AFailedWmaSourceShowsTheNoticeAndEndsTheBatch)
{
    // The test looks at the source's extension only: a folder named WMA is no WMA file.
    files({"a.wma", "b.wav"});
    conv->script = [](const ScriptConverter::Call &) { return Script{{1, -7}}; };
    batch->btnStart_Click();
    EXPECT_EQ(host.notices, 1);
    EXPECT_EQ(encodedSources(), QStringList({"a.wma"}));
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion aborted, no file converted, 1 failed"}));

    conv->calls.clear();
    answers.boxes.clear();
    const QString wmaFolder = dir.file("WMA");
    QDir().mkpath(wmaFolder);
    touch(wmaFolder + "/x.wav");
    touch(wmaFolder + "/y.wav");
    host.setRows({wmaFolder + "/x.wav", wmaFolder + "/y.wav"});
    host.selected = 0;
    conv->script = [](const ScriptConverter::Call &k) {
        return k.src.endsWith("x.wav") ? Script{{1, -2}} : Script{{1, 100}};
    };
    batch->btnStart_Click();
    EXPECT_EQ(host.notices, 1);
    EXPECT_EQ(encodedSources(), QStringList({"x.wav", "y.wav"}));
}

TEST_F(Batch, ASourceTheRecorderCannotDecodeFailsItsRow)
{
    for (int startStatus : {0, int(conv::SourceUnreadable)}) {
        SCOPED_TRACE(startStatus);
        conv->calls.clear();
        rec->calls.clear();
        files({"bad.flac", "b.wav"});
        host.selected = 0;
        rec->startStatus = startStatus;
        rec->result = [](const ScriptRecorder::Call &c) { return c.src.endsWith("bad.flac") ? 2 : 0; };
        batch->btnStart_Click();
        EXPECT_EQ(encodedSources(), QStringList({"b.wav"}));
        EXPECT_EQ(host.restarts, startStatus == 0 ? 1 : 2);
        ASSERT_FALSE(rec->calls.empty());
        expectScratch(rec->calls[0].dst);
        expectIdle();
    }
}

// Where no folder to decode to can be made, the decoded row fails naming why,
// and the rows that need none convert.
TEST_F(Batch, NoFolderToDecodeToFailsTheDecodedRowWithWhy)
{
    const QString plain = dir.file("not-a-folder");
    touch(plain);
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(plain));
    const auto back = qScopeGuard([&] { qputenv("TMPDIR", before); });
    files({"a.flac", "b.wav"});
    batch->btnStart_Click();
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(encodedSources(), QStringList({"b.wav"}));
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].startsWith(finished("1 file converted, 1 failed") + "\na.flac: cannot write to " +
                                            plain + "/wavelorn-batch: "))
        << answers.boxes[0].toStdString();
    expectIdle();
}

// Each read of the panel the batch asks for is one it lets end: none is started only to
// be started again at once (which gives the first up), at the start or at the end of a
// batch that completes, stops at a failure or passes failures over.
TEST_F(Batch, ThePanelReadsTheRowOnceAtTheStartAndOnceAtTheEnd)
{
    struct Case { const char *what; int continueOnError; bool fail; };
    const Case cases[] = {{"complete", 0, false}, {"stopped at a failure", 0, true}, {"failures passed over", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        G.flgContinueOnError = int16_t(c.continueOnError);
        conv->script = [&c](const ScriptConverter::Call &call) {
            return c.fail && call.src.endsWith("b.wav") ? Script{{1, -7}} : Script{{1, 50}, {1, 100}};
        };
        files({"a.wav", "b.wav"});
        host.selected = 0;
        host.panel.clear();
        batch->btnStart_Click();
        ASSERT_FALSE(host.panel.isEmpty());
        EXPECT_EQ(host.panel.first(), "read") << host.panel.join(' ').toStdString();
        EXPECT_EQ(host.panel.last(), "show");
        EXPECT_EQ(host.panel.count("show"), 1) << host.panel.join(' ').toStdString();
        EXPECT_FALSE(host.panel.join(' ').contains("update read")) << host.panel.join(' ').toStdString();
    }
}

TEST_F(Batch, AVanishedFileFailsLikeAnyOtherRow)
{
    struct Case { int continueOnError; QStringList encoded, boxes; };
    const QString gone = src + "/gone.mp3";
    const Case cases[] = {
        {1, {"a.wav", "c.wav"},
         {finished("2 files converted, 1 failed") + "\nInvalid input file name: " + gone + ": not found"}},
        {0, {"a.wav"},
         {"Wavelorn|Conversion aborted, 1 file converted, 1 failed, files saved in " + out +
          "\nInvalid input file name: " + gone + ": not found"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.continueOnError);
        conv->calls.clear();
        answers.boxes.clear();
        files({"a.wav", "gone.mp3", "c.wav"});
        QFile::remove(gone);
        host.selected = 0;
        G.flgContinueOnError = int16_t(c.continueOnError);
        batch->btnStart_Click();
        EXPECT_EQ(encodedSources(), c.encoded);
        EXPECT_EQ(answers.boxes, c.boxes);
        expectIdle();
        EXPECT_EQ(host.nowPlaying.last(), "Now playing >");
    }
    // A name whose bytes were not UTF-8 reached the queue with them replaced: the
    // message says why no such file is found.
    EXPECT_EQ(ConversionBatch::failureReason(conv::SourceUnreadable, src + QString::fromUtf8("/caf\uFFFD.mp3"), {}),
              QString::fromUtf8("caf\uFFFD.mp3 cannot be opened: its name is not UTF-8 text. Rename the file to open it."));
}

TEST_F(Batch, StartRefusesApeAndAnEmptyQueue)
{
    host.ape = true;
    files({"a.wav"});
    batch->btnStart_Click();
    EXPECT_EQ(answers.boxes, QStringList({"APE Format Selected|APE Monkey Audio format for CD conversion only"}));
    EXPECT_EQ(host.stops, 0);
    host.ape = false;
    answers.boxes.clear();
    host.setRows({});
    batch->btnStart_Click();
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_EQ(G.flgConverting, 0);
    // Convert itself says so.
    batch->cmdConvert_Click();
    EXPECT_EQ(answers.boxes, QStringList({"Convert|Conversion Queue Empty"}));
}

TEST_F(Batch, StartFromALaterRowAsksFirstAndSingleRowModeDoesOneRow)
{
    files({"a.wav", "b.wav", "c.wav", "d.wav"});
    host.selected = 2;
    answers.messageAnswer = 1;   // Cancel
    batch->btnStart_Click();
    EXPECT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(conv->calls.empty());
    EXPECT_EQ(G.flgConverting, 0);
    EXPECT_TRUE(host.startEnabled);

    answers.messageAnswer = 0;
    batch->btnStart_Click();
    EXPECT_EQ(encodedSources(), QStringList({"c.wav", "d.wav"}));

    conv->calls.clear();
    answers.messages.clear();
    G.flgBatch = 0;
    host.selected = 1;
    batch->btnStart_Click();
    EXPECT_TRUE(answers.messages.isEmpty());
    EXPECT_EQ(encodedSources(), QStringList({"b.wav"}));
}

TEST_F(Batch, TenThousandRowsRunWithConstantDepth)
{
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        paths << src + QString("/r%1.wav").arg(i);
        touch(paths.back(), "");
    }
    host.setRows(paths);
    conv->script = [](const ScriptConverter::Call &) { return Script{{0, 100}}; };
    batch->btnStart_Click();
    EXPECT_EQ(conv->calls.size(), 10000u);
    EXPECT_EQ(answers.boxes, QStringList({complete()}));
}

TEST_F(Batch, ManyFailedRowsRestartWithoutGrowingTheStack)
{
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        paths << src + QString("/r%1.wav").arg(i);
        touch(paths.back(), "");
    }
    host.setRows(paths);
    conv->script = [](const ScriptConverter::Call &) { return Script{{0, -2}}; };
    batch->btnStart_Click();
    EXPECT_EQ(conv->calls.size(), 300u);
    EXPECT_EQ(host.restarts, 300);
    // The first ten rows' reasons, and how many more.
    QString want = "Wavelorn|Conversion failed, none of the 300 files could be converted";
    for (int i = 0; i < 10; ++i)
        want += QString("\nr%1.wav: not audio that can be read").arg(i);
    EXPECT_EQ(answers.boxes, QStringList{want + "\nand 290 more"});
}

// --- AAC, M4A and MP4 -------------------------------------------------------------

TEST_F(Batch, AacFamilyGoesThroughTheRecorderWithItsParameterLine)
{
    files({"a.wav", "b.wav"});
    TagHolder::instance()->Clear();
    struct { int format; const char *file; bool raw; const char *routine; } cases[] = {
        {fmt::AAC, "a.aac", true, "ConvertToAAC"},
        {fmt::M4A, "a.m4a", false, "ConvertToM4A"},
        {fmt::MP4, "a.mp4", true, "ConvertToMP4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.routine);
        rec->calls.clear();
        host.log.clear();
        host.format = c.format;
        host.selected = 0;
        batch->btnStart_Click();
        ASSERT_EQ(rec->calls.size(), 2u);
        EXPECT_EQ(rec->calls[0].target, 6);
        EXPECT_EQ(rec->calls[0].raw, c.raw);
        EXPECT_EQ(rec->calls[0].dst, out + "/" + c.file);
        EXPECT_EQ(rec->calls[0].rate, 44100);
        if (c.format == fmt::AAC)
            EXPECT_EQ(rec->calls[0].params, "-q 100 -b 128 -c 44100");
        else
            EXPECT_TRUE(rec->calls[0].params.startsWith("-q 100 -b 128 -c 44100 -w --artist \"")) << rec->calls[0].params.toStdString();
        EXPECT_TRUE(host.log[0].endsWith(QString("Start ") + c.routine));
        EXPECT_TRUE(conv->calls.empty());
        EXPECT_EQ(answers.boxes.last(), complete());
    }
}

TEST_F(Batch, TheNextRowsTagsAreReadAsideAndStopEndsAReadThatNeverEnds)
{
    // After an AAC-family step the next row's tags are read; a read that never
    // ends leaves the window answering, and Stop ends it and the batch.
    files({"a.wav", "b.wma", "c.wav"});
    host.format = fmt::M4A;
    host.selected = 0;
    slowfiles::HeldWork held;
    // The first row is encoded; the reads after it are held.
    rec->result = [](const ScriptRecorder::Call &) {
        platform::Worker::holdWork(true);
        return 0;
    };
    EXPECT_TRUE(stopAtAHeldRead([this] { return !rec->calls.empty(); }));
    EXPECT_TRUE(slowfiles::workersEnded());
    ASSERT_EQ(rec->calls.size(), 1u);   // b.wma is not converted after the Stop
    EXPECT_EQ(platform::displayName(rec->calls[0].src), "a.wav");
    expectIdle();

    // Let go, the read gives the next row its own tags.
    rec->result = [](const ScriptRecorder::Call &) { return 0; };
    platform::Worker::holdWork(false);
    rec->calls.clear();
    const QStringList paths = files({"a.wav", "b.mp3"});
    const QByteArray title = QByteArray("\x03", 1) + "Beta";
    QByteArray frame = "TIT2" + QByteArray(3, '\0') + char(title.size()) + QByteArray(2, '\0') + title;
    QByteArray tag = "ID3" + QByteArray("\x03\x00\x00\x00\x00\x00\x00", 7) + frame;
    tag[9] = char(frame.size());
    QFile mp3(paths[1]);
    ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
    ASSERT_EQ(mp3.write(tag + QByteArray(4000, '\0')), tag.size() + 4000);
    mp3.close();
    TagHolder::instance()->Clear();
    host.selected = 0;
    batch->btnStart_Click();
    ASSERT_EQ(rec->calls.size(), 2u);
    EXPECT_TRUE(rec->calls[1].params.contains("\"Beta\"")) << rec->calls[1].params.toStdString();
    EXPECT_TRUE(slowfiles::workersEnded());
}

TEST_F(Batch, TheLooksAtSourcesAndOutputsRunAsideAndStopEndsOneThatNeverEnds)
{
    // Held work stands for a share that never answers: the look at the queued
    // sources as the batch starts, the one at the row's output (its free name
    // and new file), the converted file put in place over the older one, or the
    // lyrics written into a new M4A file. The window answers, Stop ends the work
    // and the batch, no file is converted, the older output stays as it was,
    // and no new file is left.
    enum From { Start, RowRead, Placing, Lyrics };
    struct Case { const char *what; From from; int format; };
    for (const Case &c : {Case{"the queued sources", Start, fmt::MP3}, Case{"the row's output", RowRead, fmt::MP3},
                          Case{"the new file put in place", Placing, fmt::MP3},
                          Case{"the lyrics of an M4A output", Lyrics, fmt::M4A}}) {
        SCOPED_TRACE(c.what);
        files({"a.wav", "b.wav"});
        const QString older = out + (c.format == fmt::M4A ? "/a.m4a" : "/a.mp3");
        touch(older, "the older file");
        host.format = c.format;
        host.selected = 0;
        conv->calls.clear();
        rec->calls.clear();
        answers.boxes.clear();
        slowfiles::HeldWork held;
        bool holding = false;
        auto hold = [&holding, &c](From at) {
            if (at != c.from)
                return;
            holding = true;
            platform::Worker::holdWork(true);
        };
        hold(Start);
        // The row's read comes last before its step: the looks after it are held.
        host.onUpdate = [&hold] {
            hold(RowRead);
            return BatchHost::AsideRead();
        };
        // The tags go in just before the new file takes the output's name.
        host.onCarry = [&hold](const StepTagInfo &) {
            hold(Placing);
            return QString();
        };
        rec->result = [this](const ScriptRecorder::Call &) {
            host.lyrics = "la la";
            return 0;
        };
        host.onLyrics = [&hold](const QString &) {
            hold(Lyrics);
            return BatchHost::AsideWrite([] { return true; });
        };
        EXPECT_TRUE(stopAtAHeldRead([&holding] { return holding; }));
        host.onUpdate = nullptr;
        host.onCarry = nullptr;
        host.onLyrics = nullptr;
        rec->result = [](const ScriptRecorder::Call &) { return 0; };
        EXPECT_TRUE(slowfiles::workersEnded());
        EXPECT_EQ(conv->calls.size() + rec->calls.size(), c.from == Placing || c.from == Lyrics ? 1u : 0u);
        EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion stopped, no file converted"}));
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{platform::displayName(older)});
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the older file");
        f.close();
        QFile::remove(older);
        expectIdle();
    }
}

// A Stop that comes once the new file has begun to move into place: the move ends
// on its own with the file whole, and the row counts as converted.
TEST_F(Batch, AStopWhileTheNewFileMovesIntoPlaceCountsItsRow)
{
    files({"a.wav", "b.wav"});
    const QString older = out + "/a.mp3";
    touch(older, "the older file");
    host.selected = 0;
    std::atomic<bool> placing{false}, stopped{false};
    // The move is never given up here, however busy the machine.
    ConversionBatch::Timings t = batch->timings();
    t.placingMs = kHangMs;
    batch->setTimings(t);
    batch->setOnPlacing([&placing, &stopped] {
        placing = true;
        // Until Stop has been pressed; a bound so that a fault ends the test.
        for (int i = 0; i < 20000 && !stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    pressWhen([&placing] { return placing.load(); }, [this, &stopped] {
        batch->btnStop_Click();
        stopped = true;
    });
    batch->btnStart_Click();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(encodedSources(), QStringList({"a.wav"}));
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion stopped, 1 file converted, files saved in " + out}));
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll(), "the older file");
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp3"});
    expectIdle();
}

TEST_F(Batch, ARowsOwnTagsAreReadAsideAndStopEndsAReadThatNeverEnds)
{
    // An M4A output takes the row's own tags; an M4A source is read before its
    // decode, the first row's and a later one's. Held reads stand for reads that
    // never end: the window answers, Stop ends the read and the batch, and the
    // row is neither decoded nor converted.
    const struct {
        const char *what;
        int format;
        QStringList rows;
        QStringList encoded;   // rows converted before the held read
    } cases[] = {
        {"the row's tags for an M4A output", fmt::M4A, {"a.wav", "b.wav"}, {}},
        {"an M4A row before its decode", fmt::MP3, {"a.m4a", "b.wav"}, {}},
        {"the next M4A row before its decode", fmt::MP3, {"a.wav", "b.m4a"}, {"a.wav"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        files(c.rows);
        host.format = c.format;
        host.selected = 0;
        conv->calls.clear();
        rec->calls.clear();
        answers.boxes.clear();
        host.stallReads = true;
        EXPECT_TRUE(stopAtAHeldRead([this] { return *host.stalling > 0; }));
        host.stallReads = false;
        EXPECT_TRUE(slowfiles::workersEnded());
        EXPECT_TRUE(rec->calls.empty());
        EXPECT_EQ(encodedSources(), c.encoded);
        expectIdle();
    }
}

TEST_F(Batch, LyricsAreAppendedToM4aAndMp4OutputsOnly)
{
    for (int format : {int(fmt::M4A), int(fmt::MP4), int(fmt::AAC)}) {
        SCOPED_TRACE(format);
        files({"a.wav"});
        host.format = format;
        host.selected = 0;
        rec->result = [this](const ScriptRecorder::Call &) {
            host.lyrics = "la la";   // the panel's lyrics of the row
            return 0;
        };
        host.lyricsAdded.clear();
        batch->btnStart_Click();
        // Into the encoder's new file, before it takes the output's name.
        const QString part = rec->calls.back().part;
        EXPECT_EQ(host.lyricsAdded, format == fmt::AAC ? QStringList() : QStringList{part + "|la la"});
        EXPECT_TRUE(QFileInfo::exists(rec->calls.back().dst));
        EXPECT_FALSE(QFileInfo::exists(part));
    }
}

TEST_F(Batch, LyricsThatCannotBeWrittenFailTheRow)
{
    files({"a.wav", "b.wav"});
    host.format = fmt::M4A;
    host.lyricsFail = true;   // a disk too full for the lyrics block
    rec->result = [this](const ScriptRecorder::Call &) {
        host.lyrics = "la la";
        return 0;
    };
    const QString older = out + "/a.m4a";
    touch(older, "the older file");
    batch->btnStart_Click();
    EXPECT_EQ(rec->calls.size(), 1u);
    // One closing message, and it says why.
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].startsWith("Wavelorn|Conversion aborted, no file converted, 1 failed\na.wav: cannot write to "))
        << answers.boxes[0].toStdString();
    // The older output stays as it was, and nothing of the new one is left.
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the older file");
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"a.m4a"});
    expectIdle();
}

TEST_F(Batch, AFailedAacStepAlwaysReportsAndEndsTheBatch)
{
    files({"a.wav", "b.wav"});
    host.format = fmt::M4A;
    G.flgContinueOnError = 1;
    rec->result = [](const ScriptRecorder::Call &) { return int(conv::EncoderRefused); };
    batch->btnStart_Click();
    EXPECT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion aborted, no file converted, 1 failed\na.wav: the encoder refused the settings"}));
    EXPECT_EQ(host.restarts, 1);
    expectIdle();
}

TEST_F(Batch, RippedAacTrackTakesItsChosenNameWithoutOverwriting)
{
    const QString track = src + "/03 Track.wav";
    touch(track);
    host.paths = {track};
    host.names = {"03 Track"};
    host.format = fmt::M4A;
    G.RipFileNames[3] = "Chosen";
    G.flgRipConvert = 1;
    batch->cmdConvert_Click();
    EXPECT_TRUE(QFileInfo::exists(out + "/Chosen.m4a"));
    EXPECT_FALSE(QFileInfo::exists(out + "/03 Track.m4a"));

    // Taken already: the output keeps its own name.
    host.paths = {track};
    host.names = {"03 Track"};
    G.flgRipConvert = 1;
    batch->cmdConvert_Click();
    EXPECT_TRUE(QFileInfo::exists(out + "/03 Track.m4a"));

    // Not a ripped track: no rename at all.
    QFile::remove(out + "/Chosen.m4a");
    QFile::remove(out + "/03 Track.m4a");
    host.paths = {track};
    host.names = {"03 Track.wav"};
    host.selected = 0;
    batch->btnStart_Click();
    EXPECT_TRUE(QFileInfo::exists(out + "/03 Track.m4a"));
    EXPECT_FALSE(QFileInfo::exists(out + "/Chosen.m4a"));
    G.RipFileNames[3].clear();
}

TEST(BatchAac, ParameterLineOrderAndQuoting)
{
    ConversionBatch::AacLine v;
    v.artist = "Ar \"the\" tist";
    v.title = "T";
    v.album = "Al";
    v.track = 3;
    v.year = 1999;
    v.comment = "C";
    v.genre = "Rock";
    const QString head = "-q 100 -b 128 -c 44100";
    const QString tags = " -w --artist \"Ar \\\"the\\\" tist\" --title \"T\"";
    EXPECT_EQ(ConversionBatch::aacParameterLine(fmt::M4A, v),
              head + tags + " --album \"Al\" --track \"3\" --year \"1999\" --comment \"C\" --genre \"Rock\"");
    v.cover = "/p/c.jpg";
    EXPECT_EQ(ConversionBatch::aacParameterLine(fmt::M4A, v),
              head + " --cover-art \"/p/c.jpg\"" + tags +
                  " --album \"Al\" --track \"3\" --year \"1999\" --comment \"C\" --genre \"Rock\"");
    EXPECT_EQ(ConversionBatch::aacParameterLine(fmt::MP4, v),
              head + tags + " --genre \"Rock\" --album \"Al\" --track \"3\" --year \"1999\" --cover-art \"/p/c.jpg\" --comment \"C\"");
    EXPECT_EQ(ConversionBatch::aacParameterLine(fmt::AAC, v), head);

    // Each value stays one argument whatever it holds.
    for (const QString &value : {QString("plain"), QString("a\"b"), QString("ends\\"), QString("x\\\"y"),
                                 QString("\" --title \"hijack"), QString("")}) {
        const QStringList args = splitWindowsArguments("--artist " + quoteArgument(value));
        ASSERT_EQ(args.size(), 2) << value.toStdString();
        EXPECT_EQ(args[1], value);
    }
}

