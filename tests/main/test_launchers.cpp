#include "ShellFixture.h"
#include <QAction>
#include "main/frmAdd.h"
#include "main/frmUpdate.h"
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include "platform/Wait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using Launchers = Shell;

TEST_F(Launchers, RefuseDuringConversion)
{
    notFirstRun();
    start();
    QStringList popped;
    w->popUp = [&popped](QMenu *m) { popped << m->title().remove('&'); };
    struct Case {
        const char *what;
        std::function<void()> run;
        const char *title;
    };
    const Case cases[] = {
        {"Wizard button", [this] { QTest::mouseClick(w->btnWizard, Qt::LeftButton); }, "Wizard"},
        {"Help > Wizard", [this] { w->mnuQuickGuide->trigger(); }, "Guide"},
        {"Setup button", [this] { QTest::mouseClick(w->BtnSetup, Qt::LeftButton); }, "Setup"},
        {"General Setup", [this] { w->mnuSetupParams->trigger(); }, "Setup"},
        {"Tools > Audio Editor", [this] { w->mnuAudioEditor->trigger(); }, "Audio Editor"},
        {"Edit Audio", [this] { w->mnuEditor->trigger(); }, "Editor"},
        {"Split / Join Audio", [this] { w->mnuSplitter->trigger(); }, "Editor"},
    };
    G.flgConverting = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        popped.clear();
        script = {ok};
        c.run();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QString("frmMessage:") + c.title + "|Not available during conversion");
        EXPECT_TRUE(popped.isEmpty());
    }
    // The editor button has no guard of its own: its menu still pops up.
    shown.clear();
    QTest::mouseClick(w->btnAudioEditor, Qt::LeftButton);
    EXPECT_EQ(popped, QStringList{"Edit"});
    EXPECT_TRUE(shown.isEmpty());
    G.flgConverting = 0;
}

TEST_F(Launchers, OpenWhenIdle)
{
    notFirstRun();
    start();
    QStringList popped;
    w->popUp = [&popped](QMenu *m) { popped << m->title().remove('&'); };
    QTest::mouseClick(w->BtnSetup, Qt::LeftButton);
    QTest::mouseClick(w->BtnHelp, Qt::LeftButton);
    EXPECT_EQ(popped, (QStringList{"Setup", "Help"}));
    shown.clear();
    w->mnuSetupParams->trigger();
    w->mnuAbout->trigger();
    EXPECT_EQ(shown, (QStringList{"frmSetup", "frmAbout"}));
    EXPECT_FALSE(w->about()->PB->isVisible());
    // The splitter opens modally after its wait, and gives the pointer back.
    shown.clear();
    w->mnuSplitter->trigger();
    EXPECT_EQ(shown, (QStringList{"frmSplitter"}));
    EXPECT_NE(w->cursor().shape(), Qt::WaitCursor);
}

TEST_F(Launchers, HelpOpensThePagesBesideTheProgram)
{
    notFirstRun();
    start();
    QStringList opened;
    platform::setDesktopHandler([&opened](const QString &p) {
        opened << p;
        return true;
    });
    // The build puts the help beside the program (here, beside the test).
    w->mnuContenetsAndIndex->trigger();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QDir(WL_BIN_DIR).filePath("help/index.html"));
    EXPECT_TRUE(QFileInfo(opened[0]).isFile());
    // Every picture a page shows is installed with the pages and says what it shows.
    const QDir help(QDir(WL_BIN_DIR).filePath("help"));
    const QRegularExpression img(QStringLiteral("<img\\s[^>]*>")), src(QStringLiteral("src=\"([^\"]+)\"")),
        alt(QStringLiteral("alt=\"([^\"]{10,})\""));
    int pictures = 0;
    for (const QString &page : help.entryList({"*.html"})) {
        QFile f(help.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto it = img.globalMatch(html); it.hasNext();) {
            const QString tag = it.next().captured();
            SCOPED_TRACE((page + ": " + tag).toStdString());
            ++pictures;
            const auto s = src.match(tag);
            ASSERT_TRUE(s.hasMatch());
            EXPECT_TRUE(QFileInfo(help.filePath(s.captured(1))).isFile());
            EXPECT_TRUE(alt.match(tag).hasMatch());
        }
    }
    EXPECT_GT(pictures, 0);

    // A page that is nowhere: the message says where it was looked for, nothing opens.
    opened.clear();
    w->HelpFile = "help/missing.html";
    script = {ok};
    w->mnuContenetsAndIndex->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("frmMessage:Help|The help was not found"));
    EXPECT_TRUE(shown[0].contains(app.file("help/missing.html"))) << shown[0].toStdString();
    EXPECT_TRUE(opened.isEmpty());
}


// Each help page's first sentence says how the window is reached from the main
// window: every "Menu > Item" it names is a menu of the main window's bar and
// an item of that menu (a page that names a menu of another window there sends
// the reader looking for something that is not on the main window).
TEST_F(Launchers, HelpPagesNameTheMainWindowsMenusAsTheyRead)
{
    notFirstRun();
    start();
    QMap<QString, QStringList> menus;
    for (QAction *m : w->menuBar()->actions())
        if (m->menu())
            for (QAction *a : m->menu()->actions())
                menus[m->text().remove('&')] << a->text().remove('&');
    const QDir help(QDir(WL_BIN_DIR).filePath("help"));
    const QRegularExpression tag(QStringLiteral("<[^>]*>")), step(QStringLiteral("(\\w[\\w-]*) &gt; "));
    for (const QString &page : help.entryList({"*.html"})) {
        QFile f(help.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        const qsizetype from = html.indexOf("<p>"), to = html.indexOf("</p>", from);
        if (from < 0 || to < 0)
            continue;
        QString sentence = html.mid(from, to - from).remove(tag).simplified();
        sentence.truncate(sentence.indexOf(". ") < 0 ? sentence.size() : sentence.indexOf(". "));
        for (auto it = step.globalMatch(sentence); it.hasNext();) {
            const auto m = it.next();
            const QString menu = m.captured(1), rest = sentence.mid(m.capturedEnd());
            SCOPED_TRACE((page + ": " + sentence).toStdString());
            ASSERT_TRUE(menus.contains(menu)) << menu.toStdString() << " is no menu of the main window";
            const QStringList &items = menus[menu];
            EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const QString &i) { return !i.isEmpty() && rest.startsWith(i); }))
                << rest.toStdString() << " is no item of " << menu.toStdString();
        }
    }
}

TEST_F(Launchers, PictureButtonsAndToggles)
{
    notFirstRun();
    start();
    // Pressed picture on the way down, normal on the way up even when released elsewhere.
    QTest::mousePress(w->btnWizard, Qt::LeftButton);
    EXPECT_TRUE(showsPicture(w->btnWizard, 16));
    QTest::mouseRelease(w->btnWizard, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_TRUE(showsPicture(w->btnWizard, 15));
    // Batch Convert toggles its flag and shows on (34) or off (32).
    G.flgBatch = 1;
    QTest::mouseClick(w->cmdBatchConvert, Qt::LeftButton);
    EXPECT_EQ(G.flgBatch, 0);
    EXPECT_TRUE(showsPicture(w->cmdBatchConvert, 32));
    QTest::mouseClick(w->cmdBatchConvert, Qt::LeftButton);
    EXPECT_EQ(G.flgBatch, 1);
    EXPECT_TRUE(showsPicture(w->cmdBatchConvert, 34));
}

TEST_F(Launchers, AltAndALetterOpensEachMenu)
{
    notFirstRun();
    start();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    const std::pair<Qt::Key, QMenu *> menus[] = {
        {Qt::Key_F, w->mnuFile}, {Qt::Key_C, w->mnuCD}, {Qt::Key_T, w->mnuTools},
        {Qt::Key_H, w->mnuHelp}, {Qt::Key_S, w->mnuSetup},
    };
    for (const auto &[key, menu] : menus) {
        SCOPED_TRACE(menu->title().toStdString());
        w->txtSearch->setFocus();   // typing in the search box does not take Alt+letter
        QTest::keyClick(w.get(), key, Qt::AltModifier);
        EXPECT_TRUE(platform::waitUntil([menu] { return menu->isVisible(); }, 30000));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::keyClick(w->menuBar(), Qt::Key_Escape);
    }
}

TEST_F(Launchers, ReturnAndSpaceCloseTheProtectedFilesNotice)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        G.BrowserPage = 0;
        frmAdd notice;
        notice.show();
        QApplication::setActiveWindow(&notice);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &notice, key);
        EXPECT_FALSE(notice.isVisible()) << key;
        EXPECT_EQ(notice.result(), QDialog::Accepted);
        EXPECT_EQ(G.BrowserPage, 0);   // the web page was not asked for
    }
}

// The update result has only OK: Escape and the close box close it as OK does.
TEST_F(Launchers, EscapeAndTheCloseBoxCloseTheUpdateResult)
{
    const std::function<void(QDialog *)> ways[] = {
        [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](QDialog *d) { d->close(); },
    };
    for (const auto &leave : ways) {
        frmUpdate update("....", 2);
        update.show();
        leave(&update);
        EXPECT_FALSE(update.isVisible());
        EXPECT_EQ(update.result(), QDialog::Accepted);
    }
}
