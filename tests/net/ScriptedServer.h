#pragma once
// An HTTP/1.0 server on 127.0.0.1 that keeps every request it gets byte for byte and
// answers on script: whole, in pieces, held half way, with or without closing.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QByteArray bytes;
        int piece = 0;           // bytes per write; 0: all at once
        qsizetype holdAt = -1;   // stop after this many bytes until release()
        bool close = true;       // close after the last byte
        bool waitForRequest = true; // answer only once the whole request is in
    };

    ScriptedServer();
    ~ScriptedServer() override;
    quint16 port() const;
    void setAnswer(const Answer &a) { m_answer = a; }
    void release();

    QList<QByteArray> requests; // every complete request, in order
    int connections = 0;
    bool peerClosed = false;    // the client closed its end
    qsizetype sent = 0;         // bytes of the answer written so far

private:
    void accepted();
    void readRequest();
    void sendMore();

    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_request;
    Answer m_answer;
    bool m_answering = false;
};
