#include "convert/ConversionBatch.h"
#include "convert/BatchFiles.h"
#include "convert/RipRename.h"
#include "burner/WavTrack.h"

#include "converter/AudioConvert.h"
#include "converter/ConvertJob.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/RunRecord.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "recorder/SoundRecorder.h"
#include "soundplayer/CompletionSound.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTime>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace {

constexpr double kFull = 2805;   // a full progress bar, in twips
const QString kCancel = QStringLiteral("Cancel");
const QString kConvertNow = QStringLiteral("Convert Now!");
const QString kTitle = QStringLiteral("Wavelorn");
// A row repeated after a stall this many times and stalling again fails instead.
constexpr int kMaxRepeats = 2;

void box(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    platform::messageBox(nullptr, icon, title, text);
}

// Why a source cannot be read, in words.
QString sourceProblem(const QString &source)
{
    return QFileInfo::exists(source) ? QStringLiteral("cannot be read") : QStringLiteral("not found");
}

// Converter and recorder stand-ins while the real ones are not attached: every
// request fails at once, so nothing waits on a component that is not there.
class NoConverter : public BatchConverter {
public:
    explicit NoConverter(ConversionBatch *b) : m_b(b) {}
    void encode(Op, const QString &, const QString &, const QString &) override
    {
        QMetaObject::invokeMethod(m_b, [b = m_b] { b->ConvertError(conv::ServerFailed); }, Qt::QueuedConnection);
    }
    void abortConversion() override {}
    bool isConverting() const override { return false; }
    void setStartPercent(double) override {}
    void setEndPercent(double) override {}
    void setBatchMode(bool) override {}
    void setACMSampleFile(const QString &) override {}
    void setTrackNumber(int) override {}
    void setTitle(const QString &t) override { m_title = t; }
    QString title() const override { return m_title; }

private:
    ConversionBatch *m_b;
    QString m_title;
};

class NoRecorder : public BatchRecorder {
public:
    void setTargetFormat(int) override {}
    void setExternalEncoder(int) override {}
    void setExternalEncoderRawAAC(bool) override {}
    void setExternalEncoderParameters(const QString &) override {}
    int convertFile(int, int, int, const QString &, const QString &, const QString &) override
    {
        return conv::ServerFailed;
    }
    void stopConversion() override {}
    bool isConverting() const override { return false; }
};

} // namespace

BatchHost::AsideRead BatchHost::readRowTags(const QString &path)
{
    return [path] {
        std::shared_ptr<const TagSnapshot> read = TagStore::readWhole(path);
        return TakeRead([read] { TagHolder::instance()->takeRead(read.get()); });
    };
}

ConversionBatch::ConversionBatch(BatchHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    m_ownConv = std::make_unique<NoConverter>(this);
    m_ownRec = std::make_unique<NoRecorder>();
    m_conv = m_ownConv.get();
    m_rec = m_ownRec.get();
    tmr99.setSingleShot(true);
    connect(&tmr99, &QTimer::timeout, this, &ConversionBatch::onTmr99);
    connect(&TmrEndConvert, &QTimer::timeout, this, &ConversionBatch::onStall);
    connect(&tmrGraphic, &QTimer::timeout, this, &ConversionBatch::onGraphic);
    setTimings(m_timings);
}

ConversionBatch::~ConversionBatch()
{
    dropScratch();
    if (!m_output)
        return;
    // The part file of a row the window ended with goes on a worker that alone holds
    // it. The program waits a moment at most: the folder may be on a share that no
    // longer answers.
    std::shared_ptr<platform::FileReplacement> out(m_output.release());
    auto removed = std::make_shared<std::promise<void>>();
    std::future<void> done = removed->get_future();
    platform::Worker::start(nullptr, [out, removed](const platform::Worker &) {
        out->abandon();
        removed->set_value();
    }, {});
    done.wait_for(std::chrono::seconds(2));
}

void ConversionBatch::setTimings(const Timings &t)
{
    m_timings = t;
    tmr99.setInterval(t.watchdog99Ms);
    TmrEndConvert.setInterval(t.stallMs);
    tmrGraphic.setInterval(t.graphicMs);
}

void ConversionBatch::setConverterDevice(BatchConverter *device)
{
    if (m_attachedConv)
        disconnect(m_attachedConv, nullptr, this, nullptr);
    m_attachedConv = nullptr;
    m_conv = device ? device : m_ownConv.get();
}

void ConversionBatch::setRecorderDevice(BatchRecorder *device)
{
    if (m_attachedRec)
        disconnect(m_attachedRec, nullptr, this, nullptr);
    m_attachedRec = nullptr;
    m_rec = device ? device : m_ownRec.get();
}

void ConversionBatch::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

// ---------------------------------------------------------------------------
// Step log

void ConversionBatch::LogEvent(const QString &text, int kind)
{
    (void)kind;  // start/stop or format line: the same line either way
    m_lastLog = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ") + text;
    m_host->logLine(m_lastLog);
}

// ---------------------------------------------------------------------------
// Component events

void ConversionBatch::ConvertBlock(int Percent)
{
    nPercent = Percent;
    if (Percent == 100)
        m_outputDone = true;
    if (Percent == 99)
        tmr99.start();
}

void ConversionBatch::ConvertError(int Code)
{
    ErrorCode = Code;
    m_stepReason = systemReason(m_conv->lastErrorText());
    m_conv->abortConversion();
}

void ConversionBatch::ConvertWorking()
{
    m_heardWorking = true;
    // Finishing, not stuck: the watch on 99 % starts again.
    if (nPercent == 99 && tmr99.isActive())
        tmr99.start();
}

void ConversionBatch::ConversionDone(int nResult)
{
    nPercent = 100;
    AACSecs = 0;
    m_recorderResult = nResult;
}

void ConversionBatch::RecordingDone(int nResult)
{
    nPercent = 100;
    m_recorderResult = nResult;
}

void ConversionBatch::onTmr99()
{
    tmr99.stop();
    if (nPercent != 99)
        return;
    // Stuck just before the end: a fresh converter takes over and the step counts as done.
    Reset();
    nPercent = 100;
}

void ConversionBatch::Reset()
{
    m_conv->abortConversion();
    m_host->replaceConverter();
}

void ConversionBatch::onStall()
{
    if (m_wait == WaitKind::Decode) {
        // The recorder reports no percentage: a decode is stalled when the
        // recorder has no run going and no end was reported.
        const bool dead = !m_rec->isConverting() && nPercent == 0;
        if (dead && flgZeroSeen == 1) {
            flgRepeatStep = 1;
            flgZeroSeen = 0;
        } else if (dead) {
            flgZeroSeen = 1;
        }
        // A stop asked for during a decode waits for its end, but not for ever.
        if (G.flgStepDone == 1 && m_rec->isConverting()) {
            m_stopTicks += m_timings.stallMs;
            if (m_stopTicks >= m_timings.stopGraceMs) {
                m_recorderStopped = true;
                m_rec->stopConversion();
            }
        }
        return;
    }
    // A run at 0 % that the converter says makes headway (a slow open of a source that
    // carries a huge picture) is no stall: only two ticks of silence at 0 % are.
    if (std::exchange(m_heardWorking, false) && nPercent == 0) {
        flgZeroSeen = 0;
    } else if (nPercent == 0 && flgZeroSeen == 1) {
        flgRepeatStep = 1;
        flgZeroSeen = 0;
    } else if (nPercent == 0) {
        flgZeroSeen = 1;
    }
}

void ConversionBatch::onGraphic()
{
    scrollerLeft += 240;
    if (scrollerLeft > 2900)
        scrollerLeft = -1590;
    m_host->moveScroller(scrollerLeft);
}

void ConversionBatch::showBusy(bool on)
{
    m_host->showScroller(on);
    if (on)
        tmrGraphic.start();
    else
        tmrGraphic.stop();
}

// ---------------------------------------------------------------------------
// Buttons

int ConversionBatch::CheckOK() const
{
    const int f = m_host->chosenFormat();
    return f >= fmt::WMA && f <= fmt::ALAW ? 1 : 0;
}

bool ConversionBatch::startPrepare()
{
    // A rip's batch, going on after a failed track, was not asked this at its start.
    if (G.flgRipConvert == 0 && m_host->apeChosen()) {
        box(QMessageBox::Information, QStringLiteral("APE Format Selected"),
            QStringLiteral("APE Monkey Audio format for CD conversion only"));
        return false;
    }
    m_host->stopDecks();
    if (m_host->rowCount() == 0)
        return false;
    if (m_host->selectedRow() < 0) {
        m_host->selectRow(0);
        m_host->setLstPosn(0);
        m_host->setPlayPosn(0);
    }
    const int row = m_host->selectedRow();
    m_host->setLstPosn(row);
    m_host->selectRow(row);
    // The batch reads the row it starts from itself (a read begun here would be
    // given up at once); a question that names the row stands over it.
    if (row > 0 && G.flgBatch == 1 && flgResumeAfterError == 0) {
        m_host->UpdateID();
        Message(QStringLiteral("Convert"), QStringLiteral("Begin converting from file no ") + QString::number(row + 1), 1);
        if (G.flgMessageNo == 1)
            return false;
    }
    flgResumeAfterError = 0;
    G.flgConverting = -1;
    m_host->setQueueEnabled(false);
    flgStepError = false;
    m_host->setBusyCursor(true);
    m_host->setStartEnabled(false);
    setState(State::Started);
    return true;
}

void ConversionBatch::btnStart_Click()
{
    // Stop enables Start while the step it interrupted winds down: a second
    // batch never starts inside the running one.
    if (m_inBatch)
        return;
    if (!startPrepare())
        return;
    cmdConvert_Click();
    m_host->setBusyCursor(false);
}

void ConversionBatch::cmdConvert_Click()
{
    BeginConversion();
}

void ConversionBatch::StartTheConversion()
{
    cmdConvert_Click();
}

void ConversionBatch::btnStop_Click()
{
    m_host->setBusyCursor(false);
    if (G.flgConverting) {
        m_tally.stopped = true;
        m_host->setStartEnabled(true);
        if (flgInDecodeWait != 1)
            cmdConvert_Click();
    }
    if (G.BurnStage == 1) {
        const auto answer = platform::messageBox(nullptr, QMessageBox::Question, QStringLiteral("Create CD"),
                                                 QStringLiteral("Abort CD Burning?"),
                                                 QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            abandonCD(true);
            m_tally.cdAborted = true;
            // A row decoded for the CD is of no use now: the decode ends at once.
            if (flgInDecodeWait == 1 && m_rec->isConverting()) {
                m_recorderStopped = true;
                m_rec->stopConversion();
            }
        }
    }
    if (G.flgConverting)
        m_host->setAborting(true);
    if (flgInDecodeWait == 1)
        flgStopDecode = 1;
}

bool ConversionBatch::needsDecode(const QString &extension)
{
    static const QStringList list = QStringLiteral("MP4 M4A AAC FLAC AC3 WV IT XM S3M MOD MTM MO3 WMV ASF ASX AIF AIFF")
                                        .split(QLatin1Char(' '));
    return !extension.isEmpty() && list.contains(extension.toUpper());
}

bool ConversionBatch::prepareDecode(const QString &extension)
{
    // The row's name (the row in hand) is its title where its tags give none.
    DecodedRowTitle = platform::withoutExtension(m_host->displayName(m_host->lstPosn()));
    showBusy(true);
    G.flgConvert = -1;
    TempWavFile = scratchWav();
    m_rec->setTargetFormat(1);
    if (extension == QLatin1String("MP4") || extension == QLatin1String("M4A"))
        return readAside(m_host->GetM4AID3(FileName));
    return true;
}

void ConversionBatch::BeginConversion()
{
    if (m_inBatch) {
        // Pressed while the batch runs: end it after the step (or the decode) in hand.
        m_tally.stopped = true;
        if (flgInDecodeWait == 1)
            flgStopDecode = 1;
        else
            G.flgStepDone = 1;
        return;
    }
    m_tally = {};
    m_held = {};
    m_rowGivenUp = false;
    // From here Stop ends this batch, never starts another.
    m_inBatch = true;
    const bool noted = noteSources();
    m_inBatch = false;
    // A batch handed over without Start (a CD rip's) must not end on a row that failed
    // in the batch before it.
    flgStepError = false;
    // The bars of the last batch stay full at rest; a new one starts from empty.
    m_host->setProgress(0, 0);
    for (;;) {
        CDFilesAdded = 0;
        DecodedSourceFile.clear();
        // A decode readied for the row after a failed one, and that row's failure,
        // belong to the batch that ended there.
        DecodedRowTitle.clear();
        flgStepFailed = 0;
        if (m_host->rowCount() == 0) {
            box(QMessageBox::Critical, QStringLiteral("Convert"), QStringLiteral("Conversion Queue Empty"));
            m_host->setStartPicture(29);
            m_host->setStartEnabled(true);
            G.flgConverting = 0;
            m_host->setQueueEnabled(true);
            setState(State::Idle);
            return;
        }
        if (m_caption == kCancel) {
            G.flgStepDone = 1;
            return;
        }
        if (!CheckOK()) {
            m_host->UpdateID();   // no batch reads the row: the panel does
            box(QMessageBox::Critical, QStringLiteral("Output Format"), QStringLiteral("Output format not selected"));
            // A batch marked running by a hand-over from another window goes back to rest.
            if (G.flgConverting) {
                G.flgConverting = 0;
                m_host->setQueueEnabled(true);
                m_host->setStartEnabled(true);
                setState(State::Idle);
            }
            return;
        }
        if (m_caption == kConvertNow) {
            const int sel = m_host->selectedRow();
            m_host->setLstPosn(sel >= 0 ? sel : 0);
        }
        const int row = m_host->lstPosn();
        // From here Stop ends this batch (the row's read first), never starts another.
        m_inBatch = true;
        m_host->selectRow(row);
        // A look that Stop gave up ends the batch before its first step too.
        const bool read = noted && readAside(m_host->readSelectedRow());
        m_host->setStartPicture(31);
        FileName = m_host->fullPath(row);
        if (!FileName.isEmpty())
            RowSourceFile = FileName;
        if (G.flgRipConvert == 1)
            RowSourceFile.clear();
        TempWavFile.clear();

        Next next = Next::DoConversion;
        const QString ext = platform::extension(FileName);
        const int f = m_host->chosenFormat();
        if (!read) {
            // A read that Stop gave up ends the batch before its first step.
            next = Next::EndBatch;
        } else if (needsDecode(ext) && f != fmt::AAC && f != fmt::M4A && f != fmt::MP4) {
            // A read that Stop gave up ends the batch before the decode.
            if (prepareDecode(ext)) {
                setState(State::DecodingFirst);
                next = Next::Decode;
            } else {
                next = Next::EndBatch;
            }
        }
        runBatch(next);
        m_inBatch = false;

        // A row failed while failures are passed over: go on after it, unless the
        // window has closed meanwhile.
        if (flgResumeAfterError == 1 && m_host->closing())
            flgResumeAfterError = 0;
        if (flgResumeAfterError == 1 && ResumeRow + 1 <= m_host->rowCount() - 1) {
            m_host->selectRow(ResumeRow + 1);
            if (!startPrepare())
                return;
            continue;
        }
        if (flgResumeAfterError == 1) {
            // The failed row was the last: the batch is over, and says how it went.
            flgResumeAfterError = 0;
            announceEnd();
        }
        return;
    }
}

void ConversionBatch::DoConversion()
{
    if (m_inBatch)
        return;
    m_inBatch = true;
    runBatch(Next::DoConversion);
    m_inBatch = false;
}

void ConversionBatch::runBatch(Next next)
{
    m_tails.clear();
    m_endShown = false;
    bool ended = false;
    while (next != Next::None) {
        switch (next) {
        case Next::DoConversion: next = doConversionStep(); break;
        case Next::Decode: next = startDecode(FileName); break;
        case Next::CompleteError: dropDecoded(); CompleteError(); ended = true; next = Next::None; break;
        case Next::EndBatch: dropDecoded(); endOfBatch(); ended = true; next = Next::None; break;
        case Next::None: break;
        }
    }
    // Whatever way the batch ended, no new file of a step stays behind.
    dropOutput();
    dropDecoded();
    dropScratch();
    runTails();
    if (!ended)
        return;
    // Full bars at rest say what was converted: a batch that converted nothing empties them.
    if (m_tally.converted == 0)
        m_host->setProgress(0, 0);
    // The steps moved the highlight on past the row the panel last read (and emptied
    // the lyrics the full-screen window takes): the panel catches up.
    showRowAtEnd();
}

// ---------------------------------------------------------------------------
// One step

ConversionBatch::Next ConversionBatch::doConversionStep()
{
    m_host->scrollToSelected();
    const int row = m_host->lstPosn();
    const int rows = m_host->rowCount();
    FileName = TempWavFile.isEmpty() ? m_host->fullPath(row) : TempWavFile;
    if (TempWavFile.isEmpty()) {
        DecodedSourceFile.clear();   // this row is read as it is
        m_rowNote.clear();
    }
    if (!FileName.isEmpty())
        RowSourceFile = FileName;
    m_host->setNowPlaying(QStringLiteral("Converting >"), QStringLiteral("  ") + m_host->fullPath(row));

    const bool over = FileName.isEmpty() || row > rows - 1 || G.flgStepDone == 1;
    if (G.flgRipConvert == 1) {
        RowSourceFile.clear();
        const bool cleanUp = G.flgNormalise == 1 || G.flgAmplify == 1 || G.flgFadeIn == 1 || G.flgFadeOut == 1 ||
                             G.flgCropEnd == 1 || G.flgCropStart == 1;
        if (!over && cleanUp) {
            m_host->setProgress(kFull, totalTwips());
            CleanupFile = FileName;
            m_host->cleanUpRippedTrack(CleanupFile);
        }
    }
    m_conv->setStartPercent(double(G.ConvertStartPercent));
    m_conv->setEndPercent(double(G.ConvertEndPercent));
    if (over)
        return Next::EndBatch;

    // Track number and title for the converter's tag object.
    const QString key = TempWavFile.isEmpty() ? m_host->displayName(row) : TempWavFile;
    bool isNumber = false;
    const int number = key.left(2).trimmed().toInt(&isNumber);
    if (isNumber) {
        StepTrackNumber = number;
        m_conv->setTrackNumber(number);
    }
    const int sel = m_host->selectedRow();
    const int trackOfRow = sel + 1 >= 0 && sel + 1 < int(G.TrackOfRow.size()) ? G.TrackOfRow[size_t(sel + 1)] : 0;
    const bool named = StepTrackNumber >= 0 && StepTrackNumber <= 100 && !G.TrackNames[size_t(StepTrackNumber)].isEmpty();
    if (named && trackOfRow >= 0 && trackOfRow <= 100)
        m_conv->setTitle(G.TrackNames[size_t(trackOfRow)]);
    else
        m_conv->setTitle(QStringLiteral("Track ") + QString::number(trackOfRow).rightJustified(2, QLatin1Char('0')));

    // The file must be there and its name must have an extension. A row whose
    // file has gone fails like any other row.
    const QFileInfo fi(FileName);
    if (!fi.isFile() || !fi.fileName().contains(QLatin1Char('.'))) {
        ErrorCode = conv::SourceUnreadable;
        // The row named once, with why.
        const QString why = fi.isFile() ? QStringLiteral("the name has no extension") : sourceProblem(FileName);
        failureExit(QString(), QString(),
                    platform::nameNotText(FileName)
                        ? platform::nameNotTextMessage(FileName)
                        : QStringLiteral("Invalid input file name: ") + FileName + QStringLiteral(": ") + why);
        return Next::CompleteError;
    }

    const QString name = m_host->displayName(row);
    // A ripped track's name has no extension; any other loses its whole extension, dot and all.
    FileString = G.flgRipConvert == 1 ? name : platform::withoutExtension(name);
    // A read that Stop gave up ends the batch before the step.
    if (G.flgRipConvert == 0 && G.BurnStage == 0 && !readAside(m_host->readSelectedRow()))
        return Next::EndBatch;
    ErrorCode = 0;
    m_caption = kCancel;
    m_host->setConvertCaption(m_caption);
    G.flgConvert = -1;
    setState(State::StepRunning);
    return dispatch(m_host->chosenFormat());
}

void ConversionBatch::runTails()
{
    // What each routine and each step did after its wait, innermost first, as
    // they would unwind had every row been called from the one before.
    for (auto it = m_tails.rbegin(); it != m_tails.rend(); ++it) {
        runTail(*it);
        G.flgConvert = 0;
        m_caption = kConvertNow;
        m_host->setConvertCaption(m_caption);
        m_host->setProgress(kFull, kFull);
        TempWavFile.clear();
    }
    m_tails.clear();
}

void ConversionBatch::endOfBatch()
{
    m_host->setAborting(false);
    G.flgConvert = 0;
    m_host->setStartEnabled(true);
    m_host->setBusyCursor(false);
    stopConverter();
    QCoreApplication::processEvents();
    showIdle();
    setState(State::Idle);

    announceEnd();
}

void ConversionBatch::showRowAtEnd()
{
    // Once at a batch's end (its message, a failure passed over on its last row): a
    // second read of the row would give the first up.
    if (m_endShown)
        return;
    m_host->showSelectedRow();
    // A rip's panel shows the album in hand, not the file: the file is read after.
    m_endShown = G.flgRipConvert == 0;
}

void ConversionBatch::announceEnd()
{
    // A batch the window's close cut short says nothing: the question before the
    // close said what becomes of its rows, and no window is left to stand over.
    if (m_host->closing())
        return;
    // The closing message stands over the highlighted row: the panel shows that row.
    showRowAtEnd();
    if (G.flgDoneSound == 1 && G.BurnStage == 0 && G.flgDataCD == 0)
        PlaySound();

    if (G.flgRipConvert != 0) {
        m_host->setBusyCursor(false);
        box(QMessageBox::Information, kTitle, endMessage(m_tally, G.OutputFolder) + QLatin1Char('\n'));
        G.flgRipConvert = 0;
        RowSourceFile.clear();
        m_conv->setBatchMode(false);
        m_host->ClearCurrent();
        m_host->clearQueue();
        m_host->setPlayPosn(0);
        m_host->setWMALyrics(QString());
        m_host->LyricsOff();
    } else if (G.BurnStage != 0) {
        G.BurnStage = 2;
        m_host->startBurnAnimation();
        m_host->ShowBurn(1);
        m_host->CompleteCDBurning();
    } else if (m_tally.cdAborted) {
        // Its tracks went to TempCD, which is emptied: nothing was saved anywhere. The row
        // in hand when the CD was given up may have finished its track since.
        removeCDTracks();
        box(QMessageBox::Information, QStringLiteral("Create CD"), QStringLiteral("CD Burning aborted, nothing was burned"));
    } else {
        showEndMessage();
    }
}

QString ConversionBatch::destinationText()
{
    if (G.flgSameFolder == 1)
        return QStringLiteral("same folders as original files");
    // Mirror folders are made inside the output folder; no folder is named after them.
    if (G.flgMirror == 1)
        return QStringLiteral("mirror folders in ") + G.OutputFolder;
    return G.OutputFolder;
}

void ConversionBatch::showEndMessage() { box(QMessageBox::Information, kTitle, endMessage(m_tally, destinationText())); }

namespace {

// ", 1 without its tags, 1 without its last frame, 1 without its end": how many of the
// converted rows went without the tags of their source (whose read failed), without its
// last frame (its stated length shows nothing else is missing) or without its end (cut
// by an amount that cannot be told); nothing when none did.
QString withoutTags(const ConversionBatch::Tally &t)
{
    auto count = [](qsizetype n, const char *its, const char *their) {
        return n == 0 ? QString() : QStringLiteral(", ") + QString::number(n) + QLatin1String(n == 1 ? its : their);
    };
    return count(t.untagged.size(), " without its tags", " without their tags") +
           count(t.shortened.size() - t.endsCut, " without its last frame", " without their last frames") +
           count(t.endsCut, " without its end", " without their ends");
}

} // namespace

QString ConversionBatch::abortMessage(const Tally &t, const QString &where)
{
    QString s = QStringLiteral("Conversion aborted, ");
    s += t.converted == 0 ? QStringLiteral("no file converted")
         : t.converted == 1 ? QStringLiteral("1 file converted")
                            : QString::number(t.converted) + QStringLiteral(" files converted");
    s += withoutTags(t);
    if (t.failed)
        s += QStringLiteral(", ") + QString::number(t.failed) + QStringLiteral(" failed");
    if (t.converted)
        s += QStringLiteral(", files saved in ") + where + firstLines(t.renamed);
    // The row that ended it says why; a rip also says how many tracks were left.
    s += firstLines(t.reasons) + firstLines(t.untagged) + firstLines(t.shortened);
    if (t.untried)
        s += QStringLiteral("\n") + (t.untried == 1 ? QStringLiteral("1 track was") : QString::number(t.untried) + QStringLiteral(" tracks were")) +
             QStringLiteral(" not converted: \"Stop on Error\" is set");
    return s;
}

QString ConversionBatch::endMessage(const Tally &t, const QString &where)
{
    auto files = [](int n) { return n == 1 ? QStringLiteral("1 file") : QString::number(n) + QStringLiteral(" files"); };
    const QString saved = QStringLiteral(", files saved in ") + where;
    QString s;
    if (t.stopped) {
        s = QStringLiteral("Conversion stopped, ");
        s += t.converted ? files(t.converted) + QStringLiteral(" converted") + withoutTags(t)
                         : QStringLiteral("no file converted");
        if (t.failed)
            s += QStringLiteral(", ") + QString::number(t.failed) + QStringLiteral(" failed");
        if (t.converted)
            s += saved;
    } else if (t.failed == 0 && t.untagged.isEmpty() && t.shortened.isEmpty()) {
        return QStringLiteral("Conversion complete, files saved in ") + where + firstLines(t.renamed);
    } else if (t.converted == 0) {
        s = t.failed == 1 ? QStringLiteral("Conversion failed, the file could not be converted")
                          : QStringLiteral("Conversion failed, none of the ") + QString::number(t.failed) +
                                QStringLiteral(" files could be converted");
    } else {
        // A row converted without its source's tags or its last frame is no whole
        // conversion: it is named.
        s = QStringLiteral("Conversion finished, ") + files(t.converted) + QStringLiteral(" converted") + withoutTags(t);
        if (t.failed)
            s += QStringLiteral(", ") + QString::number(t.failed) + QStringLiteral(" failed");
        s += saved;
    }
    // Why, row by row.
    return s + firstLines(t.reasons) + firstLines(t.untagged) + firstLines(t.shortened) + firstLines(t.renamed);
}

QString ConversionBatch::systemReason(const QString &message)
{
    const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
    return colon < 0 ? message : message.mid(colon + 2);
}

QString ConversionBatch::failureReason(int code, const QString &source, const QString &output, const QString &reason)
{
    QString why;
    switch (code) {
    case conv::SourceUnreadable:
        if (platform::nameNotText(source))
            return platform::nameNotTextMessage(source);
        why = sourceProblem(source);
        break;
    case conv::UnsupportedSource: why = QStringLiteral("not audio that can be read"); break;
    case conv::SourceDamaged: why = QStringLiteral("damaged or cut short"); break;
    case conv::OutputNotWritable:
        if (!output.isEmpty() && QFileInfo(output) == QFileInfo(source))
            why = QStringLiteral("the converted file would replace it");
        else
            why = QStringLiteral("cannot write to ") + (output.isEmpty() ? G.OutputFolder : platform::folderOf(output)) +
                  (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        break;
    case conv::EncoderRefused:
        // A coder that failed on the way says what it said.
        why = reason.isEmpty() ? QStringLiteral("the encoder refused the settings") : QStringLiteral("the encoder failed: ") + reason;
        break;
    case conv::Aborted: why = QStringLiteral("stopped"); break;
    case conv::ProtectedWma: why = QStringLiteral("protected against copying"); break;
    case conv::FormatUnavailable: why = QStringLiteral("this output format is not available"); break;
    case conv::ServerFailed: why = QStringLiteral("the converter stopped answering"); break;
    case conv::Busy: why = QStringLiteral("the converter was busy"); break;
    case conv::BadRange: why = QStringLiteral("the start and end positions select nothing"); break;
    default: why = QStringLiteral("error ") + QString::number(code); break;
    }
    return platform::displayName(source) + QStringLiteral(": ") + why;
}

void ConversionBatch::stopConverter()
{
    m_conv->abortConversion();
    settleConverter();
}

// The controls and flags of a batch at rest, whichever way it ended.
void ConversionBatch::showIdle()
{
    m_host->setProgress(kFull, kFull);
    m_caption = kConvertNow;
    m_host->setConvertCaption(m_caption);
    G.flgStepDone = 0;
    m_host->setStartPicture(29);
    G.flgConverting = 0;
    m_host->setQueueEnabled(true);
    m_host->setNowPlaying(QStringLiteral("Now playing >"), QString());
}

void ConversionBatch::CompleteError()
{
    G.flgConvert = 0;
    stopConverter();
    showIdle();
    setState(State::Aborted);
    // A ripped track that failed is passed over without winding the program up: the
    // batch goes on with the next track, and its end names each failure. After the
    // window's close the question before it said all, and nothing starts up again.
    if ((G.flgRipConvert != 0 && flgResumeAfterError == 1) || m_host->closing())
        return;
    showRowAtEnd();
    if (G.flgDoneSound == 1 && flgResumeAfterError == 0)
        PlaySound();
    if (G.flgRipConvert != 0) {
        box(QMessageBox::Information, kTitle, abortMessage(m_tally, destinationText()) + QLatin1Char('\n'));
        G.flgRipConvert = 0;
        RowSourceFile.clear();
        m_conv->setBatchMode(false);
    } else if (flgResumeAfterError == 0) {
        box(QMessageBox::Information, kTitle, abortMessage(m_tally, destinationText()));
    }
    m_host->saveConfig();
    m_host->restartUp();
}

void ConversionBatch::PlaySound()
{
    CompletionSound *s = m_host->completionSound();
    if (!s)
        return;
    s->DeviceType = QStringLiteral("WaveAudio");
    s->FileName = platform::joinPath(G.AppPath, QStringLiteral("Complete.wav"));
    s->Command(QStringLiteral("Open"));
    s->From = 0;
    s->Command(QStringLiteral("Play"));
}

// ---------------------------------------------------------------------------
// Waits

double ConversionBatch::totalTwips() const
{
    const int rows = m_host->rowCount();
    if (rows <= 0)
        return 0;
    // The rows done and the share of the row in hand, so that a one-row batch moves too.
    const double done = qMax(0, m_host->selectedRow()) + qBound(0, nPercent, 100) / 100.0;
    return qMin(kFull, 100.0 / rows * done * G.ProgressScale);
}

void ConversionBatch::drawProgress()
{
    m_host->setProgress(qMin(nPercent * double(G.ProgressScale), kFull), totalTwips());
}

QString ConversionBatch::scratchWav()
{
    if (!m_scratch) {
        m_scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wavelorn-batch-XXXXXX"));
        // Named in the run's record while it exists: a killed run's folder goes at the next start.
        if (m_scratch->isValid())
            platform::runrecord::noteFolder(QFile::encodeName(m_scratch->path()).toStdString());
        else
            m_scratchWhy = !m_scratch->errorString().isEmpty() ? m_scratch->errorString()
                                                               : QStringLiteral("no folder can be made there");
    }
    // Where none can be made, the row's failure names the folder it would be in.
    return m_scratch->isValid() ? m_scratch->filePath(QStringLiteral("Temp.wav"))
                                : QDir::tempPath() + QStringLiteral("/wavelorn-batch/Temp.wav");
}

void ConversionBatch::dropScratch()
{
    deleteTempWav();
    const QString folder = m_scratch && m_scratch->isValid() ? m_scratch->path() : QString();
    m_scratch.reset();   // the folder goes with whatever is left in it
    if (!folder.isEmpty())
        platform::runrecord::forget(QFile::encodeName(folder).toStdString());
    m_scratchWhy.clear();
}

void ConversionBatch::deleteTempWav()
{
    if (m_scratch && m_scratch->isValid())
        QFile::remove(m_scratch->filePath(QStringLiteral("Temp.wav")));
}

void ConversionBatch::dropDecoded()
{
    // A decode the batch no longer waits for ends before its file goes, so that
    // nothing writes the file again.
    if (m_rec->isConverting()) {
        m_recorderStopped = true;
        m_rec->stopConversion();
        settleRecorder();
    }
    deleteTempWav();
}

void ConversionBatch::settleConverter()
{
    // A run we ended must be over before the next one starts (the converter takes one at a time).
    if (m_conv->isConverting())
        platform::waitUntil([this] { return !m_conv->isConverting(); }, m_timings.settleMs);
}

void ConversionBatch::settleRecorder()
{
    if (m_rec->isConverting())
        platform::waitUntil([this] { return !m_rec->isConverting(); }, m_timings.settleMs);
}

void ConversionBatch::abandonCD(bool emptyTempCD)
{
    G.BurnStage = 0;
    G.flgDataCD = 0;
    G.OutputFormat = int16_t(BurnSavedFormat);
    G.OutputFolder = BurnSavedFolder;
    m_host->SetFormat(G.OutputFormat);
    m_host->ShowBurn(0);
    m_host->hideCDBurnerPanel();
    if (emptyTempCD)
        removeCDTracks();
}

void ConversionBatch::removeCDTracks()
{
    if (!platform::isOwnFolder(platform::joinPath(G.AppPath, QStringLiteral("TempCD"))))
        return;
    const QDir cd(platform::joinPath(G.AppPath, QStringLiteral("TempCD")));
    for (const QString &n : cd.entryList({QStringLiteral("*.wav")}, QDir::Files))
        QFile::remove(cd.filePath(n));
}

void ConversionBatch::failureExit(const QString &source, const QString &output, const QString &message)
{
    ++m_tally.failed;
    // A row that fails abandons the audio CD: nothing is burned.
    if (G.BurnStage == 1)
        abandonCD(false);
    G.BurnStage = 0;
    G.flgDataCD = 0;
    if (platform::extension(source) == QLatin1String("WMA")) {
        TmrEndConvert.stop();
        m_host->showProtectedNotice();
    } else {
        // Said once, in the closing message: at the batch's end where failed rows are
        // passed over, else in the message of the batch this row ends.
        const QString why = !message.isEmpty() ? message
                                               : failureReason(ErrorCode, m_host->fullPath(m_host->lstPosn()), output,
                                                               m_stepReason);
        m_tally.reasons << why;
        LogEvent(why, 1);
        if (G.flgContinueOnError == 1) {
            ResumeRow = m_host->lstPosn();
            flgResumeAfterError = 1;
        } else if (G.flgRipConvert == 1) {
            m_tally.untried = qMax(0, m_host->rowCount() - m_host->lstPosn() - 1);
        }
    }
    ErrorCode = 0;
    m_stepReason.clear();
    G.flgStepDone = 1;
    flgStepFailed = 1;
    m_host->setLstPosn(m_host->lstPosn() + 1);
    flgStepError = true;
    G.flgConvert = 0;
    m_host->setStartEnabled(true);
}

ConversionBatch::Next ConversionBatch::WaitForEndConvert()
{
    nPercent = 0;
    bool seen = false;
    flgRepeatStep = 0;
    flgZeroSeen = 0;
    m_heardWorking = false;
    m_wait = WaitKind::Step;
    TmrEndConvert.start();
    WaitExit exit = WaitExit::Done;
    platform::waitUntil([&] {
        if (nPercent > 0)
            seen = true;
        const auto e = waitExit(ErrorCode != 0, (seen && nPercent == 0) || nPercent == 100 || G.flgStepDone == 1);
        if (!e) {
            drawProgress();
            return false;
        }
        exit = *e;
        return true;
    });
    m_wait = WaitKind::None;
    if (exit == WaitExit::Abandon) {
        TmrEndConvert.stop();
        dropOutput();
        return Next::None;
    }
    // A step ended by Stop is neither converted nor failed; one whose run ended
    // is finished by afterStep.
    m_stepComplete = exit == WaitExit::Done && (nPercent == 100 || (seen && nPercent == 0));
    const int row = m_host->lstPosn();
    if (exit == WaitExit::Repeat) {
        flgRepeatStep = 0;
        m_repeats = m_repeatRow == row ? m_repeats + 1 : 1;
        m_repeatRow = row;
        m_conv->abortConversion();
        settleConverter();
        if (m_repeats > kMaxRepeats) {
            // Stalled again and again: the row fails rather than holding the batch for ever.
            ErrorCode = conv::ServerFailed;
            exit = WaitExit::Failure;
        } else {
            flgStepFailed = 1;
            m_host->setLstPosn(row - 1);
        }
    } else if (exit == WaitExit::Done) {
        m_repeatRow = -1;
        m_repeats = 0;
    }
    if (exit == WaitExit::Failure) {
        m_repeatRow = -1;
        m_repeats = 0;
        failureExit(RowSourceFile, OutputFile);
    }
    return afterStep();
}

std::optional<ConversionBatch::WaitExit> ConversionBatch::waitExit(bool failed, bool finished) const
{
    if (failed)
        return WaitExit::Failure;
    if (finished)
        return WaitExit::Done;
    if (flgRepeatStep == 1)
        return WaitExit::Repeat;
    if (!G.flgConvert)
        return WaitExit::Abandon;
    return std::nullopt;
}

ConversionBatch::Next ConversionBatch::afterStep()
{
    deleteTempWav();
    // The row's tags go into its new file, which then takes the output's name;
    // a row that cannot have all of it fails, and the older file stays.
    if (std::exchange(m_stepComplete, false)) {
        const QString why = finishRow(0);
        // After a Stop (which gives up a read of the source the tags wait on) the
        // row ends unconverted with the batch, rather than failing and going on.
        if (!why.isEmpty() && !m_tally.stopped) {
            ErrorCode = conv::OutputNotWritable;
            m_stepReason = why;
            failureExit(QString(), OutputFile);
        }
    } else {
        dropOutput();
    }
    m_host->setProgress(kFull, kFull);
    const int rows = m_host->rowCount();
    const int row = m_host->lstPosn() + 1;
    m_host->setLstPosn(row);
    if (row <= rows - 1)
        m_host->selectRow(row);
    TmrEndConvert.stop();
    m_conv->setBatchMode(true);
    // What the step knew of a decoded source ends with it.
    DecodedRowTitle.clear();
    DecodedSourceFile.clear();
    m_host->setWMALyrics(QString());
    TagSourceFile.clear();

    if (G.flgBatch != 0 || G.BurnStage != 0) {
        TempWavFile.clear();
        FileName = m_host->fullPath(row);
        const QString ext = platform::extension(FileName);
        if (needsDecode(ext) && !prepareDecode(ext))
            return Next::EndBatch;
    }
    if (G.BurnStage == 1)
        checkCDCapacity();
    if (G.flgBatch == 0 && G.flgRipConvert == 0 && G.BurnStage == 0)
        G.flgStepDone = 1;
    flgStepFailed = 0;

    if (flgStepError)
        return Next::CompleteError;
    if (!TempWavFile.isEmpty())
        return Next::Decode;
    return Next::DoConversion;
}

void ConversionBatch::checkCDCapacity()
{
    ++CDFilesAdded;
    const qint64 size = QFileInfo(TagTargetFile).size();
    CDBytesAdded += double(size);
    // An audio CD holds minutes, not bytes: each track takes whole sectors (and at
    // least four seconds), and the first one a two-second gap before it.
    burner::WavLayout layout;
    QString ignored;
    const qint64 pcm = burner::readWavLayout(TagTargetFile, layout, ignored) ? layout.dataBytes : size;
    CDSectorsAdded += burner::trackSectors(pcm) + (CDFilesAdded == 1 ? 150 : 0);
    m_host->showCDSectors(CDSectorsAdded);
    if (CDSectorsAdded < m_host->CDAudioSectors())
        return;
    const int omitted = m_host->rowCount() - CDFilesAdded + 1;
    const auto answer = platform::messageBox(
        nullptr, QMessageBox::Question, QStringLiteral("CD Creator"),
        QStringLiteral("CD capacity reached, the last ") + QString::number(omitted) + QStringLiteral(" files will be omited"),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        abandonCD(true);
        m_tally.cdAborted = true;
    }
    G.flgStepDone = 1;
    QFile::remove(TagTargetFile);
}

ConversionBatch::Next ConversionBatch::startDecode(const QString &source)
{
    DecodedSourceFile = source;
    m_rowNote.clear();
    m_recorderResult = 0;
    m_recorderStopped = false;
    // No folder to decode to: the row fails with the system's reason.
    m_decodeStatus = !m_scratchWhy.isEmpty() ? int(conv::OutputNotWritable)
                                             : m_rec->convertFile(44100, 2, 16, TempWavFile, source, QString());
    return WaitForEndConvert2();
}

ConversionBatch::Next ConversionBatch::WaitForEndConvert2()
{
    nPercent = 0;
    bool seen = false;
    flgRepeatStep = 0;
    flgZeroSeen = 0;
    m_stopTicks = 0;
    flgInDecodeWait = 1;
    m_wait = WaitKind::Decode;
    TmrEndConvert.start();
    WaitExit exit = WaitExit::Done;
    int failure = m_decodeStatus;
    if (failure != 0) {
        exit = WaitExit::Failure;
    } else {
        platform::waitUntil([&] {
            if (flgStopDecode == 1) {
                G.flgStepDone = 1;
                flgStopDecode = 0;
            }
            if (nPercent > 0)
                seen = true;
            const bool finished = (seen && nPercent == 0) || nPercent == 100;
            // A run the recorder ended with a failure (not one we stopped) fails its row.
            const bool failed = finished && m_recorderResult != 0 && !m_recorderStopped;
            if (failed)
                failure = m_recorderResult;
            const auto e = waitExit(failed, finished);
            if (e)
                exit = *e;
            return e.has_value();
        });
    }
    TmrEndConvert.stop();
    m_wait = WaitKind::None;
    flgInDecodeWait = 0;
    if (exit == WaitExit::Abandon)
        return Next::None;
    showBusy(false);
    m_host->setProgress(kFull, kFull);
    if (exit == WaitExit::Repeat) {
        flgRepeatStep = 0;
        const int row = m_host->lstPosn();
        m_repeats = m_repeatRow == row ? m_repeats + 1 : 1;
        m_repeatRow = row;
        if (m_repeats <= kMaxRepeats) {
            settleRecorder();
            showBusy(true);
            return Next::Decode;
        }
        failure = conv::ServerFailed;
        exit = WaitExit::Failure;
    }
    m_repeatRow = -1;
    m_repeats = 0;
    // The row converts from the decoded file, which is whole: what the decode left out
    // of the source is the row's.
    if (exit == WaitExit::Done)
        m_rowNote = m_rec->lastNote();
    if (exit == WaitExit::Failure) {
        // A source the recorder cannot decode fails its row like a failed step.
        ErrorCode = failure;
        m_stepReason = !m_scratchWhy.isEmpty() ? m_scratchWhy : systemReason(m_rec->lastErrorText());
        failureExit(DecodedSourceFile, TempWavFile);
        TempWavFile.clear();
        deleteTempWav();
    }
    const int row = m_host->lstPosn();
    if (row <= m_host->rowCount() - 1) {
        m_host->selectRow(row);
        // Given up by Stop: the step ends the batch.
        readAside(m_host->readSelectedRow());
    }
    TagSourceFile.clear();
    return flgStepError ? Next::CompleteError : Next::DoConversion;
}

// ---------------------------------------------------------------------------
// The step's output

bool ConversionBatch::aside(std::function<void(const platform::Worker &)> work)
{
    return platform::runAside(std::move(work), [this] { return m_tally.stopped; });
}

bool ConversionBatch::noteSources()
{
    QStringList paths;
    for (int r = 0, rows = m_host->rowCount(); r < rows; ++r)
        if (const QString path = m_host->fullPath(r); !path.isEmpty())
            paths << path;
    auto noted = std::make_shared<batchfiles::Held>();
    if (!aside([paths, noted](const platform::Worker &w) {
            batchfiles::noteSources(*noted, paths, [&w] { return w.cancelled(); });
        }))
        return false;
    m_held.sources = std::move(noted->sources);
    m_held.sourcePaths = std::move(noted->sourcePaths);
    return true;
}

QString ConversionBatch::freeOutputName(const QString &destination)
{
    m_renamedFrom.clear();
    m_renamedWhy.clear();
    auto found = std::make_shared<batchfiles::FreeName>();
    const QString source = FileName;
    // Stop gives the look up: the destination stays, and the step ends with the batch.
    // What a given-up worker may still write is not read.
    if (!aside([found, held = m_held, destination, source](const platform::Worker &w) {
            *found = batchfiles::freeName(held, destination, source, [&w] { return w.cancelled(); });
        }))
        return destination;
    m_renamedFrom = found->from;
    m_renamedWhy = found->why;
    return found->name;
}

bool ConversionBatch::beginOutput(const QString &destination)
{
    dropOutput();
    m_stepReason.clear();
    m_outputDone = false;
    const QString path = batchfiles::resolvedOutput(destination, FileName);
    // The looks and the new file's making run on a worker; what is made there and
    // given up with it is removed there (FileReplacement abandons it).
    auto made = std::make_shared<batchfiles::NewFile>();
    const QString source = FileName;
    const bool ended = aside([made, held = m_held, path, source](const platform::Worker &) {
        *made = batchfiles::makeNewFile(held, path, source);
    });
    // Given up by Stop: the step ends with the batch, unconverted.
    if (!ended)
        return false;
    if (made->error != 0) {
        ErrorCode = made->error;
        m_stepReason = made->why;
        return false;
    }
    m_output = std::move(made->out);
    return true;
}

QString ConversionBatch::stepPart() const
{
    return m_output ? QFile::decodeName(QByteArray::fromStdString(m_output->partPath())) : QString();
}

namespace {

// What a row ends with when Stop gave up a look or a write of its output: the
// callers count it neither converted nor failed.
const QString kGivenUp = QStringLiteral("the conversion was stopped");

} // namespace

QString ConversionBatch::commitOutput()
{
    if (!m_output)
        return QStringLiteral("the output is gone");
    // The flush and the rename into place run on a worker, which alone holds the
    // new file: what is given up is removed there. The rename begins only while
    // the step is not given up, so a Stop leaves the older file as it was.
    const QString output = QFile::decodeName(QByteArray::fromStdString(m_output->destination()));
    auto placed = std::make_shared<batchfiles::Placement>(std::shared_ptr<platform::FileReplacement>(m_output.release()));
    const bool ended = aside([placed, onPlacing = m_onPlacing](const platform::Worker &) { placed->run(onPlacing); });
    if (!ended) {
        if (placed->giveUp())
            return kGivenUp;
        // The move into place had begun and ends on its own, the file whole: the row
        // counts as converted once it has. A share that does not answer within a
        // moment leaves the row stopped.
        if (!platform::waitUntil([placed] { return placed->ended(); }, m_timings.placingMs, 5))
            return kGivenUp;
    }
    if (!placed->why().isEmpty())
        return placed->why();
    if (placed->known())
        m_held.written.insert(placed->id());
    if (!m_renamedFrom.isEmpty()) {
        // Rows of one name come from several folders, and go to several in mirror
        // or same-folder mode: the line names the source's folder, and the output's
        // where that is another.
        const QString source = m_host->fullPath(m_host->lstPosn());
        const QString from = QFileInfo(source).absolutePath(), to = QFileInfo(output).absolutePath();
        m_tally.renamed << platform::displayName(source) + QStringLiteral(" in ") + from + QStringLiteral(" was saved as ") +
                               platform::displayName(output) + (to == from ? QString() : QStringLiteral(" in ") + to) +
                               QStringLiteral(": ") + m_renamedFrom + QLatin1Char(' ') + m_renamedWhy;
    }
    return {};
}

void ConversionBatch::dropOutput()
{
    if (!m_output)
        return;
    // Removed on a worker that alone holds it: after a Stop the batch ends
    // without waiting for the removal.
    std::shared_ptr<platform::FileReplacement> out(m_output.release());
    aside([out = std::move(out)](const platform::Worker &) { out->abandon(); });
}

QString ConversionBatch::renameRipped(const QString &target, int track)
{
    const QString renamed = rippedOutputName(target, track);
    if (renamed == target)
        return target;
    auto now = std::make_shared<QString>(target);
    const bool ended = aside(
        [now, target, renamed](const platform::Worker &w) {
            if (!w.cancelled())
                *now = moveRippedOutput(target, renamed);
        });
    // Given up: the output keeps the name it was converted to.
    return ended ? *now : target;
}

void ConversionBatch::closeDuringBatch(bool keepRow)
{
    if (keepRow || !m_inBatch)
        return;
    // The asides of the row (its tags, its placing) are given up with it.
    m_rowGivenUp = true;
    m_tally.stopped = true;
}

QString ConversionBatch::finishRow(int format)
{
    // Given up by a close: whatever the run made is not placed.
    if (m_rowGivenUp) {
        dropOutput();
        return kGivenUp;
    }
    const QString part = stepPart();
    // The run ended with its output whole: from here the row is finished and kept
    // whatever comes (a close of the window included), unless something fails.
    m_finishing = format != 0 || m_outputDone;
    const auto finished = qScopeGuard([this] { m_finishing = false; });
    // The new file is looked at aside, as a folder on a share may not answer.
    auto size = std::make_shared<qint64>(0);
    if (!part.isEmpty() &&
        !aside([size, part](const platform::Worker &) { *size = QFileInfo(part).size(); })) {
        dropOutput();
        return kGivenUp;
    }
    // A run that reported its end but wrote nothing did not convert its row.
    if (part.isEmpty() || *size == 0 || (format == 0 && !m_outputDone)) {
        dropOutput();
        ++m_tally.failed;
        return {};
    }
    QString why;
    if (format == 0) {
        // Its tags are written over the new file on a worker (see TagCarryOver::writeAside).
        platform::clearWriteError();
        StepTagInfo info;
        info.sourceFile = TagSourceFile;
        info.targetFile = part;
        info.decodedRowTitle = DecodedRowTitle;
        info.stepFailed = flgStepFailed;
        info.ripConvert = G.flgRipConvert;
        info.trackNumber = StepTrackNumber;
        info.decodedSourceFile = DecodedSourceFile;
        info.converterTitle = m_conv->title();
        info.giveUp = [this] { return m_tally.stopped; };
        why = m_host->carryOverTags(info);
        m_rowUnread = m_host->sourceTagsUnread();
    } else if (format != fmt::AAC) {
        // A write into the new file on a worker; why it failed, empty when it did not.
        auto write = [this](const BatchHost::AsideWrite &write, const QString &what) {
            auto failed = std::make_shared<QString>();
            const bool ended = aside([failed, write, what](const platform::Worker &) {
                platform::clearWriteError();
                if (write())
                    return;
                const int e = platform::lastWriteError();
                *failed = e ? QString::fromLocal8Bit(platform::errorText(e).c_str()) : what;
            });
            return ended ? *failed : kGivenUp;
        };
        // The source's other pictures beside the encoder's one cover.
        if (G.flgM4APhoto != 0 && G.flgRipConvert != 1)
            if (const BatchHost::AsideWrite pictures = m_host->AddPicturesM4A(part))
                why = write(pictures, QStringLiteral("the pictures could not be written"));
        if (why.isEmpty() && !m_host->WMALyrics().isEmpty())
            if (const BatchHost::AsideWrite lyrics = m_host->AddLyricsM4A(part))
                why = write(lyrics, QStringLiteral("the lyrics could not be written"));
    }
    if (why.isEmpty())
        why = commitOutput();
    if (!why.isEmpty()) {
        dropOutput();
        return why;
    }
    ++m_tally.converted;
    // A row converted without all of its source is no whole conversion: the closing
    // message names it, with its folder.
    const QString source = m_host->fullPath(m_host->lstPosn());
    const QString row = platform::displayName(source) + QStringLiteral(" in ") + QFileInfo(source).absolutePath();
    if (const QString unread = std::exchange(m_rowUnread, {}); !unread.isEmpty())
        m_tally.untagged << row + QStringLiteral(" was converted without its tags: ") + unread;
    // A decoded row's note is its decode's; any other's, the run's that read its source.
    QString note = std::exchange(m_rowNote, {});
    if (note.isEmpty())
        note = format == 0 ? m_conv->lastNote() : m_rec->lastNote();
    if (const char *what = conv::leftOut(note.toStdString()); *what) {
        m_tally.shortened << row + QStringLiteral(" was converted ") + QLatin1String(what) + QStringLiteral(": ") + note;
        if (note == QLatin1String(conv::EndCutShort))
            ++m_tally.endsCut;
    } else if (!note.isEmpty())
        m_tally.shortened << row + QStringLiteral(" was converted: ") + note;
    if (format == 0 && G.flgRipConvert == 1 && flgStepFailed != 1)
        TagTargetFile = renameRipped(TagTargetFile, StepTrackNumber);
    return {};
}
