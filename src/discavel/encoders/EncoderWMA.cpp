/*
 * Offers the WMA formats that the FFmpeg encoder really opens and encodes to the selected one. The
 * list from formats() is the base of all indexes: the counts, the names, SelectFormat and Init use
 * the same order. A format has to be selected, directly or through ApplySettings, before Init
 * accepts a file; from there SinkEncoder does the writing.
 */
#include "discavel/encoders/EncoderWMA.h"
#include "converter/Sinks.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace discavel {
namespace {

// The converter's WMA formats that this build's encoder opens, found once.
const std::vector<conv::WmaProfile> &formats()
{
    // The lambda runs at the first call only and the list never changes afterwards, so a format
    // index stays valid for the life of the program.
    static const std::vector<conv::WmaProfile> list = [] {
        std::vector<conv::WmaProfile> taken;
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec)
            return taken;
        for (const conv::WmaProfile &p : conv::wmaProfiles()) {
            AVCodecContext *ctx = avcodec_alloc_context3(codec);
            // The trial uses the first sample format the encoder lists, or planar float when it
            // lists none.
            ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
            ctx->sample_rate = p.rate;
            av_channel_layout_default(&ctx->ch_layout, p.channels);
            ctx->bit_rate = qint64(p.kbps) * 1000;
            ctx->time_base = AVRational {1, p.rate};
            // Opening the encoder is the test itself: a combination of rate, channels and bit rate
            // that it refuses is left out. The context is freed in both cases.
            if (avcodec_open2(ctx, codec, nullptr) >= 0)
                taken.push_back(p);
            avcodec_free_context(&ctx);
        }
        return taken;
    }();
    return list;
}

} // namespace

qint32 EncoderWMA::CodecsCount() const { return formats().empty() ? 0 : 1; }

QString EncoderWMA::codecname(qint32 index) const
{
    // An index other than 0, or a build without the encoder, gives a null codec and so an empty
    // name.
    const AVCodec *codec = index == 0 && CodecsCount() ? avcodec_find_encoder(AV_CODEC_ID_WMAV2) : nullptr;
    return codec ? QString::fromUtf8(codec->long_name).trimmed() : QString();
}

qint32 EncoderWMA::CodecFormatCount(qint32 codec) const
{
    return codec == 0 ? qint32(formats().size()) : 0;
}

QString EncoderWMA::CodecFormatName(qint32 codec, qint32 format) const
{
    // The count is 0 for a codec other than 0, so this one test covers both indexes and keeps the
    // subscript below in range.
    if (format < 0 || format >= CodecFormatCount(codec))
        return {};
    const conv::WmaProfile &p = formats()[size_t(format)];
    return QStringLiteral("%1 kbit/s, %2 Hz, %3")
        .arg(p.kbps)
        .arg(p.rate)
        .arg(p.channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
}

bool EncoderWMA::SelectFormat(qint32 codec, qint32 format)
{
    // Both indexes are checked before either is stored, so a refused call cannot leave a mixed
    // pair, and Init can use m_format as a subscript unchecked.
    if (codec < 0 || codec >= CodecsCount() || format < 0 || format >= CodecFormatCount(codec))
        return false;
    m_codec = codec;
    m_format = format;
    return true;
}

QStringList EncoderWMA::Codecs() const
{
    QStringList list;
    for (qint32 i = 0; i < CodecsCount(); ++i)
        list << codecname(i);
    return list;
}

QStringList EncoderWMA::CodecFormats(qint32 codec) const
{
    QStringList list;
    for (qint32 i = 0; i < CodecFormatCount(codec); ++i)
        list << CodecFormatName(codec, i);
    return list;
}

bool EncoderWMA::ApplySettings(const EncoderSettings &s) { return SelectFormat(s.Codec, s.Format); }

EncoderSettings EncoderWMA::CurrentSettings() const
{
    EncoderSettings s;
    s.Codec = m_codec;
    s.Format = m_format;
    return s;
}

qint32 EncoderWMA::Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                        qint32 &cbPCMData)
{
    // This comes before DeInit, so a refused call leaves an earlier file open and unchanged.
    if (m_codec < 0 || m_format < 0 || srcBitsPerSample != 16 || (srcChannels != 1 && srcChannels != 2)
        || srcSampleRate < 1)
        return Enc_Refused;
    if (IsOpen())
        DeInit(); // an earlier file still open is finished under its own name
    const conv::WmaProfile &p = formats()[size_t(m_format)];
    conv::OutputSpec spec;
    spec.kind = conv::OutKind::Wma;
    spec.rate = p.rate;
    spec.channels = p.channels;
    spec.bitrate = p.kbps;
    // The texts are copied here, so they must be set before Init; a later change does not reach
    // this file.
    conv::Tags tags;
    tags.fields = {{"Author", Artist().toStdString()},       {"WM/AlbumTitle", Album().toStdString()},
                   {"Title", Title().toStdString()},         {"WM/Year", SongYear().toStdString()},
                   {"WM/TrackNumber", TrackNr().toStdString()}, {"WM/Genre", Genre().toStdString()},
                   {"Description", Comment().toStdString()}};
    const qint32 status = Start(dstFilename, spec, tags, srcSampleRate, srcChannels, Enc_Refused);
    if (status == Enc_OK)
        cbPCMData = BlockSize;
    // Every failure of Start becomes 4, and cbPCMData is then left as the caller had it.
    return status == Enc_OK ? Enc_OK : Enc_Refused;
}

qint32 EncoderWMA::Encode(const void *pcm, qint32 length) { return Write(pcm, length, Enc_Refused); }

} // namespace discavel
