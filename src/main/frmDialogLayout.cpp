#include "main/frmDialog.h"
#include "widgets/PictureButton.h"
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QTextEdit>
#include <QTreeWidget>

// Layout on resize. The regions are placed in twips from the outer size W x H,
// which on this platform is the client area plus the frame the layout was
// designed around (MainLayout::FrameWidth / FrameHeight), whatever decorations
// the window manager draws.

namespace {
int px(double twips) { return qRound(twips / 15.0); }

void setLeft(QWidget *w, double left) { w->move(px(left), w->y()); }
void setTop(QWidget *w, double top) { w->move(w->x(), px(top)); }
void setWidth(QWidget *w, double width) { w->resize(px(width), w->height()); }
void setHeight(QWidget *w, double height) { w->resize(w->width(), px(height)); }
} // namespace

// The client area is the window less its menu bar (which a hidden window has
// not laid out yet).
static int menuBarHeight(const QMainWindow *w)
{
    const QMenuBar *bar = w->menuBar();
    return bar->isVisible() ? bar->height() : bar->sizeHint().height();
}

double frmDialog::outerWidthTwips() const
{
    return width() * 15.0 + MainLayout::FrameWidth;
}

double frmDialog::outerHeightTwips() const
{
    return (height() - menuBarHeight(this)) * 15.0 + MainLayout::FrameHeight;
}

void frmDialog::setOuterSizeTwips(int width, int height)
{
    const int w = px(width - MainLayout::FrameWidth);
    const int h = px(height - MainLayout::FrameHeight);
    resize(w, h + menuBarHeight(this));
    if (!isVisible()) // a hidden window gets its resize event only when shown
        Form_Resize();
}

void frmDialog::Form_Resize()
{
    if (!central)
        return;
    // A hidden window lays its children out only when shown; do it now, through the
    // layout's own resize, which puts the menu bar above the rest (the first frame
    // shown must not have the rest under the menu bar).
    if (QLayout *l = layout(); l && !isVisible()) {
        l->invalidate();
        l->activate();
    }
    m_layout.layOut(outerWidthTwips(), outerHeightTwips());
    applyLayout();
    if (PanelLyrics->isVisible()) {
        int on = 1;
        LyricsOnOff(on);
    }
}

void frmDialog::applyLayout()
{
    const MainLayout &L = m_layout;
    lstvQueue->setColumnWidth(1, px(L.titleColumn));
    setWidth(ShapePlaying, L.shapePlayingWidth);
    setWidth(lblPlayingInfo, L.playingInfoWidth);
    SivrantLogo->setVisible(L.logoVisible);
    setLeft(SivrantLogo, L.logoLeft);
    imgCounter->setVisible(L.counterVisible);
    lblTime->setVisible(L.timeVisible);
    // The narrow layout leaves the favourites where they were, beyond the right
    // edge of a small window: there they are hidden rather than shown cut.
    const bool favsFit = lblarr[20]->x() + lblarr[20]->width() <= central->width();
    lblarr[20]->setVisible(L.favsVisible && favsFit);
    btnFavs->setVisible(L.favsVisible && favsFit);
    setLeft(PanelControls, L.controlsLeft);
    setLeft(PanelPlayPos, L.playPosLeft);
    setLeft(imgCounter, L.counterLeft);
    setLeft(lblTime, L.timeLeft);
    setTop(PanelBottom, L.bottomTop);
    setWidth(PanelBottom, L.bottomWidth);
    setWidth(imgPathInfo, L.pathInfoWidth);
    setTop(PanelCDBurner, L.burnerTop);
    setTop(PanelScope, L.scopeTop);
    setWidth(imgMainInfo, L.mainInfoWidth);
    setWidth(imgTop, L.topWidth);
    setWidth(lstvQueue, L.queueWidth);
    setHeight(lstvQueue, L.queueHeight);
    setHeight(PanelLyrics, L.lyricsHeight);
    setWidth(PanelLyrics, L.lyricsWidth);
    setLeft(PanelLyrics, L.lyricsLeft);
    setWidth(txtLyrics, L.txtLyricsWidth);
    setHeight(txtLyrics, L.txtLyricsHeight);
    setLeft(PanelCover, L.coverLeft);
    for (QLabel *f : {imgTitle, imgAlbum, imgArtist, imgGenre, imgComment})
        setWidth(f, L.fieldWidth);
    for (QLabel *t : {lblCurrentTitle, lblCurrentAlbum, lblCurrentArtist, lblGenre, lblComment})
        setWidth(t, L.fieldTextWidth);
    // The lyrics panel's buttons stay at its right edge.
    btnBold[1]->move(PanelLyrics->width() - btnBold[1]->width() - px(120), btnBold[1]->y());
    btnBold[0]->move(btnBold[1]->x() - btnBold[0]->width() - px(60), btnBold[0]->y());
}
