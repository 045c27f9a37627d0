/*
 * Lets the user choose the format, rate, channels and bits for saving, and keeps the choice in the
 * globals G.ExportType, G.ExportRate, G.ExportChannels and G.ExportBits. The constructor shows the
 * values in force, OK writes them back, and leaving by Cancel changes none of them but marks
 * G.flgExportCancel. The window saves no sound itself; that is left to the caller.
 */
#include "splitter/frmExport.h"
#include "core/Globals.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {
const char *BlueTitle = "QGroupBox { color: #0000c0; font-weight: bold; }";
const char *DarkBlueTitle = "QGroupBox { color: #000080; }";
} // namespace

// completeFile changes the title only; the choices and the globals are the same for both uses.
frmExport::frmExport(QWidget *parent, bool completeFile) : QDialog(parent)
{
    setWindowTitle(completeFile ? tr("Save Complete File") : tr("Save stored splits"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(394, 306);
    auto group = [](QWidget *parent, const QString &title, QRect r, const char *style) {
        auto *g = new QGroupBox(title, parent);
        g->setGeometry(r);
        g->setStyleSheet(style);
        return g;
    };
    // Radio buttons with the same parent exclude each other, so the group box passed here decides
    // which options form one choice.
    auto option = [](QWidget *parent, const QString &text, int x, int y) {
        auto *o = new QRadioButton(text, parent);
        o->setGeometry(x, y, 220, 18);
        return o;
    };
    Frame4 = group(this, tr("Output format"), QRect(10, 9, 377, 104), BlueTitle);
    OptionMp3 = option(Frame4, tr("MP3"), 117, 24);
    OptionWav = option(Frame4, tr("Uncompressed Wave - WAV"), 117, 47);
    OptionWMA = option(Frame4, tr("Windows Media Audio - WMA"), 117, 70);
    FrameResampleSettings = group(this, tr("Resample Settings"), QRect(11, 119, 377, 133), BlueTitle);
    Frame1 = group(FrameResampleSettings, tr("Frequencies"), QRect(10, 20, 112, 101), DarkBlueTitle);
    Frame2 = group(FrameResampleSettings, tr("Channels"), QRect(132, 20, 112, 101), DarkBlueTitle);
    Frame3 = group(FrameResampleSettings, tr("Bits per sample"), QRect(254, 20, 115, 101), DarkBlueTitle);
    Option48000 = option(Frame1, "48000", 8, 20);
    Option44100 = option(Frame1, "44100", 8, 37);
    Option22050 = option(Frame1, "22050", 8, 54);
    Option11025 = option(Frame1, "11025", 8, 71);
    OptionStereo = option(Frame2, tr("Stereo"), 8, 20);
    OptionMono = option(Frame2, tr("Mono"), 8, 37);
    Option16bits = option(Frame3, tr("16 bits"), 8, 20);
    Option8bits = option(Frame3, tr("8 bits"), 8, 37);
    // option() makes buttons 220 wide, too much for frames of 112. At 80 they end at 8 + 80 = 88,
    // inside the frame.
    for (QRadioButton *o : {Option48000, Option44100, Option22050, Option11025, OptionStereo, OptionMono, Option16bits,
                            Option8bits})
        o->setFixedWidth(80);
    CommandOK = new QPushButton(tr("OK"), this);
    CommandOK->setGeometry(71, 267, 117, 32);
    CommandOK->setDefault(true);
    Cancel = new QPushButton(tr("Cancel"), this);
    Cancel->setGeometry(203, 267, 117, 31);
    connect(CommandOK, &QPushButton::clicked, this, &frmExport::CommandOK_Click);
    connect(Cancel, &QPushButton::clicked, this, &frmExport::Cancel_Click);

    // The design's choices, then the values in force.
    Option44100->setChecked(true);
    OptionStereo->setChecked(true);
    Option16bits->setChecked(true);
    OptionMp3->setChecked(true);
    switch (G.ExportRate) {
    case 44100: Option44100->setChecked(true); break;
    case 48000: Option48000->setChecked(true); break;
    case 22050: Option22050->setChecked(true); break;
    case 11025: Option11025->setChecked(true); break;
    }
    if (G.ExportChannels == 2) OptionStereo->setChecked(true);
    if (G.ExportChannels == 1) OptionMono->setChecked(true);
    if (G.ExportBits == 16) Option16bits->setChecked(true);
    if (G.ExportBits == 8) Option8bits->setChecked(true);
    // The text must match exactly; any other value leaves MP3 checked.
    if (G.ExportType == "MP3") OptionMp3->setChecked(true);
    if (G.ExportType == "WAV") OptionWav->setChecked(true);
    if (G.ExportType == "WMA") OptionWMA->setChecked(true);
}

// One button is checked in each group, so one line of each set takes effect. G.flgExportCancel is
// not touched here: a caller that reads it must clear it before showing the window.
void frmExport::CommandOK_Click()
{
    if (Option44100->isChecked()) G.ExportRate = 44100;
    if (Option48000->isChecked()) G.ExportRate = 48000;
    if (Option22050->isChecked()) G.ExportRate = 22050;
    if (Option11025->isChecked()) G.ExportRate = 11025;
    if (OptionStereo->isChecked()) G.ExportChannels = 2;
    if (OptionMono->isChecked()) G.ExportChannels = 1;
    if (Option16bits->isChecked()) G.ExportBits = 16;
    if (Option8bits->isChecked()) G.ExportBits = 8;
    if (OptionMp3->isChecked()) G.ExportType = "MP3";
    if (OptionWav->isChecked()) G.ExportType = "WAV";
    if (OptionWMA->isChecked()) G.ExportType = "WMA";
    accept();
}

// Calls the override below, so the button and the Escape key, which QDialog also sends to
// reject(), take the same path.
void frmExport::Cancel_Click() { reject(); }

void frmExport::reject()
{
    // Set before the base call, which ends the dialog, so the mark is there when the caller goes
    // on.
    G.flgExportCancel = -1;
    QDialog::reject();
}
