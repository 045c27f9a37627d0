/*
 * Maps non-blocking Linux sockets onto Winsock-style notifications and error numbers, and resolves
 * host names beside them. startNotifications gives a descriptor a Watch, kept in a table by
 * handle; later calls find it there to change its mode or rearm it, and its notifiers pass events
 * from the event loop to the sink. A watched descriptor must therefore be closed through
 * closeSocket, which retires its Watch first. Look-ups share one Lookups state: lookupHost stores
 * the answer function under an id, a worker or starter finds the address, and answerLookup hands
 * it over once. Neither table has a lock.
 */
#include "platform/Sockets.h"
#include "platform/Worker.h"
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

// Several errno values may share one number: EPIPE and ESHUTDOWN both give 10058. EWOULDBLOCK
// needs no case, being the same value as EAGAIN on Linux; adding one would be a duplicate label.
int winsockError(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return 10004;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE: case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: case EHOSTDOWN: return 10065;
    default: return 10022;
    }
}

namespace {

// While this is null, notifications are dropped, not kept for a later sink.
NotifySink g_sink = nullptr;

sockaddr_in makeAddress(quint32 address, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// One watched descriptor. Its notifiers are disarmed as the old interface did: a read
// notification waits for the next receive, an accept notification for the next accept.
class Watch : public QObject {
public:
    // The mode decides which notifier may run: the reader in Listening, Connected and Datagram,
    // the writer in Connecting, neither in Idle. A Connected socket gets its writer only through
    // armWrite.
    enum class Mode { Idle, Listening, Connecting, Connected, Datagram };

    Watch(int handle, Mode mode) : handle(handle), mode(mode)
    {
        // A new QSocketNotifier starts enabled, so both are switched off until setMode picks the
        // one the mode needs.
        reader = new QSocketNotifier(handle, QSocketNotifier::Read, this);
        writer = new QSocketNotifier(handle, QSocketNotifier::Write, this);
        reader->setEnabled(false);
        writer->setEnabled(false);
        connect(reader, &QSocketNotifier::activated, this, [this] { readReady(); });
        connect(writer, &QSocketNotifier::activated, this, [this] { writeReady(); });
        setMode(mode);
    }

    void setMode(Mode m)
    {
        mode = m;
        // An idle stream socket polls as hung up; watching it would spin.
        reader->setEnabled(!closed && !closeReported &&
                           (m == Mode::Listening || m == Mode::Connected || m == Mode::Datagram));
        writer->setEnabled(!closed && m == Mode::Connecting);
    }

    // Called after each receive or accept, whatever its result. If bytes are still waiting, the
    // reader fires again on the next turn of the loop, so a caller that read only a part is told
    // again.
    void rearmRead()
    {
        if (!closed && !closeReported && (mode == Mode::Connected || mode == Mode::Datagram || mode == Mode::Listening))
            reader->setEnabled(true);
    }

    // A connected socket is nearly always writable, so a writer left on would fire without end. It
    // is armed only after a refused send, and writeReady switches it off again.
    void armWrite()
    {
        if (!closed && mode == Mode::Connected)
            writer->setEnabled(true);
    }

    // The object lives on until the event loop deletes it, so closed is what stops delayed calls
    // and rearming in the meantime.
    void retire()
    {
        closed = true;
        reader->setEnabled(false);
        writer->setEnabled(false);
        deleteLater(); // may be inside one of its own notifier's signals
    }

    // Posts later from the event loop, unless the descriptor is closed meanwhile.
    void postLater(int event, int error)
    {
        QPointer<Watch> self(this);
        QTimer::singleShot(0, this, [self, event, error] {
            if (self && !self->closed)
                self->post(event, error);
        });
    }

    void post(int event, int error)
    {
        if (g_sink)
            g_sink(handle, event, error);
    }

    void readReady()
    {
        // Off before anything is posted: the sink may receive at once, and the rearmRead of that
        // call must not be undone afterwards.
        reader->setEnabled(false);
        // These two are not probed: recv fails on a listener, and an empty datagram would return 0
        // and look like the end of a stream.
        if (mode == Mode::Listening || mode == Mode::Datagram) {
            post(mode == Mode::Listening ? NotifyAccept : NotifyRead, 0);
            return;
        }
        char probe;
        // Peeking tells data from the end of the stream and leaves the byte for the caller. Since
        // bytes come before the end, the close is seen only when all of them have been received.
        // An orderly end posts error 0, a reset (ECONNRESET) 10054.
        const ssize_t n = ::recv(handle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            post(NotifyRead, 0);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            reader->setEnabled(true); // woken for nothing
        } else {
            closeReported = true;
            post(NotifyClose, n == 0 ? 0 : winsockError(errno));
        }
    }

    void writeReady()
    {
        writer->setEnabled(false);
        if (mode == Mode::Connecting) {
            // A finished connect makes the socket writable whether it worked or not; SO_ERROR
            // holds the outcome. With ECONNREFUSED the mode becomes Idle and the sink gets 10061;
            // with 0 it becomes Connected.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len);
            // The mode changes before the sink is told, so that a send or receive made from the
            // notification finds the Watch in its new state and can arm it.
            setMode(err ? Mode::Idle : Mode::Connected);
            connectDone(err ? winsockError(err) : 0);
        } else {
            post(NotifyWrite, 0);
        }
    }

    void connectDone(int error)
    {
        // The sink may close the socket while handling the connect notification, and then no write
        // notification may follow.
        QPointer<Watch> self(this);
        post(NotifyConnect, error);
        // As the old interface did: a connected socket may write at once.
        if (!error && self && !closed)
            post(NotifyWrite, 0);
    }

    const int handle;
    Mode mode;
    bool closed = false;
    // Once set it stays set: an ended stream polls as readable for good, so arming the reader
    // again would repeat the close notification.
    bool closeReported = false;
    QSocketNotifier *reader;
    QSocketNotifier *writer;
};

// Holds one Watch for each watched descriptor. A Watch has no parent object; closeSocket takes it
// out and retires it.
QHash<int, Watch *> &watches()
{
    static QHash<int, Watch *> w;
    return w;
}

Watch *watchOf(int handle) { return watches().value(handle, nullptr); }

int lastError() { return winsockError(errno); }

} // namespace

void setNotifySink(NotifySink sink) { g_sink = sink; }

int openSocket(bool datagram, int *handle)
{
    const int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            datagram ? IPPROTO_UDP : IPPROTO_TCP);
    *handle = fd;
    if (fd < 0)
        return lastError();
    if (!datagram) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // requests go out whole, at once
    }
    return 0;
}

int closeSocket(int handle)
{
    // The notifiers must stop before the descriptor is closed: the kernel may give the same number
    // to the next socket, which this Watch would then report on.
    if (Watch *w = watches().take(handle))
        w->retire();
    return ::close(handle) == 0 ? 0 : lastError();
}

int startNotifications(int handle)
{
    if (watchOf(handle))
        return 0;
    // The socket may already be listening or connected when watching starts, so its mode is read
    // from the kernel. getpeername succeeds only with a peer; a fresh stream socket fails it and
    // stays Idle.
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return lastError();
    int listening = 0;
    len = sizeof listening;
    ::getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len);
    quint32 a;
    quint16 p;
    Watch::Mode mode = Watch::Mode::Idle;
    if (type == SOCK_DGRAM)
        mode = Watch::Mode::Datagram;
    else if (listening)
        mode = Watch::Mode::Listening;
    else if (peerAddress(handle, &a, &p) == 0)
        mode = Watch::Mode::Connected;
    watches().insert(handle, new Watch(handle, mode));
    return 0;
}

bool isWatched(int handle) { return watchOf(handle) != nullptr; }

int bindSocket(int handle, quint32 address, quint16 port)
{
    const sockaddr_in sa = makeAddress(address, port);
    return ::bind(handle, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0 ? 0 : lastError();
}

int listenSocket(int handle, int backlog)
{
    if (::listen(handle, backlog) != 0)
        return lastError();
    if (Watch *w = watchOf(handle))
        w->setMode(Watch::Mode::Listening);
    return 0;
}

int acceptSocket(int listener, int *handle)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both flags
    // are asked for here.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The error is taken before rearmRead, whose calls may change errno. The listener is rearmed
    // after a failed accept too, or it would announce no further connection.
    const int err = fd < 0 ? lastError() : 0;
    Watch *w = watchOf(listener);
    if (w)
        w->rearmRead();
    *handle = fd;
    if (fd < 0)
        return err;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The new Watch starts with its reader on, so bytes that came before the accept are still
    // announced.
    if (w)
        watches().insert(fd, new Watch(fd, Watch::Mode::Connected));
    return 0;
}

int connectSocket(int handle, quint32 address, quint16 port)
{
    const sockaddr_in sa = makeAddress(address, port);
    const int rc = ::connect(handle, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    const int err = rc == 0 ? 0 : errno;
    Watch *w = watchOf(handle);
    if (rc == 0 || err == ECONNREFUSED) {
        // Known at once; still told through the notification, never inside this call.
        if (w) {
            w->setMode(rc == 0 ? Watch::Mode::Connected : Watch::Mode::Idle);
            // The socket may be closed before the timer fires. The timer's context covers a
            // deleted Watch, the closed flag one that is retired but not yet deleted.
            QPointer<Watch> self(w);
            const int code = rc == 0 ? 0 : winsockError(err);
            QTimer::singleShot(0, w, [self, code] {
                if (self && !self->closed)
                    self->connectDone(code);
            });
        }
        return rc == 0 ? 0 : WsaWouldBlock;
    }
    if (err == EINPROGRESS || err == EAGAIN) {
        if (w)
            w->setMode(Watch::Mode::Connecting);
        return WsaWouldBlock;
    }
    // Other failures are final and bring no notification: ENETUNREACH, for example, is returned as
    // 10051.
    return winsockError(err);
}

qint64 sendBytes(int handle, const char *data, qint64 size, int *error)
{
    const ssize_t n = ::send(handle, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    *error = n < 0 ? lastError() : 0;
    // Only a send that took nothing arms the writer. If 4000 of 10000 bytes are taken, the result
    // is 4000 and no write notification is due; the caller must offer the rest, and a refusal of
    // that arms it.
    if (n < 0 && *error == WsaWouldBlock)
        if (Watch *w = watchOf(handle))
            w->armWrite();
    return n;
}

qint64 sendDatagram(int handle, const char *data, qint64 size, quint32 address, quint16 port, int *error)
{
    const sockaddr_in sa = makeAddress(address, port);
    const ssize_t n = ::sendto(handle, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    *error = n < 0 ? lastError() : 0;
    return n;
}

qint64 receiveBytes(int handle, char *buffer, qint64 size, bool peek, int *error)
{
    const ssize_t n = ::recv(handle, buffer, size_t(size), MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    *error = n < 0 ? lastError() : 0;
    // A peek or a receive that found nothing rearms the reader as well. The error is already
    // stored, so errno may change here.
    if (Watch *w = watchOf(handle))
        w->rearmRead();
    return n;
}

qint64 receiveDatagram(int handle, char *buffer, qint64 size, bool peek, quint32 *address, quint16 *port,
                       bool *truncated, int *error)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the result the datagram's real length, so a cut is known.
    const ssize_t n = ::recvfrom(handle, buffer, size_t(size), MSG_DONTWAIT | MSG_TRUNC | (peek ? MSG_PEEK : 0),
                                 reinterpret_cast<sockaddr *>(&sa), &len);
    *error = n < 0 ? lastError() : 0;
    *truncated = n > size;
    *address = ntohl(sa.sin_addr.s_addr);
    *port = ntohs(sa.sin_port);
    if (Watch *w = watchOf(handle))
        w->rearmRead();
    // A datagram of 1500 bytes read into 512 makes n 1500: truncated is set and 512 is returned,
    // the bytes really in buffer. On failure n is -1, truncated is false and the address and port
    // are 0.
    return n < 0 ? n : qMin<qint64>(n, size);
}

int pendingBytes(int handle, qint64 *count)
{
    int n = 0;
    if (::ioctl(handle, FIONREAD, &n) != 0) {
        *count = 0;
        return lastError();
    }
    *count = n;
    return 0;
}

namespace {
// getsockname and getpeername have the same signature, so one body serves both. The outputs are
// written only on success.
int addressOf(int (*query)(int, sockaddr *, socklen_t *), int handle, quint32 *address, quint16 *port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(handle, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return lastError();
    *address = ntohl(sa.sin_addr.s_addr);
    *port = ntohs(sa.sin_port);
    return 0;
}
} // namespace

int localAddress(int handle, quint32 *address, quint16 *port) { return addressOf(::getsockname, handle, address, port); }

int peerAddress(int handle, quint32 *address, quint16 *port) { return addressOf(::getpeername, handle, address, port); }

int readOption(int handle, Option option, int *value)
{
    if (option == Option::LargestDatagram) {
        int type = 0;
        socklen_t len = sizeof type;
        // The type is not used; the query only makes a bad handle fail with its own error. The
        // size is the same for every socket: 65535 - 20 - 8 = 65507.
        if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
            return lastError();
        *value = 65507; // 65535 less the IPv4 and UDP headers
        return 0;
    }
    socklen_t len = sizeof *value;
    const int name = option == Option::ReceiveBuffer ? SO_RCVBUF : SO_SNDBUF;
    return ::getsockopt(handle, SOL_SOCKET, name, value, &len) == 0 ? 0 : lastError();
}

int allowBroadcast(int handle)
{
    const int one = 1;
    return ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0 ? 0 : lastError();
}

int localHostName(QString *name)
{
    // The last byte is kept out of the call and stays zero, since gethostname need not terminate a
    // name it cuts.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return lastError();
    *name = QString::fromLocal8Bit(buf);
    return 0;
}

bool parseDotted(const QString &text, quint32 *address)
{
    // Four decimal parts only: inet_aton would also take "1", "0x7f.1" and other old forms.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 a = 0;
    for (const QString &p : parts) {
        // At most three characters, all digits, keep toInt from overflowing and from taking signs
        // or spaces. Leading zeros stay decimal: "010" is 10.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int v = p.toInt();
        if (v > 255)
            return false;
        a = (a << 8) | quint32(v);
    }
    *address = a;
    return true;
}

QString dotted(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 255)
        .arg((address >> 8) & 255)
        .arg(address & 255);
}

// Host-name look-ups.
namespace {
// An id is in pending until it is answered or cancelled; workers has it only while the system's
// resolver is used, not a starter.
struct Lookups {
    QHash<int, LookupAnswer> pending;
    int nextId = 1;
    int starting = 0; // the id being started: an answer given now waits for the loop
    LookupStarter starter;
    Resolver resolver;
    QHash<int, std::shared_ptr<Worker>> workers; // the real look-ups under way
};
Lookups &lookups()
{
    static Lookups l;
    return l;
}

// Also reached with 0 when the resolver succeeds without a result; that falls to the default,
// WsaNoRecovery.
int fromResolverError(int gai)
{
    switch (gai) {
    case EAI_NONAME: return WsaHostNotFound;
    case EAI_AGAIN: return WsaTryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA: return WsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WsaNoData;
#endif
    default: return WsaNoRecovery;
    }
}

// The system's resolver on a worker, so that a slow name server never holds the window.
// Qt's look-up would do the same, but would map Qt Network and its Kerberos libraries at
// every start.
void startRealLookup(int id, const QString &name)
{
    struct Answer {
        int error = 0;
        quint32 address = 0;
    };
    // Shared by the worker, which fills it, and the completion, which reads it, so it lasts as
    // long as either needs it.
    auto answer = std::make_shared<Answer>();
    // Names outside ASCII go to the resolver in their ASCII form.
    const QByteArray ace = name.isEmpty() ? QByteArray() : QUrl::toAce(name);
    Lookups &l = lookups();
    l.workers.insert(id, Worker::start(
        QCoreApplication::instance(),
        [answer, ace](const Worker &) {
            // An empty name, or one toAce rejects, fails without asking a server, yet takes the
            // usual way back, so the caller is still answered later.
            if (ace.isEmpty()) {
                answer->error = WsaHostNotFound;
                return;
            }
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *res = nullptr;
            const int rc = ::getaddrinfo(ace.constData(), nullptr, &hints, &res);
            if (rc != 0 || !res) {
                // As before: a name the servers deny is not found, any other failure
                // may pass when tried again.
                const int error = rc == 0 ? WsaNoData : rc == EAI_FAIL ? WsaHostNotFound : fromResolverError(rc);
                // EAI_MEMORY, for example, is WsaNoRecovery from fromResolverError and WsaTryAgain
                // here. resolveHostNow does not make this change.
                answer->error = error == WsaNoRecovery ? WsaTryAgain : error;
            } else {
                answer->address = ntohl(reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr);
            }
            if (res)
                ::freeaddrinfo(res);
        },
        [id, answer] {
            lookups().workers.remove(id);
            answerLookup(id, answer->error, answer->address);
        }));
}
} // namespace

int lookupHost(const QString &name, LookupAnswer answer)
{
    Lookups &l = lookups();
    const int id = l.nextId++;
    if (l.nextId <= 0)
        l.nextId = 1;
    // Stored before the look-up starts, because a starter may answer at once and answerLookup
    // drops ids it does not find.
    l.pending.insert(id, std::move(answer));
    l.starting = id;
    if (l.starter)
        l.starter(id, name);
    else
        startRealLookup(id, name);
    l.starting = 0;
    return id;
}

// Removing the pending entry is what guarantees silence: an answer that still arrives finds no id.
// The result is false when the id was already answered or cancelled.
bool cancelLookup(int id)
{
    Lookups &l = lookups();
    if (const std::shared_ptr<Worker> w = l.workers.take(id))
        w->cancel();
    return l.pending.remove(id) > 0;
}

bool lookupPending(int id) { return lookups().pending.contains(id); }

void answerLookup(int id, int error, quint32 address)
{
    Lookups &l = lookups();
    // A starter answering inside lookupHost would reach the caller before it has the id. The
    // answer is repeated from the event loop, when starting is 0 again.
    if (id == l.starting) {
        QTimer::singleShot(0, QCoreApplication::instance(), [id, error, address] { answerLookup(id, error, address); });
        return;
    }
    auto it = l.pending.find(id);
    if (it == l.pending.end())
        return; // cancelled
    // The function is moved out and its entry erased before the call, because it may start or
    // cancel look-ups and so change the table. Inside it lookupPending(id) is already false, and a
    // second answer to the same id is ignored.
    LookupAnswer answer = std::move(*it);
    l.pending.erase(it);
    answer(error, address);
}

int resolveHostNow(const QString &name, quint32 *address)
{
    // Dotted addresses and the empty name are settled first, so a resolver set by setResolver is
    // not asked about them.
    if (parseDotted(name, address))
        return 0;
    if (name.isEmpty()) {
        *address = INADDR_ANY;
        return 0;
    }
    if (lookups().resolver)
        return lookups().resolver(name, address);
    addrinfo hints{};
    // Restricting the results to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo *res = nullptr;
    const int rc = ::getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &res);
    if (rc != 0 || !res)
        return fromResolverError(rc);
    *address = ntohl(reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(res);
    return 0;
}

void setLookupStarter(LookupStarter starter) { lookups().starter = std::move(starter); }
void setResolver(Resolver resolver) { lookups().resolver = std::move(resolver); }

} // namespace platform::net
