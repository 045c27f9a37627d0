#pragma once
// Turns the rip's PCM (signed 16-bit, channels interleaved) into the sample format,
// rate and channel count an encoder writes, with libswresample; a plain hand-over
// when they are the same.
#include <QtGlobal>
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace discavel {

class PcmConverter {
public:
    PcmConverter() = default;
    ~PcmConverter() { Close(); }
    PcmConverter(const PcmConverter &) = delete;
    PcmConverter &operator=(const PcmConverter &) = delete;

    // False when libswresample refuses the pair.
    bool Open(int srcRate, int srcChannels, int dstRate, int dstChannels, AVSampleFormat dstFormat);
    void Close();
    bool IsCopy() const { return m_copy; }

    // Converts whole frames; out receives the output's planes (one for a packed
    // format) and outFrames their length. False when the conversion fails.
    bool Convert(const void *pcm, int frames, const uint8_t *const *&out, int &outFrames);
    // What the resampler still holds, at the end of the stream.
    bool Flush(const uint8_t *const *&out, int &outFrames);

private:
    bool Run(const uint8_t *const *in, int frames, const uint8_t *const *&out, int &outFrames);

    SwrContext *m_swr = nullptr;
    bool m_copy = false;
    AVSampleFormat m_format = AV_SAMPLE_FMT_S16;
    int m_channels = 2;
    const uint8_t *m_in[1] = {};
    uint8_t **m_buffer = nullptr;
    int m_capacity = 0;
};

} // namespace discavel
