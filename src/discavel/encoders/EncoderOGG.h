#pragma once
// Ogg Vorbis encoder: libvorbis in quality mode (Quality 0..1) or bitrate mode
// (BitrateNominal, bit/s), with eight Vorbis comments of the seven texts in a fixed
// order, empty ones too, the comment twice (as "description" and "comment").
#include "discavel/encoders/SinkEncoder.h"

namespace discavel {

class EncoderOGG final : public SinkEncoder {
public:
    static constexpr qint32 BlockSize = 16384;

    // 1 quality mode, 0 bitrate mode; any other value makes Init fail
    qint32 EncoderMode() const { return m_mode; }
    void setEncoderMode(qint32 v) { m_mode = v; }
    qint32 BitrateNominal() const { return m_nominal; }
    void setBitrateNominal(qint32 v) { m_nominal = v; }
    // A value outside 0..1 is ignored.
    float Quality() const { return m_quality; }
    void setQuality(double v);

    // 4: not 1 or 2 channels, not 16 bits, the file cannot be made or libvorbis
    // refuses the settings.
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    // Encodes the first 16384 bytes of a longer block; 7: libvorbis gave no buffer;
    // 5: not written.
    qint32 Encode(const void *pcm, qint32 length) override;

    bool ApplySettings(const EncoderSettings &settings) override;
    EncoderSettings CurrentSettings() const override;

private:
    qint32 m_mode = 1;
    qint32 m_nominal = 128000;
    float m_quality = 0.4f;
};

} // namespace discavel
