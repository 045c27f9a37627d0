#pragma once
// SoundRecorder: the sound recorder control (`ActiveSoundRecorder1` in the program).
// This part holds its start-up face (InitRecorder, CDDB readiness, CD drive count) and
// its conversion side: decoding any source FFmpeg reads (tracker modules included)
// to WAV, and encoding AAC-LC in-process (ADTS .aac, MP4 .m4a/.mp4 with tags and
// cover). CD ripping and waveform editing join this class later.
//
// Conversion road: TargetFormat, then for an encode ExternalEncoderRawAAC,
// ExternalEncoder and ExternalEncoderParameters, then ConvertFile. A run that started
// (ConvertFile returned 0) always ends with ConversionDone(result) on the owner's
// thread; result is 0 on success or a conv::ErrorCode (see converter/ConvertJob.h).
#include "converter/ConvertJob.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

class SoundRecorder : public QObject {
    Q_OBJECT
public:
    enum Target { TargetWav = 1, TargetExternal = 6 };

    explicit SoundRecorder(QObject *parent = nullptr);
    ~SoundRecorder() override;

    // --- start-up
    // Prepares the control; owner is the window that hosts it. Returns 0.
    int InitRecorder(QObject *owner, int reserved1, int reserved2);
    // Marks the CDDB service ready (lookups are made when a CD is queried) and
    // raises CDDBConnectDone(1).
    void CDDBConnect();
    bool isCDDBReady() const { return m_cddbReady; }
    // Number of CD drives libcdio finds; 0 on a machine without drives.
    int CDDriveCount() const;

    // --- conversion
    int TargetFormat() const { return m_target; }
    void setTargetFormat(int target) { m_target = target; }
    int ExternalEncoder() const { return m_external; }
    void setExternalEncoder(int on) { m_external = on; }
    bool ExternalEncoderRawAAC() const { return m_rawAac; }
    void setExternalEncoderRawAAC(bool raw) { m_rawAac = raw; }
    QString ExternalEncoderParameters() const { return m_params; }
    void setExternalEncoderParameters(const QString &line) { m_params = line; }

    // Starts a run: decode to WAV (target 1: rate, channels, bits of the WAV) or AAC
    // encode (target 6 with the external encoder on: rate and channels of the AAC;
    // bits unused). Returns 0 when the run started, else a conv::ErrorCode
    // (Busy, SourceUnreadable, EncoderRefused for a target it does not know).
    int ConvertFile(int sampleRate, int channels, int bitsPerSample, const QString &dst, const QString &src);
    // Ends a run still going (its ConversionDone carries conv::Aborted); harmless otherwise.
    void StopConversion();
    bool isConverting() const { return m_running; }
    QString lastErrorText() const { return m_lastError; }

signals:
    void ConversionDone(int nResult);
    void RecordingDone(int nResult);
    void CDDBConnectDone(int nResult);

private:
    void finishRun(int code, const QString &message);

    QObject *m_owner = nullptr;
    bool m_initialised = false;
    bool m_cddbReady = false;
    int m_target = TargetWav;
    int m_external = 0;
    bool m_rawAac = false;
    QString m_params;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
    bool m_running = false;
    QString m_lastError;
};
