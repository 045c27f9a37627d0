#include "cd/RipDriverHost.h"
#include "cd/frmCover.h"
#include "cd/frmExtract.h"
#include "cd/frmFullSize.h"
#include "cd/frmMoreInfo.h"
#include "cd/frmRipCD.h"
#include "cd/frmSplit.h"
#include "platform/Dialogs.h"

// The small windows around the CD window, each shown modally over the window that
// asks for it.

void RipDriverHost::showSplit()
{
    frmSplit split(frmRipCD::current());
    platform::execModal(&split);
}

void RipDriverHost::showFullSize()
{
    frmFullSize full(QImage(), frmRipCD::current());
    platform::execModal(&full);
}

void RipDriverHost::showCoverPrint()
{
    frmCover cover(frmRipCD::current());
    platform::execModal(&cover);
}

void RipDriverHost::showMoreInfo()
{
    QWidget *owner = frmExtract::current();
    if (!owner)
        owner = frmRipCD::current();
    frmMoreInfo more(owner);
    platform::execModal(&more);
}
