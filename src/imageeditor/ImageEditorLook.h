#pragma once
#include <QPixmap>
#include <QSize>

// The cover image editor's drawn pictures: the image buttons' released and pressed
// faces and the button panel's background.
namespace imageeditorlook {

QPixmap buttonUp();
QPixmap buttonDown();
QPixmap panelBackground(QSize size);

} // namespace imageeditorlook
