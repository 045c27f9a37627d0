/*
 * Paints the button pictures of the lyrics windows and restyles their text boxes. picture() takes
 * a colour set from coloursOf, draws a bordered gradient face and hands the area inside it to
 * drawGlyph, which builds the symbol from lines, paths and the small helpers for arrows, letters,
 * pages and the magnifier. button() renders one glyph twice, normal and pressed, and gives both
 * pictures to a new PictureButton. setLook is separate from the painting and works on a text box's
 * font and document alignment.
 */
#include "trackinfo/LyricsLook.h"
#include "widgets/PictureButton.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTextEdit>
#include <cmath>

namespace lyricslook {
namespace {

// top and bottom are the ends of the face's gradient, ink draws the strokes of the symbols, and
// accent serves for fills and for the lit state.
struct Colours {
    QColor top, bottom, border, ink, accent;
};

// Normal faces run from lighter at the top to darker at the bottom and pressed ones the other way
// round, which makes the button look pushed in. Ink and accent are the same in both states of a
// face.
Colours coloursOf(Face face, bool pressed)
{
    switch (face) {
    case Face::Light:
        return pressed ? Colours{QColor(196, 200, 208), QColor(226, 229, 235), QColor(120, 126, 140), QColor(30, 52, 96),
                                 QColor(40, 110, 200)}
                       : Colours{QColor(250, 250, 252), QColor(214, 218, 226), QColor(150, 156, 170),
                                 QColor(30, 52, 96), QColor(40, 110, 200)};
    case Face::Dark:
        return pressed ? Colours{QColor(14, 34, 74), QColor(40, 72, 130), QColor(130, 170, 230), QColor(230, 240, 255),
                                 QColor(120, 185, 255)}
                       : Colours{QColor(52, 88, 150), QColor(16, 38, 82), QColor(90, 130, 190), QColor(230, 240, 255),
                                 QColor(120, 185, 255)};
    case Face::Black:
        return pressed ? Colours{QColor(10, 10, 10), QColor(40, 40, 44), QColor(150, 150, 150), QColor(222, 214, 196),
                                 QColor(255, 200, 90)}
                       : Colours{QColor(54, 54, 60), QColor(18, 18, 20), QColor(100, 100, 106), QColor(222, 214, 196),
                                 QColor(255, 200, 90)};
    }
    // Reached only by a value outside Face, since each enumerator returns above.
    return {};
}

void arrow(QPainter &p, QPointF from, QPointF to, qreal head)
{
    p.drawLine(from, to);
    const qreal a = std::atan2(to.y() - from.y(), to.x() - from.x());
    // Each head stroke starts at the tip and runs backwards, 0.5 radians (2.5 * 0.2, about 29
    // degrees) to one side of the shaft. For an arrow pointing right the strokes end 0.88 * head
    // behind the tip and 0.48 * head above or below it.
    for (qreal side : {2.5, -2.5})
        p.drawLine(to, to - QPointF(std::cos(a + side * 0.2) * head, std::sin(a + side * 0.2) * head));
}

void letter(QPainter &p, const QRectF &r, const QString &text, qreal size, bool bold)
{
    QFont f(QStringLiteral("Sans Serif"));
    // The size is cut to whole pixels and held at 6 or more, because QFont does not accept a pixel
    // size of zero or less.
    f.setPixelSize(qMax(6, int(size)));
    f.setBold(bold);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

// Draws a sheet whose top right corner is cut off by 30 percent of its width, with the edge in the
// painter's current pen.
void page(QPainter &p, QRectF r, const QColor &fill)
{
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.fillPath(path, fill);
    // drawPath fills with the painter's brush as well, so the caller must have NoBrush set or the
    // fill above would be painted over.
    p.drawPath(path);
}

void magnifier(QPainter &p, QPointF m, qreal s)
{
    // The lens sits a little up and left of the middle to leave room for the handle. The handle
    // starts 0.19 s along both axes, which is 0.27 s on the diagonal and so just outside the lens
    // radius of 0.26 s.
    const QPointF c(m.x() - s * 0.08, m.y() - s * 0.08);
    p.drawEllipse(c, s * 0.26, s * 0.26);
    p.drawLine(QPointF(c.x() + s * 0.19, c.y() + s * 0.19), QPointF(m.x() + s * 0.38, m.y() + s * 0.38));
}

void drawGlyph(QPainter &p, Glyph g, const QRectF &r, const Colours &c, bool lit)
{
    // Symbols are measured in fractions of the shorter side from the centre, so a wide button does
    // not stretch them.
    const qreal s = qMin(r.width(), r.height());
    const QPointF m = r.center();
    // At s = 26 the pen is 2 pixels wide; below about 17 the lower limit of 1.3 applies and keeps
    // thin lines visible.
    const qreal pen = qMax<qreal>(1.3, s / 13);
    // The accent at alpha 70 of 255, so the face's gradient shows through.
    const QColor fill(c.accent.red(), c.accent.green(), c.accent.blue(), 70);
    // Starting pen and brush for all glyphs. A case may change them without putting them back,
    // because picture() uses its painter for one glyph only.
    p.setPen(QPen(c.ink, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::Hide:
    case Glyph::Close:
    case Glyph::Stop: {
        // The disc goes down first so that the white cross, drawn by the shared lines below, lies
        // on top of it.
        if (g == Glyph::Stop) {
            p.setBrush(QColor(200, 50, 40));
            p.setPen(QPen(QColor(130, 20, 20), pen));
            p.drawEllipse(m, s * 0.4, s * 0.4);
            p.setPen(QPen(Qt::white, pen * 1.2, Qt::SolidLine, Qt::RoundCap));
        }
        // The stop cross is smaller to stay inside the disc: its ends are 0.17 * 1.41 = 0.24 s
        // from the centre, against a radius of 0.4 s.
        const qreal d = s * (g == Glyph::Stop ? 0.17 : 0.26);
        p.drawLine(QPointF(m.x() - d, m.y() - d), QPointF(m.x() + d, m.y() + d));
        p.drawLine(QPointF(m.x() + d, m.y() - d), QPointF(m.x() - d, m.y() + d));
        return;
    }
    case Glyph::FullScreen: {
        const qreal o = s * 0.36, i = s * 0.12;
        // The four sign pairs give one outward arrow towards each corner.
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                arrow(p, QPointF(m.x() + sx * i, m.y() + sy * i), QPointF(m.x() + sx * o, m.y() + sy * o), s * 0.2);
        return;
    }
    case Glyph::TextUp:
    case Glyph::TextDown: {
        const bool up = g == Glyph::TextUp;
        // The letter takes the left 62 percent of the area and the arrow stands at 80 percent, so
        // the two do not share space.
        letter(p, QRectF(r.left(), r.top(), r.width() * 0.62, r.height()), QStringLiteral("A"), s * (up ? 0.72 : 0.5),
               true);
        const qreal x = r.left() + r.width() * 0.8;
        // Painter y grows downwards, so the upward arrow runs from plus to minus.
        if (up)
            arrow(p, QPointF(x, m.y() + s * 0.3), QPointF(x, m.y() - s * 0.3), s * 0.18);
        else
            arrow(p, QPointF(x, m.y() - s * 0.3), QPointF(x, m.y() + s * 0.3), s * 0.18);
        return;
    }
    case Glyph::Open: {
        QPainterPath folder;
        folder.moveTo(m.x() - s * 0.4, m.y() + s * 0.3);
        folder.lineTo(m.x() - s * 0.4, m.y() - s * 0.28);
        folder.lineTo(m.x() - s * 0.15, m.y() - s * 0.28);
        folder.lineTo(m.x() - s * 0.06, m.y() - s * 0.18);
        folder.lineTo(m.x() + s * 0.34, m.y() - s * 0.18);
        folder.lineTo(m.x() + s * 0.34, m.y() + s * 0.3);
        folder.closeSubpath();
        p.fillPath(folder, QColor(240, 196, 80));
        p.drawPath(folder);
        p.drawLine(QPointF(m.x() - s * 0.4, m.y() - s * 0.06), QPointF(m.x() + s * 0.34, m.y() - s * 0.06));
        return;
    }
    case Glyph::Clear:
        page(p, QRectF(m.x() - s * 0.3, m.y() - s * 0.38, s * 0.6, s * 0.76), QColor(255, 255, 255, 200));
        p.setPen(QPen(QColor(200, 50, 40), pen * 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(m.x() - s * 0.14, m.y() - s * 0.06), QPointF(m.x() + s * 0.14, m.y() + s * 0.22));
        p.drawLine(QPointF(m.x() + s * 0.14, m.y() - s * 0.06), QPointF(m.x() - s * 0.14, m.y() + s * 0.22));
        return;
    case Glyph::Copy:
        page(p, QRectF(m.x() - s * 0.36, m.y() - s * 0.38, s * 0.46, s * 0.58), QColor(255, 255, 255, 200));
        // Painted second so that this sheet overlaps the first; its higher alpha lets less of the
        // other show through.
        page(p, QRectF(m.x() - s * 0.1, m.y() - s * 0.16, s * 0.46, s * 0.56), QColor(255, 255, 255, 230));
        return;
    case Glyph::Paste: {
        const QRectF board(m.x() - s * 0.32, m.y() - s * 0.3, s * 0.5, s * 0.68);
        p.fillRect(board, QColor(190, 140, 80));
        p.drawRect(board);
        // The clip straddles the board's top edge, which is at -0.3 s: it reaches from -0.38 s to
        // -0.26 s.
        p.fillRect(QRectF(m.x() - s * 0.18, m.y() - s * 0.38, s * 0.22, s * 0.12), c.ink);
        page(p, QRectF(m.x() - s * 0.02, m.y() - s * 0.1, s * 0.4, s * 0.5), QColor(255, 255, 255, 235));
        return;
    }
    case Glyph::Update: {
        const QRectF disk(m.x() - s * 0.36, m.y() - s * 0.36, s * 0.72, s * 0.72);
        p.fillRect(disk, fill);
        p.drawRoundedRect(disk, s * 0.05, s * 0.05);
        p.fillRect(QRectF(m.x() - s * 0.2, m.y() - s * 0.36, s * 0.38, s * 0.24), c.ink);
        // The label ends flush with the disk's lower edge: 0.06 + 0.3 = 0.36 s.
        p.drawRect(QRectF(m.x() - s * 0.24, m.y() + s * 0.06, s * 0.48, s * 0.3));
        return;
    }
    case Glyph::ZoomUp:
    case Glyph::ZoomDown:
    case Glyph::Find:
        magnifier(p, m, s);
        if (g != Glyph::Find) {
            // The lens centre again, with the same offset as in magnifier(); the two must be
            // changed together or the sign leaves the middle of the lens. Inside this block c
            // hides the colour set.
            const QPointF c(m.x() - s * 0.08, m.y() - s * 0.08);
            p.drawLine(QPointF(c.x() - s * 0.12, c.y()), QPointF(c.x() + s * 0.12, c.y()));
            if (g == Glyph::ZoomUp)
                p.drawLine(QPointF(c.x(), c.y() - s * 0.12), QPointF(c.x(), c.y() + s * 0.12));
        }
        return;
    case Glyph::Refresh: {
        const QRectF ring(m.x() - s * 0.3, m.y() - s * 0.3, s * 0.6, s * 0.6);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc runs from 40 to 330 degrees and leaves a gap of 70.
        p.drawArc(ring, 40 * 16, 290 * 16);
        // The arrow head sits at the arc's starting point. The sine is subtracted because y grows
        // downwards.
        const QPointF tip(m.x() + s * 0.3 * std::cos(40 * M_PI / 180), m.y() - s * 0.3 * std::sin(40 * M_PI / 180));
        p.drawLine(tip, tip + QPointF(-s * 0.02, -s * 0.2));
        p.drawLine(tip, tip + QPointF(-s * 0.2, s * 0.02));
        return;
    }
    case Glyph::Back:
        arrow(p, QPointF(m.x() + s * 0.32, m.y()), QPointF(m.x() - s * 0.32, m.y()), s * 0.28);
        return;
    case Glyph::Forward:
    case Glyph::Go:
        // Go is the forward arrow in white on a green disc, shortened to 0.2 s each way to fit the
        // radius of 0.4 s.
        if (g == Glyph::Go) {
            p.setBrush(QColor(60, 160, 80));
            p.setPen(QPen(QColor(30, 100, 50), pen));
            p.drawEllipse(m, s * 0.4, s * 0.4);
            p.setPen(QPen(Qt::white, pen * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            arrow(p, QPointF(m.x() - s * 0.2, m.y()), QPointF(m.x() + s * 0.2, m.y()), s * 0.18);
            return;
        }
        arrow(p, QPointF(m.x() - s * 0.32, m.y()), QPointF(m.x() + s * 0.32, m.y()), s * 0.28);
        return;
    case Glyph::Add: {
        QPainterPath star;
        // Ten points 36 degrees apart, starting straight up. Even ones lie on the outer radius and
        // odd ones on the inner, which gives five tips.
        for (int i = 0; i < 10; ++i) {
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rad = (i % 2 ? 0.15 : 0.36) * s;
            const QPointF pt(m.x() - s * 0.06 + std::cos(a) * rad, m.y() + std::sin(a) * rad);
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, QColor(250, 200, 60));
        p.drawPath(star);
        p.setPen(QPen(QColor(40, 140, 60), pen * 1.3, Qt::SolidLine, Qt::RoundCap));
        const QPointF plus(m.x() + s * 0.28, m.y() + s * 0.26);
        p.drawLine(plus - QPointF(s * 0.12, 0), plus + QPointF(s * 0.12, 0));
        p.drawLine(plus - QPointF(0, s * 0.12), plus + QPointF(0, s * 0.12));
        return;
    }
    case Glyph::Capture: {
        const QRectF body(m.x() - s * 0.4, m.y() - s * 0.2, s * 0.8, s * 0.52);
        p.fillRect(body, fill);
        p.drawRoundedRect(body, s * 0.06, s * 0.06);
        p.drawRect(QRectF(m.x() - s * 0.14, m.y() - s * 0.32, s * 0.28, s * 0.12));
        p.drawEllipse(QPointF(m.x(), m.y() + s * 0.06), s * 0.15, s * 0.15);
        return;
    }
    case Glyph::Play: {
        QPainterPath tri;
        tri.moveTo(m.x() - s * 0.22, m.y() - s * 0.3);
        tri.lineTo(m.x() + s * 0.32, m.y());
        tri.lineTo(m.x() - s * 0.22, m.y() + s * 0.3);
        tri.closeSubpath();
        p.fillPath(tri, c.accent);
        p.drawPath(tri);
        return;
    }
    case Glyph::Bold:
        // Inside the glyphs only this one reacts to lit: the letter turns to the accent colour and
        // to bold weight.
        p.setPen(lit ? c.accent : c.ink);
        letter(p, r, QStringLiteral("B"), s * 0.78, lit);
        return;
    }
}

} // namespace

QPixmap picture(Glyph glyph, Face face, QSize size, bool pressed, bool lit)
{
    // The pixmap holds device pixels but is painted in logical ones: at a ratio of 2 a 30 x 20
    // button gets 60 x 40 pixels and stays sharp. Without an application object the ratio is 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, and the corners outside the rounded face are never
    // painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Colours c = coloursOf(face, pressed);
    // Half a pixel inwards puts a one-pixel border on the pixel centres, where antialiasing does
    // not smear it over two rows.
    const QRectF r = QRectF(0, 0, size.width(), size.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, c.top);
    grad.setColorAt(1, c.bottom);
    QPainterPath face_;
    // The corner radius is a quarter of the height, up to 5.
    face_.addRoundedRect(r, qMin(5.0, r.height() / 4), qMin(5.0, r.height() / 4));
    p.fillPath(face_, grad);
    p.setPen(QPen(lit ? c.accent : c.border, lit ? 1.5 : 1));
    p.drawPath(face_);
    QRectF glyphArea = r.adjusted(3, 3, -3, -3);
    // The symbol moves one pixel right and down with the press.
    if (pressed)
        glyphArea.translate(1, 1);
    drawGlyph(p, glyph, glyphArea, c, lit);
    return pm;
}

PictureButton *button(QWidget *parent, Glyph glyph, Face face, const QRect &geometry, const QString &toolTip)
{
    auto *b = new PictureButton(parent);
    b->setGeometry(geometry);
    b->setPictures(picture(glyph, face, geometry.size()), picture(glyph, face, geometry.size(), true));
    b->setToolTip(toolTip);
    // The button is given no text, so screen readers get the tool tip without its outer blanks.
    b->setAccessibleName(toolTip.trimmed());
    return b;
}

void setLook(QTextEdit *box, qreal pointSize, bool bold)
{
    if (!box)
        return;
    QFont f = box->font();
    // A size of zero or less keeps the box's present size.
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    f.setBold(bold);
    box->setFont(f);
    // defaultTextOption returns a copy, so the change has to be set back on the document.
    QTextOption centred = box->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    box->document()->setDefaultTextOption(centred);
    box->moveCursor(QTextCursor::Start);
}

} // namespace lyricslook
