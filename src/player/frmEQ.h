#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class DragImage;
class Equaliser;
class PictureButton;
class QFrame;
class QLabel;
class QMenu;

// "EQ": the equaliser's 18 sliders, its switch, the boost and the preset
// menu. It works on the program-wide values directly: every change reaches
// both decks at once through the main window's SetEQ; nothing is confirmed
// or undone. The window lives from its first use to exit; Done hides it.
class frmEQ : public QDialog {
    Q_OBJECT
public:
    frmEQ(Equaliser *eq, QWidget *parent = nullptr);

    // The switch: turns the equaliser off when it is on and on otherwise,
    // shows the state, and sends the equaliser.
    void SetEQ();
    // Sliders, preset, switch and boost as the program's values stand, switching nothing.
    void showValues();

    // A slider's top edge in twips (0..900 within its panel).
    void setSliderTop(int band, int twips);
    int sliderTop(int band) const;

    // --- events --------------------------------------------------------------
    void EQSlider_MouseDown(int band);
    void EQSlider_MouseMove(int band);
    void EQSlider_MouseUp(int band);
    void Image11_Click() { SetEQ(); }
    void btnBoostDec_Click();
    void btnBoostInc_Click();
    void btnEQSelect_Click();
    // A preset entry of the menu (p 0..16), and "Copy to Custom".
    void choosePreset(int p);
    void copyToCustom();
    void cmdDone_Click();

    // --- controls ----------------------------------------------------------------
    QFrame *PanelEQBack = nullptr;
    std::array<DragImage *, 18> EQSlider{};
    QLabel *lblEQCVal = nullptr, *lblCurrentEQ = nullptr, *lblEQState = nullptr, *lblBoost = nullptr;
    PictureButton *Image11 = nullptr, *btnBoostDec = nullptr, *btnBoostInc = nullptr, *btnEQSelect = nullptr,
                  *cmdDone = nullptr;
    QMenu *mnuEQ = nullptr;
    // The picture each slider and the switch show (image-list indices).
    std::array<int, 18> sliderPicture{};
    int switchPicture = 43;

    // The drag of a slider.
    int16_t flgDrag = 0;
    int GrabY = 0;

    // Pops the preset menu up (tests replace it so no menu blocks).
    std::function<void(QMenu *)> popUp;

protected:
    bool event(QEvent *e) override;

private:
    void build();
    void showSliderPicture(int band, int picture);
    void showBoost();
    void showSwitch();   // the switch's caption and pictures as G.flgEQOn stands
    QPoint cursor() const;

    Equaliser *m_eq;
};
