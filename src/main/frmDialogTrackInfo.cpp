// The main window's side of the track information: the panel's controls handed
// to trackInfo, its launchers, and the windows it opens.
#include "main/frmDialog.h"

#include "core/Globals.h"
#include "net/frmTagInfo.h"
#include "platform/Dialogs.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>

// Runs once the queue and the panel's controls exist, since their pointers are copied here and the
// cover label is read at once. The methods further down that forward to trackInfo rely on it
// having run.
void frmDialog::createTrackInfo()
{
    trackInfo = new TrackInfo(queue, WMALyrics, this);
    TrackInfo::Panel panel;
    panel.lblCurrentTitle = lblCurrentTitle;
    panel.lblCurrentAlbum = lblCurrentAlbum;
    panel.lblCurrentArtist = lblCurrentArtist;
    panel.lblGenre = lblGenre;
    panel.lblComment = lblComment;
    panel.imgAlbumCover = imgAlbumCover;
    panel.txtLyrics = txtLyrics;
    panel.mnuCopyPaste = mnuCopyPaste;
    panel.mnuCopy = mnuCopy;
    panel.mnuPaste = mnuPaste;
    // The picture the cover label shows at this moment is the one handed over, so this has to come
    // before a track's cover is put there.
    panel.imgCD = imgAlbumCover->pixmap();
    trackInfo->setPanel(panel);

    // The window's own actions are handed over as callbacks, so trackInfo can ask for them through
    // these members. They hold a plain pointer to this window and must not be called once it is
    // gone.
    trackInfo->LyricsOnOff = [this](int value) { LyricsOnOff(value); };
    trackInfo->UpdateBigLyrics = [this] { UpdateBigLyrics(); };
    trackInfo->popUp = [this](QMenu *menu) { popUp(menu); };
    trackInfo->showTagInfo = [this] { ShowTagInfo(); };
    trackInfo->showBrowser = [this] { ShowBrowser(true); };
    trackInfo->showAdvancedTagEditor = [this] { ShowAdvancedTagEditor(); };
    trackInfo->showTagEditor = [this] { ShowTagEditor(); };
    trackInfo->showImageEditor = [this] { ShowImageEditor(); };
    // A screen capture (the browser's, the lyrics window's) opens the cover image editor.
    setCoverEditorOpener([self = QPointer<frmDialog>(this)] {
        // The opener is kept outside this window and may be called after it has closed; the
        // guarded pointer is null by then and the call does nothing.
        if (self)
            self->ShowImageEditor();
    });

    connect(btnCoverEditor, &PictureButton::clicked, trackInfo, &TrackInfo::btnCoverEditor_Click);
    connect(mnuCoverEditor, &QAction::triggered, trackInfo, &TrackInfo::btnCoverEditor_Click);
    connect(mnuDoID3, &QAction::triggered, trackInfo, &TrackInfo::mnuDoID3_Click);
    connect(mnuPopDoID3, &QAction::triggered, trackInfo, &TrackInfo::mnuPopDoID3_Click);
    // The menu signal carries no file type, so each lambda adds the extension its entry stands
    // for.
    connect(mnuMP3ID3V2, &QAction::triggered, trackInfo, [this] { trackInfo->mnuID3V2_Click(".mp3"); });
    connect(mnuMP2ID3V2, &QAction::triggered, trackInfo, [this] { trackInfo->mnuID3V2_Click(".mp2"); });
    connect(mnuPopMP3ID3V2, &QAction::triggered, trackInfo, [this] { trackInfo->mnuPopID3V2_Click(".mp3"); });
    connect(mnuPopMP2ID3V2, &QAction::triggered, trackInfo, [this] { trackInfo->mnuPopID3V2_Click(".mp2"); });
}

// The leading :: picks the free function; without it the method would call itself without end.
void frmDialog::InitGenre() { ::InitGenre(); }
void frmDialog::UpdateID() { trackInfo->UpdateID(); }
void frmDialog::ClearID() { trackInfo->ClearID(); }
void frmDialog::ClearCurrent() { trackInfo->ClearCurrent(); }

// Brings the panel in line with the queue's selection: a row with a file is shown, anything else
// empties the panel.
void frmDialog::showSelectedRow()
{
    // A batch in hand moves the panel itself (a refused launcher ends up here too).
    if (G.flgConverting != 0)
        return;
    // The row is tested first, so a negative one is never used to look up a name. A row with an
    // empty name counts as no selection.
    const int row = queue->selectedRow();
    if (row >= 0 && !queue->fullFileName(row).isEmpty()) {
        UpdateID();
        return;
    }
    // The lyrics text is held by the window, so it is emptied here beside the panel, and the
    // lyrics display is then set with 0.
    trackInfo->ClearCurrent();
    WMALyrics.clear();
    int off = 0;
    LyricsOnOff(off);
}

void frmDialog::ShowTagInfo()
{
    frmTagInfo dlg(this);
    platform::execModal(&dlg);
}

