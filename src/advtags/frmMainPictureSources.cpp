// Where a new attached picture comes from: a picture file, the clipboard and the art
// box's menu; and the shown picture copied to the clipboard. They make a picture
// current through SetCurrentPicture; they join here.
#include "advtags/frmMain.h"
#include <QMouseEvent>

void frmMain::ArtBox_MouseUp(QWidget *source, QMouseEvent *e)
{
    Q_UNUSED(source);
    Q_UNUSED(e);
}

void frmMain::cmdLoadImage_Click() {}
void frmMain::cmdPaste_Click() {}
void frmMain::cmdCopy_Click() {}

void frmMain::mnuArtItem_Click(int index)
{
    Q_UNUSED(index);
}
