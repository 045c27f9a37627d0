#include "editor/frmDialog2.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"

// The audio editor: a new window at every opening, shown modally; closing it puts
// the main window's pointer back.
void frmDialog::ShowAudioEditor()
{
    {
        frmDialog2 editor([this] { return ActiveSoundRecorder1; }, this);
        editor.showHelpInBrowser = [this](QWidget *owner, const QString &page) { ShowHelpInBrowser(page, owner); };
        editor.Form_Load();
        platform::execModal(&editor);
    }
    // The program ended while the editor was open: what it wrote since goes too.
    if (m_closed)
        frmDialog2::removeScratchFiles();
    unsetCursor();
}
