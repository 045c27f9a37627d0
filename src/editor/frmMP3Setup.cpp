/*
 * Lets the user choose how MP3 files are encoded: by one of four presets or at a constant bit rate
 * with a sample format. The constructor builds the controls, and showEvent fills them from the
 * settings in ED each time the dialog appears. While it is open, the handlers change the controls
 * alone. OK copies the choices back to ED, where the next MP3 save reads them, and Cancel leaves
 * ED as it was.
 */
#include "editor/frmMP3Setup.h"
#include "convert/ConvertLook.h"
#include "editor/EditorLook.h"
#include "editor/EditorValues.h"
#include "editor/EncoderFormatItems.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <tuple>

using namespace editorformats;

frmMP3Setup::frmMP3Setup(QWidget *parent) : QDialog(parent, convertlook::fixedDialogFlags())
{
    setObjectName(QStringLiteral("frmMP3Setup"));
    setWindowTitle(tr("MP3 Encoding"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(tr("MP3 Encoding"), this);
    outer->addWidget(frame);
    auto *v = new QVBoxLayout(frame);

    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(tr("Encoding Mode"), frame));
    cboMP3Mode = new QComboBox(frame);
    cboMP3Mode->setObjectName(QStringLiteral("cboMP3Mode"));
    cboMP3Mode->setMinimumWidth(210);
    modeRow->addWidget(cboMP3Mode);
    modeRow->addStretch(1);
    v->addLayout(modeRow);
    lblMode = new QLabel(frame);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    lblMode->setAlignment(Qt::AlignRight);
    v->addWidget(lblMode);

    fraPresets = new QGroupBox(tr("Presets"), frame);
    auto *pv = new QVBoxLayout(fraPresets);
    auto *opts = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    const char *names[] = {"Medium", "Standard", "High", "Extreme"};
    // The position i ties together the name, the button, the text in PresetInfo and the value of
    // EdMP3Preset, so the order must be the same in all four.
    for (int i = 0; i < 4; ++i) {
        optPresets[size_t(i)] = new QRadioButton(tr(names[i]), fraPresets);
        optPresets[size_t(i)]->setObjectName(QStringLiteral("optPresets%1").arg(i));
        group->addButton(optPresets[size_t(i)], i);
        opts->addWidget(optPresets[size_t(i)]);
        // clicked comes from the user and not from setChecked, so showEvent has to call PresetInfo
        // itself.
        connect(optPresets[size_t(i)], &QRadioButton::clicked, this, [this, i] { PresetInfo(i); });
    }
    // Standard stays chosen at the first showing if the stored preset is outside 0 to 3.
    optPresets[1]->setChecked(true);
    pv->addLayout(opts);
    lblPreset = new QLabel(fraPresets);
    lblPreset->setObjectName(QStringLiteral("lblPreset"));
    lblPreset->setWordWrap(true);
    lblPreset->setAlignment(Qt::AlignCenter);
    lblPreset->setMinimumHeight(64);
    lblPreset->setStyleSheet(QStringLiteral("color: rgb(190,190,190);"));
    pv->addWidget(lblPreset);
    v->addWidget(fraPresets);

    fraCBR = new QGroupBox(tr("CBR Settings"), frame);
    auto *g = new QGridLayout(fraCBR);
    g->addWidget(new QLabel(tr("Frequency Khz"), fraCBR), 0, 0);
    ComboInputFormats = new QComboBox(fraCBR);
    ComboInputFormats->setObjectName(QStringLiteral("ComboInputFormats"));
    g->addWidget(ComboInputFormats, 0, 1);
    g->addWidget(new QLabel(tr("Bit Rate"), fraCBR), 1, 0);
    ComboOutputCBR = new QComboBox(fraCBR);
    ComboOutputCBR->setObjectName(QStringLiteral("ComboOutputCBR"));
    // Bits per second, written just as QString::number gives them, since showEvent finds the
    // stored rate by its text: 128000 matches "128000", and 128 would match nothing.
    for (const char *rate : {"64000", "96000", "112000", "128000", "160000", "192000", "224000", "256000", "320000"})
        ComboOutputCBR->addItem(QLatin1String(rate));
    ComboOutputCBR->setCurrentIndex(-1);   // a stored rate not in the list selects none
    g->addWidget(ComboOutputCBR, 1, 1);
    v->addWidget(fraCBR);

    std::tie(cmdOK, cmdCancel) = editorlook::addOkCancel(this, outer);
    convertlook::apply(this);
    setFixedWidth(520);

    // activated is sent for a choice by the user, not for setCurrentIndex, so showEvent calls
    // EnableDisable after it has set the mode.
    connect(cboMP3Mode, qOverload<int>(&QComboBox::activated), this, [this](int) { EnableDisable(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmMP3Setup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMP3Setup::cmdCancel_Click);
}

// Loads the controls from ED at each showing. A stored format or bit rate that is not in its list
// leaves that box as it was.
void frmMP3Setup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Emptied first, or a second showing would list the two modes twice.
    cboMP3Mode->clear();
    cboMP3Mode->addItems({tr("Use Presets"), tr("CBR (Constant Bit Rate)")});
    // A channel count other than 2 is looked up as mono.
    const int format = findEntry(ComboInputFormats, ED.EdMP3SampleRate, ED.EdMP3Channels == 2 ? 2 : 1, ED.EdMP3Bits);
    if (format >= 0)
        ComboInputFormats->setCurrentIndex(format);
    // The index is the stored mode: 0 for presets, 1 for constant bit rate. Another value, such as
    // 2, selects nothing, and cmdOK_Click then leaves EdMP3Mode alone.
    cboMP3Mode->setCurrentIndex(ED.EdMP3Mode >= 0 && ED.EdMP3Mode < cboMP3Mode->count() ? ED.EdMP3Mode : -1);
    const int rate = ComboOutputCBR->findText(QString::number(ED.EdMP3BitRate));
    if (rate >= 0)
        ComboOutputCBR->setCurrentIndex(rate);
    if (ED.EdMP3Preset >= 0 && ED.EdMP3Preset < 4)
        optPresets[size_t(ED.EdMP3Preset)]->setChecked(true);
    PresetInfo(ED.EdMP3Preset);
    EnableDisable();
}

void frmMP3Setup::PresetInfo(int index)
{
    static const char *const texts[] = {
        "This VBR preset should provide near transparency to most people on most music. The resulting bitrate "
        "should be in the 150-180kbps range, according to music complexity.",
        "This VBR preset should generally be transparent to most people on most music and is already quite high "
        "in quality. The resulting bitrate should be in the 170-210kbps range, according to music complexity.",
        "This VBR preset will provide slightly higher quality than the standard mode .The resulting bitrate should "
        "be in the 200-240kbps range, according to music complexity.",
        "This CBR preset (320 kbps) will usually be overkill for most people and most situations, but if you must "
        "have the absolute highest quality with no regard to file size, this is the way to go. This preset is the "
        "highest preset quality available.",
    };
    // An index outside the four texts leaves the label unchanged, so showEvent can pass the stored
    // preset unchecked.
    if (index >= 0 && index < 4)
        lblPreset->setText(tr(texts[index]));
}

// The preset buttons work in mode 0 alone; with no mode chosen the index is -1 and they are
// disabled too. Their check mark stays, so the preset is still there when the mode goes back.
void frmMP3Setup::EnableDisable()
{
    const bool presets = cboMP3Mode->currentIndex() == 0;
    for (QRadioButton *o : optPresets)
        o->setEnabled(presets);
    lblMode->setText(tr("Setting is > ") + cboMP3Mode->currentText());
}

void frmMP3Setup::cmdOK_Click()
{
    // With no mode chosen the index is -1, which must not reach ED; the stored mode is kept.
    if (cboMP3Mode->currentIndex() >= 0)
        ED.EdMP3Mode = int16_t(cboMP3Mode->currentIndex());
    // The button group allows one checked button, so the first one found is the choice. It is
    // stored in constant bit rate mode as well.
    for (int i = 0; i < 4; ++i)
        if (optPresets[size_t(i)]->isChecked()) {
            ED.EdMP3Preset = int16_t(i);
            break;
        }
    const Entry f = entryAt(ComboInputFormats, ComboInputFormats->currentIndex());
    // Rate, channels and bits belong to one entry and are taken together, or not at all if no
    // entry is chosen.
    if (f.index >= 0) {
        ED.EdMP3SampleRate = f.rate;
        ED.EdMP3Channels = f.channels;
        ED.EdMP3Bits = f.bits;
    }
    readWholeNumber(ComboOutputCBR->currentText(), ED.EdMP3BitRate);
    done(Accepted);
}

void frmMP3Setup::cmdCancel_Click()
{
    // ED has not been written to, and the next showEvent loads the stored mode and preset again.
    done(Rejected);
}
