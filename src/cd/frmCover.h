#pragma once
// "Cover": a CD-case insert, two squares of 6795 twips (12 cm): the album picture
// (or the album and artist over a default picture) on the left, the album, the
// artist and the track list on the right. The CD window's "Print CD Cover" shows it
// modally; Print sends the two squares, without the buttons, to the default printer
// in landscape at their real size, once per opening.
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>

class PictureButton;
class QLabel;

class frmCover : public QDialog {
    Q_OBJECT
public:
    // Reads the open CD window: its picture (when "View full size" is enabled) and
    // its track list.
    explicit frmCover(QWidget *parent = nullptr);

    void cmdPrint_Click();
    void cmdClose_Click();

    // Empty lines before the album line, so that up to 24 titles stand in the middle
    // of the square: (25 - n) / 2 rounded half to even, 0 from 25 tracks on.
    static int leadingLines(int tracks);
    // The right square's text from the track list's "Track" column texts
    // ("NN title"), with G.CurrentAlbum, G.CurrentArtist and, for a disc of
    // various artists, G.TrackArtists. Every line ends with "\n".
    static QString titleLines(const QStringList &trackColumn);

    // Where Print goes: the default printer, by the name this gives (empty: none is
    // set up), or, when printToFile is set, a PDF file (tests).
    static std::function<QString()> defaultPrinterName;
    static QString printToFile;

    QWidget *imgCover;              // stretches its picture, single border
    QLabel *lblAlbumTitle, *lblArtist;
    QLabel *lblTitles;
    PictureButton *cmdPrint, *cmdClose;

    QImage coverPicture() const;
    // The built-in picture of an album without one.
    static QImage defaultCover();

protected:
    void showEvent(QShowEvent *e) override;
};
