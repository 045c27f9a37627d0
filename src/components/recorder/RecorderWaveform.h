#pragma once
// RecorderWaveform: the recorder's waveform display (its `WaveformView` object): the
// wave document's peak-cache view of the recorder's sound, with a selection and a
// visible range in milliseconds.
//
// Selection: a flag (1 when a range or a bare position is set), a begin and an end;
// a reversed range is ordered before it is shown or reported. SelectionChanged
// follows every change, from the mouse or from SetSelection; RangeChanged follows
// every change of the visible range.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include "waveeditor/WaveView.h"

class QWidget;
class RecorderSound;


// The settings a host reads, changes and hands back (GetViewSettings, SetViewSettings).
struct WaveformViewSettings {
    uint32_t waveColour = 0x00FF00;        // Windows colour values: red in the low byte
    uint32_t selectionColour = 0xC0FFFF;
    uint32_t rulerTextColour = 0xC0C0C0;
    uint32_t rulerColour = 0x202020;
    uint32_t centreColour = 0x008000;
    bool grid = true;
    bool ruler = true;
    // How the view draws a sound of its length: 106 up to 5 s, 104 up to 10 s,
    // 103 up to 5 minutes, 102 longer; a finer code draws every peak smoothed.
    int32_t zoomCode = 102;
};

class RecorderWaveform : public QObject {
    Q_OBJECT
public:
    explicit RecorderWaveform(RecorderSound *sound, QObject *parent = nullptr);
    ~RecorderWaveform() override;

    // Creates the view as a child of parent at that rectangle (pixels).
    void CreateView(QWidget *parent, int left, int top, int width, int height);
    WaveView *view() const { return m_view; }

    // Draws the sound afresh and starts its analysis (AnalysisStarted ... on the sound).
    void ReloadView();
    // Shows [from, to) ms; to = -1 the end.
    void DisplayWaveform(int from, int to);

    void GetSelection(int &flag, int &begin, int &end) const;
    void SetSelection(int flag, int begin, int end);

    void ZoomIn();
    void ZoomOut();
    void ZoomToFullSound();
    void ZoomToSelection(int option);

    void GetViewSettings(WaveformViewSettings &settings) const;
    void SetViewSettings(const WaveformViewSettings &settings);

signals:
    void SelectionChanged(int bSelected, int nBegin, int nEnd);
    void RangeChanged(int nBegin, int nEnd);

private:
    void reportSelection();
    void reportRange();
    void setRange(int64_t start, int64_t count);

    RecorderSound *m_sound;
    QPointer<WaveView> m_view;
    bool m_position = false;   // a bare position is set
    WaveformViewSettings m_settings;
};
