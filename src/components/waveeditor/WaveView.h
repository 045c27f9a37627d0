#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QTimer;
class WaveDocument;

// Draws a wave document and lets the mouse select in it: a press sets the
// position (SelectionStart, no selection), a drag selects from there. The
// drawing reads a cache of peaks (the smallest and largest sample of every block
// of frames, at two block sizes), built again only when the document changes, so
// a redraw costs the same for a minute as for hours of sound.
//
// Display settings, by number (Windows colour values: blue, green, red from the
// high byte down):
//   2 height of the wave in percent of its lane (100)     3 ruler in 0 mm:ss, 1 frames
//   7 colour of the first channel (&H00FF00)              8 centre line (&H008000)
//   9 selection ground (&H00C0FFFF)                      10 ground (black)
//  11 colour of the other channels (&H00FF00)            12 grid (&H00555555)
//  13 ruler text (&H00C0C0C0)                            14 ruler ground (&H00202020)
//  15 play position (&H000000FF)                         16 wave inside the selection (&H00800000)
//  17 border (&H00808080)
//  Switches (0 off, else on): 18 ruler (on), 19 grid (on), 22 centre line (on),
//  38 channels in one lane (off), 53 filled peaks (on), 54 level scale (off),
//  61 selection times in the ruler (on), 62 smoothed drawing (off).
// Other numbers from 2 to 62 are kept and mean nothing to the drawing.
class WaveView : public QWidget {
    Q_OBJECT
public:
    explicit WaveView(WaveDocument *document, QWidget *parent = nullptr);

    WaveDocument *document() const { return m_doc; }

    int32_t ViewSetting(int n) const;
    void setViewSetting(int n, int32_t value);

    // The frames shown: [start, start + count); count 0 shows the whole document.
    void setVisibleRange(int64_t start, int64_t count);
    int64_t visibleStart() const;
    int64_t visibleCount() const;

    // The frame under a point, and the point of a frame.
    int64_t frameAt(int x) const;
    int xOf(int64_t frame) const;
    // Peaks of the document again (after a change the view was not told of).
    void refresh();

    // Zooms: in shows the selection, or half of what is shown around its middle;
    // out shows twice as much; full shows the whole document.
    void WaveZoomIn();
    void WaveZoomOut();
    void WaveZoomFull();
    // The fewest frames a zoom in shows.
    static constexpr int64_t MinVisibleFrames = 64;

signals:
    // The user moved the position or the selection.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    struct Peak {
        int16_t lo = 0, hi = 0;
    };
    void buildPeaks();
    // The smallest and largest sample of one channel over frames [from, to).
    Peak peakOf(int channel, int64_t from, int64_t to) const;
    QRect waveRect() const;
    void dragTo(int x);

    WaveDocument *m_doc;
    std::array<int32_t, 63> m_settings{};
    int64_t m_start = 0, m_count = 0;
    // Peaks per channel: level 0 of Block0 frames, level 1 of Block1 frames.
    static constexpr int64_t Block0 = 256, Block1 = 256 * 64;
    std::vector<std::vector<Peak>> m_level0, m_level1;
    bool m_dirty = true;
    int64_t m_anchor = -1;   // where a drag started
    // While playing, the play position is drawn and kept in sight.
    QTimer *m_follow = nullptr;
    int64_t m_shownPlay = -1;
    void followPlayback();
};
