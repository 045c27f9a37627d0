// Every FFmpeg function the program calls, defined here and forwarded to the library's
// own, which is looked up when the first of them is called. Linking FFmpeg directly
// cost every start of the program about 80 ms: its libraries need a hundred more.
#include "platform/FfmpegLibraries.h"
#include "platform/LazyLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// The declarations' attributes (unused results, allocation sizes) are not part of their types.
#pragma GCC diagnostic ignored "-Wignored-attributes"

// The functions the program calls, how many arguments each takes, and whether it only
// releases what FFmpeg made. A function the program starts to call joins the list (the
// link fails until it does).
#define WL_FFMPEG_FUNCTIONS(X) \
    X(av_audio_fifo_alloc, 3, call) \
    X(av_audio_fifo_free, 1, release) \
    X(av_audio_fifo_read, 3, call) \
    X(av_audio_fifo_size, 1, call) \
    X(av_audio_fifo_write, 3, call) \
    X(av_channel_layout_compare, 2, call) \
    X(av_channel_layout_copy, 2, call) \
    X(av_channel_layout_default, 2, call) \
    X(av_channel_layout_from_mask, 2, call) \
    X(av_channel_layout_uninit, 1, call) \
    X(av_dict_free, 1, release) \
    X(av_dict_get, 4, call) \
    X(av_dict_set, 4, call) \
    X(av_find_best_stream, 6, call) \
    X(av_find_input_format, 1, call) \
    X(av_frame_alloc, 0, call) \
    X(av_frame_free, 1, release) \
    X(av_frame_get_buffer, 2, call) \
    X(av_frame_make_writable, 1, call) \
    X(av_frame_unref, 1, call) \
    X(av_free, 1, release) \
    X(av_freep, 1, release) \
    X(av_get_bytes_per_sample, 1, call) \
    X(av_log_set_level, 1, call) \
    X(av_malloc, 1, call) \
    X(av_new_packet, 2, call) \
    X(av_opt_set_double, 4, call) \
    X(av_packet_alloc, 0, call) \
    X(av_packet_free, 1, release) \
    X(av_packet_get_side_data, 3, call) \
    X(av_packet_rescale_ts, 3, call) \
    X(av_packet_unref, 1, call) \
    X(av_read_frame, 2, call) \
    X(av_rescale, 3, call) \
    X(av_rescale_q, 3, call) \
    X(av_rescale_rnd, 4, call) \
    X(av_sample_fmt_is_planar, 1, call) \
    X(av_samples_alloc_array_and_samples, 6, call) \
    X(av_samples_set_silence, 5, call) \
    X(av_seek_frame, 4, call) \
    X(av_shrink_packet, 2, call) \
    X(av_strerror, 3, call) \
    X(av_write_frame, 2, call) \
    X(av_write_trailer, 1, call) \
    X(avcodec_alloc_context3, 1, call) \
    X(avcodec_find_decoder, 1, call) \
    X(avcodec_find_encoder, 1, call) \
    X(avcodec_find_encoder_by_name, 1, call) \
    X(avcodec_flush_buffers, 1, call) \
    X(avcodec_free_context, 1, release) \
    X(avcodec_open2, 3, call) \
    X(avcodec_parameters_from_context, 2, call) \
    X(avcodec_parameters_to_context, 2, call) \
    X(avcodec_receive_frame, 2, call) \
    X(avcodec_receive_packet, 2, call) \
    X(avcodec_send_frame, 2, call) \
    X(avcodec_send_packet, 2, call) \
    X(avformat_alloc_context, 0, call) \
    X(avformat_alloc_output_context2, 4, call) \
    X(avformat_close_input, 1, release) \
    X(avformat_find_stream_info, 2, call) \
    X(avformat_free_context, 1, release) \
    X(avformat_new_stream, 2, call) \
    X(avformat_open_input, 4, call) \
    X(avformat_seek_file, 6, call) \
    X(avformat_write_header, 2, call) \
    X(avio_alloc_context, 7, call) \
    X(avio_context_free, 1, release) \
    X(avio_flush, 1, call) \
    X(avio_seek, 3, call) \
    X(avio_write, 3, call) \
    X(swr_alloc_set_opts2, 9, call) \
    X(swr_convert, 5, call) \
    X(swr_free, 1, release) \
    X(swr_get_delay, 2, call) \
    X(swr_get_out_samples, 2, call) \
    X(swr_init, 1, call)

#define WL_STRINGIFY(x) #x
#define WL_SONAME(lib, major) "lib" #lib ".so." WL_STRINGIFY(major)

// The major versions the program was built against, as a direct link would ask.
WL_LAZY_LIBRARIES(g_ffmpeg, "FFmpeg", WL_FFMPEG_FUNCTIONS, nullptr, WL_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
                  WL_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), WL_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
                  WL_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR))
#define WL_FFMPEG_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_ffmpeg, name, arity, kind)
WL_FFMPEG_FUNCTIONS(WL_FFMPEG_DEFINE)

namespace platform::ffmpeg {

void preload()
{
    lazy::openLibraries(g_ffmpeg);
}

} // namespace platform::ffmpeg
