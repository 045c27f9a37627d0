/*
 * A loopback TLS server that gives one fixed HTTP response to whatever arrives and counts it. The
 * constructor loads the certificate and key, connects the handler and starts to listen; if either
 * file cannot be opened it returns early and listening() stays false, so a test should check that
 * before it uses port().
 */
#include "common/TlsTestServer.h"
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>

UntrustedTlsServer::UntrustedTlsServer() : m_server(new QSslServer(this))
{
    QFile certFile(QStringLiteral(WL_TEST_DATA "/webbrowser/selfsigned.crt"));
    QFile keyFile(QStringLiteral(WL_TEST_DATA "/webbrowser/selfsigned.key"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(certFile.readAll()));
    conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    m_server->setSslConfiguration(conf);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection())
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                ++requests;
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret");
                s->disconnectFromHost();
            });
    });
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server->listen(QHostAddress::LocalHost, 0);
}

bool UntrustedTlsServer::listening() const { return m_server->isListening(); }

quint16 UntrustedTlsServer::port() const { return m_server->serverPort(); }
