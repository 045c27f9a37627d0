// The "Album Cover" panel shown after a lookup: the cover saved, or in a cover search
// handed to the window that asked ("Select"), and the panel closed. It joins here.
#include "advtags/frmMain.h"

void frmMain::cmdSaveImage_Click() {}
void frmMain::cmdClose_Click() {}
