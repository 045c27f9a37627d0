/*
 * Runs a fixed-size dialog that edits the scope settings kept in G. The controls are built first
 * and then filled from G, and from there on a click on a colour, width, type or shape writes its
 * new value straight back to G. The two check boxes have no handler of their own: their state is
 * read when a button that needs it is pressed. The scope takes the settings over when SetScope is
 * called, which Select and Apply do. Stepping through the presets changes the preset number and
 * the picture, while the colours, type and shape wait for Select.
 */
#include "player/frmScopeSetup.h"

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "player/PlayerHost.h"
#include "player/Scope.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

namespace {

using queuelook::twips;

// These colours hold red in the low byte, then green, then blue, the reverse of the usual web
// order. toWindows packs them the same way, so orange (255, 128, 0) becomes 255 + 128 * 256 =
// 33023 and comes back unchanged. Alpha is dropped.
QColor fromWindows(int32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }
int32_t toWindows(const QColor &c) { return int32_t(c.red() | (c.green() << 8) | (c.blue() << 16)); }

QLabel *darkLabel(QWidget *parent, const QString &text, const QRect &r, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setAlignment(align);
    return l;
}

PictureButton *button(QWidget *parent, const QString &caption, const QString &tip, const QRect &r)
{
    auto *b = new PictureButton(caption, parent);
    b->setGeometry(r);
    b->setToolTip(tip);
    return b;
}

} // namespace

frmScopeSetup::frmScopeSetup(Scope *scope, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_scope(scope)
{
    setObjectName(QStringLiteral("frmScopeSetup"));
    setWindowTitle(tr("Scope Options"));
    // build has to come before Form_Load, which writes to the swatches, labels and buttons that
    // build creates.
    build();
    Form_Load();
}

void frmScopeSetup::build()
{
    setFixedSize(twips(0, 0, 4740, 6195).size());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromWindows(0xE0E0E0));
    pal.setColor(QPalette::WindowText, QColor(20, 20, 20));
    pal.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    setPalette(pal);

    // The preset stepper and its preview.
    cmdBack = button(this, QStringLiteral("<"), tr(" Previous "), twips(405, 120, 450, 390));
    lblNumber = darkLabel(this, QStringLiteral("1"), twips(900, 120, 600, 390), Qt::AlignCenter);
    QFont big = lblNumber->font();
    big.setBold(true);
    big.setPixelSize(16);
    lblNumber->setFont(big);
    cmdNext = button(this, QStringLiteral(">"), tr(" Next "), twips(1545, 120, 450, 390));
    cmdSelect = button(this, tr("Select"), tr(" Use this preset "), twips(2925, 120, 1410, 390));
    PanelPresets = new QFrame(this);
    PanelPresets->setFrameShape(QFrame::Panel);
    PanelPresets->setFrameShadow(QFrame::Sunken);
    PanelPresets->setGeometry(twips(330, 630, 4080, 1335));
    imgScope = new QLabel(PanelPresets);
    imgScope->setGeometry(twips(75, 75, 3930, 1185));

    cmdSelect2 = button(this, tr("Apply"), tr(" Apply the settings "), twips(2925, 2070, 1410, 390));
    Label1 = darkLabel(this, tr("Click on a colour to change"), twips(405, 2070, 2450, 390));

    // The colour swatches.
    const struct {
        // The address of the member that receives the frame, so that one loop can fill all three.
        QFrame **swatch;
        const char *caption;
        int left;
    } swatches[] = {{&ColLine, "Line Colour", 330}, {&ColPeeks, "Peak Colour", 1695}, {&ColBack, "Back Colour", 3060}};
    // Each swatch over its caption.
    for (const auto &s : swatches) {
        auto *f = new QFrame(this);
        f->setFrameShape(QFrame::Box);
        // The 330 wide swatch is centred over its 1380 wide caption: (1380 - 330) / 2 = 525.
        f->setGeometry(twips(s.left + 525, 2535, 330, 330));
        f->setCursor(Qt::PointingHandCursor);
        // A plain QFrame has no clicked signal, so eventFilter turns a mouse release on it into a
        // click.
        f->installEventFilter(this);
        *s.swatch = f;
        darkLabel(this, tr(s.caption), twips(s.left, 2880, 1380, 240), Qt::AlignCenter);
    }

    // Type and width.
    auto *type = new QGroupBox(tr("Type"), this);
    type->setGeometry(twips(330, 3195, 4080, 1170));
    // The index is the value kept in G.ScopeType, not the place on the window: Spectrum is 1
    // although it stands above Oscilloscope, which is 0.
    optType[1] = new QRadioButton(tr("Spectrum"), type);
    optType[1]->setGeometry(twips(150, 270, 1500, 300));
    optType[0] = new QRadioButton(tr("Oscilloscope"), type);
    optType[0]->setGeometry(twips(150, 660, 1500, 300));
    darkLabel(type, tr("Oscilloscope Width"), twips(1950, 270, 1950, 300), Qt::AlignCenter);
    for (int i = 0; i < 4; ++i) {
        // The caption is also data: lblScopeWidth_Click reads the number back from it as the new
        // width, so it must stay a plain number.
        QLabel *l = darkLabel(type, QString::number(i + 1), twips(2100 + i * 420, 660, 360, 300), Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        l->setFrameShape(QFrame::StyledPanel);
        l->installEventFilter(this);
        lblScopeWidth[size_t(i)] = l;
    }
    // The ids given here are the values stored in G. idClicked reports clicks by the user and not
    // setChecked, so filling the buttons from G does not run the click handlers.
    m_type = new QButtonGroup(this);
    m_type->addButton(optType[0], 0);
    m_type->addButton(optType[1], 1);

    // Shape.
    auto *shape = new QGroupBox(tr("Shape"), this);
    shape->setGeometry(twips(330, 4455, 4080, 645));
    optShape[0] = new QRadioButton(tr("Rectangle"), shape);
    optShape[0]->setGeometry(twips(150, 270, 1500, 300));
    optShape[1] = new QRadioButton(tr("Rounded"), shape);
    optShape[1]->setGeometry(twips(2100, 270, 1500, 300));
    m_shape = new QButtonGroup(this);
    m_shape->addButton(optShape[0], 0);
    m_shape->addButton(optShape[1], 1);

    chkBack = new QCheckBox(tr("Show Background"), this);
    chkBack->setGeometry(twips(405, 5220, 2100, 300));
    // A starting state that Form_Load replaces with the one in G before the constructor ends.
    chkBack->setChecked(true);
    chkAutoScroll = new QCheckBox(tr("Auto Change"), this);
    chkAutoScroll->setGeometry(twips(405, 5565, 2100, 300));
    chkAutoScroll->setChecked(true);
    cmdOK = button(this, tr("OK"), QString(), twips(2925, 5265, 1410, 480));

    connect(cmdBack, &PictureButton::clicked, this, &frmScopeSetup::cmdBack_Click);
    connect(cmdNext, &PictureButton::clicked, this, &frmScopeSetup::cmdNext_Click);
    connect(cmdSelect, &PictureButton::clicked, this, &frmScopeSetup::cmdSelect_Click);
    connect(cmdSelect2, &PictureButton::clicked, this, &frmScopeSetup::cmdSelect2_Click);
    connect(cmdOK, &PictureButton::clicked, this, &frmScopeSetup::cmdOK_Click);
    connect(m_type, &QButtonGroup::idClicked, this, &frmScopeSetup::optType_Click);
    connect(m_shape, &QButtonGroup::idClicked, this, &frmScopeSetup::optShape_Click);
}

bool frmScopeSetup::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, so the cast to a mouse event is reached for a button release and
    // for nothing else.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    if (watched == ColLine)
        ColLine_Click();
    else if (watched == ColPeeks)
        ColPeeks_Click();
    else if (watched == ColBack)
        ColBack_Click();
    for (int i = 0; i < 4; ++i)
        if (watched == lblScopeWidth[size_t(i)])
            lblScopeWidth_Click(i);
    // The event is passed on rather than swallowed, so the label or frame still gets its release.
    return QDialog::eventFilter(watched, event);
}

int frmScopeSetup::ScopePresetShown() const { return G.ScopePreset; }

// Changes the look of the swatch and keeps the raw number in its "colour" property. G is left
// alone, so a caller with a new colour stores it itself.
void frmScopeSetup::setSwatch(QFrame *swatch, int32_t colour)
{
    swatch->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid #303030; }")
                              .arg(fromWindows(colour).name()));
    swatch->setProperty("colour", colour);
}

// Widths count from 1 and the labels from 0: width 3 makes label 2 bold. A width outside 1 to 4
// leaves all four labels plain.
void frmScopeSetup::markWidth(int width)
{
    for (int i = 0; i < 4; ++i) {
        QFont f = lblScopeWidth[size_t(i)]->font();
        f.setBold(i == width - 1);
        lblScopeWidth[size_t(i)]->setFont(f);
    }
}

void frmScopeSetup::selectOption(std::array<QRadioButton *, 2> &options, QButtonGroup *group, int index)
{
    // A value no option stands for leaves both unmarked.
    group->setExclusive(false);
    // While a group is exclusive its checked button cannot be unchecked from code, which is why
    // exclusiveness is off during this loop and on again after it.
    for (int i = 0; i < 2; ++i)
        options[size_t(i)]->setChecked(i == index);
    group->setExclusive(true);
}

void frmScopeSetup::showPreview()
{
    previewShown = G.ScopePreset;
    imgScope->setPixmap(Scope::presetPicture(G.ScopePreset, imgScope->size()));
    lblNumber->setText(QString::number(G.ScopePreset));
}

// Copies G into the controls and writes nothing back, so it can be run again to show the current
// settings.
void frmScopeSetup::Form_Load()
{
    setSwatch(ColLine, G.ScopeLineColour);
    setSwatch(ColPeeks, G.ScopePeakColour);
    setSwatch(ColBack, G.ScopeBackColour);
    markWidth(G.ScopeWidth);
    selectOption(optType, m_type, G.ScopeType);
    selectOption(optShape, m_shape, G.ScopeShape);
    chkBack->setChecked(G.ScopeShowBack != 0);
    chkAutoScroll->setChecked(G.ScopeAutoChange != 0);
    showPreview();
}

void frmScopeSetup::cmdBack_Click()
{
    G.ScopePreset = int16_t(G.ScopePreset - 1);
    // Stepping back from 1 gives 0 and wraps to the last preset. The test also brings a stored
    // number of 0 or less back into range.
    if (G.ScopePreset <= 0)
        G.ScopePreset = G.ScopePresets;
    showPreview();
}

void frmScopeSetup::cmdNext_Click()
{
    G.ScopePreset = int16_t(G.ScopePreset + 1);
    // Stepping on from the last preset wraps to 1.
    if (G.ScopePreset > G.ScopePresets)
        G.ScopePreset = 1;
    showPreview();
}

// Preset numbers start at 1, the table at 0, so preset 1 reads entry 0. A number outside the table
// skips the copying, but the background box is still stored and the current settings are still
// applied.
void frmScopeSetup::SelectPreset(int preset)
{
    if (preset >= 1 && preset <= Scope::Presets) {
        const Scope::Preset &p = Scope::PresetTable[size_t(preset - 1)];
        G.ScopeLineColour = p.line;
        G.ScopePeakColour = p.peak;
        G.ScopeBackColour = p.back;
        G.ScopeType = p.type;
        G.ScopeShape = p.shape;
        setSwatch(ColLine, p.line);
        setSwatch(ColPeeks, p.peak);
        setSwatch(ColBack, p.back);
        // The box is set before G.ScopeShowBack is read from it below, so a valid preset and a
        // number outside the table share that one line.
        chkBack->setChecked(p.showBack == 1);
    }
    G.ScopeShowBack = chkBack->isChecked() ? 1 : 0;
    selectOption(optType, m_type, G.ScopeType);
    selectOption(optShape, m_shape, G.ScopeShape);
    m_scope->SetScope();
}

void frmScopeSetup::cmdSelect2_Click()
{
    // Ticking the background box stores nothing by itself, so its state has to reach G before
    // SetScope runs.
    G.ScopeShowBack = chkBack->isChecked() ? 1 : 0;
    m_scope->SetScope();
}

// The colour parameter refers to the field in G itself, so a chosen colour is stored at once and
// stays there when the dialog closes.
void frmScopeSetup::pickColour(QFrame *swatch, int32_t &colour)
{
    const QColor c = platform::colourDialog(this, QColor(), tr("Colour"));
    // Cancelled: nothing changes.
    if (!c.isValid())
        return;
    colour = toWindows(c);
    setSwatch(swatch, colour);
}

void frmScopeSetup::ColLine_Click() { pickColour(ColLine, G.ScopeLineColour); }
void frmScopeSetup::ColPeeks_Click() { pickColour(ColPeeks, G.ScopePeakColour); }
void frmScopeSetup::ColBack_Click() { pickColour(ColBack, G.ScopeBackColour); }

void frmScopeSetup::lblScopeWidth_Click(int index)
{
    // The index runs from 0 to 3 and the bold mark takes a width from 1 to 4, hence the 1 added.
    markWidth(index + 1);
    G.ScopeWidth = int16_t(lblScopeWidth[size_t(index)]->text().toInt());
}

void frmScopeSetup::optType_Click(int index) { G.ScopeType = int16_t(index); }
void frmScopeSetup::optShape_Click(int index) { G.ScopeShape = int16_t(index); }

void frmScopeSetup::cmdOK_Click()
{
    // The automatic change box is read here and nowhere else, so closing the window by its title
    // bar leaves G.ScopeAutoChange as it was. SetScope is not called: settings picked since the
    // last Select or Apply remain in G.
    G.ScopeShowBack = chkBack->isChecked() ? 1 : 0;
    G.ScopeAutoChange = chkAutoScroll->isChecked() ? 1 : 0;
    m_scope->showAutoChange();
    accept();
}
