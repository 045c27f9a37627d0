/*
 * Lets the user pick a sample rate, a channel count and a sample width, and hands the picks back
 * as plain numbers. The constructor fills three combo boxes and stores the real value as item data
 * beside the shown text; the getters read that data back. OK and Cancel just end the dialog
 * through accept and reject, so the caller has to check the result and do the conversion itself.
 */
#include "waveeditor/WaveFormatDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WaveFormatDialog::WaveFormatDialog(int rate, int channels, int bits, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("WaveFormatDialog"));
    setWindowTitle(tr("Convert Format"));
    auto *v = new QVBoxLayout(this);
    auto *note = new QLabel(tr("The sound is converted to the format chosen here."), this);
    note->setWordWrap(true);
    v->addWidget(note);
    auto *form = new QFormLayout;
    cboRate = new QComboBox(this);
    cboRate->setObjectName(QStringLiteral("cboRate"));
    for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000})
        cboRate->addItem(QStringLiteral("%1 Hz").arg(r), r);
    // A rate outside the list, say 37800, gets its own entry at the end. Without it findData would
    // give -1, nothing would be selected and rate() would return 0.
    if (cboRate->findData(rate) < 0)
        cboRate->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    cboRate->setCurrentIndex(cboRate->findData(rate));
    cboChannels = new QComboBox(this);
    cboChannels->setObjectName(QStringLiteral("cboChannels"));
    cboChannels->addItem(tr("Mono"), 1);
    cboChannels->addItem(tr("Stereo"), 2);
    // Channel counts other than 1 preselect Stereo, as the list ends at two.
    cboChannels->setCurrentIndex(channels == 1 ? 0 : 1);
    cboBits = new QComboBox(this);
    cboBits->setObjectName(QStringLiteral("cboBits"));
    cboBits->addItem(tr("8 bits"), 8);
    cboBits->addItem(tr("16 bits"), 16);
    // Likewise a width other than 8, such as 24, preselects 16 bits.
    cboBits->setCurrentIndex(bits == 8 ? 0 : 1);
    form->addRow(tr("Sample rate"), cboRate);
    form->addRow(tr("Channels"), cboChannels);
    form->addRow(tr("Bits per sample"), cboBits);
    v->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    v->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int WaveFormatDialog::rate() const { return cboRate->currentData().toInt(); }
int WaveFormatDialog::channels() const { return cboChannels->currentData().toInt(); }
int WaveFormatDialog::bits() const { return cboBits->currentData().toInt(); }
