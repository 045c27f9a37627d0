#pragma once
#include <QDialog>
#include <array>

class PictureButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class Scope;

// "Scope Options": previews and takes the 17 presets, picks the three
// colours, the kind of display, the surface's shape, the oscilloscope's
// width, the background switch and the automatic preset change. It works on
// the scope settings in G; only Select and Apply put them on the display.
// Made when it opens and gone when it closes.
class frmScopeSetup : public QDialog {
    Q_OBJECT
public:
    frmScopeSetup(Scope *scope, QWidget *parent = nullptr);

    // --- events --------------------------------------------------------------
    void Form_Load();
    void cmdBack_Click();
    void cmdNext_Click();
    void cmdSelect_Click() { SelectPreset(ScopePresetShown()); }
    // Takes a preset into the settings and the controls and applies it.
    void SelectPreset(int preset);
    void cmdSelect2_Click();
    void ColLine_Click();
    void ColPeeks_Click();
    void ColBack_Click();
    void lblScopeWidth_Click(int index);
    void optType_Click(int index);
    void optShape_Click(int index);
    void cmdOK_Click();

    // --- controls ----------------------------------------------------------------
    PictureButton *cmdBack = nullptr, *cmdNext = nullptr, *cmdSelect = nullptr, *cmdSelect2 = nullptr,
                  *cmdOK = nullptr;
    QLabel *lblNumber = nullptr, *Label1 = nullptr;
    QFrame *PanelPresets = nullptr;
    QLabel *imgScope = nullptr;   // the preview
    QFrame *ColLine = nullptr, *ColPeeks = nullptr, *ColBack = nullptr;
    std::array<QRadioButton *, 2> optType{}, optShape{};
    std::array<QLabel *, 4> lblScopeWidth{};
    QCheckBox *chkBack = nullptr, *chkAutoScroll = nullptr;
    // The number of the preview shown (the image list's picture).
    int previewShown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    int ScopePresetShown() const;
    void showPreview();
    void pickColour(QFrame *swatch, int32_t &colour);
    void setSwatch(QFrame *swatch, int32_t colour);
    void markWidth(int width);
    void selectOption(std::array<QRadioButton *, 2> &options, QButtonGroup *group, int index);

    Scope *m_scope;
    QButtonGroup *m_type = nullptr, *m_shape = nullptr;
};
