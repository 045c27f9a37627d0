/*
 * Builds the output panel with its hidden format options and popup menu, and keeps the chosen
 * format and destination in step with the program-wide values in G. A format choice arrives
 * through the popup or SetFormat, ticks one option, and from there updates the names in G and the
 * labels. Clicks on the two destination switches come in through the event filter and change the
 * flags in G that the folder label is written from. Encoder values travel from G to the converter
 * through the port, and the settings window, if it has been made, shows the text the port gives
 * back.
 */
#include "convert/OutputFormats.h"
#include "convert/ConverterPort.h"
#include "convert/ConvertLook.h"
#include "convert/FormatTable.h"
#include "convert/frmMP3.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/frmSetDir.h"
#include "widgets/FitLabel.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

// The path in G wins once it has been filled in; until then the platform layer is asked for it.
QString appFolder() { return G.AppPath.isEmpty() ? platform::appPath() : G.AppPath; }

const char *kNotDuringConversion = "Not available during conversion";
const char *kSameFolderText = "Same as original audio file";
// One wording whether mirror output was just switched on or read at start: no folder of
// this name is made, so it is not written as one.
const char *kMirrorText = " > Create mirror folders";

} // namespace

// The port is set first, then the area is built, then the popup. A tick reaches UpdateSaveLable,
// which writes to lblSaveDir, so no option may be ticked before buildArea has finished; a menu
// pick also needs m_items.
OutputFormats::OutputFormats(QWidget *mainWindow, AudioConverter *converter, QObject *parent, QWidget *areaParent)
    : QObject(parent), m_mainWindow(mainWindow), m_converter(converter) {
    setPort(std::make_unique<AudioConverterPort>(converter));
    buildArea(areaParent ? areaParent : mainWindow);

    m_menu = new QMenu(m_mainWindow);
    m_menu->setObjectName(QStringLiteral("mnuFormats"));
    // Items count from 1 like the names f1..f19, so m_items[0] stays null and must not be used.
    for (int item = 1; item <= formats::Count; ++item) {
        QAction *a = m_menu->addAction(QString::number(item));   // replaced by FillcboFormats
        a->setObjectName(QStringLiteral("f%1").arg(item));
        connect(a, &QAction::triggered, this, [this, item] { pickMenuItem(item); });
        m_items[item] = a;
    }
    QAction *close = m_menu->addAction(tr("Close Select Window"));
    close->setObjectName(QStringLiteral("mnuClose"));   // no action: it only closes the popup
}

// With a main window, Qt's parent ownership deletes the menu and the settings window, so deleting
// them here as well is left to the case without one.
OutputFormats::~OutputFormats() {
    if (!m_mainWindow) {
        delete m_setup;   // without a main window nothing else owns them
        delete m_menu;
        delete m_area;
    }
}

// The former port is destroyed here, so a pointer taken earlier from port() must not be kept
// across this call. The new port has been sent nothing yet: SetOthersFormats, SetMP3Format and
// sendWindowChoices pass on the values in force.
void OutputFormats::setConverter(AudioConverter *converter) {
    m_converter = converter;
    setPort(std::make_unique<AudioConverterPort>(converter));
}

// Takes ownership of the port. Null is accepted, and the methods that send values then return
// without doing anything.
void OutputFormats::setPort(std::unique_ptr<ConverterPort> port)
{
    m_port = std::move(port);
    // The sample file is read aside: its format reaches the settings window when known.
    if (m_port)
        m_port->acmFormatRead = [this]() {
            // Both members are looked up when the callback runs, not when it is set, so a settings
            // window made after the port still receives the text, and none is made just for it.
            if (m_setup) m_setup->txtACMFormatString->setText(m_port->formatText(ConverterPort::Text::ACM));
        };
}

// ---------------------------------------------------------------- the output area

void OutputFormats::buildArea(QWidget *parent) {
    m_area = new QWidget(parent);
    m_area->setObjectName(QStringLiteral("outputArea"));
    convertlook::apply(m_area);

    // The hidden options: the format choice itself. Exclusive by hand, so that code
    // may also untick every one (no format chosen).
    Frame1 = new QFrame(m_area);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->hide();
    // Addresses of the members in order of format number: index 0 is format 1 (chWMA), index 2 is
    // format 3 (chMP3), and index 19 is the APE slot, 20. The array in optionOf must keep the same
    // order, or a number would tick another format's option.
    QRadioButton **options[20] = {&chWMA, &chMP2, &chMP3, &chMP4, &chAAC, &chM4A, &chOGG,
                                &chACM, &chGSM, &chVOX, &chADPCM, &chAIFC, &chPCM, &chG721,
                                &chG723, &chG726, &chDSP, &chULAW, &chALAW, &chAPE};
    for (int i = 0; i < 20; ++i) {
        auto *o = new QRadioButton(Frame1);
        o->setAutoExclusive(false);
        // The table covers numbers 1..19 and gives nullptr beyond them, so the last option, at i =
        // 19, gets its name from a literal instead.
        o->setObjectName(i < formats::Count ? QString::fromLatin1(formats::byNumber(i + 1)->option)
                                            : QStringLiteral("chAPE"));
        connect(o, &QRadioButton::toggled, this, [this, o](bool on) { onOptionToggled(o, on); });
        *options[i] = o;
    }

    // Makes a label as a child of the area, in bold on request. It does not set a colour itself.
    auto white = [this](const QString &text, bool bold = false) {
        auto *l = new QLabel(text, m_area);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };

    auto *heading = white(tr("Conversion Format"), true);
    auto *line = white(tr("Audio files and CD's will be converted to this format"));
    // One line whatever the format: a long caption (WMA's) is drawn a little
    // smaller instead of wrapping and pushing the rows below it down.
    lblConversionFormat = new FitLabel(m_area, Qt::ElideRight, 0.8);
    lblConversionFormat->setObjectName(QStringLiteral("lblConversionFormat"));
    // An ignored width keeps a long text from widening the panel; the label takes the room it is
    // given and fits its text into that.
    lblConversionFormat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblConversionFormat->setStyleSheet(QStringLiteral("color: rgb(255,220,120);"));
    btnChangeFormat = new PictureButton(tr("Change Format"), m_area);
    btnChangeFormat->setObjectName(QStringLiteral("btnChangeFormat"));
    btnChangeFormat->setToolTip(tr(" Choose the output format "));
    btnChangeFormat->setFixedSize(110, 22);
    connect(btnChangeFormat, &PictureButton::clicked, this, [this] { btnChangeFormat_Click(); });

    auto *convertTo = white(tr("Convert to >"), true);
    // A long folder gives way in its middle, so that its end (the mirror
    // folders' note) stays in sight beside the button.
    lblSaveDir = new FitLabel(m_area, Qt::ElideMiddle);
    lblSaveDir->setObjectName(QStringLiteral("lblSaveDir"));
    lblSaveDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdChangeDir = new PictureButton(QStringLiteral("..."), m_area);
    cmdChangeDir->setObjectName(QStringLiteral("cmdChangeDir"));
    cmdChangeDir->setToolTip(tr(" Change Conversion Folder "));
    cmdChangeDir->setFixedSize(28, 20);
    connect(cmdChangeDir, &PictureButton::clicked, this, [this] { cmdChangeDir_Click(); });
    cmdSetOutputDir = new PictureButton(tr("Set Output Directory"), m_area);
    cmdSetOutputDir->setObjectName(QStringLiteral("cmdSetOutputDir"));
    // Stays hidden and is not placed in the layout below. Its handler does the work for the "..."
    // button and the File menu item, which call it directly.
    cmdSetOutputDir->hide();
    connect(cmdSetOutputDir, &PictureButton::clicked, this, [this] { cmdSetOutputDir_Click(); });

    // The index is the one DoSaveType takes: 0 for the same-folder switch, 1 for the mirror
    // switch. The event filter relies on the pictures and captions having the same order.
    const QString captions[2] = {tr("Convert to same folder as original audio file"), tr("Create mirror folders")};
    for (int i = 0; i < 2; ++i) {
        imgOutputTo[i] = new QLabel(m_area);
        imgOutputTo[i]->setObjectName(QStringLiteral("imgOutputTo%1").arg(i));
        imgOutputTo[i]->setFixedSize(16, 16);
        imgOutputTo[i]->setPixmap(convertlook::crossPicture());   // the cross until DoSaveType says otherwise
        imgOutputTo[i]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the mouse release is caught in eventFilter, for the
        // picture and its caption alike.
        imgOutputTo[i]->installEventFilter(this);
        lblOutputTo[i] = white(captions[i]);
        lblOutputTo[i]->setObjectName(QStringLiteral("lblOutputTo%1").arg(i));
        lblOutputTo[i]->setCursor(Qt::PointingHandCursor);
        lblOutputTo[i]->installEventFilter(this);
    }

    auto *v = new QVBoxLayout(m_area);
    v->setContentsMargins(8, 4, 8, 4);
    v->setSpacing(2);
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(heading, 1);
    headRow->addWidget(btnChangeFormat);
    v->addLayout(headRow);
    v->addWidget(line);
    v->addWidget(lblConversionFormat);
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(convertTo);
    dirRow->addWidget(lblSaveDir, 1);
    dirRow->addWidget(cmdChangeDir);
    v->addLayout(dirRow);
    for (int i = 0; i < 2; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(imgOutputTo[i]);
        row->addWidget(lblOutputTo[i], 1);
        v->addLayout(row);
    }
    v->addStretch(1);
    // At 15 twips to the pixel, 6600 / 15 = 440 and 2280 / 15 = 152.
    m_area->resize(440, 152);   // 6600 x 2280 twips
}

QWidget *OutputFormats::outputArea() { return m_area; }

bool OutputFormats::eventFilter(QObject *watched, QEvent *event) {
    // The type is tested before the cast, since an event of another type is not a QMouseEvent.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 2; ++i)
            if (watched == imgOutputTo[i] || watched == lblOutputTo[i]) {
                DoSaveType(i);
                // The release counts as handled and does not go on to the label.
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- format choice

QRadioButton *OutputFormats::optionOf(int number) const {
    // Built anew on each call because the members are null until buildArea has filled them.
    const std::array<QRadioButton *, 20> all{chWMA, chMP2, chMP3, chMP4, chAAC, chM4A, chOGG,
                                             chACM, chGSM, chVOX, chADPCM, chAIFC, chPCM, chG721,
                                             chG723, chG726, chDSP, chULAW, chALAW, chAPE};
    // Accepts 20 for the APE option, which formats::byNumber does not, so a number that is valid
    // here may still have no table entry.
    if (number < 1 || number > 20) return nullptr;
    return all[number - 1];
}

// Keeps the options exclusive. With MP3 ticked, ticking OGG calls this for OGG; the loop unticks
// MP3, whose own signal arrives with on = false and returns at once. The label is updated after
// the loop, when just one option is left ticked, because UpdateSaveLable takes the first ticked
// one it meets.
void OutputFormats::onOptionToggled(QRadioButton *option, bool on) {
    if (!on || m_ticking) return;
    m_ticking = true;
    for (int n = 1; n <= 20; ++n)
        if (QRadioButton *o = optionOf(n); o != option && o->isChecked()) o->setChecked(false);
    m_ticking = false;
    UpdateSaveLable();   // the option's Click
}

// Does not touch the labels or the names in G: SaveFormatName and FormatName keep the values of
// the last format until another is chosen.
void OutputFormats::clearFormatChoice() {
    m_ticking = true;
    for (int n = 1; n <= 20; ++n) optionOf(n)->setChecked(false);
    m_ticking = false;
}

int OutputFormats::tickedFormatNumber() const {
    for (int n = 1; n <= formats::Count; ++n)
        if (optionOf(n)->isChecked()) return n;
    return 0;
}

QMenu *OutputFormats::mnuFormats() { return m_menu; }

QString OutputFormats::menuCaption(int number) const {
    const auto *f = formats::byNumber(number);
    return f ? QString::fromUtf8(f->caption) : QString();
}

QString OutputFormats::extensionOf(int number) {
    const auto *f = formats::byNumber(number);
    return f ? QString::fromLatin1(f->extension) : QString();
}

// Has to run before a format is picked, because pickMenuItem copies the item's text into the
// caption label, and until now the items read "1" to "19".
void OutputFormats::FillcboFormats() {
    for (int item = 1; item <= formats::Count; ++item)
        m_items[item]->setText(QString::fromUtf8(formats::byMenuItem(item)->caption));
    const auto &names = formats::fileTypeNames();
    // The table has 15 entries, so slots 1..14 get a text and 15..26 are emptied; slot 0 and slots
    // 27..30 are left as they are.
    for (int slot = 1; slot <= 26; ++slot)
        FileTypeNames[slot] = slot < int(names.size()) ? QString::fromUtf8(names[slot]) : QString();
}

// Common end of both ways to choose a format, a click in the popup and SetFormat. The item is a
// menu position, not a format number, so the table translates it before an option is ticked.
// G.OutputFormat is not written here; btnChangeFormat_Click does that afterwards.
void OutputFormats::pickMenuItem(int item) {
    const auto *f = formats::byMenuItem(item);
    if (!f) return;
    optionOf(f->number)->setChecked(true);
    G.FormatName = QString::fromLatin1(f->formatName);
    // Called directly as well, since ticking an option that is already ticked sends no toggled
    // signal.
    UpdateSaveLable();
    lblConversionFormat->setText(m_items[item]->text());
    lblConversionFormat->setToolTip(lblConversionFormat->text());
}

void OutputFormats::SetFormat(int number) {
    const auto *f = formats::byNumber(number);
    if (!f) return;   // any other number changes nothing at all
    optionOf(number)->setChecked(true);
    // Going through the menu action gives the same names and caption as a click by the user.
    // Ticking the option again in pickMenuItem then changes nothing.
    m_items[f->menuItem]->trigger();
}

void OutputFormats::btnChangeFormat_Click(QWidget *from) {
    // At the pointer, or below the window that asked when the pointer is elsewhere.
    QWidget *button = from ? from : btnChangeFormat;
    QPoint at = QCursor::pos();
    // A pointer outside the visible button would open the popup far from it, for example after a
    // key press, so the popup goes to the button's lower left corner instead.
    if (button && button->isVisible() && !button->rect().contains(button->mapFromGlobal(at)))
        at = button->mapToGlobal(QPoint(0, button->height()));
    m_menu->exec(at);   // a chosen item's action runs before this returns
    // If the popup was closed without a choice, the ticks are unchanged and the same number is
    // stored again. With no format or APE ticked the result is 0 and OutputFormat keeps its value.
    if (int n = tickedFormatNumber()) G.OutputFormat = int16_t(n);
    if (m_mnuCreateCDOf) m_mnuCreateCDOf->setText(tr("Create CD of ") + G.FormatName + tr(" files"));
}

// Sends the program-wide rate, channels and options to the port, one format after another. Call it
// again whenever one of these values changes. Each text is read back after its setter, so the
// window shows what the converter made of the values and not what was asked for.
void OutputFormats::SetOthersFormats() {
    ConverterPort *c = m_port.get();
    if (!c) return;
    using T = ConverterPort::Text;
    // The settings window, once made, shows what each format now is.
    frmSetup *s = m_setup;
    // Takes the label as a pointer to member, so that the missing window is tested in this one
    // place and the setters below run with or without it.
    auto show = [c, s](QLabel *frmSetup::*line, T which) {
        if (s) (s->*line)->setText(c->formatText(which));
    };
    const int F = G.Frequency, C = G.Channels;
    c->SetADPCMFormat(F, C);
    show(&frmSetup::txtADPCMFormatString, T::ADPCM);
    c->SetGSMFormat(F);
    show(&frmSetup::txtGSMFormatString, T::GSM);
    // No setter is called for DSP; its line is read again after the GSM one has run.
    show(&frmSetup::txtDSPFormatString, T::DSP);
    c->SetVOXFormat(F);
    show(&frmSetup::txtVOXFormatString, T::VOX);
    c->SetULAWFormat(F, C);
    show(&frmSetup::txtULAWFormatString, T::ULAW);
    c->SetALAWFormat(F, C);
    show(&frmSetup::txtALAWFormatString, T::ALAW);
    // MP2 at a rate the new frequency or channels do not carry takes the nearest they do
    // while they are in force: Setup shows what is sent, and the user's rate is kept.
    const int mp2 = mp2Bitrate();
    c->SetMP2Format(F, mp2, C);
    if (s) s->showMp2Bitrates(mp2Bitrates(), mp2);
    show(&frmSetup::txtMP2FormatString, T::MP2);
    c->SetG723Format(F, G.G723Bits);
    show(&frmSetup::txtG723FormatString, T::G723);
    c->SetG726Format(F, G.G726Bits);
    show(&frmSetup::txtG726FormatString, T::G726);
    // m_aifcType counts from 0 as the list does, while the setter is given a number from 1: the
    // first entry, PCM, is sent as 1.
    c->SetAIFCFormat(m_aifcType + 1, F, C, 16);
    show(&frmSetup::txtAIFCFormatString, T::AIFC);
    c->SetRAWFormat(1, F, C, 16);
    show(&frmSetup::txtRAWFormatString, T::RAW);
    c->SetG721Format(F);
    show(&frmSetup::txtG721FormatString, T::G721);
    c->SetPCMFormat(F, C, 16);
    // The WAV line: the sample file's format, else PCM at this rate and channels.
    show(&frmSetup::txtACMFormatString, T::ACM);
}

namespace {
const int kMp2ListKbps[] = {112, 128, 160, 192, 256, 320};
} // namespace

// Keeps the ascending order of the list, which mp2Bitrate uses to settle ties. The result is empty
// if none of the rates is carried.
QList<int> OutputFormats::mp2Bitrates() {
    QList<int> offered;
    for (int k : kMp2ListKbps)
        if (AudioConverter::mp2Carries(G.Frequency, k, G.Channels)) offered << k;
    return offered;
}

// Picks the nearest offered rate. If 320 is wanted and 112, 128 and 160 are offered, the result is
// 160. On a tie the earlier, lower rate stays, as the comparison is strict: 160 wanted with 128
// and 192 as neighbours gives 128. With nothing offered it returns 0.
int OutputFormats::mp2Bitrate() {
    const bool listed = std::find(std::begin(kMp2ListKbps), std::end(kMp2ListKbps), G.MP2Bitrate) != std::end(kMp2ListKbps);
    // A stored rate outside the list, such as 224, is treated as 320 and not as its nearest
    // neighbour.
    const int wanted = listed ? G.MP2Bitrate : 320;
    int best = 0;
    for (int k : mp2Bitrates())
        if (best == 0 || std::abs(k - wanted) < std::abs(best - wanted)) best = k;
    return best;
}

// The path is kept even without a port, so that sendWindowChoices can hand it to a later
// converter.
void OutputFormats::setAcmSampleFile(const QString &path) {
    m_acmSample = path;
    if (m_port) m_port->SetACMSampleFile(path);
}

void OutputFormats::sendWindowChoices() {
    ConverterPort *c = m_port.get();
    if (!c) return;
    c->SetWMAProfile(m_wmaProfile);
    if (!m_acmSample.isEmpty()) c->SetACMSampleFile(m_acmSample);
    // The Ogg options are sent from their window, so without that window there is nothing to pass
    // on.
    if (m_ogg) m_ogg->ApplyOggOptions();
}

// ---------------------------------------------------------------- destination

void OutputFormats::UpdateSaveLable() {
    // The first ticked option in label order gives the word. With none ticked the loop ends
    // without a match and SaveFormatName stays as it was.
    for (int slot : formats::labelOrder()) {
        if (!optionOf(slot)->isChecked()) continue;
        G.SaveFormatName = slot == formats::ApeSlot ? QStringLiteral("APE")
                                                    : QString::fromLatin1(formats::byNumber(slot)->saveFormatName);
        break;
    }
    // Later lines override earlier ones: same-folder mode hides both the folder and the mirror
    // note.
    QString text = G.OutputFolder;
    if (G.flgMirror == 1) text = G.OutputFolder + tr(kMirrorText);
    if (G.flgSameFolder == 1) text = tr(kSameFolderText);
    lblSaveDir->setText(text);
    // The label may shorten a long folder; the tooltip holds the whole text.
    lblSaveDir->setToolTip(text);
}

void OutputFormats::showSwitch(int index, bool on) {
    imgOutputTo[index]->setPixmap(on ? convertlook::tickPicture() : convertlook::crossPicture());
    // Records the state beside the picture, so that it can be read without comparing pixmaps.
    imgOutputTo[index]->setProperty("ticked", on);
}

// Each call flips one switch. Turning one on turns the other off, so the two flags are never both
// 1 afterwards, though both may be 0, which means plain output to OutputFolder. With mirror on,
// DoSaveType(0) clears flgMirror and sets flgSameFolder; a second DoSaveType(0) leaves both at 0.
void OutputFormats::DoSaveType(int index) {
    if (index == 0) {
        if (G.flgSameFolder == 1) {
            showSwitch(0, false);
            G.flgSameFolder = 0;
            // Turning the mode off brings back the user's folder from SavedOutputFolder, whatever
            // OutputFolder held in the meantime.
            G.OutputFolder = G.SavedOutputFolder;
            lblSaveDir->setText(G.OutputFolder);
        } else {
            showSwitch(0, true);
            showSwitch(1, false);
            G.flgMirror = 0;
            G.flgSameFolder = 1;
            lblSaveDir->setText(tr(kSameFolderText));
            // Sent after the flags are set, because directly connected slots run inside the emit
            // and read them.
            emit refreshTrackInfo();
        }
    } else if (index == 1) {
        if (G.flgMirror == 1) {
            showSwitch(1, false);
            G.flgMirror = 0;
            lblSaveDir->setText(G.OutputFolder);
            emit refreshTrackInfo();
        } else {
            showSwitch(0, false);
            showSwitch(1, true);
            // Same-folder mode may have been on until now, so the mirror folders are placed under
            // the saved folder.
            G.OutputFolder = G.SavedOutputFolder;
            G.flgMirror = 1;
            G.flgSameFolder = 0;
            lblSaveDir->setText(G.OutputFolder + tr(kMirrorText));
            emit refreshTrackInfo();
        }
    }
    lblSaveDir->setToolTip(lblSaveDir->text());
}

// The folder is planned anew on each call from what is on disk at that moment. Once the output has
// been written, a second call for the same source can give another folder, so keep the returned
// path for the whole step.
QString OutputFormats::GetFolders(const QString &sourcePath, const QString &secondCopy, const QString &outputName) {
    const auto plan = formats::mirrorPlan(G.OutputFolder, sourcePath, platform::displayName(secondCopy), outputName);
    // A folder that cannot be made is left to the conversion step, which reports it.
    QDir().mkpath(plan.folder);
    MirrorFolder = plan.folder;
    return MirrorFolder;
}

QString OutputFormats::ShowDialog(const QString &title, const QString &startFolder) {
    const QString filter = QStringLiteral(
        "Wav files (*.wav);;MPEG files (*.mp3 *.mp2 *.mp1 *.mpeg);;Ogg Vorbis files (*.ogg);;"
        "AVI files (*.avi);;MPPlus files (*.mpc *.mp+);;WMA files (*.wma)");
    const QStringList chosen = platform::fileDialog(m_mainWindow, platform::FileDialogKind::Open, title,
                                                    startFolder, filter);
    return chosen.isEmpty() ? QString() : chosen.first();
}

// Adds the conversion check to cmdChangeDir_Click, which has none of its own.
void OutputFormats::BtnDir_Click() {
    if (G.flgConverting) {
        Message(tr("Select Folder"), tr(kNotDuringConversion), 0);
        return;
    }
    cmdChangeDir_Click();
}

void OutputFormats::cmdChangeDir_Click() {
    // Choosing a folder makes no sense while files go beside their sources, so the mode has to be
    // given up first. Cancel leaves both the mode and the folder alone.
    if (G.flgSameFolder == 1) {
        const auto answer = platform::messageBox(
            m_mainWindow, QMessageBox::Question, tr("Set Folder"),
            tr("Output is set to same as original audio file, disable?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok) return;
        // The flag is known to be 1 here, so this call switches the mode off and restores the
        // saved folder before the chooser opens.
        DoSaveType(0);
    }
    cmdSetOutputDir_Click();
    UpdateSaveLable();
}

void OutputFormats::cmdSetOutputDir_Click() {
    // Output mode; the chooser's OK sets OutputFolder and SavedOutputFolder.
    frmSetDir chooser(m_mainWindow);
    platform::execModal(&chooser);
}

// Goes straight to the chooser, without the same-folder question that cmdChangeDir_Click asks.
void OutputFormats::mnuOutputDirectory_Click() {
    if (G.flgConverting) {
        Message(tr("Folder"), tr(kNotDuringConversion), 0);
        return;
    }
    cmdSetOutputDir_Click();
    UpdateSaveLable();
}

// ---------------------------------------------------------------- option windows

frmSetup *OutputFormats::setupWindow() {
    if (!m_setup) {
        // m_setup is set before Load runs, so code called from Load that asks for the window gets
        // this one and does not make a second.
        m_setup = new frmSetup(this, m_mainWindow);
        m_setup->Load();   // its choices and texts show the values in force
    }
    return m_setup;
}

frmMP3 *OutputFormats::mp3Window() {
    // Asking for this window also makes the settings window, which is its parent.
    if (!m_mp3) m_mp3 = new frmMP3(this, setupWindow());
    return m_mp3;
}

frmOgg *OutputFormats::oggWindow() {
    // From here on m_ogg is set, which is what makes sendWindowChoices send the Ogg options.
    if (!m_ogg) m_ogg = new frmOgg(this, setupWindow());
    return m_ogg;
}

// Writes into the port's own settings object. Without a port or a settings object it does nothing.
void OutputFormats::SetMP3Format() {
    const auto s = m_port ? m_port->MP3Settings() : nullptr;
    if (!s) return;
    const bool stored = QFileInfo::exists(platform::joinPath(appFolder(), QString::fromLatin1(settings::MConfigFile)));
    // The values in G count only when the configuration file exists and holds a usable bit rate;
    // otherwise zeros would overwrite the converter's defaults.
    if (!stored || G.LameBitrate <= 0) {
        s->EncoderChannelMode = 2;   // "Joint Stereo"; the rest stays the converter's own
    } else {
        s->EncoderBitrate = G.LameBitrate;
        s->EncoderSampleRate = G.LameFrequency;
        s->VBRMethod = G.LameVbrMethod;
        s->EncoderVBRQuality = G.LameVbrQuality;
        s->EncoderMaxBitrate = G.LameMaxVbrBitrate;
        s->ATHControl = G.LameATHControl;
        s->EncoderChannels = G.LameChannels;
        s->ABRBitrate = G.LameAbrBitrate;
        s->EncoderQuality = G.LameQuality;
        // Switches are stored as -1 or 0, so the test is for nonzero; comparing with 1 would read
        // a stored -1 as off.
        s->StrictISOCompliance = G.LameISOCompliance != 0;
        s->ShortBlocks = G.LameShortBlocks != 0;
        s->BitReservoir = G.LameBitReservoir != 0;
        s->BlockType = G.LameBlockTypes != 0;
        s->ErrorProtection = G.LameCRC != 0;
        s->Emphasis = G.LameEmphasis;
        s->EncoderExtra1 = G.LameExtra1;
        s->EncoderExtra3 = G.LameExtra3;
        s->WriteVBRHeader = G.LameVbrHeader != 0;
        s->StrictISOCompliance = G.LameISOCompliance2 != 0;
        s->EncoderExtra2 = G.LameExtra2;
        s->EncoderExtra4 = G.LameExtra4;
        s->EncoderChannelMode = G.LameChannelMode;
    }
    // The settings window's MP3 line shows what the converter will use from now on.
    if (m_setup) m_setup->txtMP3FormatString->setText(m_port->formatText(ConverterPort::Text::MP3));
}

void OutputFormats::UpdateMP3Format() {
    // Without a settings object the values in G stay as they are.
    if (const auto s = m_port ? m_port->MP3Settings() : nullptr) copyMp3Settings(*s);
}

// The way back from SetMP3Format: a switch that is on is stored as -1 and read there as on again.
// A field added to one of the two functions belongs in the other too, or it is lost on the round
// trip.
void copyMp3Settings(const MP3EncoderSettings &s) {
    auto sw = [](bool on) { return on ? -1 : 0; };   // switches are stored as -1 / 0
    G.LameVbrMethod = s.VBRMethod;
    G.LameQuality = s.EncoderQuality;
    G.LameVbrQuality = s.EncoderVBRQuality;
    G.LameMaxVbrBitrate = s.EncoderMaxBitrate;
    G.LameAbrBitrate = s.ABRBitrate;
    G.LameBitrate = s.EncoderBitrate;
    G.LameFrequency = s.EncoderSampleRate;
    G.LameATHControl = s.ATHControl;
    G.LameChannels = s.EncoderChannels;
    G.LameISOCompliance = sw(s.StrictISOCompliance);
    G.LameShortBlocks = sw(s.ShortBlocks);
    G.LameBitReservoir = sw(s.BitReservoir);
    G.LameBlockTypes = sw(s.BlockType);
    G.LameCRC = sw(s.ErrorProtection);
    G.LameEmphasis = s.Emphasis;
    G.LameExtra1 = s.EncoderExtra1;
    G.LameExtra3 = s.EncoderExtra3;
    G.LameVbrHeader = sw(s.WriteVBRHeader);
    G.LameISOCompliance2 = sw(s.StrictISOCompliance);
    G.LameExtra2 = s.EncoderExtra2;
    G.LameExtra4 = s.EncoderExtra4;
    G.LameChannelMode = s.EncoderChannelMode;
}
