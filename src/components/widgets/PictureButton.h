#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <functional>

// A flat button drawn from pictures: a normal and a pressed picture, as the
// windows' image buttons have always looked. Without pictures it draws a face of
// its own (rounded, shaded, with its caption), so windows look finished without
// image files. setPicture() swaps the shown picture the way the windows do by hand
// (pressed picture on mouse-down, normal one on mouse-up).
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);
    PictureButton(const QString &caption, QWidget *parent = nullptr);

    void setPictures(const QPixmap &normal, const QPixmap &pressed);
    // The pressed picture made when the button is first pressed: most never are.
    void setPictures(const QPixmap &normal, std::function<QPixmap()> pressed);
    void setPicture(const QPixmap &picture); // the picture shown now
    QPixmap picture() const { return m_current; }
    // Shown pressed without pictures (toggles and mouse-down looks).
    void setDrawnDown(bool down);
    bool drawnDown() const { return m_drawnDown; }
    // Return and Enter anywhere in the button's window press it, while it is shown and
    // enabled: the window's default button.
    void makeDefault();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPixmap m_normal, m_pressed, m_current;
    std::function<QPixmap()> m_makePressed;
    bool m_drawnDown = false;
};
