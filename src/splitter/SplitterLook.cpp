/*
 * Builds the splitter's labels, fields and pictures in one place so that they share colours and
 * frames. The widget makers return children of the given parent, which owns them; the paint
 * functions draw with the caller's painter, and the picture functions return a fresh pixmap on
 * each call. Nothing is cached, so a caller that repaints often should keep the result.
 */
#include "splitter/SplitterLook.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace splitterlook {

QLabel *label(QWidget *parent, const QString &text, int x, int y, const QColor &colour, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    // name() gives the #rrggbb form, so any transparency in the colour is lost.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;%2")
                         .arg(colour.name(), bold ? QStringLiteral(" font-weight: bold;") : QString()));
    // Comes after the style sheet because bold text is wider. A longer text set later needs
    // another adjustSize().
    l->adjustSize();
    return l;
}

QLabel *timeLabel(QWidget *parent, const QString &name, QRect r)
{
    // The starting text has the 12-character layout that splittext::ToMillisec reads by position.
    auto *l = new QLabel(QStringLiteral("00:00:00.000"), parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #101010; background: #e8fffe; border: 1px solid #6f8fb0;"));
    return l;
}

QLineEdit *field(QWidget *parent, const QString &name, QRect r)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    // The line edit draws no frame of its own; paintFieldFrame can draw one around it on the
    // parent.
    e->setFrame(false);
    e->setStyleSheet(QStringLiteral("background: #feffe8; color: black;"));
    return e;
}

QComboBox *genreBox(QWidget *parent, QRect r)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("cboGenre"));
    c->setEditable(true);
    c->setGeometry(r);
    // Typed text stays in the edit line and is not added to the list when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setStyleSheet(QStringLiteral("QComboBox { background: #ffffe8; color: black; }"));
    return c;
}

void paintFormBackground(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(196, 214, 236));
    g.setColorAt(1, QColor(132, 160, 200));
    p.fillRect(r, g);
}

void paintFieldFrame(QPainter &p, const QRect &field)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 96, 140), 1));
    p.setBrush(Qt::NoBrush);
    // The frame lies 3 pixels outside the field on each side: a field of 100 x 18 gets one of 106
    // x 24, so neighbours need that much room.
    p.drawRoundedRect(QRectF(field.adjusted(-3, -3, 3, 3)), 3, 3);
    p.restore();
}

QPixmap picture(const QString &kind, QSize size, bool down)
{
    // Twice the pixels with a device pixel ratio of 2: drawing below still uses the logical size,
    // and the picture stays sharp on dense screens.
    QPixmap pm(size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline wholly inside the pixmap instead of cutting
    // it at the edge.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Pressed turns the shading over, dark at the top, and the symbol's centre moves by half a
    // pixel.
    g.setColorAt(0, down ? QColor(40, 70, 120) : QColor(110, 150, 210));
    g.setColorAt(1, down ? QColor(90, 130, 190) : QColor(30, 60, 110));
    p.setPen(QPen(QColor(10, 20, 40), 1));
    p.setBrush(g);
    if (kind == "round") p.drawEllipse(r);
    else p.drawRoundedRect(r, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    const QPointF c = r.center() + (down ? QPointF(0.5, 0.5) : QPointF());
    const qreal s = std::min(r.width(), r.height()) / 3.2;
    QPainterPath arrow;
    if (kind == "back") {
        arrow.moveTo(c + QPointF(s * 0.6, -s));
        arrow.lineTo(c + QPointF(-s * 0.6, 0));
        arrow.lineTo(c + QPointF(s * 0.6, s));
    } else if (kind == "forward") {
        arrow.moveTo(c + QPointF(-s * 0.6, -s));
        arrow.lineTo(c + QPointF(s * 0.6, 0));
        arrow.lineTo(c + QPointF(-s * 0.6, s));
    } else {
        // "round" gets a dot, and so does any unknown kind, on a rounded rectangle in that case.
        arrow.addEllipse(c, s * 0.6, s * 0.6);
    }
    p.drawPath(arrow);
    return pm;
}

QPixmap busyPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), 0);
    // Alpha 0 at both ends lets the bright middle fade out to the left and right.
    g.setColorAt(0, QColor(60, 200, 255, 0));
    g.setColorAt(0.5, QColor(120, 230, 255));
    g.setColorAt(1, QColor(60, 200, 255, 0));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace splitterlook
