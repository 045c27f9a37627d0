#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of what the program fetches. It
// answers each path with a canned response and records every request it receives.
// It runs on the test's event loop: wait with QTest::qWaitFor, never block.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray type = "text/html";
        QList<QPair<QByteArray, QByteArray>> headers;   // extra header lines
        enum Mode { Answer, Drop, Never } mode = Answer; // Drop: close without a byte; Never: keep silent
    };
    struct Request {
        QByteArray line;      // "GET /path?query HTTP/1.1"
        QByteArray target;    // "/path?query"
        QByteArray headers;   // the header lines as received
    };

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const;
    QString hostPort() const;                     // "127.0.0.1:port"
    QString url(const QByteArray &target) const;  // "http://127.0.0.1:port" + target

    // What a path (without its query) answers; any other path gives 404.
    void route(const QByteArray &path, const Response &r) { m_routes[path] = r; }
    void page(const QByteArray &path, const QByteArray &html, int status = 200)
    {
        Response r;
        r.status = status;
        r.body = html;
        route(path, r);
    }
    void redirect(const QByteArray &path, const QByteArray &location, int status = 302);
    // A path whose requests are never answered (the connection stays open), or dropped.
    void silent(const QByteArray &path) { modeOf(path, Response::Never); }
    void drop(const QByteArray &path) { modeOf(path, Response::Drop); }

    // Closes the connections held by Never answers, as a peer that gives up would.
    void dropSilent();

    // Requests in arrival order; favicon requests are left out.
    QList<Request> requests;
    QList<QByteArray> targets() const;
    int count(const QByteArray &target) const;
    // Connections that neither end has closed yet.
    int openConnections() const { return int(m_open.size()); }

private:
    void modeOf(const QByteArray &path, Response::Mode mode)
    {
        Response r;
        r.mode = mode;
        route(path, r);
    }
    void serve(QTcpSocket *s);
    QTcpServer *m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_silent;
    QSet<QTcpSocket *> m_open;
};
