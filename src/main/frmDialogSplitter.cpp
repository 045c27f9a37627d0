#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "splitter/LiveSplitterRecorder.h"
#include "splitter/frmSplitter.h"

// The main window's way into the splitter.

void frmDialog::LoadSplitter()
{
    if (refuseDuringConversion(tr("Editor")))
        return;
    repaint();
    setCursor(Qt::WaitCursor);
    // Built afresh at each opening; its form values and the split table stay.
    frmSplitter splitter(new LiveSplitterRecorder, this);
    splitter.waitForOpening();
    unsetCursor();
    platform::execModal(&splitter);
}
