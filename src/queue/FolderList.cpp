#include "queue/FolderList.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
constexpr int DepthRole = Qt::UserRole + 2;
constexpr int IndentStep = 14;

// Indents each row by its depth in the folder chain, icon included.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        o.rect.setLeft(o.rect.left() + index.data(DepthRole).toInt() * IndentStep);
        QStyledItemDelegate::paint(p, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += index.data(DepthRole).toInt() * IndentStep;
        return s;
    }
};

QIcon folderIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}
} // namespace

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("Dir1"));
    setItemDelegate(new IndentDelegate(this));
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openItem);
}

QStringList FolderList::subfolders(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList infos = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                  QDir::Name | QDir::IgnoreCase);
    QStringList out;
    out.reserve(infos.size());
    for (const QFileInfo &fi : infos)
        out << fi.absoluteFilePath();
    return out;
}

QStringList FolderList::driveRoots()
{
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && !roots.contains(s.rootPath()))
            roots << s.rootPath();
    roots.sort();
    return roots;
}

bool FolderList::setPath(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo fi(folder);
    if (!fi.isDir() || !fi.isExecutable())
        return false;
    const QString clean = QDir::cleanPath(fi.absoluteFilePath());
    const bool changed = clean != m_path;
    m_path = clean;
    refresh();
    if (changed)
        emit pathChanged(m_path);
    return true;
}

void FolderList::refresh()
{
    clear();
    if (m_path.isEmpty())
        return;
    // The chain from the root down to the current folder.
    QStringList chain;
    for (QDir d(m_path);; ) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &p : std::as_const(chain)) {
        const bool root = QDir(p).isRoot();
        auto *item = new QListWidgetItem(folderIcon(root ? QStyle::SP_DriveHDIcon : QStyle::SP_DirOpenIcon),
                                         root ? p : QFileInfo(p).fileName(), this);
        item->setData(PathRole, p);
        item->setData(DepthRole, depth);
        current = item;
        ++depth;
    }
    for (const QString &p : subfolders(m_path)) {
        auto *item = new QListWidgetItem(folderIcon(QStyle::SP_DirIcon), QFileInfo(p).fileName(), this);
        item->setData(PathRole, p);
        item->setData(DepthRole, depth);
    }
    if (current)
        setCurrentItem(current);
}

void FolderList::openItem(QListWidgetItem *item)
{
    if (item)
        setPath(item->data(PathRole).toString());
}

void FolderList::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(e);
}
