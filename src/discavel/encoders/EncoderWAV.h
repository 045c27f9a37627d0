#pragma once
// WAV encoder: RIFF WAVE (or bare PCM without a header) in the target format set
// with SetFormatX: 8 or 16 bits, 1 or 2 channels, 8000 to 192000 Hz. The rip's PCM is
// converted into it by libswresample (copied as it is when the formats are equal).
// The header is the 46-byte one of an 18-byte format record.
#include "discavel/cdaccess/modMultimediaAPI.h"
#include "discavel/encoders/EncoderOutput.h"
#include "discavel/encoders/IEncoder.h"
#include "discavel/encoders/PcmConverter.h"
#include "discavel/modFileAccess.h"

#include <vector>

namespace discavel {

class EncoderWAV final : public IEncoder {
public:
    static constexpr qint32 BlockSize = 16384;
    static constexpr qint32 MinRate = 8000, MaxRate = 192000;

    ~EncoderWAV() override;

    // The target format, taking effect at the next Init.
    void SetFormatX(qint32 lSampleRate, qint16 nChannels, qint16 nBitsPerSample);
    const WAVEFORMATEX &Format() const { return m_format; }
    bool WriteWAVHeader() const { return m_writeHeader; }
    void setWriteWAVHeader(bool on) { m_writeHeader = on; }

    // 4: a source or target format it does not take; 1: the file cannot be made.
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    // 6: longer than the block size; 8: the conversion failed; 5: not written.
    qint32 Encode(const void *pcm, qint32 length) override;
    qint32 DeInit() override;
    void Abort() override;

    bool ApplySettings(const EncoderSettings &settings) override;
    EncoderSettings CurrentSettings() const override;

    QString WriteError() const override { return m_writeError; }

private:
    bool Write(const uint8_t *data, qint64 bytes);

    WAVEFORMATEX m_format = CreatePCMWFX(44100, 2, 16);
    bool m_writeHeader = true;
    EncoderOutput m_output;
    FileHandle m_file;
    PcmConverter m_converter;
    int m_srcFrameBytes = 4;
    bool m_writeFailed = false;
    QString m_writeError;
};

} // namespace discavel
