/*
 * Edits the WMA save settings held in ED, with lists of rates and qualities that depend on the
 * chosen format. A showing runs Update, which copies ED into the boxes and fills the lists through
 * the recorder function. A format the user picks goes to CheckFreq, which either reloads the bit
 * rates or, outside mode 1, loads the qualities, stores the boxes into ED and runs Update again.
 * flgUpdating makes the format handlers return while Update is at work, and LastFormatIndex
 * remembers the entry to go back to when a pick is refused.
 */
#include "editor/frmWMASetup.h"
#include "convert/ConvertLook.h"
#include "editor/EditorLook.h"
#include "editor/EditorValues.h"
#include "editor/EncoderFormatItems.h"
#include "platform/Dialogs.h"
#include "recorder/SoundRecorder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

using namespace editorformats;

frmWMASetup::frmWMASetup(std::function<SoundRecorder *()> recorder, QWidget *parent)
    : QDialog(parent, convertlook::fixedDialogFlags()), m_recorder(std::move(recorder))
{
    setObjectName(QStringLiteral("frmWMASetup"));
    setWindowTitle(tr("WMA Encoding"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(tr("WMA Encoding"), this);
    auto *v = new QVBoxLayout(frame);
    auto combo = [](QWidget *parent, const char *name, bool editable) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        return c;
    };
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(tr("Encoding Mode"), frame));
    cboWMAMode = combo(frame, "cboWMAMode", false);
    modeRow->addWidget(cboWMAMode, 1);
    v->addLayout(modeRow);
    auto *fraFormat = new QGroupBox(tr("Frequency / Channels / Bits"), frame);
    cboWMAInputFormats = combo(fraFormat, "cboWMAInputFormats", false);
    (new QVBoxLayout(fraFormat))->addWidget(cboWMAInputFormats);
    v->addWidget(fraFormat);
    auto *rates = new QHBoxLayout;
    auto *fraCBR = new QGroupBox(tr("Constant Bit Rate"), frame);
    auto *gc = new QHBoxLayout(fraCBR);
    gc->addWidget(new QLabel(tr("Bit Rate"), fraCBR));
    cboWmaBits = combo(fraCBR, "cboWmaBits", true);
    gc->addWidget(cboWmaBits, 1);
    rates->addWidget(fraCBR);
    auto *fraVBR = new QGroupBox(tr("VBR Quality"), frame);
    auto *gv = new QHBoxLayout(fraVBR);
    gv->addWidget(new QLabel(tr("Quality"), fraVBR));
    cboVBRQuality = combo(fraVBR, "cboVBRQuality", true);
    gv->addWidget(cboVBRQuality, 1);
    rates->addWidget(fraVBR);
    v->addLayout(rates);
    outer->addWidget(frame);
    std::tie(cmdOK, cmdCancel) = editorlook::addOkCancel(this, outer);
    convertlook::apply(this);
    setFixedWidth(440);

    // activated comes from a user's pick alone, so the setCurrentIndex calls in Update and
    // CheckFreq do not run these handlers.
    connect(cboWMAInputFormats, qOverload<int>(&QComboBox::activated), this, &frmWMASetup::cboWMAInputFormats_Click);
    connect(cboWMAMode, qOverload<int>(&QComboBox::activated), this, &frmWMASetup::cboWMAMode_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmWMASetup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmWMASetup::cmdCancel_Click);
}

void frmWMASetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    flgUpdating = 1;
    Update();
}

int frmWMASetup::formatIndex() const { return entryAt(cboWMAInputFormats, cboWMAInputFormats->currentIndex()).index; }

// Lists the recorder's bit rates for one format. The recorder is asked for anew at each call and
// may be absent; without it, or with a negative format, the list is left empty.
void frmWMASetup::fillBitRates(int format)
{
    cboWmaBits->clear();
    SoundRecorder *rec = m_recorder ? m_recorder() : nullptr;
    if (!rec || format < 0)
        return;
    const int n = rec->WMABitrateCount(0, format);
    for (int i = 0; i < n; ++i)
        cboWmaBits->addItem(QString::number(rec->WMABitrate(0, format, i)));
}

// Lists the qualities above 0 and skips the others, so a position in the box can differ from the
// recorder's own index.
void frmWMASetup::fillQualities(int format, int count)
{
    SoundRecorder *rec = m_recorder ? m_recorder() : nullptr;
    cboVBRQuality->clear();
    for (int i = 0; rec && i < count; ++i) {
        const int q = rec->WMAQuality(0, format, i);
        if (q > 0)
            cboVBRQuality->addItem(QString::number(q));
    }
}

void frmWMASetup::Update()
{
    // A stored mode outside the list, such as 3 in a list of 3, shows no mode at all.
    cboWMAMode->setCurrentIndex(ED.EdWMAMode >= 0 && ED.EdWMAMode < cboWMAMode->count() ? ED.EdWMAMode : -1);
    int pos = findEntry(cboWMAInputFormats, ED.EdWMASampleRate, ED.EdWMAChannels == 2 ? 2 : 1, ED.EdWMABits);
    if (pos < 0) {
        // A stored format the list lacks: the first one WMA can take.
        for (int i = 0; i < cboWMAInputFormats->count() && pos < 0; ++i)
            if (!entryAt(cboWMAInputFormats, i).placeholder)
                pos = i;
    }
    cboWMAInputFormats->setCurrentIndex(pos);
    LastFormatIndex = int16_t(pos);
    const int format = formatIndex();
    fillBitRates(format);
    // On an editable box this sets the text even when no entry matches, so the stored rate
    // survives the refill above.
    cboWmaBits->setCurrentText(QString::number(ED.EdWMABitRate));
    SoundRecorder *rec = m_recorder ? m_recorder() : nullptr;
    const int q = rec && format >= 0 ? rec->WMAQualityCount(0, format) : 0;
    if (q > 0)
        fillQualities(format, q);
    cboVBRQuality->setCurrentText(QString::number(ED.EdWMAVBRQuality));
    flgUpdating = 0;
}

void frmWMASetup::cboWMAInputFormats_Click()
{
    if (flgUpdating)
        return;
    // Placeholder entries can be clicked but not kept: the box jumps back to the last position
    // Update set.
    if (entryAt(cboWMAInputFormats, cboWMAInputFormats->currentIndex()).placeholder) {
        cboWMAInputFormats->setCurrentIndex(LastFormatIndex);
        return;
    }
    if (cboWMAInputFormats->currentIndex() == LastFormatIndex)
        return;
    CheckFreq();
}

void frmWMASetup::CheckFreq()
{
    if (flgUpdating)
        return;
    // The stored mode decides, which cboWMAMode_Click keeps in step with the box. Mode 1 needs
    // just the new format's bit rates; the format itself reaches ED with OK.
    if (ED.EdWMAMode == 1) {
        GetBitRates();
        return;
    }
    SoundRecorder *rec = m_recorder ? m_recorder() : nullptr;
    const int format = formatIndex();
    const int q = rec && format >= 0 ? rec->WMAQualityCount(0, format) : 0;
    if (q != 0) {
        // The order matters: GetQualities selects the new format's first quality, GetNewParams
        // stores it with the format, and Update then shows both from ED. Update before
        // GetNewParams would put the old format back.
        GetQualities();
        GetNewParams();
        Update();
        return;
    }
    platform::messageBox(this, QMessageBox::NoIcon, QStringLiteral("Wavelorn"),
                         tr("This frequency not available in VBR mode"));
    cboWMAInputFormats->setCurrentIndex(LastFormatIndex);
}

void frmWMASetup::GetBitRates()
{
    fillBitRates(formatIndex());
    if (cboWmaBits->count() > 0)
        cboWmaBits->setCurrentIndex(0);
}

// Without qualities for the format, the list and its text stay as they were.
void frmWMASetup::GetQualities()
{
    SoundRecorder *rec = m_recorder ? m_recorder() : nullptr;
    const int format = formatIndex();
    const int q = rec && format >= 0 ? rec->WMAQualityCount(0, format) : 0;
    if (q <= 0)
        return;
    fillQualities(format, q);
    if (cboVBRQuality->count() > 0)
        cboVBRQuality->setCurrentIndex(0);
}

void frmWMASetup::GetNewParams()
{
    if (cboWMAMode->currentIndex() >= 0)
        ED.EdWMAMode = cboWMAMode->currentIndex();
    const Entry f = entryAt(cboWMAInputFormats, cboWMAInputFormats->currentIndex());
    // A missing or placeholder entry leaves the stored format alone.
    if (f.index >= 0 && !f.placeholder) {
        ED.EdWMASampleRate = f.rate;
        ED.EdWMAChannels = f.channels;
        ED.EdWMABits = f.bits;
    }
    // Text is read, not the list position, because both boxes accept typed numbers.
    readWholeNumber(cboWmaBits->currentText(), ED.EdWMABitRate);
    readWholeNumber(cboVBRQuality->currentText(), ED.EdWMAVBRQuality);
}

void frmWMASetup::cboWMAMode_Click()
{
    if (cboWMAMode->currentIndex() >= 0)
        ED.EdWMAMode = cboWMAMode->currentIndex();
}

void frmWMASetup::cmdOK_Click()
{
    GetNewParams();
    done(Accepted);
}

void frmWMASetup::cmdCancel_Click() { done(Rejected); }
