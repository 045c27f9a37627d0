#include "cd/frmSplit.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

using queuelook::twips;

frmSplit::frmSplit(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplit"));
    setWindowTitle(QStringLiteral("Extra Information in Track Titles"));
    setFixedSize(twips(0, 0, 4680, 3090).size());
    queuelook::applyGrey(this);

    Label1 = new QLabel(tr("Extra Information in Track Titles"), this);
    Label1->setGeometry(twips(45, 135, 4575, 360));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setPointSize(12);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setStyleSheet(QStringLiteral("color: #000080;"));

    Frame1 = new QGroupBox(this);
    // Wider than the original frame (and still centred): the desktop's font is wider than
    // the one it was drawn for, and the first caption would be cut off.
    Frame1->setGeometry(twips(240, 555, 4200, 1980));
    const QString captions[] = {tr("Remove first part and use as Artist"), tr("Remove first part"),
                                tr("Take no action")};
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(captions[i], Frame1);
        o->setGeometry(twips(180, 300 + i * 540, 3900, 360));
        optAction[size_t(i)] = o;
    }
    optAction[0]->setChecked(true);

    cmdOK = new PictureButton(tr("OK"), this);
    cmdOK->setGeometry(twips(1665, 2670, 1590, 345));
    connect(cmdOK, &PictureButton::clicked, this, &frmSplit::cmdOK_Click);
}

void frmSplit::cmdOK_Click()
{
    G.TitleSplitChoice = optAction[0]->isChecked() ? 1 : optAction[1]->isChecked() ? 2 : 3;
    accept();
}

void frmSplit::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    // A window without a caption still shows where it ends.
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawLine(1, 1, width() - 2, 1);
    p.drawLine(1, 1, 1, height() - 2);
}
