/*
 * Carries one wave format between a list and the shared ED values: showEvent selects the entry
 * matching the stored rate, channels and bits, and cmdOK_Click copies the chosen entry's three
 * values back.
 */
#include "editor/frmWAVSetup.h"
#include "convert/ConvertLook.h"
#include "editor/EditorLook.h"
#include "editor/EditorValues.h"
#include "editor/EncoderFormatItems.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

using namespace editorformats;

frmWAVSetup::frmWAVSetup(QWidget *parent) : QDialog(parent, convertlook::fixedDialogFlags())
{
    setObjectName(QStringLiteral("frmWAVSetup"));
    setWindowTitle(tr("WAV Encoding"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(tr("Settings"), this);
    auto *v = new QVBoxLayout(frame);
    v->addWidget(new QLabel(tr("Frequency / Channels / Bits"), frame));
    ComboInputFormats = new QComboBox(frame);
    ComboInputFormats->setObjectName(QStringLiteral("ComboInputFormats"));
    v->addWidget(ComboInputFormats);
    outer->addWidget(frame);
    std::tie(cmdOK, cmdCancel) = editorlook::addOkCancel(this, outer);
    convertlook::apply(this);
    setFixedWidth(330);
    connect(cmdOK, &QPushButton::clicked, this, &frmWAVSetup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmWAVSetup::cmdCancel_Click);
}

void frmWAVSetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A stored channel count other than 2 is looked up as 1, so 0 finds a mono entry.
    const int format = findEntry(ComboInputFormats, ED.EdWAVSampleRate, ED.EdWAVChannels == 2 ? 2 : 1, ED.EdWAVBits);
    // An empty list has no entry 0 to fall back on, so it gets -1, which selects nothing.
    ComboInputFormats->setCurrentIndex(format >= 0 ? format : (ComboInputFormats->count() > 0 ? 0 : -1));
}

void frmWAVSetup::cmdOK_Click()
{
    const Entry f = entryAt(ComboInputFormats, ComboInputFormats->currentIndex());
    // A negative index leaves the stored format as it was; the dialog closes as accepted either
    // way.
    if (f.index >= 0) {
        ED.EdWAVSampleRate = f.rate;
        ED.EdWAVChannels = f.channels;
        ED.EdWAVBits = f.bits;
    }
    done(Accepted);
}

void frmWAVSetup::cmdCancel_Click() { done(Rejected); }
