/*
 * Copies a screen grab to the clipboard in one pass, where each failed step returns early.
 */
#include "platform/ScreenCapture.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace platform {

bool captureScreenToClipboard(QWidget *window)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // A null window, or one without a screen, falls back to the primary screen.
    QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull())
        return false;
    clipboard->setPixmap(shot);
    return true;
}

} // namespace platform
