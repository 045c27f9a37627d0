/*
 * Shows the MP3 encoder's settings in four tabs and writes them back on Apply or OK. The controls
 * and the settings object MP3Lame are kept apart: Load fetches the object and ShowMp3Settings
 * fills the controls from it, while ApplyMp3Options carries the values the other way. The tab open
 * at that moment decides whether the single controls or a preset are written. Tab, preset and ABR
 * value are also kept in G, from where Load and ShowMp3Settings take them up. The object can be
 * missing while no converter port exists, so code that uses it checks for null first.
 */
#include "convert/frmMP3.h"
#include "convert/ConverterPort.h"
#include "convert/ConvertLook.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The sliders hold a position in this table, not a bitrate: 0 is 8 kbit, 9 is 128 and 14 is 320. A
// changed number of entries needs the range in bitrateSlider changed with it.
constexpr int kKbps[15] = {8, 16, 24, 32, 48, 56, 64, 96, 112, 128, 160, 192, 224, 256, 320};
const convertlook::Scale kScale{kKbps, 0};

QString currentBitrate(int kbps) { return QObject::tr("Current bitrate: %1 kbit").arg(kbps); }

QSlider *bitrateSlider(QWidget *parent) { return convertlook::slider(parent, 0, 14, 2, 1); }

// An up-down with its value shown in a label beside it.
QSpinBox *upDown(int lo, int hi, QWidget *parent) {
    auto *u = new QSpinBox(parent);
    u->setRange(lo, hi);
    u->setFixedWidth(20);   // only its arrows show: the value stands in the label beside it
    return u;
}

QLabel *valueLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setFixedWidth(40);
    l->setAlignment(Qt::AlignCenter);
    // The fixed colours would otherwise stay the same on a disabled label, so the disabled look
    // has its own rule; codingMethodChosen relies on it to show which value counts.
    l->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border: 1px solid rgb(70,100,150); }"
                                    "QLabel:disabled { background: rgb(170,180,200); color: rgb(90,90,90); }"));
    return l;
}

} // namespace

int frmMP3::kbpsAt(int position) { return kScale.valueAt(position); }
// Callers take a result below 0 to mean that the rate is not in the table, as with 80, and then
// leave the slider where it is.
int frmMP3::positionOf(int kbps) { return kScale.positionOf(kbps); }

// The formats object is used without a null check from Load on, so it must be there; its port may
// be null.
frmMP3::frmMP3(OutputFormats *formats, QWidget *parent)
    : QDialog(parent, convertlook::fixedDialogFlags()), m_formats(formats) {
    setObjectName(QStringLiteral("frmMP3"));
    setWindowTitle(tr("MP3 Encoder Options"));
    build();
}

// Creates the controls first and connects them last, so filling the lists and setting ranges sets
// off no reaction while labels are still missing. What the reactions would have shown at the start
// is therefore set by hand at the end.
void frmMP3::build() {
    convertlook::apply(this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    // The order of the tabs is part of the stored settings: G.LameTab keeps the index, and Load
    // and ApplyMp3Options test for 3 as the preset tab. A tab put in between would shift those
    // meanings.
    TabMP3 = new QTabWidget(this);
    TabMP3->setUsesScrollButtons(false);
    v->addWidget(TabMP3);

    // 0 "General"
    auto *general = new QWidget;
    auto *gg = new QGridLayout(general);
    auto *fraFreq = new QGroupBox(tr("Sampling Frequency"), general);
    cmbFrequency = new QComboBox(fraFreq);
    const std::pair<const char *, int> rates[] = {{"  8 000 Hz", 8000},  {"11 025 Hz", 11025}, {"12 000 Hz ", 12000},
                                                  {"16 000 Hz", 16000},  {"22 050 Hz", 22050}, {"24 000 Hz", 24000},
                                                  {"32 000 Hz", 32000},  {"44 100 Hz", 44100}, {"48 000 Hz", 48000}};
    // Each entry carries its rate in Hz as item data, which is what gets stored and looked up, so
    // the padded texts can change freely.
    for (const auto &[text, hz] : rates) cmbFrequency->addItem(QString::fromLatin1(text), hz);
    (new QVBoxLayout(fraFreq))->addWidget(cmbFrequency);
    auto *fraCh = new QGroupBox(tr("Channels Mode"), general);
    cmbChMode = new QComboBox(fraCh);
    // The position in this list is the channel mode that is stored, except that the first entry
    // sets one channel instead. Reordering the entries would change what saved settings mean.
    cmbChMode->addItems({"Mono", "Stereo", "Joint Stereo", "Forced Joint Stereo", "Dual Channels"});
    (new QVBoxLayout(fraCh))->addWidget(cmbChMode);
    fraBitrate = new QGroupBox(tr("Bit Rate"), general);
    auto *bg = new QGridLayout(fraBitrate);
    sldrBitrate = bitrateSlider(fraBitrate);
    bg->addWidget(sldrBitrate, 0, 0, 1, 2);
    bg->addWidget(new QLabel(tr("Poor"), fraBitrate), 1, 0, Qt::AlignLeft);
    bg->addWidget(new QLabel(tr("Good"), fraBitrate), 1, 1, Qt::AlignRight);
    auto *fraQuality = new QGroupBox(tr("Encoder Quality"), general);
    auto *qg = new QGridLayout(fraQuality);
    sldrQuality = convertlook::slider(fraQuality, 0, 9, 1, 1);
    qg->addWidget(sldrQuality, 0, 0, 1, 2);
    qg->addWidget(new QLabel(tr("Better"), fraQuality), 1, 0, Qt::AlignLeft);
    qg->addWidget(new QLabel(tr("Faster"), fraQuality), 1, 1, Qt::AlignRight);
    gg->addWidget(fraFreq, 0, 0);
    gg->addWidget(fraCh, 0, 1);
    gg->addWidget(fraBitrate, 1, 0, 1, 2);
    gg->addWidget(fraQuality, 2, 0, 1, 2);
    gg->setRowStretch(3, 1);
    TabMP3->addTab(general, tr("General"));

    // 1 "VBR"
    auto *vbr = new QWidget;
    auto *vg = new QGridLayout(vbr);
    cmbVBRCodingMethod = new QComboBox(vbr);
    // The entries stand one above the stored method: "None" at 0 is -1 and "ABR" at 5 is 4.
    // codingMethodChosen also tests for 0 and 5 by number.
    cmbVBRCodingMethod->addItems({"None", "Default", "Old", "New", "MTRH", "ABR"});
    lblVbrQualityCaption = new QLabel(tr("VBR Quality:"), vbr);
    udVbrQuality = upDown(0, 8, vbr);
    lblVbrQuality = valueLabel(vbr);
    lblAbrCaption = new QLabel(tr("Target bitrate for ABR:"), vbr);
    udAbrBitrate = upDown(0, 320, vbr);
    lblTargetBitRate = valueLabel(vbr);
    vg->addWidget(new QLabel(tr("Coding Method:"), vbr), 0, 0);
    vg->addWidget(cmbVBRCodingMethod, 0, 1, 1, 2);
    vg->addWidget(lblVbrQualityCaption, 1, 0);
    vg->addWidget(lblVbrQuality, 1, 1);
    vg->addWidget(udVbrQuality, 1, 2, Qt::AlignLeft);
    vg->addWidget(lblAbrCaption, 2, 0);
    vg->addWidget(lblTargetBitRate, 2, 1);
    vg->addWidget(udAbrBitrate, 2, 2, Qt::AlignLeft);
    fraMaxVbr = new QGroupBox(tr("Maximum VBR Bit Rate"), vbr);
    auto *mg = new QVBoxLayout(fraMaxVbr);
    lblVbrBitrate = new QLabel(tr("Variable Bit Rate"), fraMaxVbr);
    sldrVbrBitrate = bitrateSlider(fraMaxVbr);
    mg->addWidget(lblVbrBitrate);
    mg->addWidget(sldrVbrBitrate);
    fraAdvanced = new QGroupBox(tr("Advanced"), vbr);
    auto *ad = new QVBoxLayout(fraAdvanced);
    chWriteVBRHeader = new QCheckBox(tr("Write VBR Header"), fraAdvanced);
    chStrictlyEnforceMinBitrate = new QCheckBox(tr("Strictly enforce minimum bitrate"), fraAdvanced);
    ad->addWidget(chWriteVBRHeader);
    ad->addWidget(chStrictlyEnforceMinBitrate);
    vg->addWidget(fraMaxVbr, 3, 0, 1, 4);
    vg->addWidget(fraAdvanced, 4, 0, 1, 4);
    vg->setColumnStretch(3, 1);
    vg->setRowStretch(5, 1);
    TabMP3->addTab(vbr, tr("VBR"));

    // 2 "Expert"
    auto *expert = new QWidget;
    auto *eg = new QGridLayout(expert);
    chErrorProtection = new QCheckBox(tr("Include CRC - Checksums"), expert);
    chStrictlyISOCompliance = new QCheckBox(tr("Comply as much as possible to ISO MPEG spec"), expert);
    chBlockType = new QCheckBox(tr("Allow block types to differ between channels"), expert);
    chShortBlocks = new QCheckBox(tr("Short blocks"), expert);
    chBitReservoir = new QCheckBox(tr("Bit reservoir"), expert);
    cmbATHControl = new QComboBox(expert);
    // For this list and the emphasis list below, the index itself is the stored value, so the
    // order must stay.
    cmbATHControl->addItems({"default", "only", "disabled", "only for short blocks"});
    cmbEmphasis = new QComboBox(expert);
    cmbEmphasis->addItems({"default", "0/15 microseconds", "citt j.17"});
    // Counts the grid rows as they are filled: the boxes take 0 to 4, the two lists 5 and 6, and
    // the stretch goes to row 7 below them.
    int row = 0;
    for (QCheckBox *c : {chErrorProtection, chStrictlyISOCompliance, chBlockType, chShortBlocks, chBitReservoir})
        eg->addWidget(c, row++, 0, 1, 2);
    eg->addWidget(new QLabel(tr("ATH Control:"), expert), row, 0);
    eg->addWidget(cmbATHControl, row++, 1);
    eg->addWidget(new QLabel(tr("De-emphasis :"), expert), row, 0);
    eg->addWidget(cmbEmphasis, row++, 1);
    eg->setColumnStretch(2, 1);
    eg->setRowStretch(row, 1);
    TabMP3->addTab(expert, tr("Expert"));

    // 3 "Preset": three columns of four, four and three
    auto *preset = new QWidget;
    auto *pg = new QGridLayout(preset);
    // The empty first caption keeps the index equal to the preset number, which starts at 1.
    const char *captions[12] = {"", "Phone", "SW", "AM", "FM", "Voice", "Radio", "Tape", "Hi Fi", "CD", "Studio", "R3 Mix"};
    for (int n = 1; n <= 11; ++n) {
        opPreset[n] = new QRadioButton(QString::fromLatin1(captions[n]), preset);
        opPreset[n]->setObjectName(QStringLiteral("opPreset%1").arg(n));
        // Fills column by column: preset 5 goes to row 0 of column 1, preset 11 to row 2 of column
        // 2.
        pg->addWidget(opPreset[n], (n - 1) % 4, (n - 1) / 4);
        // The clicked signal comes from the user's click and not from setChecked, so code that
        // checks a button must set Preset itself. The choice reaches the encoder settings only on
        // Apply or OK.
        connect(opPreset[n], &QRadioButton::clicked, this, [this, n] { Preset = n; });
    }
    opPreset[1]->setChecked(true);
    pg->setRowStretch(4, 1);
    TabMP3->addTab(preset, tr("Preset"));

    auto *buttons = new QHBoxLayout;
    const auto b = convertlook::addDialogButtons(this, buttons, QSize(84, 28));
    cmdOK = b.ok, cmdCancel = b.cancel, cmdApply = b.apply, cmdDefault = b.byDefault;
    v->addLayout(buttons);
    connect(cmdOK, &PictureButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &PictureButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &PictureButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdDefault, &PictureButton::clicked, this, [this] { cmdDefault_Click(); });

    // Reactions of the controls
    connect(sldrQuality, &QSlider::valueChanged, this, [this](int q) {
        // Also reached when ShowMp3Settings moves the slider, and before a settings object has
        // been found, hence the check.
        if (MP3Lame) MP3Lame->EncoderQuality = q;   // at once, without Apply
    });
    connect(sldrBitrate, &QSlider::valueChanged, this, [this](int p) {
        fraBitrate->setTitle(currentBitrate(kbpsAt(p)));
        sldrBitrate->setToolTip(QString::number(kbpsAt(p)));
    });
    connect(sldrVbrBitrate, &QSlider::valueChanged, this, [this](int p) {
        lblVbrBitrate->setText(currentBitrate(kbpsAt(p)));
        sldrVbrBitrate->setToolTip(QString::number(kbpsAt(p)));
    });
    connect(udVbrQuality, &QSpinBox::valueChanged, this, [this](int q) { lblVbrQuality->setText(QString::number(q)); });
    connect(udAbrBitrate, &QSpinBox::valueChanged, this, [this](int k) { lblTargetBitRate->setText(QString::number(k)); });
    // A spin box still at its first value has sent no signal, so both labels would start empty
    // without these two lines.
    lblVbrQuality->setText(QString::number(udVbrQuality->value()));
    lblTargetBitRate->setText(QString::number(udAbrBitrate->value()));
    connect(cmbVBRCodingMethod, &QComboBox::currentIndexChanged, this, [this](int i) { codingMethodChosen(i); });
    // The list got its first entry before the connection was made, so the enabled state is set
    // once directly.
    codingMethodChosen(cmbVBRCodingMethod->currentIndex());
    // Measured after everything is in the layout; the width is at least 440 and the height is what
    // the contents ask for.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

// Enables just the controls that the chosen method uses: none of them for "None", the target
// bitrate for ABR and the quality for the other methods. The maximum bitrate and the advanced
// boxes go with every method but "None". An index of -1, a list without a choice, counts as
// "None". Values of disabled controls are kept and still written by ApplyMp3Options.
void frmMP3::codingMethodChosen(int index) {
    const bool none = index <= 0;
    const bool abr = index == 5;
    fraMaxVbr->setEnabled(!none);
    sldrVbrBitrate->setEnabled(!none);
    lblVbrBitrate->setEnabled(!none);
    fraAdvanced->setEnabled(!none);
    chWriteVBRHeader->setEnabled(!none);
    chStrictlyEnforceMinBitrate->setEnabled(!none);
    for (QWidget *w : {static_cast<QWidget *>(udAbrBitrate), static_cast<QWidget *>(lblTargetBitRate),
                       static_cast<QWidget *>(lblAbrCaption)})
        w->setEnabled(!none && abr);
    for (QWidget *w : {static_cast<QWidget *>(udVbrQuality), static_cast<QWidget *>(lblVbrQuality),
                       static_cast<QWidget *>(lblVbrQualityCaption)})
        w->setEnabled(!none && !abr);
}

void frmMP3::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restored window, and must not
    // load. After the first load the controls keep their state when the dialog is shown again.
    if (!m_loaded && !e->spontaneous()) Load();
}

void frmMP3::Load() {
    m_loaded = true;
    // Without a port the pointer stays null and the controls keep their starting values;
    // ApplyMp3Options tries again.
    if (!MP3Lame && m_formats->port()) MP3Lame = m_formats->port()->MP3Settings();
    // A stored tab outside the four opens the first one.
    TabMP3->setCurrentIndex(G.LameTab >= 0 && G.LameTab <= 3 ? int(G.LameTab) : 0);
    Preset = G.LamePreset;
    // The number is checked before it indexes the buttons. With the preset tab stored, the preset
    // is laid over the settings before they are shown, so the other tabs display its values.
    if (TabMP3->currentIndex() == 3 && Preset >= 1 && Preset <= 11) {
        opPreset[Preset]->setChecked(true);
        if (MP3Lame) MP3Lame->SetPreset(Preset);
    }
    ShowMp3Settings();
}

// Fills the controls from the settings object, changing nothing when there is none. A value
// outside a list's range leaves that list as it stands.
void frmMP3::ShowMp3Settings() {
    if (!MP3Lame) return;
    const MP3EncoderSettings &s = *MP3Lame;
    int f = cmbFrequency->findData(s.EncoderSampleRate);
    // A rate that is not listed falls to the last entry, 48000 Hz.
    cmbFrequency->setCurrentIndex(f >= 0 ? f : cmbFrequency->count() - 1);
    sldrQuality->setValue(s.EncoderQuality);
    if (int p = positionOf(s.EncoderBitrate); p >= 0) sldrBitrate->setValue(p);
    // Set after the slider, whose own reaction writes the table's rate here. This way a rate
    // outside the table still shows its real number, and the text is right even when the slider
    // did not move and sent no signal.
    fraBitrate->setTitle(currentBitrate(s.EncoderBitrate));
    if (int p = positionOf(s.EncoderMaxBitrate); p >= 0) sldrVbrBitrate->setValue(p);
    lblVbrBitrate->setText(currentBitrate(s.EncoderMaxBitrate));
    udVbrQuality->setValue(s.EncoderVBRQuality);
    // Shifts the method to its place in the list: -1 selects "None", 4 selects "ABR".
    if (s.VBRMethod >= -1 && s.VBRMethod <= 4) cmbVBRCodingMethod->setCurrentIndex(s.VBRMethod + 1);
    // The ABR display value stored with the settings; 0 means it was never set, and the
    // object's own target then shows (an ABR target of 0 cannot be encoded).
    udAbrBitrate->setValue(G.LameAbrValue > 0 ? int(G.LameAbrValue) : s.ABRBitrate);
    lblTargetBitRate->setText(QString::number(udAbrBitrate->value()));
    // One channel shows as "Mono" whatever channel mode is stored beside it.
    if (s.EncoderChannels == 1)
        cmbChMode->setCurrentIndex(0);
    else if (s.EncoderChannelMode >= 0 && s.EncoderChannelMode <= 4)
        cmbChMode->setCurrentIndex(s.EncoderChannelMode);
    chWriteVBRHeader->setChecked(s.WriteVBRHeader);
    chStrictlyEnforceMinBitrate->setChecked(s.EnforceMinBitrate);
    if (s.ATHControl >= 0 && s.ATHControl <= 3) cmbATHControl->setCurrentIndex(s.ATHControl);
    if (s.Emphasis >= 0 && s.Emphasis <= 2) cmbEmphasis->setCurrentIndex(s.Emphasis);
    chErrorProtection->setChecked(s.ErrorProtection);
    chBlockType->setChecked(s.BlockType);
    chBitReservoir->setChecked(s.BitReservoir);
    chShortBlocks->setChecked(s.ShortBlocks);
    chStrictlyISOCompliance->setChecked(s.StrictISOCompliance);
}

// Stores the dialog's state in G first, which works without a settings object, and then writes the
// encoder settings according to the open tab.
void frmMP3::ApplyMp3Options() {
    const int tab = TabMP3->currentIndex();
    G.LameTab = tab;
    G.LamePreset = Preset;
    G.LameAbrValue = udAbrBitrate->value();
    if (!MP3Lame && m_formats->port()) MP3Lame = m_formats->port()->MP3Settings();
    if (MP3Lame) {
        MP3EncoderSettings &s = *MP3Lame;
        s.EncoderQuality = sldrQuality->value();
        // The first three tabs are written together, whichever of them is open. On the preset tab
        // their controls are passed over, as the preset supplies the values and the controls are
        // refreshed from the result.
        if (tab >= 0 && tab <= 2) {
            s.EncoderSampleRate = cmbFrequency->currentData().toInt();
            s.VBRMethod = cmbVBRCodingMethod->currentIndex() - 1;
            // A result of 0 is no bitrate, so the stored one is kept.
            if (int k = kbpsAt(sldrBitrate->value()); k > 0) s.EncoderBitrate = k;
            if (int k = kbpsAt(sldrVbrBitrate->value()); k > 0) s.EncoderMaxBitrate = k;
            s.ATHControl = cmbATHControl->currentIndex();
            if (cmbChMode->currentIndex() == 0) {
                s.EncoderChannels = 1;   // the channel mode stays as it was
            } else {
                s.EncoderChannels = 2;
                s.EncoderChannelMode = cmbChMode->currentIndex();
            }
            s.Emphasis = cmbEmphasis->currentIndex();
            s.WriteVBRHeader = chWriteVBRHeader->isChecked();
            s.EnforceMinBitrate = chStrictlyEnforceMinBitrate->isChecked();
            s.ErrorProtection = chErrorProtection->isChecked();
            s.BlockType = chBlockType->isChecked();
            s.BitReservoir = chBitReservoir->isChecked();
            s.ShortBlocks = chShortBlocks->isChecked();
            s.StrictISOCompliance = chStrictlyISOCompliance->isChecked();
            s.ABRBitrate = udAbrBitrate->value();
            s.EncoderVBRQuality = udVbrQuality->value();
        } else if (tab == 3) {
            s.SetPreset(Preset);
            ShowMp3Settings();
        }
        // Set by cmdDefault_Click. It comes after the tab's own values so that the preset has the
        // last word on any tab, and it is cleared here so that the next Apply takes the controls
        // again. Without a settings object it stays set until an Apply finds one.
        if (flgPresetPending == 1) {
            s.SetPreset(Preset);
            ShowMp3Settings();
            flgPresetPending = 0;
        }
    }
    // The text is asked for last, when the settings already hold the new values.
    if (ConverterPort *c = m_formats->port())
        m_formats->setupWindow()->txtMP3FormatString->setText(c->formatText(ConverterPort::Text::MP3));
}

// Runs after ApplyMp3Options on OK, so the copy takes the values just written; Apply by itself
// does not make it.
void frmMP3::UpdateFormat() {
    if (MP3Lame) copyMp3Settings(*MP3Lame);
}

void frmMP3::cmdApply_Click() { ApplyMp3Options(); }

void frmMP3::cmdOK_Click() {
    ApplyMp3Options();
    UpdateFormat();
    done(QDialog::Accepted);
}

void frmMP3::cmdCancel_Click() { done(QDialog::Rejected); }

// Escape and the window's close button arrive here in a QDialog, so they end like Cancel.
// cmdCancel_Click has to call done and not reject, or the two would call each other without end.
void frmMP3::reject() { cmdCancel_Click(); }

// Chooses preset 9, "CD", and applies it at once. The controls are first refreshed from the
// settings, so on the first three tabs Apply writes those values back before the pending flag lays
// the preset over them.
void frmMP3::cmdDefault_Click() {
    opPreset[9]->setChecked(true);
    Preset = 9;
    ShowMp3Settings();
    // Must be set before the call below, which would otherwise leave the preset out on every tab
    // but the last.
    flgPresetPending = 1;
    ApplyMp3Options();
}
