#pragma once
#include "net/SocketError.h"
#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>

// The program's own event-driven TCP/UDP socket. Nothing blocks but the local name and
// address queries: every notification of the system reaches the object through the
// message layer (modSocket) on the user-interface thread and becomes a state change and
// an event. Events are signals raised synchronously, from inside the message handling
// or from inside a member (Connect may raise Error, SendData may raise SendProgress,
// SendComplete and Error, Accept may raise DataArrival and CloseSckEvent). Handlers may
// call back into the object, close it, or delete it.
//
// Members that "raise" throw SocketError. Errors of the system met while a notification
// is handled come as the Error event, which leaves the socket in sckError until CloseSck.
//
// Values sent and read carry a kind, coded as the automation variant types: QVariant
// holding qint16 (2), int (3), float (4), double (5), Currency (6), Date (7), QString (8,
// sent as Windows-1252), bool (11, 16 bits), uchar (17) or QByteArray (8209, as is).
class Socket : public QObject {
    Q_OBJECT
public:
    enum StateConstants {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    enum ProtocolConstants { sckTCPProtocol = 0, sckUDPProtocol = 1 };
    enum VarType {
        vbEmpty = 0, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5, vbCurrency = 6,
        vbDate = 7, vbString = 8, vbBoolean = 11, vbByte = 17, vbByteArray = 8209,
    };
    // A currency value: the amount times 10,000.
    struct Currency {
        qint64 scaled = 0;
        bool operator==(const Currency &o) const { return scaled == o.scaled; }
    };
    // A date: days since 30 December 1899, the time as the fraction.
    struct Date {
        double days = 0;
        bool operator==(const Date &o) const { return days == o.days; }
    };

    // Raises when the message layer cannot start.
    explicit Socket(QObject *parent = nullptr);
    // Closes a remaining connection without an event (not on a hand-over object).
    ~Socket() override;

    // The message layer's entry: LookupMessage and SocketMessage of modSocket.
    void WndProc(qintptr hWnd, quint32 uMsg, qintptr wParam, qint32 lParam);

    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port);
    QString RemoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString &host);
    QString RemoteHostIP() const { return m_remoteHostIP; }
    int LocalPort() const { return m_boundLocalPort != 0 ? m_boundLocalPort : m_localPort; }
    void setLocalPort(int port);
    int State() const { return m_state; }
    QString LocalHostName() const;
    QString LocalIP() const;
    int BytesReceived() const;
    int SocketHandle() const { return m_handle; }
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    int Protocol() const { return m_protocol; }
    void setProtocol(int protocol);

    void CloseSck();
    // Arguments left invalid are absent. Returns before the connection exists: a TCP
    // caller hears of it through ConnectEvent or Error.
    void Connect(const QVariant &remoteHost = {}, const QVariant &remotePort = {});
    void Bind(const QVariant &localPort = {}, const QVariant &localIP = {});
    void SendData(const QVariant &data);
    // Takes received bytes into data as the kind data holds, else varType, else bytes.
    // varType and maxLen are optional and written back as the caller's arguments were.
    void GetData(QVariant &data, QVariant *varType = nullptr, QVariant *maxLen = nullptr);
    // Every byte waiting, as bytes.
    void GetData(QByteArray &data);
    void PeekData(QVariant &data, QVariant *varType = nullptr, QVariant *maxLen = nullptr);
    void Listen();
    void Accept(int requestID);

    // Inside views for tests.
    bool HandOver() const { return m_handOver; }
    int SendChunkSize() const { return m_sendChunk; }
    int ReceiveChunkSize() const { return m_receiveChunk; }
    int SendBufferLength() const { return int(m_sendBuffer.size() - m_sendOffset); }

signals:
    // The peer closed a connection (never raised by the method CloseSck).
    void CloseSckEvent();
    // An outgoing TCP connection is made.
    void ConnectEvent();
    void ConnectionRequest(int requestID);
    void DataArrival(int bytesTotal);
    void Error(SocketErrorEvent &event);
    void SendComplete();
    void SendProgress(int bytesSent, int bytesRemaining);

private:
    void DestroySocket();
    bool SocketExists();
    void HostResolved(int lookup, int error);
    void PostSocket(int event, int error);
    void ConnectToIP(quint32 address, int error);
    bool BindInternal(const QVariant &port, const QVariant &address);
    void AllocLookupBuffer();
    void FreeLookupBuffer();
    bool ResolveIfHostname(const QString &host, quint32 *address);
    void SendBuffered();
    void SendBufferedDataUDP();
    void SendBufferedData();
    void RecvDataToBuffer();
    void ProcessOptions();
    void RecvData(QVariant &data, bool peek, QVariant *varType, QVariant *maxLen, const char *source);
    int TakeReceivedBytes(qint64 count, bool peek, QByteArray *out);
    void CancelLookups();
    bool ReadLocalAddress(int handle);
    bool ReadPeerAddress(int handle);
    qint64 PendingByteCount() const;
    void DiscardDatagram();
    void AcceptSteps();
    void ReadNotificationUDP();

    // The Error event: state sckError, the event, then the box when asked for.
    void RaiseErrorEvent(int number, const char *source);

    int m_handle = -1;
    int m_state = sckClosed;
    QString m_tag;
    QString m_remoteHost;
    int m_remotePort = 0;
    QString m_remoteHostIP;
    int m_localPort = 0;
    int m_boundLocalPort = 0;
    QString m_localIP;
    int m_protocol = sckTCPProtocol;
    std::unique_ptr<quint32> m_lookupBuffer;
    int m_sendChunk = 0;
    int m_receiveChunk = 0;
    QByteArray m_sendBuffer;
    qsizetype m_sendOffset = 0; // bytes of m_sendBuffer already sent
    QByteArray m_receiveBuffer;
    bool m_handOver = false;
    QSet<int> m_pendingLookups;
    int m_datagramsTaken = 0; // during one read notification
};

Q_DECLARE_METATYPE(Socket::Currency)
Q_DECLARE_METATYPE(Socket::Date)
