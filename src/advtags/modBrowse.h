#pragma once
#include <QString>

class QWidget;

// The folder chooser of the advanced tag editor, on the program's dialog seam. Gives
// the chosen folder, or an empty text when the user cancelled.
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder = {});
