#pragma once
#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

// "Save stored splits" (or, for the whole sound, "Save Complete File"): the format,
// rate, channels and bits of what the splitter saves (G.ExportType, ExportRate,
// ExportChannels, ExportBits). Cancel and Esc set G.flgExportCancel to -1 and change nothing.
class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget *parent = nullptr, bool completeFile = false);

    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *FrameResampleSettings;
    QRadioButton *Option48000, *Option44100, *Option22050, *Option11025;
    QRadioButton *OptionStereo, *OptionMono, *Option16bits, *Option8bits;
    QRadioButton *OptionMp3, *OptionWav, *OptionWMA;
    QPushButton *CommandOK, *Cancel;

    // Cancel, Esc and the window's close.
    void reject() override;

public slots:
    void CommandOK_Click();
    void Cancel_Click();

};
