/*
 * Lets the user choose how Ogg files are encoded and hands the choice to the converter port.
 * Moving a slider or clicking a box updates the matching public field at once, but the port learns
 * of it only through ApplyOggOptions, which Ok, Apply and Default call. The two boxes select one
 * of three modes, quality, variable rate or plain nominal rate, and enable the controls that
 * belong to it.
 */
#include "convert/frmOgg.h"
#include "convert/ConverterPort.h"
#include "convert/ConvertLook.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace {
constexpr int kKbps[6] = {112, 128, 160, 192, 256, 320};
// Positions count from 1, so 1 is 112, 2 is 128 and 6 is 320. The range given in bitrateSlider
// must follow the length of the table.
const convertlook::Scale kScale{kKbps, 1};

QSlider *bitrateSlider(QWidget *parent) { return convertlook::slider(parent, 1, 6, 1, 1); }
} // namespace

int frmOgg::kbpsAt(int position) { return kScale.valueAt(position); }
int frmOgg::positionOf(int kbps) { return kScale.positionOf(kbps); }

frmOgg::frmOgg(OutputFormats *formats, QWidget *parent)
    : QDialog(parent, convertlook::fixedDialogFlags()), m_formats(formats) {
    setObjectName(QStringLiteral("frmOgg"));
    setWindowTitle(tr("Ogg Vorbis Option"));
    build();
}

void frmOgg::build() {
    convertlook::apply(this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);

    fraOption = new QGroupBox(tr("Option"), this);
    auto *og = new QVBoxLayout(fraOption);
    lblBitrate = new QLabel(fraOption);
    sldrBitrate = bitrateSlider(fraOption);
    chVbr = new QCheckBox(tr("VBR Enabled"), fraOption);
    chQuality = new QCheckBox(tr("Quality Enabled"), fraOption);
    og->addWidget(lblBitrate);
    og->addWidget(sldrBitrate);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(chVbr);
    boxes->addWidget(chQuality);
    og->addLayout(boxes);
    v->addWidget(fraOption);

    frmVbr = new QGroupBox(tr("VBR"), this);
    auto *vg = new QVBoxLayout(frmVbr);
    lblMinBitrate = new QLabel(frmVbr);
    sldrMinBitrate = bitrateSlider(frmVbr);
    lblMaxBitrate = new QLabel(frmVbr);
    sldrMaxBitrate = bitrateSlider(frmVbr);
    vg->addWidget(lblMinBitrate);
    vg->addWidget(sldrMinBitrate);
    vg->addWidget(lblMaxBitrate);
    vg->addWidget(sldrMaxBitrate);
    v->addWidget(frmVbr);

    frmQuality = new QGroupBox(tr("Quality (Compression)"), this);
    auto *qg = new QVBoxLayout(frmQuality);
    sldrQuality = convertlook::slider(frmQuality, 0, 1000, 100, 100);
    qg->addWidget(sldrQuality);
    v->addWidget(frmQuality);

    auto *buttons = new QHBoxLayout;
    const auto b = convertlook::addDialogButtons(this, buttons, QSize(80, 28));
    cmdOK = b.ok, cmdCancel = b.cancel, cmdApply = b.apply, cmdDefault = b.byDefault;
    v->addLayout(buttons);
    connect(cmdOK, &PictureButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &PictureButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &PictureButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdDefault, &PictureButton::clicked, this, [this] { cmdDefault_Click(); });

    // Turns a slider position into kbit/s and stores it in the field passed by reference, so
    // field, label and tooltip change together.
    auto bitrateMoved = [](QSlider *s, QLabel *l, const QString &caption, int16_t &value) {
        value = int16_t(kbpsAt(s->value()));
        l->setText(caption + QString::number(value) + QStringLiteral(" kbit"));
        s->setToolTip(QString::number(value));
    };
    // The helper is local to build, so each connection keeps its own copy; a reference to it would
    // dangle once build returns.
    connect(sldrBitrate, &QSlider::valueChanged, this, [=, this] {
        bitrateMoved(sldrBitrate, lblBitrate, tr("Current nominal bitrate: "), BitRate);
    });
    connect(sldrMinBitrate, &QSlider::valueChanged, this, [=, this] {
        bitrateMoved(sldrMinBitrate, lblMinBitrate, tr("Current min bitrate: "), MinBitrate);
    });
    connect(sldrMaxBitrate, &QSlider::valueChanged, this, [=, this] {
        bitrateMoved(sldrMaxBitrate, lblMaxBitrate, tr("Current max bitrate: "), MaxBitrate);
    });
    connect(sldrQuality, &QSlider::valueChanged, this, [this](int q) {
        Quality = int16_t(q);
        sldrQuality->setToolTip(QStringLiteral(" ") + QString::number(q / 100.0));
    });
    // The clicked signal comes from the user only. Code that calls setChecked has to call these
    // handlers itself, as setFromValues does.
    connect(chQuality, &QCheckBox::clicked, this, [this] { qualityClicked(); });
    connect(chVbr, &QCheckBox::clicked, this, [this] { vbrClicked(); });
    // Runs after the connections, because the sliders' signals fill the labels, and before the
    // size is fixed, so that the size hint counts their text.
    setFromValues();
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

void frmOgg::setFromValues() {
    BitRate = MinBitrate = MaxBitrate = 128;
    VbrEnabled = 0;
    Quality = 300;
    QualityEnabled = 0;
    const int p = positionOf(128);
    // Set each slider so that its label shows the value even when it did not move.
    for (QSlider *s : {sldrBitrate, sldrMinBitrate, sldrMaxBitrate}) {
        // A slider signals only a real change. With p = 2 it goes to 1 and then to 2, so the last
        // move always fires and leaves 128 in the field; the 112 stored on the way is overwritten.
        s->setValue(p == 1 ? 2 : 1);
        s->setValue(p);
    }
    chVbr->setChecked(false);
    chQuality->setChecked(false);
    // Unticking the boxes in code sends no click, so the enabled states and both flags are brought
    // into line here; this call reaches vbrClicked as well.
    qualityClicked();
    sldrQuality->setValue(Quality);
    // Set by hand for the case where the slider already stood at 300 and sent no signal. 300 is
    // shown as 3.
    sldrQuality->setToolTip(QStringLiteral(" ") + QString::number(Quality / 100.0));
}

// Quality overrides the bit rates: ticking it greys them and the variable rate box, but leaves
// that box's tick and VbrEnabled alone, so unticking it brings the earlier choice back.
void frmOgg::qualityClicked() {
    const bool on = chQuality->isChecked();
    if (on) {
        for (QWidget *w : {static_cast<QWidget *>(chVbr), static_cast<QWidget *>(frmVbr),
                           static_cast<QWidget *>(sldrBitrate), static_cast<QWidget *>(sldrMinBitrate),
                           static_cast<QWidget *>(sldrMaxBitrate), static_cast<QWidget *>(lblBitrate),
                           static_cast<QWidget *>(lblMinBitrate), static_cast<QWidget *>(lblMaxBitrate)})
            w->setEnabled(false);
        frmQuality->setEnabled(true);
        // The slider was disabled in its own right by the other branch, so enabling the group
        // around it is not enough.
        sldrQuality->setEnabled(true);
    } else {
        frmVbr->setEnabled(false);
        sldrQuality->setEnabled(false);
        chVbr->setEnabled(true);
        lblBitrate->setEnabled(true);
        sldrBitrate->setEnabled(true);
        // The variable rate group was just disabled; this enables it again if its box is still
        // ticked, and sets the minimum and maximum controls.
        vbrClicked();
    }
    QualityEnabled = on ? -1 : 0;
}

void frmOgg::vbrClicked() {
    const bool on = chVbr->isChecked();
    if (on) {
        frmVbr->setEnabled(true);
    } else {
        frmQuality->setEnabled(false);
    }
    for (QWidget *w : {static_cast<QWidget *>(sldrMinBitrate), static_cast<QWidget *>(sldrMaxBitrate),
                       static_cast<QWidget *>(lblMinBitrate), static_cast<QWidget *>(lblMaxBitrate)})
        w->setEnabled(on);
    VbrEnabled = on ? -1 : 0;
}

// Sends one of the three modes to the port, then shows the port's own description of the format in
// the setup window. Without a port it does nothing.
void frmOgg::ApplyOggOptions() {
    ConverterPort *c = m_formats->port();
    if (!c) return;
    // Tested first because VbrEnabled can still be -1 while quality is on. In the other two modes
    // a quality of -1 marks it as unused, and the plain nominal rate sends 0 for minimum and
    // maximum.
    if (QualityEnabled == -1)
        c->SetOggFormat(44100, 2, 128, 0, 0, Quality);
    else if (VbrEnabled == -1)
        c->SetOggFormat(44100, 2, BitRate, MinBitrate, MaxBitrate, -1);
    else
        c->SetOggFormat(44100, 2, BitRate, 0, 0, -1);
    m_formats->setupWindow()->txtOGGFormatString->setText(c->formatText(ConverterPort::Text::Ogg));
}

void frmOgg::cmdApply_Click() { ApplyOggOptions(); }

void frmOgg::cmdOK_Click() {
    ApplyOggOptions();
    done(QDialog::Accepted);
}

// Closes without calling the port; the fields and controls keep the values they have.
void frmOgg::cmdCancel_Click() { done(QDialog::Rejected); }

// No recursion arises, since cmdCancel_Click ends the dialog through done and not through reject.
void frmOgg::reject() { cmdCancel_Click(); }

// Takes effect at once and leaves the window open: the port gets 128 kbit/s with no minimum,
// maximum or quality.
void frmOgg::cmdDefault_Click() {
    setFromValues();
    ApplyOggOptions();
}
