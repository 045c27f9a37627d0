// The socket object and its message layer, over loopback connections between our own
// sockets. Host names go through the look-up seam; nothing leaves 127.0.0.1.
#include "net/NetFixture.h"
#include "net/RouteTable.h"
#include "net/Socket.h"
#include "net/modSocket.h"
#include <memory>

namespace {

// Every event of one socket, as text, in order.
struct EventLog {
    // Entries start with the event's name and carry its numbers after colons, as in "Data:5" or
    // "Error:10061:Socket.PostSocket".
    QStringList log;
    SocketErrorEvent error;
    // The three hooks are looked up when an event comes, so a test may set or replace them after
    // attach(). An empty one is skipped.
    std::function<void(int)> onData;
    std::function<void(int)> onRequest;
    std::function<void(SocketErrorEvent &)> onError;

    // The connections name no receiver object and last as long as the socket. Pair and Server
    // destroy the log before the socket it watches, which works because releasing a socket emits
    // nothing.
    void attach(Socket &s)
    {
        QObject::connect(&s, &Socket::ConnectEvent, [this] { log << "Connect"; });
        QObject::connect(&s, &Socket::CloseSckEvent, [this] { log << "Close"; });
        QObject::connect(&s, &Socket::DataArrival, [this](int n) {
            log << QStringLiteral("Data:%1").arg(n);
            // The hook comes last in each handler, because it may delete the socket that is
            // sending.
            if (onData) onData(n);
        });
        QObject::connect(&s, &Socket::Error, [this](SocketErrorEvent &e) {
            log << QStringLiteral("Error:%1:%2").arg(e.Number).arg(e.Source);
            // Copied before the hook runs, so error keeps what the socket reported even if the
            // hook changes the event.
            error = e;
            if (onError) onError(e);
        });
        QObject::connect(&s, &Socket::SendProgress, [this](int a, int b) { log << QStringLiteral("Progress:%1:%2").arg(a).arg(b); });
        QObject::connect(&s, &Socket::SendComplete, [this] { log << "Complete"; });
        QObject::connect(&s, &Socket::ConnectionRequest, [this](int id) {
            log << "Request";
            if (onRequest) onRequest(id);
        });
    }
    // Matches by prefix, so "Data" counts data events of every size.
    int count(const QString &prefix) const
    {
        return int(std::count_if(log.begin(), log.end(), [&](const QString &e) { return e.startsWith(prefix); }));
    }
};

// A listening socket on 127.0.0.1; by default a new socket takes each connection.
struct Server {
    Socket listener;
    std::unique_ptr<Socket> peer;
    EventLog events;
    bool takeConnections = true;

    Server()
    {
        // Set before Listen(), so no connection can arrive without a handler.
        events.onRequest = [this](int id) {
            // Read at each request, so a test can switch it off after construction. Returning here
            // leaves the connection untaken.
            if (!takeConnections) return;
            // Keeps one peer only: a further connection would destroy the socket of the one
            // before.
            peer = std::make_unique<Socket>();
            peer->Accept(id);
        };
        events.attach(listener);
        // Port 0 lets the system pick a free port, which port() then reads back.
        listener.Bind(0, QStringLiteral("127.0.0.1"));
        listener.Listen();
    }
    int port() const { return listener.LocalPort(); }
};

// A client connected to a server's peer.
struct Pair {
    Server server;
    Socket client;
    EventLog events;

    Pair() { events.attach(client); }
    bool connect()
    {
        client.Connect(QStringLiteral("127.0.0.1"), server.port());
        // Both ends are awaited, since the client can be connected before the listener has handled
        // its request, and the tests use server.peer straight away.
        return waitFor([&] { return client.State() == Socket::sckConnected && server.peer; });
    }
    // Waits for at least n bytes but takes all that are there, so surplus bytes fail the
    // comparison too. After a timeout the result is shorter than n.
    QByteArray takeAtPeer(qsizetype n)
    {
        QByteArray all;
        waitFor([&] { return server.peer->BytesReceived() >= n; });
        server.peer->GetData(all);
        return all;
    }
};

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

} // namespace

TEST(SocketLayer, ErrorTexts)
{
    // A number without a text of its own gives "Unknown error.", even one such as 10059 that lies
    // between known ones.
    const std::pair<int, const char *> cases[] = {
        {10061, "Connection refused."}, {11001, "Host not found."}, {10040, "Message too long."},
        {10093, "Successful WSAStartup not yet performed."}, {11004, "Valid name, no data record of requested type."},
        {12345, "Unknown error."}, {0, "Unknown error."}, {10059, "Unknown error."},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(modSocket::WinsockErrorText(code), QString::fromLatin1(text)) << code;
}

TEST(SocketLayer, WordConversions)
{
    // The upper half is 0x8000 and the lower 0x0001. The sign bit must not spread, so the upper
    // half reads as 32768, not -32768.
    const qint32 highAndLow = qint32(0x80000001u);
    EXPECT_EQ(modSocket::HiWord(highAndLow), 32768);
    EXPECT_EQ(modSocket::LoWord(highAndLow), 1);
    EXPECT_EQ(modSocket::HiWord(-1), 65535);
    // Values from 32768 up lose 65536 to fit 16 signed bits: 32768 becomes -32768 and 65535
    // becomes -1.
    const std::pair<qint32, qint16> toInteger[] = {{0, 0}, {32767, 32767}, {32768, -32768}, {65535, -1}};
    for (const auto &[in, out] : toInteger)
        EXPECT_EQ(modSocket::UnsignedToInteger(in), out) << in;
    // The nearest values outside 0 to 65535 raise an error instead of wrapping.
    for (qint32 bad : {-1, 65536})
        expectRaise([&] { modSocket::UnsignedToInteger(bad); }, 6, "modSocket.UnsignedToInteger");
    // The way back adds 65536 to negative values, so -1 gives 65535, and leaves 80 as it is.
    EXPECT_EQ(modSocket::IntegerToUnsigned(-1), 65535);
    EXPECT_EQ(modSocket::IntegerToUnsigned(-32768), 32768);
    EXPECT_EQ(modSocket::IntegerToUnsigned(80), 80);
    // Byte 92 is the right single quote U+2019 in Windows-1252 but a control character in Latin-1,
    // so this tells the two apart.
    EXPECT_EQ(modSocket::StringFromPointer("abc\x92"), QString("abc") + QChar(0x2019));
    EXPECT_EQ(modSocket::StringFromPointer(nullptr), QString());
}

TEST(SocketLayer, RouteTableSlots)
{
    // Plain numbers stand in as owners. The table may store and compare these pointers but must
    // never follow them.
    auto owner = [](quintptr n) { return reinterpret_cast<Socket *>(n); };
    RouteTable t;
    t.add(5, owner(1));
    t.add(6, owner(2));
    t.add(5, owner(3)); // a handle with a route keeps its first owner
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.ownerOf(5), owner(1));
    // Changing the owner of a known handle takes an explicit reroute(); add() leaves it alone.
    t.reroute(5, owner(3));
    EXPECT_EQ(t.ownerOf(5), owner(3));
    t.remove(5);
    // Slots count from 1. Removing a route leaves a hole marked -1 and does not move the others
    // up.
    EXPECT_EQ(t.handleAt(1), -1);
    EXPECT_EQ(t.ownerOf(5), nullptr);
    t.add(7, owner(4)); // the freed slot comes first
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.handleAt(1), 7);
    // With slot 1 taken again by handle 7 there is no hole left, so handle 8 extends the table to
    // three.
    t.add(8, owner(4));
    EXPECT_EQ(t.count(), 3);
    // Drops both routes of this owner, 7 and 8, and leaves handle 6 alone.
    t.removeOwner(owner(4));
    EXPECT_EQ(t.ownerOf(7), nullptr);
    EXPECT_EQ(t.ownerOf(8), nullptr);
    EXPECT_EQ(t.ownerOf(6), owner(2));
    t.reset();
    EXPECT_EQ(t.count(), 0);
}

TEST(SocketLayer, UseCountAndMessageWindow)
{
    const int before = modSocket::WinsockUsers();
    // The count is shared by the whole process, so one socket left over would falsify every number
    // below.
    ASSERT_EQ(before, 0) << "a socket of an earlier test is still alive";
    auto a = std::make_unique<Socket>();
    auto b = std::make_unique<Socket>();
    // Two lifetimes are told apart here: Winsock runs as long as Socket objects exist, the message
    // window as long as at least one of them has a registered handle.
    EXPECT_EQ(modSocket::WinsockUsers(), 2);
    EXPECT_TRUE(modSocket::WinsockStarted());
    EXPECT_FALSE(modSocket::MessageWindowExists()); // no socket registered yet
    a->Bind(0, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(modSocket::MessageWindowExists());
    EXPECT_TRUE(modSocket::HasSocket(a->SocketHandle()));
    b->Bind(0, QStringLiteral("127.0.0.1"));
    a->CloseSck();
    // Socket b is still registered, so closing a must not take the window away.
    EXPECT_TRUE(modSocket::MessageWindowExists());
    b->CloseSck();
    EXPECT_FALSE(modSocket::MessageWindowExists());
    a.reset();
    // Both sockets are closed, but b still exists as an object and that alone keeps Winsock
    // started.
    EXPECT_TRUE(modSocket::WinsockStarted());
    b.reset();
    EXPECT_FALSE(modSocket::WinsockStarted());
    // After a complete stop, the next object has to start everything afresh.
    Socket c;
    EXPECT_TRUE(modSocket::WinsockStarted());
    EXPECT_EQ(modSocket::WinsockUsers(), 1);
}

TEST(SocketState, WrongStateAndBadArguments)
{
    LookupSeam seam;
    // The answer for this name is held back, so a socket connecting to it stays in the resolving
    // state while the case runs.
    seam.held << "slow.test";
    struct Case {
        const char *what;
        // setUp brings the socket into its state, and call is the one step that must raise the
        // error.
        std::function<void(Socket &)> setUp, call;
        int number;
        const char *source;
    };
    auto none = [](Socket &) {};
    auto resolving = [](Socket &s) { s.Connect(QStringLiteral("slow.test"), 80); };
    // Values out of range give 40014, values of the wrong type 40018, calls a busy socket refuses
    // 40020, and data calls without a connection 40006. A port given as text is refused even if it
    // reads "80". Errors of Bind name BindInternal as their source, except for a busy socket,
    // which Bind itself turns away.
    const Case cases[] = {
        {"port 65536", none, [](Socket &s) { s.setRemotePort(65536); }, 40014, "Socket.RemotePort"},
        {"local port -1", none, [](Socket &s) { s.setLocalPort(-1); }, 40014, "Socket.LocalPort"},
        {"connect port 0", none, [](Socket &s) { s.Connect(QStringLiteral("127.0.0.1"), 0); }, 40014, "Socket.Connect"},
        {"connect port text", none, [](Socket &s) { s.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("80")); }, 40018, "Socket.Connect"},
        {"second connect", resolving, [](Socket &s) { s.Connect(); }, 40020, "Socket.Connect"},
        {"host while busy", resolving, [](Socket &s) { s.setRemoteHost(QStringLiteral("x")); }, 40020, "Socket.RemoteHost"},
        {"port while busy", resolving, [](Socket &s) { s.setRemotePort(81); }, 40020, "Socket.RemotePort"},
        {"local port while busy", resolving, [](Socket &s) { s.setLocalPort(81); }, 40020, "Socket.LocalPort"},
        {"protocol while busy", resolving, [](Socket &s) { s.setProtocol(1); }, 40020, "Socket.Protocol"},
        {"bind while busy", resolving, [](Socket &s) { s.Bind(); }, 40020, "Socket.Bind"},
        {"listen while busy", resolving, [](Socket &s) { s.Listen(); }, 40020, "Socket.Listen"},
        {"accept while busy", resolving, [](Socket &s) { s.Accept(3); }, 40020, "Socket.Accept"},
        {"send unconnected", none, [](Socket &s) { s.SendData(QStringLiteral("x")); }, 40006, "Socket.SendData"},
        {"read unconnected", none, [](Socket &s) { QVariant v; s.GetData(v); }, 40006, "Socket.GetData"},
        {"peek unconnected", none, [](Socket &s) { QVariant v; s.PeekData(v); }, 40006, "Socket.PeekData"},
        {"bind port text", none, [](Socket &s) { s.Bind(QStringLiteral("x")); }, 40018, "Socket.BindInternal"},
        {"bind port 70000", none, [](Socket &s) { s.Bind(70000); }, 40014, "Socket.BindInternal"},
        {"bind unknown address", none, [](Socket &s) { s.Bind(0, QStringLiteral("nowhere.test")); }, 40014, "Socket.BindInternal"},
    };
    for (const Case &c : cases) {
        // A new socket for each case, as the resolving ones stay busy; they are destroyed with
        // their look-up still open.
        Socket s;
        c.setUp(s);
        expectRaise([&] { c.call(s); }, c.number, c.source, c.what);
    }
    // The property takes 0; a datagram socket takes host and port in any state.
    Socket s;
    s.setRemotePort(0);
    EXPECT_EQ(s.RemotePort(), 0);
    Socket udp;
    // Must come before Bind(), since the protocol cannot be changed on a busy socket.
    udp.setProtocol(Socket::sckUDPProtocol);
    udp.Bind(0, QStringLiteral("127.0.0.1"));
    udp.setRemoteHost(QStringLiteral("127.0.0.1"));
    udp.setRemotePort(9);
    EXPECT_EQ(udp.State(), Socket::sckOpen);
}

TEST(SocketConnect, DottedAddressConnectsWithoutLookup)
{
    LookupSeam seam;
    Pair p;
    // Calls Connect directly instead of p.connect(), which would run the event loop and hide the
    // state right after the call.
    p.client.Connect(QStringLiteral("127.0.0.1"), p.server.port());
    EXPECT_EQ(p.client.State(), Socket::sckConnecting);
    // The seam notes each name looked up; an address in dotted form must not get that far.
    EXPECT_TRUE(seam.started.isEmpty());
    ASSERT_TRUE(waitFor([&] { return p.client.State() == Socket::sckConnected; }));
    EXPECT_EQ(p.events.log, QStringList{"Connect"});
    // No name was looked up, so the host name stays empty and just the address is filled in.
    EXPECT_EQ(p.client.RemoteHost(), QString());
    EXPECT_EQ(p.client.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.client.RemotePort(), p.server.port());
    EXPECT_EQ(p.client.LocalIP(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(p.client.LocalPort(), 0);
    ASSERT_TRUE(waitFor([&] { return p.server.peer != nullptr; }));
    EXPECT_EQ(p.server.peer->State(), Socket::sckConnected);
    // Each end names the other's port, which proves that the two sockets share one connection.
    EXPECT_EQ(p.server.peer->RemotePort(), p.client.LocalPort());
    // The connection went to a socket of its own, so the listener can go on taking others.
    EXPECT_EQ(p.server.listener.State(), Socket::sckListening);
}

TEST(SocketConnect, OutcomesComeAsOneEvent)
{
    LookupSeam seam;
    int refusedPort = 0;
    {
        // Binding gets a free port from the system, and leaving the block gives it back. Nobody
        // listens there, so a connection to it is refused.
        Socket s; // a port that was just free
        s.Bind(0, QStringLiteral("127.0.0.1"));
        refusedPort = s.LocalPort();
    }
    Server server;
    struct Case {
        QString host;
        int port;
        int stateOnReturn;
        QString outcome;
    };
    // The source tells where an attempt failed: a name that was not found is reported by
    // ConnectToIP, a refused connection by PostSocket.
    const Case cases[] = {
        {"lookup.test", server.port(), Socket::sckResolvingHost, "Connect"},
        {"nohost.test", 80, Socket::sckResolvingHost, "Error:11001:Socket.ConnectToIP"},
        {"127.0.0.1", refusedPort, Socket::sckConnecting, "Error:10061:Socket.PostSocket"},
    };
    for (const Case &c : cases) {
        Socket s;
        EventLog ev;
        ev.attach(s);
        s.Connect(c.host, c.port);
        EXPECT_EQ(s.State(), c.stateOnReturn) << c.host.toStdString();
        EXPECT_TRUE(ev.log.isEmpty()) << "events come from the event loop";
        ASSERT_TRUE(waitFor([&] { return !ev.log.isEmpty(); })) << c.host.toStdString();
        // Keeps the loop running a little longer, so that a second event would show up in the
        // exact comparison below.
        platform::waitFor(20);
        EXPECT_EQ(ev.log, QStringList{c.outcome}) << c.host.toStdString();
        if (c.outcome.startsWith("Error")) {
            // The error state stays until CloseSck() is called, which brings the socket back to
            // closed.
            EXPECT_EQ(s.State(), Socket::sckError);
            EXPECT_EQ(ev.error.Description, modSocket::WinsockErrorText(ev.error.Number));
            s.CloseSck();
            EXPECT_EQ(s.State(), Socket::sckClosed);
        }
    }
    // Each name was looked up once, and the case with a dotted address added nothing.
    EXPECT_EQ(seam.started, (QStringList{"lookup.test", "nohost.test"}));
}

TEST(SocketConnect, CloseCancelsLookup)
{
    LookupSeam seam;
    seam.held << "lookup.test";
    Server server;
    Socket s;
    EventLog ev;
    ev.attach(s);
    s.CloseSck(); // never had a socket: nothing
    EXPECT_EQ(s.State(), Socket::sckClosed);
    s.Connect(QStringLiteral("lookup.test"), server.port());
    ASSERT_EQ(s.State(), Socket::sckResolvingHost);
    s.CloseSck();
    EXPECT_EQ(s.State(), Socket::sckClosed);
    seam.release(); // the answer still comes, and falls
    // Time for the late answer to do harm: it must neither raise an event nor start a connection
    // on the closed socket.
    platform::waitFor(30);
    EXPECT_TRUE(ev.log.isEmpty());
    EXPECT_EQ(s.State(), Socket::sckClosed);
    // The object is usable again.
    seam.held.clear();
    s.Connect(QStringLiteral("lookup.test"), server.port());
    EXPECT_TRUE(waitFor([&] { return s.State() == Socket::sckConnected; }));
}

TEST(SocketConnect, ErrorBoxOnlyWhenAsked)
{
    LookupSeam seam;
    QStringList boxes;
    platform::setMessageHandler([&](QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons) {
        boxes << title + "|" + text;
        return QMessageBox::Ok;
    });
    for (bool show : {false, true}) {
        Socket s;
        EventLog ev;
        ev.attach(s);
        ev.onError = [&](SocketErrorEvent &e) {
            // Changing the text in the event has no effect on the box, which still says "Host not
            // found." at the end.
            e.Description = "changed";
            // Set in the first round and cleared in the second, so two errors give exactly one
            // box.
            e.CancelDisplay = !show;
        };
        s.Connect(QStringLiteral("nohost.test"), 80);
        ASSERT_TRUE(waitFor([&] { return ev.count("Error") == 1; }));
    }
    platform::setMessageHandler({});
    EXPECT_EQ(boxes, QStringList{"Socket.ConnectToIP|Host not found."});
}

TEST(SocketData, ByteImagesOfEachKind)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    struct Case {
        QVariant value;
        QByteArray wire;
    };
    // Numbers go out with the low byte first, so -2 as FFFE becomes fe ff. True is sent as 16 bits
    // all set. A Currency goes as its 64-bit count, 12345 being 3039 in hex, and a Date as a
    // double. Text takes one byte per character in Windows-1252: the euro sign is 80, and the
    // Chinese character, which has no place there, becomes "?", 3f.
    const Case cases[] = {
        {QVariant::fromValue<qint32>(1), hex("01000000")},
        {QVariant(true), hex("ffff")},
        {QVariant(false), hex("0000")},
        {QVariant::fromValue<uchar>(65), hex("41")},
        {QVariant::fromValue<qint16>(-2), hex("feff")},
        {QVariant::fromValue<float>(1.0f), hex("0000803f")},
        {QVariant::fromValue<double>(1.0), hex("000000000000f03f")},
        {QVariant::fromValue(Socket::Currency{12345}), hex("3930000000000000")},
        {QVariant::fromValue(Socket::Date{2.0}), hex("0000000000000040")},
        {QVariant(QString("A") + QChar(0xE9) + QChar(0x20AC) + QChar(0x4E2D)), hex("41e9803f")},
        {QVariant(QByteArray("\0\xff", 2)), hex("00ff")},
    };
    for (const Case &c : cases) {
        p.client.SendData(c.value);
        // The peer is emptied after every value, so the bytes of two cases cannot mix.
        EXPECT_EQ(p.takeAtPeer(c.wire.size()), c.wire) << c.value.typeName();
    }
    // Each kind read back from its bytes.
    for (const Case &c : cases) {
        if (c.value.typeId() == QMetaType::QString) continue; // not every character survives the code page
        p.client.SendData(c.value);
        ASSERT_TRUE(waitFor([&] { return p.server.peer->BytesReceived() >= c.wire.size(); }));
        // GetData reads the wanted kind from the type of the variant it is given, so a default
        // value of that type goes in.
        QVariant back = QVariant(QMetaType(c.value.typeId()));
        p.server.peer->GetData(back);
        EXPECT_EQ(back, c.value) << c.value.typeName();
    }
    // A 64-bit integer and an empty variant have no byte image and are refused before anything is
    // sent.
    expectRaise([&] { p.client.SendData(QVariant::fromValue<qint64>(1)); }, 40018, "Socket.SendData");
    expectRaise([&] { p.client.SendData(QVariant()); }, 40018, "Socket.SendData");
}

TEST(SocketData, SendEventsComeInsideTheCall)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    // Removes the "Connect" entry, so that the log holds nothing but what the sends cause.
    p.events.log.clear();
    p.client.SendData(QStringLiteral("hello"));
    // Nothing ran the event loop since the call, so both events came from within SendData. The 5
    // is the number of bytes sent, the 0 what is left.
    EXPECT_EQ(p.events.log, (QStringList{"Progress:5:0", "Complete"}));
    p.events.log.clear();
    p.client.SendData(QString());
    p.client.SendData(QByteArray());
    // Empty values raise no event, not even "Complete", and the read below shows that they add no
    // bytes.
    EXPECT_TRUE(p.events.log.isEmpty());
    EXPECT_EQ(p.takeAtPeer(5), QByteArray("hello"));
}

TEST(SocketData, QueuedSendFollowsTheFirst)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    // More than the system takes at once: the rest waits for the write notification.
    QByteArray first(32 * 1024 * 1024, 'a'), second("tail");
    // Marks each block of 4096 bytes with a letter from b to u: block 0 gets b, block 19 gets u,
    // block 20 b again. Blocks lost or swapped would then show up in the comparison.
    for (int i = 0; i < first.size(); i += 4096) first[i] = char('b' + (i / 4096) % 20);
    p.events.log.clear();
    p.client.SendData(first);
    // Without a rest in the buffer the second send would have nothing to queue behind and the test
    // would prove nothing.
    ASSERT_GT(p.client.SendBufferLength(), 0) << "the system took 32 MiB at once";
    ASSERT_EQ(p.events.count("Progress"), 1);
    p.client.SendData(second);
    EXPECT_EQ(p.events.count("Progress"), 1) << "a waiting send only queues";
    QByteArray got;
    // Reading at the peer makes the room that lets the waiting bytes go out, so it has to go on
    // until everything has arrived.
    ASSERT_TRUE(waitFor([&] {
        QByteArray part;
        if (p.server.peer->BytesReceived() > 0) p.server.peer->GetData(part);
        got += part;
        return got.size() >= first.size() + second.size();
    }, 30000));
    // EXPECT_TRUE rather than EXPECT_EQ, which would print both 32 MiB arrays on a failure.
    EXPECT_TRUE(got == first + second);
    ASSERT_TRUE(waitFor([&] { return p.events.count("Complete") >= 1; }));
    // Adds up the first number of every progress entry: "Progress:5:0" would count 5. The total
    // must cover both sends, however the system cut them up.
    qint64 sent = 0;
    for (const QString &e : p.events.log)
        if (e.startsWith("Progress")) sent += e.section(':', 1, 1).toLongLong();
    EXPECT_EQ(sent, first.size() + second.size()) << p.events.log.join(' ').toStdString();
    EXPECT_EQ(p.events.log.last(), "Complete");
}

TEST(SocketData, ArrivalTotals)
{
    for (bool take : {false, true}) {
        Pair p;
        ASSERT_TRUE(p.connect());
        p.events.onData = [&](int) {
            if (take) {
                QByteArray all;
                p.client.GetData(all);
            }
        };
        for (int size : {100, 150, 150}) {
            // Waits for an event after every send, since two sends in quick succession could
            // arrive as one.
            const int seen = p.events.count("Data");
            p.server.peer->SendData(QByteArray(size, 'x'));
            ASSERT_TRUE(waitFor([&] { return p.events.count("Data") > seen; }));
        }
        // The event reports all bytes waiting, not just the new ones. Unread they add up to 100,
        // 250 and 400; a handler that reads everything sees 100, 150 and 150.
        EXPECT_EQ(p.events.log, take ? QStringList({"Connect", "Data:100", "Data:150", "Data:150"})
                                     : QStringList({"Connect", "Data:100", "Data:250", "Data:400"}));
    }
}

TEST(SocketData, GetDataKindsAndLimits)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    p.server.peer->SendData(QByteArray("ABCDEFGH"));
    ASSERT_TRUE(waitFor([&] { return p.client.BytesReceived() == 8; }));

    QVariant peeked;
    p.client.PeekData(peeked);
    EXPECT_EQ(peeked.toByteArray(), QByteArray("ABCDEFGH"));
    // Peeking leaves all 8 bytes in place for the reads that follow.
    EXPECT_EQ(p.client.BytesReceived(), 8);

    // The type of text asks for a string, and the limit of 5 leaves "FGH" behind. An empty kind is
    // filled in with the kind that was read.
    QVariant text = QString(), maxLen = 5, kind;
    p.client.GetData(text, &kind, &maxLen);
    EXPECT_EQ(text, QVariant(QStringLiteral("ABCDE")));
    EXPECT_EQ(kind.toInt(), Socket::vbString);
    EXPECT_EQ(p.client.BytesReceived(), 3);

    QVariant number = QVariant::fromValue<qint32>(7);
    // Four bytes are needed and three are there: the value stays as it was and nothing is taken
    // from the buffer.
    p.client.GetData(number);
    EXPECT_EQ(number.toInt(), 7) << "3 bytes are too few for a 32-bit value";
    EXPECT_EQ(p.client.BytesReceived(), 3);

    QVariant negative = -1;
    expectRaise([&] { QVariant d; p.client.GetData(d, nullptr, &negative); }, 40014, "Socket.GetData");
    QVariant notNumber = QStringLiteral("all");
    QVariant bytes;
    // A limit that is not a number means no limit. It is overwritten with the number of bytes
    // waiting, here 3.
    p.client.GetData(bytes, nullptr, &notNumber);
    EXPECT_EQ(notNumber.toInt(), 3);
    EXPECT_EQ(bytes.toByteArray(), QByteArray("FGH"));

    // Reading an empty buffer on an open connection is no error and gives an empty byte array.
    QVariant empty, emptyKind;
    p.client.GetData(empty, &emptyKind);
    EXPECT_EQ(empty.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(emptyKind.toInt(), Socket::vbByteArray);
    QVariant odd = QVariant::fromValue<qint64>(1);
    // Raised although the buffer is empty: an unsupported kind is refused whether or not there is
    // data.
    expectRaise([&] { p.client.GetData(odd); }, 40018, "Socket.RecvData");
}

TEST(SocketData, EveryByteBeforeThePeersClose)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    p.events.log.clear();
    p.server.peer->SendData(QByteArray(300000, 'z'));
    // Closed right behind the data, so the client may learn of both at the same time. The close
    // event must wait until every byte has been reported.
    p.server.peer->CloseSck();
    ASSERT_TRUE(waitFor([&] { return p.events.count("Close") == 1; }));
    ASSERT_GE(p.events.log.size(), 2);
    // Nobody reads, so the totals grow and the last one before the close must be 300000, however
    // many events came earlier.
    EXPECT_EQ(p.events.log.at(p.events.log.size() - 2), "Data:300000") << p.events.log.join(' ').toStdString();
    EXPECT_EQ(p.events.log.last(), "Close");
    EXPECT_EQ(p.client.State(), Socket::sckClosing);
    // The handle stays until the client closes its own end, but sending and reading are already
    // refused.
    EXPECT_NE(p.client.SocketHandle(), -1);
    expectRaise([&] { QVariant v; p.client.GetData(v); }, 40006, "Socket.GetData");
    expectRaise([&] { p.client.SendData(QStringLiteral("x")); }, 40006, "Socket.SendData");
    platform::waitFor(30);
    EXPECT_EQ(p.events.count("Close"), 1);
    p.client.CloseSck();
    EXPECT_EQ(p.client.State(), Socket::sckClosed);
    EXPECT_EQ(p.client.SocketHandle(), -1);
    // Bytes never read are dropped by CloseSck().
    EXPECT_EQ(p.client.BytesReceived(), 0);
}

TEST(SocketAccept, RequestNotTakenIsClosed)
{
    Pair p;
    p.server.takeConnections = false;
    p.client.Connect(QStringLiteral("127.0.0.1"), p.server.port());
    // The client may see the dropped connection as a normal close or as an error, so either will
    // do.
    ASSERT_TRUE(waitFor([&] { return p.events.count("Close") == 1 || p.events.count("Error") == 1; }));
    EXPECT_EQ(p.server.events.count("Request"), 1);
    EXPECT_EQ(p.server.listener.State(), Socket::sckListening);
    EXPECT_EQ(p.server.listener.RemoteHostIP(), QString()) << "the caller's address is shown during the event only";
}

TEST(SocketAccept, ListenerTakesTheConnectionItself)
{
    Pair p;
    // Replaces the handler that Server installed; the log calls whatever hook is set when the
    // request comes.
    p.server.events.onRequest = [&](int id) {
        EXPECT_EQ(p.server.listener.RemoteHostIP(), QStringLiteral("127.0.0.1"));
        // A listening socket counts as busy and could not accept. The new connection has a handle
        // of its own, so id outlives the closing of the listener.
        p.server.listener.CloseSck();
        p.server.listener.Accept(id);
    };
    p.client.Connect(QStringLiteral("127.0.0.1"), p.server.port());
    ASSERT_TRUE(waitFor([&] { return p.server.listener.State() == Socket::sckConnected; }));
    ASSERT_TRUE(waitFor([&] { return p.client.State() == Socket::sckConnected; }));
    EXPECT_EQ(p.server.listener.RemotePort(), p.client.LocalPort());
    p.client.SendData(QByteArray("ping"));
    ASSERT_TRUE(waitFor([&] { return p.server.listener.BytesReceived() == 4; }));
}

TEST(SocketAccept, HeldConnectionKeepsItsDataAndClose)
{
    Pair p;
    std::unique_ptr<Socket> taker;
    EventLog takerEvents;
    // Sends and closes as soon as the client is connected, so data and close are both under way
    // before the other side has taken the connection.
    QObject::connect(&p.client, &Socket::ConnectEvent, [&] {
        p.client.SendData(QByteArray("early"));
        p.client.CloseSck();
    });
    p.server.events.onRequest = [&](int id) {
        // The handler lets the loop run before it takes the connection: the data and
        // the close wait with the connection.
        platform::waitFor(150);
        taker = std::make_unique<Socket>();
        // Attached before Accept(), as the events held back may be delivered during that call.
        takerEvents.attach(*taker);
        taker->Accept(id);
    };
    p.client.Connect(QStringLiteral("127.0.0.1"), p.server.port());
    ASSERT_TRUE(waitFor([&] { return taker != nullptr; }));
    // Checked without another wait: the held events must have come, in their order, by the time
    // the request handler returned.
    EXPECT_EQ(takerEvents.log, (QStringList{"Data:5", "Close"}));
    EXPECT_EQ(taker->State(), Socket::sckClosing);
    // Once taken, the connection must no longer be listed as waiting for an owner.
    EXPECT_FALSE(modSocket::HasPendingAccept(taker->SocketHandle()));
    taker->CloseSck();
}

TEST(SocketAccept, HandleOwnedByAnotherObject)
{
    Pair p;
    ASSERT_TRUE(p.connect());
    Socket intruder;
    // The handle is valid but already belongs to the client, so Accept must refuse it and leave
    // both sockets as they were.
    expectRaise([&] { intruder.Accept(p.client.SocketHandle()); }, 40006, "Socket.Accept");
    EXPECT_EQ(intruder.SocketHandle(), -1);
    EXPECT_EQ(p.client.State(), Socket::sckConnected);
}

TEST(SocketLife, ReleaseAndHandlersThatCloseOrDelete)
{
    {
        // Releasing a connected object closes silently; the peer hears the close.
        Server server;
        auto *client = new Socket;
        EventLog ev;
        ev.attach(*client);
        client->Connect(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(waitFor([&] { return client->State() == Socket::sckConnected && server.peer; }));
        // Attached only after the connection stands, so the peer's close is the one event it
        // should see.
        EventLog peerEvents;
        peerEvents.attach(*server.peer);
        delete client;
        // Deleting a socket emits no event of its own, not even "Close".
        EXPECT_EQ(ev.log, QStringList{"Connect"});
        EXPECT_TRUE(waitFor([&] { return peerEvents.count("Close") == 1; }));
    }
    {
        // A data handler that deletes its socket.
        Server server;
        auto *victim = new Socket;
        EventLog ev;
        ev.attach(*victim);
        ev.onData = [&](int) {
            // Deletes the sender in the middle of its own signal, so the socket code must not
            // touch the object once the signal returns.
            delete victim;
            victim = nullptr;
        };
        victim->Connect(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(waitFor([&] { return server.peer && victim->State() == Socket::sckConnected; }));
        server.peer->SendData(QByteArray("bye"));
        ASSERT_TRUE(waitFor([&] { return victim == nullptr; }));
    }
    {
        // A close handler that closes its socket, and an error handler that deletes it.
        Pair p;
        ASSERT_TRUE(p.connect());
        // Closing from within the close event has to end in the closed state, not fall back to
        // sckClosing.
        QObject::connect(&p.client, &Socket::CloseSckEvent, [&] { p.client.CloseSck(); });
        p.server.peer->CloseSck();
        ASSERT_TRUE(waitFor([&] { return p.client.State() == Socket::sckClosed; }));

        LookupSeam seam;
        auto *failing = new Socket;
        EventLog ev;
        ev.attach(*failing);
        // The same demand as for the data handler, here on the path of a failed look-up.
        ev.onError = [&](SocketErrorEvent &) {
            delete failing;
            failing = nullptr;
        };
        failing->Connect(QStringLiteral("nohost.test"), 80);
        ASSERT_TRUE(waitFor([&] { return failing == nullptr; }));
    }
    // Every block has ended, so a count other than 0 would mean that a deletion inside a handler
    // was missed or counted twice.
    EXPECT_EQ(modSocket::WinsockUsers(), 0);
}

TEST(SocketUdp, Datagrams)
{
    Socket a, b;
    for (Socket *s : {&a, &b}) s->setProtocol(Socket::sckUDPProtocol);
    a.Bind(0, QStringLiteral("127.0.0.1"));
    EventLog ev;
    ev.attach(a);
    QList<QByteArray> got;
    ev.onData = [&](int n) {
        QVariant d;
        // The four datagrams differ in length, so n tells which one it is; 4 is "drop".
        if (n == 4) { // the one too long for its reader
            // A limit of 0 is too short for the datagram. The read raises an error, and the rest
            // is thrown away rather than kept for the next read, as it would be on a stream.
            QVariant zero = 0;
            expectRaise([&] { a.GetData(d, nullptr, &zero); }, 10040, "Socket.RecvData");
            EXPECT_EQ(d.toByteArray(), QByteArray());
            return;
        }
        a.GetData(d);
        got << d.toByteArray();
    };
    b.setRemoteHost(QStringLiteral("127.0.0.1"));
    b.setRemotePort(a.LocalPort());
    // Host and port alone do not open the socket; the first SendData does.
    EXPECT_EQ(b.State(), Socket::sckClosed);
    for (const char *d : {"one", "drop", "three", "fifteen bytes!!"})
        b.SendData(QByteArray(d));
    EXPECT_EQ(b.State(), Socket::sckOpen);
    ASSERT_TRUE(waitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (QList<QByteArray>{"one", "three", "fifteen bytes!!"})) << "none lost, none padded";
    // One event for each datagram with its own length, as each was read or dropped before the next
    // was reported.
    EXPECT_EQ(ev.log, (QStringList{"Data:3", "Data:4", "Data:5", "Data:15"}));
    EXPECT_EQ(a.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    // Receiving fills in the sender's address and port, though a never named a remote side itself.
    EXPECT_EQ(a.RemotePort(), b.LocalPort());
    EXPECT_EQ(a.RemoteHost(), QString());
    // The largest payload of a UDP datagram over IPv4: 65535 less 20 bytes of IP header and 8 of
    // UDP header.
    EXPECT_EQ(a.SendChunkSize(), 65507);
}
