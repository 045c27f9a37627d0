#pragma once
// A WAV whose LIST/INFO chunk holds a great many entries, each under a key of
// its own: one second of silence in three top-level chunks. FFmpeg files every
// entry in its metadata dictionary with a linear search, so the open of 100,000
// of them takes seconds of processor time and 250,000 a minute or more. The
// tests and the benchmarks of slow opens share it.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace crafted {

inline QByteArray infoHeavyWav(int entries)
{
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (8 * i));
        return b;
    };
    auto u16 = [](quint16 v) { return QByteArray(1, char(v)) + QByteArray(1, char(v >> 8)); };
    const int rate = 44100, channels = 2;
    QByteArray info("INFO");
    info.reserve(4 + entries * 12);
    for (int i = 0; i < entries; ++i) {
        const char key[4] = {char('A' + (i / 17576) % 26), char('A' + (i / 676) % 26), char('A' + (i / 26) % 26),
                             char('A' + i % 26)};
        info.append(key, 4).append(u32(4)).append("abc\0", 4);
    }
    const QByteArray fmt = "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) + u32(rate * channels * 2)
                           + u16(channels * 2) + u16(16);
    const QByteArray data = "data" + u32(rate * channels * 2) + QByteArray(rate * channels * 2, '\0');
    const QByteArray body = "WAVE" + fmt + "LIST" + u32(quint32(info.size())) + info + data;
    return "RIFF" + u32(quint32(body.size())) + body;
}

inline bool writeInfoHeavyWav(const QString &path, int entries)
{
    QFile f(path);
    const QByteArray bytes = infoHeavyWav(entries);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace crafted
