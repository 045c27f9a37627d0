// bench_net: the program's own socket and answer readers beside common peers, in one run.
//   1. a 200 MB body from a local HTTP/1.0 server: Socket (collecting the answer as the
//      lookup windows do) and curl (to /dev/null);
//   2. 1,000 small exchanges, one connection each: Socket, and curl with the 1,000
//      addresses in one process;
//   3. a 10,000-track metadata answer read as the match chooser reads it (the METADATA
//      block, then each track's fields by number) and by Python's xml.etree.ElementTree.
// Times are wall clock, in milliseconds; the peers' process start-up is included.
#include "net/HttpAnswer.h"
#include "net/Socket.h"
#include "net/modWMRetrieval.h"
#include "platform/Wait.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 BigSize = 200LL * 1000 * 1000;
constexpr int SmallCount = 1000;
// 33 bytes six times over, so 198 bytes: small enough that connecting outweighs the transfer.
const QByteArray SmallBody = QByteArray("<METADATA>small answer</METADATA>").repeated(6);

// A blocking HTTP/1.0 server in a thread of its own: /big sends BigSize bytes, any other
// path the small body; every answer ends with a close.
class Server {
public:
    // The port is left at 0, so the system picks a free one, and getsockname() reads it back. The
    // socket listens before the thread starts, so a client may connect as soon as the constructor
    // returns and waits in the queue until it is accepted.
    Server()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        ::listen(m_fd, 64);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The order matters: m_stop is set first, then shutdown() wakes a thread blocked in accept(),
    // which finds the flag and leaves its loop. The join must come before m_thread is destroyed,
    // since destroying a joinable std::thread ends the program.
    ~Server()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    // Serves one connection at a time, start to finish; further clients wait in the listen queue.
    void run()
    {
        // One block of 1 MiB is sent again and again, so the server never holds the big body
        // whole: 190 full blocks and a last one of 770,560 bytes make 200,000,000.
        const QByteArray block(1 << 20, 'x');
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            // A failed accept goes back to the test of m_stop, which is how the loop ends at
            // shutdown.
            if (c < 0)
                continue;
            QByteArray request;
            char buf[4096];
            // The request may come in several pieces, so they are gathered until the blank line
            // that ends the header, or until the client closes or fails.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            // The space after the path makes the match exact: /bigger would get the small body.
            const bool big = request.startsWith("GET /big ");
            const qint64 size = big ? BigSize : SmallBody.size();
            const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
            sendAll(c, head.constData(), head.size());
            if (big) {
                for (qint64 left = size; left > 0;) {
                    const qint64 n = qMin<qint64>(left, block.size());
                    if (!sendAll(c, block.constData(), n))
                        break;
                    left -= n;
                }
            } else {
                sendAll(c, SmallBody.constData(), SmallBody.size());
            }
            ::close(c);
        }
    }
    // send() may take only part of the data, so this goes on from where it stopped. MSG_NOSIGNAL
    // turns a client that has gone into a false return instead of a SIGPIPE that would end the
    // process.
    static bool sendAll(int fd, const char *p, qint64 n)
    {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            p += k;
            n -= k;
        }
        return true;
    }

    int m_fd = -1;
    quint16 m_port = 0;
    // Atomic because the destructor sets it in one thread while run() reads it in another.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One exchange as the lookup windows run it: connect, send on the Connect event, collect
// in DataArrival, done at the announced length. With keep false only the header is kept
// and the body counted, as curl -o /dev/null does. Returns the body's size, -1 on failure.
qint64 fetch(quint16 port, const QByteArray &path, bool keep = true)
{
    Socket sk;
    HttpAnswer answer(BigSize + 4096);
    qint64 dropped = 0;
    bool done = false, failed = false;
    // The handlers are connected before Connect() is called, so no event is missed. They hold the
    // locals by reference, which works because fetch() does not return before the wait below is
    // over.
    QObject::connect(&sk, &Socket::ConnectEvent, [&] {
        sk.SendData("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    });
    QObject::connect(&sk, &Socket::DataArrival, [&](int) {
        QByteArray chunk;
        sk.GetData(chunk);
        // The chunk in which the header ends is appended whole, with whatever body bytes it
        // carries. Only later chunks are dropped, so the body's size is bodyReceived() plus
        // dropped, with no byte counted twice.
        if (keep || !answer.headerEnded())
            answer.append(chunk);
        else
            dropped += chunk.size();
        // The first test serves a kept body, the second one whose bytes were partly dropped, where
        // the answer alone never holds the full length.
        if (answer.complete() || (answer.headerEnded() && answer.bodyReceived() + dropped == answer.contentLength())) {
            sk.CloseSck();
            done = true;
        }
    });
    QObject::connect(&sk, &Socket::CloseSckEvent, [&] {
        sk.CloseSck();
        done = true;
    });
    // An error also sets done, or the wait below would not learn of it.
    QObject::connect(&sk, &Socket::Error, [&](SocketErrorEvent &) {
        failed = done = true;
    });
    sk.Connect(QStringLiteral("127.0.0.1"), port);
    platform::waitUntil([&] { return done; }, -1, 1000);
    const qint64 body = answer.bodyReceived() + dropped;
    // A body cut short by an early close also counts as a failure, because its size differs from
    // the announced length.
    return failed || body != answer.contentLength() ? -1 : body;
}

// Returns the milliseconds from before the start of curl to its end, or -1 when it did not start
// or gave an exit code other than 0.
qint64 runCurl(const QStringList &args, const QByteArray &stdinText = {})
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("curl"), args);
    if (!p.waitForStarted()) {
        std::printf("curl did not start (apt-get install curl)\n");
        return -1;
    }
    p.write(stdinText);
    // Closing the channel gives curl the end of its input; with "-K -" it reads its configuration
    // up to there.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? t.elapsed() : -1;
}

// Tracks are numbered from 1, as the reader in main asks for them. The titles hold a two-byte
// UTF-8 letter and an entity, so both readers have to decode text and not just copy it.
QByteArray bigAnswer(int tracks)
{
    QByteArray xml = "<METADATA>\r\n<albumTitle>Album &amp; Co</albumTitle><albumArtist>Artist</albumArtist>"
                     "<largeCoverParams>200/r/cover.jpg</largeCoverParams>\r\n";
    for (int i = 1; i <= tracks; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<track><trackRequestID>" + n + "</trackRequestID><trackTitle>Title " + n +
               " Caf\xC3\xA9 &amp; more</trackTitle><trackNumber>" + n + "</trackNumber><trackPerformer>Performer " + n +
               "</trackPerformer><trackComposer>Composer</trackComposer><trackConductor>Conductor</trackConductor></track>\r\n";
    }
    return xml + "</METADATA>";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The server has its own thread, so it can answer while this one waits in fetch() or for curl.
    Server server;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    std::printf("%-44s %10s %10s\n", "work", "Socket", "peer");
    {
        QElapsedTimer t;
        t.start();
        const qint64 got = fetch(server.port(), "/big", false);
        const qint64 ours = t.elapsed();
        const qint64 curl = runCurl({"-s", "-o", "/dev/null", base + "/big"});
        std::printf("%-44s %7lld ms %7lld ms  (curl -o /dev/null)%s\n", "200 MB body, dropped", ours, curl,
                    got == BigSize ? "" : "  [Socket fetch failed]");
        // Bytes / 1000 / milliseconds is MB per second: 200,000,000 bytes in 100 ms give 2,000.
        // The qMax keeps a time of 0 ms from dividing by zero.
        std::printf("%-44s %6.0f MB/s %6.0f MB/s\n", "  throughput", BigSize / 1e3 / qMax<qint64>(ours, 1),
                    BigSize / 1e3 / qMax<qint64>(curl, 1));
        t.restart();
        const qint64 kept = fetch(server.port(), "/big", true);
        std::printf("%-44s %7lld ms%s\n", "200 MB body, kept in memory as the windows do", t.elapsed(),
                    kept == BigSize ? "" : "  [Socket fetch failed]");
    }
    {
        QElapsedTimer t;
        t.start();
        int ok = 0;
        for (int i = 0; i < SmallCount; ++i)
            ok += fetch(server.port(), "/small") == SmallBody.size();
        const qint64 ours = t.elapsed();
        // One url and output pair for each exchange, handed to a single curl through its standard
        // input, so its start-up is paid once and not 1,000 times.
        QByteArray config;
        for (int i = 0; i < SmallCount; ++i)
            config += "url = \"" + base.toLatin1() + "/small\"\noutput = \"/dev/null\"\n";
        const qint64 curl = runCurl({"-s", "-K", "-"}, config);
        std::printf("%-44s %7lld ms %7lld ms  (curl, one process)%s\n", "1,000 small exchanges", ours, curl,
                    ok == SmallCount ? "" : "  [some Socket exchanges failed]");
    }
    {
        const int tracks = 10000;
        const QByteArray answer = bigAnswer(tracks);
        QElapsedTimer t;
        t.start();
        const qsizetype open = answer.indexOf("<METADATA>"), close = answer.indexOf("</METADATA>");
        // 10 is the length of "<METADATA>", so the block is what stands between the two tags.
        const QByteArray block = answer.mid(open + 10, close - open - 10);
        // chars adds up the length of every text read, to be held against Python's sum. QString
        // counts UTF-16 units and Python code points, which agree here because the accented letter
        // is one of each.
        qsizetype chars = XmlTagValue(block, "albumTitle", true).size();
        bool notFound = false;
        // The loop is not told how many tracks there are: it asks for one number after another
        // until a field is reported as not found, and a missing value adds 0.
        for (int n = 1; !notFound; ++n)
            for (const char *field : {"trackRequestID", "trackTitle", "trackNumber", "trackPerformer", "trackComposer",
                                      "trackConductor"})
                chars += XmlNthTagValue(block, "track", field, n, &notFound, true).value_or(QString()).size();
        // Taken before the file is written, so only the reading is timed.
        const qint64 ours = t.elapsed();

        QTemporaryDir dir;
        const QString file = dir.filePath("answer.xml");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(answer);
        f.close();
        QProcess py;
        // Python times itself around the parse and the reads, so its start-up and the loading of
        // the file stay out of this figure. It prints the milliseconds and then its character
        // count.
        py.start("python3", {"-c",
                             "import sys, time, xml.etree.ElementTree as ET\n"
                             "data = open(sys.argv[1], 'rb').read()\n"
                             "t = time.perf_counter()\n"
                             "root = ET.fromstring(data)\n"
                             "n = len(root.findtext('albumTitle'))\n"
                             "for tr in root.iter('track'):\n"
                             "    for f in ('trackRequestID','trackTitle','trackNumber','trackPerformer','trackComposer','trackConductor'):\n"
                             "        n += len(tr.findtext(f) or '')\n"
                             "print(round((time.perf_counter() - t) * 1000), n)\n",
                             file});
        py.waitForFinished(-1);
        const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split(' ');
        // A missing or different count marks the row, since the times compare only if both readers
        // got the same text. If Python printed nothing, value(1) is empty and counts as 0.
        std::printf("%-44s %7lld ms %7s ms  (xml.etree, parse and reads)%s\n", "10,000-track answer read by number", ours,
                    out.value(0).constData(), out.value(1).toLongLong() == chars ? "" : "  [different text read]");
    }
    return 0;
}
