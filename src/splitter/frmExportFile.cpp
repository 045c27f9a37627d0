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
    setFixedSize(356, 154);
    splitterlook::label(this, tr("Title"), 6, 8, splitterlook::DarkBlue);
    txtSTitle = splitterlook::field(this, "txtSTitle", QRect(13, 27, 331, 16));
    splitterlook::label(this, tr("Album"), 7, 45, splitterlook::DarkBlue);
    txtSAlbum = splitterlook::field(this, "txtSAlbum", QRect(11, 64, 267, 16));
    splitterlook::label(this, tr("Track No"), 296, 45, splitterlook::DarkBlue);
    txtSTrack = splitterlook::field(this, "txtSTrack", QRect(302, 64, 37, 16));
    txtSTrack->setAlignment(Qt::AlignCenter);
    splitterlook::label(this, tr("Artist"), 8, 82, splitterlook::DarkBlue);
    txtSArtist = splitterlook::field(this, "txtSArtist", QRect(12, 101, 160, 16));
    splitterlook::label(this, tr("Genre"), 188, 81, splitterlook::DarkBlue);
    cboGenre = splitterlook::genreBox(this, QRect(189, 96, 159, 21));
    Image3 = new PictureButton(tr("OK"), this);
    Image3->setGeometry(89, 123, 74, 22);
    Image2 = new PictureButton(tr("Cancel"), this);
    Image2->setGeometry(206, 123, 74, 22);
    connect(Image3, &PictureButton::clicked, this, &frmExportFile::Image3_Click);
    connect(Image2, &PictureButton::clicked, this, &frmExportFile::Image2_Click);
    InitGenre();
}

void frmExportFile::InitGenre()
{
    cboGenre->clear();
    cboGenre->addItems(TagEditorGenres());
    cboGenre->setCurrentIndex(-1);
    cboGenre->setEditText(QString());
}

void frmExportFile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    splitterlook::paintFormBackground(p, rect());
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
