#include "queue/frmGuide.h"

frmGuide::frmGuide(ConversionQueue *queue, WizardHooks hooks, QWidget *parent)
    : QDialog(parent), m_queue(queue), m_hooks(std::move(hooks)) {}
frmGuide::~frmGuide() = default;
void frmGuide::Update() {}
void frmGuide::Stop() {}
void frmGuide::Next() {}
void frmGuide::DoIt() {}
void frmGuide::Back() {}
void frmGuide::OutputToClick(int) {}
void frmGuide::paintEvent(QPaintEvent *) {}
bool frmGuide::eventFilter(QObject *o, QEvent *e) { return QDialog::eventFilter(o, e); }
void frmGuide::drawOutputChoices() {}
