#pragma once
#include <QDialog>
#include <cstdint>

class OutputFormats;
class PictureButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;

// "Ogg Vorbis Option": nominal bit rate, variable bit rate between a minimum and a
// maximum, or a quality value. Its values are kept for the run only.
class frmOgg : public QDialog {
    Q_OBJECT
public:
    explicit frmOgg(OutputFormats *formats, QWidget *parent = nullptr);

    // kbit/s of a bit-rate slider position 1..6 (-1 outside) and back (-1 when not on the scale).
    static int kbpsAt(int position);
    static int positionOf(int kbps);

    int16_t BitRate = 128;
    int16_t MinBitrate = 128;
    int16_t MaxBitrate = 128;
    int16_t VbrEnabled = 0;       // -1 ticked
    int16_t Quality = 300;        // hundredths, 0..1000
    int16_t QualityEnabled = 0;   // -1 ticked

    void ApplyOggOptions();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdApply_Click();
    void cmdDefault_Click();

    QGroupBox *fraOption = nullptr, *frmVbr = nullptr, *frmQuality = nullptr;
    QLabel *lblBitrate = nullptr, *lblMinBitrate = nullptr, *lblMaxBitrate = nullptr;
    QSlider *sldrBitrate = nullptr, *sldrMinBitrate = nullptr, *sldrMaxBitrate = nullptr, *sldrQuality = nullptr;
    QCheckBox *chVbr = nullptr, *chQuality = nullptr;
    PictureButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdApply = nullptr, *cmdDefault = nullptr;

protected:
    void reject() override;   // the close box and Escape act as Cancel

private:
    void build();
    void setFromValues();   // defaults into the controls, as the load does
    void qualityClicked();
    void vbrClicked();
    OutputFormats *m_formats;
};
