#pragma once
#include <QString>
#include <QUrl>

// The addresses of the web pages the program opens, on the hosts kept as settings
// (core/WebHosts.h). A host setting without a port, or with port 443, is reached over
// HTTPS; one with any other port over plain HTTP (a local stand-in such as
// "127.0.0.1:8080").
namespace WebPages {

// The root of the site a host setting names; empty when the setting is unusable.
QUrl siteOf(const char *hostKey);

// A page of the maker's site: "" the home page, "mbud.htm" the updates page,
// "Quillet.htm", "Versions.htm" the version page.
QUrl makerPage(const QString &page);
// True when the address is on the maker's site (same host and port).
bool onMakerSite(const QUrl &url);

// The web search for an artist's official website: the query is the artist's name and
// "+Official Website" through RemoveAnd, its "+" kept as separators and every other
// character that would change the address percent-encoded.
QUrl artistSearch(const QString &artist);
// The cover-picture search: the words become one encoded path segment after "search/".
QUrl coverSearch(const QString &words);

// The start page of the in-program browser: 1 home, 3 updates, 4 Quillet.htm, 11 the
// artist search, 12 the cover search; empty for any other number.
QUrl startPage(int browserPage, const QString &artist, const QString &searchText);

} // namespace WebPages

// Every "&" of text becomes "+" (in the caller's text too), then the result is
// returned without leading and trailing blanks.
QString RemoveAnd(QString &text);
