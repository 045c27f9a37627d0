/*
 * Paints a groove and lights it up to the knob's centre. An event filter on the knob asks for a
 * repaint when it moves or changes size, and paintEvent() reads its place afresh.
 */
#include "widgets/KnobTrack.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

KnobTrack::KnobTrack(QWidget *parent) : QWidget(parent) {}

void KnobTrack::setKnob(QWidget *knob)
{
    if (m_knob)
        m_knob->removeEventFilter(this);
    m_knob = knob;
    if (m_knob)
        m_knob->installEventFilter(this);
    update();
}

bool KnobTrack::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_knob && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        update();
    return QWidget::eventFilter(watched, event);
}

void KnobTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal groove = qMax(4.0, height() / 4.0);
    const qreal inset = m_knob ? m_knob->width() / 2.0 : groove / 2;
    // The round ends are centred where the knob's centre stops. For a 200 by 24 bar and a knob 20
    // wide, the groove is 6 high, the inset 10, and the track runs from 7 to 193.
    const QRectF track(inset - groove / 2, (height() - groove) / 2, width() - 2 * inset + groove, groove);
    QPainterPath path;
    path.addRoundedRect(track, groove / 2, groove / 2);
    p.fillPath(path, QColor(6, 18, 42));
    p.setPen(QPen(QColor(80, 110, 160), 1));
    p.drawPath(path);
    if (m_knob) {
        const qreal lit = m_knob->x() + m_knob->width() / 2.0;
        QLinearGradient g(0, track.top(), 0, track.bottom());
        g.setColorAt(0, QColor(120, 190, 255));
        g.setColorAt(1, QColor(40, 110, 210));
        p.save();
        // Clipping the same path keeps the lit part's left end round.
        p.setClipRect(QRectF(0, 0, lit, height()));
        p.fillPath(path, g);
        p.restore();
    }
}
