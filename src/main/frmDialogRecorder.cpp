#include "main/frmDialog.h"
#include "recorder/SoundRecorder.h"

// The sound recorder the main window hosts: initialised at start-up (with the
// first-start wait), connected to the CD database and asked for its CD drives.

void frmDialog::createRecorder()
{
    ActiveSoundRecorder1 = new SoundRecorder(this);
}

void frmDialog::recorderInit()
{
    ActiveSoundRecorder1->InitRecorder(this, 0, -1);
}

void frmDialog::recorderCDDBConnect()
{
    ActiveSoundRecorder1->CDDBConnect();
}

void frmDialog::recorderDriveCount()
{
    (void)ActiveSoundRecorder1->CDDriveCount(); // read as the start-up always has; the value is not used
}
