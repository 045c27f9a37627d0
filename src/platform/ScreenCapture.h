#pragma once

class QWidget;

namespace platform {

// Puts a picture of the whole screen the window is on onto the clipboard, as the
// Print Screen key does. The clipboard is emptied first, so a platform that
// refuses the grab leaves it empty. False when no picture was taken.
bool captureScreenToClipboard(QWidget *window);

} // namespace platform
