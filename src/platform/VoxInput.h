#pragma once
// Dialogic VOX files hold OKI ADPCM with no header at all, so FFmpeg cannot tell
// one from any other bytes. The program writes them at 8000 Hz mono, the rate
// every VOX reader assumes, and reads every file named *.vox that way: the player,
// the converter and everything that decodes through it agree with the writer.
#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;

namespace platform::vox {

constexpr int SampleRate = 8000;

// The name ends in ".vox", in any case.
bool named(const std::string &path);

// avformat_open_input for such a file: its bytes as one raw stream whose time
// stamps and length count real time (two samples a byte). *fmt may hold a
// context made beforehand (with an interrupt callback); FFmpeg's result.
int openInput(AVFormatContext **fmt, const char *path);

// The decoder of the stream, and the settings it needs beyond the stream's
// parameters (applied to dec after avcodec_parameters_to_context).
const AVCodec *decoder();
void describe(AVCodecContext *dec);

// A seek in such a file goes back to its first byte. The decoder's step size and level
// run on from there and nothing in the file lets it pick them up anywhere else: sought
// to the middle, the rest decodes quiet and off-centre. The caller decodes on to the
// place it wants and drops what comes before (about a second for an hour of sound).
// FFmpeg's result.
int seekToStart(AVFormatContext *fmt, int stream);

} // namespace platform::vox
