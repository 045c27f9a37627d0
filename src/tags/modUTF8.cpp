/*
 * Converts UTF-16 text to UTF-8 bytes and back with plain bit arithmetic. The encoder chooses one
 * to four bytes by the size of the code point. The decoder takes the sequence length from the lead
 * byte alone and moves its position on by that much.
 */
#include "tags/modUTF8.h"

QByteArray UTF8Encode(const QString &text)
{
    QByteArray out;
    // Three bytes per UTF-16 unit is the upper bound, since a surrogate pair needs four bytes for
    // two units.
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else if (u < 0x800) {
            // U+00E9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
            // Skips the low half, which the loop would otherwise encode again as a lone surrogate.
            ++i;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

QString UTF8Decode(const QByteArray &bytes, bool *ok)
{
    if (ok) *ok = true;
    QString out;
    out.reserve(bytes.size());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype p = 0;
    auto fail = [&] { if (ok) *ok = false; return QString(); };
    while (p < n) {
        const int c0 = b[p];
        if (c0 < 0xC0) {
            out.append(QChar(char16_t(c0)));
            p += 1;
        } else if (c0 < 0xE0) {
            // A cut-off sequence ends the loop with the text so far kept and ok still true.
            if (p + 1 >= n) break;
            // C3 A9 gives 3 * 64 + 41 = 233, which is U+00E9.
            int v = (c0 - 0xC0) * 64 + (b[p + 1] - 0x80);
            out.append(QChar(char16_t(v & 0xFFFF)));
            p += 2;
        } else if (c0 < 0xF0) {
            if (p + 2 >= n) break;
            int v = (c0 - 0xE0) * 4096 + (b[p + 1] - 0x80) * 64 + (b[p + 2] - 0x80);
            if (v > 0xFFFF) return fail();
            out.append(QChar(char16_t(v & 0xFFFF)));
            p += 3;
        } else if (c0 < 0xF8) {
            if (p + 3 >= n) break;
            const long v = long(c0 - 0xF0) * 262144 + long(b[p + 1] - 0x80) * 4096
                           + long(b[p + 2] - 0x80) * 64 + long(b[p + 3] - 0x80);
            if (v < 0 || v > 0x10FFFF) return fail();
            if (v > 0xFFFF) {
                const char32_t cp = char32_t(v);
                out.append(QChar(QChar::highSurrogate(cp)));
                out.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                out.append(QChar(char16_t(v)));
            }
            p += 4;
        } else {
            if (p + 2 >= n) break;
            return fail();
        }
    }
    return out;
}
