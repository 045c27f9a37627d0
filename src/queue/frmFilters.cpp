/*
 * Edits the program-wide file type filter and the CD choice through tick boxes. The CD flag is
 * written to G as soon as its box is clicked, while the type ticks reach G only through Done.
 * Leaving by reject therefore has to restore the flag but can simply drop the ticks.
 */
#include "queue/frmFilters.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "queue/frmSelectFiles.h"
#include "widgets/PictureButton.h"
#include <QCheckBox>
#include <QPainter>

using queuelook::twips;

frmFilters::frmFilters(QWidget *parent) : QDialog(parent), m_fromCDBefore(G.flgFromCD)
{
    setObjectName(QStringLiteral("frmFilters"));
    setWindowTitle(QStringLiteral("Conversion file types"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 7980, 1905).size());
    for (int i = 0; i < 27; ++i) {
        auto *c = new QCheckBox(frmSelectFiles::typeCaption(i), this);
        queuelook::styleCheckBox(c);
        // Nine boxes go in a row: box 10 is column 1 of row 1, so it sits at 990, 420 twips.
        c->setGeometry(twips(120 + (i % 9) * 870, 90 + (i / 9) * 330, 860, 300));
        c->setChecked(G.FileTypeFilter[i] != 0);
        chkFilter[i] = c;
    }
    Check1 = new QCheckBox(QStringLiteral("Convert from CD"), this);
    queuelook::styleCheckBox(Check1);
    Check1->setGeometry(twips(120, 1200, 2600, 330));
    Command1 = new PictureButton(QStringLiteral("Done"), this);
    Command1->setGeometry(twips(4800, 1170, 1400, 420));
    Command2 = new PictureButton(QStringLiteral("Cancel"), this);
    Command2->setGeometry(twips(6360, 1170, 1400, 420));
    connect(Check1, &QCheckBox::clicked, this, &frmFilters::Check1_Click);
    connect(Command1, &PictureButton::clicked, this, &frmFilters::Command1_Click);
    connect(Command2, &PictureButton::clicked, this, &frmFilters::Command2_Click);
    // The box starts unticked, so the flag is cleared to match; the old value was already copied
    // in the initialiser list.
    G.flgFromCD = 0;
}

void frmFilters::Check1_Click()
{
    const bool fromCD = Check1->isChecked();
    for (QCheckBox *c : chkFilter)
        c->setEnabled(!fromCD);
    G.flgFromCD = fromCD ? 1 : 0;
}

void frmFilters::Command1_Click()
{
    // Disabled boxes are read too, so the type ticks are stored even when CD is chosen.
    for (int i = 0; i < 27; ++i)
        G.FileTypeFilter[i] = chkFilter[i]->isChecked() ? 1 : 0;
    accept();
}

void frmFilters::Command2_Click() { reject(); }

void frmFilters::reject()
{
    // Cancel (and the close box) undo the "Convert from CD" choice as well.
    G.flgFromCD = m_fromCDBefore;
    QDialog::reject();
}

void frmFilters::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
