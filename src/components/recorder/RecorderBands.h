#pragma once
// RecorderBands: the recorder's band-level display (its `Spectrum` object): while
// the sound plays, bars of its level in frequency bands around the play position,
// from the deck player's band analysis.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class BandAnalyser;
class QTimer;

class RecorderSound;

class RecorderBands : public QObject {
    Q_OBJECT
public:
    explicit RecorderBands(RecorderSound *sound, QObject *parent = nullptr);
    ~RecorderBands() override;

    // Draws into a child filling parent.
    void CreateInWindow(QWidget *parent);
    QWidget *widget() const { return m_widget; }
    // Options a host sets: 5 peaks held (0 off), 1 bar style (2 solid), 2 bands
    // grouping (1 octave steps). Kept; only the enable switch changes the drawing.
    int SpectrumOption5 = 0, SpectrumOption1 = 2, SpectrumOption2 = 1;
    void EnableView(int on);
    // The latest band levels (dB), for the drawing and tests.
    const std::vector<float> &levels() const { return m_levels; }
    // One analysis at the play position (the timer's tick).
    void update();

private:
    RecorderSound *m_sound;
    QPointer<QWidget> m_widget;
    QTimer *m_timer;
    std::unique_ptr<BandAnalyser> m_analyser;
    std::vector<float> m_levels;
    bool m_enabled = false;
};
