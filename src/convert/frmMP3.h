#pragma once
#include <QDialog>
#include <array>
#include <memory>

class MP3EncoderSettings;
class OutputFormats;
class PictureButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

// "MP3 Encoder Options": edits the converter's MP3 settings object, property by
// property or by preset. "Ok" also copies the object into the program-wide MP3
// values (MConfig.dat); "Cancel" only hides the window.
class frmMP3 : public QDialog {
    Q_OBJECT
public:
    explicit frmMP3(OutputFormats *formats, QWidget *parent = nullptr);

    // The kbit/s of a bit-rate slider position (0..14), -1 outside; and back (-1 when
    // the rate is not on the scale: there is no 40 and no 80).
    static int kbpsAt(int position);
    static int positionOf(int kbps);

    void ShowMp3Settings();
    void ApplyMp3Options();
    void UpdateFormat();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdApply_Click();
    void cmdDefault_Click();

    std::shared_ptr<MP3EncoderSettings> MP3Lame;
    int Preset = 0;
    int flgPresetPending = 0;

    QTabWidget *TabMP3 = nullptr;
    QComboBox *cmbFrequency = nullptr, *cmbChMode = nullptr, *cmbVBRCodingMethod = nullptr,
              *cmbATHControl = nullptr, *cmbEmphasis = nullptr;
    QGroupBox *fraBitrate = nullptr, *fraMaxVbr = nullptr, *fraAdvanced = nullptr;
    QSlider *sldrBitrate = nullptr, *sldrQuality = nullptr, *sldrVbrBitrate = nullptr;
    QLabel *lblVbrBitrate = nullptr, *lblVbrQuality = nullptr, *lblTargetBitRate = nullptr,
           *lblVbrQualityCaption = nullptr, *lblAbrCaption = nullptr;
    QSpinBox *udVbrQuality = nullptr, *udAbrBitrate = nullptr;
    QCheckBox *chWriteVBRHeader = nullptr, *chStrictlyEnforceMinBitrate = nullptr,
              *chErrorProtection = nullptr, *chStrictlyISOCompliance = nullptr, *chBlockType = nullptr,
              *chShortBlocks = nullptr, *chBitReservoir = nullptr;
    std::array<QRadioButton *, 12> opPreset{};   // 1..11
    PictureButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdApply = nullptr, *cmdDefault = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;   // the close box and Escape act as Cancel

private:
    void build();
    void Load();
    void codingMethodChosen(int index);
    OutputFormats *m_formats;
    bool m_loaded = false;
};
