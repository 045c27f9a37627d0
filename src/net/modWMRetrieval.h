#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class Socket;

// Speaks to the metadata service and its album-art service over a connected Socket:
// the POST of the metadata query (an MDQ-CD XML document about one track), the GET of
// an album picture, and the readers of the service's XML answer.
//
// The services' hosts are the settings MetadataServiceHost and CoverArtServiceHost
// (core/WebHosts.h), each "host[:port]", port 80 when none is given.

// The query inputs of one track.
struct WMQuery {
    QString fileName;
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    QString trackNumber;
    double duration = 0; // seconds
    double bitrate = 0;  // bits per second
};

// The host and port of a service setting; false when the setting is empty or malformed.
bool ServiceEndpoint(const char *settingKey, QString *host, quint16 *port);
// The Host header's value: the host, with ":port" when the port is not 80.
QByteArray HostHeaderValue(const QString &host, quint16 port);

// Points the socket at the metadata service and connects; the connection completes with
// the socket's ConnectEvent. False (nothing done) when the host setting is unusable.
// Raises what Socket::Connect raises.
bool ConnectWMService(Socket &socket);
// Sends the query in two SendData calls: the header block, then the body.
void SendWMQuery(Socket &socket, const QString &fileName, const QString &title, const QString &artist,
                 const QString &album, const QString &albumArtist, const QString &trackNumber,
                 double duration, double bitrate);
// The request's two parts, for a request id of the RandomHex form.
QByteArray WMQueryBody(const WMQuery &query, const QByteArray &requestId);
QByteArray WMQueryHeader(const QByteArray &requestId, const QByteArray &hostHeader, qsizetype bodyLength);
QByteArray NewRequestId();

// Sends one GET of path + suffix. The suffix comes from the service: its bytes outside
// the characters of a URL path are percent-encoded, so it cannot split the request.
void SendArtRequest(Socket &socket, const QByteArray &hostHeader, const QByteArray &path, const QString &suffix);
QByteArray PercentEncodePath(const QByteArray &bytes);

// Inner text of the first element <tag>..</tag> (exact, no attributes); empty when there
// is none. With decode, UTF-8 and character references are decoded; without, the bytes
// are read as Windows-1252, one character each.
QString XmlTagValue(const QByteArray &text, const QByteArray &tag, bool decode);
// The inner element's text in the n-th outer element (n from 1). No value when the n-th
// outer element lacks it; *notFound tells whether there is no n-th outer element.
// Reading the elements one after another costs each the same, however far in it lies.
std::optional<QString> XmlNthTagValue(const QByteArray &text, const QByteArray &outer, const QByteArray &inner,
                                      int n, bool *notFound, bool decode);

// n random hexadecimal digits, upper-case.
QByteArray RandomHex(int n);
// The text split at every blank; each word keeps only the characters whose Windows-1252
// code is 45, 47..57, 65..90, 97..122, 192..214, 216..246 or 248..255.
QStringList CleanSearchWords(const QString &text);
// One "<word>" line per piece of each word split at "-" and then "/".
QByteArray WordElements(const QByteArray &indent, const QStringList &words);
