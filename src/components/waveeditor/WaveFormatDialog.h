#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;

// "Convert Format": the rate, channels and bits a document is to take. Shows the
// document's own when it opens.
class WaveFormatDialog : public QDialog {
    Q_OBJECT
public:
    WaveFormatDialog(int rate, int channels, int bits, QWidget *parent = nullptr);

    int rate() const;
    int channels() const;
    int bits() const;

    QComboBox *cboRate, *cboChannels, *cboBits;
    QPushButton *cmdOK, *cmdCancel;
};
