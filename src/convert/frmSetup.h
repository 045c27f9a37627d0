#pragma once
#include <QDialog>
#include <QList>
#include <array>

class OutputFormats;
class PictureButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSlider;
class QSpinBox;

// "Setup": the settings window of the conversion engine. Format choices, the WMA
// profile, the WAV sample format and the position sliders take effect at once;
// everything else is copied into the program-wide values by "Close" only.
class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(OutputFormats *formats, QWidget *parent = nullptr);

    // Frequency and channels ("Other Formats")
    std::array<QRadioButton *, 8> opFreq{};
    std::array<QRadioButton *, 3> opChannels{};   // 1 Mono, 2 Stereo (0 unused)
    QComboBox *cbomp2bits = nullptr;
    QComboBox *cmbG723Bits = nullptr;
    QComboBox *cmbG726Bits = nullptr;
    QComboBox *cmbAIFCType = nullptr;
    QSpinBox *txtWMAProfile = nullptr;            // the WMA profile number with its up-down

    // Read-only format descriptions
    QLabel *txtMP3FormatString = nullptr, *txtOGGFormatString = nullptr,
              *txtACMFormatString = nullptr, *txtWMAFormatString = nullptr,
              *txtADPCMFormatString = nullptr, *txtGSMFormatString = nullptr,
              *txtDSPFormatString = nullptr, *txtVOXFormatString = nullptr,
              *txtULAWFormatString = nullptr, *txtALAWFormatString = nullptr,
              *txtG721FormatString = nullptr, *txtRAWFormatString = nullptr,
              *txtMP2FormatString = nullptr, *txtG723FormatString = nullptr,
              *txtG726FormatString = nullptr, *txtAIFCFormatString = nullptr;
    PictureButton *cmdACM = nullptr, *cmdMP3 = nullptr, *cmdOGG = nullptr;

    // Position of each file
    QSlider *sldrStartPos = nullptr, *sldrEndPos = nullptr;

    // Values copied on "Close"
    QCheckBox *chkUpdates = nullptr;
    QComboBox *cboResize = nullptr;
    QCheckBox *chkStopOnError = nullptr;
    QCheckBox *chkAddPhotoMP3WMA = nullptr;
    std::array<QCheckBox *, 6> chkFilters{};
    QListWidget *lstNormValue = nullptr, *lstAmpValue = nullptr, *lstFadeIn = nullptr,
                *lstFadeOut = nullptr;
    QComboBox *cboAAC = nullptr, *cboAACBitRate = nullptr, *cboAACFreq = nullptr;
    QCheckBox *chkPhoto = nullptr, *chkIDForm = nullptr, *chkSound = nullptr;

    PictureButton *cmdFolder = nullptr;   // "Set Default Folder"
    PictureButton *cmdQuit = nullptr;     // "Close"

    // The MP2 list offers exactly these bit rates and shows current (nothing is sent).
    void showMp2Bitrates(const QList<int> &offered, int current);
    // First load of a run: the G.726 and AIFC lists take their first choices, which
    // reach the converter at once.
    void Load();
    // Fills the "Close" controls and the frequency/channel options from the values
    // (runs each time the window becomes active).
    void FillFromValues();
    // "Close": copies the controls into the values and hides the window.
    void cmdQuit_Click();
    void cmdACM_Click();
    void cmdMP3_Click();
    void cmdOGG_Click();
    void cmdFolder_Click();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;   // Escape and the close button: as "Close"

private:
    void build();
    OutputFormats *m_formats;
    void frequencyChosen(int index);
    void channelsChosen(int index);
};
