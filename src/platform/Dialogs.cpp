#include "platform/Dialogs.h"
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QUrl>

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

QStringList fileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                       const QString &folder, const QString &filter)
{
    if (g_file)
        return g_file(kind, caption, folder, filter);
    // Qt's own dialog rather than the desktop's, so that it wears the program's look.
    QFileDialog dlg(parent, caption, folder, kind == FileDialogKind::Folder ? QString() : filter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Patterns spelled as letter classes ("*.[mM][pP]3") are shown by their descriptions.
    if (filter.contains(QLatin1Char('[')))
        dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setStyleSheet(QString::fromLatin1(kLook));
    switch (kind) {
    case FileDialogKind::Open: dlg.setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogKind::OpenMany: dlg.setFileMode(QFileDialog::ExistingFiles); break;
    case FileDialogKind::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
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
