#pragma once
#include <QString>
#include <optional>

// Numbers typed into the tag fields, read the way the windows always read them.
namespace tagnumbers {

// The number a text starts with: blanks anywhere are passed over, then an
// optional sign, digits and a decimal part ("7/12" gives 7, " 1 999" 1999,
// "7.5" 7.5); 0 when the text starts with no number.
double leadingValue(const QString &text);

// That number rounded to the nearest whole number, an exact half to the even
// neighbour; nothing when the result lies outside [min, max].
std::optional<long long> wholeNumber(const QString &text, long long min, long long max);

// True when the text, blanks aside, starts with a number.
bool startsWithNumber(const QString &text);

} // namespace tagnumbers
