#pragma once
// What the conversion batch needs of the window that hosts it, and of the two
// components it drives. The main window implements BatchHost; the batch never
// includes the window's header. Tests put small stand-ins in every place.
#include <QByteArray>
#include <QString>
#include <functional>

class CompletionSound;
struct TagSnapshot;

// Output format numbers as the program stores them (OutputFormat).
namespace fmt {
enum Number : int {
    None = 0, WMA = 1, MP2 = 2, MP3 = 3, MP4 = 4, AAC = 5, M4A = 6, OGG = 7, WAV = 8, GSM = 9,
    VOX = 10, ADPCM = 11, AIFC = 12, PCM = 13, G721 = 14, G723 = 15, G726 = 16, DSP = 17,
    ULAW = 18, ALAW = 19
};
}

// The converter as the batch drives it (the real one is AudioConverter).
// Its events come back through ConversionBatch::ConvertBlock / ConvertError.
class BatchConverter {
public:
    enum class Op { ACM, MP3, MP2, Ogg, GSM, DSP, ADPCM, ULAW, VOX, G726, G723, WMA, ALAW, G721, AIFC, RAW, DecodeToPCM };
    virtual ~BatchConverter() = default;
    // part: when not empty, the new file made beside dst that the run writes and
    // leaves for the batch to finish and put in place.
    virtual void encode(Op op, const QString &src, const QString &dst, const QString &part) = 0;
    // What the last failed run said (the system's reason where there was one).
    virtual QString lastErrorText() const { return {}; }
    // What the last run that succeeded left out of its source (conv::leftOut), or nothing.
    virtual QString lastNote() const { return {}; }
    virtual void abortConversion() = 0;
    virtual bool isConverting() const = 0;
    virtual void setStartPercent(double percent) = 0;
    virtual void setEndPercent(double percent) = 0;
    virtual void setBatchMode(bool on) = 0;
    virtual void setACMSampleFile(const QString &path) = 0;
    // The converter's tag object (ConverterTags): track number and title of a step.
    virtual void setTrackNumber(int number) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;
};

// The sound recorder as the batch drives it (the real one is SoundRecorder).
// Its done events come back through ConversionBatch::ConversionDone / RecordingDone.
class BatchRecorder {
public:
    virtual ~BatchRecorder() = default;
    virtual void setTargetFormat(int target) = 0;          // 1 WAV, 6 external encoder
    virtual void setExternalEncoder(int on) = 0;
    virtual void setExternalEncoderRawAAC(bool raw) = 0;
    virtual void setExternalEncoderParameters(const QString &line) = 0;
    // 0 when the run started (a done event follows), else a conv::ErrorCode. part:
    // as BatchConverter::encode's.
    virtual int convertFile(int rate, int channels, int bits, const QString &dst, const QString &src,
                            const QString &part) = 0;
    virtual QString lastErrorText() const { return {}; }
    // As BatchConverter::lastNote, for the recorder's last run.
    virtual QString lastNote() const { return {}; }
    virtual void stopConversion() = 0;
    virtual bool isConverting() const = 0;
};

// Values handed to the tag carry-over after a finished step.
struct StepTagInfo {
    QString sourceFile;       // TagSourceFile
    QString targetFile;       // the step's new file, which then takes TagTargetFile's name
    QString decodedRowTitle;  // DecodedRowTitle (title of a decoded row)
    int stepFailed = 0;       // flgStepFailed
    int ripConvert = 0;       // flgRipConvert
    int trackNumber = 0;      // StepTrackNumber
    QString decodedSourceFile;  // DecodedSourceFile: the row's own source when it was decoded
    QString converterTitle;     // the converter's ConverterTitle of the step
    std::function<bool()> giveUp;   // Stop was pressed: a read of the source under way is given up
};

// The main window as the batch sees it. Every operation has a harmless default,
// so a host overrides what it has; the defaults are what a batch runs with
// while a later piece of the program (tag carry-over, ripped-track clean-up,
// CD burning) is not there yet.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // --- the queue (rows from 0) --------------------------------------------
    virtual int rowCount() const = 0;
    virtual QString displayName(int row) const = 0;   // lstQueue; empty outside
    virtual QString fullPath(int row) const = 0;      // lstFullFileName; empty outside
    virtual int selectedRow() const = 0;              // -1 when none
    // Selects the row in lstQueue and its item in lstvQueue (no click handler runs).
    virtual void selectRow(int row) = 0;
    virtual int lstPosn() const = 0;
    virtual void setLstPosn(int row) = 0;
    virtual void setPlayPosn(int row) { (void)row; }
    virtual void setQueueEnabled(bool on) { (void)on; }
    virtual void scrollToSelected() {}
    virtual void clearQueue() {}                      // the three lists, after ripped tracks

    // --- format choice and destination --------------------------------------
    // The ticked output option: 1..19, 0 when none (or APE).
    virtual int chosenFormat() const = 0;
    virtual bool apeChosen() const { return false; }
    virtual void SetFormat(int number) { (void)number; }
    virtual void SetMP3Format() {}
    // Makes the mirror folder of a source and returns it (MirrorFolder). outputName:
    // the file the step will write there, which must not replace another file.
    virtual QString GetFolders(const QString &sourcePath, const QString &secondCopy, const QString &outputName) = 0;

    // --- track information ------------------------------------------------------
    virtual void UpdateID() {}
    // The panel, its lyrics and the full-screen lyrics show the highlighted row, or
    // nothing when no row is highlighted (a batch's end).
    virtual void showSelectedRow() {}
    virtual void ClearCurrent() {}
    virtual void LyricsOff() {}                        // LyricsOnOff(0)
    virtual QString WMALyrics() const { return {}; }
    virtual void setWMALyrics(const QString &text) { (void)text; }
    // A read of a row's outside file in two halves: read() runs on a worker and
    // touches no window, no program-wide value and no file of the program's own;
    // what it gives back runs on the window's thread and puts the read in place.
    // An empty read reads nothing.
    using TakeRead = std::function<void()>;
    using AsideRead = std::function<TakeRead()>;
    // An MP4/M4A row's tags, cover and lyrics for the panel, the holder and WMALyrics.
    virtual AsideRead GetM4AID3(const QString &path) { (void)path; return {}; }
    // The JPEG bytes of the cover of the source readRowTags read last (from its
    // tag, as the panel shows it); empty without one.
    virtual QByteArray sourceCoverJpeg() const { return {}; }
    // UpdateID within a batch: the panel's read of the selected row, to be run
    // aside; put in place, it shows the row and its cover.
    virtual AsideRead readSelectedRow() { UpdateID(); return {}; }
    // The addition of the lyrics (WMALyrics, as they are now) to the encoder's new
    // M4A/MP4 file before it takes the output's name, to be run on a worker: it
    // touches no window. It answers false when they could not be written (the
    // reason in platform::lastWriteError() on its thread). Empty: nothing to add.
    using AsideWrite = std::function<bool()>;
    virtual AsideWrite AddLyricsM4A(const QString &path) { (void)path; return {}; }
    // The same for every picture of the source read last, in its order, in place
    // of the one cover the encoder took. Empty: the cover is all there is.
    virtual AsideWrite AddPicturesM4A(const QString &path) { (void)path; return {}; }
    // Fills the tag holder (and WMALyrics) from a row's own source, whatever its type.
    // Without a window: what the tag holder itself reads.
    virtual AsideRead readRowTags(const QString &path);
    // The count of tracks of the row readRowTags put in place ("9" of "2/9"), empty without one.
    virtual QString rowTrackTotal() const { return {}; }
    // A WMA file's attributes, as read already, into the tag holder (through a copy).
    virtual void readWmaAttributes(const TagSnapshot &read) { (void)read; }
    virtual QString genreName(int index) const { (void)index; return {}; }   // GenreNames
    virtual int genreNumber(const QString &text) const { (void)text; return 0; }  // GetGenreNumber
    // Tag carry-over after a step: the one place where it joins the batch. It
    // writes into the step's new file (info.targetFile) before that takes the
    // output's name; the answer is why a tag could not be written (the system's
    // reason), empty when everything went in.
    virtual QString carryOverTags(const StepTagInfo &info) { (void)info; return {}; }
    // Why the last carry-over or readRowTags could not read the tags of its
    // source (the row goes without them), empty when it read them or had none to read.
    virtual QString sourceTagsUnread() const { return {}; }
    // The tag window of M4A/MP4 steps (frmAACID), shown when tags are missing.
    virtual void askAACTags() {}

    // --- ripped tracks and CD burning ------------------------------------------------
    // Cleans a ripped WAV file in place before it is encoded (frmNormalise).
    virtual void cleanUpRippedTrack(const QString &path) { (void)path; }
    virtual void CompleteCDBurning() {}
    virtual void ShowBurn(int on) { (void)on; }
    virtual void startBurnAnimation() {}               // tmrCD
    virtual void setBurnProgressText(const QString &text) { (void)text; }  // lblBurnProgress
    virtual void showCDSectors(qint64 sectors) { (void)sectors; }         // PBCDCap: the audio so far
    virtual void hideCDBurnerPanel() {}
    virtual double CDCapacity() const { return 732954624.0; }
    // The audio an audio CD of the chosen size holds, in 2352-byte sectors (75 a second).
    virtual qint64 CDAudioSectors() const { return 80LL * 60 * 75; }

    // --- the rest of the window --------------------------------------------------
    // The window has been closed: a batch still running ends without a word.
    virtual bool closing() const { return false; }
    virtual void stopDecks() {}                        // both decks; CurrentDeck = 0
    virtual void showProtectedNotice() {}              // frmAdd
    virtual void saveConfig() {}                       // SaveConfig
    virtual void restartUp() {}                        // Form_Load's later run
    // Replaces the converter by a new one with the whole start-up set-up and
    // attaches it to the batch (ConversionBatch::attachConverter).
    virtual void replaceConverter() {}
    virtual CompletionSound *completionSound() { return nullptr; }

    // --- what the batch shows ------------------------------------------------------
    virtual void setStartPicture(int picture) { (void)picture; }   // 29 rest, 31 running
    virtual void setStartEnabled(bool enabled) { (void)enabled; }
    virtual void setConvertCaption(const QString &caption) { (void)caption; }
    virtual void setAborting(bool shown) { (void)shown; }   // lblAborting
    virtual void setNowPlaying(const QString &label, const QString &info) { (void)label; (void)info; }
    // Bar widths in twips (2805 is full).
    virtual void setProgress(double convertTwips, double totalTwips) { (void)convertTwips; (void)totalTwips; }
    virtual void showScroller(bool on) { (void)on; }   // Scroller instead of ProgressConvert
    virtual void moveScroller(int leftTwips) { (void)leftTwips; }
    virtual void setBusyCursor(bool busy) { (void)busy; }
    virtual void logLine(const QString &line) { (void)line; }   // viewEvent
};
