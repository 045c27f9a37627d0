/*
 * Builds the main window and joins its parts together. The constructor makes the players and
 * burners first, then the controls and menus, then the queue and the output formats that take some
 * of those widgets over, and connects them last. Places are written in twips and turned into
 * pixels by px and tw. Commands go from buttons and menus to the queue, the formats or the
 * window's own slots, and the queue answers through callbacks. A close by the user passes
 * mayCloseDuringBatch before the state is saved.
 */
#include "main/frmDialog.h"
#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "deckplayer/DeckPlayer.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "main/frmAbout.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/StartupFonts.h"
#include "queue/ConversionQueue.h"
#include "queue/frmSetDir.h"
#include "soundplayer/CompletionSound.h"
#include "widgets/FillBar.h"
#include "widgets/KnobTrack.h"
#include "widgets/PictureButton.h"
#include "widgets/ScopeSurface.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Keys of the queue: Delete removes the selected rows, Return and Enter play the row.
class QueueKeys : public QObject {
public:
    // Takes the two actions as callbacks, so the filter needs to know neither the queue nor the
    // window. The parent owns it and decides how long it lives.
    QueueKeys(QObject *parent, std::function<void()> remove, std::function<void()> play)
        : QObject(parent), m_remove(std::move(remove)), m_play(std::move(play))
    {
    }
    // Acts on key presses only. False passes the event on, so arrows, paging and other keys still
    // reach the list.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete)
            m_remove();
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_play();
        else
            return false;
        // Stops the handled keys here; otherwise the list would also react to them, for instance
        // by activating the row on Return.
        return true;
    }

private:
    std::function<void()> m_remove, m_play;
};
} // namespace

namespace {

// The window constructed last; null until the first one exists and again once that window is
// destroyed.
frmDialog *g_instance = nullptr;

// 15 twips make one pixel, rounded to the nearest: 1170 gives 78, and 400 (26.67) gives 27.
int px(double twips) { return qRound(twips / 15.0); }
// Each of the four values is rounded on its own: tw(4000, 2400, 2400, 400) is 160 by 27 pixels at
// 267, 160.
QRect tw(double l, double t, double w, double h) { return {px(l), px(t), px(w), px(h)}; }

const QColor Background(8, 31, 71);

// A strip painted as a background picture (button row, toggle bar, now-playing line).
class Strip : public QWidget {
public:
    Strip(QWidget *parent, QColor top, QColor bottom) : QWidget(parent), m_top(top), m_bottom(bottom)
    {
        // The strip is decoration, so mouse events pass through it instead of stopping at it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, m_top);
        g.setColorAt(1, m_bottom);
        p.fillRect(rect(), g);
        // A faint light line on top and a dark one at the bottom give the strip a raised edge.
        p.setPen(QColor(255, 255, 255, 40));
        p.drawLine(0, 0, width(), 0);
        p.setPen(QColor(0, 0, 0, 90));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    QColor m_top, m_bottom;
};

// The play counter: a small LCD face behind lblTime.
class Counter : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Drawn one pixel inside the widget, so the smoothed border is not cut off at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(10, 24, 40));
        g.setColorAt(1, QColor(24, 50, 70));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(96, 170, 255), 1));
        p.drawPath(path);
    }
};

void drawLogo(QPainter &p, QSize size)
{
    p.setRenderHint(QPainter::Antialiasing);
    QFont f("Arial");
    f.setBold(true);
    f.setItalic(true);
    // All the main measures follow the height, so the logo scales with its label: at 46 pixels
    // high the letters get 25 pixels.
    f.setPixelSize(int(size.height() * 0.55));
    p.setFont(f);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(200, 225, 255));
    g.setColorAt(1, QColor(96, 170, 255));
    QPainterPath text;
    // The text is added as a path so that the gradient can fill the letters. The second number is
    // the baseline, not the top.
    text.addText(4, size.height() * 0.68, f, QStringLiteral("Wavelorn"));
    p.fillPath(text, g);
    p.setPen(QPen(QColor(96, 170, 255, 160), 1.5));
    // Three nested arcs like sound leaving a speaker. Their squares are 0.7, 0.5 and 0.3 of the
    // height, centred at half height, and share a right edge 0.2 of the height in from the side.
    // Angles are in sixteenths of a degree, so each arc runs from -60 to +60 degrees around the
    // rightmost point.
    for (int i = 0; i < 3; ++i)
        p.drawArc(QRectF(size.width() - size.height() * (0.9 - i * 0.2), size.height() * (0.15 + i * 0.1),
                         size.height() * (0.7 - i * 0.2), size.height() * (0.7 - i * 0.2)),
                  -60 * 16, 120 * 16);
}

QPixmap defaultCover(QSize size)
{
    QPixmap pm(size);
    pm.fill(QColor(12, 34, 76));
    QPainter p(&pm);
    ImageList::paintDisc(p, QPointF(size.width() / 2.0, size.height() / 2.0),
                         qMin(size.width(), size.height()) * 0.4, QColor(12, 34, 76));
    p.setPen(QColor(96, 170, 255));
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    return pm;
}

// A label's colour and weight by its palette and font, not a style sheet: each label
// with a sheet of its own is styled apart, which the window's start pays for.
void tint(QLabel *l, const QColor &colour, bool bold = false)
{
    // Edits a copy of the label's palette, so its other colours stay as they are. A colour set by
    // a style sheet wins over this one.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
}

// Makes a label at a fixed place, owned by parent, in the window's pale text colour. Callers that
// want another colour call tint or set a sheet afterwards.
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(align);
    tint(l, QColor(0xdf, 0xe8, 0xf7));
    return l;
}

} // namespace

// Can be null, so callers such as the about window and the protected-files notice test the result
// before using it.
frmDialog *frmDialog::instance() { return g_instance; }

frmDialog::frmDialog(QWidget *parent) : QMainWindow(parent)
{
    // Set first, so code called from the rest of the constructor can already find the window,
    // although most of its members are not built yet.
    g_instance = this;
    setObjectName("frmDialog");
    setWindowTitle(QStringLiteral("Wavelorn"));
    // The buttons in wireActions show their menus through this function, so the way of showing can
    // be exchanged in one place. exec returns only after the menu has closed.
    popUp = [](QMenu *m) { m->exec(QCursor::pos()); };

    Amp3dj1 = new DeckPlayer(this);
    AudioBurner1 = new AudioBurner(this);
    DataBurner1 = new DataBurner(this);
    MMControl = new CompletionSound(this);
    createRecorder();

    // The faces and the logo the last start drew.
    ImageList::useKept(platform::joinPath(platform::appPath(), QStringLiteral("Faces.dat")));
    // The first text is drawn below: the font configuration read aside is ready by now.
    platform::fontConfigRead(std::chrono::seconds(2));
    // The order matters further down: buildControls makes lstvQueue and PanelOutput, and
    // buildMenus makes mnuCreateCDOf and styles the menu bar. The queue and the formats take these
    // as they stand.
    buildControls();
    buildBurnControls();
    buildMenus();

    queue = new ConversionQueue(lstvQueue, Amp3dj1, this);
    queue->setDialogParent(this);
    // What the queue needs done in the window goes through these callbacks. They are set before
    // wireActions connects any command to the queue.
    queue->onUpdateID = [this] { UpdateID(); };
    queue->onPlay = [this] { btnPlay_Click(); };
    queue->onClearID = [this] { ClearID(); };
    queue->onClearCurrent = [this] { ClearCurrent(); };
    queue->onLyricsOff = [this] {
        WMALyrics.clear();
        int off = 0;
        LyricsOnOff(off);
    };
    formats = new OutputFormats(this, nullptr, this, PanelOutput);
    formats->setCreateCDAction(mnuCreateCDOf);
    // Copies the sheet of the menu bar, which buildMenus has set by now, so that this menu looks
    // like the others.
    formats->mnuFormats()->setStyleSheet(menuBar()->styleSheet());
    connect(formats, &OutputFormats::refreshTrackInfo, this, &frmDialog::UpdateID);
    // A static hook that holds this window's pointer, so the destructor has to take it away again.
    // The text goes to viewEvent, a label that buildControls creates hidden.
    frmSetDir::onOutputTo = [this](const QString &t) { viewEvent->setText(t); };
    // Worked out at each call, so it follows later changes of the format: true only while format
    // number 0 is ticked and its APE box exists and is checked.
    queue->isAPE = [this] { return formats->tickedFormatNumber() == 0 && formats->chAPE && formats->chAPE->isChecked(); };
    // The formats may have no area to show. If there is one, it is stretched over the whole of
    // PanelOutput.
    if (QWidget *area = formats->outputArea()) {
        area->setGeometry(PanelOutput->rect());
        area->show();
    }
    // The connections are made by pointer, so the widgets, menus, queue and formats used there
    // must all exist before this call.
    wireActions();
    wireWeb();
    wireBurn();
    createBatch();
    buildSearch();
    createTrackInfo();
    createLyrics();
    createTagCarry();
    createPlayer();
    createRipping();

    // Prepared here but not started by these lines. The first tick stops the timer, so
    // flgInitDelayDone is raised once, two seconds after the start.
    tmrInitDelay = new QTimer(this);
    tmrInitDelay->setInterval(2000);
    connect(tmrInitDelay, &QTimer::timeout, this, [this] {
        tmrInitDelay->stop();
        flgInitDelayDone = 1;
    });
    // Once started it ticks every ten seconds until it is stopped, unlike the delay timer above.
    tmrUpdates = new QTimer(this);
    tmrUpdates->setInterval(10000);
    connect(tmrUpdates, &QTimer::timeout, this, &frmDialog::tmrUpdates_Timer);

    // The limits include a window frame, which Qt's minimum size does not count, so the frame is
    // taken off while still in twips. The menu bar's height is already in pixels and is added
    // after the conversion.
    setMinimumSize(px(MainLayout::MinWidth - MainLayout::FrameWidth),
                   px(MainLayout::MinHeight - MainLayout::FrameHeight) + menuBar()->sizeHint().height());
    // Comes last because a new size leads through resizeEvent to Form_Resize, which expects the
    // controls to be there. In pixels this is 792 by 548.
    setOuterSizeTwips(11880, 8220);
}

frmDialog::~frmDialog()
{
    // Only the window still registered clears the pointer and the hook. If a later window has
    // taken both over, destroying the older one must not cut it off.
    if (g_instance == this) {
        g_instance = nullptr;
        frmSetDir::onOutputTo = {};
    }
}

// Made at the first call, then reused and owned by this window. The dialog therefore keeps the
// look that setSplash last gave it until it is told otherwise.
frmAbout *frmDialog::about()
{
    if (!m_about)
        m_about = new frmAbout(this);
    return m_about;
}

// Draws the picture at the button's present size, so the button needs its geometry first. A null
// button is passed over.
void frmDialog::setPicture(PictureButton *b, int index)
{
    if (b)
        b->setPicture(ImageList::picture(index, b->size()));
}

namespace {
PictureButton *pictureButton(QWidget *parent, const QRect &geometry, int normal, int pressed, const QString &tip)
{
    auto *b = new PictureButton(parent);
    b->setGeometry(geometry);
    // The pressed picture goes in as a function, so this call does not draw it and the start is
    // spared that work. The size is captured by value because the geometry reference may be gone
    // when the function runs.
    b->setPictures(ImageList::picture(normal, geometry.size()),
                   [pressed, size = geometry.size()] { return ImageList::picture(pressed, size); });
    b->setToolTip(tip);
    return b;
}
} // namespace

void frmDialog::buildControls()
{
    central = new QWidget(this);
    central->setObjectName("central");
    // Lets the plain widget paint its palette colour as background. A style sheet here would
    // instead be passed down to all the children.
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, Background);
    pal.setColor(QPalette::WindowText, QColor(223, 232, 247));
    central->setPalette(pal);
    setCentralWidget(central);
    buildTopRow();
    buildToggleBar();

    lstvQueue = new QTreeWidget(central);
    lstvQueue->setObjectName("lstvQueue");
    lstvQueue->setColumnCount(4);
    lstvQueue->setHeaderLabels({QString(), tr("Title"), tr("Folders \\ File Type"), tr("File Size")});
    lstvQueue->setColumnHidden(0, true);
    lstvQueue->setRootIsDecorated(false);
    // Lets the tree measure one row instead of each of them, which matters with a long queue.
    lstvQueue->setUniformRowHeights(true);
    lstvQueue->setAlternatingRowColors(true);
    lstvQueue->setSelectionMode(QAbstractItemView::SingleSelection);
    lstvQueue->header()->setStretchLastSection(false);
    lstvQueue->setColumnWidth(2, px(4200));
    lstvQueue->setColumnWidth(3, px(1300));
    // Hidden again once the sizes are set, or the header keeps room for it.
    lstvQueue->setColumnHidden(0, false);
    lstvQueue->setColumnHidden(0, true);
    lstvQueue->setStyleSheet(
        "QTreeWidget { background: #0a2250; alternate-background-color: #0d2a5e; color: #e6eefc;"
        " border: 1px solid #3d5f99; selection-background-color: #2f6bc4; }"
        "QHeaderView { background: #1a3566; }"
        "QHeaderView::section { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3a5f9c, stop:1 #1a3566);"
        " color: white; border: 0px; border-right: 1px solid #0a1a3c; padding: 2px 6px; }");
    // Fills the space between the toggle bar, which ends at 885 + 285 = 1170, and PanelBottom,
    // which begins at 1170 + 3135 = 4305.
    lstvQueue->setGeometry(tw(0, 1170, 11925, 3135));

    PanelLyrics = new QFrame(central);
    PanelLyrics->setObjectName("PanelLyrics");
    PanelLyrics->setStyleSheet("#PanelLyrics { background: #0c2a5c; border: 1px solid #4a74b8; border-radius: 4px; }");
    PanelLyrics->setGeometry(tw(5550, 1185, 6360, 3090));
    lblarr[19] = label(PanelLyrics, tr("Lyrics"), tw(3075, 60, 1200, 240));
    btnBold[0] = pictureButton(PanelLyrics, tw(4800, 45, 300, 270), 54, 53, tr(" Bold "));
    btnBold[1] = pictureButton(PanelLyrics, tw(5160, 45, 300, 270), 61, 62, tr(" Auto Scroll "));
    txtLyrics = new QTextEdit(PanelLyrics);
    txtLyrics->setGeometry(tw(120, 345, 6135, 2640));
    txtLyrics->setStyleSheet("QTextEdit { background: #081c40; color: #e6eefc; border: 1px solid #3d5f99; }");
    // The panel lies over the right part of the queue list and, being created after it, covers the
    // list when shown. It starts hidden so that the whole list can be seen.
    PanelLyrics->hide();

    buildBottom();

    viewEvent = new QLabel(central);
    viewEvent->setObjectName("viewEvent");
    viewEvent->hide();
    lblReadingDisk = label(central, tr("Reading Disk"), tw(4000, 2400, 2400, 400), Qt::AlignCenter);
    lblReadingDisk->setStyleSheet("color: white; background: #1e3a6e; border: 1px solid #6f8fc8;");
    lblReadingDisk->hide();
}

void frmDialog::buildTopRow()
{
    // The strip is created before its buttons, because widgets with the same parent stack in order
    // of creation and the later ones lie on top.
    imgTop = new Strip(central, QColor(28, 60, 116), QColor(10, 30, 70));
    imgTop->setGeometry(tw(0, 0, 14880, 870));
    // One row per button: the member pointer to fill, the left edge in twips, the picture numbers
    // for the normal and pressed states, and the tip.
    struct Top {
        PictureButton **slot;
        int x, normal, pressed;
        const char *tip;
    };
    const Top tops[] = {
        {&BtnOpen, 30, 2, 3, " Select files into conversion queue "},
        {&BtnDir, 1125, 1, 4, " Set directory for converted files "},
        {&BtnCD, 2205, 5, 6, " CD Veviv Ozezado "},
        {&btnID3, 3300, 7, 8, " Add and edit album info held in files "},
        {&btnLyrics, 4395, 9, 10, " Lyrics "},
        {&btnAudioEditor, 5490, 11, 12, " Edit audio files "},
        {&btnCoverEditor, 6570, 13, 14, " Edit album cover images "},
        {&cmdBurnCD, 7680, 37, 38, " Burn CD "},
        {&btnWizard, 8760, 15, 16, " Quick Guide "},
        {&BtnSetup, 9825, 17, 18, " Setup "},
        {&BtnHelp, 10890, 19, 20, " Help "},
    };
    // Writes each new button through its slot. The first one, at 30, is a pixel wider than the
    // rest: 1005 twips are 67 pixels, 990 are 66.
    for (const Top &t : tops)
        *t.slot = pictureButton(central, tw(t.x, 0, t.x == 30 ? 1005 : 990, 870), t.normal, t.pressed, tr(t.tip));
    // Left edges of the ten separators between the eleven buttons. The eighth line begins a little
    // higher than the others.
    const int lines[] = {1065, 2160, 3240, 4335, 5430, 6525, 7590, 8730, 9780, 10845};
    for (int i = 0; i < 10; ++i) {
        auto *line = new QFrame(central);
        const int top = i == 7 ? 75 : 105;
        // The width is one real pixel, not a converted measure, so the line stays thin whatever px
        // does.
        line->setGeometry(px(lines[i]), px(top), 1, px(660));
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        line->setPalette(pal);
        LineMenu[i] = line;
    }
    SivrantLogo = new QLabel(central);
    SivrantLogo->setGeometry(tw(12135, 90, 2370, 690));
    SivrantLogo->setPixmap(ImageList::keptPicture(QStringLiteral("logo"), SivrantLogo->size(), drawLogo));
}

void frmDialog::buildToggleBar()
{
    imgMainInfo = new Strip(central, QColor(44, 76, 130), QColor(18, 40, 84));
    imgMainInfo->setGeometry(tw(0, 885, 13800, 285));
    // Built like the table of the top row: the loop fills the member behind slot.
    struct Toggle {
        PictureButton **slot;
        int x, normal, pressed;
        const char *tip;
    };
    const Toggle toggles[] = {
        {&btnClearPlayList, 600, 32, 33, " Clear queue "},
        {&btnRemove, 1470, 32, 33, " Remove selected song "},
        {&cmdBatchConvert, 2565, 34, 33, " Convert every song in the queue "},
        {&cmdContinuousPlay, 4275, 32, 33, " Continuous play "},
        {&cmdEQ, 5955, 45, 46, " Equalizer "},
        {&cmdSpeedPitch, 6735, 47, 48, " Speed / Pitch "},
        {&cmdAutoFade, 8295, 32, 33, " Auto mix into the next song "},
        {&cmdLyrics, 9525, 34, 33, " Lyrics on / off "},
        {&btnLast40, 10725, 32, 33, " Last 100 songs played "},
    };
    for (const Toggle &t : toggles)
        *t.slot = pictureButton(central, tw(t.x, 900, 345, 240), t.normal, t.pressed, tr(t.tip));
    // Ten captions for nine buttons: "Queue" is a heading without a button, so caption i + 1
    // belongs to toggle i. A change to one list needs the same change in the others.
    const char *captions[] = {"Queue", "Clear", "Remove", "Batch Convert", "Continuous Play", "EQ",
                              "Speed / Pitch", "Auto Mix", "Lyrics Off", "Last 100"};
    const int xs[] = {45, 1005, 1875, 2985, 4695, 6360, 7155, 8715, 9930, 11145};
    // lblarr(7..16) in bar order: "Lyrics Off" is lblarr(15).
    for (int i = 0; i < 10; ++i) {
        QLabel *l = label(central, tr(captions[i]), tw(xs[i], 930, i == 0 ? 540 : 1300, 195));
        QFont f = l->font();
        f.setPixelSize(10);
        l->setFont(f);
        // Shrinks the label to its text, after the font is set because the size depends on it. At
        // the full 1300 twips "Clear" would reach from 1005 to 2305 and lie over the Remove button
        // at 1470, taking its clicks.
        l->adjustSize();
        lblarr[7 + i] = l;
    }
    btnFavs = pictureButton(central, tw(11910, 900, 345, 240), 32, 33, tr(" Favourites "));
    lblarr[20] = label(central, tr("Favourites"), tw(12315, 930, 915, 195));
    QFont f = lblarr[20]->font();
    f.setPixelSize(10);
    lblarr[20]->setFont(f);
}

void frmDialog::buildBottom()
{
    PanelBottom = new QWidget(central);
    PanelBottom->setObjectName("PanelBottom");
    // The children made below count their places from this panel, so a top of 0 here is 4305 in
    // central.
    PanelBottom->setGeometry(tw(0, 4305, 12075, 3975));

    PanelOutput = new QWidget(PanelBottom);
    PanelOutput->setObjectName("PanelOutput");
    PanelOutput->setGeometry(tw(0, 0, 6600, 2280));

    // Selected-file information: stretched field backgrounds with the texts over them.
    const char *fields[] = {"Title", "Album", "Artist", "Genre", "Comment"};
    // Row i of these arrays together describes one field: its caption, top, background label and
    // text label. They must keep the same order and length.
    const int ys[] = {360, 735, 1110, 1500, 1890};
    QLabel **backs[] = {&imgTitle, &imgAlbum, &imgArtist, &imgGenre, &imgComment};
    QLabel **texts[] = {&lblCurrentTitle, &lblCurrentAlbum, &lblCurrentArtist, &lblGenre, &lblComment};
    auto *header = label(PanelBottom, tr("Selected file"), tw(6645, 60, 2880, 260));
    tint(header, QColor(0x9f, 0xc4, 0xff), true);
    for (int i = 0; i < 5; ++i) {
        QLabel *back = label(PanelBottom, QStringLiteral("  ") + tr(fields[i]), tw(6645, ys[i], i == 0 ? 2880 : 2865, 300));
        back->setStyleSheet("color: #9fc4ff; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #173a75,"
                            " stop:1 #0c2656); border: 1px solid #35609f; border-radius: 4px;");
        QFont f = back->font();
        f.setPixelSize(10);
        back->setFont(f);
        *backs[i] = back;
        // The value has a label of its own over the background. It starts 885 twips in from the
        // left (7530 - 6645), which leaves that room for the caption.
        QLabel *text = label(PanelBottom, QString(), tw(7530, ys[i] + 45, 1920, 195), Qt::AlignCenter);
        tint(text, Qt::white);
        *texts[i] = text;
    }

    PanelCover = new QFrame(PanelBottom);
    PanelCover->setObjectName("PanelCover");
    PanelCover->setGeometry(tw(9585, 0, 2280, 2280));
    imgAlbumCover = new QLabel(PanelCover);
    imgAlbumCover->setGeometry(PanelCover->rect());
    imgAlbumCover->setPixmap(defaultCover(imgAlbumCover->size()));
    // Placed in pixels from the panel's bottom: 2280 twips are 152 pixels, so the 20-pixel button
    // sits at 130 and leaves 2 below. The next button starts at 24, 2 pixels after this one ends.
    btnOfficialWebsite = pictureButton(PanelCover, QRect(2, PanelCover->height() - 22, 20, 20), 21, 22,
                                       tr(" Find Official Website of Artist "));
    btnEditID3 = pictureButton(PanelCover, QRect(24, PanelCover->height() - 22, 20, 20), 9, 10, tr(" Search Lyrics "));

    imgPathInfo = new Strip(PanelBottom, QColor(36, 66, 120), QColor(14, 34, 74));
    imgPathInfo->setGeometry(tw(15, 2295, 12165, 450));
    lblNowPlaying = label(PanelBottom, tr("Now playing >"), tw(300, 2400, 3400, 255));
    tint(lblNowPlaying, QColor(0x9f, 0xc4, 0xff), true);
    // Created before lblPlayingInfo, so the text lies over the field and not behind it.
    ShapePlaying = new QFrame(PanelBottom);
    ShapePlaying->setGeometry(tw(3855, 2385, 7980, 285));
    ShapePlaying->setStyleSheet("background: #061633; border: 1px solid #4a74b8; border-radius: 3px;");
    lblPlayingInfo = label(PanelBottom, QString(), tw(4200, 2430, 7575, 195), Qt::AlignCenter);
    tint(lblPlayingInfo, QColor(0xae, 0xf0, 0xb4));

    PanelControls = new QWidget(PanelBottom);
    PanelControls->setObjectName("PanelControls");
    PanelControls->setGeometry(tw(330, 2835, 11250, 1095));
    btnStart = pictureButton(PanelControls, tw(0, 240, 1860, 510), 29, 30, tr(" Convert  "));
    btnStop = pictureButton(PanelControls, tw(1950, 255, 480, 480), 27, 28, tr(" Stop Convert "));
    label(PanelControls, tr("File"), tw(2550, 195, 600, 210));
    label(PanelControls, tr("Total"), tw(2550, 555, 600, 210));
    ProgressConvert = new FillBar(PanelControls);
    ProgressConvert->setObjectName("ProgressConvert");
    ProgressConvert->setGeometry(tw(3150, 225, 2805, 180));
    ProgressTotal = new FillBar(PanelControls);
    ProgressTotal->setObjectName("ProgressTotal");
    ProgressTotal->setGeometry(tw(3150, 585, 2805, 180));
    lblProgress = label(PanelControls, QString(), tw(3150, 780, 2805, 210), Qt::AlignCenter);
    // Shares its place with lblProgress, and neither has a background of its own, so text in both
    // at once would overprint. This one is hidden until it is needed.
    lblAborting = label(PanelControls, tr("Aborting..."), tw(3150, 780, 2805, 240), Qt::AlignCenter);
    lblAborting->setObjectName("lblAborting");
    tint(lblAborting, QColor(0xff, 0xb3, 0x47), true);
    lblAborting->hide();
    cmdConvert = new QPushButton(tr("Convert"), PanelControls);
    cmdConvert->setObjectName("cmdConvert");
    cmdConvert->hide();
    btnPlay = pictureButton(PanelControls, tw(6420, 210, 570, 570), 23, 24, tr(" Play "));
    btnPause = pictureButton(PanelControls, tw(7080, 270, 450, 450), 50, 51, tr(" Pause "));
    btnStopPlay = pictureButton(PanelControls, tw(7620, 270, 450, 450), 27, 28, tr(" Stop "));
    btnFade = pictureButton(PanelControls, tw(8400, 270, 450, 450), 63, 64, tr(" Begin Mix "));
    label(PanelControls, tr("Volume"), tw(9420, 195, 1500, 210));
    // The drawn knobs: each slides along its bar (its left edge 0..1500 and 0..3000).
    auto *volumeBar = new KnobTrack(PanelControls);
    volumeBar->setGeometry(tw(9420, 390, 1770, 285));
    PanelVolume = volumeBar;
    btnVolume = pictureButton(PanelVolume, tw(0, 0, 285, 285), 55, 56, tr(" Volume "));
    // The knob is a child of its bar, so its place counts from the bar's left end. It has to exist
    // before it is handed over.
    volumeBar->setKnob(btnVolume);

    // The bar is 3165 twips wide and the knob 165, which leaves the knob's left edge the range 0
    // to 3000.
    auto *positionBar = new KnobTrack(PanelBottom);
    positionBar->setGeometry(tw(7365, 2760, 3165, 165));
    PanelPlayPos = positionBar;
    btnSliderPos = pictureButton(PanelPlayPos, tw(0, 0, 165, 165), 35, 36, tr(" Position "));
    positionBar->setKnob(btnSliderPos);

    // Created before lblTime, whose transparent background then lets this face show through.
    imgCounter = new Counter(PanelBottom);
    // Wide enough for the length and the position ("03:25 / 01:02").
    imgCounter->setGeometry(tw(11640, 2985, 1755, 660));
    lblTime = label(PanelBottom, QStringLiteral("00:00"), tw(11790, 3210, 1635, 210), Qt::AlignCenter);
    lblTime->setStyleSheet("color: #7dffa0; background: transparent; font-family: monospace; font-weight: bold;"
                           " font-size: 11px;");

    // A child of central, not of PanelBottom, so its top of 4320 is 15 twips below the panel's top
    // at 4305. Created after PanelBottom, it covers the output settings when shown, as
    // PanelCDBurner below does, and so both start hidden.
    PanelScope = new QFrame(central);
    PanelScope->setGeometry(tw(45, 4320, 6525, 2280));
    PanelScope->setObjectName("PanelScope");
    PanelScope->setStyleSheet("#PanelScope { background: #020814; border: 1px solid #3d5f99; }");
    // Both surfaces lie on the same spot, so only one should be visible at a time; the first is
    // shown to begin with.
    for (int i = 0; i < 2; ++i) {
        BtnSpectrum[i] = new ScopeSurface(PanelScope); // the decks draw into its window
        BtnSpectrum[i]->setGeometry(tw(45, 45, 6420, 1890));
        QPalette sp = BtnSpectrum[i]->palette();
        sp.setColor(QPalette::Window, QColor(2, 8, 20));
        BtnSpectrum[i]->setPalette(sp);
        BtnSpectrum[i]->setVisible(i == 0);
    }
    buildScopeButtons();
    PanelScope->hide();

    PanelCDBurner = new QFrame(central);
    PanelCDBurner->setGeometry(tw(45, 4395, 6405, 2205));
    PanelCDBurner->setStyleSheet("QFrame { background: #0c2a5c; border: 1px solid #4a74b8; }");
    label(PanelCDBurner, tr("CD Drive"), tw(150, 90, 3000, 255));
    cboCDDrive = new QComboBox(PanelCDBurner);
    cboCDDrive->setGeometry(tw(150, 390, 4300, 330));
    PanelCDBurner->hide();

    // Placed from the left edge of ShapePlaying at 3855: 360 twips are 24 pixels, which leaves a
    // gap of 5 beside the 19-pixel button. The next button stands another 24 pixels to the left.
    cmdFavourites = pictureButton(PanelBottom, tw(3855 - 360, 2385, 285, 285), 25, 25, tr(" Add to Favourites "));
    cmdFavourites->hide();
    btnSelectNowPlaying = pictureButton(PanelBottom, tw(3855 - 720, 2385, 285, 285), 39, 40, tr(" Select now playing "));
}

void frmDialog::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Has to be set before the loop at the end of this method and before the constructor styles
    // the formats menu, since both read it back from the bar.
    bar->setStyleSheet("QMenuBar { background: #14305e; color: white; } QMenuBar::item:selected { background: #2f6bc4; }"
                       "QMenu { background: #14305e; color: white; border: 1px solid #4a74b8; }"
                       "QMenu::item:selected { background: #2f6bc4; } QMenu::item:disabled { color: #7f8fa8; }");
    mnuFile = bar->addMenu(tr("&File"));
    mnuFiles = mnuFile->addAction(tr("&Select files into conversion queue"));
    mnuLoadPlayList = mnuFile->addAction(tr("&Load files from a Play List"));
    mnuSavePlayList = mnuFile->addAction(tr("Save &Queue as Play List"));
    mnuOutputDirectory = mnuFile->addAction(tr("Set &directory for converted files"));
    mnuClearQueue = mnuFile->addAction(tr("&Clear conversion queue"));
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(tr("E&xit"));

    mnuCD = bar->addMenu(tr("&CD"));
    mnuExtractAudio = mnuCD->addAction(tr("&Extract Audio"));

    mnuTools = bar->addMenu(tr("&Tools"));
    mnuAudioEditor = mnuTools->addAction(tr("&Audio Editor"));
    mnuDoID3 = mnuTools->addAction(tr("Add or Edit MP2 / MP3 / WMA &Tags"));
    mnuMP3ID3V2 = mnuTools->addAction(tr("Add or Edit MP&3 Advanced Tags"));
    mnuMP2ID3V2 = mnuTools->addAction(tr("Add or Edit MP&2 Advanced Tags"));
    mnuLyricsEditor = mnuTools->addAction(tr("&Lyrics Editor"));
    mnuCoverEditor = mnuTools->addAction(tr("C&over Image Editor"));
    mnuCreateAudioCD = mnuTools->addAction(tr("Create Audio &CD"));
    // The constructor hands this action to the output formats, so it has to be created before
    // them.
    mnuCreateCDOf = mnuTools->addAction(tr("Create CD of"));
    mnuCreateCDAll = mnuTools->addAction(tr("Create CD of other &formats"));

    mnuHelp = bar->addMenu(tr("&Help"));
    mnuContenetsAndIndex = mnuHelp->addAction(tr("&Contents and Index"));
    mnuAbout = mnuHelp->addAction(tr("&About Wavelorn"));
    mnuCheckforUpdates = mnuHelp->addAction(tr("Check for &Updates"));
    mnuQuickGuide = mnuHelp->addAction(tr("&Wizard"));
    mnuOnline = mnuHelp->addMenu(tr("Tolvane O&n-line"));
    mnuHomePage = mnuOnline->addAction(tr("&Home Page"));
    mnuUpdates = mnuOnline->addAction(tr("&Updates"));

    mnuSetup = bar->addMenu(tr("&Setup"));
    mnuSetupParams = mnuSetup->addAction(tr("&General Setup"));
    mnuSpectrum = mnuSetup->addAction(tr("S&pectrum / Scope"));

    // Hidden menus: pop-ups of buttons only.
    mnuPopTools = new QMenu(tr("PopTools"), this);
    mnuPopDoID3 = mnuPopTools->addAction(tr("Add or Edit MP2 / MP3 / WMA Tags"));
    mnuPopMP3ID3V2 = mnuPopTools->addAction(tr("Add or Edit MP3 Advanced Tags"));
    mnuPopMP2ID3V2 = mnuPopTools->addAction(tr("Add or Edit MP2 Advanced Tags"));
    mnuCopyPaste = new QMenu(tr("CopyPaste"), this);
    mnuCopy = mnuCopyPaste->addAction(tr("Copy Image"));
    mnuPaste = mnuCopyPaste->addAction(tr("Paste Copied Image"));
    mnuSelectFilesConvert = new QMenu(tr("SelectFiles"), this);
    mnuSelectFiles = mnuSelectFilesConvert->addAction(tr("Select Files"));
    mnuSelectPlayList = mnuSelectFilesConvert->addAction(tr("Get files from a Play List"));
    mnuSavePlayList2 = mnuSelectFilesConvert->addAction(tr("Save Queue as Play List"));
    mnuCDW = new QMenu(tr("CD Writer"), this);
    mnuCDDrive = mnuCDW->addAction(tr("Select Drive for Burning"));
    mnuCreateCD = mnuCDW->addAction(tr("Create Standard Audio CD"));
    // Only a first text: the Burn CD button writes the current format's name into it before the
    // menu opens.
    mnuDataCDSelectedFormat = mnuCDW->addAction(tr("Create CD of"));
    mnuCreateCDOtherFormats = mnuCDW->addAction(tr("Create CD of other audio formats"));
    mnuEdit = new QMenu(tr("Edit"), this);
    mnuSplitter = mnuEdit->addAction(tr("Split / Join Audio"));
    mnuEditor = mnuEdit->addAction(tr("Edit Audio"));
    // Their parent is the window and not the menu bar, so the bar's sheet does not reach them and
    // is set on each.
    for (QMenu *m : {mnuPopTools, mnuCopyPaste, mnuSelectFilesConvert, mnuCDW, mnuEdit})
        m->setStyleSheet(bar->styleSheet());
}

// Connects each visible control to its command. Where a button and a menu entry stand for the same
// thing, both lead to the queue, the formats or a slot of this window, so the work itself is not
// repeated here.
void frmDialog::wireActions()
{
    // Launchers of this window.
    connect(btnWizard, &PictureButton::clicked, this, &frmDialog::btnWizard_Click);
    connect(mnuQuickGuide, &QAction::triggered, this, &frmDialog::mnuQuickGuide_Click);
    connect(BtnSetup, &PictureButton::clicked, this, &frmDialog::BtnSetup_Click);
    connect(mnuSetupParams, &QAction::triggered, this, &frmDialog::mnuSetupParams_Click);
    connect(mnuAudioEditor, &QAction::triggered, this, &frmDialog::mnuAudioEditor_Click);
    connect(mnuEditor, &QAction::triggered, this, &frmDialog::LoadEditor);
    connect(mnuSplitter, &QAction::triggered, this, &frmDialog::LoadSplitter);
    connect(btnAudioEditor, &PictureButton::clicked, this, [this] { popUp(mnuEdit); });
    // Shows the menu bar's own Help menu at the mouse, so an entry added to it appears in both
    // places.
    connect(BtnHelp, &PictureButton::clicked, this, [this] { popUp(mnuHelp); });
    connect(mnuContenetsAndIndex, &QAction::triggered, this, &frmDialog::mnuContenetsAndIndex_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmDialog::mnuAbout_Click);
    connect(mnuExit, &QAction::triggered, this, &frmDialog::mnuExit_Click);
    connect(cmdBatchConvert, &PictureButton::clicked, this, &frmDialog::cmdBatchConvert_Click);
    connect(cmdContinuousPlay, &PictureButton::clicked, this, &frmDialog::cmdContinuousPlay_Click);
    connect(btnPlay, &PictureButton::clicked, this, &frmDialog::btnPlay_Click);
    connect(btnID3, &PictureButton::clicked, this, [this] {
        // True means the request was refused because of a running conversion, and then the tag
        // menu does not open.
        if (!refuseDuringConversion(tr("ID3")))
            popUp(mnuPopTools);
    });
    connect(cmdBurnCD, &PictureButton::clicked, this, [this] {
        // Rebuilt at each click because the chosen format may have changed since. With "MP3" in
        // G.FormatName it reads "Create CD of MP3 files".
        mnuDataCDSelectedFormat->setText(tr("Create CD of ") + G.FormatName + tr(" files"));
        popUp(mnuCDW);
    });

    // The queue's commands.
    connect(BtnOpen, &PictureButton::clicked, this, [this] {
        // The queue decides whether the menu follows; on false nothing more happens here.
        if (queue->cmdOpen())
            popUp(mnuSelectFilesConvert);
    });
    connect(btnRemove, &PictureButton::clicked, queue, &ConversionQueue::cmdRemove);
    connect(btnClearPlayList, &PictureButton::clicked, queue, &ConversionQueue::cmdClear);
    connect(mnuFiles, &QAction::triggered, queue, &ConversionQueue::mnuFiles);
    connect(mnuLoadPlayList, &QAction::triggered, queue, &ConversionQueue::mnuLoadPlayList);
    connect(mnuSavePlayList, &QAction::triggered, queue, &ConversionQueue::mnuSavePlayList);
    connect(mnuClearQueue, &QAction::triggered, queue, &ConversionQueue::mnuClearQueue);
    connect(mnuSelectFiles, &QAction::triggered, queue, &ConversionQueue::mnuSelectFiles);
    connect(mnuSelectPlayList, &QAction::triggered, queue, &ConversionQueue::mnuSelectPlayList);
    connect(mnuSavePlayList2, &QAction::triggered, queue, &ConversionQueue::mnuSavePlayList);
    // The lambda drops the item and column the signal brings. A double-click sends this signal
    // first, so viewClicked runs before playSelectedRow.
    connect(lstvQueue, &QTreeWidget::itemClicked, queue, [this] { queue->viewClicked(); });
    // The queue's keys: Delete removes the selected rows as Remove does; Enter and a
    // double-click play the row.
    connect(lstvQueue, &QTreeWidget::itemDoubleClicked, this, &frmDialog::playSelectedRow);
    // The list owns the filter, so the two go together. Delete runs the same cmdRemove as the
    // button, so both follow the same rules.
    lstvQueue->installEventFilter(new QueueKeys(lstvQueue, [this] { queue->cmdRemove(); }, [this] { playSelectedRow(); }));

    // The output destination.
    connect(BtnDir, &PictureButton::clicked, formats, &OutputFormats::BtnDir_Click);
    connect(mnuOutputDirectory, &QAction::triggered, formats, &OutputFormats::mnuOutputDirectory_Click);
}

void frmDialog::resizeEvent(QResizeEvent *e)
{
    // The base class goes first, so the menu bar and the central widget have their new sizes
    // before Form_Resize works from them.
    QMainWindow::resizeEvent(e);
    // The controls are put at fixed places without a layout, so Qt does not move them by itself
    // when the window changes size.
    Form_Resize();
}

void frmDialog::closeEvent(QCloseEvent *e)
{
    // The user's close (the close box) asks while a batch runs; the state goes to disk first.
    if (e->spontaneous() && !mayCloseDuringBatch()) {
        // Refused before Form_QueryUnload runs, so the window stays open and nothing has been
        // saved or shut down. A close() called by the program is not spontaneous and skips the
        // question.
        e->ignore();
        return;
    }
    Form_QueryUnload();
    e->accept();
}

// Returns whether the close may go on. It does more than ask: after an OK it has already told the
// batch to stop, so it should be called only when a close follows a true answer.
bool frmDialog::mayCloseDuringBatch()
{
    // No question when the window is already closed or no conversion is running.
    if (m_closed || G.flgConverting == 0)
        return true;
    // What the close does to the row in hand: a row still converting is given up; one
    // whose output is whole is finished (its tags written) and kept first.
    const bool keeps = batch && batch->rowFinishing();
    // The text follows the state read just before the question. The same value goes to
    // closeDuringBatch, so what the user was told is what happens.
    const QString row = keeps ? tr("The file being converted is finished and kept; the files after it are not converted.")
                              : tr("The file being converted is not kept.");
    // Cancel is the default button, and any answer other than OK counts as a refusal, so a stray
    // Return does not end a long batch.
    if (platform::messageBox(this, QMessageBox::Warning, tr("Wavelorn"),
                             tr("A conversion is running. Stop it and close Wavelorn?") + QLatin1Char('\n') + row,
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // The batch went on while the question was up: the row said not kept may have
    // become whole meanwhile. It is given up all the same, as the question said.
    if (batch)
        batch->closeDuringBatch(keeps);
    // Also reached when the flag says converting but there is no batch object: then there is
    // nothing to stop and the close goes on.
    return true;
}
