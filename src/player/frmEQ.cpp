/*
 * Shows and edits the 18 equaliser gains, the on/off switch, the boost and the preset, working
 * directly on the values in G. A user action changes G, updates the controls it affects and then
 * calls the Equaliser's SetEQ(). Dragging a knob follows the cursor from mouse down to mouse up
 * and stores a new gain at each move. Positions are given in twips, 15 to a pixel, while the knobs
 * move in whole pixels from 0 to 60. Stored slider values grow downwards, so the gain shown is the
 * stored value negated.
 */
#include "player/frmEQ.h"

#include "core/Globals.h"
#include "core/ImageList.h"
#include "player/Equaliser.h"
#include "player/PlayerHost.h"
#include "queue/WindowLook.h"
#include "widgets/DragImage.h"
#include "widgets/PictureButton.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace {

using queuelook::twips;

// Left edge of slider b inside the panel, twips.
int sliderLeft(int band) { return 45 + 210 * band; }

// The panel behind the sliders: a groove for each band and the 0 dB line.
class EQPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The background is filled first and the lines are drawn over it. The knobs are child widgets,
    // so they cover the grooves without any drawing here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(18, 44, 92));
        g.setColorAt(1, QColor(6, 20, 48));
        p.fillRect(rect(), g);
        // The knob's middle at gain 0 (top 450 twips, knob 255 high).
        const qreal zero = (450 + 255 / 2.0) / 15.0;
        // The dashed line lies at 38.5 pixels: the knob's top at gain 0 is 30 pixels down, and
        // half its height adds 8.5.
        p.setPen(QPen(QColor(120, 160, 220, 110), 1, Qt::DashLine));
        p.drawLine(QPointF(0, zero), QPointF(width(), zero));
        p.setPen(QPen(QColor(2, 8, 20), 2));
        for (int b = 0; b < 18; ++b) {
            // The groove runs through the middle of the 135 twip wide knob: for band 0 that is (45
            // + 67.5) / 15 = 7.5 pixels. Its ends stay half a knob's height away from the panel's
            // edges.
            const qreal x = (sliderLeft(b) + 135 / 2.0) / 15.0;
            p.drawLine(QPointF(x, 255 / 30.0), QPointF(x, height() - 255 / 30.0));
        }
    }
};

QLabel *smallLabel(QWidget *parent, const QString &text, const QRect &r, Qt::Alignment align = Qt::AlignCenter)
{
    QLabel *l = queuelook::label(parent, text, r);
    l->setWordWrap(false);
    l->setAlignment(align);
    QFont f = l->font();
    f.setPixelSize(9);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #9fc4ff; background: transparent;"));
    return l;
}

} // namespace

frmEQ::frmEQ(Equaliser *eq, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_eq(eq)
{
    setObjectName(QStringLiteral("frmEQ"));
    setWindowTitle(tr("EQ"));
    popUp = [](QMenu *m) { m->exec(QCursor::pos()); };
    sliderPicture.fill(41);
    build();
}

// With a host the position comes from the host, otherwise from the system. A drag must take both
// its start and its moves from here, because only the difference between them counts.
QPoint frmEQ::cursor() const
{
    PlayerHost *h = m_eq->host();
    return h ? h->cursorPos() : QCursor::pos();
}

void frmEQ::build()
{
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 5310, 2535).size());

    // The sliders' panel, with the scale beside it and the bands under it.
    PanelEQBack = new EQPanel(this);
    PanelEQBack->setObjectName(QStringLiteral("PanelEQBack"));
    PanelEQBack->setGeometry(twips(450, 330, 3825, 1170));
    for (int b = 0; b < 18; ++b) {
        auto *s = new DragImage(PanelEQBack);
        s->setObjectName(QStringLiteral("EQSlider%1").arg(b));
        // The starting top of 450 twips is 30 pixels, the middle of the knob's travel and so gain
        // 0.
        s->setGeometry(twips(sliderLeft(b), 450, 135, 255));
        // A frequency of 0 in G means none is set, and the Equaliser's own figure for the band is
        // shown instead.
        s->setToolTip(QStringLiteral(" %1 Hz ").arg(G.EQFrequencies[size_t(b)] ? G.EQFrequencies[size_t(b)]
                                                                             : Equaliser::Frequencies[size_t(b)]));
        connect(s, &DragImage::mouseDown, this, [this, b] { EQSlider_MouseDown(b); });
        connect(s, &DragImage::mouseMove, this, [this, b] { EQSlider_MouseMove(b); });
        connect(s, &DragImage::mouseUp, this, [this, b] { EQSlider_MouseUp(b); });
        // Stored before showSliderPicture() is called, which finds the knob through this array and
        // draws the picture at the size set above.
        EQSlider[size_t(b)] = s;
        showSliderPicture(b, 41);
    }
    const int panelLeft = 450, panelTop = 330;
    smallLabel(this, QStringLiteral("+15"), twips(60, panelTop - 45, 375, 210), Qt::AlignRight | Qt::AlignVCenter);
    smallLabel(this, QStringLiteral("0"), twips(60, panelTop + 480, 375, 210), Qt::AlignRight | Qt::AlignVCenter);
    smallLabel(this, QStringLiteral("-15"), twips(60, panelTop + 1005, 375, 210), Qt::AlignRight | Qt::AlignVCenter);
    const struct {
        int band;
        const char *text;
    } marks[] = {{0, "80"}, {3, "125"}, {5, "250"}, {7, "500"}, {9, "1k"}, {11, "2k"}, {13, "4k"}, {15, "8k"}, {17, "14k"}};
    // Each text is centred under its knob: 67 is half the knob's width and 240 half the label's.
    // Band 3 has its left edge at 675 in the panel, so its label starts at 450 + 675 + 67 - 240 =
    // 952 twips.
    for (const auto &m : marks)
        smallLabel(this, QString::fromLatin1(m.text),
                   twips(panelLeft + sliderLeft(m.band) + 67 - 240, panelTop + 1185, 480, 210));

    lblEQCVal = new QLabel(this);
    lblEQCVal->setObjectName(QStringLiteral("lblEQCVal"));
    lblEQCVal->setGeometry(twips(4350, 1080, 840, 300));
    lblEQCVal->setAlignment(Qt::AlignCenter);
    lblEQCVal->setStyleSheet(QStringLiteral("color: #7dffa0; background: transparent; font-weight: bold; font-size: 14px;"));

    // The preset in use and the menu of presets.
    smallLabel(this, tr("Preset"), twips(4350, 90, 840, 210));
    lblCurrentEQ = new QLabel(this);
    lblCurrentEQ->setObjectName(QStringLiteral("lblCurrentEQ"));
    lblCurrentEQ->setGeometry(twips(4350, 300, 840, 300));
    lblCurrentEQ->setAlignment(Qt::AlignCenter);
    lblCurrentEQ->setStyleSheet(QStringLiteral("color: white; background: #061633; border: 1px solid #4a74b8;"
                                               " border-radius: 3px; font-weight: bold;"));
    btnEQSelect = new PictureButton(tr("Presets"), this);
    btnEQSelect->setObjectName(QStringLiteral("btnEQSelect"));
    btnEQSelect->setGeometry(twips(4350, 660, 840, 330));
    btnEQSelect->setToolTip(tr(" Select Preset "));

    // The switch and its state.
    Image11 = new PictureButton(this);
    Image11->setObjectName(QStringLiteral("Image11"));
    Image11->setGeometry(twips(450, 1770, 510, 330));
    Image11->setToolTip(tr(" Equalizer On / Off "));
    // The picture is made at the button's size, so the geometry has to be set before this.
    Image11->setPicture(ImageList::picture(43, Image11->size()));
    lblEQState = queuelook::label(this, tr("Equalizer [OFF]"), twips(1050, 1785, 1500, 300));
    lblEQState->setObjectName(QStringLiteral("lblEQState"));

    // The boost.
    queuelook::label(this, tr("Boost"), twips(2640, 1785, 600, 300));
    btnBoostDec = new PictureButton(QStringLiteral("-"), this);
    btnBoostDec->setObjectName(QStringLiteral("btnBoostDec"));
    btnBoostDec->setGeometry(twips(3270, 1755, 330, 330));
    lblBoost = new QLabel(this);
    lblBoost->setObjectName(QStringLiteral("lblBoost"));
    lblBoost->setGeometry(twips(3615, 1770, 450, 300));
    lblBoost->setAlignment(Qt::AlignCenter);
    lblBoost->setStyleSheet(QStringLiteral("color: #7dffa0; background: #061633; border: 1px solid #4a74b8;"
                                           " border-radius: 3px; font-weight: bold;"));
    btnBoostInc = new PictureButton(QStringLiteral("+"), this);
    btnBoostInc->setObjectName(QStringLiteral("btnBoostInc"));
    btnBoostInc->setGeometry(twips(4080, 1755, 330, 330));

    cmdDone = new PictureButton(tr("Done"), this);
    cmdDone->setObjectName(QStringLiteral("cmdDone"));
    cmdDone->setGeometry(twips(4500, 1725, 690, 390));

    mnuEQ = new QMenu(tr("EQ"), this);
    mnuEQ->setStyleSheet(QStringLiteral(
        "QMenu { background: #14305e; color: white; border: 1px solid #4a74b8; }"
        "QMenu::item:selected { background: #2f6bc4; }"));
    mnuEQ->addAction(tr("Custom"), this, [this] { choosePreset(Equaliser::Custom); });
    mnuEQ->addAction(tr("Copy to Custom"), this, [this] { copyToCustom(); });
    mnuEQ->addSeparator();
    // Each entry captures its own p by value, so the menu position and the preset number stay tied
    // together after the loop ends.
    for (int p = 0; p < 16; ++p)
        mnuEQ->addAction(QString::fromLatin1(Equaliser::PresetNames[size_t(p)]), this, [this, p] { choosePreset(p); });

    connect(Image11, &PictureButton::clicked, this, &frmEQ::Image11_Click);
    connect(btnBoostDec, &PictureButton::clicked, this, &frmEQ::btnBoostDec_Click);
    connect(btnBoostInc, &PictureButton::clicked, this, &frmEQ::btnBoostInc_Click);
    connect(btnEQSelect, &PictureButton::clicked, this, &frmEQ::btnEQSelect_Click);
    connect(cmdDone, &PictureButton::clicked, this, &frmEQ::cmdDone_Click);
    // Comes after the label has been made, and fills it before the window is first shown.
    showBoost();
}

bool frmEQ::event(QEvent *e)
{
    // Each activation shows the boost as it stands.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        showBoost();
    // The base class must still get the event, as the boost is only refreshed in passing.
    return QDialog::event(e);
}

// The boost is stored as 0..8 and shown as -4..4, so a stored 4 reads as 0.
void frmEQ::showBoost() { lblBoost->setText(QString::number(G.EQBoost - 4)); }

// Records the picture's number beside drawing it, so sliderPicture tells what each knob shows at
// the moment.
void frmEQ::showSliderPicture(int band, int picture)
{
    sliderPicture[size_t(band)] = picture;
    DragImage *s = EQSlider[size_t(band)];
    s->setPicture(ImageList::picture(picture, s->size()));
}

// Rounds twips to the nearest pixel and limits the result to the knob's travel: 450 gives 30, and
// 1000 gives 67, which becomes 60. A band outside 0..17 is ignored.
void frmEQ::setSliderTop(int band, int twips)
{
    if (band < 0 || band >= 18)
        return;
    DragImage *s = EQSlider[size_t(band)];
    // Values from a damaged file still leave the knob inside its panel.
    s->move(s->x(), std::clamp(int(std::lround(twips / 15.0)), 0, 60));
}

// Returns the pixel position in twips, so a top that was not a multiple of 15 comes back rounded:
// 457 set is 450 read.
int frmEQ::sliderTop(int band) const { return EQSlider[size_t(band)]->y() * 15; }

void frmEQ::showSwitch()
{
    const bool on = G.flgEQOn != 0;
    lblEQState->setText(on ? tr("Equalizer [ON]") : tr("Equalizer [OFF]"));
    switchPicture = on ? 44 : 43;
    Image11->setPicture(ImageList::picture(switchPicture, Image11->size()));
    // All knobs change with the switch, 42 for on and 41 for off, the same two pictures a drag
    // uses.
    for (int b = 0; b < 18; ++b)
        showSliderPicture(b, on ? 42 : 41);
}

void frmEQ::showValues()
{
    // Calls on the Equaliser for the sliders; the rest of the display is brought up to date here,
    // and nothing is sent through SetEQ().
    m_eq->SetSliders();
    // A preset number outside the table leaves the old name standing, since it would index past
    // the names.
    if (G.EQPreset >= 0 && G.EQPreset <= Equaliser::Custom)
        lblCurrentEQ->setText(G.EQPresetNames[size_t(G.EQPreset)]);
    showSwitch();
    showBoost();
}

void frmEQ::SetEQ()
{
    // Whatever nonzero value stood for on becomes 0, and 0 becomes 1. The flag has to change
    // before the display and the Equaliser are updated, as showSwitch() reads it.
    G.flgEQOn = G.flgEQOn != 0 ? 0 : 1;
    showSwitch();
    m_eq->SetEQ();
}

void frmEQ::btnBoostDec_Click()
{
    // At the lowest boost, shown as -4, a click changes nothing and sends nothing.
    if (G.EQBoost <= 0)
        return;
    --G.EQBoost;
    showBoost();
    m_eq->SetEQ();
}

void frmEQ::btnBoostInc_Click()
{
    if (G.EQBoost >= 8)
        return;
    ++G.EQBoost;
    showBoost();
    m_eq->SetEQ();
}

void frmEQ::btnEQSelect_Click() { popUp(mnuEQ); }

// Makes p the preset in use, shows its name, loads it and then sends the equaliser; loading comes
// first so that the new preset is what gets sent. p indexes the names directly and must lie in
// 0..Custom, which the menu's entries keep to.
void frmEQ::choosePreset(int p)
{
    G.EQPreset = int16_t(p);
    lblCurrentEQ->setText(G.EQPresetNames[size_t(p)]);
    m_eq->LoadPreset(p);
    m_eq->SetEQ();
}

// Overwrites the Custom row with that of the preset in use and then selects Custom. If Custom is
// already in use the copy changes nothing, and if the preset number is out of range the row is
// kept and merely selected.
void frmEQ::copyToCustom()
{
    // The table row of the preset in use, not the sliders as they stand.
    if (G.EQPreset >= 0 && G.EQPreset <= Equaliser::Custom)
        G.EQPresets[Equaliser::Custom] = G.EQPresets[size_t(G.EQPreset)];
    choosePreset(Equaliser::Custom);
}

void frmEQ::EQSlider_MouseDown(int band)
{
    const QPoint c = cursor();
    // The distance from the knob's top to the cursor, kept so the knob does not jump when grabbed.
    // With the cursor at 400 and the top at 30 pixels it is 370; moving to 385 then puts the top
    // at 15.
    GrabY = int(std::lround(c.y() - sliderTop(band) / 15.0));
    flgDrag = -1;
    lblEQCVal->setText(QString::number(-G.EQSliderValues[size_t(band)]));
    showSliderPicture(band, 42);
}

void frmEQ::EQSlider_MouseMove(int band)
{
    // Moves without a pressed button are ignored; -1 is set on mouse down and cleared on mouse up.
    if (flgDrag != -1)
        return;
    const QPoint c = cursor();
    const int v = std::clamp(c.y() - GrabY, 0, 60);
    // The position goes back as twips. A top of 15 pixels is passed as 225, then stored as (15 -
    // 30) / 2 = -7 and shown as 7.
    setSliderTop(band, 15 * v);
    // Truncated toward zero: 29, 30 and 31 all give 0.
    G.EQSliderValues[size_t(band)] = int16_t((v - 30) / 2);
    m_eq->SetEQ();
    lblEQCVal->setText(QString::number(-G.EQSliderValues[size_t(band)]));
    // The Custom row holds gains with plus as louder, the opposite sign to EQSliderValues. This
    // band is written there whichever preset is in use.
    G.EQPresets[Equaliser::Custom][size_t(band)] = int16_t(-G.EQSliderValues[size_t(band)]);
}

void frmEQ::EQSlider_MouseUp(int band)
{
    flgDrag = 0;
    lblEQCVal->clear();
    // Mouse down lit the knob with picture 42. It goes dark again only when the equaliser is off,
    // since lit is the normal look while it is on.
    if (G.flgEQOn == 0)
        showSliderPicture(band, 41);
}

void frmEQ::cmdDone_Click() { accept(); }
