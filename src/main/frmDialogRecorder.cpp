#include "main/frmDialog.h"

// The sound recorder the main window hosts: initialised at start-up (with the
// first-start wait), connected to the CD database and asked for its CD drives.

void frmDialog::createRecorder() {}
void frmDialog::recorderInit() {}
void frmDialog::recorderCDDBConnect() {}
void frmDialog::recorderDriveCount() {}
