/*
 * Paints the editor's pictures with QPainter into transparent pixmaps, so no image files are
 * loaded here. toolIcon passes its key to drawKey, which composes a picture from lines, polygons
 * and the wave and arrow helpers. The transport and mark buttons share buttonFace and put a symbol
 * or a caption with a lamp on top. Each call draws a fresh picture and keeps nothing between
 * calls. addOkCancel stands apart: it builds a row of real buttons.
 */
#include "editor/EditorLook.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>
#include <cmath>

namespace editorlook {
namespace {

// The coordinates in drawKey are written for this 20 by 20 square and do not scale with it.
constexpr int Side = 20;

QPixmap canvas(int w, int h)
{
    QPixmap pm(w, h);
    // A new pixmap holds undefined pixels, so it must be cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    return pm;
}

// A short waveform across r, for the effect pictures.
QPainterPath wave(const QRectF &r, double cycles, const std::function<double(double)> &envelope)
{
    QPainterPath path;
    const int n = 40;
    // 40 segments need 41 points, so t runs from 0 to 1 with both ends included.
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        // The minus makes positive values rise, since y grows downwards. An envelope of 1 fills
        // the box: 14 high swings 7 either way. A negative envelope turns the wave upside down.
        const double y = r.center().y() - std::sin(t * cycles * 2 * M_PI) * envelope(t) * r.height() / 2;
        const QPointF pt(r.left() + t * r.width(), y);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    return path;
}

// The head is filled with the painter's current brush, so callers set pen and brush to the same
// colour first.
void arrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    // u points along the line and n across it. From (3, 7) to (16, 7) the head's corners are (16,
    // 7), (12, 10) and (12, 4).
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawPolygon(QPolygonF({to, to - u * 4 + n * 3, to - u * 4 - n * 3}));
}

// Tries the keys in turn; a matching branch draws and returns. Pen and brush carry over from step
// to step, so a branch sets what it needs before each shape.
void drawKey(QPainter &p, const QString &k)
{
    const QColor ink(30, 30, 30), blue(30, 80, 170), green(20, 140, 60), red(190, 40, 40);
    const QRectF waveBox(2, 5, 16, 10);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.3);
    p.setPen(pen);
    // The brush is cleared because drawPath would otherwise fill the area between the curve and
    // the line joining its ends.
    auto wavePen = [&](const QColor &c) { p.setPen(QPen(c, 1.4)); p.setBrush(Qt::NoBrush); };
    if (k == "New" || k == "Open" || k == "Save") {
        if (k == "New") {
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({{5, 2}, {12, 2}, {16, 6}, {16, 18}, {5, 18}}));
            p.drawLine(QPointF(12, 2), QPointF(12, 6));
            p.drawLine(QPointF(12, 6), QPointF(16, 6));
        } else if (k == "Open") {
            p.setBrush(QColor(240, 200, 90));
            p.drawPolygon(QPolygonF({{2, 5}, {7, 5}, {9, 7}, {17, 7}, {17, 16}, {2, 16}}));
            p.setBrush(QColor(250, 220, 120));
            p.drawPolygon(QPolygonF({{4, 10}, {19, 10}, {17, 16}, {2, 16}}));
        } else {
            p.setBrush(blue);
            p.drawRoundedRect(QRectF(3, 3, 14, 14), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6, 3, 8, 5));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(6, 11, 8, 6));
        }
        return;
    }
    if (k == "Convert") {
        p.setBrush(blue);
        p.setPen(QPen(blue, 1.6));
        arrow(p, {3, 7}, {16, 7});
        arrow(p, {17, 13}, {4, 13});
        return;
    }
    if (k == "Cut") {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6, 15), 2.5, 2.5);
        p.drawEllipse(QPointF(14, 15), 2.5, 2.5);
        p.drawLine(QPointF(7.5, 13), QPointF(14, 3));
        p.drawLine(QPointF(12.5, 13), QPointF(6, 3));
        return;
    }
    if (k == "Copy" || k == "Paste") {
        p.setBrush(Qt::white);
        if (k == "Copy") {
            p.drawRect(QRectF(3, 3, 9, 11));
            p.drawRect(QRectF(8, 7, 9, 11));
        } else {
            p.setBrush(QColor(200, 160, 90));
            p.drawRoundedRect(QRectF(3, 4, 12, 14), 1.5, 1.5);
            p.setBrush(QColor(160, 160, 160));
            p.drawRect(QRectF(6, 2, 6, 4));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 9, 9, 10));
        }
        return;
    }
    if (k == "Mix") {
        wavePen(blue);
        p.drawPath(wave(QRectF(2, 3, 16, 8), 2, [](double) { return 1.0; }));
        wavePen(green);
        p.drawPath(wave(QRectF(2, 9, 16, 8), 3, [](double) { return 1.0; }));
        return;
    }
    if (k == "Undo" || k == "Redo") {
        QPainterPath path;
        // Redo is Undo mirrored about x = 10: the two x values in each pair add up to 20, as in 15
        // and 5 or 17 and 3.
        const bool undo = k == "Undo";
        path.moveTo(undo ? 15 : 5, 15);
        path.cubicTo(undo ? 17 : 3, 6, undo ? 9 : 11, 4, undo ? 5 : 15, 8);
        p.setPen(QPen(blue, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(blue);
        const double x = undo ? 5 : 15;
        // The tip sits where the curve ends. For Undo the corners are (5, 8), (10, 5) and (9, 11).
        p.drawPolygon(QPolygonF({{x, 8}, {x + (undo ? 5 : -5), 5}, {x + (undo ? 4 : -4), 11}}));
        return;
    }
    if (k == "ZoomIn" || k == "ZoomOut" || k == "Full") {
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
        p.setPen(QPen(ink, 2.4));
        p.drawLine(QPointF(12, 12), QPointF(17, 17));
        p.setPen(QPen(ink, 1.5));
        // Both zoom keys get the horizontal bar; ZoomIn adds the upright to make a plus, while
        // Full shows a small frame instead.
        if (k != "Full")
            p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        if (k == "ZoomIn")
            p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
        if (k == "Full")
            p.drawRect(QRectF(5.5, 6, 5, 4));
        return;
    }
    if (k == "Amplify+" || k == "Amplify-") {
        const bool up = k == "Amplify+";
        wavePen(blue);
        // Both boxes are centred on y = 10, level with the sign beside them: 4 + 12 / 2 and 7 + 6
        // / 2.
        p.drawPath(wave(QRectF(1, up ? 4 : 7, 13, up ? 12 : 6), 2, [](double) { return 1.0; }));
        p.setPen(QPen(up ? green : red, 2));
        p.drawLine(QPointF(14, 10), QPointF(19, 10));
        if (up)
            p.drawLine(QPointF(16.5, 7.5), QPointF(16.5, 12.5));
        return;
    }
    if (k == "Null") {
        wavePen(blue);
        p.drawPath(wave(QRectF(2, 5, 5, 10), 1, [](double) { return 1.0; }));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        p.drawPath(wave(QRectF(13, 5, 5, 10), 1, [](double) { return 1.0; }));
        return;
    }
    if (k == "InsSilence") {
        wavePen(blue);
        p.drawPath(wave(QRectF(1, 5, 6, 10), 1, [](double) { return 1.0; }));
        p.drawPath(wave(QRectF(13, 5, 6, 10), 1, [](double) { return 1.0; }));
        p.setPen(QPen(green, 1.6));
        p.drawLine(QPointF(10, 3), QPointF(10, 17));
        p.drawLine(QPointF(8, 10), QPointF(12, 10));
        return;
    }
    if (k == "FadeIn" || k == "FadeOut") {
        const bool in = k == "FadeIn";
        wavePen(blue);
        // The envelope grows from 0 to 1 for FadeIn and falls from 1 to 0 for FadeOut.
        p.drawPath(wave(QRectF(2, 3, 16, 14), 4, [in](double t) { return in ? t : 1 - t; }));
        return;
    }
    if (k == "Invert") {
        wavePen(blue);
        p.drawPath(wave(QRectF(2, 3, 16, 14), 1.5, [](double) { return 1.0; }));
        wavePen(red);
        // The envelope of -1 mirrors the blue curve about the centre line.
        p.drawPath(wave(QRectF(2, 3, 16, 14), 1.5, [](double) { return -1.0; }));
        return;
    }
    if (k == "Reverse") {
        wavePen(blue);
        p.drawPath(wave(QRectF(2, 6, 16, 12), 3, [](double t) { return 1 - t; }));
        p.setBrush(green);
        p.setPen(QPen(green, 1.4));
        arrow(p, {16, 3.5}, {4, 3.5});
        return;
    }
    if (k == "Normalize") {
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        p.drawLine(QPointF(1, 3), QPointF(19, 3));
        p.drawLine(QPointF(1, 17), QPointF(19, 17));
        wavePen(blue);
        p.drawPath(wave(QRectF(2, 3, 16, 14), 2, [](double) { return 1.0; }));
        return;
    }
    if (k == "Echo") {
        wavePen(blue);
        // The three waves shrink from 14 to 8 to 4 in height and grow paler, all centred on y =
        // 10.
        p.drawPath(wave(QRectF(1, 3, 7, 14), 1, [](double) { return 1.0; }));
        wavePen(QColor(90, 130, 210));
        p.drawPath(wave(QRectF(8, 6, 5, 8), 1, [](double) { return 1.0; }));
        wavePen(QColor(150, 180, 230));
        p.drawPath(wave(QRectF(13, 8, 5, 4), 1, [](double) { return 1.0; }));
        return;
    }
    if (k == "Stretch") {
        wavePen(blue);
        p.drawPath(wave(QRectF(4, 5, 12, 10), 2, [](double) { return 1.0; }));
        p.setBrush(green);
        p.setPen(QPen(green, 1.2));
        arrow(p, {6, 17.5}, {1.5, 17.5});
        arrow(p, {14, 17.5}, {18.5, 17.5});
        return;
    }
    // A key that matched nothing above gets this plain wave, so an unknown key still yields a
    // visible icon.
    wavePen(blue);
    p.drawPath(wave(waveBox, 2, [](double) { return 1.0; }));
}

// A metal button face, pushed in when pressed.
void buttonFace(QPainter &p, int width, bool pressed)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient covers the full 22 pixels of height. Pressed puts the darker shade at the top,
    // which makes the face look sunken.
    QLinearGradient g(0, 0, 0, 22);
    g.setColorAt(0, pressed ? QColor(150, 150, 150) : QColor(250, 250, 250));
    g.setColorAt(1, pressed ? QColor(205, 205, 205) : QColor(165, 165, 165));
    p.setPen(QColor(90, 90, 90));
    p.setBrush(g);
    // The half-pixel inset centres the one-pixel outline on whole pixels, keeping its straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 21), 4, 4);
}

} // namespace

QIcon toolIcon(const QString &key)
{
    QPixmap pm = canvas(Side, Side);
    {
        // The inner block ends the painter before the pixmap is handed to QIcon.
        QPainter p(&pm);
        drawKey(p, key);
    }
    return QIcon(pm);
}

QPixmap transportPicture(const QString &kind, bool pressed)
{
    QPixmap pm = canvas(26, 22);
    QPainter p(&pm);
    buttonFace(p, 26, pressed);
    // The symbol moves half a pixel right and down with the pushed-in face; every shape below adds
    // this offset.
    const QPointF o = pressed ? QPointF(0.5, 0.5) : QPointF();
    p.setPen(Qt::NoPen);
    p.setBrush(kind == "Record" ? QColor(200, 30, 30) : QColor(40, 40, 40));
    if (kind == "Play") {
        // Replaces the dark brush chosen above. A kind that matches no branch leaves the bare
        // button face.
        p.setBrush(QColor(20, 130, 40));
        p.drawPolygon(QPolygonF({QPointF(10, 6) + o, QPointF(18, 11) + o, QPointF(10, 16) + o}));
    } else if (kind == "Stop") {
        p.drawRect(QRectF(QPointF(9, 7) + o, QSizeF(8, 8)));
    } else if (kind == "Pause") {
        p.drawRect(QRectF(QPointF(9, 6) + o, QSizeF(3, 10)));
        p.drawRect(QRectF(QPointF(14, 6) + o, QSizeF(3, 10)));
    } else if (kind == "Rewind") {
        p.drawRect(QRectF(QPointF(7, 6) + o, QSizeF(2, 10)));
        p.drawPolygon(QPolygonF({QPointF(18, 6) + o, QPointF(10, 11) + o, QPointF(18, 16) + o}));
    } else if (kind == "Record") {
        p.drawEllipse(QPointF(13, 11) + o, 4.5, 4.5);
    }
    return pm;
}

QPixmap markButtonPicture(const QString &caption, bool pressed, bool lit)
{
    QPixmap pm = canvas(74, 22);
    QPainter p(&pm);
    buttonFace(p, 74, pressed);
    p.setBrush(lit ? QColor(60, 220, 60) : QColor(70, 90, 70));
    p.setPen(QColor(50, 50, 50));
    p.drawEllipse(QPointF(9, 11), 3, 3);
    // The caption turns paler only when the button is pressed and unlit.
    p.setPen(lit || !pressed ? QColor(20, 20, 20) : QColor(60, 60, 60));
    QFont f = p.font();
    f.setPointSizeF(7.5);
    f.setBold(true);
    // A caption too long for the face ("Start / End") is set a little smaller, never cut.
    const QRectF room(14, 0, 58, 22);
    // Goes down in quarter points from 7.5 and stops at 5.5, so the loop ends after at most eight
    // steps whatever the caption.
    while (f.pointSizeF() > 5.5 && QFontMetricsF(f).horizontalAdvance(caption) > room.width())
        f.setPointSizeF(f.pointSizeF() - 0.25);
    p.setFont(f);
    p.drawText(room, Qt::AlignCenter, caption);
    return pm;
}

QPixmap lamp(const QColor &colour)
{
    QPixmap pm = canvas(8, 8);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The bright centre lies up and left of the lamp's middle at (4, 4), like a reflection.
    QRadialGradient g(QPointF(3, 3), 5);
    g.setColorAt(0, colour.lighter(170));
    g.setColorAt(1, colour);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(g);
    p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return pm;
}

QPixmap busyFrame(int index)
{
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        // Dots are 45 degrees apart. The -90 puts dot 0 at the top, and as y grows downwards dot 2
        // lies at the right.
        const double a = (i * 45.0 - 90.0) * M_PI / 180.0;
        // Adding 8 keeps the remainder from going negative for index 0..7: index 1 and dot 3 give
        // age 6, hence alpha 255 - 168 = 87. The oldest dot still has 59.
        const int age = (index - i + 8) % 8;   // 0: the dot of this frame
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128, 255 - age * 28));
        p.drawEllipse(QPointF(8 + std::cos(a) * 5.5, 8 + std::sin(a) * 5.5), 1.8, 1.8);
    }
    return pm;
}

std::pair<QPushButton *, QPushButton *> addOkCancel(QWidget *window, QBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    // The stretch takes up the spare width and pushes both buttons to the right.
    row->addStretch();
    auto *ok = new QPushButton(QObject::tr("OK"), window);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto *cancel = new QPushButton(QObject::tr("Cancel"), window);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    // The row has no parent until this call hands it to the outer layout; the buttons already
    // belong to window.
    into->addLayout(row);
    // No signal is connected here, so the caller wires up both buttons.
    return {ok, cancel};
}

} // namespace editorlook
