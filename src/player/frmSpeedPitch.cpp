/*
 * Lets the user drag two knobs that change the tempo and pitch of the current deck while they
 * move. A press notes where the knob was grabbed, and each move turns the cursor's place into a
 * pixel from 0 to 200, then into a value that goes to the deck and the label. Form_Activate works
 * the other way, placing knobs and labels by what the deck reports. The deck and the song path are
 * asked of the owner when needed, not kept, because the lead can change while the window is open.
 * Memorise stores the label texts in lists in G that share one index.
 */
#include "player/frmSpeedPitch.h"

#include "core/Globals.h"
#include "core/ImageList.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "player/SpeedPitch.h"
#include "queue/WindowLook.h"
#include "widgets/DragImage.h"
#include "widgets/KnobTrack.h"
#include "widgets/PictureButton.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <cmath>

namespace {

using queuelook::twips;

QLabel *valueLabel(QWidget *parent, const QRect &r)
{
    auto *l = new QLabel(parent);
    l->setGeometry(r);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #7dffa0; background: #061633; border: 1px solid #4a74b8;"
                                    " border-radius: 3px; font-weight: bold;"));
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

frmSpeedPitch::frmSpeedPitch(SpeedPitch *owner, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_owner(owner)
{
    setObjectName(QStringLiteral("frmSpeedPitch"));
    setWindowTitle(tr("Speed / Pitch"));
    // The timer would repeat every second, so tmrMem_Timer stops it after hiding the "Memorised"
    // label.
    tmrMem.setInterval(1000);
    connect(&tmrMem, &QTimer::timeout, this, &frmSpeedPitch::tmrMem_Timer);
    build();
}

void frmSpeedPitch::build()
{
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 5310, 2445).size());
    QLabel *head = queuelook::label(this, tr("Adjust Speed or Pitch for currently playing song"), twips(150, 90, 5010, 270), true);
    head->setAlignment(Qt::AlignCenter);

    struct Row {
        // Addresses of the members, so that one loop can build both rows and store what it made.
        KnobTrack **bar;
        DragImage **knob;
        QLabel **value;
        PictureButton **reset;
        const char *caption, *name;
        int top;
    };
    const Row rows[] = {{&SSPanel2, &btnSpeed, &lblSPeed, &ClearSpeedA, "Speed", "btnSpeed", 510},
                        {&SSPanel1, &btnBposn, &lblPitch, &btnPitch, "Pitch", "btnBposn", 1005}};
    for (const Row &r : rows) {
        queuelook::label(this, tr(r.caption), twips(150, r.top, 750, 270));
        auto *bar = new KnobTrack(this);
        // The bar is as wide as the knob's travel plus the knob: 3000 + 270 = 3270. At 15 twips a
        // pixel the travel is the 200 pixels that the sums below count on.
        bar->setGeometry(twips(900, r.top + 30, 3270, 225));
        auto *knob = new DragImage(bar);
        knob->setObjectName(QString::fromLatin1(r.name));
        // Left edge 1500 is the middle of the travel, which stands for no change.
        knob->setGeometry(twips(1500, 45, 270, 135));
        knob->setPicture(ImageList::picture(55, knob->size()));
        bar->setKnob(knob);
        *r.bar = bar;
        *r.knob = knob;
        *r.value = valueLabel(this, twips(4260, r.top, 480, 285));
        *r.reset = button(this, QStringLiteral("0"), tr(" Reset "), twips(4815, r.top, 345, 285));
    }
    lblSPeed->setObjectName(QStringLiteral("lblSPeed"));
    lblPitch->setObjectName(QStringLiteral("lblPitch"));

    cmdMemorise = button(this, tr("Memorise"), tr(" Memorise Speed and Pitch for this song "), twips(150, 1650, 1500, 420));
    lblMem = queuelook::label(this, tr("Memorised"), twips(1740, 1710, 1200, 300), true);
    lblMem->setStyleSheet(QStringLiteral("color: #7dffa0; background: transparent;"));
    lblMem->hide();
    cmdReset = button(this, tr("Reset"), tr(" Reset Speed and Pitch for all songs "), twips(2880, 1650, 1050, 420));
    cmdDone = button(this, tr("Done"), QString(), twips(4020, 1650, 1140, 420));

    // Both knobs share one release handler, as letting go just clears the drag flag.
    connect(btnSpeed, &DragImage::mouseDown, this, &frmSpeedPitch::btnSpeed_MouseDown);
    connect(btnSpeed, &DragImage::mouseMove, this, &frmSpeedPitch::btnSpeed_MouseMove);
    connect(btnSpeed, &DragImage::mouseUp, this, &frmSpeedPitch::knob_MouseUp);
    connect(btnBposn, &DragImage::mouseDown, this, &frmSpeedPitch::btnBposn_MouseDown);
    connect(btnBposn, &DragImage::mouseMove, this, &frmSpeedPitch::btnBposn_MouseMove);
    connect(btnBposn, &DragImage::mouseUp, this, &frmSpeedPitch::knob_MouseUp);
    connect(ClearSpeedA, &PictureButton::clicked, this, &frmSpeedPitch::ClearSpeedA_Click);
    connect(btnPitch, &PictureButton::clicked, this, &frmSpeedPitch::btnPitch_Click);
    connect(cmdMemorise, &PictureButton::clicked, this, &frmSpeedPitch::cmdMemorise_Click);
    connect(cmdReset, &PictureButton::clicked, this, &frmSpeedPitch::cmdReset_Click);
    connect(cmdDone, &PictureButton::clicked, this, &frmSpeedPitch::cmdDone_Click);
}

bool frmSpeedPitch::event(QEvent *e)
{
    // Opening the window can bring both events. Running Form_Activate twice does no harm, since it
    // reads the deck and writes only to the window.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        Form_Activate();
    return QDialog::event(e);
}

QString frmSpeedPitch::speedText(double tempo)
{
    // Rounded to one decimal first, so a hair below zero is "0.0", not "-0.0".
    const double r = std::round(tempo * 10) / 10;
    // A negative zero also compares equal to 0, so it is replaced by a plain one: -0.04 rounds to
    // -0 and shows as "0.0".
    return QString::number(r == 0 ? 0.0 : r, 'f', 1);
}

int frmSpeedPitch::speedLeft() const { return btnSpeed->x() * 15; }
int frmSpeedPitch::pitchLeft() const { return btnBposn->x() * 15; }

void frmSpeedPitch::setLeft(DragImage *knob, int twips)
{
    // Twips become whole pixels held within 0 to 200, so a tempo or pitch above 20 leaves the knob
    // at the far right: 3075 twips is 205 pixels and ends as 200.
    knob->move(std::clamp(int(std::lround(twips / 15.0)), 0, 200), knob->y());
}

void frmSpeedPitch::followLead()
{
    // With the flag down, further moves of a knob still held are ignored until a new press, so the
    // old drag cannot change the new song.
    flgDrag = 0;
    m_dragged = nullptr;
    Form_Activate();
}

void frmSpeedPitch::Form_Activate()
{
    DeckPlayer *decks = m_owner->decks();
    const int d = m_owner->currentDeck();
    // Adding 20 shifts the range -20 to 20 to 0 to 40, which maps onto the travel. Tempo 5 gives
    // 25, and 25 / 20 * 100 puts the knob at pixel 125.
    const float s = decks->Tempo(d) + 20;
    const int t = decks->Pitch(d) + 20;
    lblSPeed->setText(speedText(s - 20));
    lblPitch->setText(QString::number(t - 20));
    // At -20 or below a knob stands at the far left.
    setLeft(btnSpeed, s > 0 ? int(std::lround(s / 20 * 100 * 15)) : 0);
    // One step of pitch is 75 twips or 5 pixels: pitch 4 gives 24 * 75 = 1800, pixel 120.
    setLeft(btnBposn, t > 0 ? t * 75 : 0);
}

void frmSpeedPitch::knobDown(DragImage *knob)
{
    const QPoint c = m_owner->host()->cursorPos();
    // The distance from the knob's left edge to the cursor, kept so that the knob does not jump
    // when grabbed. Pressed at 640 with the knob at 100 it is 540, and a cursor at 660 then puts
    // the knob at 120.
    GrabX = int(std::lround(c.x() - knob->x() * 15 / 15.0));
    flgDrag = -1;
    m_dragged = knob;
}

// Needs a press before it, as it moves m_dragged. Both callers check that their own knob is the
// one being dragged.
int frmSpeedPitch::knobPosition()
{
    const QPoint c = m_owner->host()->cursorPos();
    const int p = std::clamp(c.x() - GrabX, 0, 200);
    setLeft(m_dragged, 15 * p);
    return p;
}

void frmSpeedPitch::btnSpeed_MouseMove()
{
    if (flgDrag != -1 || m_dragged != btnSpeed)
        return;
    const int p = knobPosition();
    // One pixel is a fifth of a unit and pixel 100 is zero: pixel 130 gives 6.0, and the ends give
    // -20 and 20.
    const float tempo = float(p - 100) / 5.0f;
    m_owner->decks()->SetTempo(m_owner->currentDeck(), tempo);
    lblSPeed->setText(speedText(tempo));
}

// Pitch goes in whole steps. The division drops the fraction towards zero, so pixels 96 to 104 all
// give 0 and pixel 112 gives 2.
void frmSpeedPitch::btnBposn_MouseMove()
{
    if (flgDrag != -1 || m_dragged != btnBposn)
        return;
    const int p = knobPosition();
    // The far left is 0, not -20.
    const int pitch = p == 0 ? 0 : (p - 100) / 5;
    m_owner->decks()->SetPitch(m_owner->currentDeck(), pitch);
    lblPitch->setText(QString::number(pitch));
}

void frmSpeedPitch::resetSpeed()
{
    m_owner->decks()->SetTempo(m_owner->currentDeck(), 0);
    setLeft(btnSpeed, 1500);
    lblSPeed->setText(QStringLiteral("0"));
}

void frmSpeedPitch::resetPitch()
{
    m_owner->decks()->SetPitch(m_owner->currentDeck(), 0);
    setLeft(btnBposn, 1500);
    lblPitch->setText(QStringLiteral("0"));
}

void frmSpeedPitch::ClearSpeedA_Click() { resetSpeed(); }
void frmSpeedPitch::btnPitch_Click() { resetPitch(); }

void frmSpeedPitch::cmdMemorise_Click()
{
    const QString path = m_owner->songPath();
    // A result above 0 is the slot the song already has. It is overwritten, so memorising a song
    // again adds no second entry.
    int k = SpeedPitch::find(path);
    if (k > 0) {
        G.SpeedPitchSpeeds[k] = lblSPeed->text();
        G.SpeedPitchPitches[k] = lblPitch->text();
    } else {
        // The lists hold slot 0 and one slot an entry.
        k = ++G.SpeedPitchCount;
        for (auto [list, value] : {std::pair{&G.SpeedPitchFiles, path}, std::pair{&G.SpeedPitchSpeeds, lblSPeed->text()},
                                   std::pair{&G.SpeedPitchPitches, lblPitch->text()}}) {
            // Brings the list to exactly k items, so the append lands on index k whatever length
            // the list had. The first entry finds k = 1: slot 0 stays and the value becomes slot
            // 1.
            list->resize(k);
            list->append(value);
        }
    }
    m_owner->showButton(k);
    lblMem->show();
    // Starting a running timer begins its second anew, so a repeated click keeps the label up for
    // the full time.
    tmrMem.start();
}

void frmSpeedPitch::tmrMem_Timer()
{
    lblMem->hide();
    tmrMem.stop();
}

void frmSpeedPitch::cmdReset_Click()
{
    const auto answer = platform::messageBox(this, QMessageBox::Question, tr("Reset"),
                                             tr("Reset Speed and Pitch for all songs?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::SpeedPitchFile));
        G.SpeedPitchCount = 0;
        // Each list keeps its empty slot 0, because find's results and the count treat 1 as the
        // first entry.
        G.SpeedPitchFiles = QStringList{QString()};
        G.SpeedPitchSpeeds = QStringList{QString()};
        G.SpeedPitchPitches = QStringList{QString()};
    }
    resetSpeed();
    resetPitch();
}

// Closes the window without undoing anything, as the deck received each change when it was made.
void frmSpeedPitch::cmdDone_Click() { accept(); }
