/*
 * Runs one TCP or UDP endpoint as a state machine: m_state decides which calls and notifications
 * are accepted, and a handle of -1 means there is no descriptor. Connecting opens and binds the
 * socket, then goes straight to ConnectToIP for a dotted address or waits for HostResolved.
 * WndProc brings in lookup results and socket events. TCP input collects in m_receiveBuffer until
 * it is read, while datagrams stay with the system. Output passes through m_sendBuffer, tried at
 * once and, for TCP, resumed when the socket can be written again. Signals may end in the object's
 * deletion, so code after them checks a QPointer or uses locals.
 */
#include "net/Socket.h"
#include "net/Windows1252.h"
#include "net/modSocket.h"
#include "platform/Dialogs.h"
#include "platform/Sockets.h"
#include <QPointer>
#include <cmath>
#include <cstring>

namespace pn = platform::net;

namespace {

const char *const WrongStateText = "Invalid operation at current state";
const char *const OutOfRangeText =
    "The argument passed to a function was not in the correct format or in the specified range.";
const char *const InvalidArgumentText = "Invalid argument";
const char *const UnsupportedTypeText = "Unsupported variant type.";
const char *const WrongProtocolText = "Wrong protocol or connection state for the requested transaction or request";

// A system that reports a buffer size of 0 would stall the send and receive loops.
constexpr int DefaultChunkSize = 65536;

[[noreturn]] void raise(int number, const char *description, const char *source)
{
    throw SocketError(number, QString::fromLatin1(description), QString::fromLatin1(source));
}

[[noreturn]] void raiseSystem(int number, const char *source)
{
    throw SocketError(number, modSocket::WinsockErrorText(number), QString::fromLatin1(source));
}

// Strings and booleans are left out although QVariant could convert them, so a port given as the
// text "80" is refused with 40018.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A number as a whole value, rounded half to even as the old conversions did; values
// beyond 32 bits come out of range.
qint64 wholeValue(const QVariant &v)
{
    // In the default rounding mode 80.5 becomes 80 and 81.5 becomes 82.
    const double d = std::nearbyint(v.toDouble());
    // Written as a negated range so that NaN, which fails both comparisons, is caught too. The
    // bounds lie inside the 64-bit range, which keeps the cast below defined, and the maximum
    // returned here fails the port checks.
    if (!(d > -4.0e18 && d < 4.0e18))
        return std::numeric_limits<qint64>::max();
    return qint64(d);
}

// Goes by the exact stored type and converts nothing. An unsigned or 64-bit integer passes
// isNumber but gets -1 here, which wireBytes refuses.
int kindOf(const QVariant &v)
{
    if (!v.isValid())
        return Socket::vbEmpty;
    const int id = v.typeId();
    if (id == QMetaType::Short) return Socket::vbInteger;
    if (id == QMetaType::Int) return Socket::vbLong;
    if (id == QMetaType::Float) return Socket::vbSingle;
    if (id == QMetaType::Double) return Socket::vbDouble;
    if (id == qMetaTypeId<Socket::Currency>()) return Socket::vbCurrency;
    if (id == qMetaTypeId<Socket::Date>()) return Socket::vbDate;
    if (id == QMetaType::QString) return Socket::vbString;
    if (id == QMetaType::Bool) return Socket::vbBoolean;
    if (id == QMetaType::UChar) return Socket::vbByte;
    if (id == QMetaType::QByteArray) return Socket::vbByteArray;
    return -1;
}

// Must agree with the sizes wireBytes produces. 0 covers both the kinds of variable length and the
// unknown ones; RecvData handles strings and byte arrays before it asks, so there 0 means
// unsupported.
int fixedSize(int kind)
{
    switch (kind) {
    case Socket::vbBoolean: case Socket::vbInteger: return 2;
    case Socket::vbByte: return 1;
    case Socket::vbCurrency: case Socket::vbDate: case Socket::vbDouble: return 8;
    case Socket::vbLong: case Socket::vbSingle: return 4;
    default: return 0;
    }
}

// Copies the machine's own byte order: the int 1 becomes 01 00 00 00 on a little-endian machine.
// Both ends must agree on that order.
template <typename T> QByteArray rawBytes(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// Needs at least sizeof(T) bytes; RecvData compares the sizes before it comes here. Copying avoids
// reading through a pointer that may not be aligned for T.
template <typename T> T fromRaw(const QByteArray &bytes)
{
    T value;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

// The wire image of a value; false for a kind that cannot be sent.
bool wireBytes(const QVariant &v, int kind, QByteArray *out)
{
    switch (kind) {
    case Socket::vbInteger: *out = rawBytes<qint16>(v.value<qint16>()); return true;
    case Socket::vbLong: *out = rawBytes<qint32>(v.toInt()); return true;
    case Socket::vbSingle: *out = rawBytes<float>(v.toFloat()); return true;
    case Socket::vbDouble: *out = rawBytes<double>(v.toDouble()); return true;
    // The scaled integer itself is sent: an amount of 1.5 is held as 15000 and goes out as eight
    // bytes.
    case Socket::vbCurrency: *out = rawBytes<qint64>(v.value<Socket::Currency>().scaled); return true;
    case Socket::vbDate: *out = rawBytes<double>(v.value<Socket::Date>().days); return true;
    case Socket::vbString: *out = ToCp1252(v.toString()); return true;
    // True is sent as -1, so both bytes are FF; false is two zero bytes.
    case Socket::vbBoolean: *out = rawBytes<qint16>(v.toBool() ? -1 : 0); return true;
    case Socket::vbByte: *out = rawBytes<quint8>(v.value<uchar>()); return true;
    case Socket::vbByteArray: *out = v.toByteArray(); return true;
    default: return false;
    }
}

// The reverse of wireBytes for the kinds of fixed size. Strings and byte arrays are turned into
// values by RecvData itself.
QVariant valueFromBytes(int kind, const QByteArray &b)
{
    switch (kind) {
    case Socket::vbInteger: return QVariant::fromValue(fromRaw<qint16>(b));
    case Socket::vbLong: return QVariant::fromValue(fromRaw<qint32>(b));
    case Socket::vbSingle: return QVariant::fromValue(fromRaw<float>(b));
    case Socket::vbDouble: return QVariant::fromValue(fromRaw<double>(b));
    case Socket::vbCurrency: return QVariant::fromValue(Socket::Currency{fromRaw<qint64>(b)});
    case Socket::vbDate: return QVariant::fromValue(Socket::Date{fromRaw<double>(b)});
    // The 16 bits as they came: any non-zero pattern reads true.
    case Socket::vbBoolean: return QVariant::fromValue(fromRaw<qint16>(b) != 0);
    case Socket::vbByte: return QVariant::fromValue(uchar(b.at(0)));
    default: return {};
    }
}

} // namespace

Socket::Socket(QObject *parent) : QObject(parent)
{
    // Paired with FinalizeProcesses in the destructor. If this raises, the object was never
    // completed, so its destructor does not run and the pair stays balanced.
    modSocket::InitiateProcesses();
}

Socket::~Socket()
{
    CancelLookups();
    // A hand-over object works on a descriptor that belongs to someone else, so it is left open.
    // Errors are swallowed here because an exception leaving a destructor would end the program.
    if (!m_handOver) {
        try {
            DestroySocket();
        } catch (const SocketError &) {
        }
    }
    // A hand-over object skipped DestroySocket, so its route may still point here and has to go
    // before the object does.
    modSocket::ForgetOwner(this);
    try {
        modSocket::FinalizeProcesses();
    } catch (const SocketError &) {
    }
}

// In a lookup message wParam is the lookup's number and the high word of lParam the error. In a
// socket message the low word of lParam is the event and the high word the error.
void Socket::WndProc(qintptr, quint32 uMsg, qintptr wParam, qint32 lParam)
{
    if (uMsg == modSocket::LookupMessage)
        HostResolved(int(wParam), modSocket::HiWord(lParam));
    else if (uMsg == modSocket::SocketMessage)
        PostSocket(modSocket::LoWord(lParam), modSocket::HiWord(lParam));
}

void Socket::setRemotePort(int port)
{
    // UDP may change its target while open, because the remote host and port are read afresh for
    // each datagram sent.
    if (m_protocol == sckTCPProtocol && m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.RemotePort");
    // 0 is accepted here as "not set", while a port passed to Connect must be at least 1.
    if (port < 0 || port > 65535)
        raise(40014, OutOfRangeText, "Socket.RemotePort");
    m_remotePort = port;
}

void Socket::setRemoteHost(const QString &host)
{
    if (m_protocol == sckTCPProtocol && m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.RemoteHost");
    m_remoteHost = host;
}

void Socket::setLocalPort(int port)
{
    if (m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.LocalPort");
    if (port < 0 || port > 65535)
        raise(40014, OutOfRangeText, "Socket.LocalPort");
    m_localPort = port;
}

void Socket::setProtocol(int protocol)
{
    // The protocol decides which sort of descriptor SocketExists opens and which receive path is
    // used, so it must not change under an open socket.
    if (m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.Protocol");
    m_protocol = protocol;
}

QString Socket::LocalHostName() const
{
    QString name;
    const int rc = pn::localHostName(&name);
    if (rc != 0)
        raiseSystem(rc, "Socket.GetLocalHostName");
    return name;
}

QString Socket::LocalIP() const
{
    // Once connected, the address recorded by ReadLocalAddress is the one in use. Otherwise the
    // machine's own name is resolved, which blocks.
    if (m_state == sckConnected)
        return m_localIP;
    quint32 address = 0;
    const int rc = pn::resolveHostNow(LocalHostName(), &address);
    if (rc != 0)
        raiseSystem(rc, "Socket.GetLocalIP");
    return pn::dotted(address);
}

int Socket::BytesReceived() const
{
    if (m_protocol != sckTCPProtocol)
        return int(PendingByteCount());
    // The buffer's size is 64 bits wide on 64-bit systems, so it is capped at what the signal and
    // the return type can carry.
    return int(qMin<qsizetype>(m_receiveBuffer.size(), std::numeric_limits<int>::max()));
}

void Socket::RaiseErrorEvent(int number, const char *source)
{
    // Set before the event so that a handler sees sckError and may call CloseSck, whose sckClosed
    // then stands.
    m_state = sckError;
    SocketErrorEvent e;
    e.Number = number;
    e.Description = modSocket::WinsockErrorText(number);
    e.Source = QString::fromLatin1(source);
    emit Error(e);
    // The handler may have deleted this object, so from here on just the local event is used.
    // Setting CancelDisplay in the handler suppresses the box.
    if (!e.CancelDisplay)
        platform::messageBox(nullptr, QMessageBox::NoIcon, e.Source, modSocket::WinsockErrorText(number));
}

// ---- Set-up ------------------------------------------------------------------------

bool Socket::SocketExists()
{
    // An open descriptor is reused, so Connect, BindInternal, Listen and SendData can each call
    // this without opening a second one.
    if (m_handle != -1)
        return true;
    int handle = -1;
    // Whatever is not sckTCPProtocol is treated as datagram, here and in the other protocol tests.
    const int rc = pn::openSocket(m_protocol != sckTCPProtocol, &handle);
    if (rc != 0) {
        RaiseErrorEvent(rc, "Socket.SocketExists");
        return false;
    }
    // Stored first because ProcessOptions reads the options through m_handle.
    m_handle = handle;
    ProcessOptions();
    return modSocket::RegisterSocket(handle, this, true);
}

void Socket::ProcessOptions()
{
    int value = 0;
    // For datagrams one limit serves both directions; a stream has separate send and receive
    // buffer sizes, read below.
    if (m_protocol != sckTCPProtocol) {
        pn::allowBroadcast(m_handle);
        const int rc = pn::readOption(m_handle, pn::Option::LargestDatagram, &value);
        if (rc != 0)
            raiseSystem(rc, "Socket.ProcessOptions");
        m_sendChunk = m_receiveChunk = value > 0 ? value : DefaultChunkSize;
        return;
    }
    int rc = pn::readOption(m_handle, pn::Option::ReceiveBuffer, &value);
    if (rc != 0)
        raiseSystem(rc, "Socket.ProcessOptions");
    m_receiveChunk = value > 0 ? value : DefaultChunkSize;
    rc = pn::readOption(m_handle, pn::Option::SendBuffer, &value);
    if (rc != 0)
        raiseSystem(rc, "Socket.ProcessOptions");
    m_sendChunk = value > 0 ? value : DefaultChunkSize;
}

void Socket::Connect(const QVariant &remoteHost, const QVariant &remotePort)
{
    if (m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.Connect");
    // Arguments overwrite the stored properties, so a later Connect without arguments goes to the
    // same place.
    if (remoteHost.isValid())
        m_remoteHost = remoteHost.toString();
    if (remotePort.isValid()) {
        if (!isNumber(remotePort))
            raise(40018, UnsupportedTypeText, "Socket.Connect");
        const qint64 port = wholeValue(remotePort);
        if (port < 1 || port > 65535)
            raise(40014, OutOfRangeText, "Socket.Connect");
        m_remotePort = int(port);
    }
    if (!SocketExists())
        return;
    // Without arguments the stored local port is used, and 0 leaves the choice to the system.
    if (!BindInternal({}, {}))
        return;
    // Datagrams need no handshake: the socket is usable once bound, and the remote name is
    // resolved when something is sent.
    if (m_protocol == sckUDPProtocol) {
        m_state = sckOpen;
        return;
    }
    quint32 address = 0;
    // False means either that the look-up is running and HostResolved will carry on, or that the
    // Error event was already raised. Neither leaves anything to do here.
    if (ResolveIfHostname(m_remoteHost, &address))
        ConnectToIP(address, 0);
}

bool Socket::ResolveIfHostname(const QString &host, quint32 *address)
{
    if (pn::parseDotted(host, address))
        return true;
    // Must precede the look-up, since HostResolved drops a result that arrives in another state.
    m_state = sckResolvingHost;
    // The look-up gets a bare pointer to this buffer and fills it after the call has returned, so
    // the buffer is a member and not a local.
    AllocLookupBuffer();
    const int lookup = modSocket::ResolveHostAsync(host, m_lookupBuffer.get(), this);
    // 0 means that no look-up was started; other numbers are kept so that CancelLookups can
    // withdraw them.
    if (lookup != 0) {
        m_pendingLookups.insert(lookup);
        return false;
    }
    FreeLookupBuffer();
    RaiseErrorEvent(pn::WsaNoRecovery, "Socket.ResolveIfHostname");
    return false;
}

void Socket::AllocLookupBuffer() { m_lookupBuffer = std::make_unique<quint32>(0); }
void Socket::FreeLookupBuffer() { m_lookupBuffer.reset(); }

void Socket::HostResolved(int lookup, int error)
{
    // The look-up is forgotten before the state is tested, so that a result coming after CloseSck
    // still clears its entries.
    m_pendingLookups.remove(lookup);
    modSocket::ForgetLookup(lookup);
    if (m_state != sckResolvingHost)
        return;
    if (error != 0) {
        FreeLookupBuffer();
        ConnectToIP(0, error);
        return;
    }
    m_state = sckHostResolved;
    // Copied out before the buffer is released.
    const quint32 address = m_lookupBuffer ? *m_lookupBuffer : 0;
    FreeLookupBuffer();
    try {
        ConnectToIP(address, 0);
    } catch (const SocketError &e) {
        // Nobody waits on this call: the failure must reach the owner as an event.
        RaiseErrorEvent(e.Number, "Socket.ConnectToIP");
    }
}

void Socket::ConnectToIP(quint32 address, int error)
{
    if (error != 0) {
        RaiseErrorEvent(error, "Socket.ConnectToIP");
        return;
    }
    // Set before the call because the connect notification is accepted in this state alone.
    m_state = sckConnecting;
    const int rc = pn::connectSocket(m_handle, address, quint16(modSocket::UnsignedToInteger(m_remotePort)));
    // Would-block is the usual answer of a non-blocking connect. The outcome arrives later as
    // NotifyConnect in PostSocket.
    if (rc == 0 || rc == pn::WsaWouldBlock)
        return;
    // This one error is thrown and not signalled: a caller of Connect gets it directly, and
    // HostResolved turns it into an event.
    if (rc == pn::WsaAddressNotAvailable)
        raiseSystem(rc, "Socket.ConnectToIP");
    RaiseErrorEvent(rc, "Socket.ConnectToIP");
}

bool Socket::BindInternal(const QVariant &portArg, const QVariant &addressArg)
{
    // sckOpen means that binding is done, so Listen after Bind and repeated UDP sends pass through
    // without binding twice.
    if (m_state == sckOpen)
        return true;
    int port = m_localPort;
    if (portArg.isValid()) {
        if (!isNumber(portArg))
            raise(40018, UnsupportedTypeText, "Socket.BindInternal");
        const qint64 p = wholeValue(portArg);
        if (p < 0 || p > 65535)
            raise(40014, OutOfRangeText, "Socket.BindInternal");
        port = int(p);
    }
    const QString text = addressArg.isValid() ? addressArg.toString() : QString();
    quint32 address = 0;
    if (pn::resolveHostNow(text, &address) != 0)
        raise(40014, InvalidArgumentText, "Socket.BindInternal");
    // Comes after the argument checks, so a bad port or address given to Bind raises before a
    // descriptor is opened.
    if (!SocketExists())
        return false;
    const int rc = pn::bindSocket(m_handle, address, quint16(port));
    if (rc != 0)
        raiseSystem(rc, "Socket.BindInternal");
    // An explicit port is remembered for later binds. For 0 the system picks one, say 50123, which
    // is kept apart in m_boundLocalPort: LocalPort then reports 50123, but m_localPort stays 0 and
    // the next bind is free to get another.
    if (port != 0) {
        m_localPort = port;
        return true;
    }
    quint32 local = 0;
    quint16 bound = 0;
    const int brc = pn::localAddress(m_handle, &local, &bound);
    if (brc != 0)
        raiseSystem(brc, "Socket.BindInternal");
    m_boundLocalPort = bound;
    return true;
}

void Socket::Bind(const QVariant &localPort, const QVariant &localIP)
{
    if (m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.Bind");
    if (BindInternal(localPort, localIP))
        m_state = sckOpen;
}

void Socket::Listen()
{
    // After Bind the state is sckOpen and the existing binding is used; from sckClosed the stored
    // local port is bound first.
    if (m_state != sckClosed && m_state != sckOpen)
        raise(40020, WrongStateText, "Socket.Listen");
    if (!SocketExists() || !BindInternal({}, {}))
        return;
    const int rc = pn::listenSocket(m_handle, 5);
    if (rc != 0)
        raiseSystem(rc, "Socket.Listen");
    m_state = sckListening;
}

bool Socket::ReadLocalAddress(int handle)
{
    quint32 address = 0;
    quint16 port = 0;
    // On failure the fields are emptied so that they do not show the address of an earlier
    // connection.
    if (pn::localAddress(handle, &address, &port) != 0) {
        m_boundLocalPort = 0;
        m_localIP.clear();
        return false;
    }
    m_boundLocalPort = port;
    m_localIP = pn::dotted(address);
    return true;
}

// Takes the handle as an argument because AcceptSteps asks about the new connection, not about the
// listening socket in m_handle.
bool Socket::ReadPeerAddress(int handle)
{
    quint32 address = 0;
    quint16 port = 0;
    m_remoteHost.clear(); // no reverse look-up is made
    if (pn::peerAddress(handle, &address, &port) != 0) {
        m_remotePort = 0;
        m_remoteHostIP.clear();
        return false;
    }
    m_remotePort = port;
    m_remoteHostIP = pn::dotted(address);
    return true;
}

// ---- Notifications -----------------------------------------------------------------

void Socket::PostSocket(int event, int error)
{
    // An error takes precedence over the event code and is reported in whatever state the socket
    // is.
    if (error != 0) {
        RaiseErrorEvent(error, "Socket.PostSocket");
        return;
    }
    // Cases are tied to a state, so a notification that arrives after the socket has moved on is
    // dropped.
    switch (event) {
    case pn::NotifyRead:
        if (m_protocol == sckTCPProtocol && m_state == sckConnected)
            RecvDataToBuffer();
        else if (m_protocol != sckTCPProtocol && m_state == sckOpen)
            ReadNotificationUDP();
        break;
    case pn::NotifyWrite:
        // Resumes a send that stopped on would-block; with nothing left to send the notification
        // means nothing.
        if (m_state == sckConnected && SendBufferLength() > 0)
            SendBuffered();
        break;
    case pn::NotifyAccept:
        if (m_state == sckListening)
            AcceptSteps();
        break;
    case pn::NotifyConnect:
        if (m_state == sckConnecting) {
            // Both addresses are filled in before the event, so a ConnectEvent handler can already
            // read them.
            ReadLocalAddress(m_handle);
            ReadPeerAddress(m_handle);
            m_state = sckConnected;
            emit ConnectEvent();
        }
        break;
    case pn::NotifyClose:
        if (m_state == sckConnected) {
            // The descriptor stays open: the owner still has to call CloseSck or destroy the
            // object.
            m_state = sckClosing;
            emit CloseSckEvent();
        }
        break;
    default:
        break;
    }
}

void Socket::AcceptSteps()
{
    int handle = -1;
    const int rc = pn::acceptSocket(m_handle, &handle);
    if (rc == pn::WsaWouldBlock)
        return; // the caller gave up before it was taken
    if (rc != 0) {
        RaiseErrorEvent(rc, "Socket.PostSocket");
        return;
    }
    try {
        // From here the message layer holds the connection, so that data or a close arriving
        // before Accept is not lost.
        modSocket::HoldAcceptedSocket(handle);
    } catch (const SocketError &e) {
        // Nothing holds the descriptor when the hold fails, so it is closed here.
        pn::closeSocket(handle);
        RaiseErrorEvent(e.Number, "Socket.PostSocket");
        return;
    }
    // During ConnectionRequest the remote properties describe the caller, so that a handler can
    // decide by address. The listener's own values are kept to be put back.
    const int keptPort = m_remotePort;
    const QString keptIP = m_remoteHostIP, keptHost = m_remoteHost;
    ReadPeerAddress(handle);
    QPointer<Socket> self(this);
    emit ConnectionRequest(handle);
    // Put back just while still listening. A handler may have closed this socket and accepted the
    // connection on it, and then the new peer's values must stay.
    if (self && m_state == sckListening) {
        m_remotePort = keptPort;
        m_remoteHostIP = keptIP;
        m_remoteHost = keptHost;
    }
    // A connection is taken during its event or not at all.
    if (modSocket::HasPendingAccept(handle)) {
        // This object may be gone by now, so the local handle is used and no member.
        pn::closeSocket(handle);
        modSocket::ForgetSocket(handle);
        modSocket::DropPendingAccept(handle);
    }
}

void Socket::Accept(int requestID)
{
    if (m_state != sckClosed)
        raise(40020, WrongStateText, "Socket.Accept");
    m_protocol = sckTCPProtocol;
    m_handle = requestID;
    try {
        // Needs m_handle set, which is why the handle is taken before it is known whether it may
        // be accepted; the paths that fail reset it.
        ProcessOptions();
    } catch (const SocketError &) {
        m_handle = -1; // not ours: never close what another part of the process owns
        m_sendChunk = m_receiveChunk = 0;
        throw;
    }
    if (modSocket::HasPendingAccept(requestID)) {
        // Fetched before the drop, which takes the entry away.
        Socket *holder = modSocket::PendingAcceptHolder(requestID);
        // Keeps the holder alive until this method returns, since its buffer and state are read
        // below.
        std::unique_ptr<Socket> keep = modSocket::DropPendingAccept(requestID);
        ReadLocalAddress(requestID);
        ReadPeerAddress(requestID);
        m_state = sckConnected;
        // Bytes that reached the holder first are moved over, so they stand ahead of what is
        // received here later.
        if (!holder->m_receiveBuffer.isEmpty())
            m_receiveBuffer += std::exchange(holder->m_receiveBuffer, QByteArray());
        // From here on notifications for the handle come to this object.
        modSocket::RerouteSocket(requestID, this);
        QPointer<Socket> self(this);
        // These bytes were already read from the system, so they have to be announced here.
        if (!m_receiveBuffer.isEmpty()) {
            emit DataArrival(BytesReceived());
            if (!self)
                return;
        }
        // A close the holder has already seen is passed on, after the data, so that the owner
        // hears of both in the order they came.
        if (holder->m_state == sckClosing) {
            m_state = sckClosing;
            emit CloseSckEvent();
        }
        return;
    }
    // A handle the message layer does not know belongs to another part of the process. m_handOver
    // makes the destructor leave it open and lets GetData read without the connected state.
    if (!modSocket::HasSocket(requestID)) {
        m_handOver = true;
        m_state = sckConnected;
        ReadLocalAddress(requestID);
        modSocket::RegisterSocket(requestID, this, false);
        return;
    }
    // The handle is already in use by a socket here and is not waiting for acceptance. It is given
    // back before raising, or the destructor would close that other socket's connection.
    m_handle = -1;
    m_sendChunk = m_receiveChunk = 0;
    raise(40006, WrongProtocolText, "Socket.Accept");
}

// ---- Closing -----------------------------------------------------------------------

void Socket::CloseSck()
{
    if (m_handle == -1)
        return;
    m_state = sckClosing;
    CancelLookups();
    DestroySocket();
    // The stored local port, remote host and remote port survive, so the object can connect again
    // with the same settings.
    m_boundLocalPort = 0;
    m_remoteHostIP.clear();
    m_receiveBuffer.clear();
    m_sendBuffer.clear();
    m_sendOffset = 0;
    m_sendChunk = m_receiveChunk = 0;
    m_state = sckClosed;
}

void Socket::DestroySocket()
{
    if (m_handle == -1)
        return;
    const int handle = m_handle;
    const int rc = pn::closeSocket(handle);
    // The descriptor is gone even when close reports a failure; keeping its number could
    // close someone else's later.
    modSocket::ForgetSocket(handle);
    // Cleared before the raise below, so that the destructor does not close the same number again.
    m_handle = -1;
    if (rc != 0) {
        m_state = sckError;
        raiseSystem(rc, "Socket.DestroySocket");
    }
}

void Socket::CancelLookups()
{
    // The set is emptied first and the loop runs over its own copy.
    const QSet<int> lookups = std::exchange(m_pendingLookups, {});
    for (int lookup : lookups) {
        // A look-up that could not be withdrawn and is still running keeps its entry; HostResolved
        // removes it if the result is delivered.
        if (pn::cancelLookup(lookup) || !pn::lookupPending(lookup))
            modSocket::ForgetLookup(lookup);
    }
    FreeLookupBuffer();
}

// ---- Sending -----------------------------------------------------------------------

void Socket::SendData(const QVariant &data)
{
    // UDP needs no Connect: the first send opens and binds the socket.
    if (m_protocol != sckTCPProtocol) {
        if (!SocketExists() || !BindInternal({}, {}))
            return;
        m_state = sckOpen;
    } else if (m_state != sckConnected) {
        raise(40006, WrongProtocolText, "Socket.SendData");
    }
    const int kind = kindOf(data);
    QByteArray bytes;
    if (!wireBytes(data, kind, &bytes))
        raise(40018, UnsupportedTypeText, "Socket.SendData");
    // Nothing is sent and no event is raised for an empty string or byte array, and UDP sends no
    // empty datagram.
    if (bytes.isEmpty())
        return;
    // Leftover bytes mean that an earlier TCP send is waiting for the write notification. New data
    // just joins the end, which keeps the order: 10 bytes waiting and 5 added make 15 for the next
    // write.
    const bool wasEmpty = SendBufferLength() == 0;
    if (wasEmpty) {
        m_sendBuffer = bytes;
        m_sendOffset = 0;
    } else {
        m_sendBuffer += bytes;
    }
    if (wasEmpty)
        SendBuffered();
}

void Socket::SendBuffered()
{
    if (m_protocol != sckTCPProtocol)
        SendBufferedDataUDP();
    else
        SendBufferedData();
}

void Socket::SendBufferedData()
{
    QPointer<Socket> self(this);
    qint64 count = 0;
    // Checked again after the events, whose handlers may have deleted the object, closed it or
    // queued more data.
    while (self && SendBufferLength() > 0 && m_handle != -1) {
        const qint64 left = SendBufferLength();
        // With a chunk of 65536, 150000 bytes go out as 65536, 65536 and 18928 when the system
        // takes each piece whole, followed by SendProgress(150000, 0) and SendComplete.
        const qint64 n = qMin<qint64>(m_sendChunk > 0 ? m_sendChunk : DefaultChunkSize, left);
        int error = 0;
        const qint64 k = pn::sendBytes(m_handle, m_sendBuffer.constData() + m_sendOffset, n, &error);
        if (k < 0) {
            if (error == pn::WsaWouldBlock) {
                // Progress is reported just when this run has sent something. The rest stays in
                // the buffer until NotifyWrite calls again.
                if (count >= 1)
                    emit SendProgress(int(count), int(left));
                return;
            }
            RaiseErrorEvent(error, "Socket.SendBufferedData");
            return;
        }
        count += k;
        // After a partial write the offset moves on, which spares shifting the remaining bytes.
        if (k < left) {
            m_sendOffset += k;
            continue;
        }
        // Emptied before the events, so that SendData from a handler finds an empty buffer and
        // starts sending at once.
        m_sendBuffer.clear();
        m_sendOffset = 0;
        emit SendProgress(int(count), 0);
        if (!self)
            return;
        emit SendComplete();
        // The loop goes on just when a handler left new data, and that is counted from zero.
        count = 0;
    }
}

void Socket::SendBufferedDataUDP()
{
    quint32 address = 0;
    const int rc = pn::resolveHostNow(m_remoteHost, &address);
    if (rc != 0) {
        // Datagrams are not resumed by a write notification. Bytes left here would make the next
        // SendData append to them and send nothing.
        m_sendBuffer.clear();
        m_sendOffset = 0;
        if (rc == pn::WsaAddressFamily)
            raiseSystem(rc, "Socket.SendBufferedDataUDP");
        raise(40014, InvalidArgumentText, "Socket.SendBufferedDataUDP");
    }
    // The whole buffer becomes one datagram. It is taken out first, so a failed send leaves
    // nothing behind.
    const QByteArray datagram = m_sendBuffer.mid(m_sendOffset);
    m_sendBuffer.clear();
    m_sendOffset = 0;
    int error = 0;
    if (pn::sendDatagram(m_handle, datagram.constData(), datagram.size(), address, quint16(m_remotePort), &error) < 0)
        RaiseErrorEvent(error, "Socket.SendBufferedDataUDP");
}

// ---- Receiving ---------------------------------------------------------------------

void Socket::RecvDataToBuffer()
{
    const qsizetype old = m_receiveBuffer.size();
    const qint64 chunk = m_receiveChunk > 0 ? m_receiveChunk : DefaultChunkSize;
    // Growing to at least double keeps many small reads from copying the buffer each time: with
    // 100000 bytes held and a chunk of 65536, 200000 are reserved instead of 165536.
    if (m_receiveBuffer.capacity() < old + chunk)
        m_receiveBuffer.reserve(qMax<qsizetype>(old + chunk, old * 2));
    m_receiveBuffer.resize(old + chunk);
    int error = 0;
    const qint64 k = pn::receiveBytes(m_handle, m_receiveBuffer.data() + old, chunk, false, &error);
    // The system wrote straight into the enlarged tail; this cuts it back to what came, and to the
    // old size on failure.
    m_receiveBuffer.resize(old + qMax<qint64>(k, 0));
    if (k < 0) {
        if (error == pn::WsaWouldBlock)
            return; // nothing after all
        // Nobody waits on this call: the owner hears of it as an event.
        RaiseErrorEvent(error, "Socket.RecvDataToBuffer");
        return;
    }
    // The event carries the total still unread, not just the new bytes. A read of 0 bytes is not
    // announced; a close is reported through NotifyClose.
    if (k > 0)
        emit DataArrival(BytesReceived());
}

void Socket::ReadNotificationUDP()
{
    QPointer<Socket> self(this);
    const qint64 n = PendingByteCount();
    // Reset before the event; a GetData in the handler counts it up through TakeReceivedBytes.
    m_datagramsTaken = 0;
    // An empty datagram raises no event but still reaches the discard below, so it does not stay
    // ahead of the ones behind it.
    if (n > 0) {
        emit DataArrival(int(n));
        if (!self)
            return;
    }
    // The announced datagram goes when the handler left it; one it took is not followed
    // by the loss of the next.
    if (m_datagramsTaken == 0 && m_handle != -1 && m_state == sckOpen)
        DiscardDatagram();
}

qint64 Socket::PendingByteCount() const
{
    if (m_handle == -1)
        return 0;
    qint64 n = 0;
    // A failed query counts as nothing waiting.
    return pn::pendingBytes(m_handle, &n) == 0 ? n : 0;
}

void Socket::DiscardDatagram()
{
    // One byte is enough: reading part of a datagram makes the system drop the rest of it.
    char byte;
    int error = 0;
    pn::receiveBytes(m_handle, &byte, 1, false, &error);
}

void Socket::GetData(QVariant &data, QVariant *varType, QVariant *maxLen)
{
    // For UDP an empty queue is no error: data is left as the caller passed it.
    if (m_protocol != sckTCPProtocol) {
        if (m_state != sckOpen)
            raise(40006, WrongProtocolText, "Socket.GetData");
        if (PendingByteCount() == 0)
            return;
    } else if (m_state != sckConnected && !m_handOver) {
        raise(40006, WrongProtocolText, "Socket.GetData");
    }
    RecvData(data, false, varType, maxLen, "Socket.GetData");
}

void Socket::GetData(QByteArray &data)
{
    // Starting as a byte array fixes the kind, and it is also the result when no datagram is
    // waiting.
    QVariant v = QByteArray();
    GetData(v);
    data = v.toByteArray();
}

void Socket::PeekData(QVariant &data, QVariant *varType, QVariant *maxLen)
{
    if (m_protocol != sckTCPProtocol) {
        if (m_state != sckOpen)
            raise(40006, WrongProtocolText, "Socket.PeekData");
        if (PendingByteCount() == 0)
            return;
    } else if (m_state != sckConnected) {
        raise(40006, WrongProtocolText, "Socket.PeekData");
    }
    RecvData(data, true, varType, maxLen, "Socket.PeekData");
}

void Socket::RecvData(QVariant &data, bool peek, QVariant *varType, QVariant *maxLen, const char *source)
{
    const qint64 available = m_protocol == sckTCPProtocol ? m_receiveBuffer.size() : PendingByteCount();
    if (maxLen && maxLen->isValid()) {
        // A limit that is not a number is replaced by the count available, which then acts as the
        // limit and is seen by the caller.
        if (!isNumber(*maxLen))
            *maxLen = QVariant::fromValue(int(available));
        else if (wholeValue(*maxLen) < 0)
            raise(40014, OutOfRangeText, source);
    }
    int kind = kindOf(data);
    if (kind != vbEmpty) {
        if (varType)
            *varType = kind;
    } else if (!varType || !varType->isValid()) {
        kind = vbByteArray;
        if (varType)
            *varType = kind;
    } else {
        // With data empty and varType 3, four bytes are read as an int. An unknown number gets
        // size 0 from fixedSize and is refused below.
        kind = int(wholeValue(*varType));
    }

    // Keeps the requested type, so a caller asking for text gets an empty string and not empty
    // bytes.
    auto emptyOf = [kind] { return kind == vbString ? QVariant(QString()) : QVariant(QByteArray()); };
    QByteArray bytes;
    int receiveError = 0;
    if (kind == vbString || kind == vbByteArray) {
        qint64 count = available;
        const bool limited = maxLen && maxLen->isValid();
        if (!limited) {
            if (available == 0) {
                data = emptyOf();
                return;
            }
        } else {
            const qint64 limit = wholeValue(*maxLen);
            // A datagram is known to be waiting here, so for UDP this is a limit of 0: it cannot
            // fit, is dropped and reported as too long. TCP just hands back an empty value and
            // keeps its bytes.
            if (available == 0 || limit == 0) {
                data = emptyOf();
                if (m_protocol == sckTCPProtocol)
                    return;
                DiscardDatagram();
                ++m_datagramsTaken;
                raiseSystem(pn::WsaMessageTooLong, "Socket.RecvData");
            }
            // A limit of 100 with 40 bytes waiting takes 40.
            count = qMin(limit, available);
        }
        receiveError = TakeReceivedBytes(count, peek, &bytes);
        data = kind == vbString ? QVariant(FromCp1252(bytes)) : QVariant(bytes);
    } else if (const int size = fixedSize(kind)) {
        // A value that has not fully arrived is left waiting and data stays unchanged, for
        // instance with 3 of the 4 bytes of an int.
        if (available < size)
            return;
        receiveError = TakeReceivedBytes(size, peek, &bytes);
        // A failed or short read leaves data unchanged, since valueFromBytes needs the full size.
        if (bytes.size() == size)
            data = valueFromBytes(kind, bytes);
    } else {
        raise(40018, UnsupportedTypeText, "Socket.RecvData");
    }
    // Raised last, so that the part of a truncated datagram that did fit is already in data for
    // strings and byte arrays.
    if (receiveError != 0)
        raiseSystem(receiveError, "Socket.RecvData");
}

int Socket::TakeReceivedBytes(qint64 count, bool peek, QByteArray *out)
{
    if (m_protocol == sckTCPProtocol) {
        // Taking everything hands over the buffer itself without copying; a smaller count copies
        // the front and moves the rest down.
        if (!peek && count >= m_receiveBuffer.size()) {
            *out = std::exchange(m_receiveBuffer, QByteArray());
        } else {
            *out = m_receiveBuffer.left(count);
            if (!peek)
                m_receiveBuffer.remove(0, count);
        }
        return 0;
    }
    QByteArray area(count, Qt::Uninitialized);
    quint32 address = 0;
    quint16 port = 0;
    bool truncated = false;
    int error = 0;
    const qint64 k = pn::receiveDatagram(m_handle, area.data(), count, peek, &address, &port, &truncated, &error);
    if (k < 0) {
        out->clear();
        return error;
    }
    // Only what came: a shorter datagram is not padded.
    area.truncate(k);
    *out = area;
    // Tells ReadNotificationUDP that the announced datagram is gone. A peek leaves it in the queue
    // and does not count.
    if (!peek)
        ++m_datagramsTaken;
    // The sender replaces the remote address and port, on a peek as well, and the next datagram
    // goes to this port.
    m_remotePort = port;
    m_remoteHostIP = pn::dotted(address);
    m_remoteHost.clear();
    return truncated ? pn::WsaMessageTooLong : 0;
}
