#pragma once
#include <QPixmap>
#include <QWidget>

// A picture the user drags (the knobs and sliders the windows draw): it
// only reports the left button going down, the mouse moving and the button
// coming up; its window reads the cursor and moves it.
class DragImage : public QWidget {
    Q_OBJECT
public:
    explicit DragImage(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

signals:
    void mouseDown();
    void mouseMove();
    void mouseUp();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPixmap m_picture;
};
