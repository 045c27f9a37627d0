/*
 * Turns a PCM source into 8-bit or 16-bit output at the same rate and channel count, and hands it
 * out in amounts the caller chooses. InitConversion must succeed first; it picks the format and
 * sizes both buffers for about half a second. GetSamples then drains the output buffer, and
 * FillOutput refills it by reading the source, converting, and showing the result to the watcher.
 * Bytes of an incomplete frame are carried over from one pass to the next.
 */
#include "discavel/cdaccess/PCMPreparator.h"
#include "discavel/IDSPCallback.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace discavel {
namespace {

AVSampleFormat sampleFormat(int bits)
{
    switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case 32: return AV_SAMPLE_FMT_S32;
    default: return AV_SAMPLE_FMT_NONE;
    }
}

} // namespace

PCMPreparator::PCMPreparator() = default;
PCMPreparator::~PCMPreparator() { CloseStream(); }

bool PCMPreparator::Open(const WAVEFORMATEX &output)
{
    CloseStream();
    // The frame size has to agree with the other fields, as 2 channels of 16 bits make 4 bytes,
    // because ConvertBlock divides and advances by it.
    const bool pcm = m_source.wFormatTag == WAVE_FORMAT_PCM && m_source.nChannels > 0 && m_source.nSamplesPerSec > 0 &&
                     m_source.nBlockAlign == m_source.nChannels * m_source.wBitsPerSample / 8;
    if (!pcm)
        return false;
    // Comparing the widths is enough, since InitConversion builds the output format with the
    // source's own rate and channel count.
    m_copy = m_source.wBitsPerSample == output.wBitsPerSample;
    if (!m_copy) {
        const AVSampleFormat in = sampleFormat(m_source.wBitsPerSample), out = sampleFormat(output.wBitsPerSample);
        if (in == AV_SAMPLE_FMT_NONE || out == AV_SAMPLE_FMT_NONE)
            return false;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_source.nChannels);
        const int rate = int(m_source.nSamplesPerSec);
        // The same layout and rate on both sides leave the sample width as the one thing to
        // convert.
        const int rc = swr_alloc_set_opts2(&m_swr, &layout, out, rate, &layout, in, rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (rc < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
    }
    m_output = output;
    m_open = true;
    return true;
}

void PCMPreparator::CloseStream()
{
    // swr_free accepts a null context and sets the pointer to null, so closing twice does no harm.
    swr_free(&m_swr);
    m_open = false;
    m_copy = false;
}

bool PCMPreparator::InitConversion(ISoundStream &source, IDSPCallback *watcher, bool Force16Bit)
{
    m_source = source.WFXPointer();
    // Wider sources are brought down to 16 bits and narrower ones than 8 up to 8, before either
    // flag forces 16.
    qint16 bits = qint16(m_source.wBitsPerSample < 8 ? 8 : m_source.wBitsPerSample > 8 ? 16 : 8);
    if (Force16Bit || source.Info().Force16Bit())
        bits = 16;
    const qint32 rate = qint32(m_source.nSamplesPerSec);
    const qint16 channels = qint16(m_source.nChannels);
    // The other width is a second try. A caller that passed Force16Bit gets a failure instead of 8
    // bits, while the source's own wish for 16 may give way.
    if (!Open(CreatePCMWFX(rate, channels, bits))) {
        if (Force16Bit || !Open(CreatePCMWFX(rate, channels, bits == 16 ? 8 : 16)))
            return false;
    }
    // Half a second of output: 88200 bytes for 44100 Hz stereo at 16 bits, which makes 22050
    // frames.
    m_outputSize = qint32(std::nearbyint(m_output.nAvgBytesPerSec / 2.0));
    // Source bytes that give one pass of output: whole frames, at the same rate.
    const qint32 frames = m_outputSize / std::max<qint32>(1, m_output.nBlockAlign);
    m_sourceSize = frames * m_source.nBlockAlign;
    if (frames < 1 || m_sourceSize < 1) {
        CloseStream();
        return false;
    }
    // Counted in 16-bit units and rounded up, so an odd byte size still fits.
    m_outputBuffer.assign(size_t(m_outputSize + 1) / 2, 0);
    m_sourceBuffer.assign(size_t(m_sourceSize), 0);
    // Source and watcher are kept as plain pointers and not owned, so they must outlive the
    // conversion.
    m_sourceStream = &source;
    m_watcher = watcher;
    m_sourceEnded = m_endOfStream = false;
    m_sourceStatus = Sound_OK;
    m_carry = m_outputCount = m_outputIndex = 0;
    return true;
}

bool PCMPreparator::GetSamples(void *destination, qint32 wanted, qint32 &delivered)
{
    if (!m_open || !m_sourceStream)
        return false;
    auto *out = static_cast<quint8 *>(destination);
    const auto *buffer = reinterpret_cast<const quint8 *>(m_outputBuffer.data());
    delivered = 0;
    while (delivered < wanted) {
        const qint32 available = m_outputCount - m_outputIndex;
        const qint32 need = wanted - delivered;
        if (available >= need) {
            std::memcpy(out + delivered, buffer + m_outputIndex, size_t(need));
            m_outputIndex += need;
            delivered = wanted;
            break;
        }
        if (available > 0) {
            std::memcpy(out + delivered, buffer + m_outputIndex, size_t(available));
            delivered += available;
            m_outputIndex = m_outputCount;
        }
        // Running out of source is not an error here: the result is still true, and delivered
        // shows how much came.
        if (!FillOutput())
            break;
    }
    return true;
}

bool PCMPreparator::FillOutput()
{
    // The end takes effect one pass late, so that bytes which arrived together with the failing or
    // final status are converted and handed out first.
    if (m_sourceEnded) {
        m_endOfStream = true;
        m_outputCount = m_outputIndex = 0;
        std::fill(m_outputBuffer.begin(), m_outputBuffer.end(), 0);
        std::fill(m_sourceBuffer.begin(), m_sourceBuffer.end(), 0);
        return false;
    }
    qint32 n = 0;
    // Reads behind the carried bytes; n starts at 0 because Read adds to it.
    const qint32 status = m_sourceStream->Read(m_sourceBuffer.data() + m_carry, m_sourceSize - m_carry, n);
    if (status != Sound_OK) {
        m_sourceEnded = true;
        m_sourceStatus = status;
    }
    ConvertBlock(n + m_carry);
    NotifySamples();
    return true;
}

void PCMPreparator::ConvertBlock(qint32 bytes)
{
    const qint32 frames = bytes / m_source.nBlockAlign;
    const qint32 used = frames * m_source.nBlockAlign;
    qint32 produced = 0;
    if (m_copy) {
        produced = used;
        std::memcpy(m_outputBuffer.data(), m_sourceBuffer.data(), size_t(used));
    } else if (frames > 0) {
        const uint8_t *in[] = {m_sourceBuffer.data()};
        uint8_t *outPlanes[] = {reinterpret_cast<uint8_t *>(m_outputBuffer.data())};
        const int maxFrames = m_outputSize / m_output.nBlockAlign;
        const int got = swr_convert(m_swr, outPlanes, maxFrames, in, frames);
        // A failed pass gives no output and keeps the carried bytes, as it was.
        if (got < 0) {
            m_outputIndex = m_outputCount = 0;
            return;
        }
        produced = got * m_output.nBlockAlign;
    }
    // With 4-byte frames, 10 bytes give 2 frames and carry 2 bytes, which move to the front for
    // the next pass. When no whole frame came, the move is onto itself, which memmove allows.
    m_carry = bytes - used;
    if (m_carry > 0)
        std::memmove(m_sourceBuffer.data(), m_sourceBuffer.data() + used, size_t(m_carry));
    m_outputIndex = 0;
    m_outputCount = produced;
}

void PCMPreparator::NotifySamples()
{
    // Samples are passed as 16-bit values, so 8-bit output is not shown. This happens before
    // GetSamples copies anything, so changes made through the span reach the caller.
    if (m_watcher && m_outputCount != 0 && m_output.wBitsPerSample > 15)
        m_watcher->Samples(std::span<qint16>(m_outputBuffer), m_outputCount, OutputChannels());
}

bool PCMPreparator::CloseConverter()
{
    // Marks the stream as not open, which makes GetSamples refuse until the next InitConversion,
    // even though the source pointer is kept.
    CloseStream();
    std::fill(m_outputBuffer.begin(), m_outputBuffer.end(), 0);
    std::fill(m_sourceBuffer.begin(), m_sourceBuffer.end(), 0);
    m_endOfStream = m_sourceEnded = false;
    m_outputCount = m_outputIndex = m_outputSize = m_sourceSize = m_carry = 0;
    return true;
}

} // namespace discavel
