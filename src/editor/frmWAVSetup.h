#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;

// "WAV Encoding": the rate, channels and bits of the audio editor's WAV saves
// (ED.EdWAV...). Every showing selects the stored format (the first entry when
// the list lacks it); OK stores the chosen one, Cancel only hides the window.
class frmWAVSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmWAVSetup(QWidget *parent = nullptr);

    QComboBox *ComboInputFormats;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent *e) override;
};
