#pragma once
// APE encoder: Monkey's Audio through its compressor library (libMAC.so, loaded by
// name at Init) where it is installed, otherwise through Discavel's own compressor
// (16-bit mono and stereo); then an APE tag (version 1000) of the seven texts behind
// the audio.
#include "discavel/clsDLL.h"
#include "discavel/encoders/ApeCompressor.h"
#include "discavel/encoders/EncoderOutput.h"
#include "discavel/encoders/IEncoder.h"

namespace discavel {

class EncoderAPE final : public IEncoder {
public:
    static constexpr qint32 BlockSize = 8192;
    // Ends a rip when neither the library nor the own compressor can take the format.
    static constexpr int LibraryMissing = 48;
    static const char *const LibraryName;

    ~EncoderAPE() override;

    // 1000 (fast) .. 5000; passed to the library as it stands (the own compressor
    // takes levels below 1000 as normal)
    qint32 CompressionLevel() const { return m_level; }
    void setCompressionLevel(qint32 v) { m_level = v; }

    // 4: an empty name, a rate, channel count or sample size of 0 or below, the file
    // cannot be made, or the compressor refuses to start. Throws DiscavelError 48 for
    // a format only the missing library could take.
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    // 3: longer than the block size; 4: the compressor refused it; 5: the own
    // compressor could not write it.
    qint32 Encode(const void *pcm, qint32 length) override;
    qint32 DeInit() override;
    void Abort() override;

    bool ApplySettings(const EncoderSettings &settings) override;
    EncoderSettings CurrentSettings() const override;

    // The tag DeInit appends: seven items, then the 32-byte footer.
    QByteArray TagBytes() const;

private:
    // Finishes and destroys the compressor; false when Finish failed.
    bool Release();

    clsDLL m_dll;
    void *m_compressor = nullptr;
    std::unique_ptr<ApeWriter> m_own; // set while the own compressor writes a file
    qint32 m_level = 0;
    EncoderOutput m_output;
};

} // namespace discavel
