/*
 * Builds a fixed-size two-button dialog whose buttons leave their answer in G.flgMakeCDOK (-1 to
 * go on, 0 to stop) and also in the dialog's result code.
 */
#include "cd/frmMakeCDInfo.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QPainter>

using queuelook::twips;

frmMakeCDInfo::frmMakeCDInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmMakeCDInfo");
    setWindowTitle(tr("Make CD"));
    setFixedSize(twips(0, 0, 3540, 1380).size());
    queuelook::apply(this);
    lblInfo = queuelook::label(this, tr("Select files to the conversion queue"), twips(60, 120, 3420, 465));
    lblInfo->setAlignment(Qt::AlignCenter);
    cmdSelectAll = new PictureButton(tr("Done"), this);
    cmdSelectAll->setGeometry(twips(240, 750, 1410, 435));
    Image1 = new PictureButton(tr("Need to do it"), this);
    Image1->setGeometry(twips(1890, 750, 1410, 435));
    connect(cmdSelectAll, &PictureButton::clicked, this, &frmMakeCDInfo::cmdSelectAll_Click);
    connect(Image1, &PictureButton::clicked, this, &frmMakeCDInfo::Image1_Click);
}

void frmMakeCDInfo::cmdSelectAll_Click()
{
    // Stored before done(), so a slot on the dialog's finished signal already sees the answer.
    G.flgMakeCDOK = -1;
    done(QDialog::Accepted);
}

void frmMakeCDInfo::Image1_Click()
{
    G.flgMakeCDOK = 0;
    // It has to be done() here: reject() is overridden to call this method, so calling it would
    // recurse without end.
    done(QDialog::Rejected);
}

void frmMakeCDInfo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
