#pragma once
// APE encoder: Monkey's Audio through its compressor library (libMAC.so, loaded by
// name at the first Init), then an APE tag (version 1000) of the seven texts behind
// the audio. Without the library Init throws DiscavelError 48, which ends a rip with
// that Error.
#include "discavel/clsDLL.h"
#include "discavel/encoders/EncoderOutput.h"
#include "discavel/encoders/IEncoder.h"

namespace discavel {

class EncoderAPE final : public IEncoder {
public:
    static constexpr qint32 BlockSize = 8192;
    static constexpr int LibraryMissing = 48;
    static const char *const LibraryName;

    ~EncoderAPE() override;

    // 1000 (fast) .. 5000; passed to the library as it stands
    qint32 CompressionLevel() const { return m_level; }
    void setCompressionLevel(qint32 v) { m_level = v; }

    // 4: an empty name, a rate, channel count or sample size of 0 or below, the file
    // cannot be made, or the compressor refuses to start.
    qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                qint32 &cbPCMData) override;
    // 3: longer than the block size; 4: the compressor refused it.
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
    qint32 m_level = 0;
    EncoderOutput m_output;
};

} // namespace discavel
