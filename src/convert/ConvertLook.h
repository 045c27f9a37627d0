#pragma once
#include <QColor>

class QWidget;
class QLabel;

// The look the program's windows share: a dark blue ground, white captions,
// framed groups and light entry fields.
namespace convertlook {

inline QColor background() { return QColor(8, 31, 71); }

// Applies the look to a window and everything in it.
void apply(QWidget *window);

// Small pictures of the destination switches (hidden images imgTick and imgCross).
QPixmap tickPicture();
QPixmap crossPicture();

} // namespace convertlook
