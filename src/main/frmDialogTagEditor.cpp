// The main window's side of the tag editor: the window its tag menus open, with
// the lyrics editor its "Search for Lyrics" opens. The tag fields dialog of the
// conversion batch is asked in frmDialogBatch.cpp.
#include "main/frmDialog.h"

#include "platform/Dialogs.h"
#include "tageditor/frmID3.h"
#include "trackinfo/frmLyrics.h"

void frmDialog::ShowTagEditor()
{
    repaint();
    if (!frmID3::showLyricsEditor)
        frmID3::showLyricsEditor = [](QWidget *owner) { ::ShowLyricsEditor(owner); };
    frmID3 dlg(this);
    platform::execModal(&dlg);
}
