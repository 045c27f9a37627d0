#pragma once
#include <QPixmap>
#include <QRect>
#include <QString>

class QCheckBox;
class QWidget;
class QLabel;
class QPainter;

// The look the program's windows share: a dark blue face, white labels,
// picture buttons; sizes given in twips.
namespace queuelook {

QRect twips(int left, int top, int width, int height);
// Sets the window's palette: dark blue face, white text.
void apply(QWidget *window);
// The light grey face (&H00E0E0E0) with black text of the small form windows.
void applyGrey(QWidget *window);
// Fills a window's face (for paintEvent).
void paintFace(QPainter &p, const QRect &r);
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool bold = false);
// White caption beside a white box with a dark tick, so a ticked box reads
// clearly on the dark face; a disabled box greys out.
void styleCheckBox(QCheckBox *box);
// A tick (on) or a cross (off) drawn for a square of the given side, so the
// mark does not depend on the fonts installed.
QPixmap markPixmap(int side, bool on);
// Places a window in the middle of its screen's free area (StartUpPosition 2).
void centreOnScreen(QWidget *window);

} // namespace queuelook
