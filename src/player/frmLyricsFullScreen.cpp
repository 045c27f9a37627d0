/*
 * Shows a song's lyrics over the whole screen, with a bar of buttons and the song line at the top
 * and the cover between bar and text. The constructor makes the controls, resizeEvent() places
 * those that depend on the window's size, and showLyrics() fills in a song. The size and bold
 * buttons write their setting to G and restyle the text at once, so a window made later starts
 * with the same look. Play is handed to a callback.
 */
#include "player/frmLyricsFullScreen.h"
#include "core/Globals.h"
#include "trackinfo/LyricsLook.h"
#include "widgets/PictureButton.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {
int px(double twips) { return qRound(twips / 15.0); }

using lyricslook::Face;
using lyricslook::Glyph;

constexpr int BarHeight = 26;     // 390 twips
constexpr int LyricsTop = 183;    // 2745 twips
constexpr int CoverSide = 145;    // 2175 twips
} // namespace

frmLyricsFullScreen::frmLyricsFullScreen(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("frmLyricsFullScreen");
    setWindowTitle(tr("Lyrics"));
    setStyleSheet("#frmLyricsFullScreen { background: black; }");
    // The size for the window when it is not maximised, 557 by 426 pixels; the constructor ends by
    // asking for the maximised state.
    resize(px(8355), px(6390));

    Shape1 = new QFrame(this);
    Shape1->setStyleSheet("background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #1c1c20, stop:1 #050505);"
                          " border-bottom: 1px solid #333;");
    lblSongInfo = new QLabel(this);
    lblSongInfo->setAlignment(Qt::AlignCenter);
    QFont info(QStringLiteral("MS Sans Serif"));
    info.setPointSizeF(9.75);
    info.setBold(true);
    lblSongInfo->setFont(info);
    lblSongInfo->setStyleSheet("color: #c4d6de; background: transparent;");

    const QSize button(24, 20);
    // The buttons on the left share one size, face and top edge, and differ only in glyph, x and
    // tip.
    auto make = [this, button](Glyph g, int x, const QString &tip) {
        return lyricslook::button(this, g, Face::Black, QRect(QPoint(x, 3), button), tip);
    };
    cmdTextUp = make(Glyph::TextUp, 8, tr(" Back "));
    Label6 = new QLabel(tr("Text Size"), this);
    Label6->setStyleSheet("color: #c0c0c0; background: transparent;");
    Label6->setGeometry(36, 3, 58, 20);
    Label6->setAlignment(Qt::AlignCenter);
    cmdForward = make(Glyph::TextDown, 96, tr(" Forward "));
    cmdPlay = make(Glyph::Play, 132, tr(" Play "));
    // Index 1 is the face while bold is on and index 2 the face while it is off;
    // BigTextBold_Click() relies on the same order.
    BigTextBoldFaces[1] = lyricslook::picture(Glyph::Bold, Face::Black, button, false, true);
    BigTextBoldFaces[2] = lyricslook::picture(Glyph::Bold, Face::Black, button, false, false);
    BigTextBold[0] = make(Glyph::Bold, 160, tr(" Text Bold "));
    Image1 = lyricslook::button(this, Glyph::Close, Face::Black, QRect(0, 3, 20, 20), tr(" Close "));

    // The loop variable refers to the array's own pointers, so the new frames are stored in
    // Image2.
    for (QFrame *&line : Image2) {
        line = new QFrame(this);
        line->setStyleSheet("background: #5a5a5a;");
    }
    imgAlbumCover = new QLabel(this);
    // The cover is stretched to the label's fixed square, whatever size the picture has.
    imgAlbumCover->setScaledContents(true);
    imgAlbumCover->resize(CoverSide, CoverSide);

    txtLyrics = new QTextEdit(this);
    txtLyrics->setObjectName("txtLyrics");
    txtLyrics->setAcceptRichText(false);
    txtLyrics->setStyleSheet("QTextEdit { background: #f4f6fb; color: #000080; border: none; }");

    connect(cmdTextUp, &PictureButton::clicked, this, &frmLyricsFullScreen::cmdTextUp_Click);
    connect(cmdForward, &PictureButton::clicked, this, &frmLyricsFullScreen::cmdForward_Click);
    connect(BigTextBold[0], &PictureButton::clicked, this, &frmLyricsFullScreen::BigTextBold_Click);
    connect(cmdPlay, &PictureButton::clicked, this, &frmLyricsFullScreen::cmdPlay_Click);
    connect(Image1, &PictureButton::clicked, this, &frmLyricsFullScreen::Image1_Click);

    // The size shown is where the size buttons start.
    BigTextSize = G.BigLyricsSize;
    BigTextBold[0]->setPicture(BigTextBoldFaces[G.flgBigLyricsBold != 0 ? 1 : 2]);
    setWindowState(Qt::WindowMaximized);
}

// Runs at each change of size, including the one to full screen, and sets the positions that
// follow from width and height. The left-hand buttons keep their places from the constructor.
void frmLyricsFullScreen::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    const int w = width();
    Shape1->setGeometry(0, 0, w, BarHeight);
    // The song line keeps clear of the buttons at both ends.
    lblSongInfo->setGeometry(0, 0, w, BarHeight);
    // The order matters: the song line goes to the bottom first and the bar then goes below it.
    // The text thus lies over the bar, and the buttons lie over both and can still be clicked. The
    // other way round, the bar would cover the song line.
    lblSongInfo->lower();
    Shape1->lower();
    // Centred across the window, and in the gap between bar and lyrics: 183 - 26 - 145 leaves 12
    // pixels, so the cover's top is at 26 + 6 = 32.
    imgAlbumCover->move((w - imgAlbumCover->width()) / 2, BarHeight + (LyricsTop - BarHeight - CoverSide) / 2);
    // The two thin lines frame the cover at 29 and 179 pixels, inside the gap between the bar and
    // the lyrics.
    Image2[0]->setGeometry(0, imgAlbumCover->y() - 3, w, 1);
    Image2[1]->setGeometry(0, imgAlbumCover->y() + CoverSide + 2, w, 1);
    // 300 twips are 20 pixels, the button's own width, so it sits flush with the right edge.
    Image1->move(w - px(300), Image1->y());
    // A window lower than the top area gives the text a height of 0, not a negative one.
    txtLyrics->setGeometry(0, LyricsTop, w, qMax(0, height() - LyricsTop));
}

void frmLyricsFullScreen::showLyrics(const QString &lyrics, const QString &songInfo, const QImage &cover)
{
    // A stored size of 0 or less is shown as 12 points; G itself is not changed by this.
    lyricslook::setLook(txtLyrics, G.BigLyricsSize > 0 ? G.BigLyricsSize : 12, G.flgBigLyricsBold != 0);
    txtLyrics->setPlainText(lyrics);
    txtLyrics->moveCursor(QTextCursor::Start);
    lblSongInfo->setText(songInfo);
    // Without a cover an empty pixmap is set, so the previous song's picture does not remain.
    imgAlbumCover->setPixmap(cover.isNull() ? QPixmap() : QPixmap::fromImage(cover));
}

// Jumps to the end of the lyrics. textCursor() hands out a copy, so the moved cursor has to be set
// back on the text before the view can follow it.
void frmLyricsFullScreen::Scrl()
{
    QTextCursor end = txtLyrics->textCursor();
    end.movePosition(QTextCursor::End);
    txtLyrics->setTextCursor(end);
    txtLyrics->ensureCursorVisible();
    // Down to the margin below the last line too.
    txtLyrics->verticalScrollBar()->setValue(txtLyrics->verticalScrollBar()->maximum());
}

// Keeps the field and G in step and restyles the text. The limits are applied by the two callers.
void frmLyricsFullScreen::setTextSize(int size)
{
    BigTextSize = int16_t(size);
    G.BigLyricsSize = BigTextSize;
    lyricslook::setLook(txtLyrics, BigTextSize, G.flgBigLyricsBold != 0);
}

void frmLyricsFullScreen::cmdTextUp_Click()
{
    // Grows in steps of 4 up to 24: 12 gives 16, 20, 24 and then stays.
    const int size = BigTextSize + 4;
    setTextSize(size >= 24 ? 24 : size);
}

void frmLyricsFullScreen::cmdForward_Click()
{
    // Shrinks in steps of 4 down to 8: 12 gives 8 and then stays.
    const int size = BigTextSize - 4;
    setTextSize(size <= 8 ? 8 : size);
}

void frmLyricsFullScreen::BigTextBold_Click()
{
    if (G.flgBigLyricsBold == 1) {
        G.flgBigLyricsBold = 0;
        BigTextBold[0]->setPicture(BigTextBoldFaces[2]);
    } else {
        G.flgBigLyricsBold = 1;
        BigTextBold[0]->setPicture(BigTextBoldFaces[1]);
    }
    // Takes the size from the text as it is shown, so changing the weight keeps the 12 points used
    // when no size was stored.
    lyricslook::setLook(txtLyrics, txtLyrics->font().pointSizeF(), G.flgBigLyricsBold != 0);
}

void frmLyricsFullScreen::cmdPlay_Click()
{
    // The callback is optional; calling an empty std::function would throw.
    if (play)
        play();
}

void frmLyricsFullScreen::Image1_Click() { done(QDialog::Accepted); }
