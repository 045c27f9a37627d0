/*
 * Builds the conversion settings window and moves its settings between the controls and G. The
 * controls work in two ways: format lists, frequency and channel buttons, WMA profile and position
 * sliders write to G, OutputFormats or the ConverterPort from their own signals, while the rest
 * wait for cmdQuit_Click. FillFromValues is the reverse of cmdQuit_Click and runs when the window
 * is shown and after a window opened from here closes. Load sets most of the direct controls with
 * their signals blocked, then has OutputFormats refresh once. The converter port may be null, so
 * it is tested before each use.
 */
#include "convert/frmSetup.h"
#include "convert/ConverterPort.h"
#include "convert/ConvertLook.h"
#include "convert/FormatTable.h"
#include "convert/OutputFormats.h"
#include "convert/frmMP3.h"
#include "convert/frmOgg.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/frmSetDir.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Indexed by the frequency button and by G.FreqIndex, so the order must match freqTexts in build()
// and the table in frequencyFromIndex: index 6 is 44100 here and the button "44.1" there.
constexpr int kRates[8] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

// A format's description: read-only, wrapped onto a second line where it is too long
// for its field, so the whole text always shows.
QLabel *formatText(QWidget *parent, int minWidth = 150) {
    auto *t = new QLabel(parent);
    t->setWordWrap(true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse);
    t->setMinimumWidth(minWidth);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    t->setStyleSheet(QStringLiteral("QLabel { background: rgb(20,48,96); color: rgb(235,240,250);"
                                    " border: 1px solid rgb(70,100,150); border-radius: 2px; padding: 1px 3px; }"));
    return t;
}

// A short list of numbers that shows three whole rows.
QListWidget *numberList(const QStringList &items, QWidget *parent) {
    auto *l = new QListWidget(parent);
    l->addItems(items);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The style has to be applied before the rows are measured, as it decides the font, the row
    // height and the frame width.
    l->ensurePolished();
    // The items must already be in the list, since an empty list has no row to measure. With rows
    // of 17 pixels and a frame of 1 the height is 3 * 17 + 2 * 1 = 53.
    l->setFixedSize(58, 3 * l->sizeHintForRow(0) + 2 * l->frameWidth());
    return l;
}

// Compares the whole text, so 10 does not find 100. A value of 97 is not among the even numbers of
// lstNormValue: the result is false and the list stays as it was.
bool selectNumber(QListWidget *l, int value) {
    const auto found = l->findItems(QString::number(value), Qt::MatchExactly);
    if (found.isEmpty()) return false;   // a number the list lacks keeps the old selection
    l->setCurrentItem(found.first());
    l->scrollToItem(found.first(), QAbstractItemView::PositionAtCenter);
    return true;
}

// The selected number of a list; false when nothing is selected.
bool selectedNumber(const QListWidget *l, int &out) {
    const QListWidgetItem *it = l->currentItem();
    // The current item is only the one with the focus and can be deselected, so both conditions
    // are tested.
    if (!it || !it->isSelected()) return false;
    bool ok = false;
    const int v = it->text().trimmed().toInt(&ok);
    // out is written on success only. cmdQuit_Click passes fields of G directly and relies on this
    // to keep their old values.
    if (ok) out = v;
    return ok;
}

// A typed number rounded to whole (halves to even); false when it is no number or
// does not fit.
bool wholeNumber(const QString &text, double scale, double lo, double hi, long &out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    // With a scale of 1000, "128500" gives 128.5 and so 128, while "129500" gives 129.5 and so
    // 130.
    const double r = std::nearbyint(v / scale);
    // The range is tested on the rounded value and before the cast, because casting a double that
    // does not fit into long is undefined. The limits passed in must themselves fit a 32-bit long.
    if (r < lo || r > hi) return false;
    out = long(r);
    return true;
}

// Falls back to the platform's own answer as long as G.AppPath is empty.
QString appFolder() { return G.AppPath.isEmpty() ? platform::appPath() : G.AppPath; }

} // namespace

// The window keeps the formats pointer and uses it without a null test, so it must be valid and
// outlive the window.
frmSetup::frmSetup(OutputFormats *formats, QWidget *parent)
    : QDialog(parent, convertlook::fixedDialogFlags()), m_formats(formats) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(tr("Setup"));
    build();
}

// Creates the controls and connects their signals. Starting values are set before the matching
// connect, so building the window sends nothing to G, OutputFormats or the converter.
void frmSetup::build() {
    convertlook::apply(this);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    // ---- "Other Formats"
    auto *other = new QGroupBox(tr("Other Formats"), this);
    auto *og = new QGridLayout(other);
    og->setVerticalSpacing(3);
    // Radio buttons exclude each other within one parent, so frequency and channels need a group
    // box each; otherwise choosing a channel would clear the frequency.
    auto *freqBox = new QGroupBox(tr("Frequency (kHz)"), other);
    auto *fg = new QGridLayout(freqBox);
    // In kHz, as the frame's caption says.
    const char *freqTexts[8] = {"8", "11.025", "16", "22.05", "24", "32", "44.1", "48"};
    for (int i = 0; i < 8; ++i) {
        opFreq[i] = new QRadioButton(QString::fromLatin1(freqTexts[i]), freqBox);
        opFreq[i]->setObjectName(QStringLiteral("opFreq%1").arg(i));
        // Fills column by column, four to a column: index 5 (32 kHz) lands in row 1 of the second
        // column.
        fg->addWidget(opFreq[i], i % 4, i / 4);
        // A change raises toggled on two buttons, the one going off and the one going on. Only the
        // latter counts.
        connect(opFreq[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) frequencyChosen(i); });
    }
    auto *chBox = new QGroupBox(tr("nChannels"), other);
    auto *cg = new QVBoxLayout(chBox);
    // The array index is also the channel count stored in G.Channels. Slot 0 stays null, so loops
    // over the array start at 1.
    opChannels[1] = new QRadioButton(tr("Mono"), chBox);
    opChannels[2] = new QRadioButton(tr("Stereo"), chBox);
    for (int i = 1; i <= 2; ++i) {
        opChannels[i]->setObjectName(QStringLiteral("opChannels%1").arg(i));
        cg->addWidget(opChannels[i]);
        connect(opChannels[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) channelsChosen(i); });
    }
    cg->addStretch(1);
    og->addWidget(freqBox, 0, 0, 1, 2);
    og->addWidget(chBox, 0, 2);

    // text and choice hold the addresses of the window's own pointers, through which the loop
    // below stores the widgets it creates. A null choice means the format has no list, and its
    // description takes over that column.
    struct Row { const char *caption; QLabel **text; QComboBox **choice; };
    const Row rows[] = {
        {"ADPCM", &txtADPCMFormatString, nullptr}, {"GSM", &txtGSMFormatString, nullptr},
        {"DSP", &txtDSPFormatString, nullptr},     {"VOX", &txtVOXFormatString, nullptr},
        {"U-LAW", &txtULAWFormatString, nullptr},  {"A-LAW", &txtALAWFormatString, nullptr},
        {"G.721", &txtG721FormatString, nullptr},  {"RAW", &txtRAWFormatString, nullptr},
        {"MP2", &txtMP2FormatString, &cbomp2bits}, {"G.723", &txtG723FormatString, &cmbG723Bits},
        {"G.726", &txtG726FormatString, &cmbG726Bits}, {"AIFC", &txtAIFCFormatString, &cmbAIFCType},
    };
    // Row 0 holds the frequency and channel boxes, so the captions start below it; MP2, the ninth
    // entry, is in row 9.
    int r = 1;
    for (const Row &row : rows) {
        og->addWidget(new QLabel(QString::fromLatin1(row.caption), other), r, 0);
        *row.text = formatText(other, row.choice ? 230 : 330);
        if (row.choice) {
            *row.choice = new QComboBox(other);
            og->addWidget(*row.choice, r, 1);
            og->addWidget(*row.text, r, 2);
        } else {
            og->addWidget(*row.text, r, 1, 1, 2);
        }
        ++r;
    }
    cbomp2bits->addItems({"112 bit", "128 bit", "160 bit", "192 bit", "256 bit", "320 bit"});
    // Index 5 is "320 bit", the same as the starting value of G.MP2Bitrate.
    cbomp2bits->setCurrentIndex(5);
    cbomp2bits->setToolTip(tr(" Set Bit Rate"));
    cmbG723Bits->addItems({"3 bit", "5 bit"});
    cmbG726Bits->addItems({"2 bit", "3 bit", "4 bit", "5 bit"});
    // Index 2 is "4 bit", the starting value of G.G726Bits. The G.723 list needs no such line, as
    // its first item, "3 bit", already matches G.G723Bits.
    cmbG726Bits->setCurrentIndex(2);
    // The order matters more than the texts: setAifcType receives the row number, from 0 for PCM
    // to 5 for MS_ADPCM.
    cmbAIFCType->addItems({"PCM", "ALAW", "ULAW", "GSM,", "IMA_ADPCM", "MS_ADPCM"});
    // Turns "320 bit" into 320. Items must begin with the number followed by a space, since
    // anything else would give 0.
    auto leadingNumber = [](const QString &text) { return text.section(QLatin1Char(' '), 0, 0).toInt(); };
    // The rate picked is the user's choice, kept when a frequency shows a lower one for a
    // while; picking the rate shown (no change of item) makes it the choice too.
    const auto mp2Chosen = [=, this](int i) {
        // An index of -1 means that nothing is selected; its empty text would store a rate of 0.
        if (i < 0) return;
        G.MP2Bitrate = int16_t(leadingNumber(cbomp2bits->itemText(i)));
        m_formats->SetOthersFormats();
    };
    connect(cbomp2bits, &QComboBox::currentIndexChanged, this, mp2Chosen);
    // currentIndexChanged stays silent when the shown item is picked again, which only activated
    // reports. Picking another item raises both, so the handler has to bear running twice.
    connect(cbomp2bits, &QComboBox::activated, this, mp2Chosen);
    connect(cmbG723Bits, &QComboBox::currentIndexChanged, this, [=, this](int i) {
        if (i < 0) return;
        G.G723Bits = leadingNumber(cmbG723Bits->itemText(i));
        m_formats->SetOthersFormats();
    });
    connect(cmbG726Bits, &QComboBox::currentIndexChanged, this, [=, this](int i) {
        if (i < 0) return;
        G.G726Bits = leadingNumber(cmbG726Bits->itemText(i));
        m_formats->SetOthersFormats();
    });
    connect(cmbAIFCType, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_formats->setAifcType(i);
        m_formats->SetOthersFormats();
    });
    grid->addWidget(other, 0, 0, 3, 1);

    // ---- the four format frames
    auto *mid = new QVBoxLayout;
    // Adds one titled frame to the middle column: description, then the extra widget, then the
    // button. The label and button go back through the caller's pointers; a null button or extra
    // leaves that part out.
    auto formatFrame = [&](const QString &title, QLabel *&text, PictureButton **button, QWidget *extra) {
        auto *box = new QGroupBox(title, this);
        auto *h = new QHBoxLayout(box);
        text = formatText(box);
        h->addWidget(text, 1);
        if (extra) {
            // The spin box is created without a parent, and this is where it gets an owner that
            // will delete it.
            extra->setParent(box);
            h->addWidget(extra);
        }
        if (button) {
            *button = new PictureButton(tr("Set.."), box);
            (*button)->setFixedSize(56, 24);
            h->addWidget(*button);
        }
        mid->addWidget(box);
    };
    formatFrame(tr("MP3 Format"), txtMP3FormatString, &cmdMP3, nullptr);
    formatFrame(tr("Ogg Vorbis Format"), txtOGGFormatString, &cmdOGG, nullptr);
    formatFrame(tr("WAV Format "), txtACMFormatString, &cmdACM, nullptr);
    txtWMAProfile = new QSpinBox;
    txtWMAProfile->setRange(0, 33);
    txtWMAProfile->setValue(24);
    txtWMAProfile->setToolTip(tr(" WMA profile "));
    formatFrame(tr("WMA Format"), txtWMAFormatString, nullptr, txtWMAProfile);
    cmdMP3->setObjectName(QStringLiteral("cmdMP3"));
    cmdOGG->setObjectName(QStringLiteral("cmdOGG"));
    cmdACM->setObjectName(QStringLiteral("cmdACM"));
    connect(cmdMP3, &PictureButton::clicked, this, [this] { cmdMP3_Click(); });
    connect(cmdOGG, &PictureButton::clicked, this, [this] { cmdOGG_Click(); });
    connect(cmdACM, &PictureButton::clicked, this, [this] { cmdACM_Click(); });
    connect(txtWMAProfile, &QSpinBox::valueChanged, this, [this](int v) {
        // The profile is stored even when there is no converter, so Load can show it again later.
        // The description is read back only after the converter has the new profile.
        m_formats->setWmaProfile(v);
        if (ConverterPort *c = m_formats->port()) {
            c->SetWMAProfile(v);
            txtWMAFormatString->setText(c->formatText(ConverterPort::Text::WMA));
        }
    });

    auto *pos = new QGroupBox(tr("Select File Position"), this);
    auto *pg = new QGridLayout(pos);
    auto slider = [pos](int value) {
        QSlider *s = convertlook::slider(pos, 0, 100, 5, 5);
        s->setValue(value);
        return s;
    };
    sldrStartPos = slider(0);
    sldrEndPos = slider(100);
    pg->addWidget(new QLabel(tr("Start Position:"), pos), 0, 0);
    pg->addWidget(sldrStartPos, 0, 1);
    pg->addWidget(new QLabel(tr("End Position:"), pos), 1, 0);
    pg->addWidget(sldrEndPos, 1, 1);
    auto *note = new QLabel(tr("Not available with AAC / MP4 / M4A files"), pos);
    note->setStyleSheet(QStringLiteral("color: rgb(255,220,120);"));
    pg->addWidget(note, 2, 0, 1, 2);
    connect(sldrStartPos, &QSlider::valueChanged, this, [this](int v) {
        // The converter gets the percentage only if it exists, but G always does, and Load sets
        // the slider from there.
        if (ConverterPort *c = m_formats->port()) c->setStartPercent(double(v));
        G.ConvertStartPercent = v;
    });
    connect(sldrEndPos, &QSlider::valueChanged, this, [this](int v) {
        if (ConverterPort *c = m_formats->port()) c->setEndPercent(double(v));
        G.ConvertEndPercent = v;
    });
    mid->addWidget(pos);

    auto *aac = new QGroupBox(tr("AAC / MP4 / M4A Encoding"), this);
    auto *ag = new QGridLayout(aac);
    // Gets its items in FillFromValues, not here. As the box is editable, any text can be typed,
    // and cmdQuit_Click has to check it.
    cboAAC = new QComboBox(aac);
    cboAAC->setEditable(true);
    cboAACBitRate = new QComboBox(aac);
    cboAACBitRate->setEditable(true);
    // These are bits per second, while G.ConvAACBitrate counts in thousands: 128000 here is 128
    // there. FillFromValues and cmdQuit_Click convert between the two.
    cboAACBitRate->addItems({"16000", "24000", "32000", "48000", "56000", "64000", "96000", "112000",
                             "128000", "160000", "192000", "224000", "256000"});
    cboAACFreq = new QComboBox(aac);
    cboAACFreq->setEditable(true);
    cboAACFreq->addItems({"16000", "22050", "24000", "32000", "44100", "48000"});
    ag->addWidget(new QLabel(tr("Quality"), aac), 0, 0);
    ag->addWidget(cboAAC, 0, 1);
    auto *aacNote = new QLabel(tr("Encodes using variable bit rate - default value of 100 gives around 128Kbps"), aac);
    aacNote->setWordWrap(true);
    // Reserves room for two lines of the wrapped note: a line spacing of 16 gives 36 pixels.
    aacNote->setMinimumHeight(2 * aacNote->fontMetrics().lineSpacing() + 4);
    ag->addWidget(aacNote, 1, 0, 1, 4);
    ag->addWidget(new QLabel(tr("Average Bit Rate"), aac), 2, 0);
    ag->addWidget(cboAACBitRate, 2, 1);
    ag->addWidget(new QLabel(tr("Frequency"), aac), 2, 2);
    ag->addWidget(cboAACFreq, 2, 3);
    chkPhoto = new QCheckBox(tr("Add album photo."), aac);
    chkIDForm = new QCheckBox(tr("Show album info form if no info found."), aac);
    ag->addWidget(chkPhoto, 3, 0, 1, 4);
    ag->addWidget(chkIDForm, 4, 0, 1, 4);
    mid->addWidget(aac);
    mid->addStretch(1);
    grid->addLayout(mid, 0, 1, 3, 1);

    // ---- CD ripper options and filters, general switches
    auto *right = new QVBoxLayout;
    auto *rip = new QGroupBox(tr("CD Ripper Options"), this);
    auto *rg = new QGridLayout(rip);
    chkAddPhotoMP3WMA = new QCheckBox(tr("Add album photo to MP3 / WMA"), rip);
    rg->addWidget(chkAddPhotoMP3WMA, 0, 0, 1, 2);
    rg->addWidget(new QLabel(tr("Reduce album photo size"), rip), 1, 0);
    cboResize = new QComboBox(rip);
    cboResize->addItems({"75", "100", "125", "150", "175", "200", "250", "300", "Off"});
    // Starting with no selection lets FillFromValues notice a stored size the list lacks and fall
    // back to 150.
    cboResize->setCurrentIndex(-1);
    rg->addWidget(cboResize, 1, 1);
    right->addWidget(rip);

    auto *filters = new QGroupBox(tr("CD Ripper Filters"), this);
    auto *flg = new QGridLayout(filters);
    // The order is shared with the flag arrays in FillFromValues and cmdQuit_Click, where 4 is the
    // end crop and 5 the start crop. A reordering must be made in all three places.
    const char *filterTexts[6] = {"Normalise", "Amplify", "Fade In", "Fade Out",
                                  "Crop End  ( Remove silence from end of audio )",
                                  "Crop Start  ( Remove silence from start of audio )"};
    for (int i = 0; i < 6; ++i) {
        chkFilters[i] = new QCheckBox(QString::fromLatin1(filterTexts[i]), filters);
        chkFilters[i]->setObjectName(QStringLiteral("chkFilters%1").arg(i));
    }
    QStringList norm;
    // Gives 21 even numbers, from 100 down to 60.
    for (int v = 100; v >= 60; v -= 2) norm << QString::number(v);
    lstNormValue = numberList(norm, filters);
    lstAmpValue = numberList({"5", "10", "12", "14", "16", "18", "20", "22", "24", "26", "28", "30"}, filters);
    QStringList tenths;
    for (int v = 1; v <= 10; ++v) tenths << QString::number(v);
    lstFadeIn = numberList(tenths, filters);
    lstFadeOut = numberList(tenths, filters);
    // Must follow the order of the first four filters, as each list is placed beside the check box
    // with the same index. The two crops have no amount, so they span both columns.
    QListWidget *lists[4] = {lstNormValue, lstAmpValue, lstFadeIn, lstFadeOut};
    for (int i = 0; i < 4; ++i) {
        flg->addWidget(chkFilters[i], i, 0);
        flg->addWidget(lists[i], i, 1);
    }
    flg->addWidget(chkFilters[4], 4, 0, 1, 2);
    flg->addWidget(chkFilters[5], 5, 0, 1, 2);
    right->addWidget(filters);

    chkSound = new QCheckBox(tr("Conversion done sound"), this);
    chkStopOnError = new QCheckBox(tr("Stop on Error"), this);
    chkUpdates = new QCheckBox(tr("Check for updates at startup"), this);
    right->addWidget(chkSound);
    right->addWidget(chkStopOnError);
    right->addWidget(chkUpdates);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    cmdFolder = new PictureButton(tr("Set Default Folder"), this);
    cmdFolder->setObjectName(QStringLiteral("cmdFolder"));
    cmdFolder->setFixedSize(130, 30);
    cmdQuit = new PictureButton(tr("Close"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setFixedSize(100, 30);
    buttons->addWidget(cmdFolder);
    buttons->addStretch(1);
    buttons->addWidget(cmdQuit);
    right->addLayout(buttons);
    grid->addLayout(right, 0, 2, 3, 1);
    connect(cmdFolder, &PictureButton::clicked, this, [this] { cmdFolder_Click(); });
    connect(cmdQuit, &PictureButton::clicked, this, [this] { cmdQuit_Click(); });
}

// Shows the stored choices. The blockers last until the method returns and so cover the
// SetOthersFormats call as well; without them each changed control would run its handler.
void frmSetup::Load() {
    // The window is made when first opened, or shown again after a restart of the main
    // window: its choices take the values in force without sending them anywhere.
    const QSignalBlocker b1(cbomp2bits), b2(cmbG723Bits), b3(cmbG726Bits), b4(cmbAIFCType), b5(txtWMAProfile),
        b6(sldrStartPos), b7(sldrEndPos);
    const auto pick = [](QComboBox *box, const QString &text) {
        // A text the list lacks leaves the current choice alone, where setting the -1 from
        // findText would empty the box.
        if (const int i = box->findText(text); i >= 0) box->setCurrentIndex(i);
    };
    pick(cmbG723Bits, QString::number(G.G723Bits) + QStringLiteral(" bit"));
    pick(cmbG726Bits, QString::number(G.G726Bits) + QStringLiteral(" bit"));
    cmbAIFCType->setCurrentIndex(m_formats->aifcType());
    txtWMAProfile->setValue(m_formats->wmaProfile());
    sldrStartPos->setValue(G.ConvertStartPercent);
    sldrEndPos->setValue(G.ConvertEndPercent);
    if (ConverterPort *c = m_formats->port()) {
        using T = ConverterPort::Text;
        txtMP3FormatString->setText(c->formatText(T::MP3));
        txtOGGFormatString->setText(c->formatText(T::Ogg));
        txtACMFormatString->setText(c->formatText(T::ACM));
        txtWMAFormatString->setText(c->formatText(T::WMA));
        // No WMA encoding here: no profile to choose.
        txtWMAProfile->setEnabled(!txtWMAFormatString->text().isEmpty());
    }
    // One refresh after all choices are in place stands in for those the blocked handlers would
    // have asked for.
    m_formats->SetOthersFormats();
}

void frmSetup::showMp2Bitrates(const QList<int> &offered, int current) {
    // Signals stay blocked while the list changes, so a rate shown here never overwrites the
    // user's choice in G.MP2Bitrate.
    const QSignalBlocker blocked(cbomp2bits);
    QStringList items;
    for (int k : offered) items << QString::number(k) + QStringLiteral(" bit");
    QStringList shown;
    for (int i = 0; i < cbomp2bits->count(); ++i) shown << cbomp2bits->itemText(i);
    // The list is rebuilt only if its texts differ; a call with the same rates just moves the
    // selection.
    if (shown != items) {
        cbomp2bits->clear();
        cbomp2bits->addItems(items);
    }
    // A current rate that is not offered gives -1 and leaves the box without a selection: 320 with
    // only 112 and 128 on offer, for instance.
    cbomp2bits->setCurrentIndex(int(offered.indexOf(current)));
}

// Runs on a click and also when FillFromValues checks a button that was not yet checked, which is
// how G.Frequency comes to agree with the stored G.FreqIndex. During SetOthersFormats, Frequency
// is already new while FreqIndex still holds the previous index.
void frmSetup::frequencyChosen(int index) {
    G.Frequency = kRates[index];
    m_formats->SetOthersFormats();
    G.FreqIndex = int16_t(index);
}

// Works like frequencyChosen: index is 1 or 2 and serves as both the channel count and the stored
// option.
void frmSetup::channelsChosen(int index) {
    G.Channels = index;
    m_formats->SetOthersFormats();
    G.ChannelsIndex = int16_t(index);
}

void frmSetup::FillFromValues() {
    // This method runs many times and adds the quality items again below, so without clearing the
    // list would grow by six each time.
    cboAAC->clear();
    chkUpdates->setChecked(G.flgCheckUpdates != 0);
    if (G.CoverPicSize != 0) {
        const int i = cboResize->findText(QString::number(G.CoverPicSize));
        if (i >= 0) cboResize->setCurrentIndex(i);
        // Reached with no selection only if the stored size is not listed and none was chosen
        // before: a size of 90 then shows as 150.
        if (cboResize->currentIndex() < 0) cboResize->setCurrentIndex(cboResize->findText(QStringLiteral("150")));
    } else {
        // "Off" stands for a stored size of 0, and cmdQuit_Click turns it back.
        cboResize->setCurrentIndex(cboResize->findText(QStringLiteral("Off")));
    }
    if (G.flgContinueOnError == 0) chkStopOnError->setChecked(true);   // never cleared here
    chkAddPhotoMP3WMA->setChecked(G.flgAddPhoto == 1);
    selectNumber(lstNormValue, G.NormValue);
    selectNumber(lstAmpValue, G.AmpValue);
    selectNumber(lstFadeIn, G.FadeInValue);
    selectNumber(lstFadeOut, G.FadeOutValue);
    // Same order as chkFilters; the end crop comes before the start crop.
    const int16_t flags[6] = {G.flgNormalise, G.flgAmplify, G.flgFadeIn, G.flgFadeOut, G.flgCropEnd, G.flgCropStart};
    for (int i = 0; i < 6; ++i) chkFilters[i]->setChecked(flags[i] != 0);
    chkPhoto->setChecked(G.flgM4APhoto == 1);
    // The flag means skip while the box says show, so the sense is reversed here and again on
    // closing.
    chkIDForm->setChecked(G.flgSkipIDForm == 0);
    cboAAC->addItems({"50", "100", "200", "300", "400", "500"});
    // Must follow addItems, which selects the first item of an empty box and would put "50" in the
    // edit field.
    cboAAC->setEditText(QString::number(G.ConvAACQuality));
    cboAACFreq->setEditText(QString::number(formats::aacRate(G.ConvAACFreq)));
    // Widened to 64 bits before multiplying, so a large rate cannot overflow. A rate of 128 shows
    // as 128000.
    cboAACBitRate->setEditText(QString::number(qint64(formats::aacBitrate(G.ConvAACBitrate)) * 1000));
    chkSound->setChecked(G.flgDoneSound != 0);
    // An index outside the array is ignored and no button changes. Checking a button that was off
    // calls frequencyChosen.
    if (G.FreqIndex >= 0 && G.FreqIndex < 8) opFreq[G.FreqIndex]->setChecked(true);
    if (G.ChannelsIndex == 1 || G.ChannelsIndex == 2) opChannels[G.ChannelsIndex]->setChecked(true);
}

// Copies the controls into G and closes with accept(). Escape and the close button also come here
// through reject(), so the window has no way to leave without taking over the values.
void frmSetup::cmdQuit_Click() {
    G.flgCheckUpdates = chkUpdates->isChecked() ? 1 : 0;
    // Without a selection the stored picture size is kept.
    if (cboResize->currentIndex() >= 0) {
        const QString size = cboResize->currentText();
        G.CoverPicSize = size == QLatin1String("Off") ? 0 : size.toInt();
    }
    // The box says stop and the flag says continue, hence the reversal.
    G.flgContinueOnError = chkStopOnError->isChecked() ? 0 : 1;
    G.flgAddPhoto = chkAddPhotoMP3WMA->isChecked() ? 1 : 0;
    int16_t *flags[6] = {&G.flgNormalise, &G.flgAmplify, &G.flgFadeIn, &G.flgFadeOut, &G.flgCropEnd, &G.flgCropStart};
    for (int i = 0; i < 6; ++i) *flags[i] = chkFilters[i]->isChecked() ? 1 : 0;
    // A list without a selection keeps its value: an amount of 0 would silence or
    // cut the ripped tracks.
    selectedNumber(lstNormValue, G.NormValue);
    selectedNumber(lstAmpValue, G.AmpValue);
    selectedNumber(lstFadeIn, G.FadeInValue);
    selectedNumber(lstFadeOut, G.FadeOutValue);
    long n = 0;
    // The limits are those of int16_t, so the cast cannot change the number. Typing 40000 or a
    // word leaves the old quality in place.
    if (wholeNumber(cboAAC->currentText(), 1, -32768, 32767, n)) G.ConvAACQuality = int16_t(n);
    // The typed bits per second are divided by 1000 and rounded: 128000 is handed to aacBitrate as
    // 128.
    if (wholeNumber(cboAACBitRate->currentText(), 1000, -2147483648.0, 2147483647.0, n))
        G.ConvAACBitrate = formats::aacBitrate(int32_t(n));
    if (wholeNumber(cboAACFreq->currentText(), 1, -2147483648.0, 2147483647.0, n))
        G.ConvAACFreq = formats::aacRate(int32_t(n));
    // The window has no controls for these two, so closing it always sets two channels and 16
    // bits.
    G.ConvAACChannels = 2;
    G.ConvAACBits = 16;
    G.flgM4APhoto = chkPhoto->isChecked() ? 1 : 0;
    G.flgSkipIDForm = chkIDForm->isChecked() ? 0 : 1;
    G.flgDoneSound = chkSound->isChecked() ? 1 : 0;
    accept();
}

void frmSetup::cmdACM_Click() {
    const QString path = m_formats->ShowDialog(tr("Open Audio Sample WAV File"), appFolder());
    // An empty path means no file was chosen, and the WAV format stays as it is.
    if (path.isEmpty()) return;
    if (ConverterPort *c = m_formats->port()) {
        // The sample file is set first, as the description read next is meant to reflect it.
        // Without a converter the chosen path is dropped.
        m_formats->setAcmSampleFile(path);
        txtACMFormatString->setText(c->formatText(ConverterPort::Text::ACM));
    }
}

void frmSetup::cmdMP3_Click() {
    platform::execModal(m_formats->mp3Window());
    // Whatever changed in G while the MP3 window was open shows here at once.
    FillFromValues();   // this window is active again
}

void frmSetup::cmdOGG_Click() {
    platform::execModal(m_formats->oggWindow());
    FillFromValues();
}

void frmSetup::cmdFolder_Click() {
    // Set to 1 only while the folder window exists. It must go back to 0 afterwards, or the flag
    // would still be up the next time a folder is chosen elsewhere.
    G.flgAudioFolderDlg = 1;
    {
        // Lives in its own block so that it is destroyed before the flag is cleared.
        frmSetDir chooser(this);
        platform::execModal(&chooser);
    }
    G.flgAudioFolderDlg = 0;
    FillFromValues();
}

void frmSetup::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window. Filling then would discard edits not yet taken over by Close.
    if (!e->spontaneous()) FillFromValues();
}

// Escape and the close button leave the window as Close does.
void frmSetup::reject() { cmdQuit_Click(); }
