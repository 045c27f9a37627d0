/*
 * Lets FFmpeg open and decode headerless ADPCM by supplying what a header would have said.
 * openInput presents the bytes as a raw mono stream. The caller fills a codec context from that
 * stream, corrects it with describe and opens it with the codec from decoder, since the stream's
 * own parameters speak of 8-bit PCM.
 */
#include "platform/VoxInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>

namespace platform::vox {

bool named(const std::string &path)
{
    // On a shorter name, size() - 4 would wrap round.
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".vox";
}

int openInput(AVFormatContext **fmt, const char *path)
{
    // One byte a stream unit at half the sample rate: a byte carries two samples.
    AVDictionary *options = nullptr;
    // 8000 / 2 = 4000 bytes a second, so 40000 bytes last 10 seconds.
    av_dict_set(&options, "sample_rate", std::to_string(SampleRate / 2).c_str(), 0);
    av_dict_set(&options, "ch_layout", "mono", 0);
    const int opened = avformat_open_input(fmt, path, av_find_input_format("u8"), &options);
    av_dict_free(&options);
    return opened;
}

const AVCodec *decoder() { return avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_OKI); }

void describe(AVCodecContext *dec)
{
    dec->codec_id = AV_CODEC_ID_ADPCM_IMA_OKI;
    dec->sample_rate = SampleRate;
    av_channel_layout_uninit(&dec->ch_layout);
    av_channel_layout_default(&dec->ch_layout, 1);
    dec->bits_per_coded_sample = 4;
}

int seekToStart(AVFormatContext *fmt, int stream)
{
    const AVStream *st = fmt->streams[stream];
    // An unset start_time is no position to seek to, so 0 stands in.
    return av_seek_frame(fmt, stream, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
}

} // namespace platform::vox
