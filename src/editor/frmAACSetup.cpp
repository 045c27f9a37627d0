/*
 * Builds the AAC option window and moves its settings between the widgets and ED. Showing the
 * window refills the quality list and lets Update write the stored values into the editable boxes;
 * cmdOK_Click reads them back through GetNewParameters, while cancelling closes without storing
 * the boxes. A box whose text does not read as a number leaves its setting as it was, and the
 * window still closes.
 */
#include "editor/frmAACSetup.h"
#include "convert/ConvertLook.h"
#include "editor/EditorLook.h"
#include "editor/EditorValues.h"
#include "editor/EncoderFormatItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

using namespace editorformats;

frmAACSetup::frmAACSetup(QWidget *parent) : QDialog(parent, convertlook::fixedDialogFlags())
{
    setObjectName(QStringLiteral("frmAACSetup"));
    setWindowTitle(tr("AAC / M4A / MP4 Encoding"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(tr("AAC / MP4 / M4A Encoding"), this);
    auto *g = new QGridLayout(frame);
    auto combo = [frame](const char *name, const QStringList &items) {
        auto *c = new QComboBox(frame);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->addItems(items);
        return c;
    };
    g->addWidget(new QLabel(tr("Quality"), frame), 0, 0);
    cboAAC = combo("cboAAC", {});
    g->addWidget(cboAAC, 0, 1);
    auto *note = new QLabel(tr("Encodes using variable bit rate - default value of 100 gives around 128Kbps"), frame);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: rgb(190,190,190);"));
    g->addWidget(note, 0, 2, 2, 1);
    g->addWidget(new QLabel(tr("Frequency"), frame), 1, 0);
    cboAACFreq = combo("cboAACFreq", {"16000", "22000", "24000", "32000", "44100", "48000"});
    g->addWidget(cboAACFreq, 1, 1);
    g->addWidget(new QLabel(tr("Average Bitrate"), frame), 2, 0);
    cboAACBitRate = combo("cboAACBitRate", {"16000", "24000", "32000", "48000", "56000", "64000", "96000", "112000",
                                            "128000", "160000", "192000", "224000", "252000"});
    g->addWidget(cboAACBitRate, 2, 1);
    auto *photo = new QGroupBox(tr("M4A / MP4"), frame);
    chkPhoto = new QCheckBox(tr("Add album photo if available."), photo);
    chkPhoto->setObjectName(QStringLiteral("chkPhoto"));
    chkPhoto->setChecked(true);
    (new QVBoxLayout(photo))->addWidget(chkPhoto);
    g->addWidget(photo, 3, 0, 1, 3);
    g->setColumnStretch(2, 1);
    outer->addWidget(frame);
    std::tie(cmdOK, cmdCancel) = editorlook::addOkCancel(this, outer);
    convertlook::apply(this);
    setFixedWidth(440);
    connect(cmdOK, &QPushButton::clicked, this, &frmAACSetup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAACSetup::cmdCancel_Click);
}

void frmAACSetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // clear drops the items left by an earlier showing, which would otherwise be doubled, and has
    // to come before Update, which fills in the text.
    cboAAC->clear();
    cboAAC->addItems({"50", "100", "200", "300", "400", "500"});
    Update();
    ED.EdAACChannels = 2;
}

void frmAACSetup::Update()
{
    // Only 1 ticks the box; any other stored value shows it clear and becomes 0 on OK.
    chkPhoto->setChecked(ED.EdAACAddPhoto == 1);
    cboAAC->setCurrentText(QString::number(ED.EdAACQuality));
    ED.EdAACChannels = 2;
    cboAACFreq->setCurrentText(QString::number(ED.EdAACSampleRate));
    // Widened to 64 bits before the multiplication, because a large stored rate times 1000 could
    // overflow int32_t; 128 shows as 128000.
    cboAACBitRate->setCurrentText(QString::number(qint64(ED.EdAACBitRate) * 1000));
}

void frmAACSetup::GetNewParameters()
{
    ED.EdAACAddPhoto = chkPhoto->isChecked() ? 1 : 0;
    readWholeNumber(cboAAC->currentText(), ED.EdAACQuality);
    readWholeNumber(cboAACFreq->currentText(), ED.EdAACSampleRate);
    // The divisor takes bit/s back to kbit/s with rounding: 128000 is stored as 128, and a typed
    // 127600 also as 128, which the next Update shows as 128000.
    readWholeNumber(cboAACBitRate->currentText(), ED.EdAACBitRate, 1000);
}

void frmAACSetup::cmdOK_Click()
{
    GetNewParameters();
    done(Accepted);
}

void frmAACSetup::cmdCancel_Click() { done(Rejected); }
