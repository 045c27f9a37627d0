/*
 * Builds the HTTP requests for track metadata and cover art, and picks values out of the XML that
 * comes back. A query starts with ConnectWMService() and goes on with SendWMQuery(), which makes
 * one request id, builds the body around it and then the header, whose length field needs the
 * finished body. Search text goes out twice, as a whole and as separate words cut by
 * CleanSearchWords() and WordElements(). Answers are read by plain byte search for tags, without
 * an XML parser; XmlNthTagValue() keeps a static index between calls so that reading elements in
 * turn stays cheap.
 */
#include "net/modWMRetrieval.h"
#include "core/WebHosts.h"
#include "net/Socket.h"
#include "net/Windows1252.h"
#include "net/modHTML.h"
#include "tags/modUTF8.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

const QByteArray CRLF("\r\n");
const char *const UserAgent = "Windows-Media-Player/10.00.00.4036";

QByteArray indent(int n) { return QByteArray(n, ' '); }

// Escaping comes first and UTF-8 second; valueOf() undoes them in the opposite order.
QByteArray valueText(const QString &value) { return UTF8Encode(HtmlEncode(value)); }

// The <text> line and the word lines of one value inside an element of the query.
QByteArray valueElement(const char *element, const QByteArray &text, const QByteArray &words)
{
    // The element is left open: the caller adds the closing tag, after any further lines of its
    // own. words is empty or ends in a line break, so what follows starts on a new line.
    return CRLF + indent(12) + '<' + element + '>' + CRLF + indent(16) + "<text>" + text + "</text>" + CRLF +
           words;
}

// The number a track-number field holds, truncated toward zero; empty when it holds
// none ("3/12" is no number).
QByteArray trackNumberValue(const QString &field)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = field.trimmed();
    if (!number.match(t).hasMatch())
        return {};
    const double v = std::trunc(t.toDouble());
    if (!(std::fabs(v) < 1e15))
        return {};
    return QByteArray::number(qint64(v));
}

} // namespace

bool ServiceEndpoint(const char *settingKey, QString *host, quint16 *port)
{
    return WebHosts::split(WebHosts::value(settingKey), *host, *port);
}

QByteArray HostHeaderValue(const QString &host, quint16 port)
{
    QByteArray value = host.toLatin1();
    if (port != 80)
        value += ':' + QByteArray::number(port);
    return value;
}

QByteArray RandomHex(int n)
{
    QByteArray out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out += "0123456789ABCDEF"[QRandomGenerator::global()->bounded(16)];
    return out;
}

QByteArray NewRequestId()
{
    return RandomHex(8) + '-' + RandomHex(4) + '-' + RandomHex(4) + '-' + RandomHex(4) + '-' + RandomHex(12);
}

QStringList CleanSearchWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (QString &w : words) {
        QString kept;
        for (QChar c : w) {
            const int code = CharToCp1252(c);
            // Keeps hyphen (45), slash (47), digits, ASCII letters and the accented letters from
            // 192 up, less the multiplication sign (215) and the division sign (247). Hyphen and
            // slash survive because WordElements() splits on them; an apostrophe is dropped, so
            // "Don't" becomes "Dont".
            if (code == 45 || (code >= 47 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) ||
                (code >= 192 && code <= 214) || (code >= 216 && code <= 246) || code >= 248)
                kept += c;
        }
        w = kept;
    }
    return words;
}

// "Hi-Fi/Live" gives three elements: Hi, Fi and Live. Doubled or trailing separators leave empty
// parts, which are skipped. Nothing is escaped here, so the words must have passed
// CleanSearchWords(), which drops the characters XML reserves.
QByteArray WordElements(const QByteArray &ind, const QStringList &words)
{
    QByteArray out;
    for (const QString &word : words)
        for (const QString &piece : word.split(QLatin1Char('-')))
            for (const QString &part : piece.split(QLatin1Char('/')))
                if (!part.isEmpty())
                    out += ind + "<word>" + UTF8Encode(part) + "</word>" + CRLF;
    return out;
}

QByteArray WMQueryBody(const WMQuery &q, const QByteArray &requestId)
{
    QString title = q.title;
    bool titleIsFileName = false;
    if (title.isEmpty()) {
        titleIsFileName = true;
        title = q.fileName;
        // The size test keeps a name that is nothing but ".mp3" from becoming empty; one like
        // "a.mp3" is the shortest to be cut.
        if (title.size() >= 5 && title.right(4).compare(QLatin1String(".mp3"), Qt::CaseInsensitive) == 0)
            title.chop(4);
    }
    const QByteArray ind16 = indent(16);
    const QByteArray titleWords = WordElements(ind16, CleanSearchWords(title));
    const QByteArray titleText = valueText(title);

    QString artist = q.artist;
    artist.replace(QLatin1Char('/'), QLatin1String("; "));
    const QByteArray artistWords = WordElements(ind16, CleanSearchWords(artist));
    const QByteArray artistText = valueText(artist);

    const QByteArray albumWords = WordElements(ind16, CleanSearchWords(q.album));
    const QByteArray albumText = valueText(q.album);

    // The album artist falls back to the track artist. If given, just the part before its first
    // slash counts; when that part is empty, the album goes out without an artist.
    QByteArray albumArtistWords = artistWords, albumArtistText = artistText;
    if (!q.albumArtist.isEmpty()) {
        const QString first = q.albumArtist.section(QLatin1Char('/'), 0, 0);
        albumArtistWords = WordElements(ind16, CleanSearchWords(first));
        albumArtistText = valueText(first);
    }
    const QByteArray trackNumber = trackNumberValue(q.trackNumber);

    QByteArray body = "<METADATA>" + CRLF + indent(4) + "<MDQ-CD>" + CRLF + indent(8) + "<mdqRequestID>" +
                      requestId + "</mdqRequestID>";
    // Without an album name the whole element is left out, its artist included, and trackRequestID
    // below turns from 0 to 1.
    if (!albumText.isEmpty()) {
        body += CRLF + indent(8) + "<album>";
        body += valueElement("title", albumText, albumWords) + indent(12) + "</title>";
        if (!albumArtistText.isEmpty())
            body += valueElement("artist", albumArtistText, albumArtistWords) + indent(12) + "</artist>";
        body += CRLF + indent(8) + "</album>";
    }
    body += CRLF + indent(8) + "<track>";
    body += valueElement("title", titleText, titleWords);
    if (titleIsFileName)
        body += "<TitleIsFileName>1</TitleIsFileName>" + CRLF;
    body += indent(12) + "</title>";
    if (!artistText.isEmpty())
        body += valueElement("artist", artistText, artistWords) + indent(12) + "</artist>";
    if (!trackNumber.isEmpty())
        body += CRLF + indent(12) + "<trackNumber>" + trackNumber + "</trackNumber>";
    body += CRLF + indent(12) + "<filename>" + valueText(q.fileName) + "</filename>";
    // Zero, negative and NaN durations leave the element out. The value is multiplied by 1000 and
    // truncated, so 2.5 becomes 2500.
    if (q.duration > 0)
        body += CRLF + indent(12) + "<trackDuration>" + QByteArray::number(qint64(std::trunc(q.duration * 1000))) +
                "</trackDuration>";
    if (q.bitrate > 0)
        body += CRLF + indent(12) + "<bitrate>" + QByteArray::number(qint64(std::trunc(q.bitrate))) + "</bitrate>";
    body += CRLF + indent(12) + "<drmProtected>0</drmProtected>";
    body += CRLF + indent(12) + "<trackRequestID>" + (albumText.isEmpty() ? "1" : "0") + "</trackRequestID>";
    body += CRLF + indent(8) + "</track>" + CRLF + indent(4) + "</MDQ-CD>" + CRLF + "</METADATA>";
    return body;
}

QByteArray WMQueryHeader(const QByteArray &requestId, const QByteArray &hostHeader, qsizetype bodyLength)
{
    // bodyLength has to be the byte count of the encoded body, not its number of characters. The
    // final pair of line breaks makes the empty line that ends the headers.
    return "POST /cdinfo/getmdrcd.aspx?Partner=&locale=409&geoid=f4&version=10.0.0.4036&userlocale=409&requestID=" +
           requestId + " HTTP/1.0" + CRLF + "Accept: */*" + CRLF + "User-Agent: " + UserAgent + CRLF +
           "Content-Type: application/x-www-form-urlencoded" + CRLF + "Host: " + hostHeader + CRLF +
           "Content-Length: " + QByteArray::number(bodyLength) + CRLF + "Connection: Keep-Alive" + CRLF + CRLF;
}

bool ConnectWMService(Socket &socket)
{
    QString host;
    quint16 port = 0;
    if (!ServiceEndpoint("MetadataServiceHost", &host, &port))
        return false;
    socket.setRemoteHost(host);
    socket.setRemotePort(port);
    socket.Connect();
    return true;
}

void SendWMQuery(Socket &socket, const QString &fileName, const QString &title, const QString &artist,
                 const QString &album, const QString &albumArtist, const QString &trackNumber, double duration,
                 double bitrate)
{
    const QByteArray id = NewRequestId();
    // The values are passed by position, so their order has to follow the fields of WMQuery. The
    // same id goes into the body and into the header.
    const QByteArray body =
        WMQueryBody({fileName, title, artist, album, albumArtist, trackNumber, duration, bitrate}, id);
    QString host;
    quint16 port = 80;
    QByteArray hostHeader;
    if (ServiceEndpoint("MetadataServiceHost", &host, &port))
        hostHeader = HostHeaderValue(host, port);
    socket.SendData(WMQueryHeader(id, hostHeader, body.size()));
    socket.SendData(body);
}

QByteArray PercentEncodePath(const QByteArray &bytes)
{
    auto isHex = [](char c) { return std::isxdigit(uchar(c)) != 0; };
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        const bool unreserved = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
        // strchr() also matches the terminating zero of its list, so a zero byte would count as a
        // path character; the c != 0 test below sends it to the escape branch.
        const bool pathChar = unreserved || std::strchr("!$&'()*+,;=:@/", c) != nullptr;
        // A "%" already followed by two hex digits is kept, so "%20" is not encoded twice, while
        // the one in "100%" becomes "%25". The index test keeps the look-ahead inside the array.
        const bool escape = c == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2]);
        if (c != 0 && (pathChar || escape)) {
            out += char(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

void SendArtRequest(Socket &socket, const QByteArray &hostHeader, const QByteArray &path, const QString &suffix)
{
    // suffix is encoded here but path goes out as given, so it must already be fit for a request
    // line.
    socket.SendData("GET " + path + PercentEncodePath(UTF8Encode(suffix)) + " HTTP/1.0" + CRLF +
                    "Accept: */*" + CRLF + "User-Agent: " + UserAgent + CRLF +
                    "Content-Type: application/x-www-form-urlencoded" + CRLF + "Host: " + hostHeader + CRLF +
                    "Connection: Keep-Alive" + CRLF + CRLF);
}

// ---- Reading the answer --------------------------------------------------------------

namespace {

struct Span {
    qsizetype begin;
    qsizetype end;
};

// Where needle first stands in text[from, to), or -1.
qsizetype find(const QByteArray &text, std::string_view needle, qsizetype from, qsizetype to)
{
    // Also refuses a range whose end lies before its start, which would turn into a huge size_t in
    // memmem().
    if (from < 0 || to - from < qsizetype(needle.size()))
        return -1;
    const void *p = ::memmem(text.constData() + from, size_t(to - from), needle.data(), needle.size());
    return p ? static_cast<const char *>(p) - text.constData() : -1;
}

// Tags are matched exactly: case counts, and an opening tag with attributes is not found.
std::string openTag(const QByteArray &tag) { return '<' + tag.toStdString() + '>'; }
std::string closeTag(const QByteArray &tag) { return "</" + tag.toStdString() + '>'; }

// The inner text of the first <tag> element within [from, to) of text.
std::optional<Span> findElement(const QByteArray &text, const QByteArray &tag, qsizetype from, qsizetype to)
{
    const std::string open = openTag(tag);
    const qsizetype p = find(text, open, from, to);
    if (p < 0)
        return std::nullopt;
    const qsizetype begin = p + qsizetype(open.size());
    // The first closing tag wins, so an element that holds another of the same name ends at the
    // inner one. A missing closing tag, or one beyond the range, counts as not found.
    const qsizetype q = find(text, closeTag(tag), begin, to);
    if (q < 0)
        return std::nullopt;
    return Span{begin, q};
}

QString valueOf(const QByteArray &text, Span s, bool decode)
{
    const QByteArray raw = text.mid(s.begin, s.end - s.begin);
    return decode ? HtmlDecode(UTF8Decode(raw)) : FromCp1252(raw);
}

// The outer elements found so far in the text last asked about: the chooser reads the
// tracks one by one, and each should not walk again over the ones before it.
struct OuterIndex {
    QByteArray text; // shares the caller's bytes, so they cannot change under the index
    QByteArray outer;
    std::vector<Span> spans;
    qsizetype searchFrom = 0;
    bool exhausted = false;
    std::string open, close;
};

} // namespace

QString XmlTagValue(const QByteArray &text, const QByteArray &tag, bool decode)
{
    const auto s = findElement(text, tag, 0, text.size());
    return s ? valueOf(text, *s, decode) : QString();
}

std::optional<QString> XmlNthTagValue(const QByteArray &text, const QByteArray &outer, const QByteArray &inner,
                                      int n, bool *notFound, bool decode)
{
    static OuterIndex index;
    // Comparing address and size avoids comparing contents; an equal text in another buffer just
    // starts a new index. The static index is shared by all callers, so calls must not overlap in
    // two threads.
    if (index.text.constData() != text.constData() || index.text.size() != text.size() || index.outer != outer ||
        text.isEmpty()) {
        index = OuterIndex{text, outer, {}, 0, false, {}, {}};
    }
    if (!index.exhausted && qsizetype(index.spans.size()) < n) {
        index.open = openTag(outer);
        index.close = closeTag(outer);
    }
    const std::string &open = index.open;
    // Searches on just far enough for the nth element, so asking for 1, 2, 3 in turn crosses the
    // text once.
    while (!index.exhausted && qsizetype(index.spans.size()) < n) {
        const qsizetype p = find(text, open, index.searchFrom, text.size());
        const qsizetype q = p < 0 ? -1 : find(text, index.close, p + qsizetype(open.size()), text.size());
        if (q < 0) {
            index.exhausted = true;
            break;
        }
        index.spans.push_back({p + qsizetype(open.size()), q});
        index.searchFrom = q + 1; // from one character after where the closing tag begins
    }
    // n counts from 1. notFound tells the two empty results apart: true means there is no nth
    // outer element, false with no value means that element lacks inner.
    if (n < 1 || qsizetype(index.spans.size()) < n) {
        *notFound = true;
        return std::nullopt;
    }
    *notFound = false;
    const Span outerSpan = index.spans[n - 1];
    // The search is held to this one outer element, so a missing inner tag is not answered from
    // the next one.
    const auto s = findElement(text, inner, outerSpan.begin, outerSpan.end);
    if (!s)
        return std::nullopt;
    return valueOf(text, *s, decode);
}
