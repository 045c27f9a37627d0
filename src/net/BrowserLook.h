#pragma once
#include <QPixmap>
#include <QSize>

class PictureButton;
class QPainter;
class QRect;
class QWidget;

// The pictures of the browser and favourites windows, drawn rather than loaded: tile
// buttons with a glyph, the banner, the window faces.
namespace browserlook {

enum class Glyph { Home, Updates, Back, Forward, Favourites, Capture, Go, Open, Add, Remove, Clear, Close };

// A picture button with the glyph (and a caption under it when the tile is tall enough).
PictureButton *button(QWidget *parent, Glyph glyph, const QString &caption, const QString &toolTip,
                      QSize size);
// The banner at the top right of the browser.
QPixmap banner(QSize size);
// The dark face of the windows, and the browser's tool bar strip.
void paintFace(QPainter &p, const QRect &r);
void paintBar(QPainter &p, const QRect &r);

} // namespace browserlook
