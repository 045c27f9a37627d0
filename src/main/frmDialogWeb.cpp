// The main window's web pages and the update check: the maker's pages and the artist's
// website in the in-program browser, and the version page fetched and read as text.
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "main/frmAbout.h"
#include "main/frmDialog.h"
#include "main/frmUpdate.h"
#include "net/FRMbROWSER.h"
#include "net/WebPages.h"
#include "platform/Dialogs.h"
#include "net/PageFetch.h"
#include "net/PageText.h"
#include "widgets/PictureButton.h"
#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {

// The value of a text's leading decimal digits, blanks skipped; no digits give 0.
int leadingNumber(const QString &text)
{
    int value = 0;
    for (QChar c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The program's own version: the digits at characters 9, 11, 13, 15 and 17 of the
// about window's version text.
int ownVersion()
{
    const QString text = QString::fromLatin1(frmAbout::VersionText);
    QString digits;
    for (int position : {9, 11, 13, 15, 17})
        digits += text.mid(position - 1, 1);
    return leadingNumber(digits);
}

} // namespace

void frmDialog::wireWeb()
{
    connect(btnOfficialWebsite, &PictureButton::clicked, this, &frmDialog::btnOfficialWebsite_Click);
    connect(mnuHomePage, &QAction::triggered, this, &frmDialog::mnuHomePage_Click);
    connect(mnuUpdates, &QAction::triggered, this, &frmDialog::mnuUpdates_Click);
    connect(mnuCheckforUpdates, &QAction::triggered, this, &frmDialog::mnuCheckforUpdates_Click);
}

void frmDialog::ShowBrowser(bool modal)
{
    const QString artist = lblCurrentArtist ? lblCurrentArtist->text() : QString();
    if (modal) {
        FRMbROWSER browser(artist, this);
        platform::execModal(&browser);
        return;
    }
    if (m_browser) {
        m_browser->openStartPage(artist);
    } else {
        m_browser = new FRMbROWSER(artist, this);
        m_browser->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_browser->showMaximized();
    m_browser->raise();
    m_browser->activateWindow();
}

void frmDialog::ShowHelpInBrowser(const QString &path, QWidget *owner)
{
    G.BrowserPage = 0;
    if (owner) {
        FRMbROWSER browser(lblCurrentArtist ? lblCurrentArtist->text() : QString(), owner);
        browser.openAddress(QUrl::fromLocalFile(path));
        platform::execModal(&browser);
        return;
    }
    ShowBrowser(false);
    m_browser->openAddress(QUrl::fromLocalFile(path));
}

void frmDialog::btnOfficialWebsite_Click()
{
    if (lblCurrentArtist->text().isEmpty()) {
        Message(tr("Artist Website"), tr("Need artist to search for website"), 0);
        return;
    }
    G.BrowserPage = 11;
    ShowBrowser(false);
}

void frmDialog::mnuHomePage_Click()
{
    if (refuseDuringConversion(tr("Home Page")))
        return;
    G.BrowserPage = 1;
    ShowBrowser(true);
}

void frmDialog::mnuUpdates_Click()
{
    if (refuseDuringConversion(tr("Updates")))
        return;
    G.BrowserPage = 3;
    ShowBrowser(true);
}

// --- The update check ----------------------------------------------------------

void frmDialog::tmrUpdates_Timer()
{
    tmrUpdates->stop();
    VersionCheckMode = 0;
    // A check from the Help menu that has already ended leaves nothing to read.
    if (G.flgVersionPending == 1)
        startVersionCheck();
}

void frmDialog::mnuCheckforUpdates_Click()
{
    G.flgVersionPending = 1;
    VersionCheckMode = 1;
    startVersionCheck();
}

void frmDialog::startVersionCheck()
{
    const QUrl page = WebPages::makerPage(QStringLiteral("Versions.htm"));
    if (page.isEmpty()) {
        // No usable host setting: the same as a page that gave no version.
        G.flgVersionPending = 0;
        versionPageRead(QString());
        return;
    }
    // A page, not a browser: a web view inside the main window would switch it to GL.
    if (!versionFetch) {
        versionFetch = new PageFetch(this);
        versionFetch->setObjectName("versionFetch");
        versionFetch->setHopCheck([](const QUrl &hop) { return WebPages::onMakerSite(hop); });
        connect(versionFetch, &PageFetch::finished, this, &frmDialog::versionPageFetched);
    }
    versionFetch->get(page);
}

void frmDialog::versionPageFetched()
{
    PageFetch *fetch = versionFetch;
    if (!fetch)
        return;
    // The fetch goes once it has ended; a later check makes a new one.
    versionFetch = nullptr;
    fetch->deleteLater();
    if (G.flgVersionPending != 1)
        return;
    G.flgVersionPending = 0;

    // Only the version page itself counts: a 200 answer of text, reached without leaving
    // the maker's site. Anything else is a page without a version.
    const PageFetch::Result &r = fetch->result();
    const QByteArray type = r.contentType.trimmed().toLower();
    const bool text = type.isEmpty() || type.startsWith("text/");
    if (!r.fault.isEmpty() || r.status != 200 || !text) {
        versionPageRead(QString());
        return;
    }
    // Characters 3 to 7 are all the check reads.
    versionPageRead(PageText(r.body, r.contentType, 16));
}

void frmDialog::versionPageRead(const QString &text)
{
    const int own = ownVersion();
    const int newest = leadingNumber(text.mid(2, 5));
    UpdateVersion.clear();
    for (int i = 2; i <= 6; ++i) {
        UpdateVersion += text.mid(i, 1);
        if (i < 6)
            UpdateVersion += '.';
    }
    if (newest > own) {
        frmUpdate window(UpdateVersion, VersionCheckMode, this);
        platform::execModal(&window);
    } else if (VersionCheckMode == 1) {
        VersionCheckMode = 2;
        frmUpdate window(UpdateVersion, VersionCheckMode, this);
        platform::execModal(&window);
    }
}
