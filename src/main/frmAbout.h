#pragma once
#include <QDialog>

class PictureButton;
class QLabel;
class QProgressBar;
class QPushButton;

// The about window; start-up also shows it as the splash ("Loading...." and a
// progress bar in place of the close picture and the web-site button).
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The program's version as the update check reads it: five digits at
    // characters 9, 11, 13, 15 and 17.
    static constexpr const char *VersionText = "Version 7.4.2.4.3";

    // Splash look (true) or about-box look (false).
    void setSplash(bool splash);

    QLabel *lblVer;
    PictureButton *SScmdOK;
    QPushButton *Command1;
    QLabel *Label4;
    QProgressBar *PB;

public slots:
    void Command1_Click();

protected:
    void paintEvent(QPaintEvent *) override;
};
