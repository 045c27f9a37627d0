#pragma once
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>

class AudioConverter;
class MP3EncoderSettings;

// What the format choice and the option windows need of the converter object: its
// format setters, its descriptions, the MP3 settings object and the part of each
// source to convert. The program goes through AudioConverterPort; tests put a
// recording double in its place.
class ConverterPort {
public:
    enum class Text { ADPCM, GSM, DSP, VOX, ULAW, ALAW, MP2, G721, G723, G726, AIFC, RAW, PCM, MP3, Ogg, WMA, ACM };

    virtual ~ConverterPort() = default;
    virtual void SetACMSampleFile(const QString &path) = 0;
    virtual void SetPCMFormat(int frequency, int channels, int bits) = 0;
    virtual void SetRAWFormat(int format, int frequency, int channels, int bits) = 0;
    virtual void SetALAWFormat(int frequency, int channels) = 0;
    virtual void SetULAWFormat(int frequency, int channels) = 0;
    virtual void SetADPCMFormat(int frequency, int channels) = 0;
    virtual void SetGSMFormat(int frequency) = 0;
    virtual void SetVOXFormat(int frequency) = 0;
    virtual void SetMP2Format(int frequency, int bitrateKbps, int channels) = 0;
    virtual void SetOggFormat(int frequency, int channels, int bitrateKbps, int minKbps, int maxKbps, int quality) = 0;
    virtual void SetWMAProfile(int profile) = 0;
    virtual void SetG721Format(int frequency) = 0;
    virtual void SetG723Format(int frequency, int bits) = 0;
    virtual void SetG726Format(int frequency, int bits) = 0;
    virtual void SetAIFCFormat(int type, int frequency, int channels, int bits) = 0;
    virtual void setStartPercent(double percent) = 0;
    virtual void setEndPercent(double percent) = 0;
    virtual QString formatText(Text which) const = 0;
    // The settings object; null when there is no converter.
    virtual std::shared_ptr<MP3EncoderSettings> MP3Settings() const = 0;

    // Called on the window's thread once the WAV sample file given last has been
    // read: formatText(Text::ACM) says its format from then on.
    std::function<void()> acmFormatRead;
};

// The port over the real converter object (which may be null: every call then does nothing).
class AudioConverterPort : public ConverterPort {
public:
    explicit AudioConverterPort(AudioConverter *c) { setConverter(c); }
    ~AudioConverterPort() override;
    void setConverter(AudioConverter *c);

    void SetACMSampleFile(const QString &path) override;
    void SetPCMFormat(int frequency, int channels, int bits) override;
    void SetRAWFormat(int format, int frequency, int channels, int bits) override;
    void SetALAWFormat(int frequency, int channels) override;
    void SetULAWFormat(int frequency, int channels) override;
    void SetADPCMFormat(int frequency, int channels) override;
    void SetGSMFormat(int frequency) override;
    void SetVOXFormat(int frequency) override;
    void SetMP2Format(int frequency, int bitrateKbps, int channels) override;
    void SetOggFormat(int frequency, int channels, int bitrateKbps, int minKbps, int maxKbps, int quality) override;
    void SetWMAProfile(int profile) override;
    void SetG721Format(int frequency) override;
    void SetG723Format(int frequency, int bits) override;
    void SetG726Format(int frequency, int bits) override;
    void SetAIFCFormat(int type, int frequency, int channels, int bits) override;
    void setStartPercent(double percent) override;
    void setEndPercent(double percent) override;
    QString formatText(Text which) const override;
    std::shared_ptr<MP3EncoderSettings> MP3Settings() const override;

private:
    AudioConverter *m_c = nullptr;
    QMetaObject::Connection m_read;
};
