// The socket's state machine driven by arbitrary bytes: a listener, a client and the
// peer the listener hands each connection to, all on 127.0.0.1. Each byte picks an
// operation (connect, send, read, peek, close, accept, a change of protocol or port)
// or a notification of the message layer with any event and error bits, as a hostile
// peer or a confused system could deliver them; the bytes after it are its argument.
// A member that refuses in the state it meets raises SocketError, which is expected.
#include "net/Socket.h"
#include "net/modSocket.h"

#include <QCoreApplication>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Input {
    const uint8_t *p;
    size_t left;
    uint8_t byte() { return left ? (--left, *p++) : 0; }
    quint16 word() { return quint16(byte() | byte() << 8); }
    QByteArray bytes()
    {
        const size_t n = qMin<size_t>(byte(), left);
        QByteArray b(reinterpret_cast<const char *>(p), qsizetype(n));
        p += n;
        left -= n;
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_socket_states";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;

    Input in{data, size};
    Socket listener;
    Socket client;
    std::unique_ptr<Socket> peer;
    bool takeConnections = true;
    QObject::connect(&listener, &Socket::ConnectionRequest, [&](int id) {
        if (!takeConnections)
            return;
        peer = std::make_unique<Socket>();
        try {
            peer->Accept(id);
        } catch (const SocketError &) {
        }
    });
    try {
        listener.Bind(0, QStringLiteral("127.0.0.1"));
        listener.Listen();
    } catch (const SocketError &) {
        return 0;
    }
    const int port = listener.LocalPort();

    for (int step = 0; step < 64 && in.left; ++step) {
        const uint8_t op = in.byte();
        Socket &s = (op & 0x80) && peer ? *peer : (op & 0x40) ? listener : client;
        try {
            switch (op % 12) {
            case 0: s.Connect(QStringLiteral("127.0.0.1"), port); break;
            case 1: s.SendData(in.bytes()); break;
            case 2: {
                QVariant v;
                QVariant type(int(in.byte()));
                QVariant most(int(in.word()) - 2);
                s.GetData(v, &type, &most);
                break;
            }
            case 3: {
                QVariant v;
                QVariant type(int(in.byte()));
                s.PeekData(v, &type);
                break;
            }
            case 4: s.CloseSck(); break;
            case 5: s.Accept(int(in.word())); break;
            case 6: s.setProtocol(in.byte() & 1); break;
            case 7: s.setRemotePort(int(in.word())); break;
            case 8: {
                const qint32 lParam = qint32(quint32(in.word()) << 16 | in.byte());
                s.WndProc(0, modSocket::SocketMessage, s.SocketHandle(), lParam);
                break;
            }
            case 9: s.WndProc(0, modSocket::LookupMessage, qintptr(in.word()), qint32(quint32(in.word()) << 16)); break;
            case 10: takeConnections = in.byte() & 1; break;
            default: QCoreApplication::processEvents(QEventLoop::AllEvents, 5); break;
            }
        } catch (const SocketError &) {
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return 0;
}
