#pragma once
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>

class QColor;
class QPainter;
class QRect;

// The main window's picture list. Pictures are addressed by a 1-based index, as
// every picture button of the program has always taken them; they are drawn here
// with QPainter instead of being loaded from artwork files.
//
// Known pairs (normal / pressed, or off / on):
//   1/4 BtnDir, 2/3 BtnOpen, 5/6 BtnCD, 7/8 btnID3, 9/10 btnLyrics,
//   11/12 btnAudioEditor, 13/14 btnCoverEditor, 15/16 btnWizard, 17/18 BtnSetup,
//   19/20 BtnHelp, 21/22 btnOfficialWebsite, 23/24/26 Play (rest/pressed/playing),
//   25 Favourites, 27/28 Stop, 29/30/31 Convert (rest/pressed/busy),
//   32/33/34 small toggle (off/pressed/on), 35/36 position knob, 37/38 cmdBurnCD,
//   39/40 btnChangeFormat, 41/42 EQ slider off/on, 43/44 EQ switch off/on,
//   45/46 cmdEQ, 47/48/49 speed-pitch (none/pressed/memorised),
//   50/51/52 pause (rest/pressed/paused), 53/54 bold off/on, 55/56 volume knob,
//   57/58 previous, 59/60 next, 61/62 auto-scroll on/off, 63/64 mix (rest/busy),
//   65/66 play selection (rest/pressed).
class ImageList {
public:
    static constexpr int Count = 66;

    // The picture at index (1..Count) drawn at size; a null pixmap for other indexes.
    static QPixmap picture(int index, QSize size);
    // The size the picture is designed for (what a button of that kind measures).
    static QSize naturalSize(int index);
    static QPixmap picture(int index) { return picture(index, naturalSize(index)); }

    // Pictures kept between starts. Drawing the main window's faces and logo (their
    // first text loads fonts) is a good part of its start, so what one start draws is
    // kept in a file and the next start shows it from there. useKept(file) reads the
    // file (nothing of it when it was written by another build, for another font or
    // platform, or is damaged) and notes every picture asked for from then on;
    // checkKept(), once the window is up, draws those again and rewrites the file
    // when any differs or was missing: a changed system font shows from the next start.
    static void useKept(const QString &file);
    static void checkKept();
    // A picture drawn by draw at size under name, kept as above; faces go through it.
    static QPixmap keptPicture(const QString &name, QSize size, const std::function<void(QPainter &, QSize)> &draw);

    // Shared drawing of the program's windows: a disc (cover placeholder, CD
    // pictures) and the dark-blue window background.
    static void paintDisc(QPainter &p, QPointF centre, qreal radius, const QColor &hole);
    static void paintWindowBackground(QPainter &p, const QRect &rect);
};
