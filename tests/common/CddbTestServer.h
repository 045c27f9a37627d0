#pragma once
// A CD-database server on 127.0.0.1 for tests, speaking cddbp (line protocol, greets
// first) or HTTP (one GET to the CGI per command). It records what clients asked and
// answers as the test sets it up.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

class CddbTestServer : public QObject {
    Q_OBJECT
public:
    enum class Protocol { Cddbp, Http };
    enum class Match { Exact, Inexact, None, Error };

    explicit CddbTestServer(Protocol protocol);
    ~CddbTestServer() override;
    quint16 port() const;
    Protocol protocol() const { return m_protocol; }

    // How it answers.
    Match match = Match::Exact;
    QString category = QStringLiteral("rock");
    QByteArray entry;           // the body of "cddb read" (xmcd lines, no final ".")
    bool finalDot = true;       // end the entry with a line holding "."
    bool silent = false;        // take connections, never answer
    bool refuseGreeting = false; // cddbp: greet with 432 (no connections allowed)
    bool closeAfterGreeting = false; // cddbp: greet, then close the connection at once

    // What it saw.
    int connections = 0;
    QStringList commands;       // each command line (HTTP: the cmd parameter, '+' as blanks)
    QStringList queries() const; // "cddb query ..." commands only

    // An xmcd entry: "DTITLE=artist / album", year, genre and one TTITLE line per title
    // (each line as written, so a test can put any bytes in).
    static QByteArray makeEntry(const QString &discId, const QByteArray &artist, const QByteArray &album,
                                const QByteArray &year, const QByteArray &genre, const QList<QByteArray> &titles);

private:
    void onConnection();
    QByteArray answer(const QByteArray &command);
    void serveCddbp(QTcpSocket *socket);
    void serveHttp(QTcpSocket *socket);

    Protocol m_protocol;
    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers; // HTTP requests read so far
};
