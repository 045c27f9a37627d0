// The TLS module (libwl_tls.so): Qt's TLS socket behind platform::tls.
#include "platform/TlsLink.h"
#include <QSslSocket>

namespace {

class SslLink : public platform::tls::Link {
public:
    SslLink(const QString &host, quint16 port, platform::tls::Events events)
        : m_events(std::move(events)), m_socket(new QSslSocket)
    {
        // Each handler is called from a copy: it may delete this link.
        QSslSocket *s = m_socket;
        m_heard[0] = QObject::connect(s, &QSslSocket::encrypted, s, [this] { auto f = m_events.encrypted; f(); });
        m_heard[1] = QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { auto f = m_events.arrived; f(s->readAll()); });
        m_heard[2] = QObject::connect(s, &QSslSocket::disconnected, s, [this] { auto f = m_events.closed; f(); });
        m_heard[3] = QObject::connect(s, &QSslSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError e) {
            // A peer that closes after a whole answer is no failure.
            if (e == QAbstractSocket::RemoteHostClosedError) {
                auto f = m_events.closed;
                f();
            } else {
                auto f = m_events.failed;
                f(s->errorString());
            }
        });
        s->connectToHostEncrypted(host, port);
    }

    // The socket may be inside one of its own events: it goes later, unheard.
    ~SslLink() override
    {
        for (const QMetaObject::Connection &c : m_heard)
            QObject::disconnect(c);
        m_socket->abort();
        m_socket->deleteLater();
    }

    void write(const QByteArray &bytes) override { m_socket->write(bytes); }

private:
    platform::tls::Events m_events;
    QSslSocket *m_socket;
    QMetaObject::Connection m_heard[4];
};

} // namespace

extern "C" Q_DECL_EXPORT platform::tls::Link *wl_tls_open(const QString &host, quint16 port,
                                                           platform::tls::Events events)
{
    return new SslLink(host, port, std::move(events));
}
