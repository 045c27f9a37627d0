#include "common/AudioFixtures.h"

QByteArray trackerModule(int rows)
{
    QByteArray m(20, '\0');
    m.replace(0, 4, "test");
    for (int s = 0; s < 31; ++s) {
        QByteArray h(30, '\0');
        if (s == 0) {
            h[22] = 0x01, h[23] = 0x00;  // length 256 words
            h[25] = 64;                  // volume
            h[28] = 0x01, h[29] = 0x00;  // loop 256 words from 0
        }
        m += h;
    }
    m += char(1);    // song length
    m += char(127);
    m += QByteArray(128, '\0');
    m += "M.K.";
    QByteArray pattern(64 * 4 * 4, '\0');
    pattern[0] = 0x01;        // sample 1 (high nibble 0), period 0x1AC
    pattern[1] = char(0xAC);
    pattern[2] = 0x10;        // sample low nibble 1, no effect
    if (rows > 0 && rows < 64)
        pattern[(rows - 1) * 16 + 2] = 0x0D; // pattern break: the song ends there
    m += pattern;
    for (int i = 0; i < 512; ++i)
        m += char((i / 16) % 2 ? 100 : -100);
    return m;
}
