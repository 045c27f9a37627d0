#include "convert/ConvertLook.h"
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace convertlook {

void apply(QWidget *window) {
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(p);
    window->setStyleSheet(QStringLiteral(
        "QLabel, QCheckBox, QRadioButton { color: white; background: transparent; }"
        "QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled { color: rgb(130,145,170); }"
        "QGroupBox { color: white; border: 1px solid rgb(70,100,150); border-radius: 4px;"
        "  margin-top: 9px; padding: 6px 4px 4px 4px; }"
        "QGroupBox:disabled { color: rgb(130,145,170); }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
        "QLineEdit[readOnly=\"true\"] { background: rgb(20,48,96); color: rgb(235,240,250);"
        "  border: 1px solid rgb(70,100,150); border-radius: 2px; padding: 1px 3px; }"
        "QComboBox, QSpinBox, QListWidget, QLineEdit { background: white; color: black; }"
        "QTabWidget::pane { border: 1px solid rgb(70,100,150); background: rgb(8,31,71); top: -1px; }"
        "QTabBar::tab { background: rgb(20,48,96); color: white; padding: 4px 14px;"
        "  border: 1px solid rgb(70,100,150); border-bottom: none; margin-right: 2px; }"
        "QTabBar::tab:selected { background: rgb(8,31,71); font-weight: bold; }"
        "QToolTip { color: black; background: rgb(255,255,225); }"));
}

namespace {
QPixmap mark(bool tick) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter pa(&pm);
    pa.setRenderHint(QPainter::Antialiasing);
    pa.setBrush(QColor(250, 250, 250));
    pa.setPen(QPen(QColor(90, 110, 150), 1));
    pa.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    if (tick) {
        pa.setPen(QPen(QColor(0, 150, 40), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        pa.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
    } else {
        pa.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        pa.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        pa.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    }
    return pm;
}
} // namespace

QPixmap tickPicture() { return mark(true); }
QPixmap crossPicture() { return mark(false); }

} // namespace convertlook
