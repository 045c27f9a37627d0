#pragma once
#include <QDialog>

class PictureButton;
class QLabel;

// "Make CD": the reminder before a data CD that its files come from the
// conversion queue. The left button (Done) goes on, the right one (Need to do
// it) stops; the answer is left in flgMakeCDOK.
class frmMakeCDInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmMakeCDInfo(QWidget *parent = nullptr);

    void cmdSelectAll_Click();   // Done
    void Image1_Click();         // Need to do it

    QLabel *lblInfo;
    PictureButton *cmdSelectAll;
    PictureButton *Image1;

protected:
    void paintEvent(QPaintEvent *) override;
    // Escape and the close box give the right-hand answer: nothing is burned.
    void reject() override { Image1_Click(); }
};
