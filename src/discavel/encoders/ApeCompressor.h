#pragma once
// Discavel's own Monkey's Audio compressor (file version 3990), used where the Monkey's
// Audio library is missing: signed 16-bit mono or stereo PCM at levels 1000 (fast) to
// 5000 (insane). Frames are compressed as the PCM arrives, so no call holds the rip for
// longer than its own block; they go to an unnamed spool file beside the output until
// the length is known, and the header, seek table and frames are then written in order.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <memory>
#include <vector>

namespace discavel {

// One frame's compression, fed in pieces: Begin, Add as often as needed, End.
class ApeFrameCompressor {
public:
    ApeFrameCompressor(int level, int channels);
    ~ApeFrameCompressor();
    ApeFrameCompressor(const ApeFrameCompressor &) = delete;
    ApeFrameCompressor &operator=(const ApeFrameCompressor &) = delete;

    void Begin();
    // Interleaved signed 16-bit samples, `blocks` of them per channel.
    void Add(const qint16 *samples, int blocks);
    // The frame as it is stored: a multiple of four bytes.
    QByteArray End();

private:
    struct State;
    std::unique_ptr<State> d;
};

class ApeWriter {
public:
    static constexpr int Version = 3990;
    static constexpr quint32 BlocksPerFrame = 73728 * 4;

    ApeWriter();
    ~ApeWriter();
    ApeWriter(const ApeWriter &) = delete;
    ApeWriter &operator=(const ApeWriter &) = delete;

    // The level the file is written at: 1000 .. 5000 in steps of 1000; below 1000 (a
    // level never set) normal, above 5000 insane.
    static int FileLevel(int level);
    static bool Supports(qint16 channels, qint16 bitsPerSample)
    {
        return (channels == 1 || channels == 2) && bitsPerSample == 16;
    }

    // Writes to `path` (an existing, empty file); false when it or the spool beside it
    // cannot be opened.
    bool Start(const QString &path, int sampleRate, int channels, int level);
    // False when the spool cannot take a frame (a full disk).
    bool Add(const char *pcm, qint64 bytes);
    // Last frame, header, seek table and frames into the file; false when a write fails.
    bool Finish();
    // Closes everything without finishing; the caller removes the file.
    void Drop();

private:
    bool FlushFrame();
    // Descriptor, header and seek table; completes the checksum.
    QByteArray Header();

    int m_fd = -1, m_spool = -1;
    int m_rate = 0, m_channels = 0, m_level = 0;
    std::unique_ptr<ApeFrameCompressor> m_frame;
    quint32 m_frameBlocks = 0; // blocks in the frame being compressed
    quint32 m_finalFrameBlocks = 0;
    std::vector<quint32> m_frameBytes;
    quint64 m_audioBytes = 0;
    QByteArray m_partial; // the bytes of an incomplete block between two Adds
    QCryptographicHash m_md5 {QCryptographicHash::Md5};
};

} // namespace discavel
