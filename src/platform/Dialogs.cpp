#include "platform/Dialogs.h"
#include "platform/FileDialogs.h"
#include "platform/LazyLibraries.h"
#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMimeDatabase>
#include <QUrl>
#include <cstdio>
#include <sys/stat.h>

namespace platform {
namespace {

// The program's own look for the boxes and file dialogs shown here: the dark blue
// face, white text and framed buttons of its windows.
const char *const kLook =
    "QMessageBox, QFileDialog, QColorDialog { background: rgb(8,31,71); }"
    "QMessageBox QLabel, QFileDialog QLabel, QFileDialog QCheckBox, QColorDialog QLabel { color: white;"
    "  background: transparent; }"
    "QSpinBox { background: rgb(10,34,80); color: rgb(230,238,252); border: 1px solid rgb(61,95,153); }"
    "QPushButton { color: white; padding: 4px 14px; min-width: 64px; border: 1px solid rgb(96,130,190);"
    "  border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(60,92,150),"
    "  stop:1 rgb(18,40,84)); }"
    "QPushButton:default { border: 2px solid rgb(130,180,255); }"
    "QPushButton:focus { border-color: rgb(170,205,255); }"
    "QPushButton:pressed { background: rgb(20,48,96); }"
    "QPushButton:disabled { color: rgb(130,145,170); border-color: rgb(70,90,130); }"
    "QLineEdit, QComboBox, QListView, QTreeView, QAbstractItemView { background: rgb(10,34,80);"
    "  color: rgb(230,238,252); border: 1px solid rgb(61,95,153); selection-background-color: rgb(47,107,196);"
    "  selection-color: white; }"
    "QComboBox QAbstractItemView { border: 1px solid rgb(96,130,190); }"
    "QHeaderView::section { color: white; padding: 2px 6px; border: 0px; border-right: 1px solid rgb(10,26,60);"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(58,95,156), stop:1 rgb(26,53,102)); }"
    "QToolButton { background: rgb(20,48,96); border: 1px solid rgb(61,95,153); border-radius: 3px; }"
    "QToolButton:pressed, QToolButton:checked { background: rgb(47,107,196); }"
    "QToolTip { color: black; background: rgb(255,255,225); }";

// Icons and types by the file's name. Qt's own provider reads the first bytes of
// a file whose name fits several types (.ogg: audio, video or other), on the
// thread that asks: a share that never answers then holds the dialog for good.
class NameOnlyIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QAbstractFileIconProvider::icon(info.isRoot() ? Drive : Folder);
        const QMimeType mime = byName(info);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(mime.genericIconName());
        return themed.isNull() ? QAbstractFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QAbstractFileIconProvider::type(info);
        if (!info.isFile())
            return special(info);   // pipes, sockets, devices: what they are, never read
        const QMimeType mime = byName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QString special(const QFileInfo &info) const
    {
        struct stat st {};
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0) {
            if (S_ISFIFO(st.st_mode))
                return QCoreApplication::translate("FileDialog", "Named pipe");
            if (S_ISSOCK(st.st_mode))
                return QCoreApplication::translate("FileDialog", "Socket");
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
                return QCoreApplication::translate("FileDialog", "Device");
        }
        return QAbstractFileIconProvider::type(info);   // a link that leads nowhere
    }
    QMimeType byName(const QFileInfo &info) const
    {
        return m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase m_types;
};

// The size column of the dialog's list: a pipe, a socket or a device has no length
// to show (the model's own text for one is "-1 bytes").
class SizesOfFilesOnly : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 1 && role == Qt::DisplayRole)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
                files && files->size(mapToSource(index)) < 0)
                return QString();
        return QIdentityProxyModel::data(index, role);
    }
};

// A library or module that cannot be used is named once in a message on the
// window's thread (it may be found missing on any thread); what needs it fails
// on its own road and the program goes on.
void sayMissing(const std::string &name, const std::string &why)
{
    std::fprintf(stderr, "Wavelorn cannot use %s: %s\n", name.c_str(), why.c_str());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const QString text = QStringLiteral("%1 cannot be used: %2\n\nWhat needs it stays off; the rest of the program "
                                        "goes on.")
                             .arg(QString::fromStdString(name), QString::fromStdString(why));
    QMetaObject::invokeMethod(
        app, [text] { messageBox(nullptr, QMessageBox::Warning, QStringLiteral("Wavelorn"), text); },
        Qt::QueuedConnection);
}
[[maybe_unused]] const bool g_missingSaid = (lazy::setMissingReporter(&sayMissing), true);

ModalHandler g_modal;
MessageHandler g_message;
FileDialogHandler g_file;
DesktopHandler g_desktop;
ColourHandler g_colour;
} // namespace

void setModalHandler(ModalHandler h) { g_modal = std::move(h); }
void setMessageHandler(MessageHandler h) { g_message = std::move(h); }
void setFileDialogHandler(FileDialogHandler h) { g_file = std::move(h); }
void setDesktopHandler(DesktopHandler h) { g_desktop = std::move(h); }
void setColourHandler(ColourHandler h) { g_colour = std::move(h); }

int execModal(QDialog *dlg)
{
    if (!dlg)
        return QDialog::Rejected;
    if (g_modal) {
        dlg->setModal(true);
        dlg->show();
        const int result = g_modal(dlg);
        if (dlg->isVisible())
            dlg->done(result);
        return result;
    }
    return dlg->exec();
}

QMessageBox::StandardButton messageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton)
{
    if (g_message)
        return g_message(icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    box.setStyleSheet(QString::fromLatin1(kLook));
    // A box sized to a short text cuts a longer title off in the title bar: room for
    // the title and the window manager's buttons beside it.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int titleWidth = QFontMetrics(box.font()).horizontalAdvance(title) + 140;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::unique_ptr<QFileDialog> newFileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                                           const QString &folder, const QString &filter)
{
    // Never freed: a dialog's model may still ask it from its own thread as it goes.
    static NameOnlyIcons *const icons = new NameOnlyIcons;
    // Qt's own dialog rather than the desktop's, so that it wears the program's look
    // and lists files through the provider above.
    auto dlg = std::make_unique<QFileDialog>(parent, caption, folder,
                                             kind == FileDialogKind::Folder ? QString() : filter);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dlg->setIconProvider(icons);
    // Named pipes and devices are listed among files too: choosing one is refused by
    // the reader with its reason rather than hidden. A folder chooser lists folders.
    if (kind != FileDialogKind::Folder)
        dlg->setFilter(dlg->filter() | QDir::System);
    dlg->setProxyModel(new SizesOfFilesOnly(dlg.get()));
    // Patterns spelled as letter classes ("*.[mM][pP]3") are shown by their descriptions.
    if (filter.contains(QLatin1Char('[')))
        dlg->setOption(QFileDialog::HideNameFilterDetails);
    dlg->setStyleSheet(QString::fromLatin1(kLook));
    switch (kind) {
    case FileDialogKind::Open: dlg->setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogKind::OpenMany: dlg->setFileMode(QFileDialog::ExistingFiles); break;
    case FileDialogKind::Save:
        dlg->setAcceptMode(QFileDialog::AcceptSave);
        dlg->setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Folder:
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    return dlg;
}

QStringList fileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                       const QString &folder, const QString &filter)
{
    if (g_file)
        return g_file(kind, caption, folder, filter);
    const auto dlg = newFileDialog(parent, kind, caption, folder, filter);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    return dlg->selectedFiles();
}

QColor colourDialog(QWidget *parent, const QColor &initial, const QString &caption)
{
    if (g_colour)
        return g_colour(initial, caption);
    QColorDialog dlg(initial, parent);
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    dlg.setStyleSheet(QString::fromLatin1(kLook));
    if (!caption.isEmpty())
        dlg.setWindowTitle(caption);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedColor();
}

QString qtFileFilter(const QString &windowsFilter)
{
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (desc.contains(QLatin1Char('(')) ? desc : desc + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

bool openWithDesktop(const QString &pathOrUrl)
{
    if (g_desktop)
        return g_desktop(pathOrUrl);
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

} // namespace platform
