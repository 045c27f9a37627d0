/*
 * Lays out a fixed-size dialog whose two boxes start from G and, on either button, carry the
 * outcome back to G. The constructor does the layout and the wiring; both click handlers write G
 * before they end the dialog, so a caller that reads G after it closes sees the final values.
 * Measurements are in twips and go through twipsToPixels, in painting as in layout.
 */
#include "net/frmTagInfo.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "platform/Twips.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using platform::twipsToPixels;

namespace {
QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QLabel *whiteLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setStyleSheet("color: white; background: transparent;");
    return l;
}

QLineEdit *textBox(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *t = new QLineEdit(text, parent);
    t->setGeometry(geometry);
    // The QLineEdit selector keeps these rules off child widgets of other types, which would
    // otherwise inherit them.
    t->setStyleSheet("QLineEdit { background: #081c40; color: white; border: 1px solid #4a74b8; border-radius: 3px;"
                     " padding: 1px 4px; selection-background-color: #2f6bc4; }");
    return t;
}
} // namespace

frmTagInfo::frmTagInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmTagInfo");
    setWindowTitle(tr("Album Information"));
    setFixedSize(twipsToPixels(4500), twipsToPixels(2760));
    lblHeading = whiteLabel(this, tr("Enter Album and Artist"), twips(240, 150, 4020, 300));
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);
    lblHeading->setAlignment(Qt::AlignCenter);
    whiteLabel(this, tr("Artist"), twips(240, 570, 4020, 240));
    txtArtist = textBox(this, G.CurrentArtist, twips(240, 810, 4020, 330));
    whiteLabel(this, tr("Album"), twips(240, 1260, 4020, 240));
    txtAlbum = textBox(this, G.CurrentAlbum, twips(240, 1500, 4020, 330));
    cmdSearch = new PictureButton(tr("Search"), this);
    cmdSearch->setGeometry(twips(240, 2040, 1920, 480));
    cmdDone = new PictureButton(tr("Done"), this);
    cmdDone->setGeometry(twips(2340, 2040, 1920, 480));
    connect(cmdSearch, &PictureButton::clicked, this, &frmTagInfo::cmdSearch_Click);
    connect(cmdDone, &PictureButton::clicked, this, &frmTagInfo::cmdDone_Click);
    // Enter walks through the form: from the artist to the album, then to the search. qOverload<>
    // picks the setFocus without arguments, as another takes a focus reason.
    connect(txtArtist, &QLineEdit::returnPressed, txtAlbum, qOverload<>(&QWidget::setFocus));
    connect(txtAlbum, &QLineEdit::returnPressed, this, &frmTagInfo::cmdSearch_Click);
    setTabOrder(txtArtist, txtAlbum);
    txtArtist->setFocus();
}

void frmTagInfo::cmdSearch_Click()
{
    G.CurrentArtist = txtArtist->text();
    G.CurrentAlbum = txtAlbum->text();
    accept();
}

void frmTagInfo::cmdDone_Click()
{
    G.CurrentArtist.clear();
    G.CurrentAlbum.clear();
    reject();
}

void frmTagInfo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ImageList::paintWindowBackground(p, rect());
    p.setPen(QColor(120, 150, 200));
    // The line at 480 runs between the heading, which ends at 150 + 300 = 450, and the Artist
    // label at 570, and spans 240 to 4260 like the boxes.
    p.drawLine(twipsToPixels(240), twipsToPixels(480), width() - twipsToPixels(240), twipsToPixels(480));
}
