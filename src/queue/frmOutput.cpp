/*
 * Shows the current output format and lets the user change it through hooks, holding no format of
 * its own. The change hook does the choosing, and the caption hook is then asked again so the
 * label follows the result. Done and Cancel differ only in the result code they return.
 */
#include "queue/frmOutput.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QPainter>

using queuelook::twips;

// The hooks are taken by value and moved in, so the dialog holds its own copies of the callables.
frmOutput::frmOutput(WizardHooks hooks, QWidget *parent) : QDialog(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmOutput"));
    setWindowTitle(QStringLiteral("Output Format"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 5445, 2280).size());
    Label1 = queuelook::label(this,
        QStringLiteral("All files in the conversion queue will be converted to the selected output format"),
        twips(120, 90, 5200, 480));
    lblConversionFormat = queuelook::label(this, QString(), twips(120, 660, 3900, 600), true);
    lblConversionFormat->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnChangeFormat = new PictureButton(QStringLiteral("Change"), this);
    btnChangeFormat->setToolTip(QStringLiteral(" Change output format "));
    btnChangeFormat->setGeometry(twips(4140, 750, 1180, 420));
    cmdDone = new PictureButton(QStringLiteral("Done"), this);
    cmdDone->setGeometry(twips(2400, 1500, 1400, 420));
    cmdCancel = new PictureButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(twips(3920, 1500, 1400, 420));
    connect(btnChangeFormat, &PictureButton::clicked, this, &frmOutput::btnChangeFormat_Click);
    // Neither undoes a format chosen through the menu.
    connect(cmdDone, &PictureButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &PictureButton::clicked, this, &QDialog::reject);
    // This comes after the label is created, because showFormat writes to it.
    showFormat();
}

void frmOutput::showFormat()
{
    // Calling an empty std::function throws, so without this hook the label keeps its text.
    if (m_hooks.conversionFormatCaption)
        lblConversionFormat->setText(m_hooks.conversionFormatCaption());
}

void frmOutput::btnChangeFormat_Click()
{
    if (m_hooks.changeFormat)
        m_hooks.changeFormat(this);
    // The caption is read again even if nothing was chosen; it then shows the same text.
    showFormat();
}

void frmOutput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
