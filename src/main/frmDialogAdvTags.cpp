// The main window's side of the advanced tag editor: shown modally for its openers
// (the ID3v2 menu items and the cover searches), closed when the program ends.
#include "advtags/frmMain.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"

void frmDialog::ShowAdvancedTagEditor()
{
    if (advancedTagEditor)
        return;   // one editor at a time
    frmMain editor(this);
    advancedTagEditor = &editor;
    platform::execModal(&editor);
}

void frmDialog::closeAdvancedTagEditor()
{
    // Its unload saves its settings.
    if (advancedTagEditor)
        advancedTagEditor->close();
}
