#pragma once
#include <QByteArray>
#include <QString>
#include <string>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

// Texts cross between Qt and TagLib through UTF-8: TagLib keeps UTF-16 units
// in its wide strings, so a wide-string copy breaks characters past U+FFFF.
inline QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }
inline TagLib::String ts(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return TagLib::String(std::string(u.constData(), size_t(u.size())), TagLib::String::UTF8);
}
inline QByteArray qb(const TagLib::ByteVector &v) { return QByteArray(v.data(), int(v.size())); }
inline TagLib::ByteVector tb(const QByteArray &a) { return TagLib::ByteVector(a.constData(), unsigned(a.size())); }
