/*
 * Works out the main window's regions from its outer size, each step building on values set before
 * it, so the order of the lines matters. Widths and heights go through setSize, while left and top
 * positions are assigned as they come and may be negative.
 */
#include "main/MainLayout.h"

namespace {
// A size below zero is refused and the control keeps what it had.
void setSize(double &target, double value)
{
    if (value >= 0)
        target = value;
}
} // namespace

void MainLayout::layOut(double W, double H)
{
    setSize(titleColumn, W - 6713);
    setSize(shapePlayingWidth, W - 4100);
    setSize(playingInfoWidth, shapePlayingWidth - 410);
    wide = W > WideAbove;
    if (wide) {
        logoVisible = counterVisible = timeVisible = favsVisible = true;
        logoLeft = W - 2750;
        controlsLeft = (W - controlsWidth) / 2 - 750;
    } else {
        // The favourites button and its label keep whatever they had.
        logoVisible = counterVisible = timeVisible = false;
        // With W 12000 and the default controlsWidth 11250 this gives 375, so playPosLeft becomes
        // 8175 and counterLeft 11745.
        controlsLeft = (W - controlsWidth) / 2;
    }
    playPosLeft = controlsLeft + 7800;
    counterLeft = controlsLeft + controlsWidth + 120;
    timeLeft = counterLeft + 60;
    bottomTop = H - 4730;
    setSize(bottomWidth, W);
    setSize(pathInfoWidth, W);
    burnerTop = bottomTop + 60;
    scopeTop = bottomTop;
    setSize(mainInfoWidth, W);
    setSize(topWidth, W);
    setSize(queueWidth, W - 115);
    // An H of 5800 would give -100, so the old height stays and lyricsHeight follows from that.
    setSize(queueHeight, H - 5900);
    setSize(lyricsHeight, queueHeight - 15);
    setSize(lyricsWidth, queueWidth - titleColumn - 45);
    lyricsLeft = W - lyricsWidth - 120;
    setSize(txtLyricsWidth, lyricsWidth - 230);
    setSize(txtLyricsHeight, lyricsHeight - 400);
    coverLeft = W - 2395;
    setSize(fieldWidth, W - 9100);
    setSize(fieldTextWidth, fieldWidth - 1000);
}

StartSize startSizeForScreen(int screenWidthPixels)
{
    // A width of exactly 800 gets the smaller size. 14595 lies just above WideAbove, so the larger
    // one starts in the wide layout.
    if (screenWidthPixels > 800)
        return {14595, 10950};
    return {12000, 9000};
}
