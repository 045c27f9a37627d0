#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Silence length": asks for a length in milliseconds (digits only). OK stores it in
// m_nSilenceLengthInMs; Cancel, Esc, an empty field or a number beyond 32 bits leave -1.
class frmSilence : public QDialog {
    Q_OBJECT
public:
    explicit frmSilence(QWidget *parent = nullptr);

    int32_t m_nSilenceLengthInMs = -1;

    QLabel *Label1;
    QLineEdit *TextSilenceLength;
    QPushButton *CommandOK;
    QPushButton *CommandCancel;

public slots:
    void CommandOK_Click();
    void CommandCancel_Click();
};
