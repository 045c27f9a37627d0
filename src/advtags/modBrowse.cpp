/*
 * Sends folder and open-file choices through platform::fileDialog and reduces the returned list to
 * its first path.
 */
#include "advtags/modBrowse.h"
#include "platform/Dialogs.h"
#include <QStringList>

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const QStringList chosen = platform::fileDialog(owner, platform::FileDialogKind::Folder, title, startFolder);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString ShowOpenFileDialog(QWidget *owner, const QString &filter, const QString &title, const QString &initialFolder)
{
    QString pairs = filter;
    // Adding a missing bar and then chopping one lets filters with and without the closing "|" of
    // FilterEntry come out alike: "A|*.a|" and "A|*.a" both become "A|*.a".
    if (!pairs.endsWith(QLatin1Char('|')))
        pairs += QLatin1Char('|');
    pairs.chop(1);
    const QStringList chosen =
        platform::fileDialog(owner, platform::FileDialogKind::Open, title, initialFolder, platform::qtFileFilter(pairs));
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString FilterEntry(const QString &description, const QString &pattern)
{
    return description + QLatin1Char('|') + pattern + QLatin1Char('|');
}
