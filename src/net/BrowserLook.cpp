/*
 * Paints the tile buttons, banner and backgrounds of the browser windows with QPainter, so no
 * picture files are needed. A button is built in layers: canvas gives a transparent pixmap, tile
 * paints the face and caption on it, drawGlyph adds the symbol, and button hands the normal and
 * the pressed tile to a PictureButton. The banner starts from the same canvas, while paintFace and
 * paintBar draw straight into the caller's painter. Nothing is kept between calls; glyphs are
 * measured in fractions of their area, so they scale with the tile.
 */
#include "net/BrowserLook.h"
#include "widgets/PictureButton.h"
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace browserlook {
namespace {

const QColor Accent(120, 185, 255);

// The point m is the middle of the shaft, and the sign of direction mirrors only the x offsets.
// With s = 20, m = (30, 20) and direction -1 the shaft runs from x 36 to 24, and the two barbs go
// from the tip at 24 back to x 29, at y 15 and 25.
void drawArrow(QPainter &p, QPointF m, qreal s, int direction)
{
    // direction: -1 left, 1 right
    const qreal d = direction;
    p.drawLine(QPointF(m.x() - d * s * 0.3, m.y()), QPointF(m.x() + d * s * 0.3, m.y()));
    p.drawLine(QPointF(m.x() + d * s * 0.3, m.y()), QPointF(m.x() + d * s * 0.05, m.y() - s * 0.25));
    p.drawLine(QPointF(m.x() + d * s * 0.3, m.y()), QPointF(m.x() + d * s * 0.05, m.y() + s * 0.25));
}

void drawGlyph(QPainter &p, Glyph g, const QRectF &r)
{
    // The shorter side sets the scale, so a wide tile does not stretch the symbol.
    const qreal s = qMin(r.width(), r.height());
    const QPointF m = r.center();
    const QColor fill(Accent.red(), Accent.green(), Accent.blue(), 80);
    p.setPen(QPen(Accent, qMax<qreal>(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (g) {
    case Glyph::Home:
        path.moveTo(m.x() - s * 0.38, m.y() - s * 0.02);
        path.lineTo(m.x(), m.y() - s * 0.38);
        path.lineTo(m.x() + s * 0.38, m.y() - s * 0.02);
        p.drawPath(path);
        // The fill goes down before the outline so that the lines stay crisp on top of it. The
        // door drawn last ends at 0.34 s below the centre, exactly on the floor of the house.
        p.fillRect(QRectF(m.x() - s * 0.26, m.y() - s * 0.04, s * 0.52, s * 0.38), fill);
        p.drawRect(QRectF(m.x() - s * 0.26, m.y() - s * 0.04, s * 0.52, s * 0.38));
        p.drawRect(QRectF(m.x() - s * 0.07, m.y() + s * 0.12, s * 0.14, s * 0.22));
        return;
    case Glyph::Updates:
        p.drawLine(QPointF(m.x(), m.y() - s * 0.38), QPointF(m.x(), m.y() + s * 0.12));
        p.drawLine(QPointF(m.x(), m.y() + s * 0.12), QPointF(m.x() - s * 0.2, m.y() - s * 0.08));
        p.drawLine(QPointF(m.x(), m.y() + s * 0.12), QPointF(m.x() + s * 0.2, m.y() - s * 0.08));
        path.moveTo(m.x() - s * 0.36, m.y() + s * 0.05);
        path.lineTo(m.x() - s * 0.36, m.y() + s * 0.34);
        path.lineTo(m.x() + s * 0.36, m.y() + s * 0.34);
        path.lineTo(m.x() + s * 0.36, m.y() + s * 0.05);
        p.drawPath(path);
        return;
    case Glyph::Back:
    case Glyph::Go:
        if (g == Glyph::Go)
            p.drawEllipse(m, s * 0.4, s * 0.4);
        // Inside the circle of radius 0.4 s the arrow is cut to 0.8, which makes half its shaft
        // 0.24 s and keeps it clear of the ring.
        drawArrow(p, m, g == Glyph::Go ? s * 0.8 : s, g == Glyph::Back ? -1 : 1);
        return;
    case Glyph::Forward:
    case Glyph::Open:
        drawArrow(p, m, s, 1);
        return;
    case Glyph::Favourites: {
        // A five-pointed star: ten corners 36 degrees apart, starting straight up because y grows
        // downwards. Even corners lie on the outer radius, odd ones on the inner, and closeSubpath
        // joins the tenth to the first.
        for (int i = 0; i < 10; ++i) {
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rad = (i % 2 ? 0.17 : 0.4) * s;
            const QPointF pt(m.x() + std::cos(a) * rad, m.y() + std::sin(a) * rad);
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        path.closeSubpath();
        p.fillPath(path, QColor(255, 210, 80, 150));
        p.setPen(QPen(QColor(255, 210, 80), qMax<qreal>(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        return;
    }
    case Glyph::Capture: {
        const QRectF body(m.x() - s * 0.4, m.y() - s * 0.22, s * 0.8, s * 0.52);
        p.fillRect(body, fill);
        p.drawRoundedRect(body, s * 0.06, s * 0.06);
        // The bump on the camera ends at -0.22 s, where the body begins.
        p.drawRect(QRectF(m.x() - s * 0.14, m.y() - s * 0.34, s * 0.28, s * 0.12));
        p.drawEllipse(QPointF(m.x(), m.y() + s * 0.04), s * 0.15, s * 0.15);
        return;
    }
    case Glyph::Add:
        p.drawLine(QPointF(m.x() - s * 0.3, m.y()), QPointF(m.x() + s * 0.3, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - s * 0.3), QPointF(m.x(), m.y() + s * 0.3));
        return;
    case Glyph::Remove:
        p.drawLine(QPointF(m.x() - s * 0.3, m.y()), QPointF(m.x() + s * 0.3, m.y()));
        return;
    case Glyph::Clear:
    case Glyph::Close:
        p.drawLine(QPointF(m.x() - s * 0.25, m.y() - s * 0.25), QPointF(m.x() + s * 0.25, m.y() + s * 0.25));
        p.drawLine(QPointF(m.x() + s * 0.25, m.y() - s * 0.25), QPointF(m.x() - s * 0.25, m.y() + s * 0.25));
        if (g == Glyph::Clear)
            p.drawRect(QRectF(m.x() - s * 0.38, m.y() - s * 0.38, s * 0.76, s * 0.76));
        return;
    }
}

// A transparent picture of the given size, sharp on the screen's pixel ratio.
QPixmap canvas(QSize size)
{
    // Falls back to 1 when there is no application object to ask. At a ratio of 2 a 58 x 44 tile
    // gets 116 x 88 real pixels, yet the drawing code goes on using 58 x 44 coordinates.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content; clearing it also leaves the area outside the rounded
    // corners see-through.
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap tile(Glyph g, const QString &caption, QSize size, bool pressed)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(0, 0, size.width(), size.height()).adjusted(1, 1, -1, -1);
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    // Light above dark looks raised; the pressed tile turns the order round and looks sunken.
    grad.setColorAt(0, pressed ? QColor(14, 34, 74) : QColor(52, 88, 150));
    grad.setColorAt(1, pressed ? QColor(40, 72, 130) : QColor(16, 38, 82));
    QPainterPath face;
    face.addRoundedRect(r, 6, 6);
    p.fillPath(face, grad);
    p.setPen(QPen(QColor(130, 170, 230, pressed ? 255 : 160), 1));
    p.drawPath(face);
    const bool withCaption = !caption.isEmpty() && size.height() >= 40;
    // For a 58 x 44 tile with a caption this area is 48 wide and runs from y 5 to 29, so the
    // glyph's scale is 24. The caption takes the strip from 29 to 42.
    QRectF glyphArea = r.adjusted(4, 4, -4, -4);
    if (withCaption)
        glyphArea.setBottom(r.bottom() - 14);
    if (pressed)
        glyphArea.translate(1, 1);
    drawGlyph(p, g, glyphArea);
    if (withCaption) {
        QFont f("Arial");
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left(), r.bottom() - 14, r.width(), 13), Qt::AlignCenter, caption);
    }
    return pm;
}

} // namespace

PictureButton *button(QWidget *parent, Glyph glyph, const QString &caption, const QString &toolTip, QSize size)
{
    auto *b = new PictureButton(parent);
    b->resize(size);
    b->setPictures(tile(glyph, caption, size, false), tile(glyph, caption, size, true));
    b->setToolTip(toolTip);
    // The caption names the button for screen readers even when the tile is too low to show it.
    b->setAccessibleName(caption);
    return b;
}

// The height alone sets every measure; the width only decides where the picture ends. At 46 high
// the globe has a radius of about 17 and the title starts at x 48.
QPixmap banner(QSize size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = size.height();
    // A globe beside the program's name.
    const QPointF c(h * 0.5, h * 0.5);
    const qreal rad = h * 0.38;
    p.setPen(QPen(Accent, 1.5));
    p.setBrush(QColor(20, 60, 120));
    p.drawEllipse(c, rad, rad);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad * 0.45, rad);
    p.drawLine(QPointF(c.x() - rad, c.y()), QPointF(c.x() + rad, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - rad), QPointF(c.x(), c.y() + rad));
    QFont f("Arial");
    f.setBold(true);
    f.setItalic(true);
    f.setPixelSize(int(h * 0.42));
    QPainterPath text;
    // Text as a path can be filled with the gradient below. The two numbers are the start of the
    // baseline, not a top left corner.
    text.addText(h * 1.05, h * 0.58, f, QStringLiteral("Wavelorn"));
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(210, 230, 255));
    g.setColorAt(1, Accent);
    p.fillPath(text, g);
    QFont sub("Arial");
    sub.setPixelSize(int(h * 0.22));
    p.setFont(sub);
    p.setPen(QColor(170, 200, 240));
    p.drawText(QPointF(h * 1.08, h * 0.88), QObject::tr("on the web"));
    return pm;
}

void paintFace(QPainter &p, const QRect &r)
{
    p.fillRect(r, QColor(8, 31, 71));
}

void paintBar(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(30, 62, 118));
    g.setColorAt(1, QColor(10, 32, 74));
    p.fillRect(r, g);
    p.setPen(QColor(0, 0, 0, 110));
    // QRect's bottom is its last row, so for a strip 58 high the shadow line lies at y 57, still
    // inside it.
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace browserlook
