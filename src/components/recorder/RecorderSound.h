#pragma once
// RecorderSound: the recorder's sound in memory (its `RecordedSound` object): one
// wave document at 44100 Hz, 16 bits, stereo, filled by loads and pastes, edited,
// played and exported.
//
// Positions are milliseconds from the start; a range is [from, to), to = -1 the end.
// Milliseconds become frames through WaveDocument::msToFrames only, so two ranges
// that meet at a time share no frame and lose none. A reversed range is ordered.
//
// Jobs: a load or paste, an edit, an export and the waveform analysis run on the
// recorder's own thread, one at a time: a call while a job runs is refused (a
// non-zero result, no event). Each job that was taken ends with exactly one done
// event, delivered through the owner's event loop:
//   load / paste   LoadStarted, then LoadDone(0) or LoadDone(error)
//   edit           EditStarted(0), then EditDone(0, 1 done / 0 failed)
//   export         ExportDone(0 done / error)
//   analysis       AnalysisStarted, AnalysisProgress(percent)..., AnalysisDone(peak, 0)
// An edit holds the samples while it runs: playback stops, and no export or
// playback can read a sound that is changing. The getters (duration, position,
// busy) may be called at any moment. FreeSound and destruction stop the running job
// (its file is removed, its event is not raised) and drop the sound; they give the
// job up without waiting for it: a load that waits on a read that never answers
// costs its thread, not the window.
//
// Exports are written under a temporary name beside the target and renamed when
// complete: WAV PCM at the asked rate, channels and bits (8 bits unsigned); MP3 by
// LAME at a constant 192 kbit/s stereo, 96 mono, with the LAME info frame so the
// exact length decodes back; WMA version 2 in ASF at 128 kbit/s stereo, 64 mono.
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Worker.h"

class WaveDocument;

class RecorderSound : public QObject {
    Q_OBJECT
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;
    enum Format { FormatWav = 1, FormatMp3 = 2, FormatWma = 3 };
    enum LoadMode { Append = 1, Mix = 2, Insert = 3 };
    // Results of refused calls and of failed jobs (LoadDone, ExportDone, LastError).
    enum Error { Ok = 0, Busy = 100, NoSound = 101, TooLong = 102, BadArgument = 103, ClipboardEmpty = 104 };

    explicit RecorderSound(QObject *parent = nullptr);
    ~RecorderSound() override;

    WaveDocument *document() const { return m_doc; }

    // --- getters, safe at any moment
    int SoundDuration() const;                       // ms, 0 when empty
    int64_t frames() const { return m_frames.load(); }
    QString SoundDurationText(int style1 = 1, int style2 = 1) const;
    QString SoundPositionText(int style1 = 1, int style2 = 1) const;
    int SoundPosition() const;                       // ms
    bool busy() const { return m_busy; }
    int LastError() const { return m_lastError; }
    // What the last failed export met, with the system's reason ("cannot write
    // the output: No space left on device"); empty after one that succeeded.
    QString lastExportErrorText() const { return QString::fromStdString(m_exportError); }
    // "hh:mm:ss.mmm".
    static QString timeText(int64_t ms);

    void FreeSound();

    // --- loads: 0 when taken
    int load(const QString &path, int mode, int positionMs);
    int pasteClipboard(int mode, int positionMs);

    // --- playback (refused quietly while an edit holds the sound)
    void PlayRange(int from, int to);
    void PauseSound();
    void ResumeSound();
    void StopSound();
    int volume() const { return m_volume; }
    void setVolume(int percent);

    // --- edits: 0 when taken (EditStarted, EditDone follow)
    int CopyRange(int from, int to);                  // at once, no event
    int DeleteRange(int from, int to);
    int ReduceToRange(int from, int to);
    int InsertSilenceAt(int position, int length);

    // --- export in ExportFormat: 0 when taken (ExportDone follows)
    int ExportFormat = FormatWav;
    int ExportRange(int rate, int channels, int bits, int from, int to, const QString &path);

    // --- waveform analysis: 0 when taken
    int analyse();
    int peakLevel() const { return m_peak; }

    // [from, to) in frames of a ms range, ordered and clamped.
    void frameRange(int from, int to, int64_t &a, int64_t &b) const;

    // Tests: the largest sound (frames) an edit or load may produce.
    int64_t maxFrames;

signals:
    void LoadStarted();
    void LoadDone(int nResult);
    void EditStarted(int nUnused);
    void EditDone(int nUnused, int nResult);
    void DurationChanged(int nDurationMs);
    void AnalysisStarted();
    void AnalysisProgress(short nPercent);
    void AnalysisDone(int nPeak, int nUnused);
    void PlaybackStarted();
    void PlaybackPaused();
    void PlaybackStopped();
    void PlaybackDone();
    void ExportDone(int nResult);

private:
    struct Job;
    using Work = std::function<void(Job &)>;
    bool start(std::shared_ptr<Job> job);
    void finish(std::shared_ptr<Job> job);
    void stopJob();
    int startEdit(std::function<int(std::vector<int16_t> &)> edit);
    void merged(std::vector<int16_t> add, int mode, int64_t at);
    void syncFrames();

    WaveDocument *m_doc;
    std::atomic<int64_t> m_frames{0};
    platform::WorkerSlot m_worker;
    std::shared_ptr<Job> m_current;
    bool m_busy = false;
    int m_lastError = 0;
    std::string m_exportError;   // written by the export job, read after ExportDone
    int m_volume = 100;
    int m_peak = 0;
    std::unique_ptr<QTemporaryDir> m_tmp;
};
