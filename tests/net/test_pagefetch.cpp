/*
 * Runs the page fetcher against local servers, and the conversion of a page to text on literal
 * bytes. fetch() carries one request from get() to the finished signal and returns the result with
 * the number of signals, so that cases can check that the end is told exactly once. A table takes
 * it through plain answers, redirects, the size limit and the deadline; further tests cover abort,
 * unusable addresses and a refused certificate.
 */
#include "common/HttpTestServer.h"
#include "common/QtPrint.h"
#include "common/TlsTestServer.h"
#include "net/PageFetch.h"
#include "net/PageText.h"
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Fetched {
    PageFetch::Result result;
    int finishedSignals = 0;
};

// Runs the event loop for up to 60 seconds until the request ends. The spy is connected before
// get(), so a signal sent from within get() counts too. A timeout is noted with EXPECT_TRUE, as
// ASSERT_TRUE cannot be used in a function that returns a value.
Fetched fetch(const QString &url, PageFetch::Limits limits = {}, PageFetch::HopCheck hops = {})
{
    PageFetch f;
    f.setLimits(limits);
    f.setHopCheck(std::move(hops));
    QSignalSpy spy(&f, &PageFetch::finished);
    f.get(QUrl(url));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; }, 60000));
    QTest::qWait(20); // a second signal would come now
    return {f.result(), int(spy.count())};
}

TEST(PageFetch, AnswersRedirectsAndLimits)
{
    HttpTestServer server;
    server.page("/v.htm", "xx74250");
    server.page("/missing.htm", "gone", 404);
    server.redirect("/moved.htm", "/v.htm");
    // The same server and port under another host name: sameHost compares names, so this counts as
    // leaving the site.
    server.redirect("/away.htm", "http://localhost:" + QByteArray::number(server.port()) + "/v.htm");
    server.redirect("/loop.htm", "/loop.htm");
    server.page("/big.htm", QByteArray(5000, 'x'));
    server.silent("/silent.htm");
    server.drop("/drop.htm");
    const auto sameHost = [](const QUrl &u) { return u.host() == QLatin1String("127.0.0.1"); };
    const QString late = "No answer in time.";

    struct Case {
        const char *path;
        int status;
        QByteArray body;
        QString fault; // empty: none; "*": the socket's own words
        int hops;      // addresses in the chain
    };
    // The loop ends at a chain of 6, the first address and five redirects. A refused redirect
    // keeps status 302 and its target still counts in the chain, hence 2 for /away.htm. The large
    // page yields status 0 and no body rather than its first 1000 bytes.
    const Case cases[] = {
        {"/v.htm", 200, "xx74250", {}, 1},
        {"/missing.htm", 404, "gone", {}, 1},
        {"/moved.htm", 200, "xx74250", {}, 2},
        {"/away.htm", 302, {}, "A redirect away from the site.", 2},
        {"/loop.htm", 302, {}, "Too many redirects.", 6},
        {"/big.htm", 0, {}, "The page is too large.", 1},
        {"/silent.htm", 0, {}, late, 1},
        {"/drop.htm", 0, {}, "*", 1},
        {"/nothing-here.htm", 404, {}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Only the silent server waits for the deadline; the others get ample time, so
        // a busy machine cannot turn their faults into a late answer.
        PageFetch::Limits limits;
        limits.maxBodyBytes = 1000;
        limits.timeoutMs = c.fault == late ? 300 : 20000;
        const Fetched f = fetch(server.url(c.path), limits, sameHost);
        EXPECT_EQ(f.finishedSignals, 1);
        EXPECT_EQ(f.result.status, c.status);
        // For an address the server does not know, the body is the server's own wording and is
        // left unchecked.
        if (c.status != 404 || !c.body.isEmpty()) {
            EXPECT_EQ(f.result.body, c.body);
        }
        if (c.fault == "*") {
            EXPECT_FALSE(f.result.fault.isEmpty());
        } else {
            EXPECT_EQ(f.result.fault, c.fault);
        }
        EXPECT_EQ(f.result.chain.size(), c.hops);
    }
    // As many requests as addresses in the chain: the loop was really asked for each time.
    EXPECT_EQ(server.count("/loop.htm"), 6);
    // A missed deadline does not lead to a second try.
    EXPECT_EQ(server.count("/silent.htm"), 1);
    // The request as sent: HTTP/1.0 with the host and port it went to.
    EXPECT_EQ(server.requests.first().line, "GET /v.htm HTTP/1.0");
    EXPECT_TRUE(server.requests.first().headers.contains("Host: 127.0.0.1:" + QByteArray::number(server.port())));
}

TEST(PageFetch, AbortedOrUnusableAddressesEndQuietlyOrAtOnce)
{
    HttpTestServer server;
    server.silent("/silent.htm");
    {
        PageFetch f;
        QSignalSpy spy(&f, &PageFetch::finished);
        f.get(QUrl(server.url("/silent.htm")));
        // The abort should hit a request under way, so it waits until the server has received it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/silent.htm") == 1; }, 10000));
        f.abort();
        QTest::qWait(100);
        // Unlike a timeout, an abort reports nothing; the 100 ms before give a stray signal time
        // to show.
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(f.running());
    }
    // A scheme other than http or https, an address without a host and an empty one: each must
    // still end with one signal and a fault, or a caller would wait for ever.
    for (const char *url : {"ftp://127.0.0.1/x", "http:///x", ""}) {
        SCOPED_TRACE(url);
        const Fetched f = fetch(url);
        EXPECT_EQ(f.finishedSignals, 1);
        EXPECT_FALSE(f.result.fault.isEmpty());
    }
}

// https goes through the TLS module, opened on this first use: a server whose
// certificate nobody vouches for is refused before any request is sent.
TEST(PageFetch, HttpsRefusesAnUntrustedCertificate)
{
    UntrustedTlsServer tls;
    ASSERT_TRUE(tls.listening());

    const Fetched f = fetch(QStringLiteral("https://127.0.0.1:%1/v.htm").arg(tls.port()));
    EXPECT_EQ(f.finishedSignals, 1);
    EXPECT_TRUE(f.result.fault.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << f.result.fault.toStdString();
    // The handshake failed, so there was no HTTP answer to take a status from.
    EXPECT_EQ(f.result.status, 0);
    EXPECT_TRUE(f.result.body.isEmpty());
    EXPECT_EQ(tls.requests, 0);
}

TEST(PageText, ReadsAsAReaderSeesIt)
{
    struct Case {
        const char *what;
        QByteArray body, type;
        QString text;
    };
    // In the references, &#55; is "7" and &#x34; is "4". &nbsp; stays U+00A0 and is not folded
    // like other blanks, &#150; is read as Windows-1252 and gives the dash U+2013, and an unknown
    // name stays as written. A "<" followed by a blank starts no tag, and a ">" within quotes ends
    // none.
    const Case cases[] = {
        {"bare text as HTML", "xx74250", "text/html", "xx74250"},
        {"no type is HTML", "<b>xx</b>74250", "", "xx74250"},
        {"head, scripts and comments left out",
         "<html><head><title>T</title><script>var a='<p>';</script></head><!-- 1 --><body>\n  xx74250</body>",
         "text/html", "xx74250"},
        {"white space as one blank", "<p>  a \n\t b  </p>", "text/html", "a b"},
        {"blocks and breaks as lines", "<div>a</div><p>b</p>c<br>d", "text/html", "a\nb\nc\nd"},
        {"references", "&amp;&lt;&#55;&#x34;&nbsp;&#150;&unknown;", "text/html",
         QString("&<74") + QChar(0xA0) + QChar(0x2013) + "&unknown;"},
        {"a lone < and a quoted >", "a < b <i title=\"x>y\">c</i>", "text/html", "a < b c"},
        {"pre keeps its blanks", "<pre>  7 4\n2</pre>", "text/html", "  7 4\n2"},
        {"an unclosed script hides the rest", "xx<script>74250", "text/html", "xx"},
        {"plain text as it stands", "  74250 <b>", "text/plain", "  74250 <b>"},
        {"Latin-1 by its charset", "\xe9x", "text/plain; charset=ISO-8859-1", QString(QChar(0xE9)) + "x"},
        {"UTF-8 otherwise", "\xc3\xa9x", "text/plain", QString(QChar(0xE9)) + "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageText(c.body, c.type), c.text);
    }
    // The last argument limits the length of the text: 4 keeps the first four of eight letters.
    EXPECT_EQ(PageText("<p>abcdefgh</p>", "text/html", 4), "abcd");
}

} // namespace
