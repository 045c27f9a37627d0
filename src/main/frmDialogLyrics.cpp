// The main window's side of the lyrics: the panel's buttons, the lyrics switch,
// the launchers of the lyrics editor and the full-screen lyrics window.
#include "main/frmDialog.h"

#include "platform/Dialogs.h"
#include "player/frmLyricsFullScreen.h"
#include "trackinfo/LyricsLook.h"
#include "trackinfo/LyricsPanel.h"
#include "trackinfo/TrackInfo.h"
#include "trackinfo/frmLyrics.h"
#include "widgets/PictureButton.h"

#include <QFrame>
#include <QLabel>

namespace {
// There are 15 twips to a pixel, so 120 gives 8 and 930 gives 62.
int px(double twips) { return qRound(twips / 15.0); }
} // namespace

// Builds the panel's buttons, then hands them with the existing widgets to LyricsPanel, which does
// the work. The lyrics widgets, trackInfo and queue must already be there, as their pointers are
// copied at this point.
void frmDialog::createLyrics()
{
    using lyricslook::Face;
    using lyricslook::Glyph;
    // The panel's left-hand buttons, where they have always been (their pictures a
    // little larger than designed, to be read on today's screens).
    btnHideNowPlaying = lyricslook::button(PanelLyrics, Glyph::Hide, Face::Dark, QRect(px(120), 3, 18, 18),
                                           tr(" Hide Lyrics "));
    Image12 = lyricslook::button(PanelLyrics, Glyph::FullScreen, Face::Dark, QRect(px(435), 3, 18, 18),
                                 tr(" Full Screen "));
    cmdTextUp = lyricslook::button(PanelLyrics, Glyph::TextUp, Face::Dark, QRect(px(930), 3, 20, 18), tr(" Back "));
    lblTextSize = new QLabel(tr("Text Size"), PanelLyrics);
    // The text size group is laid out from x = 62: the first button ends at 82, the label runs
    // from 84 to 136 and the second button starts at 138, leaving gaps of 2 pixels.
    lblTextSize->setGeometry(px(930) + 22, 3, 52, 18);
    lblTextSize->setAlignment(Qt::AlignCenter);
    QFont small = lblTextSize->font();
    small.setPixelSize(10);
    lblTextSize->setFont(small);
    lblTextSize->setStyleSheet("color: #9fc4ff; background: transparent;");
    cmdForward = lyricslook::button(PanelLyrics, Glyph::TextDown, Face::Dark, QRect(px(930) + 76, 3, 20, 18),
                                    tr(" Forward "));
    lblarr[19]->setStyleSheet("color: #dfe8f7; background: transparent; font-weight: bold;");
    btnLyrics->setToolTip(tr(" Find and add lyrics and album cover artwork "));
    btnEditID3->setToolTip(tr(" Search for Lyrics"));

    lyricsPanel = new LyricsPanel(trackInfo, queue, WMALyrics, this);
    LyricsPanel::Controls c;
    c.PanelLyrics = PanelLyrics;
    c.txtLyrics = txtLyrics;
    c.lstvQueue = lstvQueue;
    c.btnHideNowPlaying = btnHideNowPlaying;
    c.Image12 = Image12;
    c.cmdTextUp = cmdTextUp;
    c.cmdForward = cmdForward;
    c.btnBold = btnBold;
    c.cmdLyrics = cmdLyrics;
    c.lblSwitch = lblarr[15];
    c.btnLyrics = btnLyrics;
    c.btnEditID3 = btnEditID3;
    c.mnuLyricsEditor = mnuLyricsEditor;
    // Passed on only when every field is filled, since later changes to this local structure need
    // not reach the panel.
    lyricsPanel->setControls(c);
    lyricsPanel->windowWidthTwips = [this] { return outerWidthTwips(); };
    // The window is made at the first filling and reused while it exists; each call replaces its
    // lyrics, song line and cover. Its play hook starts playback first and then refreshes, so the
    // window is filled again after the play command.
    lyricsPanel->fillFullScreen = [this](const QString &lyrics, const QString &songInfo, const QImage &cover) {
        if (!fullScreenLyrics) {
            fullScreenLyrics = new frmLyricsFullScreen(this);
            fullScreenLyrics->play = [this] {
                btnPlay_Click();
                UpdateBigLyrics();
            };
        }
        fullScreenLyrics->showLyrics(lyrics, songInfo, cover);
    };
    lyricsPanel->showFullScreen = [this] {
        // Nothing opens until fillFullScreen has made the window.
        if (!fullScreenLyrics)
            return;
        platform::execModal(fullScreenLyrics);
        // Closed is unloaded: the next UpdateBigLyrics makes it anew.
        delete fullScreenLyrics;
    };
    lyricsPanel->showLyricsEditor = [this] { ShowLyricsEditor(); };
}

// The value is handed on by reference, so the panel can change the caller's variable. That is why
// Form_Resize passes a named variable and not a plain 1.
void frmDialog::LyricsOnOff(int &value)
{
    if (lyricsPanel)
        lyricsPanel->LyricsOnOff(value);
}

void frmDialog::UpdateBigLyrics()
{
    if (lyricsPanel)
        lyricsPanel->UpdateBigLyrics();
}

// The leading colons pick the free function; without them the name would find this member, which
// takes no argument.
void frmDialog::ShowLyricsEditor() { ::ShowLyricsEditor(this); }
