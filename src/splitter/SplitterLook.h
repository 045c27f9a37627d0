#pragma once
// The splitter's drawn look: its window colour, panels, labels, fields and the
// pictures of its image buttons, drawn in the style of the main window's pictures.
#include <QColor>
#include <QPixmap>
#include <QRect>

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QWidget;

namespace splitterlook {

inline const QColor WindowBack(8, 31, 71);
inline const QColor PanelBack(22, 52, 98);
inline const QColor DarkBlue(0, 0, 128);
inline const QColor Pale(226, 232, 240);

QLabel *label(QWidget *parent, const QString &text, int x, int y, const QColor &colour, bool bold = false);
// A time label: bordered, centred, "00:00:00.000".
QLabel *timeLabel(QWidget *parent, const QString &name, QRect r);
// A borderless pale-yellow text field.
QLineEdit *field(QWidget *parent, const QString &name, QRect r);
// An editable genre box (no text).
QComboBox *genreBox(QWidget *parent, QRect r);
void paintFormBackground(QPainter &p, const QRect &r);
void paintFieldFrame(QPainter &p, const QRect &field);

// Pictures of the splitter's small image buttons: "round" (set split start/end),
// "back", "forward"; pressed when down.
QPixmap picture(const QString &kind, QSize size, bool down);
// The moving busy picture.
QPixmap busyPicture(QSize size);

} // namespace splitterlook
