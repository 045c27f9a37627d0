/*
 * Maps the stored mode, bit rate and quality to an output specification, adds the comment fields
 * and leaves the encoding to the shared sink encoder. The texts are copied in Init, before the
 * audio, so a text changed later does not reach the file already open.
 */
#include "discavel/encoders/EncoderOGG.h"
#include "converter/Sinks.h"

#include <cmath>

namespace discavel {

void EncoderOGG::setQuality(double v)
{
    // NaN fails both comparisons and is therefore ignored as well.
    if (v >= 0.0 && v <= 1.0)
        m_quality = float(v);
}

bool EncoderOGG::ApplySettings(const EncoderSettings &s)
{
    // Mode and bit rate are stored unchecked; Init refuses bad ones.
    m_mode = s.EncoderMode;
    m_nominal = s.BitrateNominal;
    setQuality(s.Quality);
    return true;
}

EncoderSettings EncoderOGG::CurrentSettings() const
{
    EncoderSettings s;
    s.EncoderMode = m_mode;
    s.BitrateNominal = m_nominal;
    s.Quality = m_quality;
    return s;
}

qint32 EncoderOGG::Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                        qint32 &cbPCMData)
{
    // The nominal bit rate matters only in mode 0. A refusal here leaves an earlier file open.
    if ((srcChannels != 1 && srcChannels != 2) || srcBitsPerSample != 16 || srcSampleRate < 1
        || (m_mode != 0 && m_mode != 1) || (m_mode == 0 && m_nominal <= 0))
        return Enc_Refused;
    if (IsOpen())
        DeInit(); // an earlier file still open is finished under its own name
    conv::OutputSpec spec;
    spec.kind = conv::OutKind::Ogg;
    spec.interleaved16 = true;
    spec.rate = srcSampleRate;
    spec.channels = srcChannels;
    if (m_mode == 1) {
        // The default 0.4 becomes 400.
        spec.quality = int(std::lround(double(m_quality) * 1000.0)); // thousandths
    } else {
        spec.quality = -1;
        // From bit/s to kbit/s: 128000 becomes 128.
        spec.bitrate = int(std::lround(m_nominal / 1000.0));
    }
    const std::string artist = Artist().toStdString(), comment = Comment().toStdString();
    conv::Tags tags;
    tags.fields = {{"artist", artist},
                   {"album", Album().toStdString()},
                   {"title", Title().toStdString()},
                   {"year", SongYear().toStdString()},
                   {"tracknumber", TrackNr().toStdString()},
                   {"genre", Genre().toStdString()},
                   {"description", comment},
                   {"comment", comment}};
    const qint32 status = Start(dstFilename, spec, tags, srcSampleRate, srcChannels, Enc_Refused);
    if (status == Enc_OK)
        cbPCMData = BlockSize;
    // Whatever the reason, a failed start is reported as Enc_Refused.
    return status == Enc_OK ? Enc_OK : Enc_Refused;
}

qint32 EncoderOGG::Encode(const void *pcm, qint32 length)
{
    return Write(pcm, qMin(length, BlockSize), Enc_NoBuffer);
}

} // namespace discavel
