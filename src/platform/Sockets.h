#pragma once
#include <QString>
#include <functional>

// Plain IPv4 sockets under the program's own socket object: non-blocking descriptors
// watched on the user-interface thread, whose readiness is reported as the notification
// bits of the old asynchronous socket interface and whose failures carry Winsock error
// numbers. Addresses are IPv4 in host byte order (127.0.0.1 is 0x7F000001).
//
// Notifications behave as that interface promised: one read (accept) notification, then
// none until the next receive (accept) call; a write notification when a connect
// completes and when room comes back after a send was refused; a close notification
// once, after every received byte has been announced. The sink is called from the
// event loop, never from inside a call of this module.
namespace platform::net {

enum Notification { NotifyRead = 1, NotifyWrite = 2, NotifyAccept = 8, NotifyConnect = 16, NotifyClose = 32 };

// Winsock numbers the socket object tests for.
enum : int {
    WsaInterrupted = 10004,
    WsaBadHandle = 10038,
    WsaMessageTooLong = 10040,
    WsaWouldBlock = 10035,
    WsaAddressFamily = 10047,
    WsaAddressNotAvailable = 10049,
    WsaConnectionRefused = 10061,
    WsaHostNotFound = 11001,
    WsaTryAgain = 11002,
    WsaNoRecovery = 11003,
    WsaNoData = 11004,
};

// The Winsock number of an errno value (10022 "Invalid argument" for one without a match).
int winsockError(int err);

// Receives every notification of every watched descriptor.
using NotifySink = void (*)(int handle, int event, int error);
void setNotifySink(NotifySink sink);

// Each call returns 0 or a Winsock number unless it says otherwise.
int openSocket(bool datagram, int *handle);
int closeSocket(int handle);
// Starts the notifications of a descriptor (its later modes are followed by the calls below).
int startNotifications(int handle);
bool isWatched(int handle);
int bindSocket(int handle, quint32 address, quint16 port);
int listenSocket(int handle, int backlog);
// The accepted connection is watched when its listener is.
int acceptSocket(int listener, int *handle);
// 0 and WsaWouldBlock both mean "under way": the outcome comes as a connect notification,
// also when the system refuses at once.
int connectSocket(int handle, quint32 address, quint16 port);
// Bytes taken (>= 0) or -1 with *error set. A refused send (WsaWouldBlock) arms the
// write notification.
qint64 sendBytes(int handle, const char *data, qint64 size, int *error);
qint64 sendDatagram(int handle, const char *data, qint64 size, quint32 address, quint16 port, int *error);
qint64 receiveBytes(int handle, char *buffer, qint64 size, bool peek, int *error);
// One datagram into buffer; *truncated when it was longer than size (its rest is lost
// unless peek).
qint64 receiveDatagram(int handle, char *buffer, qint64 size, bool peek, quint32 *address, quint16 *port,
                       bool *truncated, int *error);
// Bytes ready to read: for a datagram socket the size of the next datagram.
int pendingBytes(int handle, qint64 *count);
int localAddress(int handle, quint32 *address, quint16 *port);
int peerAddress(int handle, quint32 *address, quint16 *port);
enum class Option { ReceiveBuffer, SendBuffer, LargestDatagram };
int readOption(int handle, Option option, int *value);
int allowBroadcast(int handle);
int localHostName(QString *name);

// A dotted IPv4 address ("10.0.0.1") only; names and other forms give false.
bool parseDotted(const QString &text, quint32 *address);
QString dotted(quint32 address);

// Host-name look-ups. lookupHost returns an id (> 0); the answer (error 0 and the first
// IPv4 address, or a Winsock number) comes later from the event loop, unless the id was
// cancelled first.
using LookupAnswer = std::function<void(int error, quint32 address)>;
int lookupHost(const QString &name, LookupAnswer answer);
bool cancelLookup(int id);
bool lookupPending(int id);
// Blocking: a dotted address as it stands, the empty name as any local address.
int resolveHostNow(const QString &name, quint32 *address);

// Test seams. A starter replaces the real look-up (Qt's QHostInfo): it is told the id
// and the name and answers through answerLookup, now or later. A resolver replaces the
// blocking look-up. Empty functions restore the real ones.
using LookupStarter = std::function<void(int id, const QString &name)>;
void setLookupStarter(LookupStarter starter);
void answerLookup(int id, int error, quint32 address);
using Resolver = std::function<int(const QString &name, quint32 *address)>;
void setResolver(Resolver resolver);

} // namespace platform::net
