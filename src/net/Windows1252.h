#pragma once
#include <QByteArray>
#include <QString>

// The program's one Windows-1252 table: text sent as bytes, the code checks of the
// search words and the numeric and named character references all use it. The five
// bytes the code page leaves unassigned stand for the control characters of the same
// number, as Windows reads them.
QChar Cp1252ToChar(uchar code);
// The code of a character, or -1 when the code page has none.
int CharToCp1252(QChar c);
QString FromCp1252(const QByteArray &bytes);
// Characters the code page lacks become '?', as Windows writes them.
QByteArray ToCp1252(const QString &text);
