#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures for the picture control's tests and the windows that stand on it.
namespace picturefixtures {

// Debian's python3, which has PIL (python3-pil).
inline QString pilPython() { return QStringLiteral("/usr/bin/python3"); }

// A picture whose every pixel differs from its neighbours (a fixed pseudo-random
// pattern), so that any misplaced pixel shows.
QImage pattern(int width, int height, quint32 seed = 1);
// A smooth picture of photo-like gradients with mid-range values (no clipping
// under small changes of brightness or contrast).
QImage gradient(int width, int height);
QImage solid(int width, int height, QColor colour);

// Windows metafiles drawing a red rectangle from (50, 20) to (150, 80) on a
// 200 x 100 picture: WMF with or without the placeable header, and EMF.
QByteArray redRectWmf(bool placeable);
QByteArray redRectEmf();

// A PNG file declaring width x height whose data holds only its first rows.
QByteArray pngDeclaring(quint32 width, quint32 height);
// A whole, valid grey PNG of black pixels: a few kilobytes for millions of pixels.
QByteArray greyPngOfZeros(quint32 width, quint32 height);

bool samePixels(const QImage &a, const QImage &b);
// Mean of |a - b| over every channel of every pixel; -1 when the sizes differ.
double meanDifference(const QImage &a, const QImage &b);
double meanLevel(const QImage &image);     // over red, green and blue
double levelSpread(const QImage &image);   // standard deviation of the same

} // namespace picturefixtures
