#include "widgets/ScopeSurface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ScopeSurface::ScopeSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
}

void ScopeSurface::setButtonShape(int shape)
{
    if (m_shape == shape)
        return;
    m_shape = shape;
    // Children that follow the shape are told through the property change.
    QDynamicPropertyChangeEvent e("ButtonShape");
    QCoreApplication::sendEvent(this, &e);
    update();
}

void ScopeSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Outside a rounded face: the colour of what lies behind (the palette's window colour).
    p.fillRect(rect(), palette().color(QPalette::Window));
    const qreal radius = m_shape == 1 ? 13 : 0;
    QPainterPath face;
    face.addRoundedRect(r, radius, radius);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(110, 140, 190));
    g.setColorAt(0.5, QColor(40, 62, 104));
    g.setColorAt(1, QColor(14, 26, 52));
    p.fillPath(face, g);
    p.setPen(QPen(QColor(170, 200, 240, 160), 1));
    p.drawPath(face);
}
