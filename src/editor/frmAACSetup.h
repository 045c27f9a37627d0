#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

// "AAC / M4A / MP4 Encoding": quality, frequency and average bit rate of the
// audio editor's AAC, M4A and MP4 saves, and whether M4A and MP4 carry the cover
// (ED.EdAAC...). Typed values are taken as they are; the bit rate is shown and
// typed in bit/s and kept in kbit/s.
class frmAACSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmAACSetup(QWidget *parent = nullptr);

    // Shows the stored settings.
    void Update();
    // Stores the window's choices.
    void GetNewParameters();

    QComboBox *cboAAC, *cboAACFreq, *cboAACBitRate;
    QCheckBox *chkPhoto;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent *e) override;
};
