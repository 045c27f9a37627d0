#include "queue/WindowLook.h"
#include "platform/Twips.h"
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

} // namespace queuelook
