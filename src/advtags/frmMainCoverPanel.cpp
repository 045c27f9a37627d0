// The "Album Cover" panel shown after a lookup: in tag editing the cover saved as a
// JPEG file; in a cover search handed to the window that asked ("Select"). "Close"
// hides the panel, or in a cover search closes the editor.
#include "advtags/frmMain.h"
#include "core/Globals.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include <QFile>
#include <QLabel>
#include <QPushButton>

void frmMain::showCoverPanel()
{
    PanelCover->show();
    PanelCover->raise();
    placeArtBox();
}

void frmMain::cmdClose_Click()
{
    if (G.CoverSearchMode != 0) {
        close();
        return;
    }
    PanelCover->hide();
    placeArtBox();
}

void frmMain::cmdSaveImage_Click()
{
    const QImage cover = m_artPicture;
    if (G.CoverSearchMode == 2) {
        if (deliverToMainWindow)
            deliverToMainWindow(cover);
        G.CoverSearchMode = 3;
        close();
        return;
    }
    if (G.CoverSearchMode == 1) {
        if (deliverToCdWindow)
            deliverToCdWindow(cover);
        G.flgCoverReady = 1;
        // The encoder and the CD window read the cover files; the window keeps the
        // picture at its own size.
        Picy->setImage(cover);
        if (G.CoverPicSize > 0)
            Picy->Resize(G.CoverPicSize, G.CoverPicSize);
        for (const QString &folder : {platform::appPath(), platform::privateFolder()}) {
            const QString name = platform::joinPath(folder, QStringLiteral("CoverPhoto"));
            // No cover file is better than one of another album.
            if (!Picy->SaveAsJpg(name))
                QFile::remove(name + QStringLiteral(".jpg"));
        }
        Picy->setImage(cover);
        close();
        return;
    }
    const QStringList chosen =
        platform::fileDialog(this, platform::FileDialogKind::Save, tr("Save Cover"), ListedFolder,
                             QStringLiteral("JPEG (*.jpg *.JPG)"));
    if (!chosen.isEmpty() && !chosen.first().isEmpty()) {
        Picy->setImage(cover);
        if (!Picy->SaveJpgAs(chosen.first())) {
            platform::messageBox(this, QMessageBox::Warning, tr("Save Cover"),
                                 tr("The cover could not be saved as %1.").arg(chosen.first()));
            return;
        }
    }
    PanelCover->hide();
    placeArtBox();
}
