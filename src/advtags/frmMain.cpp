/*
 * Builds the advanced tag editor's window in code, joins its controls to their handlers, and
 * carries its placement, list columns and folder from one session to the next. The constructor's
 * order matters: widgets, connections, timer, then Form_Load, which applies the stored values
 * before it turns the hooks on. From then on move and resize events keep EditorPlacement current
 * in twips, while the event filter serves the wheel over the Advanced fields and mouse releases on
 * the picture labels. Closing, done() and the destructor all lead to Form_Unload, which cancels
 * pending reads, writes the settings and unhooks.
 */
#include "advtags/frmMain.h"
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/mLVSort.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Twips.h"
#include "tags/MultiFrameData.h"
#include "tags/clsID3.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>
#include <climits>
#include <cmath>

using platform::twipsToPixels;

namespace {

// The layout is written in twips, 1/1440 inch, and converted to pixels where it is used. The two
// minimum sizes are the exception: they are pixels already and are converted the other way when
// compared with stored sizes.
constexpr int DesignWidth = 9945;    // twips
constexpr int DesignHeight = 9120;
constexpr int MinWidthPx = 568;
constexpr int MinHeightPx = 445;
constexpr int ColumnMinTwips = 200;

QRect twips(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

int toTwips(int px) { return platform::pixelsToTwips(px); }

// Loading and saving both open the store here, so they agree on its location. QSettings cannot be
// copied; returning the temporary directly works because C++17 builds it in the caller's variable.
QSettings editorSettings() { return QSettings(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve")); }

// A stored value as a whole number (ties to even); the default when it is no number.
int readWhole(const QSettings &s, const QString &key, int fallback)
{
    // Reads in the C locale, with a point as the decimal sign, to match what Form_Unload writes
    // through QString::number whatever the user's own locale is.
    bool ok = false;
    const double v = QLocale::c().toDouble(s.value(key).toString().trimmed(), &ok);
    // The range is checked before the cast, as converting a double outside int's range is
    // undefined. A missing key reads as empty text, fails the conversion and gives the fallback.
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    if (!ok || !std::isfinite(v) || v < double(INT_MIN) || v > double(INT_MAX))
        return fallback;
    return int(std::nearbyint(v));
}

// Pads a key number: 7 gives "07" and 11 gives "11". loadColumns and Form_Unload both build their
// column keys with it, so a change of form here would orphan the stored columns.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Tests the start of the name, since Qt's Wayland plugins include variants such as wayland-egl.
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

frmMain::frmMain(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tagreve"));
    setSizeGripEnabled(false);
    QFont f = font();
    f.setPointSizeF(8.25);
    setFont(f);
    resize(twipsToPixels(DesignWidth), twipsToPixels(DesignHeight));
    setMinimumSize(MinWidthPx, MinHeightPx);

    buildCoverPanels();   // under the tag panel, which covers them in normal editing
    buildList();
    buildPanel();
    Frame1->raise();
    // Connecting after the building keeps signals sent meanwhile, such as currentChanged from the
    // first addTab, away from the handlers. Form_Load has to come last because it reads the list's
    // header, installs the filters on the wheel targets and starts Timer1.
    connectSignals();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);

    Form_Load();
}

frmMain::~frmMain()
{
    // The destructor's body runs before QWidget deletes the child widgets, so the header widths
    // and the folder text can still be read. After an earlier close this call does nothing.
    Form_Unload();
}

// --- building the window -----------------------------------------------------------

QLineEdit *frmMain::textBox(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(name));
    // This is the design position. Callers that fit their captions to the font move or widen the
    // box afterwards.
    t->setGeometry(twips(left, top, width, height));
    t->setMaxLength(INT_MAX);   // a long tag text must come back whole
    return t;
}

QLabel *frmMain::caption(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
                         int height)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(twips(left, top, width, height));
    return l;
}

QLabel *frmMain::navImage(QWidget *parent, const char *name, int left, int top)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(twips(left, top, 210, 285));
    l->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal, so releases on these pictures are caught in eventFilter,
    // which tells the labels apart by their pointers.
    l->installEventFilter(this);
    return l;
}

void frmMain::buildList()
{
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120, 120, 8355, 285));
    Text1->setReadOnly(true);
    Text1->setMaxLength(INT_MAX);
    // The read-only field gets the button colour as its background, which sets it apart from the
    // boxes that accept typing.
    QPalette pal = Text1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    Text1->setPalette(pal);

    Command1 = new QPushButton(tr("Select Folder"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips(8595, 60, 1215, 390));

    ListView1 = new FileListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(90, 510, 9750, 4335));
}

void frmMain::buildPanel()
{
    Frame1 = new QGroupBox(tr("MP3 ID Panel"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(105, 4905, 9735, 4095));
    Frame1->setAutoFillBackground(true);   // covers the cover-search panel beneath

    TabStrip1 = new QTabBar(Frame1);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(tr("Basic"));
    TabStrip1->addTab(tr("Advanced"));
    TabStrip1->addTab(tr("Pictures"));   // the picture panel, with the art box beside it
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(false);
    const QRect strip = twips(120, 270, 9495, 3255);
    // The bar's height depends on the style, so the body is fitted to it. The body starts one
    // pixel higher than the bar ends and is one pixel taller in return, which leaves its bottom at
    // strip.top() + strip.height(). The overlap and the raise() below let the bar cover the body's
    // upper border.
    const int tabHeight = TabStrip1->sizeHint().height();
    TabStrip1->setGeometry(strip.left() + 2, strip.top(), strip.width() - 4, tabHeight);
    auto *tabBody = new QFrame(Frame1);
    tabBody->setObjectName(QStringLiteral("TabBody"));
    tabBody->setFrameShape(QFrame::StyledPanel);
    tabBody->setGeometry(strip.left(), strip.top() + tabHeight - 1, strip.width(), strip.height() - tabHeight + 1);
    TabStrip1->raise();

    // The three pages share one rectangle and follow the order of the tabs. The second and third
    // are hidden below, which matches the tab bar, whose first added tab is the current one.
    for (int i = 0; i < 3; ++i) {
        Frame2[size_t(i)] = new QWidget(Frame1);
        Frame2[size_t(i)]->setObjectName(QStringLiteral("Frame2_%1").arg(i));
        Frame2[size_t(i)]->setGeometry(twips(240, 720, 9255, 2655));
    }
    buildBasicPanel(Frame2[0]);
    buildAdvancedPanel(Frame2[1]);
    buildPicturePanel(Frame2[2]);
    Frame2[1]->hide();
    Frame2[2]->hide();

    // The first field is the address of a member pointer, so one loop can create a button and
    // store it in its member.
    struct Button {
        QPushButton **button;
        const char *name;
        QString text;
        int left, width;
    };
    const Button buttons[] = {
        {&cmdDone, "cmdDone", tr("Done"), 120, 900},
        {&Command2, "Command2", tr("Update File"), 1110, 990},
        {&Command6, "Command6", tr("Get Album Information and Album Cover"), 2190, 3135},
        {&cmdCopyID3, "cmdCopyID3", tr("Copy"), 5415, 900},
        {&cmdPasteID3, "cmdPasteID3", tr("Paste"), 6405, 900},
        {&Command3, "Command3", tr("Delete Tags"), 8565, 1050},
    };
    // Left to right from "Done"; "Delete Tags" keeps to the right edge. Each button is
    // at least as wide as its caption needs.
    int x = twipsToPixels(120);
    for (const Button &b : buttons) {
        auto *button = new QPushButton(b.text, Frame1);
        *b.button = button;
        button->setObjectName(QLatin1String(b.name));
        button->setAutoDefault(false);
        // With the design widths the running x meets the design positions: 120 + 900 + 90 = 1110
        // twips for the second button, then 1110 + 990 + 90 = 2190 for the third. A caption that
        // needs more room widens its button and pushes the following ones right. Command3 is
        // measured from the frame's right edge instead: 9735 - 120 - 1050 = 8565.
        const int width = qMax(twipsToPixels(b.width), button->fontMetrics().horizontalAdvance(b.text) + 14);
        const int left = button == Command3 ? Frame1->width() - twipsToPixels(120) - width : qMax(x, twipsToPixels(b.left));
        button->setGeometry(left, twipsToPixels(3615), width, twipsToPixels(375));
        x = left + width + twipsToPixels(90);
    }
}

void frmMain::buildBasicPanel(QWidget *p)
{
    // Captions are as wide as this desktop's font needs; the boxes follow them.
    const QFontMetrics fm(font());
    auto need = [&fm](const QString &text) { return fm.horizontalAdvance(text) + 4; };
    const QString names[4] = {tr("Title:"), tr("Artist:"), tr("Album:"), tr("Genre:")};
    // The widest of the four captions sets one common column, starting from the design's 600
    // twips, so short captions leave the layout as designed and longer ones move the boxes' left
    // edge together.
    int column = twipsToPixels(600);
    for (const QString &n : names)
        column = qMax(column, need(n) + 2);
    const int right = twipsToPixels(600 + 8655);
    caption(p, "Label1", names[0], 0, 30, 600)->resize(column, twipsToPixels(255));
    txtTitle = textBox(p, "txtTitle", 600, 0, 8655);
    caption(p, "Label2", names[1], 0, 390, 600)->resize(column, twipsToPixels(255));
    txtArtist = textBox(p, "txtArtist", 600, 360, 8655);
    caption(p, "Label3", names[2], 0, 750, 600)->resize(column, twipsToPixels(255));
    txtAlbum = textBox(p, "txtAlbum", 600, 720, 8655);
    caption(p, "Label4", names[3], 0, 1110, 600)->resize(column, twipsToPixels(255));
    // The right edge is fixed at 600 + 8655 = 9255 twips, the width of the page, so a wider
    // caption column shortens the boxes and does not push them out of view.
    for (QLineEdit *box : {txtTitle, txtArtist, txtAlbum})
        box->setGeometry(column, box->y(), right - column, box->height());
    cmbGenre = new QComboBox(p);
    cmbGenre->setObjectName(QStringLiteral("cmbGenre"));
    cmbGenre->setEditable(true);
    cmbGenre->setInsertPolicy(QComboBox::NoInsert);
    cmbGenre->lineEdit()->setMaxLength(INT_MAX);
    // What the caption column gained is taken off the width, so the right edge stays at 600 + 3255
    // = 3855 twips, clear of the track caption at 4065. With a column of 690 twips the box is 3255
    // - 90 = 3165 wide.
    cmbGenre->setGeometry(column, twipsToPixels(1065), twipsToPixels(3255) - (column - twipsToPixels(600)),
                          twipsToPixels(315));
    // Numbers 0 to 147 and 255 supply the names, which are then sorted without regard to case. An
    // entry's place in the list is therefore not its genre number, and code that needs the number
    // has to go by the text.
    QStringList genres;
    for (int i = 0; i <= 147; ++i)
        genres << clsID3::GenreName(i);
    genres << clsID3::GenreName(255);
    genres.sort(Qt::CaseInsensitive);
    cmbGenre->addItems(genres);
    cmbGenre->setMaxVisibleItems(20);

    // x is the running left edge in pixels. A caption adds its fitted width and 2 pixels, the
    // number box its width and 135 twips. By the design's figures 4605 + 495 + 135 = 5235, the
    // place of the year caption.
    int x = twipsToPixels(4065);
    QLabel *track = caption(p, "Label5", tr("Track:"), 4065, 1095, 540);
    track->resize(need(track->text()), track->height());
    x += track->width() + 2;
    txtTrackNumber = textBox(p, "txtTrackNumber", 4605, 1065, 495);
    txtTrackNumber->move(x, txtTrackNumber->y());
    txtTrackNumber->setAlignment(Qt::AlignCenter);
    txtTracksTotal = textBox(p, "txtTracksTotal", 4605, 1065, 495);
    // Lies exactly over txtTrackNumber and starts hidden. As the two share one place, x moves on
    // by a single box width.
    txtTracksTotal->move(x, txtTracksTotal->y());
    txtTracksTotal->hide();
    x += txtTrackNumber->width() + twipsToPixels(135);
    QLabel *year = caption(p, "Label6", tr("Year:"), 5235, 1095, 480);
    year->setGeometry(x, year->y(), need(year->text()), year->height());
    x += year->width() + 2;
    txtYear = textBox(p, "txtYear", 5715, 1065, 735);
    txtYear->move(x, txtYear->y());

    QLabel *comments = caption(p, "Label7", tr("Comments:"), 0, 1440, 960);
    comments->resize(need(comments->text()), comments->height());
    txtComments = new QPlainTextEdit(p);
    txtComments->setObjectName(QStringLiteral("txtComments"));
    const int commentsLeft = qMax(twipsToPixels(960), comments->width() + 2);
    // The right edge stays at 960 + 3615 = 4575 twips however far the caption pushes the left one,
    // so the box cannot run into the lyrics caption at 4800.
    txtComments->setGeometry(commentsLeft, twipsToPixels(1440), twipsToPixels(960 + 3615) - commentsLeft,
                             twipsToPixels(1215));
    QLabel *lyrics = caption(p, "Label8", tr("Lyrics:"), 4800, 1440, 600);
    lyrics->resize(need(lyrics->text()), lyrics->height());
    txtLyrics = new QPlainTextEdit(p);
    txtLyrics->setObjectName(QStringLiteral("txtLyrics"));
    const int lyricsLeft = qMax(twipsToPixels(5400), lyrics->x() + lyrics->width() + 2);
    // The same rule, with the right edge held at 5400 + 3855 = 9255 twips, the page's width.
    txtLyrics->setGeometry(lyricsLeft, twipsToPixels(1440), twipsToPixels(5400 + 3855) - lyricsLeft,
                           twipsToPixels(1215));
}

void frmMain::buildAdvancedPanel(QWidget *p)
{
    Frame3 = new QWidget(p);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    // The fields placed here reach down past 9480 twips while the page is 2655 high. The page
    // clips its child, and changes of VScroll1 go to PlaceAdvancedFrame.
    Frame3->setGeometry(twips(0, 0, 9015, m_frame3Height));

    // box is the address of the member that receives the new field. label and name become object
    // names, and the lists further down find the controls by them, so renaming a control here
    // means changing those lists too.
    struct Row {
        QLineEdit **box;
        const char *label, *name;
        QString caption;
        int top;
    };
    const Row rows[] = {
        {&txtComposer, "Label9", "txtComposer", tr("Composer:"), 0},
        {&txtBand, "Label25", "txtBand", tr("Band/Orchestra:"), 360},
        {&txtConductor, "Label26", "txtConductor", tr("Conductor:"), 720},
        {&txtInterpretedBy, "Label40", "txtInterpretedBy", tr("Interpreted by:"), 1080},
        {&txtLyricist, "Label17", "txtLyricist", tr("Lyricist:"), 1440},
        {&txtOriginalArtist, "Label10", "txtOriginalArtist", tr("Original Artist:"), 1800},
        {&txtOriginalAlbum, "Label11", "txtOriginalAlbum", tr("Original Album:"), 2160},
        {&txtOriginalFileName, "Label12", "txtOriginalFileName", tr("Original Filename:"), 2520},
        {&txtOriginalLyricist, "Label13", "txtOriginalLyricist", tr("Original Lyricist:"), 2880},
        {&txtOriginalReleaseYear, "Label14", "txtOriginalReleaseYear", tr("Original Release Year:"), 3240},
        {&txtCopyright, "Label15", "txtCopyright", tr("Copyright:"), 3600},
        {&txtFileOwner, "Label27", "txtFileOwner", tr("File Owner/Licensee:"), 3960},
        {&txtPublisher, "Label38", "txtPublisher", tr("Publisher:"), 4320},
        {&txtInternetRadioStationName, "Label28", "txtInternetRadioStationName", tr("Net Radio Stn. Name:"), 4680},
        {&txtInternetRadioStationOwner, "Label29", "txtInternetRadioStationOwner", tr("Net Radio Stn. Owner:"), 5040},
        {&txtISRC, "Label30", "txtISRC", tr("ISRC:"), 5400},
        {&txtLanguages, "Label16", "txtLanguages", tr("Languages:"), 5760},
        {&txtCommercialInfo, "Label31", "txtCommercialInfo", tr("Commercial Info URL:"), 6120},
        {&txtCopyrightInfo, "Label32", "txtCopyrightInfo", tr("Copyright Info URL:"), 6480},
        {&txtAudioURL, "Label21", "txtAudioURL", tr("Audio URL:"), 6840},
        {&txtArtistURL, "Label33", "txtArtistURL", tr("Artist URL:"), 7200},
        {&txtAudioSourceURL, "Label34", "txtAudioSourceURL", tr("Audio Source URL:"), 7560},
        {&txtInternetRadioStationURL, "Label35", "txtInternetRadioStationURL", tr("Net Radio Station URL:"), 7920},
        {&txtPaymentURL, "Label22", "txtPaymentURL", tr("Payment URL:"), 8280},
        {&txtPublisherURL, "Label24", "txtPublisherURL", tr("Publisher URL:"), 8640},
        {&txtEncodedBy, "Label23", "txtEncodedBy", tr("Encoded by:"), 9000},
    };
    // Rows keep their tops; the caption column is as wide as the font needs.
    const QFontMetrics fm(font());
    int column = twipsToPixels(1695);
    for (const Row &r : rows)
        column = qMax(column, fm.horizontalAdvance(r.caption) + 4);
    const int boxLeft = column + twipsToPixels(105);
    // The boxes end at 1800 + 7095 = 8895 twips whatever the captions need, which keeps them left
    // of the scroll bar at 9000.
    const int boxRight = twipsToPixels(1800 + 7095);
    for (const Row &r : rows) {
        caption(Frame3, r.label, r.caption, 0, r.top + 30, 1695)->resize(column, twipsToPixels(255));
        *r.box = textBox(Frame3, r.name, 1800, r.top, 7095);
        (*r.box)->setGeometry(boxLeft, (*r.box)->y(), boxRight - boxLeft, (*r.box)->height());
    }
    caption(Frame3, "Label19", tr("BPM:"), 0, 9525, 375);
    txtBPM = textBox(Frame3, "txtBPM", 480, 9480, 1095);
    caption(Frame3, "Label20", tr("Initial Key:"), 1920, 9525, 855);
    cmbKey = new QComboBox(Frame3);
    cmbKey->setObjectName(QStringLiteral("cmbKey"));
    cmbKey->setEditable(true);
    cmbKey->setInsertPolicy(QComboBox::NoInsert);
    cmbKey->lineEdit()->setMaxLength(INT_MAX);
    cmbKey->setGeometry(twips(2880, 9480, 1455, 300));
    // No plain major keys in the list; they can be typed.
    for (const char *note : {"A", "B", "C", "D", "E", "F", "G"})
        for (const char *kind : {" (minor)", " flat", " flat (minor)", " sharp", " sharp (minor)"})
            cmbKey->addItem(QLatin1String(note) + QLatin1String(kind));
    // Follows 7 notes with 5 kinds each, so it is entry 35, counted from 0, of 36.
    cmbKey->addItem(QStringLiteral("Off key"));
    caption(Frame3, "Label36", tr("Disc:"), 4680, 9510, 375);
    txtDiscNumber = textBox(Frame3, "txtDiscNumber", 5160, 9480, 495);
    txtDiscNumber->setAlignment(Qt::AlignCenter);
    caption(Frame3, "Label37", tr("of"), 5745, 9525, 255);
    txtDiscsTotal = textBox(Frame3, "txtDiscsTotal", 6000, 9480, 495);
    txtDiscsTotal->setAlignment(Qt::AlignCenter);
    // The bottom row, left to right, each caption as wide as its text.
    int x = 0;
    // The names stand in screen order, since each control is placed where the one before it ended:
    // 2 pixels after a caption, 300 twips after a field. Labels are fitted to their text before
    // their width is added. The lookup result is used unchecked, so a name here must belong to a
    // direct child of Frame3.
    for (const char *name : {"Label19", "txtBPM", "Label20", "cmbKey", "Label36", "txtDiscNumber", "Label37",
                             "txtDiscsTotal"}) {
        QWidget *w = Frame3->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (auto *label = qobject_cast<QLabel *>(w))
            label->resize(fm.horizontalAdvance(label->text()) + 4, label->height());
        w->move(x, w->y());
        x += w->width() + (qobject_cast<QLabel *>(w) ? 2 : twipsToPixels(300));
    }

    // The navigation of the two URL fields; the form keeps it hidden.
    countCommercialInfo = caption(Frame3, "countCommercialInfo", QStringLiteral("0/0"), 7815, 6180, 270, 135);
    prevCommercialInfo = navImage(Frame3, "prevCommercialInfo", 8145, 6120);
    nextCommercialInfo = navImage(Frame3, "nextCommercialInfo", 8355, 6120);
    delCommercialInfo = navImage(Frame3, "delCommercialInfo", 8565, 6120);
    countArtistURL = caption(Frame3, "countArtistURL", QStringLiteral("0/0"), 7530, 7260, 570, 135);
    prevArtistURL = navImage(Frame3, "prevArtistURL", 8115, 7200);
    nextArtistURL = navImage(Frame3, "nextArtistURL", 8325, 7200);
    delArtistURL = navImage(Frame3, "delArtistURL", 8535, 7200);
    for (QLabel *count : {countCommercialInfo, countArtistURL}) {
        QFont small = count->font();
        small.setPointSizeF(6);
        small.setBold(true);
        count->setFont(small);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (QWidget *w : {static_cast<QWidget *>(countCommercialInfo), static_cast<QWidget *>(prevCommercialInfo),
                       static_cast<QWidget *>(nextCommercialInfo), static_cast<QWidget *>(delCommercialInfo),
                       static_cast<QWidget *>(countArtistURL), static_cast<QWidget *>(prevArtistURL),
                       static_cast<QWidget *>(nextArtistURL), static_cast<QWidget *>(delArtistURL)})
        w->hide();

    VScroll1 = new QScrollBar(Qt::Vertical, p);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(twips(9000, 0, 255, 2655));
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(5);
    VScroll1->setRange(0, 29);

    // The controls below each row that ID3v2.2 lacks, moved with it.
    const char *const below[] = {
        "Label38", "txtPublisher", "Label28", "txtInternetRadioStationName", "Label29",
        "txtInternetRadioStationOwner", "Label30", "txtISRC", "Label16", "txtLanguages", "Label31",
        "txtCommercialInfo", "countCommercialInfo", "prevCommercialInfo", "nextCommercialInfo",
        "delCommercialInfo", "Label32", "txtCopyrightInfo", "Label21", "txtAudioURL", "Label33", "txtArtistURL",
        "countArtistURL", "prevArtistURL", "nextArtistURL", "delArtistURL", "Label34", "txtAudioSourceURL",
        "Label35", "txtInternetRadioStationURL", "Label22", "txtPaymentURL", "Label24", "txtPublisherURL",
        "Label23", "txtEncodedBy", "Label19", "txtBPM", "Label20", "cmbKey", "Label36", "txtDiscNumber", "Label37",
        "txtDiscsTotal"};
    // The lookup goes by object name among Frame3's direct children, and a name that matches
    // nothing would put a null pointer into the list. The order counts as well: the three lists
    // below are cut from this one by position.
    for (const char *name : below)
        m_shiftOwner << Frame3->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    // Each list is the tail of the first one that begins below its row. Entries 0 to 3 are the
    // publisher and station name rows, so mid(4) starts at the station owner and mid(6) at ISRC.
    // The last 12 entries start at Label24, just below the payment row. A control added to the
    // names above shifts these offsets.
    m_shiftNameStation = m_shiftOwner.mid(4);
    m_shiftOwnerStation = m_shiftOwner.mid(6);
    m_shiftPayment = m_shiftOwner.mid(m_shiftOwner.size() - 12);

    // Qt sends a wheel event to the widget under the pointer, so each descendant of Frame3 needs
    // the filter, not just the frame. The list that cmbKey drops down is added by hand together
    // with its viewport, the widget that gets the wheel inside a scroll area.
    m_wheelTargets << Frame3 << VScroll1;
    for (QWidget *w : Frame3->findChildren<QWidget *>())
        m_wheelTargets << w;
    m_wheelTargets << cmbKey->view() << cmbKey->view()->viewport();
}

void frmMain::buildPicturePanel(QWidget *p)
{
    QLabel *imageType = caption(p, "LabelImageType", tr("Image Type:"), 0, 30, 1000);
    cmbImageType = new QComboBox(p);
    cmbImageType->setObjectName(QStringLiteral("cmbImageType"));
    cmbImageType->addItems({tr("BMP"), tr("GIF"), tr("JPEG"), tr("PNG")});
    cmbImageType->setGeometry(twips(1080, 0, 1500, 315));
    QLabel *pictureType = caption(p, "LabelPictureType", tr("Picture Type:"), 0, 450, 1000);
    cmbPictureType = new QComboBox(p);
    cmbPictureType->setObjectName(QStringLiteral("cmbPictureType"));
    cmbPictureType->addItems(PictureTypeNames());
    cmbPictureType->setGeometry(twips(1080, 420, 2500, 315));
    // The captions as wide as the font needs; the lists follow them.
    const int column = qMax(imageType->fontMetrics().horizontalAdvance(imageType->text()),
                            pictureType->fontMetrics().horizontalAdvance(pictureType->text())) + 4;
    // Nothing moves while both captions fit their design width. Otherwise both labels grow to the
    // wider text and both lists move right by the same amount, which keeps them aligned.
    if (column > imageType->width()) {
        const int shift = column - imageType->width();
        for (QLabel *l : {imageType, pictureType})
            l->resize(column, l->height());
        for (QComboBox *c : {cmbImageType, cmbPictureType})
            c->move(c->x() + shift, c->y());
    }
    cmdLoadImage = new QPushButton(tr("Load"), p);
    cmdLoadImage->setObjectName(QStringLiteral("cmdLoadImage"));
    cmdLoadImage->setGeometry(twips(0, 900, 900, 375));
    cmdPaste = new QPushButton(tr("Paste"), p);
    cmdPaste->setObjectName(QStringLiteral("cmdPaste"));
    cmdPaste->setGeometry(twips(990, 900, 900, 375));
    cmdCopy = new QPushButton(tr("Copy"), p);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdCopy->setGeometry(twips(1980, 900, 900, 375));
    countArt = caption(p, "countArt", QStringLiteral("0/0"), 0, 1440, 570);
    prevArt = navImage(p, "prevArt", 660, 1410);
    nextArt = navImage(p, "nextArt", 870, 1410);
    delArt = navImage(p, "delArt", 1080, 1410);
}

void frmMain::buildCoverPanels()
{
    Pcover = new QFrame(this);
    Pcover->setObjectName(QStringLiteral("Pcover"));
    static_cast<QFrame *>(Pcover)->setFrameShape(QFrame::StyledPanel);
    // Pcover and PanelCover share this rectangle, which lies within the area of Frame1. Pcover
    // comes into view when Form_Load hides Frame1; PanelCover starts hidden.
    Pcover->setGeometry(twips(2670, 5010, 4650, 3825));
    imgCoverPic = new QLabel(Pcover);
    imgCoverPic->setObjectName(QStringLiteral("imgCoverPic"));
    imgCoverPic->setGeometry(twips(1425, 240, 1800, 1800));
    {
        const int side = imgCoverPic->width();
        QPixmap disc(side, side);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        // The radius stops 2 pixels short of the pixmap's edge, which leaves room for the smoothed
        // rim.
        ImageList::paintDisc(painter, QPointF(side / 2.0, side / 2.0), side / 2.0 - 2, palette().color(QPalette::Window));
        imgCoverPic->setPixmap(disc);
    }
    Label39 = caption(Pcover, "Label39", tr("Select a track - not all tracks will return the album cover."), 120, 2220,
                      4410, 480);
    Label39->setAlignment(Qt::AlignCenter);
    Label39->setWordWrap(true);
    cmdGetit = new QPushButton(tr("Get Album Cover"), Pcover);
    cmdGetit->setObjectName(QStringLiteral("cmdGetit"));
    cmdGetit->setGeometry(twips(1200, 2880, 2250, 480));
    cmdGetit->setAutoDefault(false);
    cmdGetit->hide();

    // A raised panel that lies over the tag panel when shown.
    auto *coverPanel = new QFrame(this);
    coverPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    coverPanel->setLineWidth(2);
    PanelCover = coverPanel;
    PanelCover->setObjectName(QStringLiteral("PanelCover"));
    PanelCover->setGeometry(twips(2670, 5010, 4650, 3825));
    PanelCover->setAutoFillBackground(true);
    QLabel *label18 = caption(PanelCover, "Label18", tr("Album Cover"), 120, 45, 4410, 240);
    label18->setAlignment(Qt::AlignCenter);
    QFont bold = label18->font();
    bold.setBold(true);
    label18->setFont(bold);
    picArt = new QFrame(PanelCover);
    picArt->setObjectName(QStringLiteral("picArt"));
    static_cast<QFrame *>(picArt)->setFrameShape(QFrame::Box);
    picArt->setGeometry(twips(990, 300, 2670, 2670));
    picArt->setAutoFillBackground(true);
    picArt->installEventFilter(this);
    imgArt = new QLabel(picArt);
    imgArt->setObjectName(QStringLiteral("imgArt"));
    imgArt->setScaledContents(true);
    imgArt->setGeometry(picArt->contentsRect());
    // imgArt and lblBrowse both fill picArt, with lblBrowse on top because it was created later. A
    // release goes to whichever widget is uppermost at that spot, hence the filter on all three
    // and the shared branch in eventFilter.
    imgArt->installEventFilter(this);
    lblBrowse = new QLabel(picArt);
    lblBrowse->setObjectName(QStringLiteral("lblBrowse"));
    lblBrowse->setGeometry(picArt->contentsRect());
    lblBrowse->setAttribute(Qt::WA_TranslucentBackground);
    lblBrowse->setText(tr("Click here to browse..."));
    lblBrowse->setAlignment(Qt::AlignCenter);
    lblBrowse->setWordWrap(true);
    lblBrowse->installEventFilter(this);
    cmdSaveImage = new QPushButton(tr("Save Cover"), PanelCover);
    cmdSaveImage->setObjectName(QStringLiteral("cmdSaveImage"));
    cmdSaveImage->setGeometry(twips(600, 3150, 1500, 450));
    cmdClose = new QPushButton(tr("Close"), PanelCover);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(twips(2550, 3150, 1500, 450));
    PanelCover->hide();
    Picy = new PictureViewer(this);
    Picy->setObjectName(QStringLiteral("Picy"));
    Picy->hide();

    mnuArt = new QMenu(tr("ArtMenu"), this);
    mnuArt->setObjectName(QStringLiteral("mnuArt"));
    mnuArtItem[0] = mnuArt->addAction(tr("Copy Picture"));
    mnuArtItem[1] = mnuArt->addAction(tr("Paste Picture"));
}

void frmMain::connectSignals()
{
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    // Goes through close(), so closeEvent and with it Form_Unload run just as for the title bar's
    // button.
    connect(cmdDone, &QPushButton::clicked, this, &QWidget::close);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command6, &QPushButton::clicked, this, &frmMain::Command6_Click);
    connect(cmdGetit, &QPushButton::clicked, this, &frmMain::cmdGetit_Click);
    connect(cmdCopyID3, &QPushButton::clicked, this, &frmMain::cmdCopyID3_Click);
    connect(cmdPasteID3, &QPushButton::clicked, this, &frmMain::cmdPasteID3_Click);
    connect(cmdLoadImage, &QPushButton::clicked, this, &frmMain::cmdLoadImage_Click);
    connect(cmdPaste, &QPushButton::clicked, this, &frmMain::cmdPaste_Click);
    connect(cmdCopy, &QPushButton::clicked, this, &frmMain::cmdCopy_Click);
    connect(cmdSaveImage, &QPushButton::clicked, this, &frmMain::cmdSaveImage_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmMain::cmdClose_Click);
    // i is captured by value, because the loop variable is gone by the time an action is
    // triggered.
    for (int i = 0; i < 2; ++i)
        connect(mnuArtItem[size_t(i)], &QAction::triggered, this, [this, i] { mnuArtItem_Click(i); });

    // The header counts from 0 and ListView1_ColumnClick from 1. sectionClicked reports the
    // logical number, so a column the user has dragged elsewhere still gives its own number.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ListView1_ColumnClick(logical + 1); });
    // A click loads the row (again, when it is the selected one); moving with the
    // keyboard loads the row reached.
    connect(ListView1, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        // A nonzero m_noRowLoad silences this handler and the next, which lets code move the
        // current row, through selectRow for instance, without a load.
        if (i.isValid() && m_noRowLoad == 0)
            ListView1_ItemClick();
    });
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Pressing the mouse on a row changes the current row while the button is still
                // down, and the clicked handler above then loads it on release. Without the button
                // test a mouse click on a new row would load it twice.
                if (current.isValid() && m_noRowLoad == 0 && QApplication::mouseButtons() == Qt::NoButton)
                    ListView1_ItemClick();
            });

    // Tabs 0 to 2 are passed on as 1 to 3. The test drops the -1 that stands for no current tab.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab >= 0)
            TabStrip1_Click(tab + 1);
    });
    connect(VScroll1, &QScrollBar::valueChanged, this, &frmMain::PlaceAdvancedFrame);

    // textEdited is sent for the user's own edits and not for setText, so putting a value into the
    // field from code does not come back as a change of that value.
    connect(txtCommercialInfo, &QLineEdit::textEdited, this, [this] { UpdateMultiValueField(CommercialInfo); });
    connect(txtArtistURL, &QLineEdit::textEdited, this, [this] { UpdateMultiValueField(ArtistURL); });
    // activated is sent when the user picks an entry, even the one already shown, and not when
    // code sets the index.
    connect(cmbImageType, &QComboBox::activated, this, &frmMain::cmbImageType_Click);
    connect(cmbPictureType, &QComboBox::activated, this, &frmMain::cmbPictureType_Click);

    // These records copy the widget pointers, so they can be filled only once the widgets exist.
    // Assigning them after the connections does no harm: the lambdas above capture this and look
    // the members up when they run.
    Art = {picArt, tr("Album Art"), countArt, prevArt, nextArt, delArt, {}, 0, 0, false};
    CommercialInfo = {txtCommercialInfo, tr("Commercial Info URL"), countCommercialInfo, prevCommercialInfo,
                      nextCommercialInfo, delCommercialInfo, {}, 0, 0, false};
    ArtistURL = {txtArtistURL, tr("Artist URL"), countArtistURL, prevArtistURL, nextArtistURL, delArtistURL,
                 {}, 0, 0, false};
}

// --- load and unload -----------------------------------------------------------------

void frmMain::Form_Load()
{
    // In these two modes the window serves to pick a cover. Hiding Frame1 uncovers Pcover beneath
    // it, Command1 turns into the Close button, and the path box disappears, though it is still
    // filled below and written back on unload.
    if (G.CoverSearchMode == 1 || G.CoverSearchMode == 2) {
        Frame1->hide();
        cmdSaveImage->setText(tr("Select"));
        Text1->hide();
        Command1->setText(tr("Close"));
        cmdGetit->show();
    }
    // The stored geometry is applied before HookMainWindow, so the moves and resizes of loading
    // are not recorded as the user's. The timer starts last; its first tick needs the event loop
    // and so comes after the constructor has returned.
    loadPlacement();
    loadColumns();
    HookMainWindow();
    Text1->setText(startFolder());
    Timer1->start();
}

void frmMain::loadPlacement()
{
    // Takes the owner's screen, or the primary one without an owner. The 1024 by 768 area stands
    // in when Qt reports no screen, so the limits below still have something to work with.
    QScreen *screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int presentWidth = toTwips(width());
    const int presentHeight = toTwips(height());
    // Centred over the owner at the first opening.
    QPoint centre = parentWidget() ? parentWidget()->frameGeometry().center() : area.center();
    // The position is taken relative to the screen's corner, which is added back before move(). On
    // a screen starting at pixel 1920, a centre at 2880 and a width of 600 give 2880 - 300 - 1920
    // = 660.
    const int presentLeft = toTwips(centre.x() - width() / 2 - area.left());
    const int presentTop = toTwips(centre.y() - height() / 2 - area.top());

    const QSettings s = editorSettings();
    Placement &p = EditorPlacement;
    p.XSize = readWhole(s, QStringLiteral("Window/XSize"), presentWidth);
    p.YSize = readWhole(s, QStringLiteral("Window/YSize"), presentHeight);
    p.XPos = readWhole(s, QStringLiteral("Window/XPos"), presentLeft);
    p.YPos = readWhole(s, QStringLiteral("Window/YPos"), presentTop);
    p.State = readWhole(s, QStringLiteral("Window/State"), 0);

    const int screenW = toTwips(area.width()), screenH = toTwips(area.height());
    // The minimum is tested first: a smaller size is raised to it, and otherwise the size is cut
    // to the screen. On a screen narrower than the minimum, a stored width below the minimum
    // therefore still becomes the minimum.
    p.XSize = p.XSize < toTwips(MinWidthPx) ? toTwips(MinWidthPx) : qMin(p.XSize, screenW);
    p.YSize = p.YSize < toTwips(MinHeightPx) ? toTwips(MinHeightPx) : qMin(p.YSize, screenH);
    p.XPos = p.XPos < 0 ? 0 : qMin(p.XPos, screenW - presentWidth);
    p.YPos = p.YPos < 0 ? 0 : qMin(p.YPos, screenH - presentHeight);
    // Only 0 and 2 are accepted, and 2 opens the window maximised. Any other stored number falls
    // back to a normal window.
    if (p.State != 0 && p.State != 2)
        p.State = 0;

    const QSize size(twipsToPixels(p.XSize), twipsToPixels(p.YSize));
    if (size != this->size())
        resize(size);
    // Under Wayland a window cannot place itself.
    const QPoint pos(area.left() + twipsToPixels(p.XPos), area.top() + twipsToPixels(p.YPos));
    if (!onWayland() && pos != this->pos())
        move(pos);
    // Comes after resize and move, so that those set the normal geometry to which the window
    // returns when it is restored.
    if (p.State == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMain::loadColumns()
{
    const QSettings s = editorSettings();
    const int key = readWhole(s, QStringLiteral("Columns/SortKey"), 0);
    const int order = readWhole(s, QStringLiteral("Columns/SortOrder"), 0);
    // The sort column counts from 0, unlike the column numbers in the keys below. A number outside
    // 0 to 10 or an order other than 0 and 1 falls back to 0.
    ListView1->SortKey = key >= 0 && key < FileListModel::ColumnCount ? key : 0;
    ListView1->SortOrder = order == 0 || order == 1 ? order : 0;
    ShowSortIcons(ListView1);

    QHeaderView *h = ListView1->header();
    // ColumnPos/NN names the column shown at place NN, while Columns/NN is the width of column NN
    // itself. Places are filled from the left, and a column fetched from further right only shifts
    // those after place p, so finished places stay as they are. With 3, 1, 2 stored for three
    // columns, the first pass turns 1, 2, 3 into 3, 1, 2 and the next two find their columns in
    // place. A missing entry asks for column p at place p.
    for (int p = 1; p <= FileListModel::ColumnCount; ++p) {
        const QString k = twoDigits(p);
        const int column = readWhole(s, QStringLiteral("ColumnPos/") + k, p);
        if (column >= 1 && column <= FileListModel::ColumnCount)
            h->moveSection(h->visualIndex(column - 1), p - 1);
        bool ok = false;
        const double width = QLocale::c().toDouble(s.value(QStringLiteral("Columns/") + k).toString().trimmed(), &ok);
        // The upper limit keeps the converted width within int, and the finite test rejects "inf"
        // and "nan", which parse as numbers. A rejected width leaves the section as the list's
        // constructor set it.
        if (ok && std::isfinite(width) && width >= 0 && width < 1e7)
            h->resizeSection(p - 1, int(std::lround(width / platform::TwipsPerPixel)));
        // Also lifts a stored width of 0, so no column opens too narrow to grab. The division
        // rounds up: at 15 twips a pixel, 200 gives 214 / 15 = 14 pixels or 210 twips, where
        // rounding down would give 13 pixels, just 195.
        if (toTwips(h->sectionSize(p - 1)) < ColumnMinTwips)
            h->resizeSection(p - 1, (ColumnMinTwips + platform::TwipsPerPixel - 1) / platform::TwipsPerPixel);
    }
}

QString frmMain::startFolder()
{
    const QSettings s = editorSettings();
    QString folder = s.value(QStringLiteral("MP3s/Directory"), GetSpecialFolderPath(5)).toString();
    // A trailing separator after a name goes; the root stays the root.
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())))
        folder.chop(1);
    bool anyFile = false;
    if (!folder.isEmpty()) {
        // The iterator does not descend, so a folder that holds nothing but subfolders counts as
        // having no file, and the documents folder is used instead. The same goes for a folder
        // that no longer exists. Asking hasNext() once avoids listing a large folder.
        QDirIterator it(folder, QDir::Files);
        anyFile = it.hasNext();
    }
    return anyFile ? folder : GetSpecialFolderPath(5);
}

void frmMain::Form_Unload()
{
    // One closing can arrive here several times, from closeEvent, from done() and finally from the
    // destructor. The flag lets the first call do the work and makes the others return at once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    // Nothing read for the window is wanted any more.
    m_listRead.cancel();
    m_rowRead.cancel();
    m_pictureRead.cancel();
    QSettings s = editorSettings();
    const Placement &p = EditorPlacement;
    s.setValue(QStringLiteral("Window/XSize"), QString::number(p.XSize));
    s.setValue(QStringLiteral("Window/YSize"), QString::number(p.YSize));
    s.setValue(QStringLiteral("Window/XPos"), QString::number(p.XPos));
    s.setValue(QStringLiteral("Window/YPos"), QString::number(p.YPos));
    s.setValue(QStringLiteral("Window/State"), QString::number(p.State));
    s.setValue(QStringLiteral("Columns/SortKey"), QString::number(ListView1->SortKey));
    s.setValue(QStringLiteral("Columns/SortOrder"), QString::number(ListView1->SortOrder));
    const QHeaderView *h = ListView1->header();
    for (int i = 1; i <= FileListModel::ColumnCount; ++i) {
        // Writes the reverse of what loadColumns reads: if column 3 is shown first, visualIndex(2)
        // is 0, so ColumnPos/01 becomes 3, while its width goes to Columns/03. Each column has one
        // visual place, so the eleven ColumnPos keys are all rewritten without clashes.
        s.setValue(QStringLiteral("ColumnPos/") + twoDigits(h->visualIndex(i - 1) + 1), QString::number(i));
        s.setValue(QStringLiteral("Columns/") + twoDigits(i), QString::number(float(toTwips(h->sectionSize(i - 1)))));
    }
    s.setValue(QStringLiteral("MP3s/Directory"), Text1->text());
    UnhookMainWindow();
}

QString frmMain::GetSpecialFolderPath(int csidl)
{
    QStandardPaths::StandardLocation where;
    // The numbers select among Qt's standard locations. An unlisted number gives an empty path, as
    // can writableLocation when the system offers no such place, so callers have to allow for an
    // empty result.
    switch (csidl) {
    case 0: where = QStandardPaths::DesktopLocation; break;
    case 5: where = QStandardPaths::DocumentsLocation; break;
    case 13: where = QStandardPaths::MusicLocation; break;
    case 14: where = QStandardPaths::MoviesLocation; break;
    case 39: where = QStandardPaths::PicturesLocation; break;
    default: return {};
    }
    return QStandardPaths::writableLocation(where);
}

// --- the window's own events: minimum size, wheel, placement ---------------------------

void frmMain::HookMainWindow()
{
    for (QWidget *w : std::as_const(m_wheelTargets))
        w->installEventFilter(this);
    m_hooked = true;
}

void frmMain::UnhookMainWindow()
{
    for (QWidget *w : std::as_const(m_wheelTargets))
        w->removeEventFilter(this);
    m_hooked = false;
}

void frmMain::closeEvent(QCloseEvent *e)
{
    // Runs before the base class, whose closeEvent can end the dialog through reject() and so
    // reach done() as well.
    Form_Unload();
    QDialog::closeEvent(e);
}

void frmMain::done(int r)
{
    // accept() and reject() end in done() without a close event, so the settings have to be saved
    // on this route too.
    Form_Unload();
    QDialog::done(r);
}

void frmMain::moveEvent(QMoveEvent *e)
{
    QDialog::moveEvent(e);
    // Maximised, minimised and full-screen geometry is left out, so EditorPlacement keeps the last
    // normal placement and that is what gets stored. The visibility test leaves out moves made
    // while the window is not on screen.
    if (m_hooked && isVisible() && (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0) {
        EditorPlacement.XPos = toTwips(pos().x());
        EditorPlacement.YPos = toTwips(pos().y());
    }
}

void frmMain::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (m_hooked && isVisible() && (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0) {
        EditorPlacement.XSize = toTwips(width());
        EditorPlacement.YSize = toTwips(height());
        // Dragging the left or top edge changes the position together with the size, so both are
        // recorded.
        EditorPlacement.XPos = toTwips(pos().x());
        EditorPlacement.YPos = toTwips(pos().y());
    }
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_hooked && m_wheelTargets.contains(watched)) {
        // Over the Advanced fields the wheel moves the rows, one row a notch.
        if (!VScroll1->isHidden()) {
            // Fine-grained wheels and touchpads send parts of a notch, so the turns are added up
            // until they make 120. Three turns of -50 bring the rest to -150: one row down, and
            // -30 is kept for the next event. Setting the bar's value sends valueChanged, which
            // calls PlaceAdvancedFrame.
            m_wheelRest += static_cast<QWheelEvent *>(event)->angleDelta().y();
            while (m_wheelRest <= -120) {
                // The notch is used up even when the bar is at its end. Otherwise surplus turns
                // would pile up and have to be undone before the rows moved back.
                m_wheelRest += 120;
                if (VScroll1->value() < VScroll1->maximum())
                    VScroll1->setValue(VScroll1->value() + 1);
            }
            while (m_wheelRest >= 120) {
                m_wheelRest -= 120;
                if (VScroll1->value() > VScroll1->minimum())
                    VScroll1->setValue(VScroll1->value() - 1);
            }
        }
        // Consumes the event even when the bar is hidden, so a wheel turn over cmbKey does not
        // change its entry by accident.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *label = qobject_cast<QLabel *>(watched);
        if (label && (label == prevArt || label == nextArt || label == delArt || label == prevCommercialInfo
                      || label == nextCommercialInfo || label == delCommercialInfo || label == prevArtistURL
                      || label == nextArtistURL || label == delArtistURL)) {
            // Handles the release here and stops it, so the label does not pass it up to its
            // parent widget as well.
            navImageReleased(label, me);
            return true;
        }
        if (watched == picArt || watched == imgArt || watched == lblBrowse) {
            // Passes the widget that was hit, because the event's position is relative to that
            // widget and not to picArt in each case.
            ArtBox_MouseUp(static_cast<QWidget *>(watched), me);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
