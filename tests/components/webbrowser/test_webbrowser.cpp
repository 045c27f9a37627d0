#include "common/Deadlines.h"
#include "common/QtPrint.h"
#include "common/HttpTestServer.h"
#include "common/TlsTestServer.h"
#include "common/TestDirs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One profile serves the whole run, so its folder must outlive every test.
QString profileRoot()
{
    static QTemporaryDir dir(QDir::tempPath() + "/wavelorn-web-XXXXXX");
    return dir.path();
}

// The browser's events as one line each: "nav2 /path", "error 404", "doc /path".
struct Browser : ::testing::Test {
    HttpTestServer server;
    std::unique_ptr<WebBrowser> b;
    QStringList log;

    void SetUp() override
    {
        platform::setPrivateFolder(profileRoot());
        b = std::make_unique<WebBrowser>();
        b->setSilent(true);
        b->resize(640, 480);
        QObject::connect(b.get(), &WebBrowser::NavigateComplete2, [this](const QUrl &u) { log << "nav2 " + where(u); });
        QObject::connect(b.get(), &WebBrowser::NavigateError, [this](const QUrl &, int code) {
            log << "error " + QString::number(code);
        });
        QObject::connect(b.get(), &WebBrowser::DocumentComplete, [this](const QUrl &u) { log << "doc " + where(u); });
    }
    void TearDown() override
    {
        b.reset();
        platform::setPrivateFolder(QString());
    }
    static QString where(const QUrl &u)
    {
        QString s = u.path();
        if (u.hasFragment())
            s += '#' + u.fragment();
        return s;
    }
    // Goes to a path of the server and waits until the load has ended.
    bool go(const QByteArray &target)
    {
        log.clear();
        b->Navigate(QUrl(server.url(target)));
        return ended();
    }
    bool ended(int ms = kWebMs)
    {
        return platform::waitUntil([this] { return !log.isEmpty() && log.last().startsWith("doc "); }, ms);
    }
    QString text(int maxChars = -1)
    {
        QString t;
        bool done = false;
        b->pageText([&](const QString &s) { t = s, done = true; }, maxChars);
        EXPECT_TRUE(platform::waitUntil([&] { return done; }, kWebMs));
        return t;
    }
};

TEST_F(Browser, EachKindOfAnswerGivesItsEventsAndLoadInfo)
{
    server.page("/ok", "<html><body>xx74244</body></html>");
    server.page("/missing", "<html><body>xx99999</body></html>", 404);
    server.page("/oops", "", 500);
    server.redirect("/hop", "/ok");
    server.page("/empty", "", 204);
    server.drop("/drop");
    HttpTestServer::Response binary;
    binary.type = "application/octet-stream";
    binary.body = QByteArray("\0\1\2xx74244", 10);
    server.route("/bin", binary);

    using O = WebBrowser::LoadInfo::Outcome;
    struct Case {
        QByteArray target;
        O outcome;
        int status;
        QStringList events;
        QString finalPath;
    };
    const Case cases[] = {
        {"/ok", O::Succeeded, 200, {"nav2 /ok", "doc /ok"}, "/ok"},
        {"/missing", O::Failed, 404, {"nav2 /missing", "error 404", "doc /missing"}, "/missing"},
        {"/oops", O::Failed, 500, {"nav2 /oops", "error 500", "doc /oops"}, "/oops"},
        {"/hop", O::Succeeded, 200, {"nav2 /ok", "doc /ok"}, "/ok"},
        // No answer at all: the browser's own error page shows.
        {"/drop", O::Failed, 0, {"nav2 /drop", "error -324", "doc /drop"}, "/drop"},
        // Nothing to show: the page in view stays.
        {"/empty", O::Stopped, 0, {"error -3", "doc /empty"}, "/empty"},
        // A file, not a page, and this browser takes no downloads.
        {"/bin", O::Stopped, 0, {"error -3", "doc /bin"}, "/bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.constData());
        ASSERT_TRUE(go(c.target));
        EXPECT_EQ(log, c.events);
        const WebBrowser::LoadInfo &info = b->lastLoad();
        EXPECT_EQ(info.outcome, c.outcome);
        EXPECT_EQ(info.httpStatus, c.status);
        EXPECT_EQ(info.url.path(), c.finalPath);
        EXPECT_FALSE(b->Busy());
    }
    // The redirect's hops, as the version check reads them.
    ASSERT_TRUE(go("/hop"));
    ASSERT_EQ(b->lastLoad().chain.size(), 2);
    EXPECT_EQ(b->lastLoad().chain[0].path(), "/hop");
    EXPECT_EQ(b->lastLoad().chain[1].path(), "/ok");
}

TEST_F(Browser, PageTextIsCutAndFindCountsMatches)
{
    QByteArray big = "<html><body><p>ab74250 apple</p><p>";
    // 2 MB of text in words: one word that long takes Chromium over a minute to lay out on
    // a busy machine.
    for (int i = 0; i < 2048; ++i)
        big += QByteArray(1023, 'z') + ' ';
    big += "</p><p>apple APPLE</p></body></html>";
    server.page("/big", big);
    ASSERT_TRUE(go("/big"));
    EXPECT_EQ(text(7), "ab74250");
    EXPECT_GT(text().size(), 2 * 1024 * 1024);

    int matches = -1;
    b->findText("apple", false, false, [&](int n) { matches = n; });
    ASSERT_TRUE(platform::waitUntil([&] { return matches >= 0; }, kWebMs));
    EXPECT_EQ(matches, 3);
    matches = -1;
    b->findText("APPLE", false, true, [&](int n) { matches = n; });
    ASSERT_TRUE(platform::waitUntil([&] { return matches >= 0; }, kWebMs));
    EXPECT_EQ(matches, 1);
}

TEST_F(Browser, HistoryRefreshStopAndJumpsWithinAPage)
{
    server.page("/a", "<html><body>A<p id='part'>part</p></body></html>");
    server.page("/b", "<html><body>B</body></html>");
    server.silent("/never");

    ASSERT_TRUE(go("/a"));
    ASSERT_TRUE(go("/b"));
    EXPECT_TRUE(b->CanGoBack());
    log.clear();
    b->GoBack();
    ASSERT_TRUE(ended());
    EXPECT_EQ(log.last(), "doc /a");
    EXPECT_TRUE(b->CanGoForward());
    log.clear();
    b->GoForward();
    ASSERT_TRUE(ended());
    EXPECT_EQ(log.last(), "doc /b");

    const int before = server.count("/b");
    log.clear();
    b->Refresh();
    ASSERT_TRUE(ended());
    EXPECT_EQ(server.count("/b"), before + 1);

    // A jump to an anchor loads nothing but still reports the new address.
    ASSERT_TRUE(go("/a"));
    log.clear();
    b->Navigate(QUrl(server.url("/a#part")));
    ASSERT_TRUE(ended());
    EXPECT_EQ(log, QStringList({"nav2 /a#part", "doc /a#part"}));

    // Stop ends a load that never answers, without calling it an error.
    log.clear();
    b->Navigate(QUrl(server.url("/never")));
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/never") == 1 && b->Busy(); }, kWebMs));
    b->Stop();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(log.join(',').contains("error"));
    EXPECT_FALSE(b->Busy());

    // Addresses typed by hand: an empty one does nothing, a bare one is a web address.
    log.clear();
    b->Navigate(QString("   "));
    platform::waitFor(100);
    EXPECT_TRUE(log.isEmpty());
    b->Navigate(server.hostPort() + "/b");
    ASSERT_TRUE(ended());
    EXPECT_EQ(log.last(), "doc /b");
}

TEST_F(Browser, SilentPagesShowNoDialogsAndOpenNoWindows)
{
    server.page("/noisy", "<html><body>noisy<script>"
                          "var c = 0, p = 0;"
                          "for (var i = 0; i < 200; i++) { alert(i); if (confirm('go?')) c++; if (prompt('name') !== null) p++; }"
                          "window.open('/popup'); window.open('/popup', '_blank');"
                          "document.title = 'done ' + c + ' ' + p;"
                          "</script></body></html>");
    server.page("/popup", "<html><body>popup</body></html>");
    ASSERT_TRUE(go("/noisy"));
    ASSERT_TRUE(platform::waitUntil([&] { return b->LocationName().startsWith("done"); }, kWebMs));
    EXPECT_EQ(b->LocationName(), "done 0 0");
    platform::waitFor(200);
    EXPECT_EQ(server.count("/popup"), 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w != b.get()) << w->metaObject()->className();
}

TEST_F(Browser, CertificateErrorsAreRefused)
{
    UntrustedTlsServer tls;
    ASSERT_TRUE(tls.listening());

    log.clear();
    b->Navigate(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(tls.port())));
    ASSERT_TRUE(ended());
    EXPECT_EQ(b->lastLoad().outcome, WebBrowser::LoadInfo::Failed);
    // Chromium's certificate errors are -200 .. -299.
    EXPECT_LE(b->lastLoad().errorCode, -200);
    EXPECT_GT(b->lastLoad().errorCode, -300);
    EXPECT_EQ(tls.requests, 0);
    EXPECT_FALSE(text().contains("secret"));
}

TEST_F(Browser, DownloadsGoWhereTheHandlerSaysOrNowhere)
{
    TestDir dir;
    HttpTestServer::Response file;
    file.type = "application/zip";
    file.body = QByteArray(300 * 1024, 'u');
    file.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"update.zip\"")));
    server.route("/update.zip", file);

    QString offered;
    b->setDownloadTarget([&](const QUrl &, const QString &name) {
        offered = name;
        return dir.file("saved.zip");
    });
    QSignalSpy complete(b.get(), &WebBrowser::DownloadComplete);
    b->Navigate(QUrl(server.url("/update.zip")));
    ASSERT_TRUE(platform::waitUntil([&] { return complete.count() == 1; }, kWebMs));
    EXPECT_EQ(offered, "update.zip");
    EXPECT_EQ(complete[0][0].toString(), dir.file("saved.zip"));
    EXPECT_TRUE(complete[0][1].toBool());
    QFile saved(dir.file("saved.zip"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file.body);

    // Refused by the handler: nothing is written.
    b->setDownloadTarget([](const QUrl &, const QString &) { return QString(); });
    ASSERT_TRUE(go("/update.zip"));
    platform::waitFor(200);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"saved.zip"}));
    EXPECT_EQ(complete.count(), 1);
}

// The engine starts in a child process that gets the environment asked for: as root
// Chromium only starts when the component has added --no-sandbox.
TEST(BrowserEngine, RootAddsNoSandboxAndTheProfileLivesInThePrivateFolder)
{
    HttpTestServer server;
    server.page("/hello", "<html><body>hello</body></html>");
    TestDir priv;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    env.insert("WAVELORN_PRIVATE_DIR", priv.path());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(WL_BIN_DIR "/webbrowser_child"), {server.url("/hello")});
    ASSERT_TRUE(platform::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray expected = geteuid() == 0 ? "flags=[--disable-gpu --no-sandbox] status=200"
                                               : "flags=[--disable-gpu] status=200";
    EXPECT_TRUE(out.contains(expected)) << out.constData();
    EXPECT_TRUE(QFileInfo(priv.file("WebBrowser/storage")).isDir());
    // The engine is mapped only once a browser is made, and gives its page processes
    // back when the last one goes.
    EXPECT_TRUE(out.contains("mapped-before=0")) << out.constData();
    EXPECT_FALSE(out.contains("pages-open=0")) << out.constData();
    EXPECT_TRUE(out.contains("pages-after-close=0")) << out.constData();
    // The engine found the shared context it composes in, made when the first page was.
    const QByteArray err = child.readAllStandardError();
    EXPECT_FALSE(err.contains("AA_ShareOpenGLContexts")) << err.constData();
}

} // namespace
