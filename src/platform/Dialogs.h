#pragma once
#include <QColor>
#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// The one seam through which modal windows, message boxes and file dialogs are
// shown. The program calls these instead of exec() and the static QMessageBox /
// QFileDialog helpers; tests install handlers that answer them, so no test ever
// waits on a dialog.
namespace platform {

// Shows dlg modally and returns its result (QDialog::Accepted / Rejected or a
// done() code). With a handler installed, the dialog is shown without a nested
// loop and the handler decides (it may fill in and click the dialog first).
int execModal(QDialog *dlg);

QMessageBox::StandardButton messageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

enum class FileDialogKind { Open, OpenMany, Save, Folder };

// Returns the chosen paths; empty when the user cancelled.
QStringList fileDialog(QWidget *parent, FileDialogKind kind, const QString &caption,
                       const QString &folder, const QString &filter = {});

// A Windows dialog filter ("Text files|*.txt;*.log|...") as Qt writes it
// ("Text files (*.txt *.log);;..."); a description that already names its patterns
// in brackets is kept as it stands.
QString qtFileFilter(const QString &windowsFilter);

// Opens a file or address with the desktop's own viewer (help files, web pages).
bool openWithDesktop(const QString &pathOrUrl);

// The standard colour dialog, starting at `initial`; returns the colour
// chosen, or an invalid colour when the user cancelled.
QColor colourDialog(QWidget *parent, const QColor &initial, const QString &caption = {});

// Test hooks. Passing an empty function restores the real behaviour.
using ModalHandler = std::function<int(QDialog *)>;
using MessageHandler = std::function<QMessageBox::StandardButton(
    QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons)>;
using FileDialogHandler = std::function<QStringList(FileDialogKind, const QString &caption,
                                                    const QString &folder, const QString &filter)>;
using DesktopHandler = std::function<bool(const QString &)>;
using ColourHandler = std::function<QColor(const QColor &initial, const QString &caption)>;

void setModalHandler(ModalHandler h);
void setMessageHandler(MessageHandler h);
void setFileDialogHandler(FileDialogHandler h);
void setDesktopHandler(DesktopHandler h);
void setColourHandler(ColourHandler h);

} // namespace platform
