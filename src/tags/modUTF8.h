#pragma once
#include <QByteArray>
#include <QString>

// UTF-8 to and from the program's UTF-16 text. Byte strings stay QByteArray.
//
// UTF8Encode writes a surrogate pair as one four-byte sequence and a lone surrogate as
// three bytes, so decoding the result always gives the text back.
QByteArray UTF8Encode(const QString &text);

// Decodes as far as the bytes go; a sequence cut off at the end is dropped. Continuation
// bytes are not validated (a lone 0x80..0xBF stands for U+0080..U+00BF). Fails (null
// result, *ok false) only for a sequence whose value lies beyond U+10FFFF, and for a
// three-byte sequence whose malformed continuation bytes push it past U+FFFF.
QString UTF8Decode(const QByteArray &bytes, bool *ok = nullptr);
