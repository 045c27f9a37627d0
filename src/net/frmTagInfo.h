#pragma once
#include <QDialog>

class PictureButton;
class QLabel;
class QLineEdit;

// "Album Information": asks the artist and the album of the track in hand
// before a web search for its cover. It starts from G.CurrentArtist and
// G.CurrentAlbum; Search hands both boxes back as typed, Done empties both.
// Escape or closing the window leaves both as they were.
class frmTagInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmTagInfo(QWidget *parent = nullptr);

    QLabel *lblHeading;
    QLineEdit *txtArtist, *txtAlbum;
    PictureButton *cmdSearch, *cmdDone;

    void cmdSearch_Click();
    void cmdDone_Click();

protected:
    void paintEvent(QPaintEvent *) override;
};
