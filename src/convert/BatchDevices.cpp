// The batch's view of the real converter and sound recorder.
#include "convert/ConversionBatch.h"

#include "converter/AudioConvert.h"
#include "recorder/SoundRecorder.h"

namespace {

// Passes the batch's calls on to an AudioConverter it does not own. Once that object is gone,
// commands do nothing and queries answer false or an empty string.
class AudioConverterDevice : public BatchConverter {
public:
    explicit AudioConverterDevice(AudioConverter *c) : m_c(c) {}

    void encode(Op op, const QString &src, const QString &dst, const QString &part) override
    {
        if (!m_c)
            return;
        // The part is handed over before the call that starts the work, and again for each file,
        // so the converter has this file's value when it begins.
        m_c->setOutputPart(part);
        // There is no default case, so a compiler that checks enum switches can point out an Op
        // added without a branch here.
        switch (op) {
        case Op::ACM: m_c->EncodeACM(src, dst); break;
        case Op::MP3: m_c->EncodeMP3(src, dst); break;
        case Op::MP2: m_c->EncodeMP2(src, dst); break;
        case Op::Ogg: m_c->EncodeOgg(src, dst); break;
        case Op::GSM: m_c->EncodeGSM(src, dst); break;
        case Op::DSP: m_c->EncodeDSP(src, dst); break;
        case Op::ADPCM: m_c->EncodeADPCM(src, dst); break;
        case Op::ULAW: m_c->EncodeULAW(src, dst); break;
        case Op::VOX: m_c->EncodeVOX(src, dst); break;
        case Op::G726: m_c->EncodeG726(src, dst); break;
        case Op::G723: m_c->EncodeG723(src, dst); break;
        case Op::WMA: m_c->EncodeWMA(src, dst); break;
        case Op::ALAW: m_c->EncodeALAW(src, dst); break;
        case Op::G721: m_c->EncodeG721(src, dst); break;
        case Op::AIFC: m_c->EncodeAIFC(src, dst); break;
        case Op::RAW: m_c->EncodeRAW(src, dst); break;
        case Op::DecodeToPCM: m_c->DecodeToPCM(src, dst); break;
        }
    }
    void abortConversion() override { if (m_c) m_c->AbortConversion(); }
    bool isConverting() const override { return m_c && m_c->isConverting(); }
    void setStartPercent(double p) override { if (m_c) m_c->setStartPercent(p); }
    void setEndPercent(double p) override { if (m_c) m_c->setEndPercent(p); }
    void setBatchMode(bool on) override { if (m_c) m_c->setBatchMode(on); }
    void setACMSampleFile(const QString &path) override { if (m_c) m_c->SetACMSampleFile(path); }
    void setTrackNumber(int n) override { if (m_c) m_c->ConverterTags().ConverterTrackNumber = n; }
    void setTitle(const QString &t) override { if (m_c) m_c->ConverterTags().ConverterTitle = t; }
    QString title() const override { return m_c ? m_c->ConverterTags().ConverterTitle : QString(); }
    QString lastErrorText() const override { return m_c ? m_c->lastErrorText() : QString(); }
    QString lastNote() const override { return m_c ? m_c->lastNote() : QString(); }

private:
    // QPointer turns null when the converter is destroyed, which is what the tests in the methods
    // above rely on.
    QPointer<AudioConverter> m_c;
};

// The same arrangement for a SoundRecorder, which is likewise not owned and may go away first.
class SoundRecorderDevice : public BatchRecorder {
public:
    explicit SoundRecorderDevice(SoundRecorder *r) : m_r(r) {}
    void setTargetFormat(int t) override { if (m_r) m_r->setTargetFormat(t); }
    void setExternalEncoder(int on) override { if (m_r) m_r->setExternalEncoder(on); }
    void setExternalEncoderRawAAC(bool raw) override { if (m_r) m_r->setExternalEncoderRawAAC(raw); }
    void setExternalEncoderParameters(const QString &line) override { if (m_r) m_r->setExternalEncoderParameters(line); }
    // The target comes before the source here, the reverse of encode() above; both are strings, so
    // the compiler will not notice a swap.
    int convertFile(int rate, int channels, int bits, const QString &dst, const QString &src,
                    const QString &part) override
    {
        // This call has a result to give, so a missing recorder is reported as a server failure
        // instead of being passed over in silence.
        if (!m_r)
            return conv::ServerFailed;
        m_r->setOutputPart(part);
        return m_r->ConvertFile(rate, channels, bits, dst, src);
    }
    QString lastErrorText() const override { return m_r ? m_r->lastErrorText() : QString(); }
    QString lastNote() const override { return m_r ? m_r->lastNote() : QString(); }
    void stopConversion() override { if (m_r) m_r->StopConversion(); }
    bool isConverting() const override { return m_r && m_r->isConverting(); }

private:
    QPointer<SoundRecorder> m_r;
};

} // namespace

void ConversionBatch::attachConverter(AudioConverter *converter)
{
    // The replaced object's events no longer reach the batch.
    if (m_attachedConv)
        disconnect(m_attachedConv, nullptr, this, nullptr);
    // Attaching the same converter again is fine: its old connections were just dropped, so no
    // event arrives twice.
    m_attachedConv = converter;
    if (!converter) {
        // With nothing to attach, the batch is left without a converter device and no signals are
        // connected.
        setConverterDevice(nullptr);
        return;
    }
    m_realConv = std::make_unique<AudioConverterDevice>(converter);
    // The batch owns the adapter through m_realConv and works through the plain pointer m_conv.
    // The assignment above destroys the previous adapter, so m_conv has to be set anew straight
    // after it.
    m_conv = m_realConv.get();
    // The signals come straight from the converter, not through the adapter, which carries calls
    // in the other direction only.
    connect(converter, &AudioConverter::ConvertBlock, this, &ConversionBatch::ConvertBlock);
    connect(converter, &AudioConverter::Error, this, &ConversionBatch::ConvertError);
    connect(converter, &AudioConverter::Working, this, &ConversionBatch::ConvertWorking);
}

// Follows the same order as attachConverter(): drop the old connections, remember the new object,
// wrap it, then connect.
void ConversionBatch::attachRecorder(SoundRecorder *recorder)
{
    if (m_attachedRec)
        disconnect(m_attachedRec, nullptr, this, nullptr);
    m_attachedRec = recorder;
    if (!recorder) {
        setRecorderDevice(nullptr);
        return;
    }
    m_realRec = std::make_unique<SoundRecorderDevice>(recorder);
    // Like m_conv, this pointer is only valid as long as the adapter in m_realRec, so the two
    // change together.
    m_rec = m_realRec.get();
    connect(recorder, &SoundRecorder::ConversionDone, this, &ConversionBatch::ConversionDone);
    connect(recorder, &SoundRecorder::RecordingDone, this, &ConversionBatch::RecordingDone);
}
