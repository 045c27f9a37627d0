// The main window's side of the cover image editor: its copied cover goes to the
// track panel's holder, from where "Paste Copied Image" takes it.
#include "main/frmDialog.h"

#include "imageeditor/frmImageEditor.h"
#include "platform/Dialogs.h"
#include "trackinfo/TrackInfo.h"

void frmDialog::ShowImageEditor()
{
    frmImageEditor editor(trackInfo ? &trackInfo->imgCopy : nullptr, this);
    platform::execModal(&editor);
}
