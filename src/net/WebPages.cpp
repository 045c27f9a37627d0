/*
 * Builds the web addresses the program opens from its host settings, and tells whether an address
 * lies on the maker's site. siteOf turns a setting into a root address, and onSite appends a part
 * that its caller has already percent-encoded. An unusable setting gives an empty QUrl, which
 * onSite passes on, so an empty result is the sign of failure.
 */
#include "net/WebPages.h"
#include "core/WebHosts.h"

namespace WebPages {

QUrl siteOf(const char *hostKey)
{
    const QString setting = WebHosts::value(hostKey);
    QString host;
    quint16 port = 0;
    if (!WebHosts::split(setting, host, port))
        return {};
    QUrl url;
    // The setting "host:8080" gives plain HTTP with port 8080 kept; "host:443" and "host" both
    // give HTTPS with no port in the address.
    const bool portGiven = setting.contains(':');
    url.setScheme(portGiven && port != 443 ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(host);
    if (portGiven && port != 443)
        url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url;
}

namespace {
// The site's root followed by an address part that is already encoded.
QUrl onSite(const char *hostKey, const QByteArray &encodedRest)
{
    const QUrl site = siteOf(hostKey);
    // Without this stop the encoded part alone would become a relative address.
    if (site.isEmpty())
        return {};
    return QUrl::fromEncoded(site.toEncoded() + encodedRest, QUrl::StrictMode);
}
} // namespace

QUrl makerPage(const QString &page)
{
    return onSite("MakerSite", QUrl::toPercentEncoding(page, "/."));
}

bool onMakerSite(const QUrl &url)
{
    const QUrl site = siteOf("MakerSite");
    // siteOf leaves port 443 out of the address, so a missing port on either side is filled in
    // from its scheme before the two are compared.
    return !site.isEmpty() && url.host().compare(site.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == "https" ? 443 : 80) == site.port(site.scheme() == "https" ? 443 : 80);
}

QUrl artistSearch(const QString &artist)
{
    QString name = artist;
    // "A & B" becomes "A + B+Official Website" and is encoded as "A%20+%20B+Official%20Website".
    // RemoveAnd changes its argument, hence the copy in name.
    QString query = RemoveAnd(name) + QStringLiteral("+Official Website");
    return onSite("SearchEngine", "search?q=" + QUrl::toPercentEncoding(RemoveAnd(query), "+"));
}

QUrl coverSearch(const QString &words)
{
    return onSite("CoverSearchSite", "search/" + QUrl::toPercentEncoding(words));
}

QUrl startPage(int browserPage, const QString &artist, const QString &searchText)
{
    switch (browserPage) {
    case 1: return makerPage(QString());
    case 3: return makerPage(QStringLiteral("mbud.htm"));
    case 4: return makerPage(QStringLiteral("Quillet.htm"));
    case 11: return artistSearch(artist);
    case 12: return coverSearch(searchText);
    default: return {};
    }
}

} // namespace WebPages

QString RemoveAnd(QString &text)
{
    text.replace(QLatin1Char('&'), QLatin1Char('+'));
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}
