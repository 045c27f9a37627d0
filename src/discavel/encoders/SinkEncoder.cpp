/*
 * Runs PCM through the converter into one of the converter library's sinks, which writes to the
 * part file of m_output. Start builds that chain, Write feeds it, and DeInit empties it and
 * commits the file, while Abort drops it. A non-null m_sink marks an open file.
 */
#include "discavel/encoders/SinkEncoder.h"
#include "converter/Sinks.h"

namespace discavel {

SinkEncoder::SinkEncoder() = default;
SinkEncoder::~SinkEncoder() = default;

qint32 SinkEncoder::Start(const QString &dstFilename, const conv::OutputSpec &spec, const conv::Tags &tags,
                          int srcRate, int srcChannels, qint32 notCreated)
{
    if (!m_output.Create(dstFilename))
        return notCreated;
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, srcChannels);
    conv::Status status;
    m_writeError.clear();
    m_sink = conv::makeSink(spec, tags, srcRate, layout, status);
    av_channel_layout_uninit(&layout);
    if (!m_sink) {
        Abort();
        return Enc_Refused;
    }
    status = m_sink->open(m_output.Path().toStdString());
    // The converter is opened last because its target is the rate, channel count and sample format
    // that the opened sink asks for.
    if (!status.ok() || !m_converter.Open(srcRate, srcChannels, m_sink->rate, m_sink->channels, m_sink->format)) {
        const bool created = status.code != conv::OutputNotWritable;
        Abort();
        return created ? Enc_Refused : notCreated;
    }
    m_srcFrameBytes = srcChannels * 2;
    return Enc_OK;
}

qint32 SinkEncoder::Write(const void *pcm, qint32 bytes, qint32 refused)
{
    if (!m_sink)
        return Enc_NotWritten;
    const uint8_t *const *out = nullptr;
    int frames = 0;
    if (!m_converter.Convert(pcm, bytes / m_srcFrameBytes, out, frames))
        return refused;
    // A resampler may hold a short block back entirely; that is no failure, and the samples come
    // out with a later block or in DeInit.
    if (frames == 0)
        return Enc_OK;
    const conv::Status s = m_sink->write(out, frames);
    if (!s.ok())
        m_writeError = QString::fromStdString(s.message);
    return s.ok() ? Enc_OK : s.code == conv::OutputNotWritable ? Enc_NotWritten : refused;
}

qint32 SinkEncoder::DeInit()
{
    if (!m_sink)
        return Enc_OK;
    const uint8_t *const *out = nullptr;
    int frames = 0;
    bool ok = m_converter.Flush(out, frames) && (frames == 0 || m_sink->write(out, frames).ok());
    ok = ok && m_sink->finish().ok();
    // The sink goes before Finished runs, so that a subclass can work on the closed file by name,
    // still ahead of the commit.
    m_sink.reset();
    m_converter.Close();
    ok = ok && Finished(m_output.Path());
    if (ok && m_output.Commit())
        return Enc_OK;
    m_output.Discard();
    return Enc_NotWritten;
}

void SinkEncoder::Abort()
{
    m_sink.reset();
    m_converter.Close();
    m_output.Discard();
}

} // namespace discavel
