// The exchange and download windows as the advanced tag editor opens them, against a
// scripted HTTP server on 127.0.0.1 that checks what they send and answers well or badly.
#include "core/Globals.h"
#include "core/WebHosts.h"
#include "net/NetFixture.h"
#include "net/ScriptedServer.h"
#include "net/Socket.h"
#include "net/frmAlbumArtDL.h"
#include "net/frmConnecting.h"
#include "net/modSocket.h"
#include "net/modWMRetrieval.h"
#include "tags/MultiFrameData.h"
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Builds a whole answer as one byte string. Each header passed in must bring its own CRLF, since
// the length line or the blank line is joined straight on. With withLength false a case can leave
// the length out or state a wrong one: http("200 OK", "", "hello") gives "HTTP/1.0 200 OK",
// "Content-Length: 5", an empty line and "hello".
QByteArray http(const QByteArray &status, const QByteArray &headers, const QByteArray &body, bool withLength = true)
{
    QByteArray a = "HTTP/1.0 " + status + "\r\n" + headers;
    if (withLength)
        a += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return a + "\r\n" + body;
}

QByteArray python(const QString &code)
{
    return runTool("python3", {"-c", "import sys, gzip, zlib\n" + code});
}

// Encodes a picture of one flat colour in memory. The buffer writes straight into bytes, so they
// hold the encoded file once save() returns.
QByteArray picture(const char *format, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Where the windows' pictures go when WAVELORN_SHOTS names a folder.
void shoot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("WAVELORN_SHOTS");
    // Without the variable no picture is taken and no folder is made.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name + ".png");
}

// The editor beneath the windows: it fills their inputs and takes their pictures.
class FakeEditor : public QWidget {
public:
    // A fixed place on the screen, so that Looks can compare a window's centre with it.
    FakeEditor() { setGeometry(100, 100, 800, 600); }

    frmConnecting::EditorFields fields{"Song.mp3", "Title", "Artist", "Album", "", "3"};
    // An empty inner list is a call that empties the pictures, while an empty outer list means the
    // loader was not called. The failed and the cancelled downloads are told apart by this.
    QList<QList<QByteArray>> loads; // each call of the picture loader, its items

    struct Outcome {
        bool closedItself = false; // the window unloaded on its own
        QString label;             // the last line it showed
        QString button;
        QString title;
    };

    // Opens a window modally as the editor does; during() runs while it is up. A window
    // that ends without success is read and closed with its button.
    template <typename Window>
    Outcome run(Window &w, const std::function<void(Window &)> &during = {})
    {
        Outcome out;
        // The handler refers to w, during and this call's locals, so it is taken out again below
        // before they go out of scope.
        platform::setModalHandler([&](QDialog *) {
            if (during) during(w);
            // A button that reads "&Close" is the sign of an end without success; a window that
            // succeeds disappears instead. If neither comes within 15 seconds the run goes on, and
            // the caller's checks see the state the window was stuck in.
            waitFor([&] { return !w.isVisible() || w.Command1->text() == "&Close"; }, 15000);
            // What the window shows is read before the click below, because that click closes it
            // and would make every outcome look as if it had closed on its own.
            out.closedItself = !w.isVisible();
            out.button = w.Command1->text();
            out.title = w.windowTitle();
            // Looked up by object name because this template serves both windows: one without a
            // Label1 leaves the label empty instead of failing to compile.
            if (auto *label = w.template findChild<QLabel *>("Label1")) out.label = label->text();
            if (w.isVisible()) w.Command1->click();
            return w.result();
        });
        platform::execModal(&w);
        platform::setModalHandler({});
        return out;
    }

    Outcome lookup(const std::function<void(frmConnecting &)> &during = {})
    {
        // The window lives on the stack, so it is destroyed before this returns, and TearDown can
        // then expect that no socket is left.
        frmConnecting w(fields, this);
        return run<frmConnecting>(w, during);
    }

    Outcome download(const std::function<void(frmAlbumArtDL &)> &during = {})
    {
        frmAlbumArtDL w([this](const MultiFrameData &list) { loads << list.items(); }, this);
        return run<frmAlbumArtDL>(w, during);
    }
};

class LookupWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's values are global, so they are put back to their defaults here; otherwise
        // a flag or result would carry over from the test before.
        G = ProgramValues{};
        G.flgDoLookup = true;
        // A name and not an address, so each window goes through its host lookup first, which the
        // cancel tests hold up by this same name.
        pointHostsAt("lookup.test:" + QString::number(server.port()));
    }
    // Runs while the fixture's members still exist but after the test body's windows are gone, so
    // a count above 0 is a socket a window failed to give back.
    void TearDown() override { EXPECT_EQ(modSocket::WinsockUsers(), 0) << "a window left its socket behind"; }

    void pointHostsAt(const QString &hostPort)
    {
        WebHosts::setValue("MetadataServiceHost", hostPort);
        WebHosts::setValue("CoverArtServiceHost", hostPort);
    }
    // Binding to port 0 lets the system choose a port. The socket does not listen and goes out of
    // scope on return, so a connection to that port is refused.
    int freePort()
    {
        Socket s;
        s.Bind(0, QStringLiteral("127.0.0.1"));
        return s.LocalPort();
    }

    ScratchSettings settings;
    LookupSeam seam;
    ScriptedServer server;
    FakeEditor editor;
};

} // namespace

TEST_F(LookupWindows, QuerySentByteForByte)
{
    editor.fields = {u("01 Café.mp3"), u("Café del Mar"), u("Björk/Sugarcubes"), "Rock-n-Roll/Live", "A/B", "07"};
    G.LookupDuration = 215.4;
    G.LookupBitrate = 128000;
    server.setAnswer({http("200 OK", "", "<METADATA/>")});
    const auto out = editor.lookup();
    EXPECT_TRUE(out.closedItself);
    EXPECT_TRUE(G.flgLookupOK);
    EXPECT_EQ(G.LookupResult, QByteArray("<METADATA/>"));
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    // The id differs from request to request, so it is read out of the request: 10 is the length
    // of "requestID=" and 36 that of a UUID with its hyphens. The expected bytes are then built
    // around the same id, which also proves that header and body carry one id.
    const QByteArray id = request.mid(request.indexOf("requestID=") + 10, 36);
    const QByteArray body = WMQueryBody({u("01 Café.mp3"), u("Café del Mar"), u("Björk/Sugarcubes"), "Rock-n-Roll/Live",
                                         "A/B", "07", 215.4, 128000}, id);
    const QByteArray host = "lookup.test:" + QByteArray::number(server.port());
    EXPECT_EQ(request, WMQueryHeader(id, host, body.size()) + body);
    EXPECT_TRUE(body.contains("<mdqRequestID>" + id + "</mdqRequestID>"));
    // The length counts bytes, not characters: "Café del Mar" has 12 characters but takes 13 bytes
    // in UTF-8.
    EXPECT_TRUE(request.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    // Spelled out in bytes because the comparison above uses the program's own builder on both
    // sides and would not notice if that builder chose another encoding.
    EXPECT_TRUE(body.contains("<text>Caf\xC3\xA9 del Mar</text>"));
}

// In this mode the first field stands in for the title too, and artist and album come from G. The
// remaining texts are sent empty and the duration and bitrate as 0, so no "ignored" may turn up in
// the body.
TEST_F(LookupWindows, CoverSearchAsksAboutTheAlbumInHand)
{
    G.CoverSearchMode = 1;
    G.CurrentArtist = "Band";
    G.CurrentAlbum = "Record";
    editor.fields = {"Track Two", "ignored", "ignored", "ignored", "ignored", "9"};
    server.setAnswer({http("200 OK", "", "x")});
    editor.lookup();
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray &r = server.requests.first();
    const QByteArray id = r.mid(r.indexOf("requestID=") + 10, 36);
    EXPECT_TRUE(r.endsWith(WMQueryBody({"Track Two", "Track Two", "Band", "Record", "", "", 0, 0}, id)));
}

TEST_F(LookupWindows, AnswersWellAndBadly)
{
    // These are 64 bytes (10 + 7 + 12 + 3 + 13 + 8 + 11, tag by tag), and the lower-case header
    // below states that number by hand. Shorten the text without changing it there and that case
    // fails as cut short.
    const QByteArray xml = "<METADATA><track><trackTitle>One</trackTitle></track></METADATA>";
    const QByteArray gz = python("sys.stdout.buffer.write(gzip.compress(b'<METADATA>gz</METADATA>'))");
    const QByteArray zl = python("sys.stdout.buffer.write(zlib.compress(b'<METADATA>zl</METADATA>'))");
    // 80 pieces of 1 MiB of zeros, 83,886,080 bytes, which deflate packs about a thousandfold; 31
    // asks zlib for a gzip wrapper. The packed body is small, so the limit has to be kept while
    // unpacking.
    const QByteArray bomb = python("c = zlib.compressobj(9, zlib.DEFLATED, 31); "
                                   "sys.stdout.buffer.write(b''.join(c.compress(bytes(1 << 20)) for _ in range(80)) + c.flush())");
    ASSERT_FALSE(gz.isEmpty());
    // One byte over the limit is announced and no body follows. As the connection stays open too,
    // the window has to refuse on the header alone.
    const QByteArray bigHeader = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(frmConnecting::MaxAnswer + 1) + "\r\n\r\n";
    struct Case {
        const char *what;
        ScriptedServer::Answer answer;
        QByteArray stored; // what a success stores
        QString line;      // else the line left
    };
    // After its bytes an Answer takes the size of the pieces sent (1 is byte by byte), the byte at
    // which the server holds back (-1 for nowhere) and whether it closes at the end. A body longer
    // than its stated length is kept whole; a shorter one is an error.
    const Case cases[] = {
        {"whole", {http("200 OK", "", xml)}, xml, ""},
        {"byte by byte, lower case", {http("200 OK", "content-type: text/xml\r\ncontent-length: 64\r\n", xml, false), 1}, xml, ""},
        {"no length, closed", {http("200 OK", "", xml, false)}, xml, ""},
        {"length reached, kept open", {http("200 OK", "", "hello"), 0, -1, false}, "hello", ""},
        {"more than announced", {http("200 OK", "Content-Length: 2\r\n", "hello", false)}, "hello", ""},
        {"X-Content-Length is not it", {http("200 OK", "X-Content-Length: 2\r\n", "hello", false)}, "hello", ""},
        {"length not a number", {http("200 OK", "Content-Length: lots\r\n", "hello", false)}, "hello", ""},
        {"status without reason", {"HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok"}, "ok", ""},
        {"gzip", {http("200 OK", "Content-Encoding: gzip\r\n", gz)}, "<METADATA>gz</METADATA>", ""},
        {"GZIP, zlib-wrapped", {http("200 OK", "Content-Encoding: GZIP\r\n", zl)}, "<METADATA>zl</METADATA>", ""},
        {"deflate stays", {http("200 OK", "Content-Encoding: deflate\r\n", zl)}, zl, ""},
        {"fewer than announced", {http("200 OK", "Content-Length: 50\r\n", "short", false)}, "",
         "ERROR: The answer is shorter than its Content-Length."},
        {"header cut off", {"HTTP/1.0 200 OK\r\nContent-Le"}, "", "ERROR: The answer ended before its header was complete."},
        {"closed at once", {""}, "", "ERROR: The answer ended before its header was complete."},
        {"gzip bomb", {http("200 OK", "Content-Encoding: gzip\r\n", bomb)}, "", "ERROR: The compressed answer could not be unpacked."},
        {"corrupt gzip", {http("200 OK", "Content-Encoding: gzip\r\n", "garbage!")}, "", "ERROR: The compressed answer could not be unpacked."},
        {"too large", {bigHeader, 0, -1, false}, "", "ERROR: The answer is too large."},
        {"503", {http("503 Service Unavailable", "", "busy")}, "", "HTTP 503: Service Unavailable"},
        {"garbage status", {"SPAM 200 OK\r\n\r\nhello"}, "", "HTTP 0: "},
        {"markup in the reason", {http("500 <b>Bad</b>", "", "")}, "", "HTTP 500: <b>Bad</b>"},
    };
    for (const Case &c : cases) {
        G.flgLookupOK = false;
        // A leftover from an earlier lookup: a success must replace it and a failure must empty
        // it, so neither can pass by doing nothing.
        G.LookupResult = "stale";
        server.setAnswer(c.answer);
        const auto out = editor.lookup();
        if (c.line.isEmpty()) {
            EXPECT_TRUE(out.closedItself) << c.what << ": " << out.label.toStdString();
            EXPECT_TRUE(G.flgLookupOK) << c.what;
            EXPECT_EQ(G.LookupResult, c.stored) << c.what;
        } else {
            EXPECT_FALSE(out.closedItself) << c.what;
            EXPECT_EQ(out.label, c.line) << c.what;
            EXPECT_EQ(out.button, "&Close") << c.what;
            EXPECT_EQ(out.title, "Lookup failed") << c.what;
            EXPECT_FALSE(G.flgLookupOK) << c.what;
            EXPECT_TRUE(G.LookupResult.isEmpty()) << c.what;
        }
    }
}

TEST_F(LookupWindows, ConnectionFailures)
{
    // The settings fail at three stages: connecting, finding the host, and reading the setting
    // itself. The last one has a space in its name and a port above 65535.
    const std::pair<QString, QString> cases[] = {
        {"127.0.0.1:" + QString::number(freePort()), "ERROR: Connection refused."},
        {"nohost.test", "ERROR: Host not found."},
        {"", "ERROR: The metadata service host setting is empty or malformed."},
        {"bad host:99999", "ERROR: The metadata service host setting is empty or malformed."},
    };
    for (const auto &[setting, line] : cases) {
        pointHostsAt(setting);
        const auto out = editor.lookup();
        EXPECT_EQ(out.label, line) << setting.toStdString();
        EXPECT_EQ(out.button, "&Close");
        EXPECT_EQ(out.title, "Lookup failed");
        EXPECT_FALSE(G.flgLookupOK);
    }
}

TEST_F(LookupWindows, NoLookupOnlySaysDataNotFound)
{
    G.flgDoLookup = false;
    G.LookupResult = "kept";
    // Optional, so that a callback that did not run differs from a window with an empty title. The
    // title is read while the window is up and must be the plain one, not "Lookup failed".
    std::optional<QString> title;
    const auto out = editor.lookup([&](frmConnecting &w) { title = w.windowTitle(); });
    EXPECT_EQ(out.label, "Data not found.");
    EXPECT_EQ(out.button, "&Close");
    EXPECT_EQ(title, std::optional<QString>("Lookup"));
    // Unlike a failed lookup, this notice leaves an earlier result as it was.
    EXPECT_EQ(G.LookupResult, QByteArray("kept"));
    EXPECT_EQ(server.connections, 0);
}

TEST_F(LookupWindows, CancelInEveryState)
{
    struct Case {
        const char *what;
        bool holdLookup;
        ScriptedServer::Answer answer;
        QString waitForLabel;
    };
    const Case cases[] = {
        {"resolving", true, {}, "Resolving host..."},
        {"sending", false, {QByteArray(), 0, 0, false}, "Sending data..."},
        {"receiving", false, {http("200 OK", "", "0123456789"), 0, 30, false}, "Receiving data..."},
        {"ended", false, {http("404 Not Found", "", "")}, "HTTP 404: Not Found"},
    };
    for (const Case &c : cases) {
        seam.held.clear();
        if (c.holdLookup) seam.held << "lookup.test";
        server.setAnswer(c.answer);
        QStringList labels;
        G.LookupResult = "stale";
        editor.lookup([&](frmConnecting &w) {
            EXPECT_TRUE(waitFor([&] {
                // Collects each new text as it appears, so a timeout can print the states the
                // window went through.
                if (labels.isEmpty() || labels.last() != w.Label1->text()) labels << w.Label1->text();
                // The label alone does not show that the request has gone out, so the case held at
                // byte 0 also waits until the server has it.
                return w.Label1->text() == c.waitForLabel && (c.answer.holdAt != 0 || !server.requests.isEmpty());
            })) << c.what << ": " << labels.join(" / ").toStdString();
            w.Command1->click();
            // Checked right after the click, without waiting: cancelling must close the window at
            // once in each state.
            EXPECT_FALSE(w.isVisible()) << c.what;
        });
        EXPECT_FALSE(G.flgLookupOK) << c.what;
        EXPECT_TRUE(G.LookupResult.isEmpty()) << c.what;
        // Only the cases that reached the server and are held open by it can show this; in the
        // others there is no connection, or the server ends it itself.
        if (!c.holdLookup && c.answer.close == false)
            EXPECT_TRUE(waitFor([&] { return server.peerClosed; })) << c.what << ": the connection stays open";
    }
    seam.held.clear();
    // Lets the lookup held since the first case finish now that its window is gone, which must do
    // no harm.
    seam.release();
}

TEST_F(LookupWindows, PictureForEachRevision)
{
    const QByteArray jpeg = picture("JPG"), png = picture("PNG");
    QByteArray exif = jpeg;
    // A JPEG starts FF D8 FF and then the marker of its first segment, E0 for JFIF. Making it E1,
    // as in Exif files, checks that such a picture is still taken for a JPEG.
    exif[3] = char(0xE1);
    struct Case {
        QByteArray body;
        quint8 revision;
        QByteArray head;
    };
    // The lengths are given because the heads contain zero bytes, where a plain literal would end:
    // 10 for "image/jpeg" plus 3 makes 13. Revision 2 names the format in three letters where the
    // later ones use a MIME type.
    const Case cases[] = {
        {jpeg, 3, QByteArray("image/jpeg\0\x03\0", 13)},
        {jpeg, 2, QByteArray("JPG\x03\0", 5)},
        {exif, 4, QByteArray("image/jpeg\0\x03\0", 13)},
        {png, 3, QByteArray("image/png\0\x03\0", 12)},
    };
    for (const Case &c : cases) {
        editor.loads.clear();
        G.ID3Revision = c.revision;
        G.ArtCoverParams = "200/r/cover.jpg";
        // The server calls each picture a JPEG, the PNG too, yet its head must say image/png: the
        // type comes from the bytes and not from this header.
        server.setAnswer({http("200 OK", "Content-Type: image/jpeg\r\n", c.body)});
        const auto out = editor.download();
        EXPECT_TRUE(out.closedItself);
        ASSERT_EQ(editor.loads.size(), 1);
        ASSERT_EQ(editor.loads.first().size(), 1);
        EXPECT_EQ(editor.loads.first().first(), c.head + c.body) << int(c.revision);
    }
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_TRUE(server.requests.last().startsWith("GET /cover/200/r/cover.jpg HTTP/1.0\r\n"));
}

TEST_F(LookupWindows, PictureRequestCannotBeSplit)
{
    G.ArtCoverParams = "200/a b\r\nX-Evil: 1";
    server.setAnswer({http("404 Not Found", "", "")});
    editor.download();
    ASSERT_EQ(server.requests.size(), 1);
    // The space becomes %20 and the line break %0D%0A, so both stay within the path. The request
    // line ends where it should, and X-Evil does not become a header of its own.
    EXPECT_EQ(server.requests.first(), "GET /cover/200/a%20b%0D%0AX-Evil:%201 HTTP/1.0\r\nAccept: */*\r\n"
                                       "User-Agent: Windows-Media-Player/10.00.00.4036\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\nHost: lookup.test:" +
                                           QByteArray::number(server.port()) + "\r\nConnection: Keep-Alive\r\n\r\n");
}

TEST_F(LookupWindows, BarFollowsTheBodyAndTheEndNeedsNoClose)
{
    const QByteArray body = picture("JPG", 200, 200);
    const QByteArray answer = http("200 OK", "", body);
    // The server stops after the header and half the body, and afterwards keeps the connection
    // open, so the window must tell the end from Content-Length.
    server.setAnswer({answer, 0, answer.size() - body.size() + body.size() / 2, false});
    // Truncated twice. A body of 1001 bytes gives 500 / 1001 * 60000 = 29970.03, so 29970; the
    // tolerance further down, 60000 / 1001 + 1, is about 61 and covers that.
    const int expected = int(double(body.size() / 2) / double(body.size()) * 60000); // 30000 but for rounding
    std::optional<int> halfway;
    const auto out = editor.download([&](frmAlbumArtDL &w) {
        EXPECT_TRUE(waitFor([&] { return w.PB->value() >= expected; })) << w.PB->value();
        halfway = w.PB->value();
        shoot(&w, "frmAlbumArtDL-halfway");
        // Sends the held half; without it the download could not end and run() would wait out its
        // time.
        server.release();
    });
    EXPECT_TRUE(out.closedItself);
    EXPECT_EQ(halfway, std::optional<int>(expected));
    EXPECT_NEAR(expected, 30000, 60000.0 / body.size() + 1);
    EXPECT_TRUE(waitFor([&] { return server.peerClosed; })) << "the window closed its end itself";
    ASSERT_EQ(editor.loads.size(), 1);
    EXPECT_EQ(editor.loads.first().size(), 1);
}

// A failed download differs from a failed lookup: the window closes on its own without a message
// and calls the loader once with an empty list.
TEST_F(LookupWindows, FailedDownloadsEmptyThePictures)
{
    const QByteArray jpeg = picture("JPG");
    struct Case {
        const char *what;
        QString setting;
        ScriptedServer::Answer answer;
    };
    const QString here = "lookup.test:" + QString::number(server.port());
    const Case cases[] = {
        {"404", here, {http("404 Not Found", "", "")}},
        {"HTML page", here, {http("200 OK", "Content-Type: text/html\r\n", "<html>no</html>")}},
        {"fewer bytes than announced", here, {http("200 OK", "Content-Length: 99999\r\n", jpeg, false)}},
        {"header cut off", here, {"HTTP/1.0 200 OK\r\nContent-"}},
        {"length 0", here, {http("200 OK", "", "")}},
        {"too large", here, {"HTTP/1.0 200 OK\r\nContent-Length: 999999999\r\n\r\n", 0, -1, false}},
        {"refused", "127.0.0.1:" + QString::number(freePort()), {}},
        {"unknown host", "nohost.test", {}},
        {"bad setting", "", {}},
    };
    for (const Case &c : cases) {
        pointHostsAt(c.setting);
        server.setAnswer(c.answer);
        editor.loads.clear();
        int bar = -1;
        const auto out = editor.download([&](frmAlbumArtDL &w) {
            // The connection ends with the bar, which is destroyed inside download(), so the
            // reference to bar does not outlive it. If the bar does not move, -1 stays and passes
            // the check below.
            QObject::connect(w.PB, &QProgressBar::valueChanged, [&](int v) { bar = qMax(bar, v); });
        });
        EXPECT_TRUE(out.closedItself) << c.what;
        ASSERT_EQ(editor.loads.size(), 1) << c.what;
        EXPECT_TRUE(editor.loads.first().isEmpty()) << c.what;
        EXPECT_LE(bar, frmAlbumArtDL::BarRange) << c.what;
    }
}

TEST_F(LookupWindows, CancelledDownloadLeavesThePictures)
{
    seam.held << "lookup.test";
    const auto out = editor.download([&](frmAlbumArtDL &w) {
        EXPECT_EQ(w.SK->State(), Socket::sckResolvingHost);
        w.Command1->click();
    });
    // True here because the click came inside the callback, before run() looked at the window.
    EXPECT_TRUE(out.closedItself);
    // Cancelling must not call the loader at all; a call with an empty list would wipe the
    // pictures the editor has.
    EXPECT_TRUE(editor.loads.isEmpty());
    seam.held.clear();
    seam.release();
    // Gives the late host answer 20 ms to arrive while the editor and server still exist but the
    // window does not.
    platform::waitFor(20);
}

TEST_F(LookupWindows, Looks)
{
    // Receiving, an HTTP error, and the notice: each window as a person sees it.
    server.setAnswer({http("200 OK", "", "0123456789"), 0, 30, false});
    editor.lookup([&](frmConnecting &w) {
        EXPECT_TRUE(waitFor([&] { return w.Label1->text() == "Receiving data..."; }));
        EXPECT_EQ(w.Command1->text(), "&Cancel");
        shoot(&w, "frmConnecting-receiving");
        // The held answer would not end by itself, so the window is closed by hand.
        w.Command1->click();
    });
    server.setAnswer({http("503 Service Unavailable", "", "")});
    editor.lookup([&](frmConnecting &w) {
        EXPECT_TRUE(waitFor([&] { return w.Command1->text() == "&Close"; }));
        shoot(&w, "frmConnecting-http-error");
        // The longer error text must still fit within the window's width.
        EXPECT_TRUE(w.Label1->geometry().right() < w.width());
    });
    G.flgDoLookup = false;
    editor.lookup([&](frmConnecting &w) {
        shoot(&w, "frmConnecting-data-not-found");
        // Centred on the editor.
        EXPECT_NEAR(w.frameGeometry().center().x(), editor.frameGeometry().center().x(), 2);
    });
}
