#pragma once
#include <QObject>

class QSslServer;

// A TLS server on 127.0.0.1 with a self-signed certificate that nobody vouches for.
// Any request it gets is answered with the body "secret" and counted; a client that
// refuses the certificate sends none. It runs on the test's event loop.
class UntrustedTlsServer : public QObject {
public:
    UntrustedTlsServer();
    bool listening() const;
    quint16 port() const;
    int requests = 0;

private:
    QSslServer *m_server;
};
