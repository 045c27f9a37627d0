/*
 * Checks the favourites window against a Favs.txt in a temporary folder that stands as the
 * program's folder. The file holds pairs of lines, an address and then its title, shown as two
 * lists whose rows belong together. Added entries stay in the lists until the window is quit,
 * while emptying the lists deletes the file at once. Message boxes never appear: a handler notes
 * title and text and returns the answer the test has set.
 */
#include "common/QtPrint.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "net/frmFavourites.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "widgets/PictureButton.h"
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace {

struct Favourites : ::testing::Test {
    TestDir app;
    QStringList messages;   // "title|text" of each message box
    // Read at the moment a box is asked for, so a test can change it between two clicks.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::unique_ptr<frmFavourites> w;

    void SetUp() override
    {
        G = ProgramValues();
        platform::setAppPath(app.path());
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            messages << title + '|' + text;
            return answer;
        });
    }
    void TearDown() override
    {
        // The window goes first, so that a box raised while it closes still reaches the handler.
        w.reset();
        platform::setMessageHandler({});
        platform::setAppPath(QString());
    }
    QString favs() const { return app.file("Favs.txt"); }
    // ASSERT_TRUE needs a void function and leaves only this helper, not the calling test. The
    // file is closed, and so flushed, on return.
    void writeFavs(const QByteArray &content)
    {
        QFile f(favs());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFavs()
    {
        QFile f(favs());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    frmFavourites *open(const QString &artist = "Oak & Ash")
    {
        // The new window is built before the old one is destroyed, so it sees only what the old
        // one had already written.
        w = std::make_unique<frmFavourites>(artist);
        return w.get();
    }
    QStringList items(QListWidget *l)
    {
        QStringList s;
        for (int i = 0; i < l->count(); ++i)
            s << l->item(i)->text();
        return s;
    }
};

TEST_F(Favourites, FilesReadBackAsTwoListsInStep)
{
    // Random bytes have no expected entries; the test asks only that both lists get the same
    // number of rows, and more than none.
    QByteArray garbage(3 * 1024 * 1024, '\0');
    for (char &c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    struct Case {
        const char *what;
        QByteArray content;
        QStringList addresses, titles;
    };
    const Case cases[] = {
        {"two entries", "http://a/\r\nA\r\nhttp://b/\r\nB\r\n", {"http://a/", "http://b/"}, {"A", "B"}},
        {"no line end at the end", "http://a/\r\nA", {"http://a/"}, {"A"}},
        {"LF and CR line ends", "http://a/\nA\rhttp://b/\nB\n", {"http://a/", "http://b/"}, {"A", "B"}},
        {"a last address without a title", "http://a/\r\nA\r\nhttp://b/\r\n", {"http://a/", "http://b/"},
         {"A", "http://b/"}},
        {"UTF-8", "http://a/\r\nCaf\xc3\xa9 \xe2\x99\xab\r\n", {"http://a/"}, {QString::fromUtf8("Café ♫")}},
        {"an older Latin-1 file", "http://a/\r\nCaf\xe9\r\n", {"http://a/"}, {QString::fromUtf8("Café")}},
        {"an empty title line", "http://a/\r\n\r\nhttp://b/\r\nB\r\n", {"http://a/", "http://b/"}, {"", "B"}},
        {"empty", "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFavs(c.content);
        open();
        EXPECT_EQ(items(w->lstFavs), c.addresses);
        EXPECT_EQ(items(w->lstTitle), c.titles);
    }
    writeFavs(garbage);
    open();
    EXPECT_EQ(w->lstFavs->count(), w->lstTitle->count());
    EXPECT_GT(w->lstFavs->count(), 0);
}

TEST_F(Favourites, AddRemoveClearAndOpen)
{
    G.CurrentPageURL = "http://127.0.0.1/page";
    // With page 11 the title box starts with the artist's name; with page 1, further down, it
    // starts empty.
    G.BrowserPage = 11;
    open();
    EXPECT_EQ(w->txtFav->text(), "http://127.0.0.1/page");
    EXPECT_EQ(w->txtTitle->text(), "Oak & Ash");

    // No title: nothing is added.
    w->txtTitle->clear();
    w->cmdAdd->click();
    EXPECT_EQ(messages, QStringList({"Title|Enter a title for this page"}));
    EXPECT_EQ(w->lstTitle->count(), 0);

    // Added entries reach the file when the window closes, in UTF-8 with CR LF.
    w->txtTitle->setText(QString::fromUtf8("Café ♫"));
    w->cmdAdd->click();
    w->txtFav->setText("http://127.0.0.1/two");
    w->txtTitle->setText("Two");
    w->cmdAdd->click();
    // Two entries are in the lists by now, yet no file exists until the window is quit.
    EXPECT_EQ(readFavs(), "<none>");
    w->bntQuit->click();
    EXPECT_EQ(readFavs(), "http://127.0.0.1/page\r\nCaf\xc3\xa9 \xe2\x99\xab\r\nhttp://127.0.0.1/two\r\nTwo\r\n");
    EXPECT_TRUE(G.ChosenFavouriteURL.isEmpty());

    // Opening needs a selection; then it hands back the address and writes the file.
    G.BrowserPage = 1;
    open();
    EXPECT_TRUE(w->txtTitle->text().isEmpty());
    messages.clear();
    w->Image3->click();
    EXPECT_EQ(messages, QStringList({"Load|Select a title"}));
    EXPECT_TRUE(G.ChosenFavouriteURL.isEmpty());
    w->lstTitle->setCurrentRow(1);
    w->Image3->click();
    EXPECT_EQ(G.ChosenFavouriteURL, "http://127.0.0.1/two");

    // Remove needs a selection; removing the last entry deletes the file at once.
    open();
    messages.clear();
    w->cmdRemove->click();
    EXPECT_EQ(messages, QStringList({"Wavelorn|Select an item from the list"}));
    w->lstTitle->setCurrentRow(0);
    w->cmdRemove->click();
    // Row 0 must leave both lists together, or "Two" would stand beside the wrong address.
    EXPECT_EQ(items(w->lstFavs), QStringList({"http://127.0.0.1/two"}));
    EXPECT_EQ(items(w->lstTitle), QStringList({"Two"}));
    w->lstTitle->setCurrentRow(0);
    w->cmdRemove->click();
    EXPECT_EQ(readFavs(), "<none>");
    w->bntQuit->click();
    // Quitting with empty lists must not bring the file back as an empty one.
    EXPECT_EQ(readFavs(), "<none>");

    // Clear asks first; Cancel keeps everything.
    writeFavs("http://a/\r\nA\r\n");
    open();
    answer = QMessageBox::Cancel;
    w->cmdClear->click();
    EXPECT_EQ(w->lstTitle->count(), 1);
    // Cancel must spare the file as well as the list, since clearing deletes it without waiting
    // for the window to close.
    EXPECT_EQ(readFavs(), "http://a/\r\nA\r\n");
    answer = QMessageBox::Ok;
    w->cmdClear->click();
    EXPECT_EQ(w->lstTitle->count(), 0);
    EXPECT_EQ(readFavs(), "<none>");
    EXPECT_TRUE(messages.contains("Wavelorn|Clear Favourites?"));
}

TEST_F(Favourites, AFailedWriteLeavesTheOldFileWhole)
{
    writeFavs("http://old/\r\nOld\r\n");
    open();
    // The address alone has 17 + 200 = 217 characters, far over the limit of 64 bytes set below,
    // while the old file has just 18 bytes.
    w->txtFav->setText("http://127.0.0.1/" + QString(200, 'x'));
    w->txtTitle->setText("New");
    w->cmdAdd->click();
    // A file size limit makes the write fail for root too.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    w->bntQuit->click();
    // Put back before the checks, because the limit holds for every file this process writes, test
    // reports included.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(readFavs(), "http://old/\r\nOld\r\n");
    // The failed write must not leave a half-written helper file beside the old one either.
    EXPECT_EQ(QDir(app.path()).entryList(QDir::Files), QStringList({"Favs.txt"}));
}

} // namespace
