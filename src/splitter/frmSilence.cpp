/*
 * Asks for a length in milliseconds and checks it when OK is pressed. The caller reads
 * m_nSilenceLengthInMs after the dialog has closed; -1 there means that there is no length to use.
 */
#include "splitter/frmSilence.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

frmSilence::frmSilence(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Silence length"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(240, 93);
    Label1 = new QLabel(tr("Enter silence length in milliseconds"), this);
    Label1->setGeometry(10, 8, 225, 18);
    TextSilenceLength = new QLineEdit(QStringLiteral("1000"), this);
    TextSilenceLength->setObjectName("TextSilenceLength");
    TextSilenceLength->setGeometry(10, 30, 220, 22);
    // The pattern also matches an empty text and sets no limit on the number of digits, so
    // CommandOK_Click still has to check both.
    TextSilenceLength->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), TextSilenceLength));
    TextSilenceLength->selectAll();
    CommandOK = new QPushButton(tr("OK"), this);
    CommandOK->setGeometry(35, 60, 75, 25);
    CommandOK->setDefault(true);
    CommandCancel = new QPushButton(tr("Cancel"), this);
    CommandCancel->setGeometry(130, 60, 75, 25);
    connect(CommandOK, &QPushButton::clicked, this, &frmSilence::CommandOK_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &frmSilence::CommandCancel_Click);
}

void frmSilence::CommandOK_Click()
{
    bool ok = false;
    // Parsed in 64 bits so that 3000000000 is read correctly and then refused by the range test; a
    // still longer number clears ok.
    const qlonglong v = TextSilenceLength->text().toLongLong(&ok);
    // Empty or beyond 32 bits: nothing usable was typed, as Cancel.
    if (ok && v >= 0 && v <= INT32_MAX) m_nSilenceLengthInMs = int32_t(v);
    accept();
}

void frmSilence::CommandCancel_Click() { reject(); }
