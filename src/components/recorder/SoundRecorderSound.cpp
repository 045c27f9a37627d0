/*
 * Creates the sound, its waveform view and its spectrum on first use and passes their signals on
 * as the recorder's own, so that callers deal with the recorder alone. The view and the spectrum
 * are built on RecordedSound(), which makes the sound first if need be. Loads and pastes check the
 * format, then pick a position by the current load mode. Plain getters answer with a default while
 * there is no sound, instead of creating one.
 */
#include "recorder/RecorderSound.h"
#include "recorder/RecorderBands.h"
#include "recorder/RecorderWaveform.h"
#include "recorder/SoundRecorder.h"
#include "converter/ConvertJob.h"
#include "waveeditor/WaveDocument.h"

// The recorder's sound face: the sound, its view and spectrum, and the loads into it.

RecorderSound *SoundRecorder::RecordedSound()
{
    // The connections are made in the same step as the object, so later calls return the pointer
    // without connecting twice, which would repeat each signal.
    if (!m_sound) {
        m_sound = new RecorderSound(this);
        connect(m_sound, &RecorderSound::LoadStarted, this, &SoundRecorder::LoadStarted);
        // The load's result picks the signal and is not passed on: 0 becomes ConversionDone,
        // anything else RecordingDone.
        connect(m_sound, &RecorderSound::LoadDone, this, [this](int result) {
            if (result == 0)
                emit ConversionDone(0);
            else
                emit RecordingDone(0);
        });
        connect(m_sound, &RecorderSound::EditStarted, this, &SoundRecorder::EditStarted);
        connect(m_sound, &RecorderSound::EditDone, this, &SoundRecorder::EditDone);
        connect(m_sound, &RecorderSound::DurationChanged, this, &SoundRecorder::DurationChanged);
        connect(m_sound, &RecorderSound::AnalysisStarted, this, &SoundRecorder::AnalysisStarted);
        connect(m_sound, &RecorderSound::AnalysisProgress, this, &SoundRecorder::AnalysisProgress);
        connect(m_sound, &RecorderSound::AnalysisDone, this, &SoundRecorder::AnalysisDone);
        connect(m_sound, &RecorderSound::PlaybackStarted, this, &SoundRecorder::PlaybackStarted);
        connect(m_sound, &RecorderSound::PlaybackPaused, this, &SoundRecorder::PlaybackPaused);
        connect(m_sound, &RecorderSound::PlaybackStopped, this, &SoundRecorder::PlaybackStopped);
        connect(m_sound, &RecorderSound::PlaybackDone, this, &SoundRecorder::PlaybackDone);
        connect(m_sound, &RecorderSound::ExportDone, this, &SoundRecorder::ExportDone);
    }
    return m_sound;
}

RecorderWaveform *SoundRecorder::WaveformView()
{
    if (!m_waveform) {
        m_waveform = new RecorderWaveform(RecordedSound(), this);
        connect(m_waveform, &RecorderWaveform::SelectionChanged, this, &SoundRecorder::SelectionChanged);
        connect(m_waveform, &RecorderWaveform::RangeChanged, this, &SoundRecorder::RangeChanged);
    }
    return m_waveform;
}

RecorderBands *SoundRecorder::Spectrum()
{
    if (!m_spectrum) m_spectrum = new RecorderBands(RecordedSound(), this);
    return m_spectrum;
}

int SoundRecorder::loadSound(int sampleRate, int channels, int bits, const QString &src)
{
    // Nothing is converted here: a source that is not at the sound's own rate and channel count
    // with 16 bits is refused before the sound is touched.
    if (sampleRate != RecorderSound::Rate || channels != RecorderSound::Channels || bits != 16)
        return conv::EncoderRefused;
    // Mixing has a start position of its own; the other load modes use the insert position.
    const int at = m_loadMode == RecorderSound::Mix ? m_mixAt : m_insertAt;
    const int r = RecordedSound()->load(src, m_loadMode, at);
    // Any nonzero result of the load reaches the caller as Busy, whereas PasteSoundFromClipboard
    // hands back its result unchanged.
    return r ? int(conv::Busy) : 0;
}

int SoundRecorder::PasteSoundFromClipboard(int sampleRate, int channels, int bits, const QString &)
{
    if (sampleRate != RecorderSound::Rate || channels != RecorderSound::Channels || bits != 16)
        return conv::EncoderRefused;
    const int at = m_loadMode == RecorderSound::Mix ? m_mixAt : m_insertAt;
    return RecordedSound()->pasteClipboard(m_loadMode, at);
}

bool SoundRecorder::ClipboardHasSound() { return WaveDocument::clipboardHasSound(); }

int SoundRecorder::LastError() const { return m_sound ? m_sound->LastError() : 0; }

int SoundRecorder::ExportFormat() const { return m_sound ? m_sound->ExportFormat : 1; }

// Unlike the getter, this creates the sound, since the format is kept in it.
void SoundRecorder::setExportFormat(int format) { RecordedSound()->ExportFormat = format; }

int SoundRecorder::OutputVolume(int) const { return m_sound ? m_sound->volume() : 100; }

void SoundRecorder::SetOutputVolume(int, int volume) { RecordedSound()->setVolume(volume); }
