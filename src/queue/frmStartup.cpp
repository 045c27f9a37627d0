#include "queue/frmStartup.h"

frmStartup::frmStartup(QWidget *parent) : QDialog(parent) {}
void frmStartup::cmdYes_Click() {}
void frmStartup::cmdLater_Click() {}
void frmStartup::paintEvent(QPaintEvent *) {}
