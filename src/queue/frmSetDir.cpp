#include "queue/frmSetDir.h"

std::function<bool()> frmSetDir::isCDWindowShown;
std::function<void(const QString &)> frmSetDir::onOutputTo;

frmSetDir::frmSetDir(QWidget *parent) : QDialog(parent) {}
frmSetDir::~frmSetDir() = default;
bool frmSetDir::setPath(const QString &f) { m_path = f; return true; }
void frmSetDir::cmdOK_Click() {}
void frmSetDir::cmdCancel_Click() {}
void frmSetDir::cmdCreateDir_Click() {}
void frmSetDir::Drive1_Change(int) {}
void frmSetDir::paintEvent(QPaintEvent *) {}
void frmSetDir::openFolder(const QModelIndex &) {}
QString checkFolderName(const QString &a, QString *) { return a; }
QString cleanFolderProposal(const QString &t) { return t; }
