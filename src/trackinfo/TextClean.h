#pragma once
#include <QString>

// Makes a text fit for a file or folder name: "/" and "-" become "-", the
// characters : ; ? < > * " | \ ( ) [ ] { } become blanks, full stops and control
// characters go, and blanks at either end are cut ("AC/DC" gives "AC-DC").
QString FilterBadChars(const QString &TempName);

// The text without its first and last character; empty for fewer than two.
QString StripOuterChars(const QString &text);

// The whole number a text starts with, after blanks ("2004-05-12" gives 2004,
// "7/12" gives 7); 0 when it starts with no digit or the number exceeds max.
qint64 LeadingNumber(const QString &text, qint64 max);
