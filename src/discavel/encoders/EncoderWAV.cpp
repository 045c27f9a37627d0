/*
 * Converts PCM blocks to the target format and writes them through one descriptor, with an
 * optional RIFF header in front. Init checks both formats, opens the converter and the output and
 * reserves room for the header; Encode converts and appends; DeInit drains the converter, fills in
 * the header and commits. The first failed write sets m_writeFailed, which blocks later writes and
 * makes DeInit discard the file.
 */
#include "discavel/encoders/EncoderWAV.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace discavel {
namespace {

// The 28 bytes are three four-letter ids, the WAVE mark and three 32-bit sizes; with the 18-byte
// format record the header takes 46.
constexpr qint64 FormatBytes = 18, HeaderBytes = 28 + FormatBytes;

QByteArray header(const WAVEFORMATEX &f, qint64 fileLength)
{
    QByteArray h(HeaderBytes, '\0');
    char *p = h.data();
    // Each helper moves p on by what it wrote, so the order of the calls below is the layout of
    // the header.
    auto u16 = [&p](quint16 v) { qToLittleEndian(v, p), p += 2; };
    auto u32 = [&p](quint32 v) { qToLittleEndian(v, p), p += 4; };
    auto id = [&p](const char *s) { memcpy(p, s, 4), p += 4; };
    id("RIFF");
    // Both sizes come from the whole file length: a file of 1046 bytes gets 1038 here and 1000 in
    // the data chunk.
    u32(quint32(fileLength - 8));
    id("WAVE");
    id("fmt ");
    u32(FormatBytes);
    u16(f.wFormatTag), u16(f.nChannels), u32(f.nSamplesPerSec), u32(f.nAvgBytesPerSec);
    u16(f.nBlockAlign), u16(f.wBitsPerSample), u16(f.cbSize);
    id("data");
    u32(quint32(fileLength - HeaderBytes));
    return h;
}

} // namespace

EncoderWAV::~EncoderWAV() { Abort(); }

void EncoderWAV::SetFormatX(qint32 lSampleRate, qint16 nChannels, qint16 nBitsPerSample)
{
    m_format = CreatePCMWFX(lSampleRate, nChannels, nBitsPerSample);
}

bool EncoderWAV::ApplySettings(const EncoderSettings &s)
{
    SetFormatX(s.SampleRate, s.Channels, s.BitsPerSample);
    m_writeHeader = s.WriteWAVHeader;
    return true;
}

EncoderSettings EncoderWAV::CurrentSettings() const
{
    EncoderSettings s;
    s.SampleRate = qint32(m_format.nSamplesPerSec);
    s.Channels = qint16(m_format.nChannels);
    s.BitsPerSample = qint16(m_format.wBitsPerSample);
    s.WriteWAVHeader = m_writeHeader;
    return s;
}

qint32 EncoderWAV::Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                        qint32 &cbPCMData)
{
    if (m_output.IsOpen())
        DeInit(); // an earlier file still open is finished under its own name
    const WAVEFORMATEX &f = m_format;
    const bool targetOk = (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && (f.nChannels == 1 || f.nChannels == 2)
                          && f.nSamplesPerSec >= MinRate && f.nSamplesPerSec <= MaxRate;
    const bool sourceOk = srcBitsPerSample == 16 && (srcChannels == 1 || srcChannels == 2) && srcSampleRate >= MinRate
                          && srcSampleRate <= MaxRate;
    if (!targetOk || !sourceOk)
        return Enc_Refused;
    if (!m_converter.Open(srcSampleRate, srcChannels, int(f.nSamplesPerSec), f.nChannels,
                          f.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16))
        return Enc_Refused;
    if (!m_output.Create(dstFilename, true)) {
        m_converter.Close();
        return Enc_NotCreated;
    }
    // The new file's own descriptor (the header is patched through it): its name is
    // never opened again.
    m_file = FileHandle {m_output.Descriptor(), m_output.Path()};
    m_srcFrameBytes = srcChannels * 2;
    m_writeFailed = false;
    m_writeError.clear();
    if (m_file.Handle < 0) {
        Abort();
        return Enc_NotCreated;
    }
    // The lengths are not known yet, so zeros hold the place and the samples start at byte 46;
    // DeInit overwrites them.
    if (m_writeHeader && !Write(reinterpret_cast<const uint8_t *>(QByteArray(HeaderBytes, '\0').constData()), HeaderBytes)) {
        Abort();
        return Enc_NotCreated;
    }
    cbPCMData = BlockSize;
    return Enc_OK;
}

bool EncoderWAV::Write(const uint8_t *data, qint64 bytes)
{
    // A short write counts as a failure, and errno is read at once, before another call can change
    // it. Zero bytes succeed without touching the file.
    if (!m_writeFailed && bytes > 0 && FileWrite(m_file, data, bytes) != bytes) {
        m_writeFailed = true;
        m_writeError = QString::fromLocal8Bit(std::strerror(errno));
    }
    return !m_writeFailed;
}

qint32 EncoderWAV::Encode(const void *pcm, qint32 length)
{
    if (length > BlockSize)
        return Enc_BlockTooLong;
    if (m_file.Handle < 0)
        return Enc_NotWritten;
    const uint8_t *const *out = nullptr;
    int frames = 0;
    // Lengths are counted in source frames going in and in target frames coming out: 16384 bytes
    // of 16-bit stereo are 4096 source frames, while nBlockAlign gives the bytes of a target
    // frame.
    if (!m_converter.Convert(pcm, length / m_srcFrameBytes, out, frames))
        return Enc_ConversionFailed;
    return Write(out ? out[0] : nullptr, qint64(frames) * m_format.nBlockAlign) ? Enc_OK : Enc_NotWritten;
}

qint32 EncoderWAV::DeInit()
{
    if (m_file.Handle < 0)
        return Enc_OK;
    const uint8_t *const *out = nullptr;
    int frames = 0;
    // The converter's last samples must be written before the length is measured, or the header
    // would leave them out. For a plain copy there are none, and Write gets a null pointer with
    // zero bytes.
    bool ok = m_converter.Flush(out, frames) && Write(out ? out[0] : nullptr, qint64(frames) * m_format.nBlockAlign);
    if (ok && m_writeHeader) {
        const qint64 length = FileSeek(m_file, 0, 2);
        const QByteArray h = header(m_format, length);
        ok = length >= HeaderBytes && FileSeek(m_file, 0, 0) == 0 && Write(reinterpret_cast<const uint8_t *>(h.constData()), h.size());
    }
    ok = ok && !m_writeFailed;
    // m_output owns the descriptor and closes it in Commit or Discard, so the handle is dropped
    // first.
    m_file = {};
    m_converter.Close();
    if (ok && m_output.Commit())
        return Enc_OK;
    // ok is still true here just when Commit failed, so its reason is the one to report.
    if (ok && m_writeError.isEmpty())
        m_writeError = m_output.Reason();
    m_output.Discard();
    return Enc_NotWritten;
}

void EncoderWAV::Abort()
{
    m_file = {};
    m_converter.Close();
    m_output.Discard();
}

} // namespace discavel
