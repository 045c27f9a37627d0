/*
 * Stateless text helpers: two return a changed copy of their input, the third parses a number
 * under a caller's limit.
 */
#include "trackinfo/TextClean.h"

QString FilterBadChars(const QString &TempName)
{
    static const QString Bad = QStringLiteral("/:;?<>*\"|\\-()[]{}");
    QString out;
    out.reserve(TempName.size());
    for (QChar c : TempName) {
        if (Bad.contains(c))
            c = c == QLatin1Char('/') || c == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char(' ');
        if (c == QLatin1Char('.') || c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    qsizetype start = 0, end = out.size();
    while (start < end && out[start] == QLatin1Char(' '))
        ++start;
    while (end > start && out[end - 1] == QLatin1Char(' '))
        --end;
    return out.mid(start, end - start);
}

QString StripOuterChars(const QString &text)
{
    return text.size() < 2 ? QString() : text.mid(1, text.size() - 2);
}

qint64 LeadingNumber(const QString &text, qint64 max)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    qint64 n = 0;
    const qsizetype first = i;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (text[i].unicode() - '0');
        // Tested after each digit, so a long run of digits stops early instead of overflowing:
        // with max 32767, "99999999" returns 0 at 99999.
        if (n > max)
            return 0;
    }
    return i == first ? 0 : n;
}
