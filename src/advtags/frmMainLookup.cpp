// The online lookup of the selected item: "Get Album Information and Album Cover"
// in tag editing and "Get Album Cover" in a cover search run the same chain of
// modal windows (exchange, match chooser, album-art download), then show the cover
// panel when a picture has arrived. The windows report through the lookup flags.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "advtags/frmSelection.h"
#include "core/Globals.h"
#include "net/frmAlbumArtDL.h"
#include "net/frmConnecting.h"
#include "platform/Dialogs.h"
#include "tags/MultiFrameData.h"
#include <QLabel>
#include <QLineEdit>

void frmMain::Command6_Click()
{
    // The exchange reads the selected row: without one there is nothing to look up.
    const int row = ListView1->selectedRow();
    if (row < 0)
        return;
    const frmConnecting::EditorFields fields{ListView1->rows()->text(row, 0), txtTitle->text(), txtArtist->text(),
                                             txtAlbum->text(), txtBand->text(), txtTrackNumber->text()};
    G.flgDoLookup = true;
    G.flgLookupOK = false;
    {
        frmConnecting exchange(fields, this);
        platform::execModal(&exchange);
    }
    if (!G.flgLookupOK)
        return;
    G.flgLookupOK = false;
    frmSelection::run(*this);
    if (G.flgLookupOK) {
        // No candidate: the same window, without a connection, says so.
        G.flgLookupOK = false;
        G.flgDoLookup = false;
        frmConnecting notice(fields, this);
        platform::execModal(&notice);
        return;
    }
    if (!G.flgArtPending)
        return;
    {
        frmAlbumArtDL download(
            [this](const MultiFrameData &pictures) { LoadArtPictures(Art, std::make_shared<MultiFrameData>(pictures)); },
            this);
        platform::execModal(&download);
    }
    if (!imgArt->isHidden() && m_artPicture.width() > 0)
        showCoverPanel();
}

void frmMain::cmdGetit_Click() { Command6_Click(); }
