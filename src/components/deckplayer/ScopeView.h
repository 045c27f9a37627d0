#pragma once
#include "deckplayer/BandAnalyser.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

class DeckPlayer;

// A deck's spectrum and oscilloscope, drawn inside the surface the window
// lends the player (CreateForPlayer). About 20 times a second (never faster
// than the screen) while it is shown it takes what the deck last sent to the
// mix (its scope tap) and draws either the spectrum (bars with peak marks) or
// the oscilloscope (the wave, its start put on a rising zero crossing so it
// stands still), as the player's ShowSpectrum / ShowOscilloscope say. Hidden,
// minimised, or showing neither, it does no work at all; with nothing new in
// the tap it only waits. The view paints all it covers itself, so nothing
// behind it is drawn again. A spectrum frame writes only the pixel rows of the
// bars that moved, straight into the window's backing store, and sends that
// one rectangle to the screen: no paint event, no painter (where the store is
// no plain image at the faces' scale, or something lies over the view, it asks
// for a paint event instead).
//
// The surface's "ButtonShape" property (0 rectangle, 1 rounded) rounds the
// view's corners.
class ScopeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 50;
    static constexpr int WaveFrames = 1024;   // frames the oscilloscope shows

    ScopeView(DeckPlayer *player, int deck, QWidget *surface);

    // Takes the latest frames and redraws; the timer's tick.
    void refresh();
    // The player's show switches or colours changed.
    void settingsChanged();

    // What the last refresh found: band levels in dB (BandAnalyser), their
    // peak marks, and the wave (mono, -1..1).
    const std::vector<float> &bars() const { return m_bars; }
    const std::vector<float> &peaks() const { return m_peaks; }
    const std::vector<float> &wave() const { return m_wave; }
    // Refreshes that analysed new sound.
    int64_t frames() const { return m_frames; }
    bool running() const { return m_timer.isActive(); }
    const BandAnalyser &analyser() const { return m_analyser; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Mode { None, Spectrum, Scope };
    Mode mode() const;
    void place();
    void grabBackdrop();
    // The pictures a paint copies from, made again when the size, colours or shape change.
    void ensureFaces();
    void paintSpectrum(class QPainter &p, const QRect &area);
    QRect barRect(size_t bar, int top, int bottom) const;
    // Pixel rows of a bar's top and of its peak mark (what a repaint changes).
    struct BarPixels {
        int top = 0, peak = 0;
        bool operator==(const BarPixels &o) const { return top == o.top && peak == o.peak; }
    };
    BarPixels pixelsOf(size_t bar) const;
    QRect barColumn(size_t bar) const;
    void updateBars(const std::vector<BarPixels> &before);
    // Writes the bars that moved since `before` into the window's backing store and
    // shows them; false when the view must be painted the usual way.
    bool drawBarsNow(const std::vector<BarPixels> &before);
    // Nothing stands over the view, in its window, nor clips it.
    bool uncovered() const;
    void paintScope(class QPainter &p, const QRectF &r);

    DeckPlayer *m_player;
    int m_deck;
    QTimer m_timer;
    BandAnalyser m_analyser;
    std::vector<float> m_frame;    // interleaved, from the tap
    std::vector<float> m_mono;
    std::vector<float> m_bars, m_shown, m_peaks;
    std::vector<int> m_peakHold;
    std::vector<float> m_wave;
    QPointer<QWidget> m_topLevel;  // watched for being minimised
    QPixmap m_backdrop;   // the surface's face behind the view (rounded corners)
    struct FaceKey {
        QSize size;
        qreal dpr = 0;
        Mode mode = Mode::None;
        bool rounded = false;
        int back = 0, line = 0, peak = 0;
        qint64 backdrop = 0;
        bool operator==(const FaceKey &) const = default;
    } m_faceKey;
    QImage m_face;       // the empty view
    QImage m_lit;        // every bar at full height
    QImage m_peakFace;   // every bar in the peak marks' colour
    std::vector<BarPixels> m_before;   // refresh's scratch
    bool m_grabbing = false;   // a render of the surface is under way
    bool m_rounded = false;    // the surface's "ButtonShape" (its corners rounded)
    // The backing store holds this view's last frame at m_storedAt (the view's
    // place in its window): the next frame need only write what moved.
    bool m_stored = false;
    QPoint m_storedAt;
    bool m_storeUnfit = false;   // the store is no image these pixels can be copied into
    int64_t m_lastWritten = -1;
    int64_t m_frames = 0;
};
