/*
 * Shows a button either as a picture or, while the current picture is null, as a shaded face with
 * icon and caption. Mouse presses and releases swap the current picture and then go on to
 * QAbstractButton, which keeps the down state and sends the signals. A separate event filter on
 * the window turns Return and Enter into clicks.
 */
#include "widgets/PictureButton.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

PictureButton::PictureButton(const QString &caption, QWidget *parent) : PictureButton(parent)
{
    setText(caption);
}

void PictureButton::setPictures(const QPixmap &normal, const QPixmap &pressed)
{
    m_normal = normal;
    m_pressed = pressed;
    // A maker left from an earlier call would replace this pressed picture at the next press.
    m_makePressed = nullptr;
    m_current = normal;
    update();
}

void PictureButton::setPictures(const QPixmap &normal, std::function<QPixmap()> pressed)
{
    setPictures(normal, QPixmap());
    // Stored last, because the overload called above clears the maker.
    m_makePressed = std::move(pressed);
}

void PictureButton::setPicture(const QPixmap &picture)
{
    m_current = picture;
    update();
}

namespace {
// Return and Enter that reach the window (no child took them) press its default button.
class DefaultButtonKeys : public QObject {
public:
    // The button is the filter's parent, so the filter is deleted with it and does not outlive
    // m_button.
    explicit DefaultButtonKeys(PictureButton *button) : QObject(button), m_button(button) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !m_button->isVisible() || !m_button->isEnabled())
            return false;
        m_button->click();
        // True ends the event here, so the window does not handle the key as well.
        return true;
    }

private:
    PictureButton *m_button;
};
} // namespace

// The filter goes on the window the button is in at the time of this call; a later move to another
// window does not take it along.
void PictureButton::makeDefault() { window()->installEventFilter(new DefaultButtonKeys(this)); }

void PictureButton::setDrawnDown(bool down)
{
    m_drawnDown = down;
    update();
}

QSize PictureButton::sizeHint() const
{
    if (!m_current.isNull())
        return m_current.size();
    return QSize(fontMetrics().horizontalAdvance(text()) + 24, 28);
}

void PictureButton::mousePressEvent(QMouseEvent *e)
{
    if (m_makePressed) {
        m_pressed = m_makePressed();
        // The maker runs once; its picture stays in m_pressed for later presses.
        m_makePressed = nullptr;
    }
    if (!m_pressed.isNull())
        m_current = m_pressed;
    // The base class comes after the swap, so a slot on pressed() that calls setPicture() has the
    // last word.
    QAbstractButton::mousePressEvent(e);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_normal.isNull())
        m_current = m_normal;
    QAbstractButton::mouseReleaseEvent(e);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_current.isNull()) {
        p.drawPixmap(rect(), m_current);
        return;
    }
    const bool down = isDown() || m_drawnDown || (isCheckable() && isChecked());
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const QColor top = isEnabled() ? QColor(74, 110, 168) : QColor(90, 96, 110);
    const QColor bottom = isEnabled() ? QColor(24, 48, 98) : QColor(60, 64, 74);
    // Swapping the two shades makes the face look pushed in.
    g.setColorAt(0, down ? bottom : top);
    g.setColorAt(1, down ? top : bottom);
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    p.fillPath(path, g);
    p.setPen(QPen(QColor(150, 180, 230, underMouse() ? 255 : 140), 1));
    p.drawPath(path);
    if (!icon().isNull()) {
        // The icon shrinks if need be to stay 6 pixels smaller than the button each way.
        const QSize s = iconSize().boundedTo(size() - QSize(6, 6));
        icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, 3), s));
    }
    p.setPen(isEnabled() ? Qt::white : QColor(170, 170, 170));
    QRect textRect = rect().adjusted(4, 0, -4, 0);
    if (!icon().isNull())
        textRect.setTop(iconSize().height() + 2);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());
}
