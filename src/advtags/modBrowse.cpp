#include "advtags/modBrowse.h"
#include "platform/Dialogs.h"
#include <QStringList>

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const QStringList chosen = platform::fileDialog(owner, platform::FileDialogKind::Folder, title, startFolder);
    return chosen.isEmpty() ? QString() : chosen.first();
}
