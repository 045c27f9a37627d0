/*
 * Turns an address into Latin-1 bytes, trying Qt's URL encoder first and plain percent-encoding
 * when that gives nothing usable.
 */
#include "tags/TagUrl.h"
#include "tags/ID3Codec.h"
#include <QUrl>

namespace {

bool isAscii(const QByteArray &b)
{
    for (char c : b)
        if (quint8(c) >= 0x80)
            return false;
    return true;
}

QByteArray encoded(const QString &url)
{
    const QUrl u(url, QUrl::TolerantMode);
    // An empty result tells EncodeTagUrl to fall back, for an invalid address as for one still not
    // ASCII.
    if (!u.isValid())
        return {};
    const QByteArray out = u.toEncoded();
    return isAscii(out) ? out : QByteArray();
}

} // namespace

QByteArray EncodeTagUrl(const QString &url)
{
    if (tags::detail::FitsLatin1(url))
        return url.toLatin1();
    const QString text = url.trimmed();
    QByteArray out;
    if (text.contains(QLatin1String("://"))) {
        out = encoded(text);
    } else {
        // "www.example.org/..." without a scheme: the host is still the first part.
        static const QByteArray scheme = "http://";
        out = encoded(QString::fromLatin1(scheme) + text);
        if (out.startsWith(scheme))
            out.remove(0, scheme.size());
    }
    // "%" is among the characters left alone, so an existing "%20" does not become "%2520".
    if (out.isEmpty())
        out = QUrl::toPercentEncoding(text, "!#$&'()*+,/:;=?@[]~%");
    return out;
}
