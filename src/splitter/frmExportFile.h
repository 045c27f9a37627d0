#pragma once
#include <QDialog>

class PictureButton;
class QComboBox;
class QLabel;
class QLineEdit;

// "File Info": the title, album, artist, track and genre of the one file that
// "Save Complete File" writes (G.ExportTitle ...). Cancel empties the five values.
class frmExportFile : public QDialog {
    Q_OBJECT
public:
    explicit frmExportFile(QWidget *parent = nullptr);

    // Fills the genre box with the tag editor's genre list.
    void InitGenre();

    QLineEdit *txtSTitle, *txtSAlbum, *txtSTrack, *txtSArtist;
    QComboBox *cboGenre;
    PictureButton *Image3;   // OK
    PictureButton *Image2;   // Cancel

    // Cancel, Esc and the window's close.
    void reject() override;

public slots:
    void Image3_Click();
    void Image2_Click();

protected:
    void paintEvent(QPaintEvent *) override;
};
