/*
 * Wraps a WebBrowser in a window with a tool bar, an address box and a status line. Requests from
 * the start page, the buttons, the address box and the favourites go to WebBrowser1, and its
 * signals bring back the address, the status text and the end of loading. The constructor already
 * opens the start page from G.BrowserPage, so callers set that first. AddressShown links two of
 * the signals, letting one address through for each finished document. Layout is done by hand in
 * resizeEvent.
 */
#include "net/FRMbROWSER.h"
#include "core/Globals.h"
#include "net/BrowserLook.h"
#include "net/WebPages.h"
#include "net/frmFavourites.h"
#include "platform/Dialogs.h"
#include "platform/ScreenCapture.h"
#include "webbrowser/WebBrowser.h"
#include "widgets/PictureButton.h"
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>

namespace {
constexpr int BarHeight = 58;     // the tool bar above the page
constexpr int Tile = 44;          // the picture buttons' height
constexpr int TileWidth = 58;
constexpr int BannerWidth = 190;
constexpr int BannerRight = 19;   // 290 twips from the right edge
} // namespace

FRMbROWSER::FRMbROWSER(const QString &artist, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FRMbROWSER");
    setWindowTitle(tr("Browser"));
    setMinimumSize(640, 360);
    // On a window not yet shown, Qt holds the resize event back until it is shown. By then the
    // child widgets that resizeEvent moves exist.
    resize(1000, 700);

    using browserlook::Glyph;
    const QSize tile(TileWidth, Tile);
    cmdHomePage = browserlook::button(this, Glyph::Home, tr("Home"), tr(" Tolvane Home Page "), tile);
    cmdUpdates = browserlook::button(this, Glyph::Updates, tr("Updates"), tr(" Program Updates "), tile);
    cmdBack = browserlook::button(this, Glyph::Back, tr("Back"), tr(" Back "), tile);
    cmdForward = browserlook::button(this, Glyph::Forward, tr("Forward"), tr(" Forward "), tile);
    cmdFavs = browserlook::button(this, Glyph::Favourites, tr("Favourites"), tr(" Favourites "), tile);
    btnCapture = browserlook::button(this, Glyph::Capture, tr("Capture"), tr(" Capture Screen and Edit "), tile);
    cmdGotoURL = browserlook::button(this, Glyph::Go, tr("Go"), tr(" Go to URL "), tile);
    int x = 8;
    for (PictureButton *b : {cmdHomePage, cmdUpdates, cmdBack, cmdForward, cmdFavs, btnCapture}) {
        b->move(x, 7);
        x += TileWidth + 4;
    }
    // The four that act on the release of any mouse button.
    for (PictureButton *b : {cmdHomePage, cmdUpdates, cmdBack, cmdForward})
        b->installEventFilter(this);
    connect(cmdFavs, &PictureButton::clicked, this, &FRMbROWSER::cmdFavs_Click);
    connect(btnCapture, &PictureButton::clicked, this, &FRMbROWSER::btnCapture_Click);
    connect(cmdGotoURL, &PictureButton::clicked, this, &FRMbROWSER::cmdGotoURL_Click);

    txtURL = new QLineEdit(this);
    txtURL->setAccessibleName(tr("Address"));
    connect(txtURL, &QLineEdit::returnPressed, this, &FRMbROWSER::cmdGotoURL_Click);
    txtURL->setStyleSheet("QLineEdit { background: white; color: black; border: 1px solid #6f8fc8;"
                          " border-radius: 3px; padding: 1px 4px; }");
    lblInfo = new QLabel(this);
    lblInfo->setStyleSheet("color: #c8d8f0; background: transparent;");
    Image12 = new QLabel(this);
    Image12->setPixmap(browserlook::banner(QSize(BannerWidth, 46)));
    Image12->resize(BannerWidth, 46);

    WebBrowser1 = new WebBrowser(this);
    connect(WebBrowser1, &WebBrowser::NavigateComplete2, this, &FRMbROWSER::WebBrowser1_NavigateComplete2);
    connect(WebBrowser1, &WebBrowser::DocumentComplete, this, &FRMbROWSER::WebBrowser1_DocumentComplete);
    connect(WebBrowser1, &WebBrowser::StatusTextChange, this, &FRMbROWSER::WebBrowser1_StatusTextChange);
    // The returned path is where the download goes; the address it comes from plays no part in the
    // choice.
    WebBrowser1->setDownloadTarget([this](const QUrl &, const QString &name) { return saveDownloadAs(name); });

    tmrImage = new QTimer(this);
    tmrImage->setInterval(500);
    connect(tmrImage, &QTimer::timeout, this, &FRMbROWSER::tmrImage_Timer);

    // The 1000 x 700 set above remains the size for when the window is restored.
    setWindowState(Qt::WindowMaximized);
    WebBrowser1->setSilent(true);
    openStartPage(artist);
}

FRMbROWSER::~FRMbROWSER() = default;

// Only changes reported by the window system count as spontaneous, so the setWindowState calls
// made here do not set this off themselves. The zero timer lets the current event finish before
// the state is asked for again, and with this as its context it is dropped if the window goes
// first.
void FRMbROWSER::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // A window manager may drop the maximised state the window was mapped with (openbox
    // did, for the help shown without a modal loop): asked again before the window is
    // first drawn, it opens maximised as every browser window does. A later change is the user's.
    if (e->type() == QEvent::WindowStateChange && e->spontaneous() && !m_drawn &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

// Also called by the main window on a browser that is already open. The artist is kept for the
// favourites window, and an empty start address leaves the present page standing.
void FRMbROWSER::openStartPage(const QString &artist)
{
    m_artist = artist;
    const QUrl start = WebPages::startPage(G.BrowserPage, m_artist, G.SearchText);
    if (!start.isEmpty())
        WebBrowser1->Navigate(start);
}

void FRMbROWSER::openAddress(const QUrl &url) { WebBrowser1->Navigate(url); }

void FRMbROWSER::cmdHomePage_MouseUp() { WebBrowser1->Navigate(WebPages::makerPage(QString())); }
void FRMbROWSER::cmdUpdates_MouseUp() { WebBrowser1->Navigate(WebPages::makerPage(QStringLiteral("mbud.htm"))); }
void FRMbROWSER::cmdBack_MouseUp() { WebBrowser1->GoBack(); }
void FRMbROWSER::cmdForward_MouseUp() { WebBrowser1->GoForward(); }

void FRMbROWSER::cmdFavs_Click()
{
    {
        // The inner block destroys the favourites window before any navigation starts. The choice
        // comes back through G.ChosenFavouriteURL; when that is empty the page stays as it is.
        frmFavourites favourites(m_artist, this);
        platform::execModal(&favourites);
    }
    if (!G.ChosenFavouriteURL.isEmpty())
        WebBrowser1->Navigate(G.ChosenFavouriteURL);
}

void FRMbROWSER::btnCapture_Click()
{
    platform::captureScreenToClipboard(this);
    // The editor opens half a second after the capture. Starting a running timer begins its wait
    // anew, so two clicks 300 ms apart open the editor once, 800 ms after the first.
    tmrImage->start();
}

void FRMbROWSER::tmrImage_Timer()
{
    // QTimer repeats unless stopped, and stopping it first means no further tick can arrive while
    // the capture is being edited.
    tmrImage->stop();
    EditScreenCapture();
}

void FRMbROWSER::cmdGotoURL_Click()
{
    // Emptied until WebBrowser1_NavigateComplete2 reports the address actually reached, which may
    // differ from the one typed.
    G.CurrentPageURL.clear();
    WebBrowser1->Navigate(txtURL->text());
}

void FRMbROWSER::WebBrowser1_NavigateComplete2(const QUrl &url)
{
    // The first address after a finished document wins. If A and then B are reported before the
    // document completes, the box and G.CurrentPageURL keep A.
    if (AddressShown)
        return;
    G.CurrentPageURL = url.toString();
    txtURL->setText(G.CurrentPageURL);
    AddressShown = true;
}

// Opens the way for the next page's address; without this the box would stay on the first one
// shown.
void FRMbROWSER::WebBrowser1_DocumentComplete() { AddressShown = false; }

void FRMbROWSER::WebBrowser1_StatusTextChange(const QString &text)
{
    // An empty status keeps the last message on show instead of blanking the line.
    if (!text.isEmpty())
        lblInfo->setText(text);
}

QString FRMbROWSER::saveDownloadAs(const QString &suggestedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Save, tr("Save File"),
                                                    QDir(folder).filePath(suggestedName));
    // An empty list gives an empty string here, where indexing it would be out of range.
    return chosen.value(0);
}

// Watches the four navigation buttons only. The press of another button is swallowed, but each
// release is passed on after it has been acted on, so the button still sees it.
bool FRMbROWSER::eventFilter(QObject *watched, QEvent *e)
{
    // A button takes only the left button's press; the others are taken here so that
    // their release comes back to the same button.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        auto *button = static_cast<QWidget *>(watched);
        // The position is relative to the watched button. A press dragged off it and released
        // outside does nothing, like an ordinary click.
        if (button->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint())) {
            if (watched == cmdHomePage)
                cmdHomePage_MouseUp();
            else if (watched == cmdUpdates)
                cmdUpdates_MouseUp();
            else if (watched == cmdBack)
                cmdBack_MouseUp();
            else if (watched == cmdForward)
                cmdForward_MouseUp();
        }
    }
    return QDialog::eventFilter(watched, e);
}

void FRMbROWSER::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    const int w = width();
    Image12->move(w - (BannerWidth + BannerRight), 6);
    // The address box and the status line under it stretch to the go button.
    const int left = 8 + 6 * (TileWidth + 4) + 8;
    // At a width of 1000 the banner starts at 791, the go button at 721, and the address box gets
    // 325 pixels from x 388. The lower limit of left + 120 keeps the box at least 112 wide in
    // narrow windows.
    const int goLeft = qMax(left + 120, Image12->x() - 12 - TileWidth);
    cmdGotoURL->move(goLeft, 7);
    txtURL->setGeometry(left, 9, goLeft - 8 - left, 24);
    lblInfo->setGeometry(left + 2, 34, goLeft - 8 - left, 18);
    WebBrowser1->setGeometry(0, BarHeight, w, height() - BarHeight);
}

void FRMbROWSER::paintEvent(QPaintEvent *)
{
    // From the first drawing on, changeEvent no longer forces the window back to maximised.
    m_drawn = true;
    QPainter p(this);
    browserlook::paintFace(p, rect());
    browserlook::paintBar(p, QRect(0, 0, width(), BarHeight));
}
