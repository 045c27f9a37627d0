/*
 * A window for viewing and writing the lyrics held in a music file's tag, with a small web browser
 * below the text for finding them. Opening a file goes from openAction to ReadLyrics on a worker
 * and back to opened, which fills the box and notes its text in m_fileLyrics. Writing goes from
 * cmdUpdate_Click through Update, which writes and reads back on a worker while the window keeps
 * answering. Opening another file and closing both pass through offerTypedLyrics, which compares
 * the box with m_fileLyrics. The caller leaves its wishes in G (LyricsFile, SearchText) before the
 * window is built.
 */
#include "trackinfo/frmLyrics.h"
#include "core/Globals.h"
#include "core/WebHosts.h"
#include "net/WebPages.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ScreenCapture.h"
#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"
#include "platform/TextFiles.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"
#include "trackinfo/LyricsLook.h"
#include "trackinfo/TrackInfo.h"
#include "webbrowser/WebBrowser.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextOption>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace {
// Positions are given in twips, 15 to a pixel: 735 gives 49, and 4590 gives 306.
int px(double twips) { return qRound(twips / 15.0); }
// Left, top, width and height are rounded one by one, so tw(135, 45, 600, 630) is 40 by 42 pixels
// at 9, 3.
QRect tw(double l, double t, double w, double h) { return {px(l), px(t), px(w), px(h)}; }

using lyricslook::Face;
using lyricslook::Glyph;

// A favourites file is a short list; a larger file is read only this far.
constexpr qint64 MaxFavouritesBytes = 4 * 1024 * 1024;

// These stack from the top: the lyrics box takes rows 49 to 232, the bar 234 to 259, and the
// browser starts at 260. None is derived from another, so a changed height means changing the tops
// below it by hand.
constexpr int StripHeight = 50;       // the grey strip behind the text tools (750 twips)
constexpr int LyricsTop = 49;         // 735 twips
constexpr int LyricsHeight = 184;     // 2760 twips
constexpr int BarTop = 234;           // the browser's button panel (3510 twips)
constexpr int BarHeight = 26;
constexpr int FileStripHeight = 32;   // the bottom strip (480 twips)

const QString ToolStyle = QStringLiteral("background: #d8dbe2;");

// A groove two pixels wide, grey on the left and white on the right: the gradient jumps at its
// middle, which makes two solid halves instead of a blend. The parent owns it.
QFrame *separator(QWidget *parent, int x, int top, int height)
{
    auto *line = new QFrame(parent);
    line->setGeometry(x, top, 2, height);
    line->setStyleSheet("background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #8e939c, stop:0.5 #8e939c,"
                        " stop:0.51 #ffffff, stop:1 #ffffff);");
    return line;
}
} // namespace

// Builds the controls first, then connects them, then loads the favourites and the first page, so
// that reports from the browser already find their handlers. Places and sizes that depend on the
// window's width or height are left to resizeEvent.
frmLyrics::frmLyrics(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    // The style sheet below selects by this name, so the two must change together. The same holds
    // for PanelButtons and PanelFile.
    setObjectName("frmLyrics");
    setWindowTitle(tr("MP3 / WMA Lyrics Editor"));
    setStyleSheet("#frmLyrics { background: #e4e6ea; }");
    setMinimumSize(720, 480);
    // 782 by 536 pixels. The window comes up maximized, so this is the size it returns to when
    // restored.
    resize(px(11850) - 8, px(8490) - 30);

    // --- the text tools -----------------------------------------------------------------
    Shape1 = new QFrame(this);
    Shape1->setStyleSheet("background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #eceef2, stop:1 #c4c8d0);"
                          " border-bottom: 1px solid #a0a6b0;");
    cmdOpen = lyricslook::button(this, Glyph::Open, Face::Light, tw(135, 45, 600, 630), tr(" Open MP3 File "));
    cmdClear = lyricslook::button(this, Glyph::Clear, Face::Light, tw(1005, 75, 450, 600), tr(" Clear "));
    cmdCopy = lyricslook::button(this, Glyph::Copy, Face::Light, tw(1770, 60, 525, 615), tr(" Copy "));
    cmdPaste = lyricslook::button(this, Glyph::Paste, Face::Light, tw(2460, 60, 465, 615), tr(" Paste "));
    cmdUpdate = lyricslook::button(this, Glyph::Update, Face::Light, tw(3300, 75, 495, 600), tr(" Update File "));
    cmdZoomUp = lyricslook::button(this, Glyph::ZoomUp, Face::Light, tw(6210, 165, 390, 405), tr(" Zoom Text "));
    cmdZoomDown = lyricslook::button(this, Glyph::ZoomDown, Face::Light, tw(6615, 165, 390, 405), tr(" Zoom Text "));
    for (int x : {58, 206, 262, 474})
        separator(this, x, 5, 40);
    Label3 = new QLabel(tr("Search for lyrics, then hold the left mouse button down and swipe the lyrics, then right "
                           "click the mouse and select copy. Click the Paste icon and Update to add the lyrics to the "
                           "MP3 file."),
                        this);
    Label3->setWordWrap(true);
    QFont help = Label3->font();
    help.setPixelSize(11);
    Label3->setFont(help);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setStyleSheet("color: #1e3460; background: transparent;");

    txtLyrics = new QTextEdit(this);
    txtLyrics->setObjectName("txtLyrics");
    // A tag takes plain text, so formatting pasted from a web page is dropped on the way in.
    txtLyrics->setAcceptRichText(false);
    txtLyrics->setFrameShape(QFrame::NoFrame);
    txtLyrics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLyrics->setStyleSheet("QTextEdit { background: #ffffe1; color: #000080; }");
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    txtLyrics->setFont(font);
    // Centring is a default of the document and not a format of its paragraphs, because
    // setPlainText replaces the paragraphs with each file opened.
    QTextOption centred(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtLyrics->document()->setDefaultTextOption(centred);

    // --- the browser and its bar ----------------------------------------------------------
    PanelButtons = new QFrame(this);
    // The selector names this one frame; a bare rule would pass the gradient and the borders on to
    // the label and the other controls inside it.
    PanelButtons->setStyleSheet("QFrame#PanelButtons { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                " stop:0 #eef0f4, stop:1 #cfd3da); border-top: 1px solid #ffffff;"
                                " border-bottom: 1px solid #9ca2ac; }");
    PanelButtons->setObjectName("PanelButtons");
    Label4 = new QLabel(tr("Favourites>"), PanelButtons);
    Label4->setGeometry(4, 6, 64, 15);
    Label4->setStyleSheet("color: #1e3460; background: transparent;");
    Label4->setFont(help);
    Combo1 = new QComboBox(PanelButtons);
    Combo1->setGeometry(68, 2, px(4590) - 68, 21);
    Combo1->setAccessibleName(tr("Favourites"));
    Combo1->setPlaceholderText(tr("Choose a favourite site"));
    Combo1->setStyleSheet("QComboBox { background: white; color: black; border: 1px solid #8a93a3; border-radius: 2px;"
                          " padding: 0 4px; } QComboBox QAbstractItemView { background: white; color: black; }");
    // Children of the bar, not of the window: their coordinates count from the bar's top left
    // corner, and they move along with it.
    auto barButton = [this](Glyph g, const QRect &r, const QString &tip) {
        return lyricslook::button(PanelButtons, g, Face::Light, r, tip);
    };
    cmdRefresh = barButton(Glyph::Refresh, tw(4635, 30, 330, 330), tr(" Refresh "));
    cmdStop = barButton(Glyph::Stop, tw(4995, 30, 330, 330), tr(" Stop "));
    cmdBack = barButton(Glyph::Back, tw(5370, 45, 435, 300), tr(" Back "));
    cmdForward = barButton(Glyph::Forward, tw(5805, 45, 435, 300), tr(" Forward "));
    cmdAdd = barButton(Glyph::Add, tw(6255, 30, 330, 330), tr(" Add To Favourites "));
    txtURL = new QLineEdit(PanelButtons);
    txtURL->setGeometry(tw(6615, 45, 4065, 300));
    txtURL->setAccessibleName(tr("Address"));
    txtURL->setStyleSheet("QLineEdit { background: white; color: black; border: 1px solid #8a93a3;"
                          " border-radius: 2px; padding: 0 3px; }");
    cmdGo = barButton(Glyph::Go, tw(10725, 45, 300, 300), tr(" Connect "));
    cmdFindOnPage = barButton(Glyph::Find, tw(11085, 30, 330, 330), tr(" Find On Page "));
    cmdScreenCapture = barButton(Glyph::Capture, tw(11475, 30, 330, 330),
                                 tr(" Select an album cover then click to capture screen "));
    WebBrowser1 = new WebBrowser(this);

    // --- the bottom strip -------------------------------------------------------------------
    PanelFile = new QFrame(this);
    PanelFile->setObjectName("PanelFile");
    PanelFile->setStyleSheet("QFrame#PanelFile { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #eef0f4,"
                             " stop:1 #cdd1d8); border-top: 1px solid #9ca2ac; }");
    cmdDone = new QPushButton(tr("Done"), PanelFile);
    cmdDone->setGeometry(tw(60, 45, 1065, 390));
    // Enter in the address box goes there; it must not close the window.
    cmdDone->setAutoDefault(false);
    Label1 = new QLabel(tr("File"), PanelFile);
    Label1->setGeometry(tw(1455, 120, 400, 240));
    lblFileName = new QLabel(PanelFile);
    lblFileName->setAlignment(Qt::AlignCenter);
    for (QLabel *l : {Label1, lblFileName})
        l->setStyleSheet("color: #1e3460; background: transparent;");

    // Both timers repeat by nature. Their handlers stop them first, so one start gives one call.
    tmrLyrics = new QTimer(this);
    tmrLyrics->setInterval(50);
    tmrImage = new QTimer(this);
    tmrImage->setInterval(500);

    connect(cmdOpen, &PictureButton::clicked, this, &frmLyrics::cmdOpen_Click);
    connect(cmdClear, &PictureButton::clicked, this, &frmLyrics::cmdClear_Click);
    connect(cmdCopy, &PictureButton::clicked, this, &frmLyrics::cmdCopy_Click);
    connect(cmdPaste, &PictureButton::clicked, this, &frmLyrics::cmdPaste_Click);
    connect(cmdUpdate, &PictureButton::clicked, this, &frmLyrics::cmdUpdate_Click);
    connect(cmdZoomUp, &PictureButton::clicked, this, &frmLyrics::cmdZoomUp_Click);
    connect(cmdZoomDown, &PictureButton::clicked, this, &frmLyrics::cmdZoomDown_Click);
    connect(cmdDone, &QPushButton::clicked, this, &frmLyrics::cmdDone_Click);
    connect(txtLyrics, &QTextEdit::textChanged, this, &frmLyrics::txtLyrics_Change);
    connect(tmrLyrics, &QTimer::timeout, this, &frmLyrics::tmrLyrics_Timer);
    // activated comes from a choice by the user, not from filling the list, so LoadFavs can set
    // the items without sending the browser anywhere.
    connect(Combo1, &QComboBox::activated, this, &frmLyrics::Combo1_Click);
    connect(cmdRefresh, &PictureButton::clicked, this, &frmLyrics::cmdRefresh_Click);
    connect(cmdStop, &PictureButton::clicked, this, &frmLyrics::cmdStop_Click);
    connect(cmdBack, &PictureButton::clicked, this, &frmLyrics::cmdBack_Click);
    connect(cmdForward, &PictureButton::clicked, this, &frmLyrics::cmdForward_Click);
    connect(cmdAdd, &PictureButton::clicked, this, &frmLyrics::cmdAdd_Click);
    connect(cmdGo, &PictureButton::clicked, this, &frmLyrics::cmdGo_Click);
    connect(txtURL, &QLineEdit::returnPressed, this, &frmLyrics::cmdGo_Click);
    connect(cmdFindOnPage, &PictureButton::clicked, this, &frmLyrics::cmdFindOnPage_Click);
    connect(cmdScreenCapture, &PictureButton::clicked, this, &frmLyrics::cmdScreenCapture_Click);
    connect(tmrImage, &QTimer::timeout, this, &frmLyrics::tmrImage_Timer);
    connect(WebBrowser1, &WebBrowser::NavigateComplete2, this, &frmLyrics::WebBrowser1_NavigateComplete2);
    connect(WebBrowser1, &WebBrowser::NavigateError, this, &frmLyrics::WebBrowser1_NavigateError);
    // A load that ends without either report (stopped before any answer) ends the wait too.
    connect(WebBrowser1, &WebBrowser::DocumentComplete, this, [this] { setBusy(false); });

    // Load: the quiet browser with its favourites and first page, and the file
    // handed over, opened once the window is up.
    WebBrowser1->setSilent(true);
    LoadFavs();
    // A search text handed over opens its result page, otherwise the lyrics site itself. Either is
    // empty when no site is set, and then nothing is loaded and the cursor stays normal.
    const QUrl first = G.SearchText.isEmpty() ? homeAddress() : searchAddress(G.SearchText);
    if (!first.isEmpty()) {
        // Set before Navigate, so that a report arriving during the call can still clear it.
        setBusy(true);
        WebBrowser1->Navigate(first);
    }
    // Used up here, so that the next editor opened does not repeat the search. The address box
    // gets the site's home address even when a search is loading.
    G.SearchText.clear();
    txtURL->setText(homeText());
    if (!G.LyricsFile.isEmpty())
        tmrLyrics->start();
    setWindowState(Qt::WindowMaximized);
}

frmLyrics::~frmLyrics() = default;

// The constructor reads G.LyricsFile and G.SearchText, so a caller sets them before this call. The
// window is destroyed on return; what outlasts it is in G, in the music file and in the favourites
// file.
void ShowLyricsEditor(QWidget *parent)
{
    frmLyrics editor(parent);
    platform::execModal(&editor);
}

// --- addresses ---------------------------------------------------------------------------

QUrl frmLyrics::homeAddress() { return WebPages::siteOf("LyricsSite"); }
QString frmLyrics::homeText() { return WebHosts::value("LyricsSite"); }

// The query is joined directly to the site's address, which therefore has to end in a slash. The
// result is empty when there is no site.
QUrl frmLyrics::searchAddress(const QString &searchText)
{
    const QUrl site = homeAddress();
    if (site.isEmpty())
        return {};
    QString words = searchText;
    // Spaces become plus signs first, and the plus is then exempt from percent encoding: "rock &
    // roll" turns into "rock+%26+roll". In the other order the spaces would already be %20.
    words.replace(QLatin1Char(' '), QLatin1Char('+'));
    const QByteArray query = "index.php?section=search&searchW=" + QUrl::toPercentEncoding(words, "+") +
                             "&searchIn1=artist&searchIn3=song&searchWithinLyrics";
    // Both parts are encoded by now. fromEncoded takes them as they are, where the constructor
    // from a string would have to interpret the percent signs again.
    return QUrl::fromEncoded(site.toEncoded() + query, QUrl::StrictMode);
}

// --- window events -----------------------------------------------------------------------

void frmLyrics::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    const int w = width(), h = height();
    Shape1->setGeometry(0, 0, w, StripHeight);
    // The strip is a sibling of the tool buttons and not their parent, so it has to lie at the
    // bottom of the stacking order or it would cover them.
    Shape1->lower();
    // The help text keeps to the strip: on a narrow window it takes a smaller font.
    const int helpWidth = qMax(120, w - px(7215) - 8);
    QFont help = Label3->font();
    // Starts again from 11 pixels at each resize, so the text grows back when the window widens.
    // At the minimum width of 720 the label has 720 - 481 - 8 = 231 pixels. If even 8 pixels do
    // not fit into 44 rows, 8 is kept.
    for (int pixels = 11; pixels >= 8; --pixels) {
        help.setPixelSize(pixels);
        Label3->setFont(help);
        if (Label3->heightForWidth(helpWidth) <= 44)
            break;
    }
    Label3->setGeometry(px(7215), 3, helpWidth, 44);
    txtLyrics->setGeometry(0, LyricsTop, w - px(90), LyricsHeight);
    PanelButtons->setGeometry(0, BarTop, w, BarHeight);
    // The address box takes the width the window has beyond its design.
    const int right = w - 6;
    // Placed from right to left, each button from the one before it, so this order matters. With a
    // window of 782 and buttons 22, 22 and 20 wide they land at 754, 728 and 704, and the address
    // box, starting at 441, gets 704 - 4 - 441 = 259 pixels.
    cmdScreenCapture->move(right - cmdScreenCapture->width(), cmdScreenCapture->y());
    cmdFindOnPage->move(cmdScreenCapture->x() - 4 - cmdFindOnPage->width(), cmdFindOnPage->y());
    cmdGo->move(cmdFindOnPage->x() - 4 - cmdGo->width(), cmdGo->y());
    txtURL->resize(qMax(px(2000), cmdGo->x() - 4 - txtURL->x()), txtURL->height());
    const int fileTop = h - FileStripHeight;
    // The browser gets the height left between the bar and the bottom strip: at the minimum height
    // of 480 that is 448 - 260 = 188 rows.
    WebBrowser1->setGeometry(0, BarTop + BarHeight, w, qMax(0, fileTop - BarTop - BarHeight));
    PanelFile->setGeometry(0, fileTop, w, FileStripHeight);
    lblFileName->setGeometry(px(1965), 9, qMax(0, w - px(1965) - 12), 16);
}

void frmLyrics::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Form_Activate();
}

void frmLyrics::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes when the window loses the focus as well as when it gains it; the second test
    // picks the gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void frmLyrics::keyPressEvent(QKeyEvent *e)
{
    // Escape closes as Done does, offering to write lyrics that were changed.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        cmdDone_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmLyrics::done(int result)
{
    // However the window closes (Done, the close box), the favourites are kept,
    // and a read under way is given up.
    m_read.cancel();
    // The flag keeps a repeated call from writing the favourites again.
    if (!m_unloaded) {
        m_unloaded = true;
        SaveFavs();
    }
    QDialog::done(result);
}

void frmLyrics::Form_Activate() { flgUnchanged = true; }

// A wait cursor for the window alone. It does not count: one call with false ends it, however many
// calls with true came before.
void frmLyrics::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// --- opening a file ------------------------------------------------------------------------

QString frmLyrics::PickLyricsFile(const QString &title)
{
    // The start folder is chosen in steps: the place of the last lyrics file, else the last input
    // folder, else the output folder.
    QString start = !G.LastInputFolder.isEmpty() ? G.LastInputFolder : G.OutputFolder;
    if (!G.LyricsFolder.isEmpty())
        start = G.LyricsFolder;
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Open, title, start,
                                                    QStringLiteral("MP3 (*.mp3 *.MP3);;WMA (*.wma *.WMA)"));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return {};
    const QString path = chosen.first();
    const QString name = QFileInfo(path).fileName();
    // Cuts the dot and a three letter extension: "Song.mp3" has 8 characters and leaves "Song".
    // qMax keeps the count from going negative for a name shorter than four.
    DialogFileName = name.left(qMax<qsizetype>(0, name.size() - 4));
    // This holds the full path of the file, and the next dialog gets it as its starting place.
    G.LyricsFolder = path;
    DialogFile = path;
    return path;
}

// A file named in G.LyricsFile is taken first, otherwise the user is asked. Nothing of the file
// now open is given up here: EditFile and the text stay until opened() has a good read.
void frmLyrics::openAction()
{
    // The question about unsaved text comes before the file dialog, because a yes writes to
    // EditFile, which must still be the old file.
    if (m_writing || !offerTypedLyrics())
        return;
    const QString file = !G.LyricsFile.isEmpty() ? G.LyricsFile : PickLyricsFile(tr("Add Lyrics"));
    if (file.isEmpty()) {
        G.LyricsFile.clear();
        return;
    }
    // DialogFileName is empty until a file has been picked in the dialog, so a file handed over is
    // shown with its full path.
    const QString shown = !DialogFileName.isEmpty() ? DialogFileName : G.LyricsFile;
    // Cleared so that the next Open asks for a file instead of reading this one again.
    G.LyricsFile.clear();
    // The file is read on a worker: a crafted tag or a named pipe never holds the
    // window. The box takes no typing and Update waits until the read is in;
    // another Open or the window's end gives the read up.
    txtLyrics->setReadOnly(true);
    cmdUpdate->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The file line says what is being read; a read that fails gives back the
    // name of the file the window still holds.
    if (!m_read.busy())
        m_heldFileName = lblFileName->text();
    lblFileName->setText(tr("Reading %1 …").arg(shown));
    // Shared by both functions below: the worker fills it, and the second one hands it to
    // opened(). It lives as long as either of them does.
    auto read = std::make_shared<LyricsRead>();
    m_read.start(
        this, [read, file](const platform::Worker &) { *read = ReadLyrics(file); },
        [this, read, file, shown] { opened(file, shown, *read); });
}

// Ends a read begun by openAction and undoes its waiting state first, on success and on failure
// alike. An empty failure text means success.
void frmLyrics::opened(const QString &file, const QString &shown, const LyricsRead &read)
{
    txtLyrics->setReadOnly(false);
    cmdUpdate->setEnabled(true);
    unsetCursor();
    if (!read.failure.isEmpty()) {
        // If a second Open came during a read, the label held just the "Reading" text by then, so
        // openAction left m_heldFileName alone and it still has the name from before the first.
        lblFileName->setText(m_heldFileName);
        // The window stays with what it had: a file it could not read is not one
        // it may write lyrics into.
        platform::messageBox(this, QMessageBox::Warning, tr("Open"),
                             tr("The lyrics of this file could not be read: %1.\n%2\n\nIt was not opened.")
                                 .arg(read.failure, file));
        return;
    }
    EditFile = file;
    lblFileName->setText(shown);
    // Filling the box raises textChanged; with this flag set txtLyrics_Change does not take it for
    // typing.
    flgLoading = true;
    flgHadLyrics = false;
    takeLyrics(read);
    if (!txtLyrics->toPlainText().isEmpty())
        flgHadLyrics = true;
    // Taken from the box and not from the read, because the text edit may change line breaks on
    // the way through. Comparing against the raw text could then report changes nobody made.
    m_fileLyrics = txtLyrics->toPlainText();
    flgLoading = false;
    flgUpdated = false;
}

void frmLyrics::cmdOpen_Click() { openAction(); }

void frmLyrics::tmrLyrics_Timer()
{
    tmrLyrics->stop();
    openAction();
}

// --- the lyrics ------------------------------------------------------------------------------

void frmLyrics::setLyricsText(const QString &text)
{
    txtLyrics->setPlainText(text);
}

// Runs on a worker, so it touches no control and returns everything in one value. The type is
// judged by the last three letters of the name in any case; for other names the result has neither
// lyrics nor a failure.
frmLyrics::LyricsRead frmLyrics::ReadLyrics(const QString &fname)
{
    LyricsRead r;
    const QString type = fname.right(3).toUpper();
    if (type == QLatin1String("MP3")) {
        r.kind = LyricsRead::Mp3;
        // Opened by hand first: the open of a named pipe gives up once the worker
        // is cancelled, and anything but a regular file is refused with its reason.
        QString why;
        const int fd = platform::openRegularFile(fname, &why);
        if (fd < 0) {
            // errno is read straight after the failed open, before another call can overwrite it.
            r.failure = TagStore::openFailureText(errno, why);
            return r;
        }
        ::close(fd);
        clsID3 id3;
        id3.setFileName(fname);
        // What a failed read left is no file without lyrics: Update must not write after it.
        if (id3.ReadFailed()) {
            r.failure = id3.ReadFailure();
            return r;
        }
        r.lyrics = id3.Lyrics();
    } else if (type == QLatin1String("WMA")) {
        r.kind = LyricsRead::Wma;
        // The first text "WM/Lyrics" of the file's own stream, as the readers take it.
        int status = TagStore::Ok;
        if (const auto snap = TagStore::read(fname, &status)) {
            for (const TagAttribute &a : snap->attributes) {
                if (a.stream == 0 && a.name == QLatin1String("WM/Lyrics") && a.type == TagAttribute::String) {
                    r.found = true;
                    r.lyrics = a.text;
                    break;
                }
            }
        } else {
            // opened() tells success by an empty failure, so a missing snapshot must leave a
            // reason. CannotOpen stands in when the status still says Ok.
            r.failure = TagStore::statusText(status != TagStore::Ok ? status : int(TagStore::CannotOpen));
        }
    }
    return r;
}

void frmLyrics::takeLyrics(const LyricsRead &read)
{
    if (read.kind == LyricsRead::Mp3)
        setLyricsText(read.lyrics);
    else if (read.kind == LyricsRead::Wma && !read.found)
        txtLyrics->clear();
    else if (read.kind == LyricsRead::Wma && !read.lyrics.isEmpty())
        setLyricsText(read.lyrics);
}

// Called on a worker, and so uses nothing of the window. why may be null, and is filled when the
// write fails.
bool frmLyrics::UpdateNew(const QString &fname, const QString &lyrics, QString *why)
{
    // Drops the reason of an earlier write, so that a failure here is not explained by it.
    platform::clearWriteError();
    clsID3 id3;
    id3.setFileName(fname);
    id3.setLyrics(lyrics);
    if (id3.UpdateID3Tags())
        return true;
    if (why)
        *why = id3.WriteFailure();
    return false;
}

// The buttons that could start a second command are locked during a write, and m_writing stops the
// paths that need no button, such as Escape. Afterwards the box stays locked if a read is still
// running.
void frmLyrics::setWriting(bool writing)
{
    m_writing = writing;
    for (QWidget *w : std::initializer_list<QWidget *>{cmdOpen, cmdClear, cmdPaste, cmdUpdate, cmdDone})
        w->setEnabled(!writing);
    txtLyrics->setReadOnly(writing || m_read.busy());
}

// Returns true when the file was written; a failure has already been shown to the user by then.
// The caller must have checked that no other write or read is under way.
bool frmLyrics::Update()
{
    const QString type = EditFile.right(3).toUpper();
    if (type != QLatin1String("WMA") && type != QLatin1String("MP3") && type != QLatin1String("MP2")) {
        // An ID3 tag in front of any other type of file would break it.
        platform::messageBox(this, QMessageBox::NoIcon, tr("Update"),
                             tr("Lyrics can only be added to MP3, MP2 and WMA files"));
        return false;
    }
    // Written and read back on a worker; the window answers meanwhile but takes
    // no command until the file is done.
    struct Outcome {
        bool written = false;
        QString why;   // when not written
        LyricsRead back;
    };
    // Copies of the name and the text go to the worker, which must not reach into the controls or
    // into members that can change meanwhile.
    auto outcome = std::make_shared<Outcome>();
    const QString file = EditFile, text = txtLyrics->toPlainText();
    // Must come before runAside, because the window handles clicks and keys while that call waits.
    setWriting(true);
    platform::runAside([outcome, file, type, text](const platform::Worker &) {
        if (type == QLatin1String("WMA")) {
            platform::clearWriteError();
            const int status =
                TagStore::setAttribute(file, 0, QStringLiteral("WM/Lyrics"), TagAttributes::STRING, text, 0);
            outcome->written = status == TagStore::Ok;
            if (!outcome->written)
                outcome->why = TagStore::statusText(status, platform::lastWriteError());
        } else {
            outcome->written = UpdateNew(file, text, &outcome->why);
        }
        if (outcome->written)
            outcome->back = ReadLyrics(file);
    });
    setWriting(false);
    if (outcome->written) {
        // The box gets the text read back from the file in place of the text sent to it.
        takeLyrics(outcome->back);
    } else {
        // The box keeps the text, so nothing typed is lost when the file refuses it.
        platform::messageBox(this, QMessageBox::Warning, tr("Update"),
                             tr("The lyrics could not be written into the file:\n%1\n\nWhy: %2.")
                                 .arg(EditFile, outcome->why));
    }
    return outcome->written;
}

void frmLyrics::cmdUpdate_Click()
{
    // Nothing to write while a write is under way or another file is being read.
    if (m_writing || m_read.busy())
        return;
    // Tells whether the file had lyrics when it was opened. Lyrics written from this window do not
    // set it, so they can be corrected and written again.
    if (flgHadLyrics) {
        platform::messageBox(this, QMessageBox::Information, tr("Lyrics"), tr("Lyrics already exists"));
        return;
    }
    if (EditFile.isEmpty()) {
        platform::messageBox(this, QMessageBox::NoIcon, tr("Update"), tr("No file selected"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = Update();
    QApplication::restoreOverrideCursor();
    if (written) {
        flgUpdated = true;
        // Taken after Update has put the text read back into the box. From here offerTypedLyrics
        // sees no difference until the text changes again.
        m_fileLyrics = txtLyrics->toPlainText();
    }
}

// True means the caller may go on and the text in the box may be lost; false means the window must
// stay as it is.
bool frmLyrics::offerTypedLyrics()
{
    // Lyrics that differ from the file's are offered for writing, whether the file was
    // chosen here or handed over.
    if (EditFile.isEmpty() || txtLyrics->toPlainText() == m_fileLyrics)
        return true;
    if (flgHadLyrics) {
        // Writing would only be refused: say so, and let the user stay with the text.
        return platform::messageBox(this, QMessageBox::Warning, tr("Update Lyrics"),
                                    tr("This file already had lyrics, which cannot be replaced here.\n"
                                       "Go on without writing the changes?"),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    const auto answer = platform::messageBox(this, QMessageBox::Warning, tr("Update Lyrics"), tr("Update file?"),
                                             QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel here declines the write and the caller goes on without it, whereas Cancel in the
    // question above means staying with the text.
    if (answer != QMessageBox::Ok)
        return true;
    // The click handler returns nothing. Its success shows in m_fileLyrics, which it sets to the
    // text of the box after a good write.
    cmdUpdate_Click();
    // Not written after all (the write failed): the window stays with them.
    return txtLyrics->toPlainText() == m_fileLyrics;
}

void frmLyrics::cmdDone_Click()
{
    if (!m_writing && offerTypedLyrics())
        accept();
}

// The dialog's close box ends in reject(), so sending it through cmdDone_Click gives it the same
// question, and the same refusal during a write, as the Done button.
void frmLyrics::reject() { cmdDone_Click(); }

void frmLyrics::txtLyrics_Change()
{
    if (!flgLoading)
        flgUnchanged = false;
}

void frmLyrics::cmdCopy_Click()
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(txtLyrics->toPlainText());
}

// Replaces the whole text; it does not insert at the cursor.
void frmLyrics::cmdPaste_Click() { setLyricsText(QApplication::clipboard()->text()); }

void frmLyrics::cmdClear_Click()
{
    // Empties the box and leaves the file alone. If the file had lyrics, the box now differs from
    // m_fileLyrics, so closing asks about it.
    txtLyrics->clear();
    flgUpdated = false;
}

void frmLyrics::cmdZoomUp_Click()
{
    QFont f = txtLyrics->font();
    // The limit is tested before the step, so a size can end above it: 9.75 goes to 11.75, then to
    // 13.75, and stops there.
    if (f.pointSizeF() >= 12)
        return;
    f.setPointSizeF(f.pointSizeF() + 2);
    txtLyrics->setFont(f);
}

void frmLyrics::cmdZoomDown_Click()
{
    QFont f = txtLyrics->font();
    // As above, the last step may pass the limit: 9.75, 8.75, 7.75. Steps down are half as large
    // as steps up.
    if (f.pointSizeF() <= 8)
        return;
    f.setPointSizeF(f.pointSizeF() - 1);
    txtLyrics->setFont(f);
}

// --- the browser ---------------------------------------------------------------------------------

void frmLyrics::WebBrowser1_NavigateComplete2() { setBusy(false); }
void frmLyrics::WebBrowser1_NavigateError() { setBusy(false); }

void frmLyrics::cmdGo_Click()
{
    if (!txtURL->text().isEmpty())
        WebBrowser1->Navigate(txtURL->text());
}

void frmLyrics::Combo1_Click(int index)
{
    const QString address = Combo1->itemText(index);
    WebBrowser1->Navigate(address);
    txtURL->setText(address);
}

void frmLyrics::cmdAdd_Click()
{
    // Joins the list in memory, even when the address is already there; done() writes the list
    // out.
    if (!txtURL->text().isEmpty())
        Combo1->addItem(txtURL->text());
}

void frmLyrics::cmdBack_Click() { WebBrowser1->GoBack(); }
void frmLyrics::cmdForward_Click() { WebBrowser1->GoForward(); }
void frmLyrics::cmdStop_Click() { WebBrowser1->Stop(); }
void frmLyrics::cmdRefresh_Click() { WebBrowser1->Refresh(); }

void frmLyrics::cmdFindOnPage_Click()
{
    WebBrowser1->setFocus();
    WebBrowser1->showFindBar();
}

void frmLyrics::cmdScreenCapture_Click()
{
    platform::captureScreenToClipboard(this);
    // EditScreenCapture follows half a second later, from the timer. Another click within that
    // time starts the wait again.
    tmrImage->start();
}

void frmLyrics::tmrImage_Timer()
{
    tmrImage->stop();
    EditScreenCapture();
}

// --- the favourites ---------------------------------------------------------------------------------

QString frmLyrics::favouritesPath()
{
    // Reading and writing both take the path from here, so they meet in the same file even when
    // G.AppPath is not set.
    return platform::joinPath(G.AppPath.isEmpty() ? platform::appPath() : G.AppPath, QStringLiteral("Favs.wvn"));
}

QStringList frmLyrics::builtInFavourites()
{
    QStringList list;
    // An address that is not set comes back empty and is left out, so the list can have fewer than
    // two entries.
    for (const QUrl &home : {WebPages::siteOf("LyricsSite"), WebPages::makerPage(QString())})
        if (!home.isEmpty())
            list << home.toString();
    return list;
}

// Gives one address for each line that is not blank. On failure it returns false with the list
// empty, so the caller has to keep its own defaults elsewhere.
bool frmLyrics::readFavourites(const QString &path, QStringList &addresses)
{
    addresses.clear();
    QStringList lines;
    if (!platform::readTextLines(path, MaxFavouritesBytes, lines))
        return false;
    for (QString line : lines) {
        line = line.trimmed();
        // Takes off one pair of quotes: a line of 5 characters, "abc", leaves the middle 3. The
        // length test matters for a single quote mark, which both starts and ends the line;
        // without it the length passed to mid() would be -1, meaning the rest of the line.
        if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2);
        if (!line.isEmpty())
            addresses << line;
    }
    return true;
}

bool frmLyrics::writeFavourites(const QString &path, const QStringList &addresses)
{
    QByteArray content;
    for (QString a : addresses) {
        // The file has one address to a line, so a line break inside an address would come back as
        // two entries.
        a.replace(QLatin1Char('\r'), QLatin1Char(' '));
        a.replace(QLatin1Char('\n'), QLatin1Char(' '));
        content += a.toUtf8() + "\r\n";
    }
    return platform::putFileInPlace(path, content);
}

QStringList frmLyrics::favourites() const
{
    QStringList list;
    for (int i = 0; i < Combo1->count(); ++i)
        list << Combo1->itemText(i);
    return list;
}

void frmLyrics::LoadFavs()
{
    // The built-in addresses serve when the file is missing or unreadable. A file that can be read
    // replaces them entirely and is not merged with them.
    QStringList list = builtInFavourites();
    if (QFileInfo::exists(favouritesPath())) {
        QStringList fromFile;
        if (readFavourites(favouritesPath(), fromFile))
            list = fromFile;
    }
    Combo1->clear();
    Combo1->addItems(list);
    // Adding items to an empty combo box selects the first one; -1 takes that back, so the
    // placeholder text shows.
    Combo1->setCurrentIndex(-1);
}

// Writes the whole list, built-in addresses included, so at the next start the file supplies them.
void frmLyrics::SaveFavs() { writeFavourites(favouritesPath(), favourites()); }
