#pragma once
#include <QWidget>

// A progress bar as the program's windows draw it: a dark frame with a fill from
// the left whose width is given in twips (full at fullTwips). For work whose
// length is not known (a decode, an encode that reports no percentage) the bar
// shows a short block, the scroller, that the caller sweeps across the frame in
// place of the fill.
class FillBar : public QWidget {
    Q_OBJECT
public:
    explicit FillBar(QWidget *parent = nullptr, double fullTwips = 2805);

    void setFillTwips(double twips);   // clamped to 0..fullTwips
    double fillTwips() const { return m_fill; }
    double fullTwips() const { return m_full; }
    // The share of the frame that is filled, 0..1.
    double fraction() const { return m_full > 0 ? m_fill / m_full : 0; }

    // Busy: the scroller is shown instead of the fill.
    void setBusy(bool on);
    bool isBusy() const { return m_busy; }
    // Left edge of the scroller in twips from the frame's left edge (it may lie
    // partly outside the frame, which clips it).
    void setScrollerLeft(int twips);
    int scrollerLeft() const { return m_scrollerLeft; }
    static constexpr int ScrollerWidthTwips = 1725;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_full;
    double m_fill = 0;
    bool m_busy = false;
    int m_scrollerLeft = -1590;
};
