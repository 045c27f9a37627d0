// The main window's side of the advanced tag editor: shown modally for its openers
// (the ID3v2 menu items and the cover searches), closed when the program ends.
#include "advtags/frmMain.h"
#include "cd/frmRipCD.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"

void frmDialog::ShowAdvancedTagEditor()
{
    if (advancedTagEditor)
        return;   // one editor at a time
    frmMain editor(this);
    advancedTagEditor = &editor;
    // Where a cover search's "Select" delivers the cover: the track panel's cover box,
    // or the CD window's album picture with its three cover buttons.
    editor.deliverToMainWindow = [this](const QImage &cover) {
        if (trackInfo)
            trackInfo->setCoverPicture(cover);
    };
    editor.deliverToCdWindow = [](const QImage &cover) {
        if (frmRipCD *cd = frmRipCD::current()) {
            cd->setAlbumPicture(cover);
            for (PictureButton *b : {cd->cmdSaveCover, cd->cmdFullSize, cd->cmdPrintCover})
                b->setEnabled(true);
        }
    };
    platform::execModal(&editor);
}

void frmDialog::closeAdvancedTagEditor()
{
    // Its unload saves its settings.
    if (advancedTagEditor)
        advancedTagEditor->close();
}
