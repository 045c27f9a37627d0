#pragma once
#include "platform/Dialogs.h"
#include <memory>

class QFileDialog;

namespace platform {

// The dialog fileDialog shows, built but not shown: the program's look, and icons
// and types told by each file's name alone, so that listing a folder reads no file
// (a file whose read never answers cannot hold the dialog).
std::unique_ptr<QFileDialog> newFileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                                           const QString &folder, const QString &filter = {});

} // namespace platform
