/*
 * Gives the windows one appearance: colours for faces and captions, positions converted from twips
 * to pixels, and marks drawn in code. The functions keep no state; each works on the widget or
 * painter handed to it. A window calls apply while it is built and paintFace when it paints. Both
 * spell out the same dark blue, as does the tick colour in styleCheckBox, so a change of shade has
 * to be made in all three.
 */
#include "queue/WindowLook.h"
#include <QScreen>
#include "platform/Twips.h"
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

namespace queuelook {

QRect twips(int left, int top, int width, int height)
{
    using platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void apply(QWidget *window)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(8, 31, 71));
    pal.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

void paintFace(QPainter &p, const QRect &r)
{
    p.fillRect(r, QColor(8, 31, 71));
}

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool bold)
{
    // The parent owns the label and deletes it; callers only keep the pointer.
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

void styleCheckBox(QCheckBox *box)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(8, 31, 71));
    // The greys must come after the calls without a colour group, since those write to every group
    // and would overwrite them.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 150, 170));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(120, 130, 150));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(60, 70, 90));
    box->setPalette(pal);
}

QPixmap markPixmap(int side, bool on)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels: side 18 at ratio 2 gives 36 by 36. With the ratio set
    // before painting starts, drawing still uses coordinates from 0 to 18.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    QPen pen(on ? QColor(80, 220, 80) : QColor(230, 80, 80), qMax(2.0, s / 7.0), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    if (on) {
        const QPointF pts[3] = {{s * 0.2, s * 0.55}, {s * 0.42, s * 0.76}, {s * 0.8, s * 0.26}};
        p.drawPolyline(pts, 3);
    } else {
        p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
        p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
    }
    return pm;
}

void applyGrey(QWidget *window)
{
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    window->setPalette(pal);
}

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen()) {
        const QRect free = screen->availableGeometry();
        // The centre includes the free area's own origin, so this also works on a screen that does
        // not start at 0,0.
        window->move(free.center().x() - window->width() / 2, free.center().y() - window->height() / 2);
    }
}

} // namespace queuelook
