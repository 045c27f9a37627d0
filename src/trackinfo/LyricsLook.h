#pragma once
#include <QPixmap>
#include <QSize>

class PictureButton;
class QTextEdit;
class QWidget;

// The drawn pictures of the lyrics windows (the main window's lyrics panel, the
// lyrics editor, the full-screen lyrics) and the one way their text boxes change
// the look of their whole text.
namespace lyricslook {

enum class Glyph {
    Hide, FullScreen, TextUp, TextDown,                          // lyrics panel
    Open, Clear, Copy, Paste, Update, ZoomUp, ZoomDown,           // editor's text tools
    Refresh, Stop, Back, Forward, Add, Go, Find, Capture,        // editor's browser bar
    Play, Bold, Close                                             // full screen
};

// Light: grey face for the editor's grey strips; Dark: the main window's blue;
// Black: the full-screen window.
enum class Face { Light, Dark, Black };

// The glyph's normal (pressed = false) or pressed picture.
QPixmap picture(Glyph glyph, Face face, QSize size, bool pressed = false, bool lit = false);

// A picture button with the glyph's normal and pressed pictures.
PictureButton *button(QWidget *parent, Glyph glyph, Face face, const QRect &geometry, const QString &toolTip);

// Gives the whole text of the box a size in points and bold or not, every line
// centred, and leaves the caret at the start with nothing selected. The look is the
// box's own (its font and its document's alignment), so text put in later takes it
// as it comes and no character is formatted one by one.
void setLook(QTextEdit *box, qreal pointSize, bool bold);

} // namespace lyricslook
