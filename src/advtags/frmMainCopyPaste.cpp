// "Copy" and "Paste" of the tag panel carry one file's fields and picture over to
// another file's fields, to be saved there with "Update File". They join here.
#include "advtags/frmMain.h"

void frmMain::cmdCopyID3_Click() {}
void frmMain::cmdPasteID3_Click() {}
