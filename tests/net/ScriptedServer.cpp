#include "net/ScriptedServer.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScriptedServer::ScriptedServer() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free one, which port() reports.
    m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedServer::accepted);
}

ScriptedServer::~ScriptedServer() = default;

quint16 ScriptedServer::port() const { return m_server->serverPort(); }

void ScriptedServer::accepted()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        ++connections;
        m_client = s;
        m_request.clear();
        m_answering = false;
        sent = 0;
        peerClosed = false;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::readyRead, this, &ScriptedServer::readRequest);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // An older connection that closes late must not mark the current one as closed.
            if (s == m_client) peerClosed = true;
            s->deleteLater();
        });
        if (!m_answer.waitForRequest) {
            m_answering = true;
            QTimer::singleShot(0, this, &ScriptedServer::sendMore);
        }
    }
}

void ScriptedServer::readRequest()
{
    if (!m_client) return;
    m_request += m_client->readAll();
    const qsizetype end = m_request.indexOf("\r\n\r\n");
    if (end < 0 || m_answering) return;
    qsizetype length = 0;
    for (const QByteArray &line : m_request.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // The body counts too: with the blank line found at 40 and a length of 5, 49 bytes are needed.
    if (m_request.size() < end + 4 + length) return;
    requests << m_request;
    m_answering = true;
    sendMore();
}

void ScriptedServer::release()
{
    m_answer.holdAt = -1;
    QTimer::singleShot(0, this, &ScriptedServer::sendMore);
}

void ScriptedServer::sendMore()
{
    if (!m_client) return;
    const qsizetype total = m_answer.bytes.size();
    // With 25 bytes, holdAt 10 and piece 4 it sends 4, 4 and 2, then waits for release().
    const qsizetype stop = m_answer.holdAt >= 0 ? qMin(m_answer.holdAt, total) : total;
    if (sent < stop) {
        const qsizetype n = m_answer.piece > 0 ? qMin<qsizetype>(m_answer.piece, stop - sent) : stop - sent;
        m_client->write(m_answer.bytes.mid(sent, n));
        m_client->flush();
        sent += n;
        if (sent < stop) {
            QTimer::singleShot(1, this, &ScriptedServer::sendMore);
            return;
        }
    }
    if (sent == total && m_answer.close) {
        m_client->disconnectFromHost();
    }
}
