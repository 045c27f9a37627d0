#pragma once
#include <QDialog>

class QLabel;
class PictureButton;

// The first-run offer of the wizard: Yes sets G.flgStartGuide to 1, Later to 0.
class frmStartup : public QDialog {
    Q_OBJECT
public:
    explicit frmStartup(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    PictureButton *cmdYes;
    PictureButton *cmdLater;

public slots:
    void cmdYes_Click();
    void cmdLater_Click();

protected:
    void paintEvent(QPaintEvent *) override;
    // Return, Enter and Space answer Yes, the default; Escape answers Later.
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;
};
