/*
 * Draws the program's button pictures in code and keeps their pixels in a file, so a later start
 * can show them without drawing. picture() looks up a face, glyph, caption and state through
 * entryOf and passes the drawing to keptPicture, which tries QPixmapCache, then the pictures read
 * from the file, and draws last. useKept loads that file and starts noting requests; checkKept
 * draws the noted ones again, compares, rewrites the file if needed and ends the noting. The two
 * share one Kept record with keptPicture. Without them pictures are still drawn and cached in
 * memory.
 */
#include "core/ImageList.h"
#include "platform/FileWrite.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>
#include <QtMath>
#include <vector>

namespace {

// The mark drawn on a face. Each value needs its own case in drawGlyph, which has no default
// branch: a value without one would leave the face bare.
enum class Glyph { None, Folder, OpenList, CD, Tag, Lyrics, Wave, Picture, Burn, Wand, Gear, Help,
                   Globe, Play, Stop, Pause, Prev, Next, Mix, Heart, Convert, Arrow, Bold, Scroll,
                   Sliders, Speed, PlaySelection };
// The button shape. drawFace paints it and naturalSize measures it, so a new shape has to be added
// to both switches.
enum class Face { Tile, Toggle, Round, Wide, Knob, Small };

// One row of the picture table, filled by position: face, glyph, caption, pressed, lit. Members
// left out keep the defaults below, so the empty entry is a small face without a glyph. Tile faces
// do not read lit.
struct Entry {
    Face face = Face::Small;
    Glyph glyph = Glyph::None;
    // Points at a string literal and is not owned. It is read as Latin-1, and Tile and Wide are
    // the faces that draw it.
    const char *caption = "";
    bool pressed = false;
    bool lit = false;      // "on" or "busy" look
};

// What each index shows. Unlisted indexes are unused slots (a plain small face).
Entry entryOf(int index)
{
    // The numbers are fixed by the callers and do not run in neat pairs: 1 goes with 4, and 2 with
    // 3. Some indexes look the same on purpose of their callers' numbering, such as 32 and 43, yet
    // each gets its own cache key. An index above ImageList::Count is refused by picture() before
    // it gets here, so a new row at the end also needs Count raised.
    switch (index) {
    case 1: return {Face::Tile, Glyph::Folder, "Output"};
    case 4: return {Face::Tile, Glyph::Folder, "Output", true};
    case 2: return {Face::Tile, Glyph::OpenList, "Add"};
    case 3: return {Face::Tile, Glyph::OpenList, "Add", true};
    case 5: return {Face::Tile, Glyph::CD, "CD"};
    case 6: return {Face::Tile, Glyph::CD, "CD", true};
    case 7: return {Face::Tile, Glyph::Tag, "Tags"};
    case 8: return {Face::Tile, Glyph::Tag, "Tags", true};
    case 9: return {Face::Tile, Glyph::Lyrics, "Lyrics"};
    case 10: return {Face::Tile, Glyph::Lyrics, "Lyrics", true};
    case 11: return {Face::Tile, Glyph::Wave, "Editor"};
    case 12: return {Face::Tile, Glyph::Wave, "Editor", true};
    case 13: return {Face::Tile, Glyph::Picture, "Cover"};
    case 14: return {Face::Tile, Glyph::Picture, "Cover", true};
    case 15: return {Face::Tile, Glyph::Wand, "Wizard"};
    case 16: return {Face::Tile, Glyph::Wand, "Wizard", true};
    case 17: return {Face::Tile, Glyph::Gear, "Setup"};
    case 18: return {Face::Tile, Glyph::Gear, "Setup", true};
    case 19: return {Face::Tile, Glyph::Help, "Help"};
    case 20: return {Face::Tile, Glyph::Help, "Help", true};
    case 37: return {Face::Tile, Glyph::Burn, "Burn"};
    case 38: return {Face::Tile, Glyph::Burn, "Burn", true};
    // The empty caption in rows like the next one only holds its place, because pressed and lit
    // come after it in the initialiser.
    case 21: return {Face::Small, Glyph::Globe};
    case 22: return {Face::Small, Glyph::Globe, "", true};
    case 23: return {Face::Round, Glyph::Play};
    case 24: return {Face::Round, Glyph::Play, "", true};
    case 25: return {Face::Small, Glyph::Heart};
    case 26: return {Face::Round, Glyph::Play, "", false, true};
    case 27: return {Face::Round, Glyph::Stop};
    case 28: return {Face::Round, Glyph::Stop, "", true};
    case 29: return {Face::Wide, Glyph::Convert, "Convert"};
    case 30: return {Face::Wide, Glyph::Convert, "Convert", true};
    case 31: return {Face::Wide, Glyph::Convert, "Converting", false, true};
    case 32: return {Face::Toggle};
    case 33: return {Face::Toggle, Glyph::None, "", true};
    case 34: return {Face::Toggle, Glyph::None, "", false, true};
    case 35: return {Face::Knob};
    case 36: return {Face::Knob, Glyph::None, "", true};
    case 39: return {Face::Small, Glyph::Arrow};
    case 40: return {Face::Small, Glyph::Arrow, "", true};
    case 41: return {Face::Knob, Glyph::Sliders};
    case 42: return {Face::Knob, Glyph::Sliders, "", false, true};
    case 43: return {Face::Toggle};
    case 44: return {Face::Toggle, Glyph::None, "", false, true};
    case 45: return {Face::Toggle, Glyph::Sliders};
    case 46: return {Face::Toggle, Glyph::Sliders, "", true};
    case 47: return {Face::Toggle, Glyph::Speed};
    case 48: return {Face::Toggle, Glyph::Speed, "", true};
    case 49: return {Face::Toggle, Glyph::Speed, "", false, true};
    case 50: return {Face::Round, Glyph::Pause};
    case 51: return {Face::Round, Glyph::Pause, "", true};
    case 52: return {Face::Round, Glyph::Pause, "", false, true};
    case 53: return {Face::Small, Glyph::Bold};
    case 54: return {Face::Small, Glyph::Bold, "", false, true};
    case 55: return {Face::Knob};
    case 56: return {Face::Knob, Glyph::None, "", true};
    case 57: return {Face::Round, Glyph::Prev};
    case 58: return {Face::Round, Glyph::Prev, "", true};
    case 59: return {Face::Round, Glyph::Next};
    case 60: return {Face::Round, Glyph::Next, "", true};
    case 61: return {Face::Small, Glyph::Scroll, "", false, true};
    case 62: return {Face::Small, Glyph::Scroll};
    case 63: return {Face::Round, Glyph::Mix};
    case 64: return {Face::Round, Glyph::Mix, "", false, true};
    case 65: return {Face::Round, Glyph::PlaySelection};
    case 66: return {Face::Round, Glyph::PlaySelection, "", true};
    default: return {};
    }
}

// Accent colours pressed parts and Lit the "on" look. Where a glyph could take either, the faces
// test lit first, so a lit and pressed entry would show Lit.
const QColor Accent(96, 170, 255);
const QColor Lit(110, 230, 120);

// Draws g centred in r. Offsets are fractions of the shorter side s, so a glyph scales with the
// button and is not stretched in a wide one. The pen, brush and font stay changed on return, so
// callers set their own again before drawing more. Heart, CD and the flame of Burn use fixed
// colours instead of c.
void drawGlyph(QPainter &p, Glyph g, const QRectF &r, const QColor &c)
{
    const qreal w = r.width(), h = r.height();
    const qreal s = qMin(w, h);
    const QPointF m = r.center();
    // The stroke grows with the glyph but stops at 1.2 pixels: s = 28 gives 2, while s = 14 would
    // give 1 and is raised to 1.2 so that thin lines stay visible.
    p.setPen(QPen(c, qMax<qreal>(1.2, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (g) {
    case Glyph::None:
        return;
    case Glyph::Folder: {
        QRectF f(m.x() - s * 0.42, m.y() - s * 0.28, s * 0.84, s * 0.6);
        path.moveTo(f.left(), f.bottom());
        path.lineTo(f.left(), f.top());
        path.lineTo(f.left() + f.width() * 0.35, f.top());
        path.lineTo(f.left() + f.width() * 0.45, f.top() + f.height() * 0.15);
        path.lineTo(f.right(), f.top() + f.height() * 0.15);
        path.lineTo(f.right(), f.bottom());
        path.closeSubpath();
        // The see-through fill goes first, so that the full-strength outline drawn next lies on
        // top of it.
        p.fillPath(path, QColor(c.red(), c.green(), c.blue(), 70));
        p.drawPath(path);
        return;
    }
    case Glyph::OpenList:
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(m.x() - s * 0.42, m.y() - s * 0.25 + i * s * 0.22),
                       QPointF(m.x() + s * 0.05, m.y() - s * 0.25 + i * s * 0.22));
        p.drawLine(QPointF(m.x() + s * 0.28, m.y() - s * 0.2), QPointF(m.x() + s * 0.28, m.y() + s * 0.3));
        p.drawLine(QPointF(m.x() + s * 0.03, m.y() + s * 0.05), QPointF(m.x() + s * 0.53, m.y() + s * 0.05));
        return;
    case Glyph::CD:
        ImageList::paintDisc(p, m, s * 0.42, QColor(20, 40, 80));
        return;
    case Glyph::Tag: {
        QRectF t(m.x() - s * 0.4, m.y() - s * 0.22, s * 0.8, s * 0.44);
        path.moveTo(t.left() + t.height() / 2, t.top());
        path.lineTo(t.right(), t.top());
        path.lineTo(t.right(), t.bottom());
        path.lineTo(t.left() + t.height() / 2, t.bottom());
        path.lineTo(t.left(), m.y());
        path.closeSubpath();
        p.fillPath(path, QColor(c.red(), c.green(), c.blue(), 70));
        p.drawPath(path);
        p.drawEllipse(QPointF(t.left() + t.height() * 0.55, m.y()), s * 0.04, s * 0.04);
        return;
    }
    case Glyph::Lyrics:
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(m.x() - s * 0.4, m.y() - s * 0.3 + i * s * 0.18),
                       QPointF(m.x() + (i % 2 ? 0.0 : s * 0.1), m.y() - s * 0.3 + i * s * 0.18));
        p.setBrush(c);
        p.drawEllipse(QPointF(m.x() + s * 0.22, m.y() + s * 0.25), s * 0.09, s * 0.07);
        p.drawLine(QPointF(m.x() + s * 0.31, m.y() + s * 0.25), QPointF(m.x() + s * 0.31, m.y() - s * 0.3));
        p.drawLine(QPointF(m.x() + s * 0.31, m.y() - s * 0.3), QPointF(m.x() + s * 0.43, m.y() - s * 0.2));
        return;
    case Glyph::Wave: {
        path.moveTo(m.x() - s * 0.45, m.y());
        // x runs from -0.45 to 0.45 of s in 41 points. The last factor makes the wave swell in the
        // middle: it is 1 at x = 0 and 1 - 0.45 * 1.4 = 0.37 at both ends. The first point equals
        // the moveTo above, since sin(0) is 0.
        for (int i = 0; i <= 40; ++i) {
            const qreal x = -0.45 + i * 0.9 / 40;
            const qreal y = qSin(i * 0.9) * 0.32 * (1 - qAbs(x) * 1.4);
            path.lineTo(m.x() + x * s, m.y() + y * s);
        }
        p.drawPath(path);
        return;
    }
    case Glyph::Picture: {
        QRectF f(m.x() - s * 0.4, m.y() - s * 0.3, s * 0.8, s * 0.6);
        p.drawRect(f);
        path.moveTo(f.left(), f.bottom());
        path.lineTo(f.left() + f.width() * 0.35, f.top() + f.height() * 0.45);
        path.lineTo(f.left() + f.width() * 0.6, f.bottom() - f.height() * 0.2);
        path.lineTo(f.left() + f.width() * 0.75, f.top() + f.height() * 0.55);
        path.lineTo(f.right(), f.bottom());
        path.closeSubpath();
        p.fillPath(path, QColor(c.red(), c.green(), c.blue(), 110));
        p.drawEllipse(QPointF(f.right() - f.width() * 0.2, f.top() + f.height() * 0.25), s * 0.06, s * 0.06);
        return;
    }
    case Glyph::Burn: {
        // The disc gets 85% of the width and height and moves up and to the left, which leaves the
        // lower right for the flame. paintDisc restores the painter, and m and s still belong to
        // the full r, so the flame is placed against the whole glyph.
        drawGlyph(p, Glyph::CD, r.adjusted(-w * 0.05, 0, -w * 0.2, -h * 0.15), c);
        QPainterPath flame;
        const QPointF b(m.x() + s * 0.28, m.y() + s * 0.38);
        flame.moveTo(b);
        flame.cubicTo(b + QPointF(-s * 0.2, -s * 0.1), b + QPointF(-s * 0.02, -s * 0.3), b + QPointF(0, -s * 0.45));
        flame.cubicTo(b + QPointF(s * 0.05, -s * 0.3), b + QPointF(s * 0.2, -s * 0.1), b);
        p.setPen(Qt::NoPen);
        p.fillPath(flame, QColor(255, 140, 40));
        return;
    }
    case Glyph::Wand:
        p.drawLine(QPointF(m.x() - s * 0.38, m.y() + s * 0.38), QPointF(m.x() + s * 0.12, m.y() - s * 0.12));
        for (int i = 0; i < 4; ++i) {
            // Starts at 45 degrees and steps by 90, so the four rays form a diagonal cross around
            // the tip of the wand.
            const qreal a = i * M_PI / 2 + M_PI / 4;
            p.drawLine(QPointF(m.x() + s * 0.25, m.y() - s * 0.25),
                       QPointF(m.x() + s * 0.25 + qCos(a) * s * 0.16, m.y() - s * 0.25 + qSin(a) * s * 0.16));
        }
        return;
    case Glyph::Gear: {
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(m.x() + qCos(a) * s * 0.26, m.y() + qSin(a) * s * 0.26),
                       QPointF(m.x() + qCos(a) * s * 0.4, m.y() + qSin(a) * s * 0.4));
        }
        p.drawEllipse(m, s * 0.26, s * 0.26);
        p.drawEllipse(m, s * 0.1, s * 0.1);
        return;
    }
    case Glyph::Help: {
        p.drawEllipse(m, s * 0.4, s * 0.4);
        QFont f = p.font();
        f.setBold(true);
        // setPixelSize needs a size above zero, so very small buttons fall back to 6 pixels. The
        // text is centred in r itself, not in the square of side s.
        f.setPixelSize(qMax(6, int(s * 0.55)));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        return;
    }
    case Glyph::Globe:
        p.drawEllipse(m, s * 0.38, s * 0.38);
        p.drawEllipse(m, s * 0.16, s * 0.38);
        p.drawLine(QPointF(m.x() - s * 0.38, m.y()), QPointF(m.x() + s * 0.38, m.y()));
        return;
    case Glyph::Play:
        path.moveTo(m.x() - s * 0.18, m.y() - s * 0.26);
        path.lineTo(m.x() + s * 0.26, m.y());
        path.lineTo(m.x() - s * 0.18, m.y() + s * 0.26);
        path.closeSubpath();
        p.fillPath(path, c);
        return;
    case Glyph::PlaySelection: {
        // A smaller play mark between the brackets of a selection.
        path.moveTo(m.x() - s * 0.1, m.y() - s * 0.17);
        path.lineTo(m.x() + s * 0.17, m.y());
        path.lineTo(m.x() - s * 0.1, m.y() + s * 0.17);
        path.closeSubpath();
        p.fillPath(path, c);
        const qreal top = m.y() - s * 0.24, bottom = m.y() + s * 0.24, tick = s * 0.08;
        // d is the side of the bracket and also mirrors it: the serifs start at x - d * tick,
        // which is towards the centre on both sides.
        for (const qreal d : {-1.0, 1.0}) {
            const qreal x = m.x() + d * s * 0.3;
            QPainterPath bracket;
            bracket.moveTo(x - d * tick, top);
            bracket.lineTo(x, top);
            bracket.lineTo(x, bottom);
            bracket.lineTo(x - d * tick, bottom);
            p.drawPath(bracket);
        }
        return;
    }
    case Glyph::Stop:
        p.fillRect(QRectF(m.x() - s * 0.2, m.y() - s * 0.2, s * 0.4, s * 0.4), c);
        return;
    case Glyph::Pause:
        p.fillRect(QRectF(m.x() - s * 0.2, m.y() - s * 0.22, s * 0.14, s * 0.44), c);
        p.fillRect(QRectF(m.x() + s * 0.06, m.y() - s * 0.22, s * 0.14, s * 0.44), c);
        return;
    case Glyph::Prev:
    case Glyph::Next: {
        // One shape serves both directions, mirrored by d. For Next the triangles start at -0.2 s
        // and 0 and their tips reach 0 and 0.2 s; for Prev all signs flip, so the pair stays
        // centred either way.
        const qreal d = g == Glyph::Next ? 1 : -1;
        for (int k = 0; k < 2; ++k) {
            QPainterPath t;
            const qreal x0 = m.x() + d * (k * s * 0.2 - s * 0.2);
            t.moveTo(x0, m.y() - s * 0.2);
            t.lineTo(x0 + d * s * 0.2, m.y());
            t.lineTo(x0, m.y() + s * 0.2);
            t.closeSubpath();
            p.fillPath(t, c);
        }
        return;
    }
    case Glyph::Mix:
        p.drawLine(QPointF(m.x() - s * 0.3, m.y() - s * 0.2), QPointF(m.x() + s * 0.3, m.y() + s * 0.2));
        p.drawLine(QPointF(m.x() - s * 0.3, m.y() + s * 0.2), QPointF(m.x() + s * 0.3, m.y() - s * 0.2));
        return;
    case Glyph::Heart: {
        path.moveTo(m.x(), m.y() + s * 0.3);
        path.cubicTo(m.x() - s * 0.5, m.y(), m.x() - s * 0.2, m.y() - s * 0.4, m.x(), m.y() - s * 0.12);
        path.cubicTo(m.x() + s * 0.2, m.y() - s * 0.4, m.x() + s * 0.5, m.y(), m.x(), m.y() + s * 0.3);
        p.fillPath(path, QColor(230, 80, 110));
        return;
    }
    case Glyph::Convert:
        path.moveTo(m.x() - s * 0.3, m.y() - s * 0.1);
        path.lineTo(m.x() + s * 0.1, m.y() - s * 0.1);
        path.lineTo(m.x() + s * 0.1, m.y() - s * 0.25);
        path.lineTo(m.x() + s * 0.35, m.y());
        path.lineTo(m.x() + s * 0.1, m.y() + s * 0.25);
        path.lineTo(m.x() + s * 0.1, m.y() + s * 0.1);
        path.lineTo(m.x() - s * 0.3, m.y() + s * 0.1);
        path.closeSubpath();
        p.fillPath(path, c);
        return;
    case Glyph::Arrow:
        path.moveTo(m.x() - s * 0.25, m.y() - s * 0.1);
        path.lineTo(m.x() + s * 0.25, m.y() - s * 0.1);
        path.lineTo(m.x(), m.y() + s * 0.2);
        path.closeSubpath();
        p.fillPath(path, c);
        return;
    case Glyph::Bold: {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(qMax(6, int(s * 0.7)));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("B"));
        return;
    }
    case Glyph::Scroll:
        p.drawLine(QPointF(m.x(), m.y() - s * 0.32), QPointF(m.x(), m.y() + s * 0.32));
        p.drawLine(QPointF(m.x() - s * 0.15, m.y() + s * 0.15), QPointF(m.x(), m.y() + s * 0.32));
        p.drawLine(QPointF(m.x() + s * 0.15, m.y() + s * 0.15), QPointF(m.x(), m.y() + s * 0.32));
        return;
    case Glyph::Sliders:
        // i places both the rail and its handle. The handles sit at -0.12 s, 0 and 0.12 s, and
        // since y grows downwards the left one is the highest.
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(QPointF(m.x() + i * s * 0.22, m.y() - s * 0.3), QPointF(m.x() + i * s * 0.22, m.y() + s * 0.3));
            p.fillRect(QRectF(m.x() + i * s * 0.22 - s * 0.08, m.y() + i * s * 0.12 - s * 0.05, s * 0.16, s * 0.1), c);
        }
        return;
    case Glyph::Speed:
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0
        // to 180 * 16 is the upper half of the ellipse.
        p.drawArc(QRectF(m.x() - s * 0.35, m.y() - s * 0.3, s * 0.7, s * 0.7), 0, 180 * 16);
        p.drawLine(m + QPointF(0, s * 0.05), m + QPointF(s * 0.2, -s * 0.18));
        return;
    }
}

// Paints the shape for e.face first, then the glyph and any caption over it. It fills no
// background, so the corners outside rounded shapes keep what the painter's device held; drawn()
// clears that to transparent beforehand.
void drawFace(QPainter &p, const Entry &e, const QRectF &r)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    switch (e.face) {
    case Face::Tile: {
        // Large top-row tile: glossy plate, glyph above a caption.
        QRectF plate = r.adjusted(2, 2, -2, -2);
        // A pressed tile moves one pixel down and right. The inset of 2 above leaves room for
        // that, so the border is not cut off at the edge of the picture. Icon and caption are
        // measured from plate and move along.
        if (e.pressed)
            plate.translate(1, 1);
        QLinearGradient g(plate.topLeft(), plate.bottomLeft());
        g.setColorAt(0, e.pressed ? QColor(16, 40, 86) : QColor(40, 78, 140));
        g.setColorAt(1, e.pressed ? QColor(30, 64, 120) : QColor(12, 34, 76));
        QPainterPath path;
        path.addRoundedRect(plate, 6, 6);
        p.fillPath(path, g);
        p.setPen(QPen(e.pressed ? Accent : QColor(90, 130, 190), 1));
        p.drawPath(path);
        // Sizes are shares of the plate. At the natural 66 x 58 the plate is 62 x 54: the icon
        // strip is about 33 high, the caption box about 16, and the caption font int(54 * 0.2) =
        // 10 pixels.
        const QRectF icon(plate.left(), plate.top() + 3, plate.width(), plate.height() * 0.62);
        drawGlyph(p, e.glyph, icon.adjusted(plate.width() * 0.22, 2, -plate.width() * 0.22, -2),
                  e.pressed ? Accent : QColor(225, 235, 250));
        // Comes after drawGlyph because Help changes the painter's font and pen; the size, weight
        // and colour of the caption have to be set afresh here.
        QFont f = p.font();
        f.setPixelSize(qMax(7, int(plate.height() * 0.2)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(e.pressed ? Accent : QColor(200, 215, 240));
        p.drawText(QRectF(plate.left(), plate.bottom() - plate.height() * 0.34, plate.width(), plate.height() * 0.3),
                   Qt::AlignCenter, QString::fromLatin1(e.caption));
        return;
    }
    case Face::Toggle: {
        // Small pill with a lamp: off, pressed, on.
        const QRectF pill = r.adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        QLinearGradient g(pill.topLeft(), pill.bottomLeft());
        g.setColorAt(0, e.pressed ? QColor(20, 40, 80) : QColor(60, 80, 120));
        g.setColorAt(1, e.pressed ? QColor(50, 80, 130) : QColor(18, 30, 58));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(120, 150, 200), 1));
        p.drawPath(path);
        // A toggle with a glyph has no lamp: the colour of the glyph tells whether it is on.
        if (e.glyph != Glyph::None) {
            drawGlyph(p, e.glyph, pill.adjusted(2, 2, -2, -2), e.lit ? Lit : QColor(200, 215, 240));
            return;
        }
        const qreal d = pill.height() * 0.55;
        const QPointF lamp(pill.center().x(), pill.center().y());
        // The gradient reaches d, but the lamp is drawn with radius d / 2 + 1. At 23 x 16 that is
        // 7.7 against 4.85, so the rim shows a mix of both colours and not the full outer one.
        QRadialGradient lg(lamp, d);
        lg.setColorAt(0, e.lit ? QColor(200, 255, 200) : QColor(120, 120, 130));
        lg.setColorAt(1, e.lit ? Lit.darker(130) : QColor(40, 44, 56));
        p.setPen(Qt::NoPen);
        p.setBrush(lg);
        p.drawEllipse(lamp, d / 2 + 1, d / 2 + 1);
        return;
    }
    case Face::Round: {
        const QPointF m = r.center();
        // One pixel is held back so the outline, which straddles the edge of the circle, stays
        // inside the picture: a side of 32 gives a radius of 15.
        const qreal rad = s / 2 - 1;
        // Moving the centre of the gradient up and to the left by a third of the radius makes the
        // button look lit from that corner.
        QRadialGradient g(m - QPointF(rad / 3, rad / 3), rad * 1.4);
        g.setColorAt(0, e.pressed ? QColor(30, 60, 110) : QColor(90, 130, 190));
        g.setColorAt(1, e.pressed ? QColor(60, 100, 160) : QColor(14, 32, 70));
        p.setBrush(g);
        p.setPen(QPen(e.lit ? Lit : QColor(130, 160, 210), 1.2));
        p.drawEllipse(m, rad, rad);
        drawGlyph(p, e.glyph, QRectF(m.x() - rad, m.y() - rad, 2 * rad, 2 * rad),
                  e.lit ? Lit : (e.pressed ? Accent : Qt::white));
        return;
    }
    case Face::Wide: {
        QRectF plate = r.adjusted(1, 1, -1, -1);
        if (e.pressed)
            plate.translate(1, 1);
        QPainterPath path;
        path.addRoundedRect(plate, plate.height() / 2, plate.height() / 2);
        QLinearGradient g(plate.topLeft(), plate.bottomLeft());
        // Busy is tested before pressed: the plate turns grey whatever the pressed state, and the
        // caption and glyph stay white.
        if (e.lit) {
            g.setColorAt(0, QColor(90, 90, 100));
            g.setColorAt(1, QColor(50, 50, 60));
        } else {
            g.setColorAt(0, e.pressed ? QColor(20, 90, 40) : QColor(70, 180, 90));
            g.setColorAt(1, e.pressed ? QColor(50, 150, 70) : QColor(20, 100, 40));
        }
        p.fillPath(path, g);
        p.setPen(QPen(QColor(200, 240, 200, 160), 1));
        p.drawPath(path);
        const qreal h = plate.height();
        // The glyph gets a square as high as the plate at its left end, and the caption is centred
        // in what remains. At 120 x 32 the plate is 30 high, so the square starts 6 pixels in and
        // the font is int(12.6) = 12 pixels.
        drawGlyph(p, e.glyph, QRectF(plate.left() + h * 0.2, plate.top(), h, h), Qt::white);
        QFont f = p.font();
        f.setPixelSize(qMax(8, int(h * 0.42)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(plate.adjusted(h, 0, -h * 0.3, 0), Qt::AlignCenter, QString::fromLatin1(e.caption));
        return;
    }
    case Face::Knob: {
        const QPointF m = r.center();
        const qreal rad = s / 2 - 1;
        QRadialGradient g(m - QPointF(rad / 3, rad / 3), rad * 1.5);
        g.setColorAt(0, e.pressed ? Accent : QColor(235, 240, 250));
        // Both states can show at once here: pressed changes the bright middle and lit the rim.
        g.setColorAt(1, e.lit ? Lit.darker(150) : QColor(80, 100, 140));
        p.setBrush(g);
        p.setPen(QPen(QColor(20, 30, 60), 1));
        p.drawEllipse(m, rad, rad);
        if (e.glyph != Glyph::None)
            drawGlyph(p, e.glyph, r.adjusted(2, 2, -2, -2), QColor(20, 30, 60));
        return;
    }
    case Face::Small: {
        QRectF plate = r.adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(plate, 3, 3);
        QLinearGradient g(plate.topLeft(), plate.bottomLeft());
        g.setColorAt(0, e.pressed ? QColor(20, 40, 80) : QColor(60, 90, 140));
        g.setColorAt(1, e.pressed ? QColor(50, 80, 130) : QColor(18, 34, 70));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(120, 150, 200), 1));
        p.drawPath(path);
        // Unlisted indexes also arrive here, and with Glyph::None this call returns without
        // drawing, which leaves a plain plate.
        drawGlyph(p, e.glyph, plate.adjusted(2, 2, -2, -2), e.lit ? Lit : (e.pressed ? Accent : Qt::white));
        return;
    }
    }
}

} // namespace

void ImageList::paintDisc(QPainter &p, QPointF centre, qreal radius, const QColor &hole)
{
    // Saves the painter's state because the disc is also drawn in the middle of a glyph and by
    // other windows; their pen, brush and hints must come back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(centre, radius);
    g.setColorAt(0, QColor(230, 230, 240));
    g.setColorAt(0.55, QColor(150, 190, 240));
    g.setColorAt(1, QColor(190, 150, 230));
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 60, 100), 1));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(hole);
    p.drawEllipse(centre, radius * 0.16, radius * 0.16);
    p.restore();
}

// The gradient spans rect itself. Pass the whole area to be covered: painting a window piece by
// piece would run from light to dark anew in each piece.
void ImageList::paintWindowBackground(QPainter &p, const QRect &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, QColor(30, 58, 110));
    g.setColorAt(1, QColor(8, 31, 71));
    p.fillRect(rect, g);
}

// Depends on the face alone, so all states of one button share a size and swapping them does not
// move the layout. The index is not range-checked: an unlisted one gets 20 x 20, though picture()
// may still return a null pixmap for it.
QSize ImageList::naturalSize(int index)
{
    switch (entryOf(index).face) {
    case Face::Tile: return {66, 58};
    case Face::Toggle: return {23, 16};
    case Face::Round: return {32, 32};
    case Face::Wide: return {120, 32};
    case Face::Knob: return {16, 16};
    case Face::Small: return {20, 20};
    }
    return {20, 20};
}

QPixmap ImageList::picture(int index, QSize size)
{
    if (index < 1 || index > Count || size.isEmpty())
        return {};
    // The function may be stored and run again in checkKept, long after this call has returned, so
    // index is captured by value. Index 23 at 32 x 32 ends up under the key "wl-face-23-32x32".
    return keptPicture(QStringLiteral("face-%1").arg(index), size, [index](QPainter &p, QSize at) {
        drawFace(p, entryOf(index), QRectF(QPointF(0, 0), QSizeF(at)));
    });
}

namespace {

// All that is needed to draw a noted picture a second time without its caller.
struct Shown {
    QString key;
    QSize size;
    std::function<void(QPainter &, QSize)> draw;
};

// The kept pictures of this start: the file, what it held, and what was asked for.
struct Kept {
    // Empty means that nothing is being kept: keptPicture then notes no requests and checkKept
    // returns at once.
    QString file;
    QByteArray stamp;
    QHash<QString, QImage> read;
    // In the order of first request, which is also the order in the file.
    std::vector<Shown> shown;
    // Used as a set of the keys already in shown, so repeated requests add no second entry.
    QHash<QString, bool> noted;
};
// The one record, built on first use. It has no lock; QPixmap and QPixmapCache belong to the GUI
// thread, and callers have to stay there.
Kept &kept()
{
    static Kept k;
    return k;
}

constexpr char Magic[] = "WLKEPT1\n";
constexpr int Largest = 1024;   // side of a kept picture, and how many there may be

// The size is part of the key, so one name asked for in two sizes gives two separate pictures. The
// same key serves QPixmapCache and the file.
QString keyOf(const QString &name, QSize size)
{
    return QStringLiteral("wl-%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
}

// Clears the image before painting, as a new QImage has undefined content; leftovers would show
// through the corners and also make the comparison in checkKept fail. The format has 4 bytes per
// pixel, which the row sizes in the file rely on.
QImage drawn(QSize size, const std::function<void(QPainter &, QSize)> &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    draw(p, size);
    return image;
}

// What the pictures depend on besides their code: a file written by another build,
// Qt, platform or for another application font is not used.
QByteArray stampNow()
{
    // Path, size and time of the program stand for the build, so a rebuilt program gets a new
    // stamp with no number to raise by hand when the drawing changes.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QString::fromLatin1(qVersion()), QGuiApplication::platformName(), QGuiApplication::font().toString(),
             program.absoluteFilePath())
        .arg(program.size())
        .arg(program.lastModified().toMSecsSinceEpoch())
        .toUtf8();
}

// Returns all pictures of the file or none: a file that cannot be opened, a wrong header, a bad
// size or a short row each give an empty hash, and the pictures are then drawn as on a first
// start.
QHash<QString, QImage> readKept(const QString &file, const QByteArray &stamp)
{
    QFile f(file);
    // The size is checked before readAll so that an oversized file is not pulled into memory. The
    // limit is 1024 * 64 * 64 * 4 bytes, which is 16 MiB.
    if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(Largest) * 64 * 64 * 4)
        return {};
    QDataStream in(f.readAll());
    // The stream version is fixed to the same value as in checkKept; both sides must change
    // together, as must the order of the fields.
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic, theirs;
    quint32 count = 0;
    in >> magic >> theirs >> count;
    if (in.status() != QDataStream::Ok || magic != Magic || theirs != stamp || count > quint32(Largest))
        return {};
    QHash<QString, QImage> pictures;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        quint32 w = 0, h = 0;
        in >> key >> w >> h;
        // Sizes are checked before the image is allocated, so a damaged number cannot ask for a
        // huge one. A single entry outside 1 to 1024 discards the whole file.
        if (in.status() != QDataStream::Ok || w < 1 || h < 1 || w > quint32(Largest) || h > quint32(Largest))
            return {};
        QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < int(h); ++y)
            if (in.readRawData(reinterpret_cast<char *>(image.scanLine(y)), int(w) * 4) != int(w) * 4)
                return {};
        pictures.insert(key, image);
    }
    // Bytes left over after the last picture mean that the count and the content disagree, so the
    // file is refused too.
    return in.atEnd() ? pictures : QHash<QString, QImage>{};
}

} // namespace

// Call it once QGuiApplication exists and the application font is set, because the stamp takes in
// both platform and font. Any earlier record is dropped, and setting the file name switches the
// noting on.
void ImageList::useKept(const QString &file)
{
    Kept &k = kept();
    k = Kept{};
    k.file = file;
    k.stamp = stampNow();
    k.read = readKept(file, k.stamp);
}

// draw may run now, later in checkKept, or both, so whatever it captures has to live until then.
// It must paint the same thing for the same name and size, or the file would be rewritten at each
// start.
QPixmap ImageList::keptPicture(const QString &name, QSize size, const std::function<void(QPainter &, QSize)> &draw)
{
    if (size.isEmpty())
        return {};
    // Windows ask for the same faces again and again (every toggle of the main window
    // swaps two of them); drawing one costs more than a look-up.
    const QString key = keyOf(name, size);
    Kept &k = kept();
    // Noting comes before the cache look-up, which returns early on a hit: a picture cached before
    // useKept would otherwise be missing from the file. The limit matches the count readKept
    // accepts; pictures beyond it are still drawn and cached but not written.
    if (!k.file.isEmpty() && !k.noted.contains(key) && k.noted.size() < Largest) {
        k.noted.insert(key, true);
        k.shown.push_back({key, size, draw});
    }
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // A kept picture of another size than asked for would show squashed: drawn instead.
    QImage image = k.read.value(key);
    // Also covers a missing key: value() then gives a null image of size 0 x 0, which differs from
    // the size asked for.
    if (image.size() != size)
        image = drawn(size, draw);
    pm = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pm);
    return pm;
}

// Draws every noted picture again, even those taken from the file, since a fresh drawing is the
// one way to see that a kept one is out of date. Does nothing without a preceding useKept.
void ImageList::checkKept()
{
    Kept &k = kept();
    if (k.file.isEmpty())
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << QByteArray(Magic) << k.stamp << quint32(k.shown.size());
    // The count catches pictures in the file that nobody asked for in this run. With 40 in the
    // file and 38 noted, all 38 may match and the file is still rewritten with 38. A noted picture
    // missing from the file is caught in the loop, where a null image differs from the drawn one.
    bool same = k.read.size() == qsizetype(k.shown.size());
    // A draw function must not ask for another kept picture: a new entry pushed onto k.shown would
    // invalidate this loop over it.
    for (const Shown &s : k.shown) {
        const QImage image = drawn(s.size, s.draw);
        const bool unchanged = k.read.value(s.key) == image;
        // Asked for again later in this run (a button's other state, another window), a
        // face that came out differently is the new one.
        if (!unchanged)
            QPixmapCache::insert(s.key, QPixmap::fromImage(image));
        same = same && unchanged;
        out << s.key << quint32(image.width()) << quint32(image.height());
        // Rows go out as bare pixels, width * 4 bytes each, just as readKept takes them in.
        for (int y = 0; y < image.height(); ++y)
            out.writeRawData(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    }
    // A lost or torn file only costs the next start the drawing: no wait for the disk.
    if (!same)
        platform::putScratchFile(k.file, data);
    // Frees the images and the stored draw functions. With the file name empty again, later
    // requests are no longer noted and a second checkKept returns at once; pictures keep coming
    // from QPixmapCache or are drawn.
    k = Kept{};
}
