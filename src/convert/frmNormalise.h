#pragma once
#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class WaveDocument;

// The clean-up of one ripped WAV file before it is encoded: silence cropped from
// its ends, then normalised, amplified and faded in and out as the clean-up
// settings say, in place. A borderless window shows the step in progress, a mark
// for each step that is on and a tick for each that is done. It works on the
// main window's hidden wave document, runs once when it is shown and closes
// itself; the modal show returns then.
class frmNormalise : public QDialog {
    Q_OBJECT
public:
    frmNormalise(WaveDocument *player, const QString &cleanupFile, QWidget *parent = nullptr);
    ~frmNormalise() override;

    // Opens the file, crops, runs the effects that are on and saves it back. Does
    // nothing after its first run. A file that does not open is left untouched.
    void RunPostProcessing();
    // Crops silence from the start and the end (each when its setting is on).
    void CropEnds();
    bool ran() const { return m_ran; }
    bool saved() const { return m_saved; }

    // Index 0 Normalise, 1 Amplify, 2 Fade In, 3 Fade Out, 4 Crop Start, 5 Crop End.
    QLabel *lblFilter = nullptr;
    std::array<QLabel *, 6> imgSelected{};
    std::array<QLabel *, 6> imgDone{};
    QLabel *lblNorm = nullptr, *lblPeaks = nullptr, *imgFound = nullptr;   // never shown
    // The window's own switches of the four effects, set from the settings when it loads.
    bool swNormalise = false, swAmplify = false, swFadeIn = false, swFadeOut = false;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setFilter(const QString &text);
    int levelAt(int64_t position);
    void fade(bool in);

    WaveDocument *NCTWavPlayer1;
    QString CleanupFile;
    bool m_ran = false;
    bool m_saved = false;
    qint64 m_served = 0;   // when the event loop was last served (ms)
};
