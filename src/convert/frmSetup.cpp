#include "convert/frmSetup.h"
#include <QEvent>
frmSetup::frmSetup(OutputFormats *formats, QWidget *parent) : QDialog(parent), m_formats(formats) {}
void frmSetup::FillFromValues() {}
void frmSetup::cmdQuit_Click() { hide(); }
void frmSetup::cmdACM_Click() {}
void frmSetup::cmdMP3_Click() {}
void frmSetup::cmdOGG_Click() {}
void frmSetup::cmdFolder_Click() {}
bool frmSetup::event(QEvent *e) { return QDialog::event(e); }
void frmSetup::paintEvent(QPaintEvent *e) { QDialog::paintEvent(e); }
void frmSetup::reject() {}
void frmSetup::build() {}
