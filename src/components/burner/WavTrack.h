#pragma once
#include "platform/WavLayout.h"
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

// The pieces both burners share below the burn itself: where the samples of a
// WAV file lie, a reader that turns them into a disc track, and block checksums
// that compare what was meant to be written with what is read back.
namespace burner {

constexpr int kAudioSector = 2352;                    // one CD audio sector: 1/75 s of 44.1 kHz stereo
constexpr int kDataSector = 2048;
constexpr qint64 kMinTrackBytes = 4LL * 44100 * 4;   // the shortest track a disc takes: 4 s
constexpr int kMaxTracks = 99;

using platform::WavLayout;
using platform::readWavLayout;
using platform::isCdAudio;

// The bytes a track takes on the disc: its PCM padded with silence to 4 s, then
// to whole sectors.
qint64 trackBytes(qint64 pcmBytes);
inline qint64 trackSectors(qint64 pcmBytes) { return trackBytes(pcmBytes) / kAudioSector; }

// Reads a track as the disc gets it: the data chunk's samples, then silence up
// to trackBytes(). A source that ends early or cannot be read is a failure.
class TrackReader {
public:
    bool open(const QString &path, const WavLayout &layout);
    // Fills up to max bytes; 0 at the end, -1 on a read failure.
    qint64 read(char *buffer, qint64 max);
    qint64 size() const { return m_total; }
    qint64 position() const { return m_pos; }

private:
    QFile m_file;
    qint64 m_pcm = 0, m_total = 0, m_pos = 0;
};

// CRC-32 of every 1 MiB block of a stream, so a mismatch shows where it lies and
// a whole disc needs no copy in memory.
class BlockSums {
public:
    static constexpr qint64 kBlock = 1 << 20;
    void add(const char *data, qint64 size);
    // The sums, the last (part) block included.
    std::vector<uint32_t> finished() const;
    qint64 bytes() const { return m_bytes; }

private:
    std::vector<uint32_t> m_sums;
    uint32_t m_crc = 0;
    qint64 m_inBlock = 0, m_bytes = 0;
};

} // namespace burner
