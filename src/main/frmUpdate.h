#pragma once
#include <QDialog>

class PictureButton;
class QFrame;
class QLabel;

// The result of an update check: a newer version is available (with its number), or,
// after a check from the Help menu that found nothing newer, the panel "You have the
// latest version of Wavelorn" or, when the version page gave no version, "Update
// information not found, make sure you have internet connection". OK closes it, and so
// do Escape and the close box, as OK.
class frmUpdate : public QDialog {
    Q_OBJECT
public:
    // updateVersion: the version read ("...." when none); mode 2: a Help-menu check that
    // found nothing newer.
    frmUpdate(const QString &updateVersion, int mode, QWidget *parent = nullptr);

    QLabel *Image1, *Label4, *lblUpdateVersion, *Label1, *Label2, *Label3;
    QLabel *PanelOK;
    PictureButton *cmdOK;

protected:
    void reject() override { done(QDialog::Accepted); }
    void paintEvent(QPaintEvent *e) override;
};
