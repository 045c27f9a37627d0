// Every LAME and libvorbis function the program calls, defined here and forwarded to the
// libraries' own, which are looked up on the first call: an MP3 or Ogg output, not the
// start-up, pays for them.
#include "platform/LazyLibraries.h"
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_LAME_FUNCTIONS(X) \
    X(lame_close, 1, call) \
    X(lame_encode_buffer, 6, call) \
    X(lame_encode_buffer_ieee_float, 6, call) \
    X(lame_encode_buffer_interleaved, 5, call) \
    X(lame_encode_flush, 3, call) \
    X(lame_get_lametag_frame, 3, call) \
    X(lame_init, 0, call) \
    X(lame_init_params, 1, call) \
    X(lame_set_ATHonly, 2, call) \
    X(lame_set_ATHshort, 2, call) \
    X(lame_set_VBR, 2, call) \
    X(lame_set_VBR_hard_min, 2, call) \
    X(lame_set_VBR_max_bitrate_kbps, 2, call) \
    X(lame_set_VBR_mean_bitrate_kbps, 2, call) \
    X(lame_set_VBR_min_bitrate_kbps, 2, call) \
    X(lame_set_VBR_quality, 2, call) \
    X(lame_set_allow_diff_short, 2, call) \
    X(lame_set_bWriteVbrTag, 2, call) \
    X(lame_set_brate, 2, call) \
    X(lame_set_copyright, 2, call) \
    X(lame_set_disable_reservoir, 2, call) \
    X(lame_set_emphasis, 2, call) \
    X(lame_set_error_protection, 2, call) \
    X(lame_set_extension, 2, call) \
    X(lame_set_force_ms, 2, call) \
    X(lame_set_in_samplerate, 2, call) \
    X(lame_set_mode, 2, call) \
    X(lame_set_noATH, 2, call) \
    X(lame_set_no_short_blocks, 2, call) \
    X(lame_set_num_channels, 2, call) \
    X(lame_set_original, 2, call) \
    X(lame_set_out_samplerate, 2, call) \
    X(lame_set_quality, 2, call) \
    X(lame_set_strict_ISO, 2, call) \
    X(lame_set_write_id3tag_automatic, 2, call)

#define WL_VORBIS_FUNCTIONS(X) \
    X(ogg_stream_clear, 1, call) \
    X(ogg_stream_flush, 2, call) \
    X(ogg_stream_init, 2, call) \
    X(ogg_stream_packetin, 2, call) \
    X(ogg_stream_pageout, 2, call) \
    X(vorbis_analysis, 2, call) \
    X(vorbis_analysis_blockout, 2, call) \
    X(vorbis_analysis_buffer, 2, call) \
    X(vorbis_analysis_headerout, 5, call) \
    X(vorbis_analysis_init, 2, call) \
    X(vorbis_analysis_wrote, 2, call) \
    X(vorbis_bitrate_addblock, 1, call) \
    X(vorbis_bitrate_flushpacket, 2, call) \
    X(vorbis_block_clear, 1, call) \
    X(vorbis_block_init, 2, call) \
    X(vorbis_comment_add_tag, 3, call) \
    X(vorbis_comment_clear, 1, call) \
    X(vorbis_comment_init, 1, call) \
    X(vorbis_dsp_clear, 1, call) \
    X(vorbis_encode_ctl, 3, call) \
    X(vorbis_encode_init_vbr, 4, call) \
    X(vorbis_encode_setup_init, 1, call) \
    X(vorbis_encode_setup_managed, 6, call) \
    X(vorbis_info_clear, 1, call) \
    X(vorbis_info_init, 1, call)

WL_LAZY_LIBRARIES(g_lame, "LAME", WL_LAME_FUNCTIONS, nullptr, "libmp3lame.so.0")
#define WL_LAME_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_lame, name, arity, kind)
WL_LAME_FUNCTIONS(WL_LAME_DEFINE)

WL_LAZY_LIBRARIES(g_vorbis, "libvorbis", WL_VORBIS_FUNCTIONS, nullptr, "libogg.so.0", "libvorbis.so.0",
                  "libvorbisenc.so.2")
#define WL_VORBIS_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_vorbis, name, arity, kind)
WL_VORBIS_FUNCTIONS(WL_VORBIS_DEFINE)
