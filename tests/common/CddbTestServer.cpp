/*
 * Answers CD-database commands with canned replies on a loopback port, line by line or as one HTTP
 * GET per command. The listener passes each new socket to the handler for the chosen protocol;
 * both handlers record the command text and take the reply from the same function. The settings
 * are read as connections and commands arrive, so greeting options must be set before a client
 * connects. Signals drive it all, so the thread's event loop has to run.
 */
#include "common/CddbTestServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

CddbTestServer::CddbTestServer(Protocol protocol) : m_protocol(protocol), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, so clients learn it from port().
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &CddbTestServer::onConnection);
}

CddbTestServer::~CddbTestServer() = default;

quint16 CddbTestServer::port() const { return m_server->serverPort(); }

QStringList CddbTestServer::queries() const
{
    QStringList out;
    for (const QString &c : commands)
        if (c.startsWith(QLatin1String("cddb query"), Qt::CaseInsensitive))
            out << c;
    return out;
}

QByteArray CddbTestServer::makeEntry(const QString &discId, const QByteArray &artist, const QByteArray &album,
                                     const QByteArray &year, const QByteArray &genre, const QList<QByteArray> &titles)
{
    // Offsets and length in this header are fixed, whatever titles holds. The closing dot is left
    // to answer(), which adds it under finalDot.
    QByteArray e = "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\r\n# Disc length: 100 seconds\r\n#\r\n"
                   "# Revision: 2\r\n# Submitted via: test 1.0\r\n#\r\n";
    e += "DISCID=" + discId.toLatin1() + "\r\n";
    e += "DTITLE=" + artist + " / " + album + "\r\n";
    e += "DYEAR=" + year + "\r\nDGENRE=" + genre + "\r\n";
    for (int i = 0; i < titles.size(); ++i)
        e += "TTITLE" + QByteArray::number(i) + "=" + titles[i] + "\r\n";
    e += "EXTD=\r\n";
    for (int i = 0; i < titles.size(); ++i)
        e += "EXTT" + QByteArray::number(i) + "=\r\n";
    e += "PLAYORDER=\r\n";
    return e;
}

void CddbTestServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A silent connection is counted but gets no read handler, so what it sends never reaches
        // commands.
        if (silent)
            continue;
        if (m_protocol == Protocol::Cddbp)
            serveCddbp(socket);
        else
            serveHttp(socket);
    }
}

QByteArray CddbTestServer::answer(const QByteArray &command)
{
    // Runs of blanks collapse, and value() gives an empty word past the end, so an empty command
    // reaches the 500 reply. "CDDB  Query 0a0b0c0d 1" gives the verb "cddb query" and the id
    // "0a0b0c0d".
    const QList<QByteArray> words = command.simplified().split(' ');
    const QByteArray verb = words.value(0).toLower() + ' ' + words.value(1).toLower();
    if (verb == "cddb hello")
        return "200 Hello and welcome\r\n";
    if (words.value(0).toLower() == "proto")
        return "201 OK, CDDB protocol level now: 6\r\n";
    if (verb == "cddb query") {
        const QByteArray id = words.value(2);
        switch (match) {
        case Match::Exact:
            return "200 " + category.toLatin1() + ' ' + id + " Some Artist / Some Album\r\n";
        case Match::Inexact:
            return "211 Found inexact matches, list follows (until terminating `.')\r\n" + category.toLatin1() + ' ' + id +
                   " Some Artist / Some Album\r\nfolk 0a0b0c0d Other / Other\r\n.\r\n";
        case Match::None:
            return "202 No match found\r\n";
        case Match::Error:
            return "403 Database entry is corrupt\r\n";
        }
    }
    if (verb == "cddb read") {
        // Category and id are echoed, not checked: a read returns the same entry for any disc,
        // whatever match says.
        QByteArray out = "210 " + words.value(2) + ' ' + words.value(3) + " CD database entry follows (until terminating `.')\r\n";
        out += entry;
        if (finalDot)
            out += ".\r\n";
        return out;
    }
    if (words.value(0).toLower() == "quit")
        return "230 Closing connection.  Goodbye.\r\n";
    return "500 Unrecognized command.\r\n";
}

void CddbTestServer::serveCddbp(QTcpSocket *socket)
{
    // refuseGreeting changes the greeting alone; unless closeAfterGreeting is set too, later
    // commands are still answered.
    socket->write(refuseGreeting ? "432 No connections allowed: permission denied\r\n"
                                 : "201 test CDDBP server v1.5 ready at Mon Jan 01 00:00:00 2024\r\n");
    if (closeAfterGreeting) {
        socket->flush();
        socket->close();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
        // One read signal may bring several commands or part of one; an unfinished line waits in
        // the socket.
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            commands << QString::fromLatin1(line);
            const QByteArray reply = answer(line);
            socket->write(reply);
            // Without the closing dot a client could wait on for the rest of the entry, so the
            // connection ends here.
            if (line.toLower().startsWith("quit") || (line.toLower().startsWith("cddb read") && !finalDot)) {
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
        }
    });
}

void CddbTestServer::serveHttp(QTcpSocket *socket)
{
    // Buffers are keyed by socket address, so a leftover entry could hand old bytes to a later
    // socket.
    connect(socket, &QObject::destroyed, this, [this, socket]() { m_buffers.remove(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        const QList<QByteArray> parts = requestLine.split(' ');
        const QUrl url(QString::fromLatin1(parts.value(1)));
        if (parts.value(0) != "GET" || url.path() != QLatin1String("/~cddb/cddb.cgi")) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else {
            // FullyDecoded resolves percent escapes but keeps '+', so "cddb+read+rock+0a0b0c0d"
            // needs the replacement below to split into words.
            QString cmd = QUrlQuery(url).queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
            cmd.replace(QLatin1Char('+'), QLatin1Char(' '));
            commands << cmd;
            // No length is sent, so closing the connection marks the end of the body.
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" + answer(cmd.toLatin1()));
        }
        socket->flush();
        socket->disconnectFromHost();
    });
}
