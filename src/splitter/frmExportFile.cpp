/*
 * Runs a small form that collects five tag values and hands them over through the global G. The
 * constructor places each row from the measured height of the captions and fills the genre box
 * last. The two ways out fix the result: OK copies the fields into G before accepting, while every
 * rejection passes through reject(), which empties the same values first.
 */
#include "splitter/frmExportFile.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "splitter/SplitterLook.h"
#include "trackinfo/GenreList.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

frmExportFile::frmExportFile(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("File Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Each caption sits above its field's frame (drawn 3 px around the field), clear of it.
    const auto D = splitterlook::DarkBlue;
    QLabel *title = splitterlook::label(this, tr("Title"), 6, 6, D);
    // With a caption 13 high the gap is 19, so the Title field starts at y 25, ends at 40 and the
    // next row of captions starts at 47.
    const int gap = title->height() + 6;   // from a caption's top to its field's
    txtSTitle = splitterlook::field(this, "txtSTitle", QRect(13, 6 + gap, 331, 16));
    const int row2 = txtSTitle->geometry().bottom() + 7;
    splitterlook::label(this, tr("Album"), 7, row2, D);
    txtSAlbum = splitterlook::field(this, "txtSAlbum", QRect(11, row2 + gap, 267, 16));
    splitterlook::label(this, tr("Track No"), 296, row2, D);
    txtSTrack = splitterlook::field(this, "txtSTrack", QRect(302, row2 + gap, 37, 16));
    txtSTrack->setAlignment(Qt::AlignCenter);
    const int row3 = txtSAlbum->geometry().bottom() + 7;
    splitterlook::label(this, tr("Artist"), 8, row3, D);
    txtSArtist = splitterlook::field(this, "txtSArtist", QRect(12, row3 + gap, 160, 16));
    splitterlook::label(this, tr("Genre"), 188, row3, D);
    cboGenre = splitterlook::genreBox(this, QRect(189, row3 + gap - 2, 159, 21));
    const int buttons = cboGenre->geometry().bottom() + 9;
    Image3 = new PictureButton(tr("OK"), this);
    Image3->setGeometry(89, buttons, 74, 22);
    Image2 = new PictureButton(tr("Cancel"), this);
    Image2->setGeometry(206, buttons, 74, 22);
    setFixedSize(356, buttons + 22 + 9);
    connect(Image3, &PictureButton::clicked, this, &frmExportFile::Image3_Click);
    connect(Image2, &PictureButton::clicked, this, &frmExportFile::Image2_Click);
    InitGenre();
}

void frmExportFile::InitGenre()
{
    cboGenre->clear();
    cboGenre->addItems(TagEditorGenres());
    // Adding items to an empty box makes the first one current. Without this step and the next, an
    // untouched box would hand the first genre to G.ExportGenre.
    cboGenre->setCurrentIndex(-1);
    cboGenre->setEditText(QString());
}

void frmExportFile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    splitterlook::paintFormBackground(p, rect());
    // The frames lie outside the fields, so the form has to paint them itself from each field's
    // geometry.
    for (QLineEdit *e : {txtSTitle, txtSAlbum, txtSTrack, txtSArtist}) splitterlook::paintFieldFrame(p, e->geometry());
    splitterlook::paintFieldFrame(p, cboGenre->geometry());
}

void frmExportFile::Image3_Click()
{
    G.ExportTrack = txtSTrack->text();
    G.ExportAlbum = txtSAlbum->text();
    G.ExportArtist = txtSArtist->text();
    G.ExportTitle = txtSTitle->text();
    G.ExportGenre = cboGenre->currentText();
    accept();
}

void frmExportFile::Image2_Click() { reject(); }

void frmExportFile::reject()
{
    G.ExportTrack.clear();
    G.ExportAlbum.clear();
    G.ExportArtist.clear();
    G.ExportTitle.clear();
    G.ExportGenre.clear();
    QDialog::reject();
}
