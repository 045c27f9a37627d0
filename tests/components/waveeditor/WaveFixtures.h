/*
 * Builds PCM WAV files in memory and moves whole files to and from disk. sine and ramp make
 * interleaved stereo samples, wavBytes wraps samples in a 44-byte header, and writeFile and
 * readFile let a test place the result and compare it byte for byte.
 */
#pragma once
// Small WAV files for the wave-editor tests, written byte by byte.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <vector>

namespace wavetest {

// The samples are interleaved, and bits is 8, 16 or 24. Mono 24-bit at 22050 Hz gives a block of 3
// bytes and 66150 bytes per second.
inline QByteArray wavBytes(int rate, int channels, const std::vector<int16_t> &s, int bits = 16)
{
    QByteArray data;
    for (int16_t v : s) {
        if (bits == 16) {
            char b[2];
            qToLittleEndian<int16_t>(v, b);
            data.append(b, 2);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128: 256 becomes 129, -512 becomes 126. The
            // low byte is lost.
            data.append(char(uint8_t((v >> 8) + 128)));
        } else {   // 24
            // The sample fills the upper 16 of 24 bits: 256 is stored as 00 00 01.
            const int32_t w = int32_t(v) << 8;
            data.append(char(w & 0xff)).append(char((w >> 8) & 0xff)).append(char((w >> 16) & 0xff));
        }
    }
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    qToLittleEndian<uint32_t>(uint32_t(36 + data.size()), h.data() + 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<uint32_t>(16, h.data() + 16);
    qToLittleEndian<uint16_t>(1, h.data() + 20);
    qToLittleEndian<uint16_t>(uint16_t(channels), h.data() + 22);
    qToLittleEndian<uint32_t>(uint32_t(rate), h.data() + 24);
    qToLittleEndian<uint32_t>(uint32_t(rate * channels * bits / 8), h.data() + 28);
    qToLittleEndian<uint16_t>(uint16_t(channels * bits / 8), h.data() + 32);
    qToLittleEndian<uint16_t>(uint16_t(bits), h.data() + 34);
    memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<uint32_t>(uint32_t(data.size()), h.data() + 40);
    return h + data;
}

// Replaces an existing file; a short write counts as failure.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Empty for an unreadable file as well as for an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Interleaved stereo: a sine of the frequency at the amplitude, the right
// channel at half of the left.
inline std::vector<int16_t> sine(int frames, double freq, double amp, int rate = 44100)
{
    std::vector<int16_t> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double v = amp * std::sin(2 * M_PI * freq * i / rate);
        s[size_t(2 * i)] = int16_t(std::lround(v));
        s[size_t(2 * i + 1)] = int16_t(std::lround(v / 2));
    }
    return s;
}

// Frames 0..n-1 whose left sample is the frame number (mod 30000) and right its negative.
inline std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[size_t(2 * i)] = int16_t(i % 30000);
        s[size_t(2 * i + 1)] = int16_t(-(i % 30000));
    }
    return s;
}

} // namespace wavetest
