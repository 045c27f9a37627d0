#pragma once
#include <QColor>
#include <QSize>
#include <Qt>
#include <span>

class PictureButton;
class QBoxLayout;
class QSlider;
class QWidget;

// The look the program's windows share: a dark blue ground, white captions,
// framed groups and light entry fields.
namespace convertlook {

inline QColor background() { return QColor(8, 31, 71); }

// Applies the look to a window and everything in it.
void apply(QWidget *window);

// Small pictures of the destination switches (hidden images imgTick and imgCross).
QPixmap tickPicture();
QPixmap crossPicture();

// A fixed dialog with a title and a close box, without minimise or maximise.
Qt::WindowFlags fixedDialogFlags();

// A horizontal slider over lo..hi, a tick at every tickInterval below it.
QSlider *slider(QWidget *parent, int lo, int hi, int pageStep, int tickInterval);

// A scale of values by slider position, starting at position first.
struct Scale {
    std::span<const int> values;
    int first;
    int valueAt(int position) const;   // -1 off the scale
    int positionOf(int value) const;   // -1 when no position stands for it
};

// The "Ok", "Cancel", "Apply", "Default" row of the option windows.
struct DialogButtons {
    PictureButton *ok, *cancel, *apply, *byDefault;
};
DialogButtons addDialogButtons(QWidget *parent, QBoxLayout *into, QSize size);

} // namespace convertlook
