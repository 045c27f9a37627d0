// Encodes five minutes of speech with our TrueSpeech encoder and, side by side,
// with FFmpeg's G.723.1 encoder (the nearest low-rate speech coder it has).
#include "truespeech/TrueSpeechEncoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Sets the length of the sample and is also the numerator of x_realtime, so the two stay in step
// when it changes.
constexpr int kSeconds = 300;

// The lambda runs on the first call only, so both benchmarks encode the same samples and pay
// nothing for synthesis inside their timed loops. The result is empty when the pipeline yields no
// output, and callers must test for that.
const std::vector<int16_t> &speech()
{
    static std::vector<int16_t> samples = [] {
        std::vector<int16_t> once;
        const char *cmd =
            "espeak-ng --stdout 'Please call me back at seven thirty tomorrow morning. "
            "The quick brown fox jumps over the lazy dog, and the meeting moves to Thursday.' "
            "| ffmpeg -v error -i - -ar 8000 -ac 1 -f s16le -";
        if (std::FILE *p = popen(cmd, "r")) {
            int16_t buf[4096];
            size_t n;
            // Counts in samples of 2 bytes, not bytes, so n can be used directly as the number of
            // elements to append.
            while ((n = std::fread(buf, 2, 4096, p)) > 0)
                once.insert(once.end(), buf, buf + n);
            pclose(p);
        }
        std::vector<int16_t> all;
        const size_t want = size_t(kSeconds) * truespeech::kSampleRate;
        // Repeats the short recording up to the wanted length and trims the last copy: with 4
        // samples and 10 wanted it appends 4, 4 and 2. The empty test also ends the loop when
        // there is nothing to repeat.
        while (!once.empty() && all.size() < want)
            all.insert(all.end(), once.begin(), once.begin() + std::min(once.size(), want - all.size()));
        return all;
    }();
    return samples;
}

void setCounters(benchmark::State &state)
{
    // kIsRate divides the total by the measured time: 10 iterations taking 2 seconds in all give
    // 300 * 10 / 2 = 1500 times real time.
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void BM_TrueSpeechEncode(benchmark::State &state)
{
    const auto &pcm = speech();
    if (pcm.empty()) {
        state.SkipWithError("no speech sample (espeak-ng / ffmpeg missing)");
        return;
    }
    uint8_t out[truespeech::kFrameBytes];
    for (auto _ : state) {
        // A new encoder each time, so that no state carries over from the end of the previous
        // pass.
        truespeech::Encoder enc;
        // Only whole frames are encoded; a remainder shorter than a frame is left out. The FFmpeg
        // loop follows the same rule with its own frame size.
        for (size_t at = 0; at + truespeech::kFrameSamples <= pcm.size(); at += truespeech::kFrameSamples) {
            enc.encodeFrame(pcm.data() + at, out);
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state);
}
BENCHMARK(BM_TrueSpeechEncode)->Unit(benchmark::kMillisecond);

void BM_FFmpegG7231Encode(benchmark::State &state)
{
    const auto &pcm = speech();
    const AVCodec *codec = avcodec_find_encoder_by_name("g723_1");
    if (pcm.empty() || !codec) {
        state.SkipWithError("no speech sample or no G.723.1 encoder");
        return;
    }
    for (auto _ : state) {
        // The context is opened and freed inside the timed loop, as the other benchmark constructs
        // its encoder there.
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = 8000;
        ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        ctx->bit_rate = 6300;
        av_channel_layout_default(&ctx->ch_layout, 1);
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            state.SkipWithError("cannot open the G.723.1 encoder");
            return;
        }
        AVFrame *frame = av_frame_alloc();
        AVPacket *pkt = av_packet_alloc();
        // frame_size is known only once the codec is open, and av_frame_get_buffer needs the
        // sample count, format and channel layout set before it can allocate.
        frame->nb_samples = ctx->frame_size;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        for (size_t at = 0; at + size_t(ctx->frame_size) <= pcm.size(); at += size_t(ctx->frame_size)) {
            // The encoder may still hold a reference to the buffer sent last; this gives the frame
            // a buffer of its own before it is overwritten.
            av_frame_make_writable(frame);
            std::memcpy(frame->data[0], pcm.data() + at, size_t(ctx->frame_size) * 2);
            avcodec_send_frame(ctx, frame);
            // Takes out the finished packets after each frame, so the encoder can accept the next
            // one.
            while (avcodec_receive_packet(ctx, pkt) == 0)
                av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    setCounters(state);
}
BENCHMARK(BM_FFmpegG7231Encode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
