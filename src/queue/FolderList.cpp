#include "queue/FolderList.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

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

// Link targets whose look was given up while it waited (a share that has stopped
// answering): no other look is started on them until that one has ended, so such a
// share holds one thread per link, not one per listing.
std::mutex g_lookLock;
std::set<QByteArray> g_stalled;

// A folder's entries by the listing's own types: no entry is opened or looked at,
// so the listing costs no more than reading the folder. Hidden ones are left out.
struct Entries {
    QStringList folders;               // full paths
    std::vector<QByteArray> links;     // full native paths, whatever they lead to
};

Entries readEntries(const QString &folder)
{
    Entries out;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // hidden, "." and ".."
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        const QString path = platform::joinPath(folder, QFile::decodeName(e->d_name));
        if (type == DT_DIR)
            out.folders << path;
        else if (type == DT_LNK)
            out.links.push_back(QFile::encodeName(path));
    }
    ::closedir(dir);
    return out;
}

void sortByName(QStringList &paths)
{
    auto name = [](const QString &p) { return QStringView(p).mid(p.lastIndexOf(QLatin1Char('/')) + 1); };
    std::sort(paths.begin(), paths.end(), [&](const QString &a, const QString &b) {
        const int c = name(a).compare(name(b), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : name(a) < name(b);
    });
}

// Which links lead to folders, looked at on a worker (a target may lie on a
// stalled share). Shared by the worker and the one who asked; it goes when both
// have, so no look at its links is under way any more.
struct LinkLook {
    std::mutex lock;
    std::vector<QByteArray> links;
    std::vector<char> folder;          // per link: leads to a folder
    size_t done = 0;                   // links answered, in order
    bool givenUp = false;
    ~LinkLook()
    {
        if (!givenUp)
            return;
        std::lock_guard g(g_lookLock);
        for (size_t i = done; i < links.size(); ++i)
            g_stalled.erase(links[i]);
    }
    // The links that lead to folders, as far as answered.
    QStringList folders()
    {
        std::lock_guard g(lock);
        QStringList out;
        for (size_t i = 0; i < done; ++i)
            if (folder[i])
                out << QFile::decodeName(links[i]);
        return out;
    }
    // The asker waits no longer: what has not answered counts as stalled.
    void giveUp()
    {
        std::lock_guard g(g_lookLock);
        std::lock_guard l(lock);
        if (done == links.size() || givenUp)
            return;
        givenUp = true;
        for (size_t i = done; i < links.size(); ++i)
            g_stalled.insert(links[i]);
    }
};

// A look at the links but those already stalled; null when none is left.
std::shared_ptr<LinkLook> takeLinks(const std::vector<QByteArray> &links)
{
    auto look = std::make_shared<LinkLook>();
    std::lock_guard g(g_lookLock);
    for (const QByteArray &l : links)
        if (!g_stalled.count(l))
            look->links.push_back(l);
    look->folder.assign(look->links.size(), 0);
    return look->links.empty() ? nullptr : look;
}

// The work of a look: each target in turn, until given up.
auto lookAtLinks(std::shared_ptr<LinkLook> look)
{
    return [look](const platform::Worker &w) {
        for (size_t i = 0; i < look->links.size() && !w.cancelled(); ++i) {
            struct stat st {};
            const bool isFolder = ::stat(look->links[i].constData(), &st) == 0 && S_ISDIR(st.st_mode);
            std::lock_guard g(g_lookLock);
            std::lock_guard l(look->lock);
            look->folder[i] = isFolder;
            look->done = i + 1;
            if (look->givenUp)
                g_stalled.erase(look->links[i]);
        }
    };
}
} // namespace

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("Dir1"));
    setItemDelegate(new IndentDelegate(this));
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openItem);
}

QStringList FolderList::subfolders(const QString &folder, const std::function<bool()> &giveUp)
{
    Entries entries = readEntries(folder);
    if (const auto look = takeLinks(entries.links)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(linkWaitMs);
        if (!platform::runAside(lookAtLinks(look), [&] {
                return std::chrono::steady_clock::now() >= until || (giveUp && giveUp());
            }))
            look->giveUp();
        entries.folders << look->folders();
    }
    sortByName(entries.folders);
    return entries.folders;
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

FolderList::~FolderList() { giveUpLook(); }

void FolderList::giveUpLook()
{
    if (m_look.busy() && m_giveUpLook)
        m_giveUpLook();
    m_look.cancel();
    m_giveUpLook = {};
}

void FolderList::refresh()
{
    giveUpLook();
    clear();
    m_subfolders.clear();
    m_chainRows = 0;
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
    if (current)
        setCurrentItem(current);
    m_chainRows = count();
    // The folders at once; the links once their targets answer, as they may lie
    // on a share that does not.
    Entries entries = readEntries(m_path);
    m_subfolders = entries.folders;
    showSubfolders();
    if (const auto look = takeLinks(entries.links)) {
        const std::weak_ptr<LinkLook> answer = look;
        m_giveUpLook = [answer] {
            if (const auto l = answer.lock())
                l->giveUp();
        };
        m_look.start(this, lookAtLinks(look), [this, look] {
            m_subfolders << look->folders();
            showSubfolders();
        });
    }
}

void FolderList::showSubfolders()
{
    sortByName(m_subfolders);
    const QString highlighted = currentItem() ? currentItem()->data(PathRole).toString() : QString();
    while (count() > m_chainRows)
        delete takeItem(count() - 1);
    const int depth = m_chainRows;
    for (const QString &p : std::as_const(m_subfolders)) {
        auto *item = new QListWidgetItem(folderIcon(QStyle::SP_DirIcon), QFileInfo(p).fileName(), this);
        item->setData(PathRole, p);
        item->setData(DepthRole, depth);
        if (p == highlighted)
            setCurrentItem(item);
    }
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

FolderPathBox::FolderPathBox(FolderList *list, QWidget *parent) : QLineEdit(parent), m_list(list)
{
    setObjectName(QStringLiteral("DirPath"));
    setToolTip(QStringLiteral(" Type a folder's path and press Enter to open it "));
    setText(list->path());
    connect(list, &FolderList::pathChanged, this, &QLineEdit::setText);
}

bool FolderPathBox::open()
{
    QString typed = text().trimmed();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    if (!typed.isEmpty() && m_list->setPath(typed)) {
        setText(m_list->path());
        return true;
    }
    platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Folder"),
                         QStringLiteral("No folder to open at ") + text().trimmed());
    setText(m_list->path());
    return false;
}

void FolderPathBox::keyPressEvent(QKeyEvent *e)
{
    // Enter opens the folder, and goes no further: it is not the dialog's OK.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        open();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

bool FolderWalk::enter(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return m_seen.insert({st.st_dev, st.st_ino}).second;
}
