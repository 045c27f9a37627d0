// The main window's side of the tag editor: the window its tag menus open, and
// the tag fields dialog of the conversion batch (frmDialogBatch.cpp).
#include "main/frmDialog.h"

#include "platform/Dialogs.h"
#include "tageditor/frmID3.h"


void frmDialog::ShowTagEditor()
{
    repaint();
    frmID3 dlg(this);
    platform::execModal(&dlg);
}
