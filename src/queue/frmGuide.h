#pragma once
#include <QDialog>
#include <functional>

#include "queue/WizardHooks.h"

class ConversionQueue;
class QLabel;
class PictureButton;

// The five-step conversion wizard: output folder, output format, input file
// types, files (or an audio CD), confirmation. G.GuideStep, G.flgFromGuide and
// G.flgFromCD are program-wide. Shown modally by the main window's Wizard
// procedure, which then rips the CD (flgFromCD) or converts the queue when the
// wizard was accepted (Do it on the last step); Stop, Escape and the close
// button reject it.
class frmGuide : public QDialog {
    Q_OBJECT
public:
    frmGuide(ConversionQueue *queue, WizardHooks hooks, QWidget *parent = nullptr);
    ~frmGuide() override;

    // Shows the next step.
    void Update();
    // The text of a step (empty outside 1..5).
    static QString stepText(int step, int rows);

    // Openers of the step windows (the folder chooser, the format page, the
    // file-type page and the file picker); tests may replace them.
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
    void reject() override;

private:
    void drawOutputChoices();
    void showOutputChoices(bool on);
    ConversionQueue *m_queue;
    WizardHooks m_hooks;
};
