#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;
class SoundRecorder;

// "WMA Encoding": mode, input format, constant bit rate and quality of the audio
// editor's WMA saves (ED.EdWMA...). The rates and qualities offered for a format
// come from the main window's sound recorder. A mode picked, or a format taken in
// quality mode, is stored at once; OK stores the rest.
class frmWMASetup : public QDialog {
    Q_OBJECT
public:
    // recorder: the recorder whose WMA lists are offered (the main window's).
    explicit frmWMASetup(std::function<SoundRecorder *()> recorder, QWidget *parent = nullptr);

    // Shows the stored settings: mode, format, the format's rates and qualities.
    void Update();
    // The user took another format.
    void CheckFreq();
    void GetNewParams();
    void GetQualities();
    void GetBitRates();

    QComboBox *cboWMAMode, *cboWMAInputFormats, *cboWmaBits, *cboVBRQuality;
    QPushButton *cmdOK, *cmdCancel;
    int16_t flgUpdating = 0;
    int16_t LastFormatIndex = 0;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cboWMAInputFormats_Click();
    void cboWMAMode_Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The recorder's index of the chosen format; -1 when none is chosen.
    int formatIndex() const;
    void fillBitRates(int format);
    void fillQualities(int format, int count);
    std::function<SoundRecorder *()> m_recorder;
};
