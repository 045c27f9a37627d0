// The main window's side of the tags carried into converted files and of the
// clean-up of ripped tracks: the hidden wave document and the batch's two hooks.
#include "main/frmDialog.h"

#include "convert/TagCarryOver.h"
#include "convert/frmNormalise.h"
#include "platform/Dialogs.h"
#include "tagattributes/TagAttributes.h"
#include "waveeditor/WaveDocument.h"

void frmDialog::createTagCarry()
{
    NCTWavPlayer1 = new WaveDocument(this);
    tagCarry = new TagCarryOver(trackInfo, [this] { return cTags.data(); });
    connect(this, &QObject::destroyed, [carry = tagCarry] { delete carry; });
}

QString frmDialog::carryOverTags(const StepTagInfo &step)
{
    return tagCarry ? tagCarry->run(step) : QString();
}

void frmDialog::cleanUpRippedTrack(const QString &path)
{
    if (!NCTWavPlayer1)
        return;
    frmNormalise window(NCTWavPlayer1, path, this);
    platform::execModal(&window);
    // A modal show answered without running its loop still cleans the track.
    window.RunPostProcessing();
}
