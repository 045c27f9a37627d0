#include "imageeditor/ImageEditorLook.h"
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace imageeditorlook {
namespace {

constexpr int Side = 18;

QPixmap face(bool down)
{
    QPixmap pm(Side, Side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(1.5, 1.5, Side - 3, Side - 3);
    // Light from the top left when raised; the same disc sunk and darker when pressed.
    QRadialGradient g(down ? QPointF(Side * 0.6, Side * 0.65) : QPointF(Side * 0.35, Side * 0.3), Side * 0.75);
    g.setColorAt(0, down ? QColor(70, 120, 190) : QColor(190, 225, 255));
    g.setColorAt(0.55, down ? QColor(25, 60, 120) : QColor(60, 130, 215));
    g.setColorAt(1, down ? QColor(10, 25, 60) : QColor(20, 55, 120));
    p.setBrush(g);
    p.setPen(QPen(down ? QColor(5, 15, 40) : QColor(15, 35, 80), 1));
    p.drawEllipse(disc);
    if (!down) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QRectF(Side * 0.28, Side * 0.18, Side * 0.4, Side * 0.22));
    }
    return pm;
}

} // namespace

QPixmap buttonUp() { return face(false); }
QPixmap buttonDown() { return face(true); }

QPixmap panelBackground(QSize size)
{
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(34, 52, 86));
    g.setColorAt(0.5, QColor(20, 32, 58));
    g.setColorAt(1, QColor(10, 16, 32));
    p.fillRect(pm.rect(), g);
    // A thin light edge on the left parts the panel from the picture.
    p.setPen(QColor(90, 120, 170));
    p.drawLine(0, 0, 0, pm.height());
    return pm;
}

} // namespace imageeditorlook
