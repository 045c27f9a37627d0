/*
 * Keeps one process-wide Layer that links system socket handles and look-up ids to the Socket
 * objects that own them. The first registration builds the registry, the window and the hook;
 * forgetting the last registered socket takes them down again. Socket events enter through
 * notified() and look-up answers through the lambda in ResolveHostAsync(); both end in dispatch(),
 * which finds the owner by route and calls its WndProc. Accepted connections wait apart from this
 * in the pending map, which owns its sockets.
 */
#include "net/modSocket.h"
#include "net/RouteTable.h"
#include "net/Socket.h"
#include "net/SocketError.h"
#include "net/Windows1252.h"
#include "platform/Sockets.h"
#include <QObject>
#include <map>

namespace modSocket {
namespace {

// The message window of the layer: it exists while a socket is registered, and every
// notification and look-up answer passes through it to the route's owner.
class MessageWindow : public QObject {
public:
    MessageWindow() { setObjectName(QStringLiteral("SOCKET_WINDOW")); }
};

// registry and pending are null until their first entry and again after the last one goes.
// registry borrows its Socket pointers, while pending owns them.
struct Layer {
    int users = 0;
    bool started = false;
    std::unique_ptr<MessageWindow> window;
    bool hooked = false;
    std::unique_ptr<std::map<int, Socket *>> registry;                   // SocketRegistry
    std::unique_ptr<std::map<int, std::unique_ptr<Socket>>> pending;     // PendingAccepts
    RouteTable lookupRoutes;
    RouteTable socketRoutes;
};

Layer &layer()
{
    static Layer l;
    return l;
}

// The dispatcher. It keeps nothing of its own across the owner's call, which may close
// sockets and take the window away.
void dispatch(quint32 message, int wParam, qint32 lParam)
{
    Layer &l = layer();
    if (!l.window || !l.hooked)
        return;
    // Nothing here keeps look-up ids and socket handles apart by value, so the message picks the
    // table.
    const RouteTable &table = message == LookupMessage ? l.lookupRoutes : l.socketRoutes;
    Socket *owner = table.ownerOf(wParam);
    if (!owner)
        return;
    try {
        owner->WndProc(0, message, wParam, lParam);
    } catch (const std::exception &) {
        // The message counts as handled; the program goes on and shows nothing.
    }
}

void notified(int handle, int event, int error)
{
    // The masks keep each part in its own half: error 10054 (0x2746) with event 1 gives
    // 0x27460001, which HiWord() and LoWord() split again. The shift is done unsigned because an
    // error of 0x8000 or more reaches the sign bit.
    dispatch(SocketMessage, handle, qint32((quint32(error & 0xFFFF) << 16) | quint32(event & 0xFFFF)));
}

void hook()
{
    Layer &l = layer();
    if (l.hooked)
        return;
    l.hooked = true;
    platform::net::setNotifySink(&notified);
}

void unhook()
{
    Layer &l = layer();
    if (!l.hooked)
        return;
    // Routes nothing from now on.
    l.lookupRoutes.reset();
    l.socketRoutes.reset();
    // The sink stays set in the platform layer; with hooked false, dispatch() drops whatever still
    // arrives.
    l.hooked = false;
}

[[noreturn]] void raise(int number, const char *source)
{
    throw SocketError(number, WinsockErrorText(number), QString::fromLatin1(source));
}

} // namespace

int InitiateProcesses()
{
    Layer &l = layer();
    ++l.users;
    if (l.started)
        return 0;
    l.started = true;
    const int rc = StartWinsock();
    if (rc != 0)
        raise(rc, "modSocket.InitiateProcesses");
    return 0;
}

int FinalizeProcesses()
{
    Layer &l = layer();
    --l.users;
    if (l.started && l.users == 0) {
        const int rc = StopWinsock();
        if (rc != 0)
            raise(rc, "modSocket.FinalizeProcesses");
        unhook();
        // unhook() returns early when no socket was registered, yet look-up routes can exist
        // without one, so the tables are cleared here as well.
        l.lookupRoutes.reset();
        l.socketRoutes.reset();
        l.started = false;
    }
    return 0;
}

// The system's sockets need no start-up here: the use count is the whole of it.
int StartWinsock() { return 0; }
int StopWinsock() { return 0; }

QString WinsockErrorText(int code)
{
    static const std::map<int, const char *> texts = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    const auto it = texts.find(code);
    return QString::fromLatin1(it != texts.end() ? it->second : "Unknown error.");
}

int CreateWinsockMessageWindow()
{
    Layer &l = layer();
    if (!l.window)
        l.window = std::make_unique<MessageWindow>();
    return l.window ? 0 : 7;
}

int DestroyWinsockMessageWindow()
{
    layer().window.reset();
    return 0;
}

bool MessageWindowExists() { return layer().window != nullptr; }

bool RegisterSocket(int handle, Socket *owner, bool ask)
{
    Layer &l = layer();
    if (!l.registry) {
        l.registry = std::make_unique<std::map<int, Socket *>>();
        if (CreateWinsockMessageWindow() == 7)
            throw SocketError(7, QStringLiteral("Out of memory"), QStringLiteral("modSocket.RegisterSocket"));
        hook();
    }
    // The route goes in before notifications start, so the first event already finds its owner.
    l.socketRoutes.add(handle, owner);
    if (ask) {
        const int rc = platform::net::startNotifications(handle);
        if (rc != 0)
            raise(rc, "modSocket.RegisterSocket");
    }
    (*l.registry)[handle] = owner;
    return true;
}

void ForgetSocket(int handle)
{
    Layer &l = layer();
    l.socketRoutes.remove(handle);
    if (!l.registry)
        return;
    l.registry->erase(handle);
    if (l.registry->empty()) {
        l.registry.reset();
        // unhook() empties the look-up routes too, so answers still on their way are dropped once
        // the last socket is gone.
        unhook();
        DestroyWinsockMessageWindow();
    }
}

bool HasSocket(int handle)
{
    const Layer &l = layer();
    return l.registry && l.registry->count(handle) > 0;
}

// The callback has to be built before lookupHost() returns the id, so both share an int that is
// filled in afterwards; a plain copy would stay 0. The callback writes through answer only while
// the route exists, so the route must be removed before that variable goes away.
int ResolveHostAsync(const QString &name, quint32 *answer, Socket *owner)
{
    // The answer never comes inside lookupHost, so the id is known (and routed) by then.
    auto id = std::make_shared<int>(0);
    *id = platform::net::lookupHost(name, [id, answer](int error, quint32 address) {
        // A route taken out (the look-up cancelled, its socket closed) lets the answer fall.
        if (!layer().lookupRoutes.ownerOf(*id))
            return;
        // On failure *answer keeps its old value, and the owner learns of it from the error in the
        // high word.
        if (error == 0)
            *answer = address;
        dispatch(LookupMessage, *id, qint32(quint32(error & 0xFFFF) << 16));
    });
    if (*id != 0)
        layer().lookupRoutes.add(*id, owner);
    return *id;
}

void ForgetLookup(int handle) { layer().lookupRoutes.remove(handle); }

void HoldAcceptedSocket(int handle)
{
    Layer &l = layer();
    if (!l.pending)
        l.pending = std::make_unique<std::map<int, std::unique_ptr<Socket>>>();
    auto holder = std::make_unique<Socket>();
    // Accept() comes before the map entry, so if it throws, holder is destroyed and no entry for
    // it is left.
    holder->Accept(handle);
    (*l.pending)[handle] = std::move(holder);
}

bool HasPendingAccept(int handle)
{
    const Layer &l = layer();
    return l.pending && l.pending->count(handle) > 0;
}

Socket *PendingAcceptHolder(int handle)
{
    const Layer &l = layer();
    if (!HasPendingAccept(handle))
        throw SocketError(5, QStringLiteral("Invalid procedure call or argument"),
                          QStringLiteral("modSocket.PendingAcceptHolder"));
    // The map keeps ownership; the caller gets a borrowed pointer.
    return l.pending->at(handle).get();
}

std::unique_ptr<Socket> DropPendingAccept(int handle)
{
    Layer &l = layer();
    if (!HasPendingAccept(handle))
        throw SocketError(5, QStringLiteral("Invalid procedure call or argument"),
                          QStringLiteral("modSocket.DropPendingAccept"));
    // The Socket is moved out before the entry is erased, since erasing would destroy it. Its
    // destructor then runs with the caller, when the map is already in order.
    std::unique_ptr<Socket> holder = std::move(l.pending->at(handle));
    l.pending->erase(handle);
    if (l.pending->empty())
        l.pending.reset();
    return holder;
}

// The registry entry keeps its former pointer; the code here reads just the keys there, and
// delivery goes by route.
void RerouteSocket(int handle, Socket *owner) { layer().socketRoutes.reroute(handle, owner); }

// Both tables have to let go before the Socket is destroyed, or dispatch() would call into a dead
// object.
void ForgetOwner(const Socket *owner)
{
    layer().socketRoutes.removeOwner(owner);
    layer().lookupRoutes.removeOwner(owner);
}

int WinsockUsers() { return layer().users; }
bool WinsockStarted() { return layer().started; }
const RouteTable &LookupRoutes() { return layer().lookupRoutes; }
const RouteTable &SocketRoutes() { return layer().socketRoutes; }

int HiWord(qint32 value) { return int((quint32(value) >> 16) & 0xFFFF); }
int LoWord(qint32 value) { return int(quint32(value) & 0xFFFF); }

qint16 UnsignedToInteger(qint32 value)
{
    if (value < 0 || value > 65535)
        throw SocketError(6, QStringLiteral("Overflow"), QStringLiteral("modSocket.UnsignedToInteger"));
    // Goes by way of quint16 so the bits are kept: 40000 becomes -25536, and 65535 becomes -1.
    return qint16(quint16(value));
}

// Undoes UnsignedToInteger(): -25536 + 65536 = 40000.
int IntegerToUnsigned(qint16 value) { return value < 0 ? int(value) + 65536 : int(value); }

QString StringFromPointer(const char *text) { return text ? FromCp1252(QByteArray(text)) : QString(); }

} // namespace modSocket
