/*
 * Stretches one picture over the whole widget and turns mouse presses, moves and releases into
 * signals that carry no position.
 */
#include "widgets/DragImage.h"

#include <QMouseEvent>
#include <QPainter>

DragImage::DragImage(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void DragImage::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void DragImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(rect(), m_picture);
}

void DragImage::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit mouseDown();
}

// Unless mouse tracking is on, Qt sends moves only while a button is held.
void DragImage::mouseMoveEvent(QMouseEvent *) { emit mouseMove(); }

void DragImage::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit mouseUp();
}
