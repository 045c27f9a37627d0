/*
 * Paints a framed bar that holds either a fill or a moving block. The setters store a width, a
 * mode or a block position and ask for a repaint; paintEvent() then picks one of the two by the
 * busy flag.
 */
#include "widgets/FillBar.h"
#include <QPainter>
#include <QPainterPath>

// A full width of zero or less becomes 1, so the divisions by m_full stay valid.
FillBar::FillBar(QWidget *parent, double fullTwips) : QWidget(parent), m_full(fullTwips > 0 ? fullTwips : 1) {}

void FillBar::setFillTwips(double twips)
{
    const double v = qBound(0.0, twips, m_full);
    if (v == m_fill)
        return;
    m_fill = v;
    update();
}

void FillBar::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    update();
}

void FillBar::setScrollerLeft(int twips)
{
    m_scrollerLeft = twips;
    if (m_busy)
        update();
}

void FillBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(80, 110, 160));
    p.setBrush(QColor(6, 18, 42));
    p.drawRoundedRect(frame, 2, 2);

    const QRectF inner = frame.adjusted(1.5, 1.5, -1.5, -1.5);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
    g.setColorAt(0, QColor(120, 200, 255));
    g.setColorAt(0.5, QColor(47, 130, 230));
    g.setColorAt(1, QColor(20, 80, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.setClipRect(inner);
    if (m_busy) {
        // Twips to pixels at the frame's own scale, so the sweep fits whatever the bar's width.
        const double scale = inner.width() / m_full;
        // With m_full at 2805 and 187 pixels inside, the scale is 1/15: the block is 115 pixels
        // wide and at -1590 starts 106 pixels left of the inner edge, so 9 pixels show.
        const QRectF block(inner.left() + m_scrollerLeft * scale, inner.top(), ScrollerWidthTwips * scale,
                           inner.height());
        p.drawRoundedRect(block, 1.5, 1.5);
    } else if (m_fill > 0) {
        p.drawRoundedRect(QRectF(inner.left(), inner.top(), inner.width() * fraction(), inner.height()), 1.5, 1.5);
    }
}
