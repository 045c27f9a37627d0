#pragma once
#include <QLineEdit>
#include <QListWidget>
#include "platform/Worker.h"
#include <QStringList>
#include <functional>
#include <set>
#include <sys/types.h>
#include <utility>

// The folder list of the picker and the chooser: the chain of folders from
// the root down to the current folder, then the current folder's subfolders.
// A double click (or Enter) opens a folder and makes it current; one click
// only highlights. A link to a folder is listed and opened as a folder is.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);
    ~FolderList() override;

    QString path() const { return m_path; }
    // Moves to the folder; false (and nothing changes) when it cannot be
    // read as a folder.
    bool setPath(const QString &folder);
    // Lists the current folder again.
    void refresh();

    // Subfolders of a folder, as the list shows them (name order, no hidden
    // folders), as full paths, for a walk of the tree. A link is among them
    // when it leads to a folder; one that leads nowhere is passed over, and so is
    // one whose target has not answered (a stalled share) within linkWaitMs or by
    // the time giveUp() holds. The event loop runs while targets are looked at.
    static QStringList subfolders(const QString &folder, const std::function<bool()> &giveUp = {});
    static constexpr int linkWaitMs = 2000;
    // Links of the current folder are still being looked at: the list shows each
    // that leads to a folder as soon as its target answers, and never waits.
    bool looking() const { return m_look.busy(); }
    // The roots of the mounted file systems: the drives of this platform.
    static QStringList driveRoots();

signals:
    void pathChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void openItem(QListWidgetItem *item);
    void showSubfolders();
    void giveUpLook();
    QString m_path;
    int m_chainRows = 0;           // rows of the chain down to the current folder
    QStringList m_subfolders;      // full paths, those of links as they answered
    platform::WorkerSlot m_look;
    std::function<void()> m_giveUpLook;
};

// A box to type a folder's path into, beside a folder list: Enter opens the
// folder (a link to one too) in the list; otherwise it shows the list's folder.
// A path that is no folder is said so, and the list stays where it was.
class FolderPathBox : public QLineEdit {
    Q_OBJECT
public:
    FolderPathBox(FolderList *list, QWidget *parent);
    // Opens the typed path; false when it is no folder that can be opened.
    bool open();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    FolderList *m_list;
};

// The folders one walk of a tree has entered, by device and inode: a walk that
// follows links enters each folder once however many links lead to it (a link
// to its own parent, two links to each other), so it always ends.
class FolderWalk {
public:
    // True the first time a folder is entered; false when it was entered
    // before, or is no folder (a link that leads nowhere).
    bool enter(const QString &folder);

private:
    std::set<std::pair<dev_t, ino_t>> m_seen;
};
