/*
 * Lets the user pick one drive from a list handed in by the caller. The list position is the only
 * link between the combo box, G.CDDriveIndex and the onApply callback, so the order of the names
 * must match the caller's.
 */
#include "cd/frmCDDrive.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QComboBox>
#include <QPainter>

using queuelook::twips;

frmCDDrive::frmCDDrive(const QStringList &drives, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_drives(drives)
{
    setObjectName("frmCDDrive");
    setWindowTitle(tr("Select Drive for Burning"));
    setFixedSize(twips(0, 0, 5175, 1695).size());
    queuelook::apply(this);
    Label1 = queuelook::label(this, tr("Select Drive"), twips(240, 180, 3000, 255), true);
    cboCDDrive = new QComboBox(this);
    cboCDDrive->setGeometry(twips(240, 480, 4680, 345));
    cmdOK = new PictureButton(tr("OK"), this);
    cmdOK->setGeometry(twips(3750, 1005, 1170, 435));
    connect(cmdOK, &PictureButton::clicked, this, &frmCDDrive::cmdOK_Click);
    cmdOK->makeDefault();
    Form_Load();
}

void frmCDDrive::Form_Load()
{
    cboCDDrive->clear();
    cboCDDrive->addItems(m_drives);
    // An index outside the list, such as 2 with two drives, selects nothing instead of a wrong
    // drive.
    cboCDDrive->setCurrentIndex(G.CDDriveIndex >= 0 && G.CDDriveIndex < m_drives.size() ? G.CDDriveIndex : -1);
}

void frmCDDrive::cmdOK_Click()
{
    const int index = cboCDDrive->currentIndex();
    if (index >= 0) {
        // The shared index is stored before the callback runs, so onApply already sees the new
        // value in G.
        G.CDDriveIndex = int16_t(index);
        if (onApply)
            onApply(index);
    }
    done(QDialog::Accepted);
}

void frmCDDrive::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
