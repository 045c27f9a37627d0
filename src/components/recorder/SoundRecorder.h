#pragma once
// SoundRecorder: the sound recorder control (`ActiveSoundRecorder1` in the program).
// It holds its start-up face (InitRecorder), its conversion side: decoding any source
// FFmpeg reads (tracker modules included) to WAV, and encoding AAC-LC in-process (ADTS
// .aac, MP4 .m4a/.mp4 with tags and cover); and its CD side: drives, tables of
// contents, the CD database and ripping tracks to WAV; and its sound face: one sound in
// memory with its waveform view and spectrum (the splitter's).
//
// Conversion road: TargetFormat, then the target's settings (MP3Encode..., WMAEncode...,
// or for AAC ExternalEncoderRawAAC, ExternalEncoder and ExternalEncoderParameters), then
// ConvertFile or ConvertFileKeepFormat. A run that started (the call returned 0) always
// ends with ConversionDone(result) on the owner's thread; result is 0 on success or a
// conv::ErrorCode (see converter/ConvertJob.h), with lastErrorText() saying why. The
// destination is written beside itself and takes its name only when complete.
//
// Encoders: WAV (PCM), MP3 (LAME), WMA (WMA version 2 in ASF) and AAC. WMA version 2
// has no variable bit rate: a quality (WMAEncodeMode 0) stands for a constant rate,
// wmaQualityKbps() below.
#include "converter/ConvertJob.h"
#include "recorder/CdToc.h"
#include "recorder/CddbLookup.h"
#include "platform/CdDrives.h"
#include "platform/Worker.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;
class RecorderSound;
class RecorderBands;
class RecorderWaveform;

class SoundRecorder : public QObject {
    Q_OBJECT
public:
    enum Target { TargetWav = 1, TargetMp3 = 2, TargetWma = 3, TargetExternal = 6 };

    explicit SoundRecorder(QObject *parent = nullptr);
    ~SoundRecorder() override;

    // --- start-up
    // Prepares the control; owner is the window that hosts it. Returns 0.
    int InitRecorder(QObject *owner, int reserved1, int reserved2);

    // --- CD drives: the machine's one drive list (platform/CdDrives.h), from 0
    // Reads the drive list afresh and gives its length.
    int CDDriveCount();
    // "D: " and the drive's model (a real drive) or the image's file name.
    QString CDDriveName(int nDrive);
    enum DriveStatus { StatusUnknown = 0, StatusNoDisc = 1, StatusDiscLoaded = 2 };
    // 2 with a disc in the drive; cheap enough for a five-times-a-second poll.
    int CDDriveStatus(int nDrive);
    // Reads the disc's table afresh: its number of tracks, -36 when the drive holds no
    // readable disc, 0 for a drive that does not exist.
    int CDTrackCount(int nDrive);
    // Why the last reading of the drive's disc found no table (an image naming a missing
    // file, a broken image); empty when it read, or there is nothing to say.
    QString CDDriveError(int nDrive) const { return m_tocErrors.value(nDrive); }
    static constexpr int DriveNotReady = -36;
    // A track's length in whole seconds (at least 1 for an audio track); 0 for a data
    // track or a track the disc does not have.
    int CDTrackLength(int nDrive, int nTrack);
    // "mm:ss" (minutes grow past two digits when they must); with option2 1 the
    // sound face's "hh:mm:ss.mmm".
    QString FormatTime(qint64 nMilliseconds, int option1 = 1, int option2 = 0) const;
    // 1 turns paranoia checking of ripped audio on (verified, repaired reads); other
    // values turn it off.
    void SetCDOption(int option);
    bool paranoiaChecking() const { return m_paranoia; }
    // The table read last for the drive (empty when none).
    CdToc tableOfContents(int nDrive);

    // --- ripping one track to a 44100 Hz 16-bit stereo WAV file
    // Returns at once: 0 when the rip was taken (RipProgress events, then one
    // TrackRipped, even for a track that cannot be ripped), 1 while another rip runs
    // (no event). A failed or cancelled rip leaves no file.
    int RipTrackToWav(int nDrive, int nTrack, const QString &strDestinationPath);
    // Stops the running rip within a sector; its TrackRipped still follows.
    void CancelRip();
    bool isRipping() const { return m_ripping; }
    // The end of the last rip: 0 done, else a CdRipOutcome code, with its text.
    int RipResult() const { return m_ripResult; }
    QString RipErrorText() const { return m_ripError; }
    // Re-reads of one sector before paranoia gives up on it.
    int ripRetries = 20;
    // Tests: called on the rip's thread before each read with the sector about to be read.
    std::function<void(int)> ripSectorHook;

    // --- CD database (server set by the program; none: every connect fails)
    void setCDDBServer(const CddbServer &server);
    CddbServer cddbServer() const { return m_server; }
    // One connection attempt at a time; after a failure the next one waits longer
    // (1 s, doubling up to a minute) and calls meanwhile are ignored. Raises
    // CDDBConnectDone(1) when the server answered, CDDBConnectDone(0) when it did not.
    void CDDBConnect();
    bool isCDDBReady() const { return m_cddbReady; }
    int cddbFailures() const { return m_connectFailures; }
    // Milliseconds until CDDBConnect tries again (0: it would try now).
    qint64 cddbRetryDelayMs() const;
    // The wait after that many failures in a row.
    static qint64 connectRetryMs(int failures);
    // Looks the disc in the drive up: CDDBQueryDone(nDrive, 1) when an entry was read,
    // (nDrive, 0) for no match, a failure or no answer in time.
    void CDDBQuery(int nDrive, int option = 0);
    bool isQuerying() const { return m_querying; }
    // 0 album, 1 artist, 2 year, 3 genre of the last entry read for the drive.
    QString CDDBDiscInfo(int nDrive, int nField) const;
    QString CDDBTrackTitle(int nDrive, int nTrack) const;
    // Why the drive's last lookup found nothing (empty after one that did).
    QString CDDBErrorText(int nDrive) const { return m_cddbErrors.value(nDrive); }
    // The CD database carries no pictures. A picture source hands a cover over with
    // offerAlbumPicture: the event CDPictureAvailable(nIndex, nType) follows on the
    // user-interface thread, and CDAlbumPicture(nIndex, nType) then gives the file's
    // path (empty for anything not offered).
    QString CDAlbumPicture(int nIndex, int nType) const;
    void offerAlbumPicture(int nIndex, int nType, const QString &path);

    // --- encoders' input formats: rate, channels and bits of what an encoder takes
    struct InputFormat {
        int rate = 0, channels = 0, bits = 0;
    };
    // The formats of one encoder (the argument is unused: every encoder takes the
    // same ones), rates from 8000 to 96000 Hz, mono and stereo, 8 and 16 bits; rates
    // above 48000 Hz come last, so a list that leaves them out keeps the positions.
    int EncoderInputFormatCount(int encoder) const;
    // "44100 Hz, Stereo, 16 bits"; empty outside the list.
    QString EncoderInputFormatName(int encoder, int index) const;
    InputFormat EncoderInputFormat(int encoder, int index) const;
    // WMA rates for an input format (its position in the list above): the constant bit
    // rates, in bit/s, of the WMA profiles of that rate and channel count.
    int WMABitrateCount(int encoder, int format) const;
    int WMABitrate(int encoder, int format, int index) const;
    // Qualities (0..100) offered for an input format: none below 32000 Hz.
    int WMAQualityCount(int encoder, int format) const;
    int WMAQuality(int encoder, int format, int index) const;
    // The constant bit rate (kbit/s) a quality stands for: up to 10 48, 25 64, 50 96,
    // 75 128, 90 160, above 90 192.
    static int wmaQualityKbps(int quality);

    // --- conversion
    int TargetFormat() const { return m_target; }
    void setTargetFormat(int target) { m_target = target; }
    int ExternalEncoder() const { return m_external; }
    void setExternalEncoder(int on) { m_external = on; }
    bool ExternalEncoderRawAAC() const { return m_rawAac; }
    void setExternalEncoderRawAAC(bool raw) { m_rawAac = raw; }
    QString ExternalEncoderParameters() const { return m_params; }
    void setExternalEncoderParameters(const QString &line) { m_params = line; }

    // MP3: mode 0 presets (MP3EncodePreset 0 Medium, 1 Standard, 2 High: LAME VBR
    // levels 4, 2 and 1; 3 Extreme: 320 kbit/s constant), 1 constant bit rate
    // (MP3EncodeCBRBitrate, bit/s), 2 average bit rate (MP3EncodeVBRBitrate, bit/s).
    int MP3EncodeMode = 1;
    int MP3EncodePreset = 1;
    int MP3EncodeVBRBitrate = 128000;
    int MP3EncodeCBRBitrate = 128000;
    // WMA: mode 0 by quality (WMAEncodeQuality), 1 constant (WMAEncodeBitrate, bit/s).
    int WMAEncodeMode = 1;
    int WMAEncodeQuality = 90;
    int WMAEncodeBitrate = 128000;

    // Starts a run to the target: WAV (rate, channels, bits of the WAV), MP3 or WMA
    // (rate and channels; bits unused), AAC (target 6 with the external encoder on:
    // rate and channels). Returns 0 when the run started, else a conv::ErrorCode
    // (Busy, SourceUnreadable, EncoderRefused for a target or mode it does not know).
    int ConvertFile(int sampleRate, int channels, int bitsPerSample, const QString &dst, const QString &src);
    // The same, keeping the source's rate and channels (16-bit WAV). The first
    // argument is unused.
    int ConvertFileKeepFormat(int reserved, const QString &dst, const QString &src);
    // Ends a run still going (its ConversionDone carries conv::Aborted); harmless otherwise.
    // Returns at once: a run that waits on a read that never answers is given up,
    // not waited for.
    void StopConversion();
    // A run is in hand, or one that was stopped has not let go of its files yet.
    bool isConverting() const { return m_running || (m_runEnded && !m_runEnded->load()); }
    QString lastErrorText() const { return m_lastError; }
    // What the last run that succeeded left out of its source (conv::leftOut), or
    // nothing; read after its ConversionDone.
    QString lastNote() const { return m_lastNote; }
    // The next ConvertFile or ConvertFileKeepFormat writes into part, a new file the
    // caller made beside the destination (platform::FileReplacement), and leaves it
    // there: the caller adds to it and puts it in place. Only that one run.
    void setOutputPart(const QString &part) { m_part = part; }

    // --- sound face: one sound in memory at 44100 Hz, 16 bits, stereo (RecorderSound.h),
    // its waveform view (RecorderWaveform.h) and band levels (RecorderBands.h), made on
    // first use. ConvertFile with a drive-letter destination ("C:\nTemp.wav", a name
    // that is never written) loads the source into the sound by the load mode:
    // LoadStarted, then ConversionDone(0), or RecordingDone(0) with LastError when the
    // load failed. PasteSoundFromClipboard does the same with the clipboard's sound.
    RecorderSound *RecordedSound();
    RecorderWaveform *WaveformView();
    RecorderBands *Spectrum();
    // 1 append, 2 mix (from SetMixPosition), 3 insert (at SetInsertPosition), in ms.
    void SetLoadMode(int mode) { m_loadMode = mode; }
    void SetInsertPosition(int ms) { m_insertAt = ms; }
    void SetMixPosition(int ms) { m_mixAt = ms; }
    int loadMode() const { return m_loadMode; }
    int PasteSoundFromClipboard(int sampleRate, int channels, int bitsPerSample, const QString &path);
    static bool ClipboardHasSound();
    int LastError() const;
    // 1 WAV, 2 MP3, 3 WMA: the format of the sound's next ExportRange.
    int ExportFormat() const;
    void setExportFormat(int format);
    // The sound's own playback volume, 0..100 (the line argument is unused).
    int OutputVolume(int line) const;
    void SetOutputVolume(int line, int volume);

signals:
    void ConversionDone(int nResult);
    void RecordingDone(int nResult);
    void RipProgress(int nDrive, int nTrack, int nPercent);
    void TrackRipped(int nDrive, int nTrack, int nResult);
    void CDDBConnectDone(int nResult);
    void CDDBQueryDone(int nDrive, int nResult);
    void CDPictureAvailable(int nIndex, int nType);
    // Sound face events (see RecorderSound.h, RecorderWaveform.h).
    void LoadStarted();
    void EditStarted(int nUnused);
    void EditDone(int nUnused, int nResult);
    void DurationChanged(int nDurationMs);
    void AnalysisStarted();
    void AnalysisProgress(short nPercent);
    void AnalysisDone(int nPeak, int nUnused);
    void SelectionChanged(int bSelected, int nBegin, int nEnd);
    void RangeChanged(int nBegin, int nEnd);
    void PlaybackStarted();
    void PlaybackPaused();
    void PlaybackStopped();
    void PlaybackDone();
    void ExportDone(int nResult);

private:
    void finishRun(int code, const QString &message, const QString &note = {});
    int startRun(int sampleRate, int channels, int bitsPerSample, const QString &dst, const QString &src);
    const platform::CdDrive *drive(int nDrive);
    const CdToc *cachedToc(int nDrive);
    void finishRip(int generation, int nDrive, int nTrack, int code, const QString &text);
    void startQuery(int nDrive);
    void finishQuery(int nDrive, const CddbEntry &entry);
    void connectEnded(bool ok);

    QObject *m_owner = nullptr;
    bool m_initialised = false;

    // CD side
    QList<platform::CdDrive> m_drives;
    bool m_drivesRead = false;
    QHash<int, CdToc> m_tocs;
    QHash<int, QString> m_tocErrors;
    bool m_paranoia = false;
    platform::WorkerSlot m_rip;
    std::shared_ptr<std::atomic<bool>> m_ripAbort;
    bool m_ripping = false;
    int m_ripGeneration = 0;
    int m_ripResult = 0;
    QString m_ripError;

    CddbServer m_server;
    bool m_cddbReady = false;
    platform::WorkerSlot m_probe;   // the connect attempt, on a worker
    QTimer *m_probeLimit = nullptr;  // its time
    bool m_probing = false;
    void probeEnded(bool ok);
    int m_connectFailures = 0;
    QDeadlineTimer m_nextAttempt;
    platform::WorkerSlot m_cddb;
    bool m_querying = false;
    int m_pendingQuery = -1;
    QHash<int, CddbEntry> m_entries;
    QHash<int, QString> m_cddbErrors;
    QHash<QPair<int, int>, QString> m_pictures;   // offered album pictures by index and type

    int loadSound(int sampleRate, int channels, int bitsPerSample, const QString &src);
    RecorderSound *m_sound = nullptr;
    RecorderWaveform *m_waveform = nullptr;
    RecorderBands *m_spectrum = nullptr;
    int m_loadMode = 1, m_insertAt = 0, m_mixAt = 0;

    int m_target = TargetWav;
    int m_external = 0;
    bool m_rawAac = false;
    QString m_params;
    platform::WorkerSlot m_run;
    std::shared_ptr<std::atomic<bool>> m_runEnded;   // set by the run's thread as it lets go
    bool m_running = false;
    QString m_lastError;
    QString m_lastNote;
    QString m_part;
};
