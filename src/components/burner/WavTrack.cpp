/*
 * Pads WAV samples with silence to whole CD sectors as they are read, and sums a byte stream in 1
 * MiB blocks. A TrackReader is opened before it is read, and trackBytes() sets where it ends.
 */
#include "burner/WavTrack.h"
#include <cstring>
#include <zlib.h>

namespace burner {

qint64 trackBytes(qint64 pcmBytes)
{
    // Rounds up: 1,000,000 PCM bytes become 426 sectors or 1,001,952 bytes, and 0 bytes become the
    // 705,600-byte minimum, exactly 300 sectors.
    const qint64 b = qMax(pcmBytes, kMinTrackBytes);
    return (b + kAudioSector - 1) / kAudioSector * kAudioSector;
}

bool TrackReader::open(const QString &path, const WavLayout &layout)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(layout.dataOffset))
        return false;
    m_pcm = layout.dataBytes;
    m_total = trackBytes(m_pcm);
    m_pos = 0;
    return true;
}

qint64 TrackReader::read(char *buffer, qint64 max)
{
    qint64 got = 0;
    if (m_pos < m_pcm) {
        const qint64 want = qMin(max, m_pcm - m_pos);
        if (m_file.read(buffer, want) != want)
            return -1; // the file changed under us
        got = want;
    }
    // The call that takes the last samples also starts the silence; once m_pos reaches m_total,
    // pad and the answer are 0.
    const qint64 pad = qMin(max - got, m_total - m_pos - got);
    if (pad > 0) {
        std::memset(buffer + got, 0, size_t(pad));
        got += pad;
    }
    m_pos += got;
    return got;
}

void BlockSums::add(const char *data, qint64 size)
{
    m_bytes += size;
    while (size > 0) {
        const qint64 take = qMin(size, kBlock - m_inBlock);
        m_crc = uint32_t(crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size_t(take)));
        m_inBlock += take;
        data += take;
        size -= take;
        if (m_inBlock == kBlock) {
            m_sums.push_back(m_crc);
            m_crc = 0;
            m_inBlock = 0;
        }
    }
}

std::vector<uint32_t> BlockSums::finished() const
{
    std::vector<uint32_t> s = m_sums;
    if (m_inBlock > 0)
        s.push_back(m_crc);
    return s;
}

} // namespace burner
