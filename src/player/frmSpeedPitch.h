#pragma once
#include <QDialog>
#include <QTimer>
#include <cstdint>

class DragImage;
class KnobTrack;
class PictureButton;
class QLabel;
class SpeedPitch;

// "Speed / Pitch": two knobs for the speed and the pitch of the song that
// plays now (on the leading deck), their resets, Memorise for this song, and
// a reset of every memorised song. Knobs and labels are set anew each time
// the window becomes active, and whenever another deck or song takes the lead
// while it is open (followLead); Done hides it.
class frmSpeedPitch : public QDialog {
    Q_OBJECT
public:
    frmSpeedPitch(SpeedPitch *owner, QWidget *parent = nullptr);

    // The knobs' left edges in twips (0..3000, 1500 the middle).
    int speedLeft() const;
    int pitchLeft() const;

    // --- events --------------------------------------------------------------
    void Form_Activate();
    // The leading deck or its song changed (a mix, the next row, Play, Stop): the
    // knobs and labels show what plays now, so that Memorise stores that. A drag
    // begun on the song before ends here.
    void followLead();
    void btnSpeed_MouseDown() { knobDown(btnSpeed); }
    void btnSpeed_MouseMove();
    void btnBposn_MouseDown() { knobDown(btnBposn); }
    void btnBposn_MouseMove();
    void knob_MouseUp() { flgDrag = 0; }
    void ClearSpeedA_Click();
    void btnPitch_Click();
    void cmdMemorise_Click();
    void tmrMem_Timer();
    void cmdReset_Click();
    void cmdDone_Click();

    // A speed as the label shows it: one decimal, with a point.
    static QString speedText(double tempo);

    // --- controls ----------------------------------------------------------------
    KnobTrack *SSPanel2 = nullptr, *SSPanel1 = nullptr;   // the speed's and the pitch's bars
    DragImage *btnSpeed = nullptr, *btnBposn = nullptr;
    QLabel *lblSPeed = nullptr, *lblPitch = nullptr, *lblMem = nullptr;
    PictureButton *ClearSpeedA = nullptr, *btnPitch = nullptr, *cmdMemorise = nullptr, *cmdReset = nullptr,
                  *cmdDone = nullptr;
    QTimer tmrMem;

    int16_t flgDrag = 0;
    int GrabX = 0;

protected:
    bool event(QEvent *e) override;

private:
    void build();
    void knobDown(DragImage *knob);
    int knobPosition();   // the dragged knob's place, 0..200 pixels, moved there
    void setLeft(DragImage *knob, int twips);
    void resetSpeed();
    void resetPitch();

    SpeedPitch *m_owner;
    DragImage *m_dragged = nullptr;
};
