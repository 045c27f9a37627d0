/*
 * Serves canned responses by path on a loopback port and logs the requests. Each connection
 * carries one request: its bytes are buffered until the header block is complete, then it is
 * answered and closed, aborted, or held open in silence. Signals drive every step, so a route must
 * be set before its request arrives.
 */
#include "common/HttpTestServer.h"
#include <QTcpServer>
#include <QTcpSocket>

HttpTestServer::HttpTestServer() : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            s->setParent(this);
            m_open.insert(s);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            // Both containers hold raw pointers, so they let go of the socket here, before its
            // deferred deletion.
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_buffers.remove(s);
                m_open.remove(s);
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

// abort() can emit disconnected at once, and its handler uses m_buffers and m_open, so this must
// run while the members still exist.
HttpTestServer::~HttpTestServer() { dropSilent(); }

void HttpTestServer::dropSilent()
{
    // The guarded pointer is null when the client hung up first and the socket is already deleted.
    for (const QPointer<QTcpSocket> &s : m_silent)
        if (s)
            s->abort();
    m_silent.clear();
}

quint16 HttpTestServer::port() const { return m_server->serverPort(); }
QString HttpTestServer::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
QString HttpTestServer::url(const QByteArray &target) const
{
    return QStringLiteral("http://%1%2").arg(hostPort(), QString::fromLatin1(target));
}

void HttpTestServer::redirect(const QByteArray &path, const QByteArray &location, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location));
    route(path, r);
}

QList<QByteArray> HttpTestServer::targets() const
{
    QList<QByteArray> t;
    for (const Request &r : requests)
        t << r.target;
    return t;
}

// Compares the whole target, query included: "/a?x=1" does not count towards "/a".
int HttpTestServer::count(const QByteArray &target) const { return int(targets().count(target)); }

void HttpTestServer::serve(QTcpSocket *s)
{
    QByteArray &buffer = m_buffers[s];
    buffer += s->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request req;
    req.line = buffer.left(buffer.indexOf("\r\n"));
    // The 2s skip the line break: for "GET /a HTTP/1.1" (15 bytes) and "Host: x", end is 24, so 7
    // bytes are taken from 17.
    req.headers = buffer.mid(req.line.size() + 2, end - req.line.size() - 2);
    req.target = req.line.split(' ').value(1);
    m_buffers.remove(s);
    // Anything the client sends after this first request is ignored.
    disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    QByteArray path = req.target.left(req.target.indexOf('?') < 0 ? req.target.size() : req.target.indexOf('?'));
    if (path != "/favicon.ico")
        requests << req;
    Response r;
    r.status = 404;
    r.body = "<html><body>Not here</body></html>";
    r = m_routes.value(path, r);
    if (r.mode == Response::Drop) {
        s->abort();
        return;
    }
    // The request is already logged, and the socket still counts as open until either side closes
    // it.
    if (r.mode == Response::Never) {
        m_silent << s;
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Status\r\n";
    head += "Content-Type: " + r.type + "\r\n";
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    s->write(head + "\r\n" + r.body);
    s->disconnectFromHost();
}
