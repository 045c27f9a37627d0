#pragma once
// What the benchmarks that time conversions share: the header of a 16-bit PCM WAV
// (written before its samples), a music-like stereo track and the median of the runs' times.
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

inline QByteArray wavHeader(int rate, int channels, quint32 dataBytes)
{
    QByteArray b;
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    auto u16 = [&b](quint16 v) { b.append(char(v)); b.append(char(v >> 8)); };
    b.append("RIFF");
    u32(36 + dataBytes);
    b.append("WAVEfmt ");
    u32(16), u16(1), u16(quint16(channels)), u32(quint32(rate)), u32(quint32(rate * channels * 2)),
        u16(quint16(channels * 2)), u16(16);
    b.append("data");
    u32(dataBytes);
    return b;
}

// A 44.1 kHz 16-bit stereo WAV of two tones and a little noise, different for each
// index, so that encoders meet something like music rather than silence.
inline QByteArray toneTrackWav(int index, int seconds, int leftAmp, int rightAmp)
{
    const int rate = 44100, frames = rate * seconds;
    QByteArray b = wavHeader(rate, 2, quint32(frames * 4));
    b.reserve(44 + frames * 4);
    auto u16 = [&b](quint16 v) { b.append(char(v)); b.append(char(v >> 8)); };
    uint32_t noise = uint32_t(index + 1);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double v = 0.3 * std::sin(2 * M_PI * (220 + 10 * index) * t) + 0.15 * std::sin(2 * M_PI * 1320 * t) +
                         (int(noise >> 16) - 32768) / 32768.0 * 0.02;
        u16(quint16(int16_t(v * leftAmp))), u16(quint16(int16_t(v * rightAmp)));
    }
    return b;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace bench
