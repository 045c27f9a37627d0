#pragma once
#include <QListWidget>
#include <QStringList>

// The folder list of the picker and the chooser: the chain of folders from
// the root down to the current folder, then the current folder's subfolders.
// A double click (or Enter) opens a folder and makes it current; one click
// only highlights. Symbolic links to folders are not listed as subfolders.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Moves to the folder; false (and nothing changes) when it cannot be
    // read as a folder.
    bool setPath(const QString &folder);
    // Lists the current folder again.
    void refresh();

    // Subfolders of a folder, as the list shows them (name order, no hidden
    // folders, no links), as full paths.
    static QStringList subfolders(const QString &folder);
    // The roots of the mounted file systems: the drives of this platform.
    static QStringList driveRoots();

signals:
    void pathChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void openItem(QListWidgetItem *item);
    QString m_path;
};
