// Pictures of the web windows for a look by eye, on a loopback server:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/web_look /tmp/look
// writes browser.png, favourites.png and update-available/latest/notfound.png.
#include "common/HttpTestServer.h"
#include "common/WebTestSettings.h"
#include "core/Globals.h"
#include "main/frmUpdate.h"
#include "net/FRMbROWSER.h"
#include "net/frmFavourites.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current folder.
    const QString out = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(out);
    HttpTestServer server;
    server.page("/", "<html><head><title>Tolvane</title></head><body style='font-family:sans-serif;margin:40px'>"
                     "<h1>Tolvane Software</h1><p>Audio tools for your desktop.</p>"
                     "<ul><li><a href='/mbud.htm'>Updates</a></li><li><a href='/Quillet.htm'>Quillet</a></li></ul>"
                     "</body></html>");
    WebTestSettings web(server.hostPort());
    QTemporaryDir appDir;
    // Set before any window exists, so that the favourites come from the scratch folder and not
    // from a real installation.
    platform::setAppPath(appDir.path());
    QFile favs(appDir.filePath("Favs.txt"));
    favs.open(QIODevice::WriteOnly);
    // Each favourite takes two lines, the address and then its title.
    favs.write("https://www.tolvane.com/\r\nTolvane home\r\nhttps://www.deezer.com/search/Oak\r\nOak covers\r\n");
    favs.close();

    G.BrowserPage = 1;
    FRMbROWSER browser(QStringLiteral("Oak & Ash"));
    bool loaded = false;
    // Connected before the window is shown, so that an early end of loading is not missed.
    QObject::connect(browser.WebBrowser1, &WebBrowser::DocumentComplete, [&] { loaded = true; });
    browser.showMaximized();
    // The result is not checked: after 15 seconds the picture is taken with whatever is on screen.
    // The pause that follows gives the page time to paint.
    platform::waitUntil([&] { return loaded; }, 15000);
    platform::waitFor(500);
    browser.grab().save(out + "/browser.png");

    frmFavourites favourites(QStringLiteral("Oak & Ash"), &browser);
    // Rows count from 0, so this selects the second entry.
    favourites.lstTitle->setCurrentRow(1);
    favourites.show();
    platform::waitFor(200);
    favourites.grab().save(out + "/favourites.png");
    favourites.hide();

    // Modes 0 and 2 are the values that VersionCheckMode holds after a start-up tick and a menu
    // check. The dots alone are the version shown when no page was found.
    const struct {
        const char *name;
        QString version;
        int mode;
    } updates[] = {{"update-available", "7.4.2.5.0", 0}, {"update-latest", "7.4.2.4.3", 2}, {"update-notfound", "....", 2}};
    for (const auto &u : updates) {
        // Built anew on each pass, so nothing carries over from one picture to the next.
        frmUpdate window(u.version, u.mode, &browser);
        window.show();
        platform::waitFor(200);
        window.grab().save(out + "/" + u.name + ".png");
    }
    return 0;
}
