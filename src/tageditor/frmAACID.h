#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "ID3 TAG Info": the tag fields of a file about to be written (a conversion to
// M4A or MP4, the audio editor's saves and its "ID Info"). The boxes show the
// tag strings G.TagTitle ... G.TagTrack, the genre list the first 80 genres with
// the holder's genre index chosen. OK stores the boxes into the tag holder and
// the tag strings; Cancel stores nothing. It has no close box and Escape does
// not close it: it ends through OK or Cancel.
class frmAACID : public QDialog {
    Q_OBJECT
public:
    explicit frmAACID(QWidget *parent = nullptr);

    // Shows the dialog modally on the values as they stand (the audio editor).
    static void Ask(QWidget *owner);
    // Before a conversion step: the holder's title, album, artist, comment, year
    // and track (the file being converted) go into the tag strings first.
    static void AskForConversion(QWidget *owner);

    QLineEdit *txtTitle, *txtAlbum, *txtArtist, *txtComment, *txtYear, *txtTrack;
    QComboBox *cboGenre;
    QPushButton *cmdOK, *cmdCancel;
    QCheckBox *Check1;   // hidden: ticked when G.flgSkipIDForm is 1

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void Check1_Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    int m_shownGenre = -1;   // the genre chosen when the boxes were filled
};
