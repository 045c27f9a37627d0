/*
 * Stands between the program and one converter object that can be swapped or absent. The setters
 * and queries go straight through the held pointer, so a call made while none is held is lost, not
 * kept for the next converter. setConverter moves the signal connection along with the pointer, so
 * acmFormatRead hears only from the converter held now.
 */
#include "convert/ConverterPort.h"
#include "converter/AudioConvert.h"

// The connection's context object is the converter, not this port, so Qt would not drop it here;
// left in place, the lambda would run with a dangling this.
AudioConverterPort::~AudioConverterPort() { QObject::disconnect(m_read); }

void AudioConverterPort::setConverter(AudioConverter *c)
{
    // The constructor comes through here too, with m_read still empty; disconnecting an empty
    // connection does nothing.
    QObject::disconnect(m_read);
    // Only the pointer is kept and nothing here deletes it: replace it through setConverter before
    // the converter goes away.
    m_c = c;
    if (c)
        m_read = QObject::connect(c, &AudioConverter::ACMFormatRead, c, [this]() {
            // Tested when the signal arrives, so the callback may be set or changed after
            // connecting.
            if (acmFormatRead) acmFormatRead();
        });
}

void AudioConverterPort::SetACMSampleFile(const QString &path) { if (m_c) m_c->SetACMSampleFile(path); }
void AudioConverterPort::SetPCMFormat(int f, int c, int b) { if (m_c) m_c->SetPCMFormat(f, c, b); }
void AudioConverterPort::SetRAWFormat(int t, int f, int c, int b) { if (m_c) m_c->SetRAWFormat(t, f, c, b); }
void AudioConverterPort::SetALAWFormat(int f, int c) { if (m_c) m_c->SetALAWFormat(f, c); }
void AudioConverterPort::SetULAWFormat(int f, int c) { if (m_c) m_c->SetULAWFormat(f, c); }
void AudioConverterPort::SetADPCMFormat(int f, int c) { if (m_c) m_c->SetADPCMFormat(f, c); }
void AudioConverterPort::SetGSMFormat(int f) { if (m_c) m_c->SetGSMFormat(f); }
void AudioConverterPort::SetVOXFormat(int f) { if (m_c) m_c->SetVOXFormat(f); }
// Bitrate comes before channels here but after them in SetOggFormat; all are plain ints, so the
// compiler won't notice a swap.
void AudioConverterPort::SetMP2Format(int f, int k, int c) { if (m_c) m_c->SetMP2Format(f, k, c); }
void AudioConverterPort::SetOggFormat(int f, int c, int k, int mn, int mx, int q) { if (m_c) m_c->SetOggFormat(f, c, k, mn, mx, q); }
void AudioConverterPort::SetWMAProfile(int p) { if (m_c) m_c->SetWMAProfile(p); }
void AudioConverterPort::SetG721Format(int f) { if (m_c) m_c->SetG721Format(f); }
void AudioConverterPort::SetG723Format(int f, int b) { if (m_c) m_c->SetG723Format(f, b); }
void AudioConverterPort::SetG726Format(int f, int b) { if (m_c) m_c->SetG726Format(f, b); }
void AudioConverterPort::SetAIFCFormat(int t, int f, int c, int b) { if (m_c) m_c->SetAIFCFormat(t, f, c, b); }
void AudioConverterPort::setStartPercent(double p) { if (m_c) m_c->setStartPercent(p); }
void AudioConverterPort::setEndPercent(double p) { if (m_c) m_c->setEndPercent(p); }

std::shared_ptr<MP3EncoderSettings> AudioConverterPort::MP3Settings() const {
    return m_c ? m_c->MP3Settings() : nullptr;
}

QString AudioConverterPort::formatText(Text which) const {
    if (!m_c) return {};
    // Without a default label, a compiler can warn when a new Text value has no case.
    switch (which) {
    case Text::ADPCM: return m_c->ADPCMFormatText();
    case Text::GSM: return m_c->GSMFormatText();
    case Text::DSP: return m_c->DSPFormatText();
    case Text::VOX: return m_c->VOXFormatText();
    case Text::ULAW: return m_c->ULAWFormatText();
    case Text::ALAW: return m_c->ALAWFormatText();
    case Text::MP2: return m_c->MP2FormatText();
    case Text::G721: return m_c->G721FormatText();
    case Text::G723: return m_c->G723FormatText();
    case Text::G726: return m_c->G726FormatText();
    case Text::AIFC: return m_c->AIFCFormatText();
    case Text::RAW: return m_c->RAWFormatText();
    case Text::PCM: return m_c->PCMFormatText();
    case Text::MP3: return m_c->MP3FormatText();
    case Text::Ogg: return m_c->OggFormatText();
    case Text::WMA: return m_c->WMAFormatText();
    case Text::ACM: return m_c->ACMFormatText();
    }
    return {};
}
