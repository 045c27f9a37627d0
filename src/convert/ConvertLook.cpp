/*
 * Gives the program's windows a shared look and builds small parts their dialogs reuse. A window
 * is coloured through its palette and one style sheet, which its child widgets inherit, so widgets
 * made later inside it are styled too. The pictures, slider and button row are made afresh on each
 * call, and the code keeps no state between calls. Scale turns slider positions into table values
 * and back.
 */
#include "convert/ConvertLook.h"
#include "widgets/PictureButton.h"
#include <QBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QWidget>

namespace convertlook {

void apply(QWidget *window) {
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(p);
    // This replaces any sheet the window already had. The read-only QLineEdit rule wins over the
    // later plain one because its property selector is more specific. Both indicators come out 14
    // pixels wide: 8 + 2 * 3 for the check box, 12 + 2 * 1 for the radio button, whose radius of 7
    // makes it a circle.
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
        "QTabBar::tab:selected { background: rgb(8,31,71); color: rgb(255,220,120); }"
        "QToolTip { color: black; background: rgb(255,255,225); }"
        "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;"
        "  border: 1px solid rgb(150,170,200); background: white; }"
        "QCheckBox::indicator { width: 8px; height: 8px; border: 3px solid white; border-radius: 2px; }"
        "QRadioButton::indicator { border-radius: 7px; }"
        "QCheckBox::indicator:checked {"
        "  background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgb(70,150,245), stop:1 rgb(20,80,190)); }"
        "QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
        "  stop:0 rgb(20,80,190), stop:0.5 rgb(20,80,190), stop:0.62 white, stop:1 white); }"
        "QCheckBox::indicator:disabled { border-color: rgb(150,160,180); }"
        "QRadioButton::indicator:disabled { background: rgb(150,160,180); border-color: rgb(110,125,150); }"
        "QCheckBox::indicator:checked:disabled { background: rgb(100,115,140); }"));
}

namespace {
QPixmap mark(bool tick) {
    QPixmap pm(16, 16);
    // A new pixmap's contents are undefined, so it is cleared before the rounded corners are
    // drawn.
    pm.fill(Qt::transparent);
    QPainter pa(&pm);
    pa.setRenderHint(QPainter::Antialiasing);
    pa.setBrush(QColor(250, 250, 250));
    pa.setPen(QPen(QColor(90, 110, 150), 1));
    // The half-pixel inset keeps the 1-pixel outline, centred on the path, inside the 16 by 16
    // picture.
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

Qt::WindowFlags fixedDialogFlags() {
    // CustomizeWindowHint drops the default title bar buttons, so just the hints named here apply.
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::CustomizeWindowHint;
}

QSlider *slider(QWidget *parent, int lo, int hi, int pageStep, int tickInterval) {
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(pageStep);
    s->setTickInterval(tickInterval);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// With first 1 and values {64, 96, 128}, position 2 gives index 1 and so 96, while positions 0 and
// 4 give -1. The span doesn't own its values, so their array must outlive the Scale.
int Scale::valueAt(int position) const {
    const int i = position - first;
    return i >= 0 && i < int(values.size()) ? values[i] : -1;
}

// Matches exactly, without rounding to a neighbour; of duplicate values the lowest position is
// returned.
int Scale::positionOf(int value) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return first + int(i);
    return -1;
}

DialogButtons addDialogButtons(QWidget *parent, QBoxLayout *into, QSize size) {
    // The initialisers follow the member order of DialogButtons; reordering either one alone would
    // swap the buttons' roles. No clicks are connected here.
    DialogButtons b{new PictureButton(QObject::tr("Ok"), parent), new PictureButton(QObject::tr("Cancel"), parent),
                    new PictureButton(QObject::tr("Apply"), parent), new PictureButton(QObject::tr("Default"), parent)};
    for (PictureButton *p : {b.ok, b.cancel, b.apply, b.byDefault}) {
        p->setFixedSize(size);
        into->addWidget(p);
    }
    return b;
}

} // namespace convertlook
