/*
 * Runs the rip of the ticked CD tracks from one window and keeps its choices in the global G. The
 * constructor builds the controls and registers the window, and the first show fills them from G.
 * Go copies the album values to the tag stores, counts the ticks and calls RipTrack, which hands
 * one track to the recorder. RipDone takes the result and either calls RipTrack for the next tick
 * or stores the album values and closes. Closing goes through done(), which cancels a running rip,
 * so m_ripping must be true only from Go to the last track's end.
 */
#include "cd/frmExtract.h"
#include "cd/RipHost.h"
#include "cd/RipRecorder.h"
#include "cd/frmRipCD.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "discavel/cDiscavel.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/WindowLook.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/TextClean.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <cmath>

using queuelook::twips;

namespace {

// Set by the constructor and cleared by done() or the destructor, so a closed window that still
// exists is no longer found.
frmExtract *g_open = nullptr;

// Pads with a zero to at least two digits: 7 gives "07", 12 gives "12". RipTrack relies on this
// width when it reads the number back from the first two characters of the name.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QChar('0'));
}

QGroupBox *frame(QWidget *parent, const QString &title, const QRect &geometry)
{
    auto *box = new QGroupBox(title, parent);
    box->setGeometry(geometry);
    // The top margin makes room for the title, which is drawn outside the border's box.
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { color: white; font-weight: bold; border: 1px solid rgb(120, 150, 200); border-radius: 3px; "
        "margin-top: 8px; } QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"));
    return box;
}

QCheckBox *checkBox(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    queuelook::styleCheckBox(box);
    return box;
}

// File names hold at most 255 bytes. Besides "NN " and ".wav", a ripped track's
// name leaves room for the temporary names written beside it while the clean-up
// and the tag writers replace it (or its converted copy) as a whole.
constexpr int NameBytes = 200;
// A composed output name, with room for the longest extension the outputs take.
constexpr int OutputNameBytes = 250;

} // namespace

// The position in this list is the genre number written to the tags, so entries must not be moved,
// removed or respelled into another order: "Blues" is 0, "Rock" 17, "Hard Rock" 79.
const QStringList &frmExtract::genreNames()
{
    static const QStringList names = {
        "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
        "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
        "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
        "Jazz Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
        "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
        "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno -Industrial", "Electronic", "Pop-Folk",
        "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
        "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
        "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};
    return names;
}

frmExtract::frmExtract(RipHost &host, frmRipCD &cdWindow, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_host(host), m_cd(cdWindow), m_rec(host.recorder())
{
    setObjectName(QStringLiteral("frmExtract"));
    setWindowTitle(QStringLiteral("Extract Audio"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 6660, 7680).size());
    buildControls();
    g_open = this;
}

frmExtract::~frmExtract()
{
    // The check keeps the destructor from clearing the pointer of another window that was opened
    // since.
    if (g_open == this)
        g_open = nullptr;
}

frmExtract *frmExtract::current()
{
    return g_open;
}

void frmExtract::buildControls()
{
    Label1 = queuelook::label(this, tr("File Name  (e.g. type Track for file names 01Track, 02Track etc.)"),
                              twips(120, 90, 6000, 270));
    Star = queuelook::label(this, QStringLiteral("*"), twips(6300, 60, 240, 300), true);
    Star->hide();
    txtFilename = new QLineEdit(QStringLiteral("Track"), this);
    txtFilename->setGeometry(twips(120, 390, 3900, 330));
    queuelook::label(this, tr("Encoding to :"), twips(4200, 420, 1200, 270));
    lblEncType = queuelook::label(this, QString(), twips(5400, 420, 1140, 270), true);

    auto *album = frame(this, tr("Album Info ( added to all tracks )"), twips(120, 810, 6420, 2280));
    // Puts a caption and its edit field side by side in the album frame. The caption sits 30 twips
    // lower, so that its text lines up with the field's.
    auto field = [album](const QString &caption, int y, int x = 150, int labelWidth = 900, int width = 5190) {
        queuelook::label(album, caption, twips(x, y + 30, labelWidth, 270));
        auto *edit = new QLineEdit(album);
        edit->setGeometry(twips(x + labelWidth, y, width, 315));
        return edit;
    };
    txtAlbum = field(tr("Album"), 330);
    txtArtist = field(tr("Artist"), 705);
    txtComment = field(tr("Comment"), 1080);
    txtYear = field(tr("Year"), 1455, 150, 900, 900);
    txtYear->setMaxLength(4);
    queuelook::label(album, tr("Genre"), twips(2160, 1485, 750, 270));
    cboGenre = new QComboBox(album);
    cboGenre->setEditable(true);
    cboGenre->setGeometry(twips(2910, 1455, 3330, 330));
    chkAddCover = checkBox(album, tr("Add Album Cover"), twips(150, 1860, 2700, 300));
    chkAddCover->hide();
    cmdMoreInfo = new PictureButton(tr("More Info..."), album);
    cmdMoreInfo->setGeometry(twips(4440, 1830, 1800, 345));

    auto *naming = frame(this, tr("CDDB file naming"), twips(120, 3180, 3330, 1560));
    const QString namingTexts[] = {tr("Track number"), tr("Track title"), tr("Album title"), tr("Artist title"), tr("Track number")};
    // Two columns, filled row by row: box 3 stands in the second column of the second row, box 4
    // alone in the first column of the third. The index is also the place in G.RipNameParts.
    for (int i = 0; i < 5; ++i)
        chkCDDBFileName[i] = checkBox(naming, namingTexts[i],
                                      twips(i % 2 ? 1860 : 120, 300 + (i / 2) * 330, i % 2 ? 1440 : 1710, 300));
    chkCDDBFileName[0]->setChecked(true);
    chkCDDBFileName[1]->setChecked(true);
    lblCDDBFileName = queuelook::label(naming, QString(), twips(150, 1290, 3060, 255), true);
    lblCDDBFileName->setWordWrap(false);

    auto *filters = frame(this, tr("Filters"), twips(3540, 3180, 3000, 1560));
    const QString filterTexts[] = {tr("Normalise"), tr("Amplify"), tr("Fade In"), tr("Fade Out"),
                                   tr("Crop End ( Remove silence from end of audio )"),
                                   tr("Crop Start ( Remove silence from start of audio )")};
    // The two crop boxes have short captions, and their full texts serve as tool tips.
    const QString tips[] = {QStringLiteral(" Only necessary with old CD's "), QStringLiteral(" Increase Volume "),
                            QStringLiteral(" Fade start of song in "), QStringLiteral(" Fade end of song out "),
                            filterTexts[4], filterTexts[5]};
    // Boxes 0 to 3 stand two by two, 4 and 5 below each other. Their order must match the flag
    // arrays in Form_Activate and Filters, which pair box and flag by index alone.
    for (int i = 0; i < 6; ++i) {
        const QRect at = i < 4 ? twips(120 + (i % 2) * 1440, 300 + (i / 2) * 300, 1410, 285)
                               : twips(120, 900 + (i - 4) * 300, 1410, 285);
        chkFilters[i] = checkBox(filters, i < 4 ? filterTexts[i] : (i == 4 ? tr("Crop End") : tr("Crop Start")), at);
        chkFilters[i]->setToolTip(tips[i]);
    }
    queuelook::label(filters, tr("Filters"), twips(1590, 1080, 600, 270));
    lblFilters = queuelook::label(filters, QStringLiteral("OFF"), twips(2220, 1080, 600, 270), true);

    // The bar and its percent label come in by reference, so that the lambda fills the window's
    // own members.
    auto bar = [this](const QString &caption, int y, QProgressBar *&progress, QLabel *&percent) {
        queuelook::label(this, caption, twips(120, y, 2000, 270));
        progress = new QProgressBar(this);
        progress->setGeometry(twips(120, y + 285, 5400, 300));
        progress->setRange(0, 100);
        progress->setTextVisible(false);
        percent = queuelook::label(this, QString(), twips(5640, y + 285, 900, 300), true);
    };
    bar(tr("Track Progress:"), 4860, prgTrack, lblTrackProg);
    bar(tr("Total Progress:"), 5520, prgTotal, lblTotProg);

    CDA = new cDiscavel(this);
    CDA->move(twips(120, 6300, 0, 0).topLeft());
    cmdGo = new PictureButton(tr("Go"), this);
    cmdGo->setGeometry(twips(1740, 6300, 2100, 540));
    cmdCancel = new PictureButton(tr("Cancel"), this);
    cmdCancel->setGeometry(twips(4080, 6300, 2100, 540));

    auto panel = [this](int x, int w) {
        auto *l = new QLabel(this);
        l->setGeometry(twips(x, 7290, w, 330));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setStyleSheet(QStringLiteral("color: white; padding-left: 4px;"));
        return l;
    };
    sbrPanel1 = panel(60, 4200);
    sbrPanel2 = panel(4320, 2280);

    connect(cmdGo, &PictureButton::clicked, this, &frmExtract::cmdGo_Click);
    connect(cmdCancel, &PictureButton::clicked, this, &frmExtract::cmdCancel_Click);
    connect(cmdMoreInfo, &PictureButton::clicked, this, &frmExtract::cmdMoreInfo_Click);
    // clicked comes from the user's clicks but not from setChecked, so filling the boxes from G or
    // forcing the title box on does not call the handlers again.
    for (int i = 0; i < 5; ++i)
        connect(chkCDDBFileName[i], &QCheckBox::clicked, this, [this, i]() { chkCDDBFileName_Click(i); });
    for (int i = 0; i < 6; ++i)
        connect(chkFilters[i], &QCheckBox::clicked, this, [this, i]() { chkFilters_Click(i); });
    // Connected while the window is built, so that a failure of the preparation in Form_Activate,
    // at the first show, already finds its handler.
    connect(CDA, &cDiscavel::Error, this, &frmExtract::CDA_Error);
}

void frmExtract::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Once per show: later activations (a window it opened closing, a message box)
    // must not prepare it again in the middle of a rip.
    if (!m_activated) {
        m_activated = true;
        Form_Activate();
    }
}

// Brings the window to its starting state from G: name parts, filters, album values and cover
// choice. It also prepares the drive and the Temp folder, which must exist before the first WAV
// file is written.
void frmExtract::Form_Activate()
{
    flgLoadingNameBoxes = 1;
    for (int i = 0; i < 5; ++i)
        chkCDDBFileName[i]->setChecked(G.RipNameParts[i] != 0);
    flgLoadingNameBoxes = 0;
    // Names composed for an earlier disc must not be left for tracks of this one.
    G.RipFileNames.fill(QString());

    DoFileNameSample();
    lblEncType->setText(G.SaveFormatName);
    lblTrackProg->clear();
    lblTotProg->clear();

    // The Discavel control, prepared for the chosen drive; a failure comes as its Error.
    const int drive = m_cd.drive();
    // One try block holds all the settings, so the first one that throws skips the rest.
    try {
        CDA->Init();
        CDA->setDeviceIndex(drive);
        CDA->SelectDevice(drive);
        CDA->setConvertTo(eConvertTo::WAV);
        CDA->setWAV_SampleRate(44100);
        CDA->setWAV_BitsPerSample(16);
        CDA->setWAV_Cahnnels(2);
        CDA->setWAV_WrtieHeader(true);
    } catch (const DiscavelError &) {
        // reported through the control's Error event where it matters
    }

    const int16_t flags[] = {G.flgNormalise, G.flgAmplify, G.flgFadeIn, G.flgFadeOut, G.flgCropEnd, G.flgCropStart};
    for (int i = 0; i < 6; ++i)
        chkFilters[i]->setChecked(flags[i] == 1);
    // CheckFilters reads the flags in G, not the boxes, so it gives the right state whichever of
    // the two was set first.
    CheckFilters();
    // Filled with the track count only when empty, so that a value already there stays.
    if (G.MoreInfo[0].isEmpty())
        G.MoreInfo[0] = QString::number(m_cd.rowCount());
    cmdGo->setEnabled(true);
    prgTrack->setValue(0);
    prgTotal->setValue(0);
    unsetCursor();
    platform::makeOwnFolder(platform::joinPath(programFolder(), QStringLiteral("Temp")));
    txtFilename->setText(QStringLiteral("Track"));
    InitGenre();
    // An album name in G means that album values are known. The fields then take them, and the
    // file name field is locked because RipTrack writes the names itself.
    if (!G.CurrentAlbum.isEmpty()) {
        txtYear->setText(G.CurrentYear);
        txtAlbum->setText(G.CurrentAlbum);
        txtArtist->setText(G.CurrentArtist);
        txtComment->setText(G.CurrentComment);
        cboGenre->setEditText(G.CurrentGenre);
        // A genre that is in the list, or contains an entry, selects that entry and so replaces
        // the text: "Progressive Rock" becomes "Rock". Otherwise the index equals the list's
        // length, 80, and the text stays as it came.
        const int index = GetListNumber(G.CurrentGenre);
        if (index < cboGenre->count())
            cboGenre->setCurrentIndex(index);
        Label1->setText(tr("Output File Name - Using CDDB"));
        txtFilename->setText(QStringLiteral("Automatic"));
        txtFilename->setEnabled(false);
    }
    chkAddCover->setChecked(G.flgAddPhoto == 1);
    // The cover is offered only for these two formats and when a picture is ready. A hidden box
    // keeps its tick, so storeCloseValues writes the earlier choice back unchanged.
    const bool takesCover = G.SaveFormatName == QLatin1String("WMA") || G.SaveFormatName == QLatin1String("MP3");
    chkAddCover->setVisible(takesCover && G.flgCoverReady == 1);
}

void frmExtract::CDA_Error(qint32, const QString &)
{
    // Only the control's preparation can fail (it never rips), so this comes before Go;
    // one failed preparation is one question.
    if (m_directRipAsked)
        return;
    // Set before the message box, whose own event loop could deliver a second Error while the
    // question is still open.
    m_directRipAsked = true;
    const auto answer = platform::messageBox(this, QMessageBox::Information, QStringLiteral("Extract Audio"),
                                             tr("Can't direct rip this CD, try standard rip?"),
                                             QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) {
        cmdCancel_Click();
        return;
    }
    CDA->Cancel();
    G.flgDirectRipping = 0;
    CheckFilters();
}

void frmExtract::cmdMoreInfo_Click()
{
    m_host.showMoreInfo();
}

void frmExtract::chkCDDBFileName_Click(int)
{
    if (flgLoadingNameBoxes != 0)
        return;
    // A click that takes the tick off the title box is undone here, before the parts are stored,
    // so G.RipNameParts[1] is 1 after each click.
    chkCDDBFileName[1]->setChecked(true); // the title is always part of the name
    for (int i = 0; i < 5; ++i)
        G.RipNameParts[i] = chkCDDBFileName[i]->isChecked() ? 1 : 0;
    DoFileNameSample();
}

// Shows how the ticked parts follow each other. Number and title give "01 Track", all five give
// "01 Track-Album-Artist 01". Without CDDB names the line stays empty, since RipTrack then
// composes no name.
void frmExtract::DoFileNameSample()
{
    lblCDDBFileName->clear();
    if (G.flgCDDBNames != 1)
        return;
    QString sample;
    if (chkCDDBFileName[0]->isChecked())
        sample += QStringLiteral("01 ");
    if (chkCDDBFileName[1]->isChecked())
        sample += QStringLiteral("Track");
    if (chkCDDBFileName[2]->isChecked())
        sample += QStringLiteral("-Album");
    if (chkCDDBFileName[3]->isChecked())
        sample += QStringLiteral("-Artist");
    if (chkCDDBFileName[4]->isChecked())
        sample += QStringLiteral(" 01");
    lblCDDBFileName->setText(sample);
}

void frmExtract::chkFilters_Click(int)
{
    // The order matters: Filters copies the boxes to G, and CheckFilters reads G to show ON or
    // OFF.
    Filters();
    CheckFilters();
}

void frmExtract::Filters()
{
    int16_t *flags[] = {&G.flgNormalise, &G.flgAmplify, &G.flgFadeIn, &G.flgFadeOut, &G.flgCropEnd, &G.flgCropStart};
    for (int i = 0; i < 6; ++i)
        *flags[i] = chkFilters[i]->isChecked() ? 1 : 0;
}

void frmExtract::CheckFilters()
{
    const bool any = G.flgNormalise == 1 || G.flgAmplify == 1 || G.flgFadeIn == 1 || G.flgFadeOut == 1 ||
                     G.flgCropEnd == 1 || G.flgCropStart == 1;
    lblFilters->setText(any ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// Called once the first track is started. RipTrack reads G.RipNameParts anew for each track, so a
// change in the middle would give one disc differently built names. The boxes are not enabled
// again, because the window closes after the last track.
void frmExtract::Disable()
{
    for (QCheckBox *box : chkFilters)
        box->setEnabled(false);
    for (QCheckBox *box : chkCDDBFileName)
        box->setEnabled(false);
}

void frmExtract::InitGenre()
{
    cboGenre->clear();
    cboGenre->addItems(genreNames());
    // Adding items to an empty box selects the first one, so without these two lines "Blues" would
    // be preset.
    cboGenre->setCurrentIndex(-1);
    cboGenre->setEditText(QString());
}

int frmExtract::GetListNumber(const QString &text) const
{
    // The whole list is searched for an equal entry before any partial match counts. "Hard Rock"
    // thus gives 79, although it also contains "Rock" at 17. Empty text matches nothing and gives
    // 80, so callers must check the result against the list's length.
    const QStringList &names = genreNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < names.size(); ++i)
        if (text.contains(names[i], Qt::CaseInsensitive))
            return i;
    return int(names.size());
}

QString frmExtract::FilterBadChars(const QString &text)
{
    static const QString Set = QStringLiteral("/:;?<>*|\\-\"");
    QString out;
    out.reserve(text.size());
    // Works character by character, so "AC/DC: Live." becomes "AC-DC  Live" with two blanks, one
    // from the colon and one that was there.
    for (QChar c : text) {
        if (c.unicode() == 0 || c == QLatin1Char('.'))
            continue;
        // "-" is in the set but maps to itself; the other characters of the set, apart from "/",
        // turn into blanks.
        if (Set.contains(c))
            c = c == QLatin1Char('/') || c == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
        out += c;
    }
    return out;
}

// --- the rip

void frmExtract::cmdGo_Click()
{
    Filters();
    CheckFilters();
    AudioConverter *converter = m_host.converter();
    // There may be no converter; the tag holder below gets the values in either case.
    if (converter)
        converter->setBatchMode(true);

    // The album values go to the converter's tags, then to the tag holder.
    const int year = int(LeadingNumber(txtYear->text(), 9999));
    // The field can be edited, and typed text may leave the old index in place. The genre number
    // counts only while the text still equals the selected entry: "Rock" changed to "Rockabilly"
    // is not stored as 17.
    const bool genreChosen = cboGenre->currentIndex() >= 0 && cboGenre->currentText() == cboGenre->itemText(cboGenre->currentIndex());
    if (converter) {
        ConverterTagSet &tags = converter->ConverterTags();
        tags.ConverterTitle = txtFilename->text();
        tags.ConverterAlbum = txtAlbum->text();
        tags.ConverterArtist = txtArtist->text();
        tags.ConverterComment = txtComment->text();
        tags.ConverterYear = year;
        if (genreChosen)
            tags.ConverterGenreIndex = cboGenre->currentIndex();
    }
    // The album's names are one value each, as the CD database gave them (as the
    // ripped tracks' tags take them).
    TagHolder *holder = TagHolder::instance();
    holder->HolderTitle.setValues(FieldValues::one(txtFilename->text()));
    holder->HolderAlbum.setValues(FieldValues::one(txtAlbum->text()));
    holder->HolderArtist.setValues(FieldValues::one(txtArtist->text()));
    holder->HolderComment = txtComment->text();
    holder->HolderYear = year;
    if (genreChosen)
        holder->HolderGenreIndex = int16_t(cboGenre->currentIndex());

    G.flgRipStarted = 1;
    TickedCount = 0;
    // Tracks count from 1. This total decides in RipDone when the rip is over.
    for (int t = 1; t <= m_cd.rowCount(); ++t)
        TickedCount += m_cd.isTicked(t) ? 1 : 0;
    // Leaves before m_ripping is set, so done() has no rip to cancel.
    if (TickedCount == 0) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Extract Audio"),
                             tr("No Tracks Selected for Extraction."));
        done(QDialog::Rejected);
        return;
    }
    G.RipTotalTracks = TickedCount;
    // A 1 left from an earlier cancel would make the main window's handler pass over the first
    // finished track instead of calling RipDone.
    G.flgRipCancelPending = 0;
    setCursor(Qt::BusyCursor);
    TracksDone = 0;
    NextTrack = 1;
    failedTracks.clear();
    // Set before the first track starts, so that closing the window from then on cancels the rip.
    m_ripping = true;
    RipTrack(NextTrack);
    Disable();
}

// Uses the track's title, or without one "Track" for CDDB names and else the typed name. Track 3
// without a title and with "Track" typed gives "03 Track.wav" in Temp.
QString frmExtract::wavPath(int n) const
{
    QString name = (n >= 1 && n < int(G.TrackNames.size())) ? G.TrackNames[n] : QString();
    if (name.isEmpty())
        name = G.flgCDDBNames == 1 ? QStringLiteral("Track") : FilterBadChars(txtFilename->text());
    // Cut by bytes, not characters, since a letter can take several. With "NN " and ".wav" the
    // name has at most 207 bytes, which leaves 48 of the 255 for temporary names.
    name = cutToBytes(name, NameBytes);
    return platform::joinPath(platform::joinPath(programFolder(), QStringLiteral("Temp")),
                              twoDigits(n) + QLatin1Char(' ') + name + QStringLiteral(".wav"));
}

// Starts the first ticked track from nTrack on. It composes the output name from the texts in the
// window, so the title and artist fields are filled first, and the recorder is started last.
void frmExtract::RipTrack(int nTrack)
{
    cmdGo->setEnabled(false);
    sbrPanel1->setText(tr("Preparing to extract audio..."));
    const int rows = m_cd.rowCount();
    int n = rows + 1;
    for (int t = qMax(1, nTrack); t <= rows; ++t)
        if (m_cd.isTicked(t)) {
            n = t;
            break;
        }
    RipTrackNumber = n;
    // Moved to the track really taken, so that RipDone goes on counting from there.
    NextTrack = int16_t(n);
    // Maps the place in the rip to the disc's track number, from 1: with tracks 1, 4 and 5 ticked,
    // TrackOfRow[3] is 5. TracksDone does not count the current track yet, hence the + 1.
    if (TracksDone + 1 < int(G.TrackOfRow.size()))
        G.TrackOfRow[TracksDone + 1] = int16_t(n);

    const QString title = (n >= 1 && n < int(G.TrackNames.size())) ? G.TrackNames[n] : QString();
    // Taken before the field changes below, because wavPath may use the typed name in it.
    const QString path = wavPath(n);
    if (!title.isEmpty())
        txtFilename->setText(twoDigits(n) + QLatin1Char(' ') + title);
    else if (G.flgCDDBNames == 1)
        txtFilename->setText(twoDigits(n) + QStringLiteral(" Track")); // not the previous track's name
    prgTrack->setRange(0, 100);
    prgTrack->setValue(0);
    // A track with its own artist replaces the field's text here, ahead of the name parts below
    // that read the field.
    if (n >= 1 && n < int(G.TrackArtists.size()) && !G.TrackArtists[n].isEmpty())
        txtArtist->setText(G.TrackArtists[n]);
    // The first panel counts within the rip, the second names the disc's track: the third of five
    // may be "03 / 05" and "Track 07".
    sbrPanel1->setText(twoDigits(TracksDone + 1) + QStringLiteral(" / ") + twoDigits(G.RipTotalTracks));
    sbrPanel2->setText(QStringLiteral("Track ") + twoDigits(n));

    lblCDDBFileName->clear();
    if (G.flgCDDBNames == 1) {
        const QString box = txtFilename->text();
        bool ok = false;
        // The number is read back from the field's "NN title" text. It gives the place in
        // G.RipFileNames, and mid(3) below skips it and its blank.
        const int k = box.left(2).toInt(&ok);
        if (ok && k >= 0 && k <= 100) {
            QString name;
            if (G.RipNameParts[0])
                name = box.left(2) + QLatin1Char(' ');
            // With number, title and artist chosen, "07 Blue: Sky" by Ann gives "07 Blue  Sky -
            // Ann". Each text is filtered on its own, so the separators are left alone.
            if (G.RipNameParts[1])
                name += FilterBadChars(box.mid(3));
            if (G.RipNameParts[2])
                name += QStringLiteral(" - ") + FilterBadChars(txtAlbum->text());
            if (G.RipNameParts[3])
                name += QStringLiteral(" - ") + FilterBadChars(txtArtist->text());
            if (G.RipNameParts[4])
                name += QStringLiteral(" - ") + box.left(2);
            G.RipFileNames[k] = cutToBytes(name, OutputNameBytes);
            lblCDDBFileName->setText(G.RipFileNames[k]);
        }
    } else {
        // Composed names belong to CDDB naming only, so none may remain in the other mode.
        G.RipFileNames.fill(QString());
    }
    m_rec.RipTrackToWav(m_cd.drive(), n, path);
}

void frmExtract::UpdateProgress()
{
    // The bar is held within its range; the label shows the number as it came.
    prgTrack->setValue(qBound(0, int(G.RipPercent), 100));
    lblTrackProg->setText(QStringLiteral("%1%").arg(G.RipPercent));
}

// Ends one track and starts the next or finishes the rip. The recorder's result and error text are
// read first, since the next RipTrack starts a new recording.
void frmExtract::RipDone()
{
    if (m_rec.RipResult() != 0) {
        failedTracks << qMakePair(int(RipTrackNumber), m_rec.RipErrorText());
        // The bars count what was ripped: a failed track fills neither.
        prgTrack->setValue(0);
        lblTrackProg->clear();
    }
    ++TracksDone;
    // At least 1, so that the division below cannot be by zero.
    const int total = qMax<int>(1, G.RipTotalTracks);
    const int ripped = TracksDone - int(failedTracks.size());
    // Failed tracks are taken off: 4 done with 1 failed gives 75. Halves go to the even number, so
    // 1 of 8, 12.5, shows 12 and 3 of 8, 37.5, shows 38.
    const int percent = qMin(100, int(std::nearbyint(100.0 / total * ripped))); // halves to even
    lblTotProg->setText(QStringLiteral("%1%").arg(percent));
    prgTotal->setValue(percent);

    ++NextTrack;
    const int rows = m_cd.rowCount();
    if (NextTrack <= rows) {
        // Looks for the next tick. With 1 and 4 ticked, NextTrack is 2 after track 1 and becomes
        // 4. If no tick is left, row stays on the last track, which is unticked, and NextTrack
        // ends one past it.
        int row = rows;
        for (int t = NextTrack; t <= rows; ++t)
            if (m_cd.isTicked(t)) {
                row = t;
                break;
            }
        NextTrack = int16_t(row + (m_cd.isTicked(row) ? 0 : 1));
    }
    if (TracksDone < G.RipTotalTracks) {
        RipTrack(NextTrack);
        return;
    }
    prgTotal->setValue(failedTracks.isEmpty() ? 100 : percent);
    cmdGo->setEnabled(true);
    unsetCursor();
    // Cleared before the window closes, else done() would treat the finished rip as a cancelled
    // one.
    m_ripping = false;
    // Keeps what the user may have changed in the fields; Form_Activate fills the next window from
    // these values.
    G.CurrentArtist = txtArtist->text();
    G.CurrentAlbum = txtAlbum->text();
    G.CurrentYear = txtYear->text();
    G.CurrentComment = txtComment->text();
    G.CurrentGenreID = int16_t(cboGenre->currentIndex());
    if (!failedTracks.isEmpty()) {
        QStringList lines;
        for (const auto &[track, why] : failedTracks)
            lines << tr("Track %1: %2").arg(twoDigits(track), why);
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Extract Audio"),
                             tr("These tracks could not be ripped and are left out:") + firstLines(lines));
    }
    done(QDialog::Accepted);
}

void frmExtract::cmdCancel_Click()
{
    // Set before the recorder is told to stop, so that a track end it reports because of this is
    // not taken by RipDone as a finished track.
    G.flgRipCancelPending = 1;
    m_rec.CancelRip();
    G.flgRipCancelled = 1;
    // Keeps done() from cancelling a second time.
    m_ripping = false;
    done(QDialog::Rejected);
}

// Runs on every way through done(), so the filter and cover choices are kept after a cancel too.
void frmExtract::storeCloseValues()
{
    Filters();
    G.flgAddPhoto = chkAddCover->isChecked() ? 1 : 0;
}

void frmExtract::done(int r)
{
    // Closing mid-rip by the close box is a cancel: no half-finished rip goes on.
    if (m_ripping) {
        m_ripping = false;
        G.flgRipCancelPending = 1;
        m_rec.CancelRip();
        G.flgRipCancelled = 1;
    }
    storeCloseValues();
    unsetCursor();
    // From here on current() gives no window, so late recorder events do not reach a closed one.
    if (g_open == this)
        g_open = nullptr;
    QDialog::done(r);
}
