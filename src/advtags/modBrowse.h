#pragma once
#include <QString>

class QWidget;

// The folder chooser of the advanced tag editor, on the program's dialog seam. Gives
// the chosen folder, or an empty text when the user cancelled.
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder = {});

// The open-file dialog on the same seam. The filter is written the Windows way
// (description|pattern|...); gives the chosen path, or an empty text when cancelled.
QString ShowOpenFileDialog(QWidget *owner, const QString &filter, const QString &title,
                           const QString &initialFolder = {});
// One description and pattern pair of such a filter, "|" after each.
QString FilterEntry(const QString &description, const QString &pattern);
