/*
 * Declares the implementation of SplitterRecorder that works on a real SoundRecorder. The window
 * calls it through the base class, each override passes the call to m_rec, and the signals it
 * emits are inherited from the base, so none are declared here. It keeps no state besides that
 * pointer.
 */
#pragma once
#include "splitter/SplitterRecorder.h"

// A forward declaration is enough for a pointer, so users of this header do not pull in the
// recorder's own headers.
class SoundRecorder;

// The splitter's recorder face on a SoundRecorder of its own (made and owned here).
class LiveSplitterRecorder : public SplitterRecorder {
    Q_OBJECT
public:
    explicit LiveSplitterRecorder(QObject *parent = nullptr);
    // Gives access to what the interface does not offer. Ownership stays here: the pointer must
    // not be deleted and is dead once this object is gone.
    SoundRecorder *recorder() const { return m_rec; }

    // The names follow the base class; this implementation leaves both references unchanged.
    int InitRecorder(QWidget *owner, int &device, int &channel) override;
    void setTargetFormat(int format) override;
    void setExportFormat(int format) override;
    int OutputVolume(int line) override;
    void SetOutputVolume(int line, int volume) override;
    QString FormatTime(int ms, int style1, int style2) override;
    int LastError() override;
    // Replaces the base version, which returns an empty text.
    QString LastErrorText() override;
    bool ClipboardHasSound() override;
    void SetLoadMode(int mode) override;
    void SetInsertPosition(int ms) override;
    void SetMixPosition(int ms) override;
    int ConvertFile(int rate, int channels, int bits, const QString &dst, const QString &src) override;
    int PasteSoundFromClipboard(int rate, int channels, int bits, const QString &path) override;
    int SoundDuration() override;
    QString SoundDurationText(int style1, int style2) override;
    QString SoundPositionText(int style1, int style2) override;
    void FreeSound() override;
    void PlayRange(int from, int to) override;
    void PauseSound() override;
    void ResumeSound() override;
    void StopSound() override;
    int CopyRange(int from, int to) override;
    int DeleteRange(int from, int to) override;
    int ReduceToRange(int from, int to) override;
    int InsertSilenceAt(int position, int length) override;
    int ExportRange(int rate, int channels, int bits, int from, int to, const QString &path) override;
    void CreateView(QWidget *parent, int left, int top, int width, int height) override;
    void ReloadView() override;
    void DisplayWaveform(int from, int to) override;
    void GetSelection(int &flag, int &begin, int &end) override;
    void SetSelection(int flag, int begin, int end) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void ZoomToFullSound() override;
    void ZoomToSelection(int option) override;
    void GetViewSettings(WaveformViewSettings &settings) override;
    void SetViewSettings(const WaveformViewSettings &settings) override;
    void CreateSpectrum(QWidget *parent, int option5, int option1, int option2) override;
    void EnableSpectrum(int on) override;

private:
    // Set in the constructor's initialiser list and not reassigned in this class, so the methods
    // use it without a null test. It is a QObject child of this object, which is why no destructor
    // is declared.
    SoundRecorder *m_rec;
};
