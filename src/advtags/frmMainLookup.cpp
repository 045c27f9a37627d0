// The online lookup of the selected item: "Get Album Information and Album Cover"
// in tag editing and "Get Album Cover" in a cover search run the same chain of
// windows (exchange, match chooser, album-art download, cover panel). It joins here.
#include "advtags/frmMain.h"

void frmMain::Command6_Click() {}

void frmMain::cmdGetit_Click() { Command6_Click(); }
