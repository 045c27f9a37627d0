#pragma once
#include <QDialog>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>

class PictureButton;
class QFrame;
class QImage;
class QLabel;
class QTextEdit;

// The full-screen lyrics (caption "Lyrics"): a borderless, maximised black window
// with the song's title, artist and album on a line at the top, its cover below
// and the lyrics under that. The main window's UpdateBigLyrics fills it (making it
// first, hidden, when it is not there) and its " Full Screen " button shows it
// modally; it is unloaded when it closes. Its size and bold buttons change
// G.BigLyricsSize and G.flgBigLyricsBold, which outlive it.
class frmLyricsFullScreen : public QDialog {
    Q_OBJECT
public:
    explicit frmLyricsFullScreen(QWidget *parent = nullptr);

    // What UpdateBigLyrics puts in: the lyrics as plain text, centred, in
    // G.BigLyricsSize, bold by G.flgBigLyricsBold, navy; the song line; the cover.
    void showLyrics(const QString &lyrics, const QString &songInfo, const QImage &cover);
    // The caret to the end of the lyrics, which scrolls them to their end.
    void Scrl();

    // --- handlers ------------------------------------------------------------------
    void cmdTextUp_Click();
    void cmdForward_Click();
    void BigTextBold_Click();
    void cmdPlay_Click();
    void Image1_Click();

    // The main window's Play button, then UpdateBigLyrics (set by the main window).
    std::function<void()> play;

    int16_t BigTextSize = 12;   // the working size the two size buttons step, 8 to 24
    QFrame *Shape1;
    QLabel *lblSongInfo, *Label6, *imgAlbumCover;
    PictureButton *cmdTextUp, *cmdForward, *cmdPlay, *Image1;
    std::array<PictureButton *, 1> BigTextBold{};
    std::array<QPixmap, 3> BigTextBoldFaces;   // 1 bold on, 2 bold off
    std::array<QFrame *, 2> Image2{};
    QTextEdit *txtLyrics;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void setTextSize(int size);
};
