#pragma once
// The question the CD window asks when the CD database's titles carry extra
// information before a hyphen (usually each track's artist on a disc of various
// artists). OK is the only way out: it sets G.TitleSplitChoice to 1 "Remove first
// part and use as Artist", 2 "Remove first part" or 3 "Take no action".
#include <QDialog>
#include <array>

class PictureButton;
class QGroupBox;
class QLabel;
class QRadioButton;

class frmSplit : public QDialog {
    Q_OBJECT
public:
    explicit frmSplit(QWidget *parent = nullptr);

    void cmdOK_Click();
    // Escape and the window manager do not close it.
    void reject() override {}

    QLabel *Label1;
    QGroupBox *Frame1;
    std::array<QRadioButton *, 3> optAction{};
    PictureButton *cmdOK;

protected:
    void paintEvent(QPaintEvent *e) override;
};
