/*
 * Sets the contract between the splitter window and its sound recorder: the window calls the
 * virtual methods and hears of progress and results through the signals. The methods fall into
 * four groups, for the recorder, its sound, its waveform view and its spectrum. The class holds no
 * data and emits nothing itself, so an implementation must supply both the work and the signals.
 */
#pragma once
// SplitterRecorder: what the splitter window asks of its sound recorder, in the
// recorder's own names and argument order. The program hands the window the real
// recorder's sound face (LiveSplitterRecorder); tests hand it a scripted stand-in.
#include "recorder/RecorderWaveform.h"

#include <QObject>
#include <QString>

class QWidget;

// Nearly all methods are pure virtual; adding another breaks each implementation until it
// overrides it.
class SplitterRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The control
    virtual int InitRecorder(QWidget *owner, int &device, int &channel) = 0;
    virtual void setTargetFormat(int format) = 0;
    virtual void setExportFormat(int format) = 0;
    virtual int OutputVolume(int line) = 0;
    virtual void SetOutputVolume(int line, int volume) = 0;
    virtual QString FormatTime(int ms, int style1, int style2) = 0;
    virtual int LastError() = 0;
    // What the last failed export met, with the system's reason; empty when unknown.
    virtual QString LastErrorText() { return {}; }
    virtual bool ClipboardHasSound() = 0;
    virtual void SetLoadMode(int mode) = 0;
    virtual void SetInsertPosition(int ms) = 0;
    virtual void SetMixPosition(int ms) = 0;
    // Destination first, then source; as with the paste and export calls, rate, channels and bits
    // lead.
    virtual int ConvertFile(int rate, int channels, int bits, const QString &dst, const QString &src) = 0;
    virtual int PasteSoundFromClipboard(int rate, int channels, int bits, const QString &path) = 0;

    // RecordedSound
    virtual int SoundDuration() = 0;
    virtual QString SoundDurationText(int style1, int style2) = 0;
    virtual QString SoundPositionText(int style1, int style2) = 0;
    virtual void FreeSound() = 0;
    virtual void PlayRange(int from, int to) = 0;
    virtual void PauseSound() = 0;
    virtual void ResumeSound() = 0;
    virtual void StopSound() = 0;
    virtual int CopyRange(int from, int to) = 0;
    virtual int DeleteRange(int from, int to) = 0;
    virtual int ReduceToRange(int from, int to) = 0;
    virtual int InsertSilenceAt(int position, int length) = 0;
    virtual int ExportRange(int rate, int channels, int bits, int from, int to, const QString &path) = 0;

    // WaveformView
    virtual void CreateView(QWidget *parent, int left, int top, int width, int height) = 0;
    virtual void ReloadView() = 0;
    virtual void DisplayWaveform(int from, int to) = 0;
    // The three results come back by reference, in the order SetSelection takes them, so a
    // selection can be read and put back.
    virtual void GetSelection(int &flag, int &begin, int &end) = 0;
    virtual void SetSelection(int flag, int begin, int end) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void ZoomToFullSound() = 0;
    virtual void ZoomToSelection(int option) = 0;
    virtual void GetViewSettings(WaveformViewSettings &settings) = 0;
    virtual void SetViewSettings(const WaveformViewSettings &settings) = 0;

    // Spectrum
    virtual void CreateSpectrum(QWidget *parent, int option5, int option1, int option2) = 0;
    virtual void EnableSpectrum(int on) = 0;

signals:
    // LiveSplitterRecorder connects to these by member pointer, so a parameter list that no longer
    // fits the recorder's signal fails to compile.
    void LoadStarted();
    void RecordingDone(int nResult);
    void ConversionDone(int nResult);
    void EditStarted(int nUnused);
    // The result is the second argument here, unlike in the other signals that carry one.
    void EditDone(int nUnused, int nResult);
    void DurationChanged(int nDurationMs);
    void AnalysisStarted();
    void AnalysisProgress(short nPercent);
    void AnalysisDone(int nUnused1, int nUnused2);
    void SelectionChanged(int bSelected, int nBegin, int nEnd);
    void RangeChanged(int nBegin, int nEnd);
    void PlaybackStarted();
    void PlaybackPaused();
    void PlaybackStopped();
    void PlaybackDone();
    void ExportDone(int nResult);
};
