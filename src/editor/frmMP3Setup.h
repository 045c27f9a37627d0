#pragma once
#include <QDialog>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "MP3 Encoding": how the audio editor's MP3 saves encode (ED.EdMP3...): presets
// or a constant bit rate, with the input format. Every showing displays the
// stored settings; OK stores the window's, Cancel only hides it.
class frmMP3Setup : public QDialog {
    Q_OBJECT
public:
    explicit frmMP3Setup(QWidget *parent = nullptr);

    // The description of a preset (0 to 3) under the options; other numbers
    // leave it as it is.
    void PresetInfo(int index);
    // The preset options follow the chosen mode, and so does lblMode.
    void EnableDisable();

    QComboBox *cboMP3Mode, *ComboInputFormats, *ComboOutputCBR;
    QLabel *lblMode, *lblPreset;
    std::array<QRadioButton *, 4> optPresets{};
    QGroupBox *fraPresets, *fraCBR;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent *e) override;
};
