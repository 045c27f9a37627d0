#pragma once
// What the benchmarks that time conversions share: the header of a 16-bit PCM WAV
// (written before its samples) and the median of the runs' times.
#include <QByteArray>
#include <algorithm>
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

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace bench
