#pragma once
#include <QRect>
#include <QString>

class QWidget;
class QLabel;
class QPainter;

// The look the program's windows share: a dark blue face, white labels,
// picture buttons; sizes given in twips.
namespace queuelook {

QRect twips(int left, int top, int width, int height);
// Sets the window's palette: dark blue face, white text.
void apply(QWidget *window);
// Fills a window's face (for paintEvent).
void paintFace(QPainter &p, const QRect &r);
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool bold = false);

} // namespace queuelook
