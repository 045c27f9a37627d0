/*
 * Feeds 16-bit PCM through libswresample, or hands the caller's own buffer on when nothing has to
 * change. Open chooses between the two, Convert and Flush follow that choice, and Run does the
 * resampling into a buffer reused from call to call. The output therefore holds only until the
 * next call or Close.
 */
#include "discavel/encoders/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace discavel {

bool PcmConverter::Open(int srcRate, int srcChannels, int dstRate, int dstChannels, AVSampleFormat dstFormat)
{
    Close();
    m_format = dstFormat;
    m_channels = dstChannels;
    m_copy = srcRate == dstRate && srcChannels == dstChannels && dstFormat == AV_SAMPLE_FMT_S16;
    if (m_copy)
        return true;
    AVChannelLayout in {}, out {};
    av_channel_layout_default(&in, srcChannels);
    av_channel_layout_default(&out, dstChannels);
    const int err = swr_alloc_set_opts2(&m_swr, &out, dstFormat, dstRate, &in, AV_SAMPLE_FMT_S16, srcRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (err < 0 || swr_init(m_swr) < 0) {
        Close();
        return false;
    }
    return true;
}

void PcmConverter::Close()
{
    swr_free(&m_swr);
    if (m_buffer) {
        // All planes lie in one block that starts at m_buffer[0]; the array of plane pointers is a
        // second allocation, freed after it.
        av_freep(&m_buffer[0]);
        av_freep(&m_buffer);
    }
    m_capacity = 0;
    m_copy = false;
}

bool PcmConverter::Run(const uint8_t *const *in, int frames, const uint8_t *const *&out, int &outFrames)
{
    // An upper bound that includes samples held from earlier calls. The buffer only grows: after a
    // call needing 1000 samples, one needing 800 reuses it.
    const int room = swr_get_out_samples(m_swr, frames);
    if (room < 0)
        return false;
    if (room > m_capacity) {
        if (m_buffer) {
            av_freep(&m_buffer[0]);
            av_freep(&m_buffer);
        }
        m_capacity = 0;
        if (av_samples_alloc_array_and_samples(&m_buffer, nullptr, m_channels, room, m_format, 0) < 0)
            return false;
        m_capacity = room;
    }
    const int n = swr_convert(m_swr, m_buffer, m_capacity, const_cast<const uint8_t **>(in), frames);
    if (n < 0)
        return false;
    out = m_buffer;
    outFrames = n;
    return true;
}

bool PcmConverter::Convert(const void *pcm, int frames, const uint8_t *const *&out, int &outFrames)
{
    m_in[0] = static_cast<const uint8_t *>(pcm);
    if (m_copy) {
        out = m_in;
        outFrames = frames;
        return true;
    }
    return m_swr && Run(m_in, frames, out, outFrames);
}

bool PcmConverter::Flush(const uint8_t *const *&out, int &outFrames)
{
    outFrames = 0;
    if (m_copy)
        return true;
    // Null input with zero frames tells libswresample to give out what it still holds.
    return m_swr && Run(nullptr, 0, out, outFrames);
}

} // namespace discavel
