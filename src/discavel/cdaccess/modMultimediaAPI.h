#pragma once
#include <QtGlobal>
#include <cmath>

namespace discavel {

// A PCM format record, field for field the one the sound-source and encoder
// interfaces pass around.
struct WAVEFORMATEX {
    quint16 wFormatTag = 0;
    quint16 nChannels = 0;
    quint32 nSamplesPerSec = 0;
    quint32 nAvgBytesPerSec = 0;
    quint16 nBlockAlign = 0;
    quint16 wBitsPerSample = 0;
    quint16 cbSize = 0;
};
constexpr quint16 WAVE_FORMAT_PCM = 1;

// Block align is channels x bits / 8 to the nearest whole number (halves to even).
inline WAVEFORMATEX CreatePCMWFX(qint32 sampleRate, qint16 channels, qint16 bitsPerSample)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = quint16(channels);
    f.nSamplesPerSec = quint32(sampleRate);
    f.wBitsPerSample = quint16(bitsPerSample);
    f.nBlockAlign = quint16(std::nearbyint(double(channels) * bitsPerSample / 8.0));
    f.nAvgBytesPerSec = quint32(sampleRate) * f.nBlockAlign;
    return f;
}

} // namespace discavel
