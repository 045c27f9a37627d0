/*
 * Builds and runs the audio editor's dialog: menus, toolbar, sliders, transport buttons, status
 * panels and a wave view over one sound document. The constructor makes the document, recorder,
 * mixer and widgets and wires their signals; Form_Load must follow, filling the option windows'
 * lists, setting defaults and then loading the settings. Commands arrive from menu actions or
 * through the toolbar's key table and often end in the same methods, while RefreshStatus redraws
 * the display from the document. closeEvent and done both lead to Form_QueryUnload, which does its
 * work once, saving the settings and closing the document.
 */
#include "editor/frmDialog2.h"
#include "platform/OwnFiles.h"
#include "core/Globals.h"
#include "editor/EditorLook.h"
#include "editor/EditorSlider.h"
#include "editor/EditorValues.h"
#include "editor/EncoderFormatItems.h"
#include "editor/frmAACSetup.h"
#include "editor/frmMP3Setup.h"
#include "editor/frmWAVSetup.h"
#include "editor/frmWMASetup.h"
#include "mixer/MasterMixer.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Turns a rectangle given in twips, the unit of the whole layout below, into pixels. Position and
// size are converted separately, number by number.
QRect tw(int left, int top, int width, int height)
{
    using platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// G.AppPath wins when it is set; while it is empty the platform's own path is used. The scratch
// files and the document's TempFolder both go into this folder.
QString appFolder() { return G.AppPath.isEmpty() ? platform::appPath() : G.AppPath; }

// True only when the variable reads as the number 1. An unset variable or text that is no number
// reads as 0, so the start-up wait in Form_Load stays.
bool initDelaySkipped() { return qEnvironmentVariableIntValue("WAVELORN_NO_INIT_DELAY") == 1; }

// The window's ground: grey under three bevelled metal panels.
class ClientArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        p.setRenderHint(QPainter::Antialiasing);
        for (const QRect &r : {tw(45, 3390, 3750, 360), tw(45, 3780, 3750, 2430), tw(3840, 3390, 5640, 2820)}) {
            // The gradient uses the widget's coordinates, so each panel needs its own, running
            // from its top edge to its bottom edge.
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(236, 236, 236));
            g.setColorAt(1, QColor(196, 196, 196));
            p.setPen(QColor(128, 128, 128));
            p.setBrush(g);
            // The half-pixel inset puts the one-pixel outline on pixel centres; with antialiasing
            // on, whole coordinates would smear it over two pixel rows.
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p.setPen(QColor(255, 255, 255, 180));
            // The highlight starts and ends 5 pixels in, the same as the corner radius, so it does
            // not run out over the rounded corners.
            p.drawLine(r.left() + 5, r.top() + 1, r.right() - 5, r.top() + 1);
        }
    }
};

} // namespace

QString frmDialog2::tempEdPath() { return platform::joinPath(appFolder(), QStringLiteral("TempEd.wav")); }
QString frmDialog2::tempNPath() { return platform::joinPath(appFolder(), QStringLiteral("TempN.wav")); }
QString frmDialog2::tempNewPath() { return platform::joinPath(appFolder(), QStringLiteral("TempN.new.wav")); }
QString frmDialog2::tempPastePath() { return platform::joinPath(appFolder(), QStringLiteral("TempPaste.wav")); }

// QFile::remove just returns false for a file that is not there, and the result is ignored, so
// this can be called whether or not the files exist. Whoever calls it must be finished with all
// four, the pasted and the new sound included.
void frmDialog2::removeScratchFiles()
{
    for (const QString &f : {tempNPath(), tempNewPath(), tempEdPath(), tempPastePath()})
        QFile::remove(f);
}

// The order of the steps counts. The document must exist before buildControls hands it to the wave
// view, the client area before the toolbar and controls that are its children, and all of them
// before wire connects them. The option windows come last but still before Form_Load, which fills
// their lists. Nothing here reads the settings or asks the recorder for formats.
frmDialog2::frmDialog2(std::function<SoundRecorder *()> mainRecorder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_mainRecorder(std::move(mainRecorder))
{
    setObjectName(QStringLiteral("frmDialog2"));
    setWindowTitle(tr("Audio Editor"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    NCTWavPlayer1 = new WaveDocument(this);
    ActiveSoundRecorder1 = new SoundRecorder(this);
    Mixer = new MasterMixer(this);
    tmrFormatsDelay = new QTimer(this);
    tmrFormatsDelay->setInterval(2000);
    tmrFormatsDelay->setSingleShot(true);
    tmrPlayTime = new QTimer(this);
    tmrPlayTime->setInterval(500);
    tmrImgLoad = new QTimer(this);
    tmrImgLoad->setInterval(125);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The dialog takes its size from the layout, that is from the fixed client area and the menu
    // bar, and the user cannot resize it. The controls rely on this, since they sit at fixed
    // positions.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    client = new ClientArea(this);
    client->setFixedSize(tw(0, 0, 9495, 6540).size());
    layout->addWidget(client);

    buildMenus();
    buildToolbar();
    buildControls();
    wire();

    // The option windows are loaded with the editor, hidden, and go with it.
    mp3Setup = new frmMP3Setup(this);
    wavSetup = new frmWAVSetup(this);
    // Takes the member and not the constructor's parameter, which was moved from in the
    // initialiser list and can no longer be relied on to hold the function.
    wmaSetup = new frmWMASetup(m_mainRecorder, this);
    aacSetup = new frmAACSetup(this);
}

frmDialog2::~frmDialog2() = default;

// Only creates the actions and keeps pointers to them; wire connects them later. An action added
// here does nothing until it gets a connection there.
void frmDialog2::buildMenus()
{
    // The object name gives an action an identity that does not change with its translated
    // caption.
    auto item = [](QMenu *menu, const QString &caption, const char *name) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuFile = menuBar->addMenu(tr("&File"));
    mnuNew = item(mnuFile, tr("New"), "mnuNew");
    mnuOpen = item(mnuFile, tr("Open ..."), "mnuOpen");
    mnuClose = item(mnuFile, tr("Close"), "mnuClose");
    mnuFile->addSeparator();
    mnuSaveAsMP3 = item(mnuFile, tr("Save as MP3"), "mnuSaveAsMP3");
    mnuSaveSelectedMP3 = item(mnuFile, tr("Save Selected Area as MP3"), "mnuSaveSelectedMP3");
    mnuSave = item(mnuFile, tr("Save as WAV"), "mnuSave");
    mnuSaveSelectedWAV = item(mnuFile, tr("Save Selected Area as WAV"), "mnuSaveSelectedWAV");
    mnuSaveAsWMA = item(mnuFile, tr("Save as WMA"), "mnuSaveAsWMA");
    mnuSaveSelectedWMA = item(mnuFile, tr("Save Selected Area as WMA"), "mnuSaveSelectedWMA");
    mnuSaveasAAC = item(mnuFile, tr("Save as AAC"), "mnuSaveasAAC");
    mnuSaveSelectedasAAC = item(mnuFile, tr("Save Selected Area as AAC"), "mnuSaveSelectedasAAC");
    mnuSaveasM4A = item(mnuFile, tr("Save as M4A"), "mnuSaveasM4A");
    mnuSaveSelectedasM4A = item(mnuFile, tr("Save Selected Area as M4A"), "mnuSaveSelectedasM4A");
    mnuSaveasMP4 = item(mnuFile, tr("Save as MP4"), "mnuSaveasMP4");
    mnuSaveSelectedasMP4 = item(mnuFile, tr("Save Selected Area as MP4"), "mnuSaveSelectedasMP4");
    mnuFile->addSeparator();
    mnuConvertFromMenu = item(mnuFile, tr("Convert from Menu ..."), "mnuConvertFromMenu");
    mnuFile->addSeparator();
    mnuExit = item(mnuFile, tr("Exit"), "mnuExit");

    mnuEdit = menuBar->addMenu(tr("&Edit"));
    mnuUndo = item(mnuEdit, tr("Undo"), "mnuUndo");
    mnuRedo = item(mnuEdit, tr("Redo"), "mnuRedo");
    mnuEdit->addSeparator();
    mnuSelectAll = item(mnuEdit, tr("Select All"), "mnuSelectAll");
    mnuCut = item(mnuEdit, tr("Cut"), "mnuCut");
    mnuCopy = item(mnuEdit, tr("Copy"), "mnuCopy");
    mnuPaste = item(mnuEdit, tr("Paste"), "mnuPaste");
    mnuMix = item(mnuEdit, tr("Mix"), "mnuMix");
    mnuPasteFromFile = item(mnuEdit, tr("Paste from file ..."), "mnuPasteFromFile");
    mnuPasteFromFile->setEnabled(false);

    mnuView = menuBar->addMenu(tr("&View"));
    mnuZoomIn = item(mnuView, tr("Zoom In"), "mnuZoomIn");
    mnuZoomOut = item(mnuView, tr("Zoom Out"), "mnuZoomOut");
    mnuFull = item(mnuView, tr("Full"), "mnuFull");
    mnuID3 = item(mnuView, tr("ID Info"), "mnuID3");

    mnuEncoding = menuBar->addMenu(tr("Encoding Options"));
    mnuEncoding->setObjectName(QStringLiteral("mnuEncoding"));
    mnuMP3Encoder = item(mnuEncoding, tr("MP3 Encoding"), "mnuMP3Encoder");
    mnuWMAEncoder = item(mnuEncoding, tr("WMA Encoding"), "mnuWMAEncoder");
    mnuAACEncoder = item(mnuEncoding, tr("AAC / M4A / MP4 Encoding"), "mnuAACEncoder");
    mnuWAVSettings = item(mnuEncoding, tr("WAV Format"), "mnuWAVSettings");
    mnuEncoding->setEnabled(false);   // the start-up enables it once the encoder lists are in
}

void frmDialog2::buildToolbar()
{
    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, client->width(), platform::twipsToPixels(360));
    Toolbar1->setIconSize(QSize(20, 20));
    Toolbar1->setStyleSheet(QStringLiteral("QToolBar { background: rgb(212,208,200); border: 0px;"
                                           " border-bottom: 1px solid rgb(128,128,128); spacing: 0px; }"
                                           "QToolButton { padding: 0px; margin: 0px; }"
                                           // narrow separators: all 24 buttons fit the window's width
                                           "QToolBar::separator { width: 5px; }"));
    // One inner list per button group, each button as a key and a tooltip. The key picks the icon,
    // forms the object name (Cut becomes tbCut), is stored as the action's data and selects the
    // command. It must match a row of the table in Toolbar1_ButtonClick exactly; a key without a
    // row would give a button that does nothing.
    const QList<QList<QPair<const char *, const char *>>> groups = {
        {{"New", "New"}, {"Open", "Open"}, {"Save", "Save"}, {"Convert", "Convert"}},
        {{"Cut", "Cut (select an area first)"},
         {"Copy", "Copy (select an area first)"},
         {"Paste", "Paste (select an position first)"},
         {"Mix", "Mix"}},
        {{"Undo", "Undo"}, {"Redo", "Redo"}},
        {{"ZoomIn", "ZoomIn (select an area first)"}, {"ZoomOut", "ZoomOut"}, {"Full", "Full"}},
        {{"Amplify+", "Amplify increase"},
         {"Amplify-", "Amplify decrease"},
         {"Null", "Null signal (select an area first)"},
         {"InsSilence", "Insert silence (select a position first)"}},
        {{"FadeIn", "Fade In (select an area first)"},
         {"FadeOut", "FadeOut (select an area first)"},
         {"Invert", "Invert"},
         {"Reverse", "Reverse"},
         {"Normalize", "Normalize"},
         {"Echo", "Echo"},
         {"Stretch", "Stretch"}},
    };
    for (int g = 0; g < groups.size(); ++g) {
        // Separators go between groups only, so none stands before the first button.
        if (g > 0)
            Toolbar1->addSeparator();
        for (const auto &[key, tip] : groups[g]) {
            QAction *a = Toolbar1->addAction(editorlook::toolIcon(QLatin1String(key)), QString());
            a->setObjectName(QStringLiteral("tb") + QLatin1String(key));
            a->setData(QLatin1String(key));
            a->setToolTip(tr(tip));
            // The lambda keeps its own QString, because the key of the loop is gone by the time
            // the button is pressed.
            const QString k = QLatin1String(key);
            connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
        }
    }
}

// Creates the client area's widgets at fixed twip positions. The effect sliders are not connected
// to any command here: they only hold values, and a label under each shows its number. Handlers of
// this class are attached afterwards in wire, so the starting values set here do not call them.
void frmDialog2::buildControls()
{
    // The view carries the object name NCTWavPlayer1, which is also the name of the member holding
    // the document. Looking up a child widget by that name gives this view, not the document it
    // draws.
    waveView = new WaveView(NCTWavPlayer1, client);
    waveView->setObjectName(QStringLiteral("NCTWavPlayer1"));
    waveView->setGeometry(tw(15, 375, 9495, 2685));

    lblProgress = new QLabel(tr("Progress"), client);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setAlignment(Qt::AlignCenter);
    lblProgress->setAutoFillBackground(true);
    lblProgress->setGeometry(tw(60, 3120, 1815, 225));
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(tw(1920, 3105, 7530, 255));

    auto transport = [this](const char *name, const QString &kind, const QString &tip, QRect r) {
        auto *b = new PictureButton(client);
        b->setObjectName(QLatin1String(name));
        b->setPictures(editorlook::transportPicture(kind, false), editorlook::transportPicture(kind, true));
        b->setToolTip(tip);
        b->setGeometry(r);
        return b;
    };
    cmdToStart = transport("cmdToStart", "Rewind", tr(" Rewind "), tw(180, 3420, 390, 330));
    cmdPlay = transport("cmdPlay", "Play", tr(" Play "), tw(615, 3405, 390, 330));
    cmdStop = transport("cmdStop", "Stop", tr(" Stop "), tw(1005, 3420, 390, 330));
    cmdPause = transport("cmdPause", "Pause", tr(" Pause "), tw(1455, 3420, 390, 330));
    // Its left edge of 10500 lies beyond the client area's width of 9495 twips, so this button is
    // never seen, although wire connects it like the others.
    cmdRecord = transport("cmdRecord", "Record", tr(" Record "), tw(10500, 3420, 390, 330));

    lblPosn = new QLabel(client);
    lblPosn->setObjectName(QStringLiteral("lblPosn"));
    lblPosn->setAlignment(Qt::AlignCenter);
    lblPosn->setToolTip(tr(" Time "));
    lblPosn->setFrameShape(QFrame::Box);
    lblPosn->setStyleSheet(QStringLiteral("QLabel { background: #F0FFFF; color: black; border: 1px solid gray; }"));
    lblPosn->setGeometry(tw(2340, 3435, 900, 255));
    LED = new QLabel(client);
    LED->setObjectName(QStringLiteral("LED"));
    LED->setPixmap(editorlook::lamp(QColor(70, 70, 70)));
    LED->setGeometry(tw(3450, 3510, 120, 120));

    // Every slider gets the same size, 525 by 1860 twips, and differs only in limit, starting
    // value and place. The starting value is passed as text, as EditorSlider expects.
    auto slider = [this](const char *name, int limit, const char *design, int left, int top) {
        auto *s = new EditorSlider(limit, QLatin1String(design), client);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(tw(left, top, 525, 1860));
        return s;
    };
    Volume = slider("Volume", 100, "50", 780, 4110);
    Volume->setToolTip(tr("Volume"));
    auto *volCaption = new QLabel(tr("Volume"), client);
    volCaption->setAlignment(Qt::AlignCenter);
    volCaption->setStyleSheet(QStringLiteral("color: black; font-weight: bold;"));
    volCaption->setGeometry(tw(480, 3825, 1125, 240));

    cmdPunchInOut = new PictureButton(client);
    cmdPunchInOut->setObjectName(QStringLiteral("cmdPunchInOut"));
    cmdPunchInOut->setPictures(editorlook::markButtonPicture(tr("Start / End"), false, false),
                               editorlook::markButtonPicture(tr("Start / End"), true, false));
    cmdPunchInOut->setGeometry(tw(2055, 4305, 1110, 330));
    // The two frames are made before lblStart and lblEnd because later siblings are drawn above
    // earlier ones. The labels have a transparent ground and show the frame behind them.
    Shape1 = new QFrame(client);
    Shape1->setGeometry(tw(2055, 4710, 1110, 300));
    Shape2 = new QFrame(client);
    Shape2->setGeometry(tw(2055, 5010, 1110, 300));
    for (QFrame *f : {Shape1, Shape2})
        f->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #808080; background: #F0FFFF; }"));
    lblStart = new QLabel(client);
    lblStart->setObjectName(QStringLiteral("lblStart"));
    lblStart->setGeometry(tw(2235, 4755, 900, 225));
    lblEnd = new QLabel(client);
    lblEnd->setObjectName(QStringLiteral("lblEnd"));
    lblEnd->setGeometry(tw(2235, 5055, 900, 225));
    for (QLabel *l : {lblStart, lblEnd})
        l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    cmdSelect = new PictureButton(client);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setPictures(editorlook::markButtonPicture(tr("Select"), false, false),
                           editorlook::markButtonPicture(tr("Select"), true, false));
    cmdSelect->setGeometry(tw(2055, 5370, 1110, 330));
    cmdSelect->setEnabled(false);
    imgStopPlayToSelect = new QLabel(tr("Stop play to select"), client);
    imgStopPlayToSelect->setStyleSheet(QStringLiteral("color: #800000; font-size: 7pt;"));
    imgStopPlayToSelect->setGeometry(tw(2055, 5745, 1155, 200));
    imgStopPlayToSelect->hide();

    Label4 = new QLabel(tr("Effects Parameters"), client);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setStyleSheet(QStringLiteral("color: #0000C0; font-weight: bold;"));
    Label4->setGeometry(tw(4050, 3480, 5280, 240));

    // One row for each effect slider. The first field points at the member that is to receive the
    // slider, so one loop can create them all. A null command marks the second slider of a pair,
    // which shares the heading of the first; its span is then unused and 0.
    struct Effect {
        EditorSlider **slider;
        const char *name;
        int limit;
        const char *design;
        int left, top;
        const char *command, *caption;
        int commandSpan;   // twips from the first slider's left edge to the last one's right
    };
    // The span is the distance from the first slider's left edge to the last one's right edge: for
    // Amplify 4590 + 525 - 4005 = 1110, and for a lone slider just its width of 525. It has to be
    // worked out again when a slider is moved.
    const Effect effects[] = {
        {&SlAmpInc, "SlAmpInc", 100, "25", 4005, 4200, "Amplify", "Inc", 1110},
        {&SlAmpDec, "SlAmpDec", 100, "25", 4590, 4200, nullptr, "Dec", 0},
        {&SlNormalize, "SlNormalize", 100, "98", 5250, 4200, "Normalize", "Percent", 525},
        {&SlEchoDelay, "SlEchoDelay", 1000, "150", 5955, 4200, "Echo", "Delay", 1185},
        {&SlEchoAmp, "SlEchoAmp", 100, "30", 6615, 4200, nullptr, "Amplitude", 0},
        {&SlStretch, "SlStretch", 200, "120", 7335, 4185, "Stretch", "Percent", 525},
        {&SlFadeStart, "SlFadeStart", 100, "0", 8070, 4170, "Fade In/Out", "Amp Start", 1245},
        {&slFadeEnd, "slFadeEnd", 100, "100", 8790, 4170, nullptr, "Amp End", 0},
    };
    // The slider must be created before anything else in the round, since the value label reads
    // its text and connects to its signal.
    for (const Effect &e : effects) {
        *e.slider = slider(e.name, e.limit, e.design, e.left, e.top);
        if (e.command) {
            // Centred over the sliders it names (Amplify, Echo and Fade have two).
            auto *c = new QLabel(tr(e.command), client);
            c->setAlignment(Qt::AlignCenter);
            c->setStyleSheet(QStringLiteral("color: black; font-weight: bold; font-size: 7pt;"));
            // For Amplify this gives 4005 + 555 = 4560, and the heading, 1400 wide, starts 700 to
            // the left of it at 3860.
            const int centre = e.left + e.commandSpan / 2;
            c->setGeometry(tw(centre - 700, 3735, 1400, 225));
        }
        auto *cap = new QLabel(tr(e.caption), client);
        cap->setAlignment(Qt::AlignCenter);
        cap->setStyleSheet(QStringLiteral("color: #606060; font-size: 7pt;"));
        // The caption is 825 wide and the slider 525; starting 150 further left leaves 150 over on
        // both sides and so centres it. The value label below uses the same sum.
        cap->setGeometry(tw(e.left - 150, 3945, 825, 225));
        auto *val = new QLabel((*e.slider)->SliderValue(), client);
        val->setAlignment(Qt::AlignCenter);
        val->setStyleSheet(QStringLiteral("color: #202020; font-size: 7pt;"));
        val->setGeometry(tw(e.left - 150, 6000, 825, 195));
        // The label starts with the slider's own text and from then on follows this signal. Naming
        // the label as context ends the connection if the label is destroyed first.
        connect(*e.slider, &QSlider::valueChanged, val, [val](int v) { val->setText(QString::number(v)); });
    }

    // Record gain, its meter and the AGC box lie beyond the right edge: never seen,
    // still set and read. The output meter is hidden.
    Gain = slider("Gain", 100, "50", 11145, 720);
    VUGain = new QProgressBar(client);
    VUGain->setOrientation(Qt::Vertical);
    VUGain->setRange(0, 100);
    VUGain->setGeometry(tw(11730, 720, 225, 1845));
    Check6 = new QCheckBox(tr("AGC"), client);
    Check6->setObjectName(QStringLiteral("Check6"));
    Check6->setChecked(true);
    Check6->setGeometry(tw(11145, 2700, 900, 255));
    VUVolume = new QProgressBar(client);
    VUVolume->setOrientation(Qt::Vertical);
    VUVolume->setRange(0, 100);
    VUVolume->hide();

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(tw(0, 6270, 9495, 270));
    StatusBar1->setStyleSheet(QStringLiteral("QStatusBar { background: rgb(212,208,200); }"
                                             "QStatusBar::item { border: 0px; }"
                                             "QLabel { color: black; border: 1px inset gray; border-style: inset;"
                                             " padding: 0 2px; font-size: 7.5pt; }"));
    // The numbers' panels are as wide as their texts; the first (the state and the whole
    // format) takes the rest. Close together, the five fit the window's width whole even
    // with nine-digit sample counts.
    auto *panels = new QWidget(StatusBar1);
    auto *row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The array counts from 0 but the object names count from 1, as does the panel property set in
    // wire. Only the first panel has a stretch factor, so it takes the width the others leave.
    for (int i = 0; i < 5; ++i) {
        StatusPanels[size_t(i)] = new QLabel(panels);
        StatusPanels[size_t(i)]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        row->addWidget(StatusPanels[size_t(i)], i == 0 ? 1 : 0);
    }
    StatusBar1->addWidget(panels, 1);

    PanelLoad = new QFrame(client);
    PanelLoad->setObjectName(QStringLiteral("PanelLoad"));
    PanelLoad->setFrameShape(QFrame::Panel);
    PanelLoad->setFrameShadow(QFrame::Raised);
    PanelLoad->setLineWidth(2);
    PanelLoad->setAutoFillBackground(true);
    PanelLoad->setStyleSheet(QStringLiteral("QFrame#PanelLoad { background: rgb(212,208,200);"
                                            " border: 2px outset rgb(240,240,240); }"));
    // Lies over the wave view, which reaches from 375 to 3060 twips down. Its children are placed
    // from its width, so the geometry must be set before theirs.
    PanelLoad->setGeometry(tw(2835, 1080, 3885, 990));
    lblInfo = new QLabel(PanelLoad);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    lblInfo->setGeometry(0, 6, PanelLoad->width(), 18);
    imgLoadAni = new QLabel(PanelLoad);
    imgLoadAni->setPixmap(editorlook::busyFrame(0));
    imgLoadAni->setGeometry((PanelLoad->width() - 16) / 2, 26, 16, 16);
    lblTime = new QLabel(QStringLiteral("0"), PanelLoad);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignCenter);
    lblTime->setStyleSheet(QStringLiteral("color: #808080;"));
    lblTime->setGeometry(0, 44, PanelLoad->width(), 16);
    PanelLoad->hide();
    PanelLoad->raise();
}

// Joins the signals of widgets, document, recorder and mixer to this class. It must run after the
// three build methods, because it uses the pointers they set, and only once, because a repeated
// connect would run each handler twice.
void frmDialog2::wire()
{
    connect(ActiveSoundRecorder1, &SoundRecorder::ConversionDone, this, &frmDialog2::ConversionDone);
    // The single shot from Form_Load ends its wait by setting this flag; the timer has no other
    // effect.
    connect(tmrFormatsDelay, &QTimer::timeout, this, [this] { flgFormatsReady = 1; });
    connect(tmrImgLoad, &QTimer::timeout, this, &frmDialog2::tmrImgLoad_Timer);

    connect(mnuNew, &QAction::triggered, this, &frmDialog2::NewFile);
    connect(mnuOpen, &QAction::triggered, this, &frmDialog2::OpenForEdit);
    connect(mnuClose, &QAction::triggered, this, &frmDialog2::CloseFile);
    // Goes through close and therefore closeEvent, so leaving by the menu also asks about unsaved
    // changes.
    connect(mnuExit, &QAction::triggered, this, &QDialog::close);
    connect(mnuSave, &QAction::triggered, this, &frmDialog2::mnuSave_Click);
    connect(mnuSaveAsMP3, &QAction::triggered, this, &frmDialog2::mnuSaveAsMP3_Click);
    connect(mnuSaveAsWMA, &QAction::triggered, this, &frmDialog2::mnuSaveAsWMA_Click);
    connect(mnuSaveasAAC, &QAction::triggered, this, &frmDialog2::mnuSaveasAAC_Click);
    connect(mnuSaveasM4A, &QAction::triggered, this, &frmDialog2::mnuSaveasM4A_Click);
    connect(mnuSaveasMP4, &QAction::triggered, this, &frmDialog2::mnuSaveasMP4_Click);
    connect(mnuSaveSelectedWAV, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedWAV_Click);
    connect(mnuSaveSelectedMP3, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedMP3_Click);
    connect(mnuSaveSelectedWMA, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedWMA_Click);
    connect(mnuSaveSelectedasAAC, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedasAAC_Click);
    connect(mnuSaveSelectedasM4A, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedasM4A_Click);
    connect(mnuSaveSelectedasMP4, &QAction::triggered, this, &frmDialog2::mnuSaveSelectedasMP4_Click);
    connect(mnuID3, &QAction::triggered, this, &frmDialog2::mnuID3_Click);
    connect(mnuMP3Encoder, &QAction::triggered, this, &frmDialog2::mnuMP3Encoder_Click);
    connect(mnuWAVSettings, &QAction::triggered, this, &frmDialog2::mnuWAVSettings_Click);
    connect(mnuWMAEncoder, &QAction::triggered, this, &frmDialog2::mnuWMAEncoder_Click);
    connect(mnuAACEncoder, &QAction::triggered, this, &frmDialog2::mnuAACEncoder_Click);
    connect(NCTWavPlayer1, &WaveDocument::Progress, this, &frmDialog2::WaveProgress);
    // Each change of the selection rewrites the whole status display, not just the two position
    // panels.
    connect(waveView, &WaveView::selectionChanged, this, &frmDialog2::RefreshStatus);

    // Editing commands.
    const std::pair<QAction *, void (frmDialog2::*)()> edits[] = {
        {mnuUndo, &frmDialog2::UndoEdit},         {mnuRedo, &frmDialog2::RedoEdit},
        {mnuSelectAll, &frmDialog2::mnuSelectAll_Click}, {mnuCut, &frmDialog2::CutSelection},
        {mnuCopy, &frmDialog2::CopySelection},   {mnuPaste, &frmDialog2::PasteClip},
        {mnuMix, &frmDialog2::MixClip},           {mnuPasteFromFile, &frmDialog2::PasteFromFile},
        {mnuZoomIn, &frmDialog2::ZoomInView},     {mnuZoomOut, &frmDialog2::ZoomOutView},
        {mnuFull, &frmDialog2::ZoomFullView},     {mnuConvertFromMenu, &frmDialog2::ChooseFormat},
    };
    // The checked flag that triggered sends along is dropped, as the commands have no parameter
    // for it.
    for (const auto &[action, command] : edits)
        connect(action, &QAction::triggered, this, command);
    // Only the fourth panel, EndPos, gets the filter, although all five carry the panel number; a
    // double-click on another panel does not reach eventFilter.
    StatusPanels[3]->installEventFilter(this);
    for (int i = 0; i < 5; ++i)
        StatusPanels[size_t(i)]->setProperty("panel", i + 1);

    // Transport and levels.
    connect(cmdPlay, &QAbstractButton::released, this, &frmDialog2::cmdPlay_MouseUp);
    connect(cmdPause, &QAbstractButton::clicked, this, &frmDialog2::cmdPause_Click);
    // The note goes as soon as the button is pressed, before cmdStop_MouseUp runs on the release.
    connect(cmdStop, &QAbstractButton::pressed, imgStopPlayToSelect, &QWidget::hide);
    connect(cmdStop, &QAbstractButton::released, this, &frmDialog2::cmdStop_MouseUp);
    connect(cmdToStart, &QAbstractButton::released, this, &frmDialog2::cmdToStart_MouseUp);
    connect(cmdPunchInOut, &QAbstractButton::clicked, this, &frmDialog2::cmdPunchInOut_Click);
    connect(cmdSelect, &QAbstractButton::clicked, this, &frmDialog2::cmdSelect_Click);
    connect(cmdRecord, &QAbstractButton::clicked, this, &frmDialog2::cmdRecord_Click);
    connect(NCTWavPlayer1, &WaveDocument::WavePlaybackDone, this, &frmDialog2::NCTWavPlayer1_WavePlaybackDone);
    connect(NCTWavPlayer1, &WaveDocument::StateChanged, this, &frmDialog2::NCTWavPlayer1_StateChanged);
    // The document's gain is scaled by 655.35 for each percent, so 32768 shows as 50. The cast
    // cuts off the fraction.
    connect(NCTWavPlayer1, &WaveDocument::GainChanged, this,
            [this] { VUGain->setValue(int(NCTWavPlayer1->RecordGain / 655.35)); });
    // Levels are measured against 32768 and divided as whole numbers: 16384 shows as 50 and 32767
    // as 99. The multiplication comes first, since dividing first would give 0 for every level
    // below 32768.
    connect(NCTWavPlayer1, &WaveDocument::InputLevel, this, [this](int level) { VUGain->setValue(level * 100 / 32768); });
    connect(NCTWavPlayer1, &WaveDocument::OutputLevel, this,
            [this](int level) { VUVolume->setValue(level * 100 / 32768); });
    connect(tmrPlayTime, &QTimer::timeout, this, &frmDialog2::tmrPlayTime_Timer);
    connect(Volume, &QSlider::valueChanged, this, &frmDialog2::Volume_ValueChanged);
    connect(Gain, &QSlider::valueChanged, this, &frmDialog2::Gain_ValueChanged);
    connect(Check6, &QCheckBox::toggled, this, &frmDialog2::Check6_Click);
    connect(Mixer, &MasterMixer::MixerChanged, this, &frmDialog2::Mixer_MixerChanged);
}

// Picks out double-clicks on objects that carry a panel number, passes that number on and returns
// true, which stops the event there. Everything else goes to the base class unchanged.
bool frmDialog2::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonDblClick && watched->property("panel").isValid()) {
        StatusBar1_PanelDblClick(watched->property("panel").toInt());
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// --- start-up and closing -------------------------------------------------------------

void frmDialog2::Form_Load()
{
    // The folder is read from the global settings at each opening, replacing what ED still holds
    // from an earlier window.
    ED.EdWorkFolder = G.DefaultAudioFolder;
    HelpFile = QStringLiteral("help/audio-editor.html");
    EdTags = new TagAttributes(this);
    // A selection plays round and round until Stop; the document keeps it gapless.
    NCTWavPlayer1->setLoopSelection(true);
    ActiveSoundRecorder1->InitRecorder(this, 0, -1);
    // Cleared before the timer starts, because the wait below ends only when the timer sets it to
    // 1, after 2000 ms. The format lists are not asked for until then. With the delay skipped, the
    // flag is set at once and no timer runs.
    flgFormatsReady = 0;
    if (initDelaySkipped()) {
        flgFormatsReady = 1;
    } else {
        tmrFormatsDelay->start();
        platform::waitUntil([this] { return flgFormatsReady == 1; });
    }
    mnuEncoding->setEnabled(true);
    InitMP3EncoderOptions();
    // ED outlives the window and may still hold the values of an earlier opening. Setting all the
    // defaults before LoadConfig makes every start the same, with the loaded settings on top; in
    // the other order the defaults would wipe them out.
    SetMP3Defaults();
    InitWMAEncoder();
    SetWMADefaults();
    SetAACDefaults();
    SetWAVDefaults();
    TagHolder::instance()->HolderOption = true;
    LoadConfig();
    NCTWavPlayer1->AutoGainControl = true;
    NCTWavPlayer1->TempFolder = appFolder();

    // A device the control cannot use gives way to the first one it can.
    if (!NCTWavPlayer1->RecordDeviceFound()) {
        // Devices are tried from 1 upwards and the search stops at the first usable one. Trying a
        // device means selecting it, which is why the loop changes the document as it goes.
        int chosen = 0;
        for (int i = 1; i <= NCTWavPlayer1->RecordDeviceCount() && chosen == 0; ++i) {
            NCTWavPlayer1->setRecordDevice(i);
            if (NCTWavPlayer1->RecordDeviceFound())
                chosen = i;
        }
        // When nothing was usable, this sets device 0 and does not leave the last device tried in
        // place. After a hit it repeats the choice already made.
        NCTWavPlayer1->setRecordDevice(chosen);
    }
    // The same search for playback, independent of the recording device: either can be replaced
    // while the other stays.
    if (!NCTWavPlayer1->PlayDeviceFound()) {
        int chosen = 0;
        for (int i = 1; i <= NCTWavPlayer1->PlayDeviceCount() && chosen == 0; ++i) {
            NCTWavPlayer1->setPlayDevice(i);
            if (NCTWavPlayer1->PlayDeviceFound())
                chosen = i;
        }
        NCTWavPlayer1->setPlayDevice(chosen);
    }
    // Comes after the device search, so that the input lines are looked through on the device that
    // was finally chosen.
    SelectMicInput();
    // The factor spreads the slider's 0 to 100 over 0 to 65535: 20 becomes 13107. The play volume
    // below uses the same scale.
    NCTWavPlayer1->RecordGain = Gain->SliderValue().toDouble() * 655.35;
    ResetStatus();
    NCTWavPlayer1->PlayVolume = Volume->SliderValue().toDouble() * 655.35;
    Mixer->InitMixer();
    const int master = Mixer->GetMasterVolume(MasterVolumeInfo[0], MasterVolumeInfo[1], 0);
    // The slider now takes over the system's master volume in place of its design value of 50. A
    // number outside 0 to 100 is refused and leaves it. If the value changes, Volume_ValueChanged
    // runs at once.
    Volume->setSliderValue(QString::number(master));
    VUVolume->setValue(master);
    // Set at the very end, so handlers called by the lines above, such as the one for the volume
    // slider, run before the start-up counts as complete.
    m_started = true;
}

// Refuses the close while a command runs or when the user wants to keep unsaved changes. The
// running command is checked first, so no question comes up in the middle of an edit. The base
// class is called last: for a visible dialog it rejects, which leads through done to
// Form_QueryUnload a second time, where m_closed turns it into a no-op.
void frmDialog2::closeEvent(QCloseEvent *e)
{
    // An edit in hand runs to its end; the window closes right after it.
    if (m_command) {
        m_closePending = true;
        e->ignore();
        return;
    }
    if (!closeMayDiscard()) {
        e->ignore();
        return;
    }
    Form_QueryUnload();
    QDialog::closeEvent(e);
}

// True when the window may go: nothing was changed, the window is already shut down, or the user
// accepts the loss. It only asks and changes nothing itself.
bool frmDialog2::closeMayDiscard()
{
    if (m_closed || !NCTWavPlayer1->isEdited())
        return true;
    // Cancel is the default button, so a hasty Enter keeps the editor open and the changes with
    // it.
    const auto answer = platform::messageBox(this, QMessageBox::Warning, tr("Audio Editor"),
                                             tr("The sound has changes that are not saved. Close the editor and "
                                                "lose them?"),
                                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Ok;
}

// Also reached without closeEvent, by accept or reject, so the shut-down work has to be called
// here too. It asks nothing about unsaved changes; a caller that needs the question must go
// through close.
void frmDialog2::done(int r)
{
    Form_QueryUnload();
    QDialog::done(r);
}

// The shut-down work, done once however often it is called. The order is fixed: first the running
// job ends, then the settings are saved, then the document is closed and the option windows are
// hidden.
void frmDialog2::Form_QueryUnload()
{
    if (m_closed)
        return;
    // Set before the wait below and not after it. Events must still be handled for a save to
    // finish, and a second close arriving meanwhile would otherwise start the shut-down again.
    m_closed = true;
    // A save in hand finishes and is reported before the recorder goes; an open or
    // a paste is of no use once the window has gone.
    if (m_job == Job::Save)
        platform::waitUntil([this] { return m_job != Job::Save; });
    else if (m_job != Job::None)
        ActiveSoundRecorder1->StopConversion();
    // After the wait, so that whatever a finishing save still changes in the settings is in place
    // before they are written.
    SaveConfig();
    unsetCursor();
    if (parentWidget())
        parentWidget()->unsetCursor();
    // The document may be closed only now that no save is in hand. The pointer shape was reset
    // before, on the parent as well, so no wait cursor stays behind in the window underneath.
    NCTWavPlayer1->CloseDocument();
    for (QDialog *w : std::initializer_list<QDialog *>{mp3Setup, wavSetup, wmaSetup, aacSetup})
        if (w)
            w->hide();
}

// Handles F1 and Escape itself and leaves other keys to QDialog. Escape has to be caught because
// QDialog would answer it with reject, which goes straight to done and skips the question in
// closeEvent.
void frmDialog2::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        // The help is tried in steps: an empty path means the page was not found; otherwise the
        // desktop is asked to open it, then the showHelpInBrowser function if one was set, and as
        // a last resort the user is told the path.
        const QString page = platform::helpPage(HelpFile);
        if (page.isEmpty())
            message(tr("Help"), tr("The help was not found: reinstall Wavelorn to put it back."));
        else if (!platform::openWithDesktop(page)) {
            if (showHelpInBrowser)
                showHelpInBrowser(this, page);
            else
                message(tr("Help"), tr("No program to show the help was found. Open %1 in a web browser.").arg(page));
        }
        return;
    }
    // Escape closes as the close box does, asking first about unsaved changes.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmDialog2::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
}

// --- encoder lists and defaults --------------------------------------------------------

void frmDialog2::InitMP3EncoderOptions()
{
    using editorformats::Entry;
    // Fills three lists from the formats the recorder reports for encoder 0. It only adds entries
    // and never clears, so it is meant to run once per window, after the start-up wait and before
    // a list is used.
    const int n = ActiveSoundRecorder1->EncoderInputFormatCount(0);
    for (int i = 0; i < n; ++i) {
        const SoundRecorder::InputFormat f = ActiveSoundRecorder1->EncoderInputFormat(0, i);
        // Rates above 48000 are left out of all three lists. From there on a list position can
        // differ from the recorder's number, for example position 4 for format 5 when one was
        // skipped before it.
        if (f.rate > 48000)
            continue;
        const QString text = ActiveSoundRecorder1->EncoderInputFormatName(0, i);
        // Keeps the recorder's own number i in the entry, so the choice can be traced back to it
        // whatever its position in the list.
        const Entry e{f.rate, f.channels, f.bits, i, false};
        editorformats::addEntry(mp3Setup->ComboInputFormats, text, e);
        editorformats::addEntry(wavSetup->ComboInputFormats, text, e);
        Entry w = e;
        // For WMA, rates below 22025 keep their row but read as dashes: 16000 becomes a
        // placeholder and 22050 stays a real entry. Rows thus stay level with the other two lists,
        // and findEntry passes over the placeholders.
        w.placeholder = f.rate < 22025;
        editorformats::addEntry(wmaSetup->cboWMAInputFormats, w.placeholder ? QStringLiteral("----") : text, w);
    }
    // Nothing is chosen until the windows show a stored format.
    mp3Setup->ComboInputFormats->setCurrentIndex(-1);
    wavSetup->ComboInputFormats->setCurrentIndex(-1);
    wmaSetup->cboWMAInputFormats->setCurrentIndex(-1);
}

// Repeats the starting values of EditorValues, because those apply only once per run while this is
// needed at each opening. A default changed in one place must be changed in the other. The same
// holds for the three methods like it below.
void frmDialog2::SetMP3Defaults()
{
    ED.EdMP3Mode = 1;
    ED.EdMP3Preset = 1;
    ED.EdMP3BitRate = 128000;
    ED.EdMP3SampleRate = 44100;
    ED.EdMP3Channels = 2;
    ED.EdMP3Bits = 16;
    ED.EdMP3UseOriginal = 0;
}

void frmDialog2::SetWAVDefaults()
{
    ED.EdWAVSampleRate = 44100;
    ED.EdWAVChannels = 2;
    ED.EdWAVBits = 16;
    ED.EdWAVUseOriginal = 0;
}

// The order of the items is the meaning of EdWMAMode: position 0 is by quality, position 1 is
// constant bit rate. Swapping them would turn stored settings around.
void frmDialog2::InitWMAEncoder()
{
    wmaSetup->cboWMAMode->addItems({tr("VBR (Variable Bit Rate)"), tr("CBR (Constant Bit Rate)")});
}

void frmDialog2::SetWMADefaults()
{
    ED.EdWMAMode = 1;
    ED.EdWMASampleRate = 44100;
    ED.EdWMAChannels = 2;
    ED.EdWMABits = 16;
    ED.EdWMABitRate = 128000;
    ED.EdWMAVBRQuality = 90;
    ED.EdWMAUseOriginal = 0;
}

// The bit rate here is in kbit/s, so 128 corresponds to the 128000 of the MP3 and WMA defaults.
void frmDialog2::SetAACDefaults()
{
    ED.EdAACQuality = 100;
    ED.EdAACBitRate = 128;
    ED.EdAACSampleRate = 44100;
    ED.EdAACChannels = 2;
    ED.EdAACBits = 16;
    ED.EdAACAddPhoto = 0;
    ED.EdAACUseOriginal = 0;
    // The cover belongs to a document opened earlier, and ED would otherwise carry it over into
    // the new window.
    ED.EdCoverFile.clear();
}

// The four option windows are made once in the constructor and shown again each time, so the lists
// filled at start-up stay in them. Their results go into ED, which is why nothing is read back
// here.
void frmDialog2::mnuMP3Encoder_Click() { platform::execModal(mp3Setup); }
void frmDialog2::mnuWAVSettings_Click() { platform::execModal(wavSetup); }
void frmDialog2::mnuWMAEncoder_Click() { platform::execModal(wmaSetup); }
void frmDialog2::mnuAACEncoder_Click() { platform::execModal(aacSetup); }

// --- status and busy display -------------------------------------------------------------

namespace {
// Formats a length as minutes and seconds with two digits each. Minutes are not turned into hours:
// 3725 seconds gives 62:05.
QString minutesSeconds(double seconds)
{
    // Rounding to whole seconds comes before the split. That way 119.7 becomes 120 and shows as
    // 02:00; splitting first could give 01:60.
    const qint64 secs = qint64(std::nearbyint(seconds));
    const qint64 m = secs / 60, s = secs - 60 * m;
    return QStringLiteral("%1:%2").arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
}
} // namespace

// Brings the whole display in line with the document and ends the busy look: progress back to 0,
// the pointer back to normal, the wave redrawn. It takes everything from the document, the gain
// slider and ED.OutputFile, so it can be called at any time after the window is built.
void frmDialog2::RefreshStatus()
{
    WaveDocument *d = NCTWavPlayer1;
    StatusPanels[0]->setText(d->StatusText());
    StatusPanels[1]->setText(QStringLiteral("nSamples: %1").arg(d->SampleCount()));
    StatusPanels[2]->setText(QStringLiteral("StartPos: %1").arg(d->SelectionStart()));
    StatusPanels[3]->setText(QStringLiteral("EndPos: %1").arg(d->SelectionEnd()));
    StatusPanels[4]->setText(QStringLiteral("Time:") + minutesSeconds(d->SamplesToSeconds(d->SampleCount())));
    // The small clock shows where the selection starts, while the last status panel shows the
    // length of the whole sound.
    lblPosn->setText(minutesSeconds(d->SamplesToSeconds(d->SelectionStart())));
    setWindowTitle(tr("Audio Edit - File: ") + ED.OutputFile);
    lblProgress->setStyleSheet(QStringLiteral("QLabel { background: #C0C0C0; color: black; }"));
    lblProgress->setText(tr("Progress"));
    ProgressBar1->setValue(0);
    // Puts the gain slider's value on the meter until the next gain or input level signal
    // overwrites it.
    VUGain->setValue(Gain->value());
    unsetCursor();
    waveView->update();
}

// Empties the display without reading sample counts from the document. The AGC box follows the
// document here, so AutoGainControl has to be set beforehand, as Form_Load does.
void frmDialog2::ResetStatus()
{
    Check6->setChecked(NCTWavPlayer1->AutoGainControl);
    flgPaused = 0;
    ClearInfo();
    for (QLabel *p : StatusPanels)
        p->clear();
}

// Starts the busy panel with its clock at zero. Only the time is reset; the animation frame in ED
// is left alone. hideBusy must follow, or the panel stays and the timer goes on running.
void frmDialog2::showBusy(const QString &text)
{
    lblInfo->setText(text);
    PanelLoad->show();
    // Brings the panel above its siblings again, in case another widget was raised since it was
    // last shown.
    PanelLoad->raise();
    BusySeconds = 0;
    lblTime->setText(QStringLiteral("00:00"));
    tmrImgLoad->start();
}

void frmDialog2::hideBusy()
{
    PanelLoad->hide();
    tmrImgLoad->stop();
}

// Runs on each tick: shows a frame, then moves the clock and the frame number on. The frame is
// drawn before the step, so the number in ED is the next one to show.
void frmDialog2::tmrImgLoad_Timer()
{
    imgLoadAni->setPixmap(editorlook::busyFrame(ED.LoadAnimIndex));
    // One tick is 125 ms. An eighth is exact in binary, so adding it up brings no rounding drift:
    // 600 ticks make 75 seconds, shown as 01:15.
    BusySeconds += 0.125f;
    const int m = int(BusySeconds / 60);
    const int s = int(BusySeconds - 60 * m);
    lblTime->setText(QStringLiteral("%1:%2").arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0')));
    // Wraps from 7 back to 0, so the eight frames take one second a round.
    ED.LoadAnimIndex = (ED.LoadAnimIndex + 1) % 8;
}

// Looks for a recording line whose name contains mic, in any case of letters, and selects it.
// Names can be read only for the selected line, so each line is selected in turn. If several
// match, the last one wins: with Mic, Line and Microphone the choice is 2.
void frmDialog2::SelectMicInput()
{
    WaveDocument *d = NCTWavPlayer1;
    const int count = d->RecordLineCount();
    // A negative count ends the search before any line is touched. With a count of 0 the loop does
    // not run and the present line is simply set again.
    if (count < 0)
        return;
    // Remembered before the loop so that the original line can be put back when no name matches.
    int chosen = d->RecordLine();
    for (int i = 0; i < count; ++i) {
        d->setRecordLine(i);
        if (d->RecordLineName().toLower().contains(QLatin1String("mic")))
            chosen = i;
    }
    // Needed in every case, since the loop ends with the last line selected, whatever was found.
    d->setRecordLine(chosen);
}

// Runs the command that belongs to a toolbar key. The table pairs the keys given out in
// buildToolbar with methods that take no argument; an unknown key matches no row and has no effect
// beyond a brief change of pointer.
void frmDialog2::Toolbar1_ButtonClick(const QString &key)
{
    static const std::pair<const char *, void (frmDialog2::*)()> commands[] = {
        {"New", &frmDialog2::NewFile},
        {"Open", &frmDialog2::OpenForEdit},
        {"Save", &frmDialog2::SaveFile},
        {"Convert", &frmDialog2::ChooseFormat},
        {"Cut", &frmDialog2::CutSelection},
        {"Copy", &frmDialog2::CopySelection},
        {"Paste", &frmDialog2::PasteClip},
        {"Mix", &frmDialog2::MixClip},
        {"Undo", &frmDialog2::UndoEdit},
        {"Redo", &frmDialog2::RedoEdit},
        {"ZoomIn", &frmDialog2::ZoomInView},
        {"ZoomOut", &frmDialog2::ZoomOutView},
        {"Full", &frmDialog2::ZoomFullView},
        {"Amplify+", &frmDialog2::AmplifyIncrease},
        {"Amplify-", &frmDialog2::AmplifyDecrease},
        {"Null", &frmDialog2::NullSignal},
        {"InsSilence", &frmDialog2::InsertSilence},
        {"FadeIn", &frmDialog2::FadeIn},
        {"FadeOut", &frmDialog2::FadeOut},
        {"Invert", &frmDialog2::InvertSignal},
        {"Reverse", &frmDialog2::ReverseSignal},
        {"Normalize", &frmDialog2::NormalizeSignal},
        {"Echo", &frmDialog2::ApplyEcho},
        {"Stretch", &frmDialog2::ApplyStretch},
    };
    // Clicks are dropped, not queued, while another command runs, and before the pointer is
    // changed, so the running command's display is not disturbed.
    if (commandRunning())
        return;
    // Set before the command, because some commands work on the spot. RefreshStatus takes it away
    // again when the command calls it.
    setCursor(Qt::WaitCursor);
    for (const auto &[name, command] : commands)
        if (key == QLatin1String(name)) {
            (this->*command)();
            // Keys are unique in the table, so the search can stop after the first match. If a
            // command returns with its job still going, the check below leaves the wait pointer in
            // place.
            break;
        }
    // A command that ends without refreshing leaves the pointer as it was before.
    if (cursor().shape() == Qt::WaitCursor && m_job == Job::None)
        unsetCursor();
}

// A plain notice with this window as its parent, for results that need no answer.
void frmDialog2::message(const QString &title, const QString &text)
{
    platform::messageBox(this, QMessageBox::Information, title, text);
}
