#pragma once
// The conversion batch: the Start, Stop, Convert and Batch Convert buttons, one
// step per queue row through the routine of the chosen format, the waits with
// their watchdogs, the step log and the end of a batch.
//
// Rows follow each other through a loop (runBatch): a step's wait finishes its
// row and returns what comes next (the next step, a decode first, or the
// wind-up after a failure), so the call depth stays the same for any length of
// queue and any number of failed rows. What a routine does after its wait (its
// "Stop ..." log line) is kept and done when the batch has ended.
//
// Program-wide values live in G (main/Globals.h); the step values of the main
// window live here. The host (the main window) gives the queue, the format
// choice and the controls; see BatchHost.h.
#include "convert/BatchFiles.h"
#include "convert/BatchHost.h"
#include "platform/Worker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioConverter;
class QTemporaryDir;
class SoundRecorder;
namespace platform {
class FileReplacement;
}

class ConversionBatch : public QObject {
    Q_OBJECT
public:
    // The batch states (the values in brackets in the state table).
    enum class State { Idle, Started, DecodingFirst, StepRunning, Aborted };

    // Timer intervals: the program's own by default; tests shorten them.
    struct Timings {
        int watchdog99Ms = 2000;   // tmr99
        int stallMs = 3000;        // TmrEndConvert
        int graphicMs = 100;       // tmrGraphic
        int stopGraceMs = 6000;    // a stopped decode that still runs after this is ended
        int settleMs = 5000;       // longest wait for a component to come to rest after a stop
        int placingMs = 2000;      // longest wait, after a Stop, for a new file already moving into place
    };

    explicit ConversionBatch(BatchHost *host, QObject *parent = nullptr);
    ~ConversionBatch() override;

    // --- components -------------------------------------------------------------
    // The real converter and recorder. attachConverter is called again whenever
    // the main window replaces its converter; the old one's events no longer count.
    void attachConverter(AudioConverter *converter);
    void attachRecorder(SoundRecorder *recorder);
    // Stand-ins (tests). The batch does not own them.
    void setConverterDevice(BatchConverter *device);
    void setRecorderDevice(BatchRecorder *device);
    BatchConverter *converter() const { return m_conv; }
    BatchRecorder *recorder() const { return m_rec; }

    void setTimings(const Timings &t);
    const Timings &timings() const { return m_timings; }
    // Tests: runs on the worker once a new file's move into place has begun.
    void setOnPlacing(std::function<void()> f) { m_onPlacing = std::move(f); }

    // --- buttons ------------------------------------------------------------------
    void btnStart_Click();        // Start: a batch from the selected row
    void btnStop_Click();         // Stop: end after the current step / abort a CD run
    void cmdConvert_Click();      // the hidden Convert button
    void BeginConversion();
    void StartTheConversion();    // wizard's hand-over: Convert
    int CheckOK() const;          // 1 when one of the 19 formats is chosen
    void CompleteError();
    void DoConversion();          // one step or the end of the batch, run to the batch's end
    void PlaySound();             // the completion sound
    void Reset();                 // replaces the converter object
    // Ends an audio CD in preparation: the saved format and folder back, the
    // burner panel and indicator away, and (emptyTempCD) its WAV files deleted.
    void abandonCD(bool emptyTempCD);
    // Deletes the audio CD's tracks made so far (TempCD/*.wav).
    void removeCDTracks();
    void LogEvent(const QString &text, int kind = 1);

    // --- component events ---------------------------------------------------------------
    void ConvertBlock(int Percent);
    void ConvertError(int Code);
    // The converter says its run makes headway, whatever its percentage: the wait's
    // watchdogs (0 % and 99 %) do not take the run as stalled meanwhile.
    void ConvertWorking();
    void ConversionDone(int nResult);
    void RecordingDone(int nResult);

    // --- state ------------------------------------------------------------------------
    State state() const { return m_state; }
    bool inBatch() const { return m_inBatch; }
    // The row in hand has its output whole and is being finished (its tags written,
    // put in place): a close now keeps it. Before, a close gives the row up.
    bool rowFinishing() const { return m_finishing || (m_output && m_outputDone); }
    // The window closes during the batch, as its question said: keepRow, the row in
    // hand is finished and kept (rowFinishing at the question); otherwise it is given
    // up, its new file removed unplaced even where it became whole while the question
    // was up, and the older file of its name stays.
    void closeDuringBatch(bool keepRow);
    QString cmdConvertCaption() const { return m_caption; }
    QString lastLogLine() const { return m_lastLog; }

    // What a batch did, for its closing message. A batch restarted after a failed
    // row keeps counting; Start begins a new count.
    struct Tally {
        int converted = 0;
        int failed = 0;
        bool stopped = false;   // Stop (or Convert) ended it early
        QStringList reasons;    // why each row passed over failed (Continue on Error)
        QStringList renamed;    // rows saved under a free name: another row of the batch had theirs
        QStringList untagged;   // rows converted without their source's tags, whose read failed
        QStringList shortened;  // rows converted up to where their source decodes, which was cut short
        int endsCut = 0;        // of them, those whose source states no length: cut by an unknown amount
        bool cdAborted = false; // the user gave up the audio CD it was converting for
        int untried = 0;        // ripped tracks left when Stop on Error ended the batch
    };
    const Tally &tally() const { return m_tally; }
    // The closing message: the completion text when every row was converted,
    // else how many were converted and failed, or that the batch was stopped,
    // and why the rows passed over failed.
    // where: the folder the files went to (or the same-folders phrase).
    static QString endMessage(const Tally &t, const QString &where);
    // The closing message of a batch that a failed row ended (Stop on Error, or a
    // row of the AAC family): the row and why, and for a rip how many tracks were left.
    static QString abortMessage(const Tally &t, const QString &where);
    // Where the converted files went, as the closing messages name it.
    static QString destinationText();
    // Why a row failed, in words: the file's name and what went wrong; reason, the
    // system's own words where a write failed ("No space left on device").
    static QString failureReason(int code, const QString &source, const QString &output, const QString &reason = {});
    // The system's reason at the end of a component's message ("cannot write the
    // output: No space left on device" gives "No space left on device").
    static QString systemReason(const QString &message);

    // Step values of the main window.
    QString FileName, FileString;
    int nPercent = 0;
    int ErrorCode = 0;
    int AACSecs = 0;
    int ResumeRow = 0;
    int flgResumeAfterError = 0;
    int CDFilesAdded = 0;
    double CDBytesAdded = 0;         // the Create CD menu sets 0 before a CD run
    qint64 CDSectorsAdded = 0;       // the same, as the disc counts audio
    int StepTrackNumber = 0;
    int BurnSavedFormat = 3;         // kept by the CD burn start
    QString BurnSavedFolder;
    bool flgStepError = false;
    QString TempWavFile, RowSourceFile, DecodedSourceFile, DecodedRowTitle, CleanupFile;
    QString OutputFile, TagSourceFile, TagTargetFile, MirrorFolder;
    int flgRepeatStep = 0, flgInDecodeWait = 0, flgStopDecode = 0, flgStepFailed = 0;
    int flgZeroSeen = 0;
    int scrollerLeft = -1590;        // Scroller's left edge in twips

    // The decode list: extensions of sources the converter cannot read.
    static bool needsDecode(const QString &extension);
    // Output path of a step: folder and base name joined (a root folder, which
    // ends in a separator, gets none added) and the extension.
    static QString outputPath(const QString &folder, const QString &base, const QString &ext);
    // The AAC encoder's parameter line for AAC (q b c only), M4A and MP4 (with tags and cover).
    struct AacLine {
        int quality = 100, bitrate = 128, freq = 44100;
        QString cover, artist, title, album, comment, genre;
        int track = 0, trackTotal = 0, year = 0;
    };
    static QString aacParameterLine(int format, const AacLine &v);

    // The routines of the formats (each runs a step and its wait).
    enum class Next { None, DoConversion, Decode, CompleteError, EndBatch };

signals:
    void stateChanged(ConversionBatch::State state);

public:
    // One routine of the converter's family (the member table).
    struct Member;

private:
    struct Tail { const Member *member; QString output; QString backFile; };

    bool startPrepare();
    void setState(State s);
    void runBatch(Next next);
    Next doConversionStep();
    Next dispatch(int format);
    void runTail(const Tail &tail);
    Next afterStep();
    void checkCDCapacity();
    void endOfBatch();
    void announceEnd();   // the end of a batch as the user hears and reads it
    void showRowAtEnd();  // the panel shows the highlighted row at the batch's end
    void stopConverter();
    void showIdle();
    void runTails();
    Next convertWith(const Member &m);
    Next convertToAACFamily(int format);
    Next startDecode(const QString &source);
    Next WaitForEndConvert();
    Next WaitForEndConvert2();
    Next WaitForEndConvert3(int format);
    // A row's tags read on a worker while the window goes on; null when the file
    // has none that can be read, or Stop gave the read up.
    std::shared_ptr<const TagSnapshot> readTagsAside(const QString &path);
    // Runs a host's read on a worker while the window goes on, then puts it in
    // place; false when Stop gave it up (nothing is put in place).
    bool readAside(const BatchHost::AsideRead &read);
    // How a wait for one run ends; waitExit() gives none while the run goes on.
    enum class WaitExit { Done, Repeat, Failure, Abandon };
    std::optional<WaitExit> waitExit(bool failed, bool finished) const;
    // A failed row: the notice, or its reason noted for the closing message, then
    // the wind-up. output: what the row was writing; message: the reason in full
    // (empty: failureReason for the row).
    void failureExit(const QString &sourceForWmaTest, const QString &output, const QString &message = {});
    // The step's output: a new file beside the destination that the converter or
    // the recorder writes, that takes the tags and lyrics, and that replaces the
    // destination only when the whole row succeeded.
    bool beginOutput(const QString &destination);
    // The step's destination, or, where that is a file this batch wrote or a
    // queued row's source, the first free "name (n).ext" beside it: a batch never
    // replaces its own output nor a file one of its rows reads.
    QString freeOutputName(const QString &destination);
    // Notes every queued row's source, by identity and by path, as the batch
    // starts; false when Stop gave the look up.
    bool noteSources();
    // Runs work on a worker while the window goes on; the user's Stop gives it up
    // (false then).
    bool aside(std::function<void(const platform::Worker &)> work);
    QString stepPart() const;
    // Puts the step's new file in place: empty when done, else the system's reason.
    // Run aside; a Stop gives it up before the rename, and the older file stays.
    QString commitOutput();
    // Removes the step's new file, aside.
    void dropOutput();
    // renameRippedOutput with the rename run aside; given up by Stop, the output
    // keeps its name.
    QString renameRipped(const QString &target, int track);
    // The end of a step whose run reported its output complete: the tags (format
    // 0, the converter's outputs) or the lyrics (the AAC family's format) go into
    // the new file, which then takes the output's name. Empty when the row was
    // converted (or counted failed for want of an output), else why it failed
    // (or that Stop gave the row's end up: the row ends unconverted). Its looks
    // at the new file and its writes run aside.
    QString finishRow(int format);
    void showEndMessage();
    // False when Stop gave up the read of the row's tags.
    bool prepareDecode(const QString &extension);
    void drawProgress();
    double totalTwips() const;
    void settleConverter();
    void settleRecorder();
    void onTmr99();
    void onStall();
    void onGraphic();
    void showBusy(bool on);
    void deleteTempWav();
    // Where a source is decoded to: Temp.wav in a folder of this batch's own in the
    // system's temporary folder (owner-only, gone with the batch), so that two
    // batches never share it and a read-only program folder decodes all the same.
    // Where no such folder can be made, m_scratchWhy says why and the decode fails.
    QString scratchWav();
    void dropScratch();
    void dropDecoded();   // the decoded row of a batch that ends: its run stopped, its file gone

    BatchHost *m_host;
    BatchConverter *m_conv = nullptr;
    BatchRecorder *m_rec = nullptr;
    std::unique_ptr<BatchConverter> m_ownConv, m_realConv;   // stand-in while none is attached; the real one
    std::unique_ptr<BatchRecorder> m_ownRec, m_realRec;
    QPointer<AudioConverter> m_attachedConv;
    QPointer<SoundRecorder> m_attachedRec;
    Timings m_timings;
    std::function<void()> m_onPlacing;
    QTimer tmr99, TmrEndConvert, tmrGraphic;
    State m_state = State::Idle;
    bool m_inBatch = false;
    bool m_endShown = false;   // the batch's end had the panel read the highlighted row
    QString m_caption = QStringLiteral("Convert");
    QString m_lastLog;
    std::vector<Tail> m_tails;
    // Wait bookkeeping.
    enum class WaitKind { None, Step, Decode, Aac };
    WaitKind m_wait = WaitKind::None;
    int m_recorderResult = 0;        // result of the recorder's last done event
    bool m_recorderStopped = false;  // we ended the recorder's run ourselves
    int m_decodeStatus = 0;          // ConvertFile's answer for the decode in hand
    std::unique_ptr<QTemporaryDir> m_scratch;   // the batch's folder for decoded sources
    QString m_scratchWhy;            // why it could not be made
    bool m_heardWorking = false;     // the converter said the run makes headway since the stall timer's last tick
    int m_repeatRow = -1, m_repeats = 0;
    int m_stopTicks = 0;
    Tally m_tally;
    std::unique_ptr<platform::FileReplacement> m_output;
    bool m_outputDone = false;   // the converter said its run ended with the output whole
    bool m_stepComplete = false; // the step's wait ended with its run complete
    bool m_finishing = false;    // finishRow is putting a whole output in place
    bool m_rowGivenUp = false;   // a close gave the row in hand up: nothing of it is placed
    QString m_stepReason;        // the system's reason of the row's failure
    // What this batch wrote and reads. The looks at files (stat) run on a worker:
    // a source or an output on a share that stalls never holds the window.
    batchfiles::Held m_held;
    QString m_rowUnread;         // why the tags of the row in hand's source could not be read
    QString m_rowNote;           // what the decode of the row in hand left out of its source
    QString m_renamedFrom;       // the name the row in hand would have replaced
    QString m_renamedWhy;        // and why it could not
};
