// FFmpeg and SDL are opened by the first call that needs them; releasing calls before
// then open nothing, and SDL is opened with its signal handlers off.
#include "platform/FfmpegLibraries.h"
#include <dlfcn.h>
#include <gtest/gtest.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
}
#include <SDL.h>
#include <string>

namespace {

// RTLD_NOLOAD yields a handle only for a library already in the process, so asking never loads it.
// Such a handle still adds a reference, which dlclose gives back.
bool isOpen(const std::string &soname)
{
    void *handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The major comes from the headers compiled against: 59 would give libavutil.so.59.
const std::string AvUtil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
const std::string AvCodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
const std::string Sdl = "libSDL2-2.0.so.0";

} // namespace

TEST(LazyLibraries, FfmpegOpensOnTheFirstCallThatNeedsIt)
{
    // Holds only if nothing earlier in this process has opened FFmpeg.
    ASSERT_FALSE(isOpen(AvUtil)) << "linked at start-up";
    ASSERT_FALSE(isOpen(AvCodec));
    // Releasing nothing opens nothing.
    AVFrame *none = nullptr;
    av_frame_free(&none);
    SwrContext *noSwr = nullptr;
    swr_free(&noSwr);
    AVCodecContext *noContext = nullptr;
    avcodec_free_context(&noContext);
    EXPECT_FALSE(isOpen(AvUtil));

    AVFrame *frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(isOpen(AvUtil));
    // av_frame_alloc belongs to libavutil, yet that one call has opened libavcodec too.
    EXPECT_TRUE(isOpen(AvCodec));
    // av_frame_get_buffer sizes the buffer from these three fields, so they are set first: 64
    // samples of 2 bytes in 2 channels need at least 256 bytes.
    frame->nb_samples = 64;
    frame->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&frame->ch_layout, 2);
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    av_frame_free(&frame);
    EXPECT_EQ(frame, nullptr);
    EXPECT_NE(avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE), nullptr);
    platform::ffmpeg::preload(); // again: nothing more to do
}

TEST(LazyLibraries, SdlOpensWithItsSignalHandlersOff)
{
    ASSERT_FALSE(isOpen(Sdl)) << "linked at start-up";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioQuit();
    EXPECT_FALSE(isOpen(Sdl));

    SDL_GetError();
    ASSERT_TRUE(isOpen(Sdl));
    void *handle = dlopen(Sdl.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Looked up through the handle, so the hint is read from the loaded library itself.
    const auto getHint = reinterpret_cast<const char *(*)(const char *)>(dlsym(handle, "SDL_GetHint"));
    ASSERT_NE(getHint, nullptr);
    const char *hint = getHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint, "1");
    // The hint's text is SDL's own memory, so the reference is dropped only after the comparison.
    dlclose(handle);
}
