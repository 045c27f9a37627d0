#pragma once
#include <QWidget>

// The surface a player's spectrum or oscilloscope is drawn on (the BtnEnh
// button of the scope panel): a framed face with a native window whose
// handle the player draws into. ButtonShape 0 is a rectangle, 1 rounded
// corners; the view inside reads the same property to round its own. The
// palette's window colour fills what lies outside a rounded face.
class ScopeSurface : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ButtonShape READ ButtonShape WRITE setButtonShape)
public:
    explicit ScopeSurface(QWidget *parent = nullptr);

    int ButtonShape() const { return m_shape; }
    void setButtonShape(int shape);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_shape = 1;
};
