#pragma once
#include <QDialog>

#include "queue/WizardHooks.h"

class QLabel;
class PictureButton;

// "Output Format": shows the chosen output format and changes it through the
// main window's formats menu.
class frmOutput : public QDialog {
    Q_OBJECT
public:
    explicit frmOutput(WizardHooks hooks, QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *lblConversionFormat;
    PictureButton *btnChangeFormat;
    PictureButton *cmdDone;
    PictureButton *cmdCancel;

public slots:
    void btnChangeFormat_Click();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showFormat();
    WizardHooks m_hooks;
};
