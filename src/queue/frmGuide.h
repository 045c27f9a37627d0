#pragma once
#include <QDialog>
#include <QPixmap>
#include <functional>

class ConversionQueue;
class QLabel;
class PictureButton;

// What the wizard and its pages ask of the main window.
struct WizardHooks {
    std::function<void(int)> DoSaveType;              // switch output choice 0 same folder, 1 mirror
    std::function<void(QWidget *)> changeFormat;      // the main window's change-format steps (menu, OutputFormat, CD caption)
    std::function<QString()> conversionFormatCaption; // caption of the main window's lblConversionFormat
    QPixmap imgTick, imgCross;                        // the main window's tick and cross pictures
};

// The five-step conversion wizard. GuideStep, flgFromGuide and flgFromCD are
// program-wide (G). Shown modally by the main window's Wizard procedure.
class frmGuide : public QDialog {
    Q_OBJECT
public:
    frmGuide(ConversionQueue *queue, WizardHooks hooks, QWidget *parent = nullptr);
    ~frmGuide() override;

    // Shows the next step.
    void Update();

    // Openers of the step windows; tests may replace them.
    std::function<int()> openSetDir, openOutput, openFilters, openSelectFiles;

    QLabel *label1;
    QLabel *lblStep;
    QLabel *lblOutputTo[2];
    QLabel *imgOutputTo[2];
    PictureButton *Image1; // Stop
    PictureButton *Image2; // Next
    PictureButton *Image3; // Do it
    PictureButton *Image4; // Back
    QLabel *Label2;        // "Do it >"

public slots:
    void Stop();
    void Next();
    void DoIt();
    void Back();
    void OutputToClick(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void drawOutputChoices();
    ConversionQueue *m_queue;
    WizardHooks m_hooks;
};
