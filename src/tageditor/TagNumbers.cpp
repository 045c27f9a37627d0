/*
 * Turns typed text into numbers in two steps: a scan keeps the leading sign, the ASCII digits and
 * the first decimal point, and conversion and rounding then work on that piece alone. The public
 * functions share the scan, so they agree on whether a text starts with a number.
 */
#include "tageditor/TagNumbers.h"
#include <cfenv>
#include <cmath>

namespace tagnumbers {

namespace {
// The number part of a text with its blanks taken out; empty when none.
QString numberPart(const QString &text)
{
    QString out;
    bool digits = false, point = false;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && out.isEmpty()) {
            out += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            out += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            out += c;
            point = true;
        } else {
            break;
        }
    }
    return digits ? out : QString();
}
} // namespace

double leadingValue(const QString &text)
{
    const QString part = numberPart(text);
    return part.isEmpty() ? 0.0 : part.toDouble();
}

bool startsWithNumber(const QString &text) { return !numberPart(text).isEmpty(); }

std::optional<long long> wholeNumber(const QString &text, long long min, long long max)
{
    const double v = leadingValue(text);
    if (!std::isfinite(v))
        return std::nullopt;
    // nearbyint follows the current rounding mode, so it is set to nearest-even and put back
    // afterwards: 2.5 gives 2, 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    if (r < double(min) || r > double(max))
        return std::nullopt;
    return static_cast<long long>(r);
}

} // namespace tagnumbers
