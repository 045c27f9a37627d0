#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// A TLS client connection through Qt Network, which lives in a module of its own
// (libwl_tls.so) opened on the first such connection: the program does not map Qt
// Network and the Kerberos and proxy libraries it brings at every start. Calls go
// through virtual functions and the events through std::function, so the module needs
// no symbol of the program.
namespace platform::tls {

struct Events {
    std::function<void()> encrypted;                  // the handshake is done
    std::function<void(const QByteArray &)> arrived;  // bytes read
    std::function<void()> closed;                     // the peer closed
    std::function<void(const QString &)> failed;     // why the connection failed
};

// Events come from the event loop, each as the last thing the link does, so a handler
// may delete the link.
struct Link {
    virtual ~Link() = default; // closes at once, without events
    virtual void write(const QByteArray &bytes) = 0;
};

// The module's one entry: starts a connection to host:port.
using OpenLink = Link *(*)(const QString &host, quint16 port, Events events);
inline constexpr const char *OpenLinkSymbol = "wl_tls_open";

// A connection under way, or null with why in *fault when the module cannot be opened.
std::unique_ptr<Link> open(const QString &host, quint16 port, Events events, QString *fault);

} // namespace platform::tls
