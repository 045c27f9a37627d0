/*
 * Passes each call of the splitter's recorder interface on to one SoundRecorder, and that
 * recorder's signals back out under the same names. Calls go to one of four places: the recorder
 * itself, its RecordedSound for playing, editing and exporting, its WaveformView for display and
 * selection, or its Spectrum. Almost nothing is decided or stored on the way, so results and error
 * codes reach the caller as the recorder gave them.
 */
#include "splitter/LiveSplitterRecorder.h"
#include "recorder/RecorderSound.h"
#include "recorder/RecorderBands.h"
#include "recorder/SoundRecorder.h"

// The base is built before m_rec, so this object can already serve as the recorder's parent; Qt
// then deletes the recorder together with it.
LiveSplitterRecorder::LiveSplitterRecorder(QObject *parent) : SplitterRecorder(parent), m_rec(new SoundRecorder(this))
{
    SoundRecorder *r = m_rec;
    // The results of these two calls are dropped; only the calls count, and they come before the
    // first signal is connected. Spectrum() is not asked for until a spectrum call arrives.
    r->RecordedSound();
    r->WaveformView();
    // Signal is joined to signal, so a listener connects to this object alone and gets the
    // arguments as sent. A signal added to the base class stays silent here until it gets its own
    // line in this list.
    connect(r, &SoundRecorder::LoadStarted, this, &SplitterRecorder::LoadStarted);
    connect(r, &SoundRecorder::RecordingDone, this, &SplitterRecorder::RecordingDone);
    connect(r, &SoundRecorder::ConversionDone, this, &SplitterRecorder::ConversionDone);
    connect(r, &SoundRecorder::EditStarted, this, &SplitterRecorder::EditStarted);
    connect(r, &SoundRecorder::EditDone, this, &SplitterRecorder::EditDone);
    connect(r, &SoundRecorder::DurationChanged, this, &SplitterRecorder::DurationChanged);
    connect(r, &SoundRecorder::AnalysisStarted, this, &SplitterRecorder::AnalysisStarted);
    connect(r, &SoundRecorder::AnalysisProgress, this, &SplitterRecorder::AnalysisProgress);
    connect(r, &SoundRecorder::AnalysisDone, this, &SplitterRecorder::AnalysisDone);
    connect(r, &SoundRecorder::SelectionChanged, this, &SplitterRecorder::SelectionChanged);
    connect(r, &SoundRecorder::RangeChanged, this, &SplitterRecorder::RangeChanged);
    connect(r, &SoundRecorder::PlaybackStarted, this, &SplitterRecorder::PlaybackStarted);
    connect(r, &SoundRecorder::PlaybackPaused, this, &SplitterRecorder::PlaybackPaused);
    connect(r, &SoundRecorder::PlaybackStopped, this, &SplitterRecorder::PlaybackStopped);
    connect(r, &SoundRecorder::PlaybackDone, this, &SplitterRecorder::PlaybackDone);
    connect(r, &SoundRecorder::ExportDone, this, &SplitterRecorder::ExportDone);
}

// The caller's two references are neither read nor written; the recorder gets 0 and 0 in their
// place.
int LiveSplitterRecorder::InitRecorder(QWidget *owner, int &, int &) { return m_rec->InitRecorder(owner, 0, 0); }
void LiveSplitterRecorder::setTargetFormat(int format) { m_rec->setTargetFormat(format); }
void LiveSplitterRecorder::setExportFormat(int format) { m_rec->setExportFormat(format); }
int LiveSplitterRecorder::OutputVolume(int line) { return m_rec->OutputVolume(line); }
void LiveSplitterRecorder::SetOutputVolume(int line, int volume) { m_rec->SetOutputVolume(line, volume); }
QString LiveSplitterRecorder::FormatTime(int ms, int a, int b) { return m_rec->FormatTime(ms, a, b); }
int LiveSplitterRecorder::LastError() { return m_rec->LastError(); }
// The text comes from RecordedSound, the object ExportRange runs on, while LastError asks the
// recorder itself. The two are separate sources, and this text speaks of exports only.
QString LiveSplitterRecorder::LastErrorText() { return m_rec->RecordedSound()->lastExportErrorText(); }
// A static call: the answer does not depend on m_rec or on a loaded sound.
bool LiveSplitterRecorder::ClipboardHasSound() { return SoundRecorder::ClipboardHasSound(); }
void LiveSplitterRecorder::SetLoadMode(int mode) { m_rec->SetLoadMode(mode); }
void LiveSplitterRecorder::SetInsertPosition(int ms) { m_rec->SetInsertPosition(ms); }
void LiveSplitterRecorder::SetMixPosition(int ms) { m_rec->SetMixPosition(ms); }
// Destination stands before source all the way down. Both are strings, so swapping them would
// still compile.
int LiveSplitterRecorder::ConvertFile(int rate, int channels, int bits, const QString &dst, const QString &src)
{
    return m_rec->ConvertFile(rate, channels, bits, dst, src);
}
int LiveSplitterRecorder::PasteSoundFromClipboard(int rate, int channels, int bits, const QString &path)
{
    return m_rec->PasteSoundFromClipboard(rate, channels, bits, path);
}
// From here to ExportRange the calls go to the RecordedSound object, which is fetched anew each
// time and not kept in a field.
int LiveSplitterRecorder::SoundDuration() { return m_rec->RecordedSound()->SoundDuration(); }
QString LiveSplitterRecorder::SoundDurationText(int a, int b) { return m_rec->RecordedSound()->SoundDurationText(a, b); }
QString LiveSplitterRecorder::SoundPositionText(int a, int b) { return m_rec->RecordedSound()->SoundPositionText(a, b); }
void LiveSplitterRecorder::FreeSound() { m_rec->RecordedSound()->FreeSound(); }
void LiveSplitterRecorder::PlayRange(int from, int to) { m_rec->RecordedSound()->PlayRange(from, to); }
void LiveSplitterRecorder::PauseSound() { m_rec->RecordedSound()->PauseSound(); }
void LiveSplitterRecorder::ResumeSound() { m_rec->RecordedSound()->ResumeSound(); }
void LiveSplitterRecorder::StopSound() { m_rec->RecordedSound()->StopSound(); }
// The edit calls hand back the recorder's int untouched; no failure is caught or translated here.
int LiveSplitterRecorder::CopyRange(int from, int to) { return m_rec->RecordedSound()->CopyRange(from, to); }
int LiveSplitterRecorder::DeleteRange(int from, int to) { return m_rec->RecordedSound()->DeleteRange(from, to); }
int LiveSplitterRecorder::ReduceToRange(int from, int to) { return m_rec->RecordedSound()->ReduceToRange(from, to); }
int LiveSplitterRecorder::InsertSilenceAt(int position, int length)
{
    return m_rec->RecordedSound()->InsertSilenceAt(position, length);
}
int LiveSplitterRecorder::ExportRange(int rate, int channels, int bits, int from, int to, const QString &path)
{
    return m_rec->RecordedSound()->ExportRange(rate, channels, bits, from, to, path);
}
// The view calls start here and go to WaveformView in the same way.
void LiveSplitterRecorder::CreateView(QWidget *parent, int l, int t, int w, int h)
{
    m_rec->WaveformView()->CreateView(parent, l, t, w, h);
}
void LiveSplitterRecorder::ReloadView() { m_rec->WaveformView()->ReloadView(); }
void LiveSplitterRecorder::DisplayWaveform(int from, int to) { m_rec->WaveformView()->DisplayWaveform(from, to); }
// The references go straight through, so the view writes into the caller's own variables.
void LiveSplitterRecorder::GetSelection(int &flag, int &begin, int &end) { m_rec->WaveformView()->GetSelection(flag, begin, end); }
void LiveSplitterRecorder::SetSelection(int flag, int begin, int end) { m_rec->WaveformView()->SetSelection(flag, begin, end); }
void LiveSplitterRecorder::ZoomIn() { m_rec->WaveformView()->ZoomIn(); }
void LiveSplitterRecorder::ZoomOut() { m_rec->WaveformView()->ZoomOut(); }
void LiveSplitterRecorder::ZoomToFullSound() { m_rec->WaveformView()->ZoomToFullSound(); }
void LiveSplitterRecorder::ZoomToSelection(int option) { m_rec->WaveformView()->ZoomToSelection(option); }
void LiveSplitterRecorder::GetViewSettings(WaveformViewSettings &s) { m_rec->WaveformView()->GetViewSettings(s); }
void LiveSplitterRecorder::SetViewSettings(const WaveformViewSettings &s) { m_rec->WaveformView()->SetViewSettings(s); }
// The band view is created in the parent first and its three options are stored afterwards. The
// arguments come in the order 5, 1, 2; all are ints, so a mix-up would go unnoticed by the
// compiler.
void LiveSplitterRecorder::CreateSpectrum(QWidget *parent, int option5, int option1, int option2)
{
    RecorderBands *s = m_rec->Spectrum();
    s->CreateInWindow(parent);
    s->SpectrumOption5 = option5;
    s->SpectrumOption1 = option1;
    s->SpectrumOption2 = option2;
}
void LiveSplitterRecorder::EnableSpectrum(int on) { m_rec->Spectrum()->EnableView(on); }
