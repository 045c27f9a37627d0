#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <utility>

class QBoxLayout;
class QPushButton;
class QWidget;

// The audio editor's pictures, drawn: toolbar buttons by key, the transport
// buttons, the lamp and the frames of the busy animation; its option windows' buttons.
namespace editorlook {

// The picture of a toolbar button ("New", "Open", ... "Stretch").
QIcon toolIcon(const QString &key);
// Transport buttons: "Rewind", "Play", "Stop", "Pause", "Record"; pressed shows
// the button pushed in.
QPixmap transportPicture(const QString &kind, bool pressed);
// The two wide buttons of the marks ("Start / End", "Select").
QPixmap markButtonPicture(const QString &caption, bool pressed, bool lit);
// The transport lamp in a colour.
QPixmap lamp(const QColor &colour);
// Frame 0..7 of the busy animation.
QPixmap busyFrame(int index);

// The OK and Cancel buttons of an option window, in a row at the right (cmdOK,
// cmdCancel).
std::pair<QPushButton *, QPushButton *> addOkCancel(QWidget *window, QBoxLayout *into);

} // namespace editorlook
