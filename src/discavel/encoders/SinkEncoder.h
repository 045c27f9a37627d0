#pragma once
// What the MP3, Ogg Vorbis and WMA encoders share: one of the converter's writers
// fills the encoder's new file, the rip's PCM reaches it converted where the writer
// takes another format, and the finished file is put in place.
#include "discavel/encoders/EncoderOutput.h"
#include "discavel/encoders/IEncoder.h"
#include "discavel/encoders/PcmConverter.h"

#include <memory>

namespace conv {
class Sink;
struct OutputSpec;
struct Tags;
} // namespace conv

namespace discavel {

class SinkEncoder : public IEncoder {
public:
    SinkEncoder();
    ~SinkEncoder() override;
    qint32 DeInit() override;
    void Abort() override;

protected:
    // Makes the writer of spec and starts it on a new file for dstFilename. Statuses:
    // notCreated when the file cannot be made, Enc_Refused when the writer refuses.
    qint32 Start(const QString &dstFilename, const conv::OutputSpec &spec, const conv::Tags &tags, int srcRate,
                 int srcChannels, qint32 notCreated);
    // Hands a block to the writer; Enc_NotWritten when the file refused it, else
    // refused for a failure of the writer's library.
    qint32 Write(const void *pcm, qint32 bytes, qint32 refused);
    bool IsOpen() const { return m_sink != nullptr; }
    // After the audio is complete and closed, before the file is put in place (tags).
    virtual bool Finished(const QString &path) { return true; }

    QString WriteError() const override { return m_writeError; }

private:
    EncoderOutput m_output;
    std::unique_ptr<conv::Sink> m_sink;
    QString m_writeError;
    PcmConverter m_converter;
    int m_srcFrameBytes = 4;
};

} // namespace discavel
