#pragma once
#include "discavel/cdaccess/ISoundStream.h"
#include <vector>

class IDSPCallback;
struct SwrContext;

namespace discavel {

// Turns a source's PCM into plain 8- or 16-bit PCM of the same rate and channels
// (libswresample converts; matching formats are copied) in passes of half a second,
// shows each 16-bit pass to a watcher, and hands the result out in any amounts.
class PCMPreparator {
public:
    PCMPreparator();
    ~PCMPreparator();
    PCMPreparator(const PCMPreparator &) = delete;
    PCMPreparator &operator=(const PCMPreparator &) = delete;

    bool InitConversion(ISoundStream &source, IDSPCallback *watcher, bool Force16Bit);
    // Fills destination with up to wanted bytes; fewer only when the source has ended.
    // False only when no conversion is open.
    bool GetSamples(void *destination, qint32 wanted, qint32 &delivered);
    bool CloseConverter();

    // The source has ended and every converted byte has been handed out.
    bool EndOfStream() const { return m_endOfStream; }
    // How the source ended: Sound_End, Sound_Unreadable ... (Sound_OK while it runs).
    qint32 SourceStatus() const { return m_sourceStatus; }
    qint32 OutputSamplerate() const { return qint32(m_output.nSamplesPerSec); }
    qint16 OutputChannels() const { return qint16(m_output.nChannels); }
    qint16 OutputBitsPerSample() const { return qint16(m_output.wBitsPerSample); }
    qint32 OutputSize() const { return m_outputSize; }

private:
    bool Open(const WAVEFORMATEX &output);
    bool FillOutput();
    void ConvertBlock(qint32 bytes);
    void NotifySamples();
    void CloseStream();

    ISoundStream *m_sourceStream = nullptr;
    IDSPCallback *m_watcher = nullptr;
    WAVEFORMATEX m_source;
    WAVEFORMATEX m_output;
    bool m_open = false;
    bool m_copy = false;       // formats match: no conversion
    SwrContext *m_swr = nullptr;
    qint32 m_outputSize = 0;
    qint32 m_sourceSize = 0;
    std::vector<qint16> m_outputBuffer;
    std::vector<quint8> m_sourceBuffer;
    qint32 m_outputCount = 0;
    qint32 m_outputIndex = 0;
    qint32 m_carry = 0;
    bool m_sourceEnded = false;
    bool m_endOfStream = false;
    qint32 m_sourceStatus = Sound_OK;
};

} // namespace discavel
