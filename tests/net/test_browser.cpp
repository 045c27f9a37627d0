/*
 * Opens the browser window on pages of a local HTTP server and judges it by the requests that
 * arrive there and by what its boxes, the globals and the clipboard then hold. The fixture resets
 * the globals, sets up the pages and builds the window only when a test calls open(), since the
 * start page and the search text must be in place first. Loads end in the event loop, so tests
 * wait on the load count or the request list before they look. The favourites dialog is played by
 * a handler that runs inside the click that opens it.
 */
#include "common/Deadlines.h"
#include "common/QtPrint.h"
#include "common/HttpTestServer.h"
#include "common/TestDirs.h"
#include "common/WebTestSettings.h"
#include "core/Globals.h"
#include "net/FRMbROWSER.h"
#include "net/frmFavourites.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"
#include "widgets/PictureButton.h"
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct BrowserWindow : ::testing::Test {
    HttpTestServer server;
    // Takes its host and port from server, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    WebTestSettings web{server.hostPort()};
    TestDir app;
    std::unique_ptr<FRMbROWSER> w;

    void SetUp() override
    {
        // Default globals for each test, so no start page, search text or address is left over
        // from the one before.
        G = ProgramValues();
        platform::setAppPath(app.path());
        server.page("/", "<html><body>Home</body></html>");
        server.page("/a", "<html><body>page A</body></html>");
        server.page("/b", "<html><body>page B</body></html>");
        server.redirect("/hop", "/b");
    }
    void TearDown() override
    {
        // The window goes while its handlers and path are still set. The handlers are emptied next
        // because they may capture locals of the test body, which has already returned.
        w.reset();
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setAppPath(QString());
        setCoverEditorOpener({});
    }

    int loads = 0;   // DocumentComplete reports of the window's browser

    // Page and search text travel through G and the artist through the constructor. A second call
    // replaces the window of the first.
    FRMbROWSER *open(int page, const QString &artist = {}, const QString &searchText = {})
    {
        G.BrowserPage = int16_t(page);
        G.SearchText = searchText;
        w = std::make_unique<FRMbROWSER>(artist);
        // Zeroed after the assignment has destroyed any earlier window, so reports of that one do
        // not count towards loaded().
        loads = 0;
        QObject::connect(w->WebBrowser1, &WebBrowser::DocumentComplete, [this] { ++loads; });
        w->show();
        return w.get();
    }
    // Waits until the window's browser has ended n loads since open().
    bool loaded(int n) { return platform::waitUntil([&] { return loads >= n; }, kWebMs); }
    bool requested(int n) { return platform::waitUntil([&] { return server.requests.size() >= n; }, kWebMs); }
};

TEST_F(BrowserWindow, EachStartPageAsksForItsAddress)
{
    struct Case {
        int page;
        QString artist, searchText;
        QByteArray line;   // the request line; empty: no request at all
    };
    // Page 11 puts the artist into a query, page 12 the search text into the path. "AC/DC #1"
    // becomes AC%2FDC%20%231, so its slash starts no path part and its # no fragment. For page 12
    // the "&" turns into %26, not "+". Pages 0 and 7 ask for nothing, even with both texts given.
    const Case cases[] = {
        {1, {}, {}, "GET / HTTP/1.1"},
        {3, {}, {}, "GET /mbud.htm HTTP/1.1"},
        {4, {}, {}, "GET /Quillet.htm HTTP/1.1"},
        // "&" becomes "+", blanks round the label go, "+" separators stay, and nothing
        // in the artist's name can change where the address leads.
        {11, "Oak & Ash", {}, "GET /search?q=Oak%20+%20Ash+Official%20Website HTTP/1.1"},
        {11, "  Oak & Ash  ", {}, "GET /search?q=Oak%20+%20Ash+Official%20Website HTTP/1.1"},
        {11, "AC/DC #1", {}, "GET /search?q=AC%2FDC%20%231+Official%20Website HTTP/1.1"},
        {11, QString::fromUtf8("Sigur Rós 100%=?"), {},
         "GET /search?q=Sigur%20R%C3%B3s%20100%25%3D%3F+Official%20Website HTTP/1.1"},
        {11, " ", {}, "GET /search?q=+Official%20Website HTTP/1.1"},
        {12, {}, "Oak & Ash/Live?", "GET /search/Oak%20%26%20Ash%2FLive%3F HTTP/1.1"},
        {0, "Oak", "words", {}},
        {7, "Oak", "words", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.page) + " " + c.artist + c.searchText).toStdString());
        // Emptied before the window opens, so that requests[0] below is the first request of this
        // case.
        server.requests.clear();
        open(c.page, c.artist, c.searchText);
        EXPECT_EQ(w->windowTitle(), "Browser");
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        if (c.line.isEmpty()) {
            // That no request comes can only be shown by giving one time to arrive.
            platform::waitFor(300);
            EXPECT_TRUE(server.requests.isEmpty());
            EXPECT_TRUE(w->txtURL->text().isEmpty());
            continue;
        }
        ASSERT_TRUE(requested(1));
        EXPECT_EQ(server.requests[0].line, c.line);
    }
}

TEST_F(BrowserWindow, AnEmptyBrowserStillGoesWhereTheAddressBoxSays)
{
    open(9);
    w->txtURL->setText(server.url("/a"));
    w->cmdGotoURL->click();
    ASSERT_TRUE(loaded(1));
    // The single target also shows that page 9 loaded nothing of its own accord.
    EXPECT_EQ(server.targets(), QList<QByteArray>({"/a"}));
    EXPECT_EQ(w->txtURL->text(), server.url("/a"));
}

TEST_F(BrowserWindow, AddressBoxFollowsEachLoadAndTheStatusLineKeepsItsText)
{
    open(1);
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(w->txtURL->text(), server.url("/"));
    EXPECT_EQ(G.CurrentPageURL, server.url("/"));

    // Go to URL forgets the shown address at once; the new load's first report fills
    // the box, after a redirect with the address that answered.
    w->txtURL->setText(server.url("/hop"));
    w->cmdGotoURL->click();
    EXPECT_TRUE(G.CurrentPageURL.isEmpty());
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(G.CurrentPageURL, server.url("/b"));
    EXPECT_EQ(w->txtURL->text(), server.url("/b"));

    EXPECT_EQ(w->lblInfo->text(), "Done");
    // An empty status text is passed over and "Done" stays; only a text with content replaces it.
    emit w->WebBrowser1->StatusTextChange(QString());
    EXPECT_EQ(w->lblInfo->text(), "Done");
    emit w->WebBrowser1->StatusTextChange(server.url("/a"));
    EXPECT_EQ(w->lblInfo->text(), server.url("/a"));

    // Back and forward answer the release of any mouse button.
    QTest::mouseClick(w->cmdBack, Qt::RightButton);
    // The count runs on from open(): 1 is the start page, 2 the redirected address, 3 the step
    // back and 4 the step forward.
    ASSERT_TRUE(loaded(3));
    EXPECT_EQ(w->txtURL->text(), server.url("/"));
    QTest::mouseClick(w->cmdForward, Qt::MiddleButton);
    ASSERT_TRUE(loaded(4));
    EXPECT_EQ(w->txtURL->text(), server.url("/b"));
    // Going back may or may not have asked the server for "/" again, so the test takes the count
    // as it is now and expects one more.
    const int home = server.count("/");
    QTest::mouseClick(w->cmdHomePage, Qt::RightButton);
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/") == home + 1; }, kWebMs));
    QTest::mouseClick(w->cmdUpdates, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/mbud.htm") == 1; }, kWebMs));
}

TEST_F(BrowserWindow, FavouritesOfferThePageAndOpenTheChosenOne)
{
    open(11, "Oak & Ash");
    ASSERT_TRUE(loaded(1));
    QString offeredAddress, offeredTitle;
    platform::setModalHandler([&](QDialog *d) {
        auto *f = qobject_cast<frmFavourites *>(d);
        offeredAddress = f->txtFav->text();
        offeredTitle = f->txtTitle->text();
        f->txtFav->setText(server.url("/a"));
        f->cmdAdd->click();
        // The list was empty before the add, so row 0 is the entry just made.
        f->lstTitle->setCurrentRow(0);
        f->Image3->click();
        return d->result();
    });
    w->cmdFavs->click();
    EXPECT_EQ(offeredAddress, w->txtURL->text());
    EXPECT_EQ(offeredTitle, "Oak & Ash");
    ASSERT_TRUE(platform::waitUntil([&] { return server.count("/a") == 1; }, kWebMs));

    // Closed without a choice: the page stays.
    platform::setModalHandler([](QDialog *d) {
        qobject_cast<frmFavourites *>(d)->bntQuit->click();
        return d->result();
    });
    // The request for /a is in, but its load may still be running. Waiting for the end keeps late
    // requests out of the count taken next.
    ASSERT_TRUE(loaded(2));
    const int before = int(server.requests.size());
    w->cmdFavs->click();
    platform::waitFor(200);
    EXPECT_EQ(server.requests.size(), before);
    EXPECT_EQ(w->txtURL->text(), server.url("/a"));
}

TEST_F(BrowserWindow, CapturePutsTheScreenOnTheClipboardThenOpensTheCoverEditor)
{
    open(1);
    ASSERT_TRUE(loaded(1));
    QApplication::clipboard()->setText("old");
    int editorOpened = 0;
    int16_t flagInEditor = 0;
    // Screen sizes are in device-independent pixels, so the check below multiplies by the ratio:
    // 800 x 600 at ratio 2 must give an image of 1600 x 1200.
    QImage handedOver;
    setCoverEditorOpener([&] {
        ++editorOpened;
        // Read inside the opener because the flag is -1 only while the editor is being opened and
        // is 0 again afterwards.
        flagInEditor = G.flgEditCapture;
        handedOver = QApplication::clipboard()->image();
    });
    w->btnCapture->click();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    // The clipboard is filled within the click, but the editor opens later from this timer, which
    // must have stopped by then.
    EXPECT_TRUE(w->tmrImage->isActive());
    ASSERT_TRUE(platform::waitUntil([&] { return editorOpened == 1; }, kWebMs));
    EXPECT_EQ(flagInEditor, -1);
    EXPECT_EQ(G.flgEditCapture, 0);
    EXPECT_FALSE(w->tmrImage->isActive());
    // The whole screen, not just the window.
    EXPECT_EQ(handedOver.size(), w->screen()->size() * w->screen()->devicePixelRatio());
}

} // namespace
