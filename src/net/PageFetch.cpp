/*
 * Fetches a page by HTTP/1.0 GET, one connection per address, until an answer is no redirect or
 * something fails. get starts the deadline and the first hop; the link's events lead through
 * connected and bytesArrived or peerClosed to answerEnded, which either starts the next hop or
 * finishes. Plain sockets and TLS links feed the same handlers. Successes and faults both pass
 * through end, which closes the link and queues finished(), while m_running and m_run silence
 * whatever comes too late.
 */
#include "net/PageFetch.h"
#include "net/HttpAnswer.h"
#include "net/Socket.h"
#include "platform/TlsLink.h"
#include <QTimer>

namespace {
// Room for the status line and header lines beside the body.
constexpr qsizetype HeaderRoom = 16 * 1024;
} // namespace

PageFetch::PageFetch(QObject *parent) : QObject(parent)
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // Only get starts this timer, so the one time limit covers the whole chain of redirects and
    // not each hop.
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("No answer in time.")); });
}

PageFetch::~PageFetch()
{
    // Cleared first, so that an event raised while the link closes is ignored by bytesArrived,
    // peerClosed and fail.
    m_running = false;
    dropConnection();
}

void PageFetch::get(const QUrl &url)
{
    // A fetch still running is dropped without its finished(). m_running must then be set before
    // startHop, because fail does nothing while it is false and an unusable address fails right
    // there.
    abort();
    m_result = Result();
    m_running = true;
    ++m_run;
    m_deadline->start(m_limits.timeoutMs);
    startHop(url);
}

void PageFetch::abort()
{
    // The new number also silences a finished() that end has queued but the event loop has not
    // delivered yet.
    ++m_run;
    m_running = false;
    m_deadline->stop();
    dropConnection();
}

void PageFetch::dropConnection()
{
    // Either link may be inside one of its own events: it goes later, unheard.
    if (Socket *s = m_plain) {
        // Disconnected before closing, so that the events of CloseSck no longer reach this object.
        s->disconnect(this);
        try {
            if (s->State() != Socket::sckClosed)
                s->CloseSck();
        } catch (const SocketError &) {
        }
        s->deleteLater();
    }
    m_tls.reset();
    m_plain = nullptr;
}

// Used for the first address and for each redirect followed. Every hop gets a fresh connection and
// a fresh answer, while m_result and the deadline carry on.
void PageFetch::startHop(const QUrl &url)
{
    dropConnection();
    m_current = url;
    m_result.chain << url;
    // The cap counts header and body together. With the default limit it is 262144 + 16384 =
    // 278528 bytes; bytesArrived holds the body alone to its own limit.
    m_answer = std::make_unique<HttpAnswer>(m_limits.maxBodyBytes + HeaderRoom);
    m_answerDone = false;
    const bool tls = url.scheme() == QLatin1String("https");
    // Redirect targets pass through here too, so one that leads to another scheme ends the fetch.
    if ((!tls && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        fail(QStringLiteral("Not a web address."));
        return;
    }
    const int port = url.port(tls ? 443 : 80);
    if (tls) {
        platform::tls::Events events;
        events.encrypted = [this] { connected(); };
        events.arrived = [this](const QByteArray &bytes) { bytesArrived(bytes); };
        events.closed = [this] { peerClosed(); };
        events.failed = [this](const QString &why) { fail(why); };
        QString fault;
        m_tls = platform::tls::open(url.host(), quint16(port), std::move(events), &fault);
        if (!m_tls)
            fail(fault);
        return;
    }
    try {
        auto *s = new Socket(this);
        // Stored before Connect, so that dropConnection finds the socket if Connect throws.
        m_plain = s;
        connect(s, &Socket::ConnectEvent, this, &PageFetch::connected);
        connect(s, &Socket::DataArrival, this, [this, s](int) {
            QByteArray chunk;
            try {
                s->GetData(chunk);
            } catch (const SocketError &) {
                return;
            }
            bytesArrived(chunk);
        });
        connect(s, &Socket::CloseSckEvent, this, &PageFetch::peerClosed);
        connect(s, &Socket::Error, this, [this](SocketErrorEvent &e) {
            e.CancelDisplay = true;
            fail(e.Description);
        });
        connect(s, &Socket::ConnectionRequest, this, [](int) {});
        s->setRemoteHost(url.host());
        s->setRemotePort(port);
        s->Connect();
    } catch (const SocketError &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void PageFetch::connected()
{
    const bool tls = m_current.scheme() == QLatin1String("https");
    QByteArray host = m_current.host(QUrl::FullyEncoded).toLatin1();
    if (m_current.port() >= 0 && m_current.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(m_current.port());
    QByteArray target = m_current.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_current.hasQuery())
        target += '?' + m_current.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + host +
                               "\r\nAccept: text/html, text/plain\r\nAccept-Encoding: identity"
                               "\r\nConnection: close\r\n\r\n";
    if (m_tls) {
        m_tls->write(request);
        return;
    }
    try {
        m_plain->SendData(QVariant(request));
    } catch (const SocketError &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void PageFetch::bytesArrived(const QByteArray &bytes)
{
    // Once the fetch has ended m_answer is null, so this test must come before its use.
    if (!m_running || m_answerDone)
        return;
    m_answer->append(bytes);
    const HttpAnswer &a = *m_answer;
    // The announced length is checked as well, so a page of 270000 bytes, which the answer's own
    // cap would admit, fails under the default limits as soon as its header is read.
    if (a.tooLarge() || a.bodyReceived() > m_limits.maxBodyBytes ||
        (a.lengthKnown() && a.contentLength() > m_limits.maxBodyBytes))
        fail(QStringLiteral("The page is too large."));
    else if (a.complete())
        answerEnded();
}

void PageFetch::peerClosed()
{
    // For an answer without Content-Length this is the regular end; answerEnded sorts out the ones
    // cut short.
    if (m_running && !m_answerDone)
        answerEnded();
}

void PageFetch::answerEnded()
{
    // Set first so that a later close or more bytes do not handle the same answer twice; startHop
    // clears it for the next hop.
    m_answerDone = true;
    // This reference dies when fail, end or startHop is called, since each replaces or frees
    // m_answer. Nothing may use it after such a call.
    const HttpAnswer &a = *m_answer;
    if (const QString fault = a.closedFault(); !fault.isEmpty()) {
        fail(fault);
        return;
    }
    QString reason;
    m_result.status = ParseHttpStatus(a.text(), &reason);
    m_result.contentType = a.header("Content-Type");
    if (m_result.status == 0) {
        fail(QStringLiteral("Not an HTTP answer."));
        return;
    }
    const int s = m_result.status;
    if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
        const QByteArray location = a.header("Location");
        const QUrl next = m_current.resolved(QUrl::fromEncoded(location));
        if (location.isEmpty() || !next.isValid()) {
            fail(QStringLiteral("A redirect without a usable address."));
        } else if (m_result.chain.size() > m_limits.maxRedirects) {
            // The chain holds the first address and the targets followed. With a limit of 5, its
            // size is 6 after five redirects, and the sixth fails.
            fail(QStringLiteral("Too many redirects."));
        } else if (m_hopCheck && !m_hopCheck(next)) {
            // The refused target is recorded without being fetched, so the receiver can see where
            // the redirect led.
            m_result.chain << next;
            fail(QStringLiteral("A redirect away from the site."));
        } else {
            startHop(next);
        }
        return;
    }
    // No encoding is undone here, so the presence of Transfer-Encoding is enough to refuse the
    // answer, whatever its value.
    if (!a.header("Transfer-Encoding").isNull() ||
        (a.encodingKnown() && a.contentEncoding().compare("identity", Qt::CaseInsensitive) != 0)) {
        fail(QStringLiteral("An encoded answer."));
        return;
    }
    // Copied before end frees the answer. Statuses such as 404 arrive here too and are no fault,
    // so the receiver must look at status itself.
    m_result.body = a.body();
    end();
}

void PageFetch::fail(const QString &why)
{
    // The first fault wins. The body is emptied, but status, content type and chain keep what the
    // fetch had reached.
    if (!m_running)
        return;
    m_result.fault = why.isEmpty() ? QStringLiteral("The fetch failed.") : why;
    m_result.body.clear();
    end();
}

void PageFetch::end()
{
    m_running = false;
    m_deadline->stop();
    dropConnection();
    m_answer.reset();
    // Heard from the event loop, so that the receiver may delete this object; a fetch
    // started or aborted meanwhile silences it.
    QTimer::singleShot(0, this, [this, run = m_run] {
        // If run 2 has ended and get is called before this fires, m_run is 4 and the old
        // finished() is not sent.
        if (run == m_run && !m_running)
            emit finished();
    });
}
