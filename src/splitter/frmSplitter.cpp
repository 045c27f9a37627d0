/*
 * Runs the window that loads, joins, edits and plays a sound and follows its saves, while
 * SplitterRecorder does the audio work. Menu and button handlers call the recorder; its signals,
 * wired in connectRecorder, bring back progress and results and set the labels, cursor and play
 * state. Short timers redraw the waveform after a job and keep the menu items up to date. form()
 * holds values that outlive one window, and m_saving locks out commands that would change the
 * sound. After construction, waitForOpening must finish the set-up; closingSteps releases the
 * sound once.
 */
#include "splitter/frmSplitter.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "splitter/SplitText.h"
#include "splitter/SplitterLook.h"
#include "splitter/SplitterRecorder.h"
#include "splitter/frmSilence.h"
#include "tagattributes/TagAttributes.h"
#include "trackinfo/GenreList.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

using splitterlook::Pale;

namespace {

const QString Zero = QStringLiteral("00:00:00.000");
const QString MemoryName = QStringLiteral("C:\\nTemp.wav");
const QString PasteName = QStringLiteral("C:\\Pasten.mp3");

// A negative value means no override, and waitMs() then chooses the wait itself. Zero counts as a
// real override.
int g_waitMs = -1;

// Captions and patterns alternate, parted by '|', so the number of parts must stay even.
// Extensions inside a caption are only text for the user; a new format has to go into the patterns
// as well, both the first, combined one and its own.
QString openFilter()
{
    return QStringLiteral(
        "Supported sound formats (*.mp3;*.mp2;*.wav;*.ogg;*.aiff;*.wma;*.wmv;*.asx;*.asf;*.m4a;*.mp4;*.flac;*.aac;*.ac3;*.wv|"
        "*.mp3;*.mp2;*.wav;*.ogg;*.aiff;*.wma;*.wmv;*.asx;*.asf;*.m4a;*.mp4;*.flac;*.aac;*.ac3;*.wv|"
        "MP3 and MP2 sounds (*.mp3;*.mp2)|*.mp3;*.mp2|AAC and MP4 sounds (*.aac;*.mp4)|*.aac;*.mp4|"
        "WAV sounds (*.wav)|*.wav|OGG Vorbis sounds (*.ogg)|*.ogg|AIFF sounds (*.aiff)|*.aiff|"
        "Windows Media sounds (*.wma;*.wmv;*.asx;*.asf)|*.wma;*.wmv;*.asx;*.asf|AC3 sounds (*.ac3)|*.ac3|"
        "ALAC sounds (*.m4a)|*.m4a|FLAC sounds (*.flac)|*.flac|WavPack sounds (*.wv)|*.wv|All files (*.*)|*.*");
}

// Gives the first picked path, or an empty string when nothing was picked, which both callers take
// as a cancel.
QString chooseFile(QWidget *parent, const QString &title)
{
    const QStringList picked =
        platform::fileDialog(parent, platform::FileDialogKind::Open, title, G.DefaultAudioFolder,
                             splittext::caseFreeFilter(openFilter()));
    return picked.isEmpty() ? QString() : picked.first();
}

// An empty title falls back to the application's name, so callers can pass just the text.
void say(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::NoIcon, const QString &title = {})
{
    platform::messageBox(parent, icon, title.isEmpty() ? QApplication::applicationName() : title, text);
}

QFrame *panel(QWidget *parent, QRect r)
{
    auto *f = new QFrame(parent);
    f->setGeometry(r);
    f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    f->setLineWidth(2);
    // Without this the Window colour set below would not be painted and the parent would show
    // through. The palette starts as the frame's own and changes in that one colour, so the raised
    // edge keeps its usual light and dark shades.
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, splitterlook::PanelBack);
    f->setPalette(pal);
    return f;
}

PictureButton *imageButton(QWidget *parent, const QString &caption, QRect r, const QString &tip = {})
{
    auto *b = new PictureButton(caption, parent);
    b->setGeometry(r);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

} // namespace

// One Form serves the whole program and is made at the first call. Since it outlives the window,
// the play start, the joining flag and the place of the busy picture carry over into the next
// window; the constructor resets only the play state.
frmSplitter::Form &frmSplitter::form()
{
    static Form f;
    return f;
}

// Has to be called before the window is built: build() reads waitMs() for the intervals of
// tmrFormatsDelay and tmrDelay, and a later call does not change timers already made. A negative
// value brings back the built-in choice.
void frmSplitter::setWaitMs(int ms) { g_waitMs = ms; }

// An override of 0 or more wins. Otherwise the wait is 10 ms if the environment variable exists,
// even with an empty value, and 2000 ms if it does not.
int frmSplitter::waitMs()
{
    if (g_waitMs >= 0) return g_waitMs;
    return qEnvironmentVariableIsSet("WAVELORN_NO_INIT_DELAY") ? 10 : 2000;
}

// The window takes over the recorder, which must be a non-null heap object, as the destructor
// deletes it. build() goes first because the handlers wired by connectRecorder write to its
// widgets, and InitRecorder follows both so that a signal sent from there already finds its
// handler. The opening ends later, in openingRest().
frmSplitter::frmSplitter(SplitterRecorder *recorder, QWidget *parent) : QDialog(parent), m_rec(recorder)
{
    m_rec->setParent(this);
    setObjectName(QStringLiteral("frmSplitter"));
    setWindowTitle(tr("Audio Splitter / Joiner"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    build();
    connectRecorder();

    // Opening, first part: the tag object, the recorder, the wait's timer.
    m_tags = std::make_unique<TagAttributes>();
    m_nCurrDeviceIndex = 0;
    m_nCurrChannelIndex = -1;
    m_rec->InitRecorder(this, m_nCurrDeviceIndex, m_nCurrChannelIndex);
    // Nothing plays in a window just built.
    form().m_nPlayState = 0;
    m_nFormatsDelayDone = 0;
    tmrFormatsDelay->start();
}

// Deleting the recorder here, and not leaving it to Qt's clean-up of children, ends it while this
// class's own members still exist. Qt would do it from a base class destructor, after they are
// gone. The deleted child leaves its parent's list, so it is not deleted twice.
frmSplitter::~frmSplitter()
{
    // The recorder goes with the window: a running save stops and leaves no file.
    delete m_rec;
}

void frmSplitter::waitForOpening()
{
    // The main window takes no input meanwhile; timers and events are served.
    if (!m_nFormatsDelayDone) {
        // Entered only while the timer has yet to fire. It is a single shot, so a loop started
        // after its timeout would never be told to quit; m_nFormatsDelayDone guards against that.
        // The handler from build() was connected earlier and therefore sets the flag before the
        // loop ends.
        QEventLoop loop;
        connect(tmrFormatsDelay, &QTimer::timeout, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    openingRest();
}

void frmSplitter::openingRest()
{
    m_rec->setTargetFormat(1);
    // Read before anything here changes the volume, because closingSteps() puts this value back.
    m_nSavedVolume = m_rec->OutputVolume(0);
    // The button's x is the volume itself, one pixel for each step: volume 50 puts it at x 50.
    // wheelVolume() keeps the same scale.
    btnVolume->move(m_nSavedVolume, btnVolume->y());
    m_rec->SetOutputVolume(0, m_nSavedVolume);
    InitGenre();
    m_rec->CreateSpectrum(PicSpec, 0, 2, 1);
    m_rec->EnableSpectrum(1);
    m_rec->CreateView(Picture1, 0, 0, Picture1->width(), Picture1->height());
    WaveformViewSettings s;
    // The current settings are read first, so the fields not named below keep their values.
    m_rec->GetViewSettings(s);
    // This colour and the two below have equal red and blue parts, so they read the same in either
    // byte order. Do not take them as proof of the order when adding another colour.
    s.waveColour = 0x005B00;        // RGB(0, 91, 0)
    s.selectionColour = 0xE2E2E2;   // RGB(226, 226, 226)
    s.grid = false;
    s.ruler = true;
    s.rulerTextColour = 0xD1D1D1;   // RGB(209, 209, 209)
    m_rec->SetViewSettings(s);
    // Ends any cursor that was set on the parent window itself for the time of the opening.
    if (parentWidget()) parentWidget()->unsetCursor();
}

// --- layout ---------------------------------------------------------------------------------------

void frmSplitter::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    body = new QWidget(this);
    body->setFixedSize(796, 498);
    layout->addWidget(body);
    buildMenus();
    // Needs buildMenus() to have run, since the height of the menu bar depends on its entries. The
    // body keeps its 498 pixels and the bar is added on top.
    setFixedSize(796, 498 + menuBar->sizeHint().height());

    Picture1 = new QWidget(body);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(0, 0, 796, 234);
    Picture1->setAutoFillBackground(true);
    QPalette black = Picture1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Picture1->setPalette(black);

    // Play panel
    PanelPlay = new QFrame(body);
    PanelPlay->setGeometry(99, 242, 612, 56);
    btnBack = imageButton(PanelPlay, {}, QRect(25, 0, 53, 54), tr(" To Start of File "));
    btnBack->setPictures(ImageList::picture(57, {53, 54}), ImageList::picture(58, {53, 54}));
    btnPlay = imageButton(PanelPlay, {}, QRect(89, 0, 54, 54), tr(" Play Sound "));
    BtnOffsetPlay = imageButton(PanelPlay, {}, QRect(156, 0, 54, 54), tr(" Play Selection "));
    BtnOffsetPlay->setPictures(ImageList::picture(65, {54, 54}), ImageList::picture(66, {54, 54}));
    btnPause = imageButton(PanelPlay, {}, QRect(223, 0, 54, 53), tr(" Pause Sound "));
    PanelVolume = new QFrame(PanelPlay);
    PanelVolume->setGeometry(296, 19, 118, 15);
    PanelVolume->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelVolume->setStyleSheet(QStringLiteral("background: #1c3a66;"));
    btnVolume = new QLabel(PanelVolume);
    btnVolume->setObjectName(QStringLiteral("btnVolume"));
    btnVolume->setGeometry(97, 3, 19, 9);
    btnVolume->setPixmap(ImageList::picture(55, {19, 9}));
    // A QLabel has no click or drag signals, so eventFilter() handles the mouse for the volume
    // button.
    btnVolume->installEventFilter(this);
    splitterlook::label(PanelPlay, tr("Volume"), 336, 36, Pale);
    setPlayPictures();

    PicSpec = new QWidget(body);
    PicSpec->setObjectName(QStringLiteral("PicSpec"));
    PicSpec->setGeometry(676, 246, 106, 36);

    // Status strip
    splitterlook::label(body, tr("Status >"), 8, 312, Pale);
    auto *shape1 = new QFrame(body);
    shape1->setGeometry(56, 309, 166, 19);
    shape1->setStyleSheet(QStringLiteral("border: 1px solid #6f8fb0;"));
    lblStatus = new QLabel(body);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(58, 311, 162, 15);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setStyleSheet(QStringLiteral("color: #ffe080; background: transparent; font-size: 10px;"));
    auto *shape2 = new QFrame(body);
    shape2->setGeometry(225, 310, 568, 17);
    shape2->setStyleSheet(QStringLiteral("border: 1px solid #6f8fb0;"));
    ProgressBar1 = new QProgressBar(body);
    ProgressBar1->setGeometry(229, 313, 559, 11);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // Shares the strip with ProgressBar1 and lies above it. It moves while the progress is
    // unknown; the first new percentage hides it and leaves the bar alone.
    imgProg = new QLabel(body);
    imgProg->setGeometry(229, 314, 94, 9);
    imgProg->setPixmap(splitterlook::busyPicture({94, 9}));
    imgProg->hide();

    // Split Creator
    QFrame *creator = panel(body, QRect(0, 332, 435, 166));
    splitterlook::label(creator, tr("Split Creator"), 6, 6, Pale, true);
    splitterlook::label(creator, tr("Total File Duration"), 10, 30, Pale);
    LabelTotalDuration = splitterlook::timeLabel(creator, "LabelTotalDuration", QRect(130, 28, 90, 17));
    splitterlook::label(creator, tr("Play Position"), 10, 52, Pale);
    lblPlayPos = splitterlook::timeLabel(creator, "lblPlayPos", QRect(130, 50, 90, 17));
    splitterlook::label(creator, tr("Graphic Selection"), 240, 8, Pale, true);
    splitterlook::label(creator, tr("Start Position"), 240, 30, Pale);
    LabelSelectionBegin = splitterlook::timeLabel(creator, "LabelSelectionBegin", QRect(335, 28, 90, 17));
    splitterlook::label(creator, tr("End Position"), 240, 52, Pale);
    LabelSelectionEnd = splitterlook::timeLabel(creator, "LabelSelectionEnd", QRect(335, 50, 90, 17));
    splitterlook::label(creator, tr("Duration"), 240, 74, Pale);
    LabelSelectionDuration = splitterlook::timeLabel(creator, "LabelSelectionDuration", QRect(335, 72, 90, 17));
    cmdSetGraphicStart = imageButton(creator, {}, QRect(12, 84, 18, 18));
    cmdSetGraphicStart->setPictures(splitterlook::picture("round", {18, 18}, false), splitterlook::picture("round", {18, 18}, true));
    splitterlook::label(creator, tr("Set as split start"), 36, 85, Pale);
    cmdSetGraphicEnd = imageButton(creator, {}, QRect(12, 108, 18, 18));
    cmdSetGraphicEnd->setPictures(splitterlook::picture("round", {18, 18}, false), splitterlook::picture("round", {18, 18}, true));
    splitterlook::label(creator, tr("Set as split end"), 36, 109, Pale);
    cmdStore = imageButton(creator, tr("Store Split"), QRect(240, 110, 185, 40));
    Frame4 = new QFrame(creator);
    Frame4->setGeometry(10, 130, 220, 30);
    LabelRangeBegin = splitterlook::timeLabel(Frame4, "LabelRangeBegin", QRect(0, 0, 70, 15));
    LabelRangeEnd = splitterlook::timeLabel(Frame4, "LabelRangeEnd", QRect(72, 0, 70, 15));
    LabelRangeDuration = splitterlook::timeLabel(Frame4, "LabelRangeDuration", QRect(144, 0, 70, 15));
    // Hidden, yet its three labels are still filled by RangeChanged and reset by setSevenLabels(),
    // so they must exist.
    Frame4->hide();

    // Stored Splits
    QFrame *stored = panel(body, QRect(439, 332, 357, 166));
    splitterlook::label(stored, tr("Stored Splits"), 5, 8, Pale, true);
    splitterlook::label(stored, tr("Split No"), 112, 9, Pale);
    cmdBack = imageButton(stored, {}, QRect(160, 7, 10, 20), tr(" Back "));
    cmdBack->setPictures(splitterlook::picture("back", {10, 20}, false), splitterlook::picture("back", {10, 20}, true));
    SplitNumber = new QLabel(stored);
    SplitNumber->setObjectName(QStringLiteral("SplitNumber"));
    SplitNumber->setGeometry(171, 9, 30, 16);
    SplitNumber->setAlignment(Qt::AlignCenter);
    SplitNumber->setStyleSheet(QStringLiteral("color: white; font-size: 10pt; background: #0b2246;"));
    cmdForward = imageButton(stored, {}, QRect(201, 7, 10, 20), tr(" Foward "));
    cmdForward->setPictures(splitterlook::picture("forward", {10, 20}, false), splitterlook::picture("forward", {10, 20}, true));
    btnDelete = imageButton(stored, tr("Delete"), QRect(218, 5, 64, 25));
    btnShow = imageButton(stored, tr("Show"), QRect(287, 5, 64, 25));
    splitterlook::label(stored, tr("Title"), 7, 34, Pale);
    txtSTitle = splitterlook::field(stored, "txtSTitle", QRect(14, 52, 331, 16));
    splitterlook::label(stored, tr("Album"), 8, 70, Pale);
    txtSAlbum = splitterlook::field(stored, "txtSAlbum", QRect(12, 88, 267, 16));
    splitterlook::label(stored, tr("Track No"), 297, 70, Pale);
    txtSTrack = splitterlook::field(stored, "txtSTrack", QRect(303, 88, 37, 16));
    txtSTrack->setAlignment(Qt::AlignCenter);
    splitterlook::label(stored, tr("Artist"), 9, 106, Pale);
    txtSArtist = splitterlook::field(stored, "txtSArtist", QRect(13, 124, 160, 16));
    splitterlook::label(stored, tr("Genre"), 189, 106, Pale);
    cboGenre = splitterlook::genreBox(stored, QRect(190, 120, 159, 21));
    // The bottom row is laid out by its captions' widths, so "Duration" never runs into its box.
    int x = 6;
    // Each tuple carries the address of a label member, so the loop can fill the member itself.
    // With a caption 30 wide the first box starts at 6 + 30 + 3 = 39 and the next caption at 39 +
    // 72 + 6 = 117.
    for (auto [caption, name, time] : {std::tuple{tr("Start"), "lblStoredStart", &lblStoredStart},
                                       std::tuple{tr("End"), "lblStoredEnd", &lblStoredEnd},
                                       std::tuple{tr("Duration"), "lblStoredDuration", &lblStoredDuration}}) {
        QLabel *c = splitterlook::label(stored, caption, x, 146, Pale);
        x += c->width() + 3;
        *time = splitterlook::timeLabel(stored, QLatin1String(name), QRect(x, 144, 72, 17));
        (*time)->setStyleSheet((*time)->styleSheet() + QStringLiteral(" font-size: 10px;"));
        x += 72 + 6;
    }

    // Timers
    auto timer = [this](int ms, bool single) {
        // Only makes the timer; nothing runs until start() is called. TimerMenuEnabler is started
        // at the end of build(), the others when their job comes up.
        auto *t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(single);
        return t;
    };
    TimerMenuEnabler = timer(100, false);
    tmrFormatsDelay = timer(waitMs(), true);
    // Starting a single-shot timer again puts its timeout off, so several results within 100 ms
    // lead to one reload.
    TimerReload = timer(100, true);
    TimerDisplayWaveform = timer(100, true);
    tmrLoading = timer(100, false);
    tmrPlaying = timer(100, false);
    tmrDelay = timer(waitMs(), true);
    connect(TimerMenuEnabler, &QTimer::timeout, this, &frmSplitter::TimerMenuEnabler_Timer);
    connect(tmrFormatsDelay, &QTimer::timeout, this, [this] { m_nFormatsDelayDone = 1; });
    connect(TimerReload, &QTimer::timeout, this, &frmSplitter::TimerReload_Timer);
    // Runs 100 ms after an analysis has ended: it clears the status and cursor left by that work,
    // then has the waveform drawn.
    connect(TimerDisplayWaveform, &QTimer::timeout, this, [this] {
        lblStatus->clear();
        unsetCursor();
        m_rec->DisplayWaveform(0, -1);
    });
    connect(tmrLoading, &QTimer::timeout, this, &frmSplitter::tmrLoading_Timer);
    connect(tmrPlaying, &QTimer::timeout, this, [this] { lblPlayPos->setText(m_rec->SoundPositionText(1, 1)); });
    // A pause between two steps of a save ends here. m_pausing tells whether a save is waiting;
    // closingSteps() stops the timer and clears that flag, so closing the window during the pause
    // does not resume the save.
    connect(tmrDelay, &QTimer::timeout, this, [this] {
        m_bDelayDone = true;
        if (m_pausing) continueSave();
    });
    TimerMenuEnabler->start();

    // Buttons
    connect(btnPlay, &PictureButton::clicked, this, &frmSplitter::btnPlay_Click);
    connect(BtnOffsetPlay, &PictureButton::clicked, this, &frmSplitter::BtnOffsetPlay_Click);
    connect(btnPause, &PictureButton::clicked, this, &frmSplitter::btnPause_Click);
    connect(btnBack, &PictureButton::clicked, this, &frmSplitter::btnBack_Click);
    connect(cmdSetGraphicStart, &PictureButton::clicked, this, &frmSplitter::cmdSetGraphicStart_Click);
    connect(cmdSetGraphicEnd, &PictureButton::clicked, this, &frmSplitter::cmdSetGraphicEnd_Click);
    connect(cmdStore, &PictureButton::clicked, this, &frmSplitter::cmdStore_Click);
    connect(cmdBack, &PictureButton::clicked, this, &frmSplitter::cmdBack_Click);
    connect(cmdForward, &PictureButton::clicked, this, &frmSplitter::cmdForward_Click);
    connect(btnDelete, &PictureButton::clicked, this, &frmSplitter::btnDelete_Click);
    connect(btnShow, &PictureButton::clicked, this, &frmSplitter::btnShow_Click);
}

void frmSplitter::buildMenus()
{
    // The slot may be null, in which case the caller connects the action itself. An empty key
    // leaves the item without a shortcut.
    auto item = [this](QMenu *menu, const QString &text, void (frmSplitter::*slot)(), const QKeySequence &key = {}) {
        QAction *a = menu->addAction(text);
        if (!key.isEmpty()) a->setShortcut(key);
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuFile = menuBar->addMenu(tr("&File"));
    mnuFileNew = item(mnuFile, tr("New"), &frmSplitter::mnuFileNew_Click, QKeySequence(QStringLiteral("Ctrl+N")));
    mnuFileLoad = item(mnuFile, tr("Load..."), &frmSplitter::mnuFileLoad_Click);
    mnuFileExport = item(mnuFile, tr("Save Splits"), &frmSplitter::mnuFileExport_Click);
    mnuSaveFile = item(mnuFile, tr("Save Complete File"), &frmSplitter::mnuSaveFile_Click);
    mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, tr("Exit"), nullptr);
    // close() returns bool and so does not fit the slot type that item() takes. Going through
    // close() also leads to closeEvent() and with it to closingSteps().
    connect(mnuFileExit, &QAction::triggered, this, &QDialog::close);

    mnuEdit = menuBar->addMenu(tr("&Edit"));
    mnuEditCut = item(mnuEdit, tr("Cut"), &frmSplitter::mnuEditCut_Click, QKeySequence(QStringLiteral("Ctrl+X")));
    mnuEditCopy = item(mnuEdit, tr("Copy"), &frmSplitter::mnuEditCopy_Click, QKeySequence(QStringLiteral("Ctrl+C")));
    mnuEditPaste = item(mnuEdit, tr("Paste"), &frmSplitter::mnuEditPaste_Click, QKeySequence(QStringLiteral("Ctrl+V")));
    mnuEditPasteInsert = item(mnuEdit, tr("Paste in 'Insert mode'"), &frmSplitter::mnuEditPasteInsert_Click);
    mnuEditPasteMix = item(mnuEdit, tr("Paste in 'Mix mode'"), &frmSplitter::mnuEditPasteMix_Click);
    mnuEditBar0 = mnuEdit->addSeparator();
    mnuEditDeleteSel = item(mnuEdit, tr("Delete selection"), &frmSplitter::mnuEditDeleteSel_Click, QKeySequence(Qt::Key_Delete));
    mnuEditReduceToSel = item(mnuEdit, tr("Reduce to selection"), &frmSplitter::mnuEditReduceToSel_Click);
    mnuEdit->addSeparator();
    mnuEditSelectAll = item(mnuEdit, tr("Select All"), &frmSplitter::mnuEditSelectAll_Click, QKeySequence(QStringLiteral("Ctrl+A")));
    mnuEditRemoveSel = item(mnuEdit, tr("Remove selection"), &frmSplitter::mnuEditRemoveSel_Click);
    // Hidden as the window was designed; hidden items take no shortcut.
    for (QAction *a : {mnuEditCut, mnuEditCopy, mnuEditPaste, mnuEditPasteInsert, mnuEditPasteMix, mnuEditBar0})
        a->setVisible(false);

    mnuTools = menuBar->addMenu(tr("&Tools"));
    mnuToolsInsertSilence = item(mnuTools, tr("Insert silence..."), &frmSplitter::mnuToolsInsertSilence_Click);
    mnuTools->addSeparator();
    mnuToolsAppendSound = item(mnuTools, tr("Join sound file..."), &frmSplitter::mnuToolsAppendSound_Click);

    mnuZoom = menuBar->addMenu(tr("&Zoom"));
    mnuZoomToSelection = mnuZoom->addAction(tr("Zoom to selection"));
    connect(mnuZoomToSelection, &QAction::triggered, this, [this] { m_rec->ZoomToSelection(1); });
    mnuZoomToSelection->setVisible(false);
    mnuZoomToFullWaveform = mnuZoom->addAction(tr("Zoom to full waveform"));
    connect(mnuZoomToFullWaveform, &QAction::triggered, this, [this] { m_rec->ZoomToFullSound(); });
    mnuZoomIn = mnuZoom->addAction(tr("Zoom in"));
    connect(mnuZoomIn, &QAction::triggered, this, [this] { m_rec->ZoomIn(); });
    mnuZoomOut = mnuZoom->addAction(tr("Zoom out"));
    connect(mnuZoomOut, &QAction::triggered, this, [this] { m_rec->ZoomOut(); });
}

void frmSplitter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), splitterlook::WindowBack);
}

// --- recorder events --------------------------------------------------------------------------------

void frmSplitter::connectRecorder()
{
    // The window is the context object of every connection below, so Qt drops them when it goes.
    // The result codes differ: RecordingDone and EditDone report success as 1, while
    // ConversionDone reloads the view on 0.
    SplitterRecorder *r = m_rec;
    // Only a join starts its busy display here; mnuFileLoad_Click has already started its own. The
    // flag therefore has to be set before the recorder is asked to load.
    connect(r, &SplitterRecorder::LoadStarted, this, [this] {
        if (form().m_bJoining) busy(tr("Joining file..."));
        setSevenLabels();
    });
    connect(r, &SplitterRecorder::RecordingDone, this, [this](int result) {
        if (result == 1) return;
        // A failed load ends its busy indication.
        endBusy();
        lblStatus->clear();
        say(this, tr("Recording failed with LastError ") + QString::number(m_rec->LastError()));
        // Started after the message, so the reload sees what is left in the recorder; with a
        // duration of 0 it frees the sound and resets the labels.
        TimerReload->start();
    });
    connect(r, &SplitterRecorder::ConversionDone, this, [this](int result) {
        if (result == 0) TimerReload->start();
        LabelTotalDuration->setText(m_rec->SoundDurationText(1, 1));
    });
    connect(r, &SplitterRecorder::EditStarted, this, [this] { busy(tr("Editing...")); });
    connect(r, &SplitterRecorder::EditDone, this, [this](int, int result) {
        // Ends the busy display begun by EditStarted for both outcomes. On success the status text
        // stays until a later step replaces or clears it; on failure it is cleared below.
        endBusy();
        if (result == 1) {
            TimerReload->start();
            LabelTotalDuration->setText(m_rec->FormatTime(m_rec->SoundDuration(), 1, 1));
            LabelTotalDuration->repaint();
        } else {
            lblStatus->clear();
            say(this, tr("Edit failed with LastError ") + QString::number(m_rec->LastError()));
        }
    });
    connect(r, &SplitterRecorder::DurationChanged, this, [this](int ms) {
        LabelTotalDuration->setText(m_rec->FormatTime(ms, 1, 1));
        LabelTotalDuration->repaint();
    });
    connect(r, &SplitterRecorder::AnalysisStarted, this, [this] {
        // The bar starts at 0 here, and the progress handler compares each new percentage with
        // that value.
        lblStatus->setText(tr("Status: Analyzing waveform..."));
        setCursor(Qt::WaitCursor);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        ProgressBar1->repaint();
    });
    connect(r, &SplitterRecorder::AnalysisProgress, this, [this](short percent) {
        // Skips repeated values and the repaint they would cost. As the bar starts at 0, a first
        // report of 0 is skipped too, and the moving picture goes on until the percentage really
        // changes.
        if (percent == ProgressBar1->value()) return;
        lblStatus->setText(tr("Analyzing waveform... ") + QString::number(percent) + u'%');
        tmrLoading->stop();
        imgProg->hide();
        ProgressBar1->setValue(percent);
        ProgressBar1->repaint();
    });
    connect(r, &SplitterRecorder::AnalysisDone, this, [this] {
        TimerDisplayWaveform->start();
        ProgressBar1->hide();
        // A load whose analysis showed no progress ends its busy picture here.
        if (!m_saving) {
            tmrLoading->stop();
            imgProg->hide();
        }
        unsetCursor();
    });
    connect(r, &SplitterRecorder::SelectionChanged, this, [this](int selected, int begin, int end) {
        if (selected == 1) {
            // A selection can arrive with its ends reversed. From 5000 and 2000 the labels show
            // 2000 as start, 5000 as end and a duration of 3000.
            if (end < begin) std::swap(begin, end);
            LabelSelectionBegin->setText(m_rec->FormatTime(begin, 1, 1));
            // btnPlay_Click starts from here. Removing the selection leaves the value alone, so
            // playing still starts at the last selected position.
            form().m_nPlayFromMs = begin;
            LabelSelectionEnd->setText(m_rec->FormatTime(end, 1, 1));
            LabelSelectionDuration->setText(m_rec->FormatTime(end - begin, 1, 1));
        } else {
            LabelSelectionBegin->setText(Zero);
            LabelSelectionEnd->setText(Zero);
            LabelSelectionDuration->setText(Zero);
        }
    });
    // Unlike the selection, begin and end are used in the order given, so the duration relies on
    // end not being less than begin. The range also moves the start used by btnPlay_Click, and
    // whichever of the two signals came last decides it.
    connect(r, &SplitterRecorder::RangeChanged, this, [this](int begin, int end) {
        LabelRangeBegin->setText(m_rec->FormatTime(begin, 1, 1));
        LabelRangeEnd->setText(m_rec->FormatTime(end, 1, 1));
        LabelRangeDuration->setText(m_rec->FormatTime(end - begin, 1, 1));
        form().m_nPlayFromMs = begin;
    });
    connect(r, &SplitterRecorder::PlaybackStarted, this, [this] {
        form().m_nPlayState = 1;
        tmrPlaying->start();
        setPlayPictures();
    });
    // tmrPlaying keeps running during a pause; only a stop or the end of the sound halts it.
    connect(r, &SplitterRecorder::PlaybackPaused, this, [this] {
        form().m_nPlayState = 2;
        setPlayPictures();
    });
    // Shared by a stop on request and by reaching the end, so both leave the same state: 0, no
    // position updates and the normal pictures.
    auto stopped = [this] {
        form().m_nPlayState = 0;
        tmrPlaying->stop();
        setPlayPictures();
    };
    connect(r, &SplitterRecorder::PlaybackStopped, this, stopped);
    connect(r, &SplitterRecorder::PlaybackDone, this, stopped);
    connect(r, &SplitterRecorder::ExportDone, this, [this](int result) {
        // Drops a report that comes after closingSteps() has cleared m_saving. A save of stored
        // splits goes on in DoNext; the rest of this handler ends a complete-file save.
        if (!m_saving) return;
        if (!m_bSaveComplete) {
            DoNext(result);
            return;
        }
        // A reference into m_plan: the plan must hold an entry, and must not be changed before the
        // message text has been put together from p.path.
        const Planned &p = m_plan.front();
        const QString why = finishExport(p, result);
        // Cleared before the message appears, so the menu timer can unlock the commands again
        // while the user reads it.
        m_saving = false;
        endBusy();
        lblStatus->clear();
        if (!why.isEmpty())
            say(this, tr("The file could not be saved: ") + QFileInfo(p.path).fileName() + '\n' + why,
                QMessageBox::Warning);
        else
            say(this, tr("File saved in ") + G.ExportFolder);
    });
}

// Resets the range, the selection and the total duration. The play position and the labels of the
// stored splits are not touched.
void frmSplitter::setSevenLabels()
{
    for (QLabel *l : {LabelRangeBegin, LabelRangeEnd, LabelRangeDuration, LabelSelectionBegin, LabelSelectionEnd,
                      LabelSelectionDuration, LabelTotalDuration})
        l->setText(Zero);
}

// The status is painted at once with repaint(), without waiting for the event loop. Calls are not
// counted: however often busy() has run, one endBusy() ends the display.
void frmSplitter::busy(const QString &status)
{
    lblStatus->setText(status);
    lblStatus->repaint();
    setCursor(Qt::WaitCursor);
    tmrLoading->start();
    imgProg->show();
}

// Leaves the status text as it is, because some callers go on to another step that writes its own;
// those that are finished clear it themselves.
void frmSplitter::endBusy()
{
    unsetCursor();
    tmrLoading->stop();
    imgProg->hide();
}

// Moves the picture 25 pixels per tick: 229, 254 and so on up to 679, then 704 is held back to
// 693. That last place makes left 718, which turns into 0, and the next tick starts at 229 again.
// At 693 the 94 wide picture ends at 787, just inside the bar's strip.
void frmSplitter::tmrLoading_Timer()
{
    int16_t &left = form().nProgLeft;
    if (left == 0) left = 229;
    if (left > 693) left = 693;
    imgProg->move(left, imgProg->y());
    left += 25;
    if (left >= 718) left = 0;
}

// Brings the view in line with the recorder after a load or an edit. A duration of 0 means that no
// sound is left, so the recorder is emptied and the labels reset instead.
void frmSplitter::TimerReload_Timer()
{
    TimerReload->stop();
    const int d = m_rec->SoundDuration();
    if (d == 0) {
        m_rec->FreeSound();
        setSevenLabels();
        return;
    }
    QCoreApplication::processEvents();
    // The upper limits belong to the shorter class: 5000 ms still gives 106, 5001 gives 104, and
    // exactly 300000 gives 103.
    const int code = d <= 5000 ? 106 : d <= 10000 ? 104 : d <= 300000 ? 103 : 102;
    WaveformViewSettings s;
    // Reading the settings, changing the zoom and writing them back keeps the colours and ruler
    // set in openingRest(). ReloadView() comes last so that it already finds the new zoom.
    m_rec->GetViewSettings(s);
    s.zoomCode = code;
    m_rec->SetViewSettings(s);
    m_rec->ReloadView();
    QCoreApplication::processEvents();
}

// Asks the recorder ten times a second and sets the items to match, so no command has to update
// the menus itself. The state can be up to one tick old, which is why the commands that change the
// sound test m_saving again.
void frmSplitter::TimerMenuEnabler_Timer()
{
    const bool lock = m_saving;
    if (m_rec->ClipboardHasSound()) {
        mnuEditPaste->setEnabled(!lock);
        const int d = m_rec->SoundDuration();
        mnuEditPaste->setText(d <= 0 ? tr("&Paste") : tr("Paste in '&Append mode'"));
        // buildMenus() hides the insert and mix items; they appear here while the clipboard holds
        // a sound and another is loaded for it to go into.
        mnuEditPasteInsert->setVisible(d > 0);
        mnuEditPasteMix->setVisible(d > 0);
    } else {
        mnuEditPaste->setEnabled(false);
        mnuEditPasteInsert->setVisible(false);
        mnuEditPasteMix->setVisible(false);
        mnuEditPaste->setText(tr("Paste"));
    }
    mnuEditPasteInsert->setEnabled(!lock);
    mnuEditPasteMix->setEnabled(!lock);
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    const bool selected = flag == 1;
    // These three change the sound and so also need the lock to be off. The next group only
    // copies, zooms or drops the selection, and stays available during a save.
    for (QAction *a : {mnuEditCut, mnuEditDeleteSel, mnuEditReduceToSel}) a->setEnabled(selected && !lock);
    for (QAction *a : {mnuEditCopy, mnuEditRemoveSel, mnuZoomToSelection}) a->setEnabled(selected);
    const bool loaded = m_rec->SoundDuration() > 0;
    mnuEditSelectAll->setEnabled(loaded);
    mnuToolsInsertSilence->setEnabled(loaded && !lock);
    mnuFileExport->setEnabled(loaded && !lock);
    mnuSaveFile->setEnabled(loaded && !lock);
    mnuZoom->menuAction()->setEnabled(loaded);
    // While a save runs the sound must stay as it is.
    mnuFileNew->setEnabled(!lock);
    mnuFileLoad->setEnabled(!lock);
    mnuToolsAppendSound->setEnabled(!lock);
}

// --- file commands ------------------------------------------------------------------------------------

void frmSplitter::mnuFileLoad_Click()
{
    if (m_saving) return;
    // Asks only if there is something to lose. Any answer but Yes leaves the sound in memory as it
    // was.
    if (m_rec->SoundDuration() > 0
        && platform::messageBox(this, QMessageBox::Question, windowTitle(),
                                tr("A recording session is actually in memory: do you want to create a new one?"),
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Cleared before the conversion, or LoadStarted would replace the text of this load with the
    // one for joining, since form() may still hold the flag from an earlier join.
    form().m_bJoining = false;
    m_rec->FreeSound();
    setSevenLabels();
    const QString path = chooseFile(this, tr("Preload a sound file"));
    if (path.isEmpty()) return;
    const QString title = QFileInfo(path).fileName();
    // The file's title without its last four characters ("take.mp3" gives "take").
    form().m_strSoundName = title.size() >= 4 ? title.left(title.size() - 4) : QString();
    busy(tr("Loading file..."));
    m_rec->SetLoadMode(1);
    // The same 44100, 2, 16 is passed in each load, join and paste; change them together. A
    // non-zero return means that the load did not start, so the busy display is ended here and not
    // left to a signal.
    if (m_rec->ConvertFile(44100, 2, 16, MemoryName, path) != 0) {
        endBusy();
        say(this, tr("Cannot load file ") + path);
        lblStatus->clear();
    }
}

void frmSplitter::mnuFileNew_Click()
{
    if (m_saving) return;
    m_rec->FreeSound();
    setSevenLabels();
}

// Makes the same recorder calls as a load but does not free the sound first, so the new file meets
// what is already in memory. The joining flag is set only after a file was picked, and before the
// conversion, because LoadStarted reads it.
void frmSplitter::mnuToolsAppendSound_Click()
{
    if (m_saving) return;
    const QString path = chooseFile(this, tr("Load a sound file"));
    if (path.isEmpty()) return;
    form().m_bJoining = true;
    m_rec->SetLoadMode(1);
    if (m_rec->ConvertFile(44100, 2, 16, MemoryName, path) != 0) say(this, tr("Cannot load file ") + path);
}

// --- edit commands -------------------------------------------------------------------------------------

void frmSplitter::mnuEditCopy_Click()
{
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    // A bare position, with both ends equal, is also reported with flag 1, but holds nothing to
    // copy. There is no test of m_saving, as copying leaves the sound unchanged.
    if (flag == 1 && b != e) m_rec->CopyRange(b, e);
}

void frmSplitter::mnuEditCut_Click()
{
    if (m_saving) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    if (flag == 1 && b != e) {
        // Copying has to come first: deleting removes both the range and the selection that
        // mnuEditCopy_Click reads.
        mnuEditCopy_Click();
        mnuEditDeleteSel_Click();
    }
}

void frmSplitter::mnuEditDeleteSel_Click()
{
    if (m_saving) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    if (flag != 1) return;
    m_rec->DeleteRange(b, e);
    // The old positions no longer mark the same sound once the range is gone, so the selection
    // goes too.
    m_rec->SetSelection(0, 0, 0);
}

void frmSplitter::mnuEditReduceToSel_Click()
{
    if (m_saving) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    // A bare position would leave no sound, and there is no undo.
    if (flag != 1 || b == e) return;
    // b and e are held in locals, so clearing the selection first does not lose the range to keep.
    m_rec->SetSelection(0, 0, 0);
    m_rec->ReduceToRange(b, e);
}

// Passes -1 as the end, so the duration does not have to be asked for first.
void frmSplitter::mnuEditSelectAll_Click() { m_rec->SetSelection(1, 0, -1); }

void frmSplitter::mnuEditRemoveSel_Click() { m_rec->SetSelection(0, 0, -1); }

void frmSplitter::mnuEditPaste_Click()
{
    if (m_saving) return;
    if (m_rec->PasteSoundFromClipboard(44100, 2, 16, PasteName) != 0) say(this, tr("Cannot load from system clipboard"));
}

// Only the start of the selection counts: with 2000 to 3000 selected the clipboard goes in at
// 2000, and with no selection at 0. The position and mode 3 must be set before the paste, which
// uses them.
void frmSplitter::mnuEditPasteInsert_Click()
{
    if (m_saving) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    m_rec->SetInsertPosition(flag == 1 ? b : 0);
    m_rec->SetLoadMode(3);
    if (m_rec->PasteSoundFromClipboard(44100, 2, 16, QString()) != 0) say(this, tr("Cannot paste from system clipboard"));
}

// Works like the insert paste, but with the mix position and mode 2. Keep each mode paired with
// its own position call.
void frmSplitter::mnuEditPasteMix_Click()
{
    if (m_saving) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    m_rec->SetMixPosition(flag == 1 ? b : 0);
    m_rec->SetLoadMode(2);
    if (m_rec->PasteSoundFromClipboard(44100, 2, 16, QString()) != 0) say(this, tr("Cannot paste from system clipboard"));
}

void frmSplitter::mnuToolsInsertSilence_Click()
{
    if (m_saving) return;
    frmSilence dialog(this);
    platform::execModal(&dialog);
    // Covers Cancel as well as an OK without a usable number; the dialog's own result is not
    // looked at.
    if (dialog.m_nSilenceLengthInMs == -1) return;
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    m_rec->SetSelection(0, 0, 0);
    // Takes the start of the selection, read before it was cleared. A bare position is enough, as
    // b and e are not compared; without flag 1 nothing is inserted.
    if (flag == 1) m_rec->InsertSilenceAt(b, dialog.m_nSilenceLengthInMs);
}

// --- play panel ----------------------------------------------------------------------------------------

void frmSplitter::setPlayPictures()
{
    // State 1 is playing, 2 is paused and 0 is stopped. The state must be written before this is
    // called, as the recorder's handlers do.
    const int state = form().m_nPlayState;
    btnPlay->setPicture(ImageList::picture(state == 1 ? 26 : 23, {54, 54}));
    btnPause->setPicture(ImageList::picture(state == 2 ? 52 : 50, {54, 53}));
}

// Works as a switch: while playing or paused it stops, otherwise it plays from the last reported
// selection or range start. The state and the picture change only when the recorder signals back.
void frmSplitter::btnPlay_Click()
{
    if (form().m_nPlayState != 0)
        m_rec->StopSound();
    else
        m_rec->PlayRange(form().m_nPlayFromMs, -1);
}

void frmSplitter::BtnOffsetPlay_Click()
{
    int flag = 0, b = 0, e = 0;
    m_rec->GetSelection(flag, b, e);
    if (flag == 1) m_rec->PlayRange(b, e);
}

// Only state 1 pauses; in any other state, stopped included, the request to resume goes to the
// recorder.
void frmSplitter::btnPause_Click()
{
    if (form().m_nPlayState == 1)
        m_rec->PauseSound();
    else
        m_rec->ResumeSound();
}

void frmSplitter::btnBack_Click()
{
    form().m_nSelBeginMs = 0;
    form().m_nSelEndMs = 0;
    // Selects the bare position 0. When the recorder reports it, the SelectionChanged handler sets
    // m_nPlayFromMs to 0, which is what makes the next play begin at the start.
    m_rec->SetSelection(1, 0, 0);
}

void frmSplitter::wheelVolume(int v)
{
    // A drag can run past either end of the panel, so the value is held within 0 to 100 before it
    // becomes both the button's x and the volume.
    v = std::clamp(v, 0, 100);
    btnVolume->move(v, btnVolume->y());
    m_rec->SetOutputVolume(0, v);
}

bool frmSplitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == btnVolume && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                                 || event->type() == QEvent::MouseButtonRelease)) {
        // The cursor's place on the screen, as the press found it.
        const int x = int(std::lround(static_cast<QMouseEvent *>(event)->globalPosition().x()));
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Screen coordinates are used because the button moves under the cursor, which would
            // shift its local ones. Pressed at screen x 640 with the button at 50, the offset is
            // 590; moving to 660 then gives volume 70.
            m_nVolumeGrabOffset = x - btnVolume->x();
            btnVolume->setPixmap(ImageList::picture(56, {19, 9}));
            m_bVolumeDragging = true;
            return true;
        case QEvent::MouseMove:
            if (m_bVolumeDragging) wheelVolume(x - m_nVolumeGrabOffset);
            return true;
        case QEvent::MouseButtonRelease:
            m_bVolumeDragging = false;
            btnVolume->setPixmap(ImageList::picture(55, {19, 9}));
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- closing --------------------------------------------------------------------------------------------

void frmSplitter::closingSteps()
{
    // Closing by the title bar gets here twice, as QDialog::closeEvent() itself calls reject().
    // The flag makes the steps run once.
    if (m_closed) return;
    m_closed = true;
    G.flgExportDirDlg = 0;
    m_rec->SetOutputVolume(0, m_nSavedVolume);
    // Cleared before the sound is stopped and freed, so an ExportDone that arrives through those
    // calls is ignored and shows no message.
    m_saving = false;
    m_pausing = false;
    tmrDelay->stop();
    // The sound goes with the window; a running export stops and leaves no file.
    m_rec->StopSound();
    m_rec->FreeSound();
}

void frmSplitter::closeEvent(QCloseEvent *e)
{
    closingSteps();
    QDialog::closeEvent(e);
}

// Esc comes straight here without a close event, so the closing steps have to be run from this
// path too.
void frmSplitter::reject()
{
    closingSteps();
    QDialog::reject();
}
