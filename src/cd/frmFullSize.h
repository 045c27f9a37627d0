#pragma once
// The album picture at its own size (one picture pixel to one screen pixel, 15
// twips), with a Close button centred above it. The CD window's "View full size"
// shows it modally. A picture larger than the screen scrolls inside a window that
// fits the screen.
#include <QDialog>
#include <QImage>

class PictureButton;
class QLabel;
class QScrollArea;

class frmFullSize : public QDialog {
    Q_OBJECT
public:
    // picture: the CD window's PicAlbum picture (frmRipCD::current() when null).
    explicit frmFullSize(const QImage &picture = QImage(), QWidget *parent = nullptr);

    void cmdClose_Click();

    // The window's size as laid out, in twips: the picture's width, and its height
    // plus 600 for the button strip.
    int widthTwips() const { return m_width; }
    int heightTwips() const { return m_height; }

    QScrollArea *view;
    QLabel *Image1;
    PictureButton *cmdClose;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    int m_width = 9345, m_height = 8205;
};
