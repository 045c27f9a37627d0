#pragma once
// WMA encoder: FFmpeg's Windows Media Audio 2 encoder in an ASF file. It offers one
// codec (none when the build lacks the encoder) and, for it, every format of the
// converter's WMA list that the encoder takes ("128 kbit/s, 44100 Hz, stereo"); the
// rip's PCM is resampled to the chosen format. The seven texts become the file's
// attributes (Author, WM/AlbumTitle, Title, WM/Year, WM/TrackNumber, WM/Genre,
// Description); an empty text gives none.
#include "discavel/encoders/SinkEncoder.h"

namespace discavel {

class EncoderWMA final : public SinkEncoder {
public:
    static constexpr qint32 BlockSize = 8192;

    qint32 CodecsCount() const;
    QString codecname(qint32 index) const;
    qint32 CodecFormatCount(qint32 codec) const;
    QString CodecFormatName(qint32 codec, qint32 format) const;
    // True when both indexes are offered; else false and the selection stays.
    bool SelectFormat(qint32 codec, qint32 format);

    // 4: nothing selected, a source that is not 16-bit mono or stereo, the file cannot
    // be made or the encoder refuses.
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    // 5: the block was not written; 4: the encoder failed.
    qint32 Encode(const void *pcm, qint32 length) override;

    bool ApplySettings(const EncoderSettings &settings) override;
    EncoderSettings CurrentSettings() const override;
    QStringList Codecs() const override;
    QStringList CodecFormats(qint32 codec) const override;

private:
    qint32 m_codec = -1;
    qint32 m_format = -1;
};

} // namespace discavel
