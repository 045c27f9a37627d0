/*
 * A vertical slider from 0 to a given limit that accepts its value as text, shows it in the
 * tooltip and paints itself. Value changes reach the tooltip through valueChanged.
 */
#include "editor/EditorSlider.h"

#include <QPainter>
#include <QPainterPath>

EditorSlider::EditorSlider(int upperLimit, const QString &designValue, QWidget *parent) : QSlider(Qt::Vertical, parent)
{
    // The range must come first, because setSliderValue checks the text against it.
    setRange(0, upperLimit);
    setPageStep(qMax(1, upperLimit / 10));
    setSliderValue(designValue);
    // Clears the tip just set, so none shows until a value is set or changed.
    setToolTip(QString());
    connect(this, &QSlider::valueChanged, this, [this](int v) { setToolTip(QString::number(v)); });
}

bool EditorSlider::setSliderValue(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // Text that is no whole number or lies out of range is refused, not clamped, and the slider
    // stays as it was.
    if (!ok || v < minimum() || v > maximum())
        return false;
    setValue(int(v));
    // Needed because valueChanged is not emitted when the value stays the same.
    setToolTip(QString::number(value()));
    return true;
}

// A groove with a lit part below the knob and a round metal knob, as the
// editor's sliders have always looked.
void EditorSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int knobH = 14;
    const QRectF groove(width() / 2.0 - 3, knobH / 2.0, 6, height() - knobH);
    // An empty range would divide by zero. With range 0..100, value 25 and height 114, the groove
    // runs from 7 to 107 and knobY is 82.
    const double span = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    const double knobY = groove.bottom() - span * groove.height();
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(groove, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(90, 200, 90) : QColor(120, 120, 120));
    p.drawRoundedRect(QRectF(groove.left() + 1, knobY, groove.width() - 2, groove.bottom() - knobY), 2, 2);
    const QRectF knob(width() / 2.0 - 13, knobY - knobH / 2.0, 26, knobH);
    QLinearGradient g(knob.topLeft(), knob.bottomLeft());
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(0.5, QColor(190, 190, 190));
    g.setColorAt(1, QColor(120, 120, 120));
    p.setPen(QColor(70, 70, 70));
    p.setBrush(g);
    p.drawRoundedRect(knob, 4, 4);
    p.setPen(QColor(80, 80, 80));
    p.drawLine(QPointF(knob.left() + 5, knob.center().y()), QPointF(knob.right() - 5, knob.center().y()));
}
