/*
 * Turns the stored settings into an output specification for the shared sink encoder, which Init
 * starts and Encode feeds. Settings are only stored when they arrive; Init checks them, because
 * which bit rates are valid depends on the sample rate. The seven texts are read twice: in Init to
 * size the room in front of the audio, and in Finished to write the real tags, so they should be
 * set before Init.
 */
#include "discavel/encoders/EncoderMP3.h"
#include "converter/Sinks.h"
#include "discavel/tags/modID3Tags.h"

#include <algorithm>
#include <iterator>

namespace discavel {
namespace {

// Layer III bit rates by MPEG version: 1 (32000 Hz and up), 2, 2.5 (below 16000 Hz).
bool validBitrate(qint32 rate, qint32 kbps)
{
    static const qint32 mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const qint32 mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (rate >= 32000)
        return std::find(std::begin(mpeg1), std::end(mpeg1), kbps) != std::end(mpeg1);
    // Below 16000 Hz the shared table stops at 64: 80 kbit/s passes at 22050 Hz but not at 11025
    // Hz.
    const qint32 top = rate >= 16000 ? 160 : 64;
    return kbps <= top && std::find(std::begin(mpeg2), std::end(mpeg2), kbps) != std::end(mpeg2);
}

} // namespace

bool EncoderMP3::ApplySettings(const EncoderSettings &s)
{
    // VBR is taken over every time, while an absent optional value leaves the earlier one
    // standing.
    m_vbr = s.VBR;
    if (s.Bitrate)
        m_bitrate = *s.Bitrate;
    if (s.VBRMaxBitrate)
        m_maxBitrate = *s.VBRMaxBitrate;
    if (s.VBRQuality)
        m_vbrQuality = *s.VBRQuality;
    return true;
}

EncoderSettings EncoderMP3::CurrentSettings() const
{
    EncoderSettings s;
    s.VBR = m_vbr;
    s.Bitrate = m_bitrate;
    s.VBRMaxBitrate = m_maxBitrate;
    s.VBRQuality = m_vbrQuality;
    return s;
}

qint32 EncoderMP3::Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                        qint32 &cbPCMData)
{
    if (dstFilename.isEmpty() || srcBitsPerSample != 16 || srcChannels > 2 || srcChannels < 1 || srcSampleRate < 1)
        return Enc_Refused;
    if (IsOpen())
        DeInit(); // an earlier file still open is finished under its own name
    // The rates MPEG audio has; LAME would quietly take the nearest bit rate instead.
    static const qint32 rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (std::find(std::begin(rates), std::end(rates), srcSampleRate) == std::end(rates))
        return Enc_Refused;
    // The upper bit rate and the quality count only with VBR. At 44100 Hz, 128 to 320 passes and
    // 320 to 128 is refused; at 22050 Hz a limit of 320 is refused too.
    if (m_vbr ? !validBitrate(srcSampleRate, m_bitrate) || !validBitrate(srcSampleRate, m_maxBitrate)
                    || m_maxBitrate < m_bitrate || m_vbrQuality < 0 || m_vbrQuality > 9
              : !validBitrate(srcSampleRate, m_bitrate))
        return Enc_Refused;

    conv::OutputSpec spec;
    spec.kind = conv::OutKind::Mp3;
    spec.interleaved16 = true;
    conv::Mp3Options &m = spec.mp3;
    m.sampleRate = srcSampleRate;
    m.channels = srcChannels;
    m.channelMode = srcChannels == 1 ? 0 : 2;
    m.bitrate = m_bitrate;
    m.maxBitrate = m_maxBitrate;
    m.vbrMethod = m_vbr ? 2 : -1;
    m.vbrQuality = m_vbrQuality;
    m.enforceMinBitrate = true; // between Bitrate and VBRMaxBitrate, also in silence
    m.quality = 5;
    m.bitReservoir = false;
    m.writeVbrHeader = true;
    m.original = m.copyright = m.privateBit = m.errorProtection = false;
    // The tags come after the audio; their room in front of it now, so that nothing moves then.
    const QByteArray room = ID3v2Room(TagInfo());
    spec.lead.assign(room.constData(), size_t(room.size()));
    const qint32 status = Start(dstFilename, spec, conv::Tags {}, srcSampleRate, srcChannels, Enc_NotCreated);
    // Layer III has 1152 samples per channel in a frame from 32000 Hz up and 576 below, so 44100
    // Hz stereo asks for 2304. The count is in samples, not bytes.
    if (status == Enc_OK)
        cbPCMData = (srcSampleRate >= 32000 ? 1152 : 576) * srcChannels;
    return status;
}

qint32 EncoderMP3::Encode(const void *pcm, qint32 length) { return Write(pcm, length, Enc_Refused); }

ID3TagInfo EncoderMP3::TagInfo() const
{
    ID3TagInfo tag;
    tag.Artist = Artist();
    tag.Album = Album();
    tag.Title = Title();
    tag.SongYear = SongYear();
    tag.Genre = Genre();
    tag.Comment = Comment();
    tag.TrackNr = TrackNr();
    return tag;
}

bool EncoderMP3::Finished(const QString &path)
{
    const ID3TagInfo tag = TagInfo();
    // The first result is kept in a variable so that the ID3v2 tag is still written when ID3v1
    // fails; both must succeed for true.
    const bool v1 = WriteID3v1Tag(path, tag);
    return WriteID3v2Tag(path, tag) && v1;
}

} // namespace discavel
