#pragma once
// MP3 encoder: LAME at the source's rate, mono or joint stereo, constant bit rate at
// Bitrate or, with VBR, LAME's newer VBR method at VBRQuality between Bitrate and
// VBRMaxBitrate; no bit reservoir, no private, copyright or original bits; the
// Xing/Info frame (also for a constant bit rate) in front of the audio. After the
// audio come the ID3v1.1 and ID3v2.3 tags of the seven texts.
#include "discavel/encoders/SinkEncoder.h"
#include "discavel/tags/modID3Tags.h"

namespace discavel {

class EncoderMP3 final : public SinkEncoder {
public:
    // kbit/s; the lowest with VBR
    qint32 Bitrate() const { return m_bitrate; }
    void setBitrate(qint32 v) { m_bitrate = v; }
    qint32 VBRMaxBitrate() const { return m_maxBitrate; }
    void setVBRMaxBitrate(qint32 v) { m_maxBitrate = v; }
    bool VBR() const { return m_vbr; }
    void setVBR(bool v) { m_vbr = v; }
    // 0 (best) .. 9
    qint32 VBRQuality() const { return m_vbrQuality; }
    void setVBRQuality(qint32 v) { m_vbrQuality = v; }

    // 4: not 16 bits, more than 2 channels, a rate below 1, an empty name, or a bit
    // rate or VBR quality that MPEG audio at that rate cannot have; 1: the file
    // cannot be made. cbPCMData: LAME's samples per chunk (frame size x channels).
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    qint32 Encode(const void *pcm, qint32 length) override;

    bool ApplySettings(const EncoderSettings &settings) override;
    EncoderSettings CurrentSettings() const override;

protected:
    bool Finished(const QString &path) override;

private:
    ID3TagInfo TagInfo() const;

    qint32 m_bitrate = 0;
    qint32 m_maxBitrate = 0;
    bool m_vbr = false;
    qint32 m_vbrQuality = 0;
};

} // namespace discavel
