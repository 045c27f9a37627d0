#include "platform/Dialogs.h"
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {
ModalHandler g_modal;
MessageHandler g_message;
FileDialogHandler g_file;
DesktopHandler g_desktop;
} // namespace

void setModalHandler(ModalHandler h) { g_modal = std::move(h); }
void setMessageHandler(MessageHandler h) { g_message = std::move(h); }
void setFileDialogHandler(FileDialogHandler h) { g_file = std::move(h); }
void setDesktopHandler(DesktopHandler h) { g_desktop = std::move(h); }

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
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QStringList fileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                       const QString &folder, const QString &filter)
{
    if (g_file)
        return g_file(kind, caption, folder, filter);
    switch (kind) {
    case FileDialogKind::Open: {
        const QString f = QFileDialog::getOpenFileName(parent, caption, folder, filter);
        return f.isEmpty() ? QStringList{} : QStringList{f};
    }
    case FileDialogKind::OpenMany:
        return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    case FileDialogKind::Save: {
        const QString f = QFileDialog::getSaveFileName(parent, caption, folder, filter);
        return f.isEmpty() ? QStringList{} : QStringList{f};
    }
    case FileDialogKind::Folder: {
        const QString f = QFileDialog::getExistingDirectory(parent, caption, folder);
        return f.isEmpty() ? QStringList{} : QStringList{f};
    }
    }
    return {};
}

bool openWithDesktop(const QString &pathOrUrl)
{
    if (g_desktop)
        return g_desktop(pathOrUrl);
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

} // namespace platform
