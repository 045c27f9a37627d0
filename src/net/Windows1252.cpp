/*
 * Converts between Windows-1252 bytes and UTF-16 text one unit at a time, so input and output have
 * the same length. Both directions share one table for codes 0x80 to 0x9F; the other codes equal
 * their character's number.
 */
#include "net/Windows1252.h"

namespace {
// 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

QChar Cp1252ToChar(uchar code)
{
    return (code >= 0x80 && code < 0xA0) ? QChar(High[code - 0x80]) : QChar(code);
}

int CharToCp1252(QChar c)
{
    const char16_t u = c.unicode();
    // U+0080 to U+009F must go through the table: U+0081 is found at index 1 and gives 0x81, while
    // U+0080 is not in it and gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (High[i] == u)
            return 0x80 + i;
    return -1;
}

QString FromCp1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = Cp1252ToChar(uchar(bytes[i]));
    return out;
}

QByteArray ToCp1252(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = CharToCp1252(text[i]);
        d[i] = code < 0 ? '?' : char(code);
    }
    return out;
}
