/*
 * Drives the main window against a loopback HTTP server and checks which requests it makes and
 * which modal windows it opens. A modal handler stands in for the user: it turns each window into
 * one line in seen and returns at once, so a test acts, waits on the event loop, then compares
 * seen with the lines it expects. Version checks run through check(), which ends when the window's
 * fetch object is destroyed. Routes must be set before the action that requests them, and seen and
 * the server's request list are cleared between cases because both accumulate.
 */
#include "ShellFixture.h"
#include "common/Deadlines.h"
#include "common/QtPrint.h"
#include "common/HttpTestServer.h"
#include "common/WebTestSettings.h"
#include "core/Settings.h"
#include "editor/frmDialog2.h"
#include "main/frmAdd.h"
#include "main/frmUpdate.h"
#include "net/FRMbROWSER.h"
#include "net/PageFetch.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The main window with every web host on a loopback server. Modal windows are recorded:
// frmUpdate as "update <version> <panel text or -> ", the browser as "browser <first
// request line>", messages as "title|text".
struct Web : Shell {
    HttpTestServer server;
    // Declared after server because it is built from the server's port; members are initialised in
    // the order they are declared.
    WebTestSettings web{server.hostPort()};
    QStringList seen;

    void SetUp() override
    {
        Shell::SetUp();
        platform::setModalHandler([this](QDialog *d) {
            if (auto *u = qobject_cast<frmUpdate *>(d)) {
                seen << "update " + u->lblUpdateVersion->text() + " " +
                            (u->PanelOK->isVisible() ? u->PanelOK->text() : QStringLiteral("-"));
            } else if (qobject_cast<FRMbROWSER *>(d)) {
                // Requests already logged belong to earlier steps, so the count is taken first and
                // the next one to arrive is read at that index. If none arrives in time, value()
                // gives a default entry instead of reading past the end, and the comparison in the
                // test fails.
                const int before = int(server.requests.size());
                platform::waitUntil([&] { return server.requests.size() > before; }, kWebMs);
                seen << "browser " + QString::fromLatin1(server.requests.value(before).line);
            } else if (auto *m = qobject_cast<frmMessage *>(d)) {
                seen << m->lblCaption->text() + '|' + m->lblMessage->text();
            } else {
                seen << QString::fromLatin1(d->metaObject()->className());
            }
            return int(QDialog::Accepted);
        });
    }

    // Runs one check, from the Help menu or as the start-up timer does, until its fetch
    // is gone again.
    bool check(bool fromMenu)
    {
        if (fromMenu) {
            w->mnuCheckforUpdates->trigger();
        } else {
            // The tick reads a page only while this flag is set, and a finished check leaves it 0,
            // so it is set again to let the start-up path run repeatedly.
            G.flgVersionPending = 1;
            w->tmrUpdates_Timer();
        }
        // A QPointer turns null when its object is deleted, so the wait follows this one fetch
        // even if the window later points to another. If no fetch was started it is null already
        // and the wait succeeds at once.
        QPointer<PageFetch> fetch = w->versionFetch;
        return platform::waitUntil([&] { return fetch.isNull(); }, kWebMs);
    }
};

TEST_F(Web, VersionPagesFromStartUpAndFromTheMenu)
{
    notFirstRun();
    start();
    // Target of the redirect cases. Its version differs from the others in the table, so 7.4.2.5.0
    // on screen shows that the redirect was followed.
    server.route("/Versions2.htm", HttpTestServer::Response{200, "xx74250"});
    HttpTestServer::Response drop;
    drop.mode = HttpTestServer::Response::Drop;
    HttpTestServer::Response binaryFile;
    binaryFile.type = "application/octet-stream";
    // The explicit length keeps the three bytes after the digits: seven characters plus three make
    // 10, where a plain C string would end at the zero byte.
    binaryFile.body = QByteArray("xx74250\0\1\2", 10);
    const QString latest = "You have the latest version of Wavelorn";
    const QString notFound = "Update information not found, make sure you have internet connection";

    struct Case {
        const char *what;
        HttpTestServer::Response page;
        QString atStartUp, fromMenu;   // what is shown; empty: nothing
    };
    // The version is read by skipping two characters of the page's text and putting dots between
    // the next five: "xx74243" gives 7.4.2.4.3, "xx7" gives 7.... and an empty page only the dots.
    // Markup is reduced to text first, so "x&amp;74250" counts as "x&74250" and gives 7.4.2.5.0.
    // At start-up only a newer version opens a window, while the menu reports every outcome. The
    // redirect to localhost reaches the same port under another host name and must count as not
    // found.
    const Case cases[] = {
        {"the own version", {200, "xx74243"}, {}, "update 7.4.2.4.3 " + latest},
        {"a newer version", {200, "xx74244"}, "update 7.4.2.4.4 -", "update 7.4.2.4.4 -"},
        {"an older version", {200, "xx70000"}, {}, "update 7.0.0.0.0 " + latest},
        {"an empty page", {200, ""}, {}, "update .... " + notFound},
        {"a short page", {200, "xx7"}, {}, "update 7.... " + latest},
        {"a 404 with digits in its body", {404, "xx99999"}, {}, "update .... " + notFound},
        {"a server error", {500, "xx99999"}, {}, "update .... " + notFound},
        {"a redirect within the site", {302, "", "text/html", {{"Location", "/Versions2.htm"}}},
         "update 7.4.2.5.0 -", "update 7.4.2.5.0 -"},
        {"a redirect to another host",
         {302, "", "text/html", {{"Location", "http://localhost:" + QByteArray::number(server.port()) + "/Versions2.htm"}}},
         {}, "update .... " + notFound},
        {"a dropped connection", drop, {}, "update .... " + notFound},
        {"a page of text in markup", {200, "<html><head><title>v</title></head><body>\n  <p>x&amp;74250</p></body></html>"},
         "update 7.4.2.5.0 -", "update 7.4.2.5.0 -"},
        {"a plain-text page", {200, "  74250", "text/plain"}, "update 7.4.2.5.0 -", "update 7.4.2.5.0 -"},
        {"a page past the size cap", {200, "xx74244" + QByteArray(4 * 1024 * 1024, '9')}, {}, "update .... " + notFound},
        {"a redirect loop", {302, "", "text/html", {{"Location", "/Versions.htm"}}}, {}, "update .... " + notFound},
        {"a file to download", binaryFile, {}, "update .... " + notFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/Versions.htm", c.page);
        for (bool fromMenu : {false, true}) {
            seen.clear();
            server.requests.clear();
            ASSERT_TRUE(check(fromMenu));
            const QString expected = fromMenu ? c.fromMenu : c.atStartUp;
            // seen must hold exactly the expected line or nothing at all, so a second window for
            // the same check fails as well.
            EXPECT_EQ(seen, expected.isEmpty() ? QStringList() : QStringList{expected}) << (fromMenu ? "menu" : "start-up");
            // One request, never a retry (a loop ends at the redirect limit).
            EXPECT_EQ(server.count("/Versions.htm"), QByteArray(c.what) == "a redirect loop" ? 6 : 1);
            // The flag has to drop after failures too, or a later tick would start another fetch.
            EXPECT_EQ(G.flgVersionPending, 0);
        }
    }
}

TEST_F(Web, BinaryVersionPagesEndTheCheck)
{
    notFirstRun();
    start();
    QByteArray noise(64 * 1024, '\0');
    // 7919 is odd, so its multiples run through all 256 byte values in every 256 steps: 0, 239,
    // 222 and so on. The page therefore holds zero bytes and control characters throughout.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xff);
    for (const QByteArray &type : {QByteArray("text/html"), QByteArray("text/plain")}) {
        HttpTestServer::Response page{200, noise, type};
        server.route("/Versions.htm", page);
        seen.clear();
        ASSERT_TRUE(check(true));
        // Just the number of windows is checked, since the version text drawn from such noise is
        // not fixed here. One window means the check came to an end and reported once.
        EXPECT_EQ(seen.size(), 1);
        EXPECT_EQ(G.flgVersionPending, 0);
    }
}

TEST_F(Web, StartUpArmsTheCheckWithoutWaitingForIt)
{
    notFirstRun();
    // Routed before start(), so that a request made too early would be answered and show up in the
    // list checked below.
    server.page("/Versions.htm", "xx74244");
    start();
    EXPECT_EQ(G.flgVersionPending, 1);
    EXPECT_EQ(updateTimerMs, 10000);
    EXPECT_EQ(w->versionFetch, nullptr);
    EXPECT_TRUE(server.requests.isEmpty());

    // The user asks first; the timer, firing later, finds nothing left to read.
    ASSERT_TRUE(check(true));
    EXPECT_EQ(seen, QStringList({"update 7.4.2.4.4 -"}));
    seen.clear();
    w->tmrUpdates->start(); // armed as start-up left it, to see the tick stop it
    // The menu check has already cleared the pending flag, so this tick stops the timer and starts
    // no fetch.
    w->tmrUpdates_Timer();
    EXPECT_FALSE(w->tmrUpdates->isActive());
    EXPECT_EQ(w->VersionCheckMode, 0);
    EXPECT_EQ(w->versionFetch, nullptr);
    // Leaves time for a stray request to arrive; without the pause the count could be read before
    // it did.
    platform::waitFor(200);
    EXPECT_EQ(server.count("/Versions.htm"), 1);
    EXPECT_TRUE(seen.isEmpty());

    // The re-start after an aborted batch does not arm the check a second time.
    G.flgConverting = 0;
    w->Form_Load();
    EXPECT_FALSE(w->tmrUpdates->isActive());
    EXPECT_EQ(G.flgVersionPending, 0);

    // Switched off: nothing is armed.
    w.reset();
    ProgramValues off;
    off.OutputFolder = off.DefaultAudioFolder = media.path();
    off.flgCheckUpdates = 0;
    ASSERT_TRUE(settings::writeConfig(off, app.path()));
    // Back to defaults, so that the switched-off setting has to come from the file just written
    // and not from values left by the first start.
    G = ProgramValues();
    start();
    EXPECT_EQ(G.flgVersionPending, 0);
    EXPECT_EQ(updateTimerMs, 0);
}

TEST_F(Web, AMenuCheckWhileTheStartUpCheckIsPending)
{
    notFirstRun();
    start();
    // The start-up check's request is never answered; the menu's is.
    server.silent("/Versions.htm");
    G.flgVersionPending = 1;
    w->tmrUpdates_Timer();
    // The first request must reach the silent route before the route is replaced, or it would get
    // the new page and be answered after all.
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/Versions.htm") == 1; }, kWebMs));
    server.page("/Versions.htm", "xx74243");
    ASSERT_TRUE(check(true));
    // A single entry shows that the unanswered start-up check adds no window of its own once the
    // menu check has taken over.
    EXPECT_EQ(seen, QStringList({"update 7.4.2.4.3 You have the latest version of Wavelorn"}));
    EXPECT_EQ(w->VersionCheckMode, 2);
    EXPECT_EQ(server.count("/Versions.htm"), 2);
}

TEST_F(Web, AServerThatNeverAnswersBlocksNothing)
{
    notFirstRun();
    start();
    server.silent("/Versions.htm");
    w->mnuCheckforUpdates->trigger();
    // Kept apart from check(), which would wait for the fetch to end; here the test has to act
    // while it is still open.
    QPointer<PageFetch> hidden = w->versionFetch;
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/Versions.htm") == 1; }, kWebMs));
    // The window goes on working meanwhile.
    platform::waitFor(300);
    w->mnuAbout->trigger();
    EXPECT_EQ(seen, QStringList({"frmAbout"}));
    // Opening another window must not end the check: the flag stays 1 and the fetch stays alive
    // until the connection closes.
    EXPECT_EQ(G.flgVersionPending, 1);
    EXPECT_FALSE(hidden.isNull());
    // When the connection finally ends, the check ends as a page without a version.
    seen.clear();
    server.dropSilent();
    ASSERT_TRUE(platform::waitUntil([&] { return hidden.isNull(); }, kWebMs));
    EXPECT_EQ(seen, QStringList({"update .... Update information not found, make sure you have internet connection"}));
}

TEST_F(Web, PagesOpenFromTheirButtonsAndMenus)
{
    notFirstRun();
    start();
    struct Case {
        const char *what;
        std::function<void()> run;
        QString shown;
    };
    // Each run() returns after the modal handler has logged the browser's first request, so seen
    // can be compared straight away. The temporary frmAdd lives to the end of its full expression,
    // which covers the click.
    const Case cases[] = {
        {"Help > Home Page", [this] { w->mnuHomePage->trigger(); }, "browser GET / HTTP/1.1"},
        {"Help > Updates", [this] { w->mnuUpdates->trigger(); }, "browser GET /mbud.htm HTTP/1.1"},
        {"the about window's web-site button", [this] { w->about()->Command1->click(); }, "browser GET / HTTP/1.1"},
        {"the protected-files notice", [this] { frmAdd(w.get()).cmdHomePage->click(); },
         "browser GET /Quillet.htm HTTP/1.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        c.run();
        EXPECT_EQ(seen, QStringList{c.shown});
    }

    // The two menu items keep the conversion guard; the menu check has none.
    G.flgConverting = -1;
    seen.clear();
    w->mnuHomePage->trigger();
    w->mnuUpdates->trigger();
    EXPECT_EQ(seen, QStringList({"Home Page|Not available during conversion", "Updates|Not available during conversion"}));
    server.page("/Versions.htm", "xx74244");
    seen.clear();
    ASSERT_TRUE(check(true));
    EXPECT_EQ(seen, QStringList({"update 7.4.2.4.4 -"}));
    // G is global and outlives the test body, so the guard is taken off again.
    G.flgConverting = 0;
}

TEST_F(Web, TheArtistWebsiteButtonSearchesInOneModelessBrowser)
{
    notFirstRun();
    start();
    w->lblCurrentArtist->setText(QString());
    QTest::mouseClick(w->btnOfficialWebsite, Qt::LeftButton);
    EXPECT_EQ(seen, QStringList({"Artist Website|Need artist to search for website"}));

    // A single blank is an artist; the browser opens without waiting.
    seen.clear();
    w->lblCurrentArtist->setText(" ");
    QTest::mouseClick(w->btnOfficialWebsite, Qt::LeftButton);
    EXPECT_TRUE(seen.isEmpty());
    auto *browser = w->findChild<FRMbROWSER *>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    ASSERT_TRUE(platform::waitUntil([&] { return server.requests.size() == 1; }, kWebMs));
    // The blank adds nothing to the query; what remains is the "+" that joins the artist to
    // "Official Website".
    EXPECT_EQ(server.requests[0].line, "GET /search?q=+Official%20Website HTTP/1.1");

    // Asked again for another artist: the same window goes to the new search.
    w->lblCurrentArtist->setText("Oak & Ash");
    QTest::mouseClick(w->btnOfficialWebsite, Qt::LeftButton);
    EXPECT_EQ(w->findChildren<FRMbROWSER *>().size(), 1);
    ASSERT_TRUE(platform::waitUntil([&] { return server.requests.size() == 2; }, kWebMs));
    // Spaces go out as %20 and "&" becomes "+", since a bare "&" would end the q parameter after
    // "Oak".
    EXPECT_EQ(server.requests[1].line, "GET /search?q=Oak%20+%20Ash+Official%20Website HTTP/1.1");
    browser->close();
}

} // namespace

// With no viewer on the desktop, F1 in the audio editor shows the editor's help in the
// program's own browser, as Help > Contents does, maximised and modal over the editor.
TEST_F(Web, F1InTheAudioEditorShowsItsHelpInTheOwnBrowser)
{
    notFirstRun();
    start();
    platform::setDesktopHandler([](const QString &) { return false; });
    QString address;
    bool overEditor = false, maximised = false;
    // Replaces the fixture's handler. The calls nest: F1 sent to the editor opens the browser,
    // which comes back through this same handler while the editor's call is still running, and the
    // editor is closed after that.
    platform::setModalHandler([&](QDialog *d) {
        if (auto *e = qobject_cast<frmDialog2 *>(d)) {
            QTest::keyClick(e, Qt::Key_F1);
            e->mnuExit->trigger();
        } else if (auto *b = qobject_cast<FRMbROWSER *>(d)) {
            overEditor = qobject_cast<frmDialog2 *>(b->parentWidget()) != nullptr;
            maximised = b->windowState() & Qt::WindowMaximized;
            // The address is filled in as the page loads, so it is read once it ends in the
            // expected file name or the wait runs out.
            platform::waitUntil([&] { return b->txtURL->text().endsWith("audio-editor.html"); }, kWebMs);
            address = b->txtURL->text();
        } else {
            seen << QString::fromLatin1(d->metaObject()->className());
        }
        return int(QDialog::Rejected);
    });
    w->mnuAudioEditor->trigger();
    EXPECT_EQ(address, QUrl::fromLocalFile(QDir(WL_BIN_DIR).filePath("help/audio-editor.html")).toString());
    EXPECT_TRUE(overEditor);
    EXPECT_TRUE(maximised);
    // Any window other than the editor and the browser was recorded by class name, and a failure
    // prints those names.
    EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
}
