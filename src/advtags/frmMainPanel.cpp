// The tag panel: loading the selected row's file into the fields, the row's
// columns brought up to date, the fields greyed or not, and the Advanced tab's
// rows laid out for the file's ID3v2 revision and scrolled one row at a time.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "advtags/mLVSort.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <cerrno>
#include <cmath>
#include <unistd.h>

using platform::twipsToPixels;

namespace {

constexpr int RowStep = 360;            // twips
constexpr int AdvancedHeight = 2655;    // the Advanced panel Frame2(1)
constexpr int AdvancedWidth = 9255;
constexpr int ScrollBarWidth = 255;

} // namespace

// Pairs plain text boxes with their getters and setters, so that fillFields can treat them in one
// loop; genre, key, comments, lyrics and the multi-value fields are handled there one by one.
// Pointers to members let one table serve any window and any tag.
const std::vector<frmMain::TextField> &frmMain::textFields()
{
    static const std::vector<TextField> fields = {
        {&frmMain::txtTitle, &clsID3::Title, &clsID3::setTitle},
        {&frmMain::txtArtist, &clsID3::Artist, &clsID3::setArtist},
        {&frmMain::txtAlbum, &clsID3::Album, &clsID3::setAlbum},
        {&frmMain::txtTrackNumber, &clsID3::TrackNumber, &clsID3::setTrackNumber},
        {&frmMain::txtYear, &clsID3::Year, &clsID3::setYear},
        {&frmMain::txtComposer, &clsID3::Composer, &clsID3::setComposer},
        {&frmMain::txtBand, &clsID3::Band, &clsID3::setBand},
        {&frmMain::txtConductor, &clsID3::Conductor, &clsID3::setConductor},
        {&frmMain::txtInterpretedBy, &clsID3::InterpretedBy, &clsID3::setInterpretedBy},
        {&frmMain::txtLyricist, &clsID3::Lyricist, &clsID3::setLyricist},
        {&frmMain::txtOriginalArtist, &clsID3::OriginalArtist, &clsID3::setOriginalArtist},
        {&frmMain::txtOriginalAlbum, &clsID3::OriginalAlbum, &clsID3::setOriginalAlbum},
        {&frmMain::txtOriginalFileName, &clsID3::OriginalFileName, &clsID3::setOriginalFileName},
        {&frmMain::txtOriginalLyricist, &clsID3::OriginalLyricist, &clsID3::setOriginalLyricist},
        {&frmMain::txtOriginalReleaseYear, &clsID3::OriginalReleaseYear, &clsID3::setOriginalReleaseYear},
        {&frmMain::txtCopyright, &clsID3::Copyright, &clsID3::setCopyright},
        {&frmMain::txtFileOwner, &clsID3::FileOwner, &clsID3::setFileOwner},
        {&frmMain::txtPublisher, &clsID3::Publisher, &clsID3::setPublisher},
        {&frmMain::txtInternetRadioStationName, &clsID3::InternetRadioStationName,
         &clsID3::setInternetRadioStationName},
        {&frmMain::txtInternetRadioStationOwner, &clsID3::InternetRadioStationOwner,
         &clsID3::setInternetRadioStationOwner},
        {&frmMain::txtISRC, &clsID3::ISRC, &clsID3::setISRC},
        {&frmMain::txtLanguages, &clsID3::Languages, &clsID3::setLanguages},
        {&frmMain::txtCopyrightInfo, &clsID3::CopyrightInfo, &clsID3::setCopyrightInfo},
        {&frmMain::txtAudioURL, &clsID3::AudioURL, &clsID3::setAudioURL},
        {&frmMain::txtAudioSourceURL, &clsID3::AudioSourceURL, &clsID3::setAudioSourceURL},
        {&frmMain::txtInternetRadioStationURL, &clsID3::InternetRadioURL, &clsID3::setInternetRadioURL},
        {&frmMain::txtPaymentURL, &clsID3::PaymentURL, &clsID3::setPaymentURL},
        {&frmMain::txtPublisherURL, &clsID3::PublisherURL, &clsID3::setPublisherURL},
        {&frmMain::txtEncodedBy, &clsID3::EncodedBy, &clsID3::setEncodedBy},
        {&frmMain::txtBPM, &clsID3::BeatsPerMinute, &clsID3::setBeatsPerMinute},
        {&frmMain::txtDiscNumber, &clsID3::DiscNumber, &clsID3::setDiscNumber},
        {&frmMain::txtDiscsTotal, &clsID3::DiscsTotal, &clsID3::setDiscsTotal},
    };
    return fields;
}

// --- the row load ------------------------------------------------------------------------

void frmMain::ListView1_ItemClick()
{
    if (G.CoverSearchMode == 1 || G.CoverSearchMode == 2)
        return;
    const int row = ListView1->selectedRow();
    if (row < 0)
        return;
    const QString path = rowPath(row);
    if (!QFileInfo(path).isFile()) {
        removeGoneRow(row);
        return;
    }
    // The panel shows nothing of this file until its read is in whole.
    m_rowRead.cancel();
    m_pictureRead.cancel();
    // Emptied before the new read starts: until showRowRead sets it again, mayChange refuses this
    // file and says that its tags are still being read.
    m_shownPath.clear();
    m_readFailure.clear();
    resetPanel();
    // Shared by the two functions: the worker fills it, then the second one hands it to the panel.
    // The path goes along so that showRowRead can tell whether the row is still the selected one.
    auto read = std::make_shared<RowRead>();
    m_rowRead.start(
        this, [read, path](const platform::Worker &) { *read = readFile(path); },
        [this, read, path] { showRowRead(path, *read); });
}

// Runs on the worker and so touches no widget. The result holds either a tag, or a null tag with
// the failure text; showRowRead goes by the tag.
frmMain::RowRead frmMain::readFile(const QString &path)
{
    RowRead read;
    // Opened by hand first: a file that cannot be read says why, and is never
    // taken for one without tags.
    QString why;
    const int fd = platform::openRegularFile(path, &why);
    if (fd < 0) {
        // errno is read right after the failed open, before another call can change it.
        read.failure = TagStore::openFailureText(errno, why);
        return read;
    }
    ::close(fd);
    read.tag = std::make_shared<clsID3>();
    read.tag->setFileName(path);
    // A read that failed part way (a share that answers with errors) left fields
    // that are not the file's: saving them would write over its tags.
    if (read.tag->ReadFailed()) {
        read.failure = read.tag->ReadFailure();
        read.tag.reset();
    }
    return read;
}

void frmMain::showRowRead(const QString &path, const RowRead &read)
{
    const int row = ListView1->selectedRow();
    // The selection may have moved on, or the row may have gone, while the worker read; the result
    // for a file no longer selected is dropped. Going by path also holds when a sort has moved the
    // row.
    if (row < 0 || rowPath(row) != path)
        return;
    // Set for a failed read too, so that mayChange can give the failure as its reason rather than
    // claim the read is still going on; showsWhole stays false through m_readFailure.
    m_shownPath = path;
    m_readFailure = read.failure;
    if (!read.tag) {
        platform::messageBox(this, QMessageBox::Warning, tr("Read File"),
                             tr("Could not read the tags of %1: %2.").arg(path, read.failure));
        return;
    }
    clsID3 &tag = *read.tag;
    G.ID3Revision = tag.ID3RevisionV2();
    LayoutAdvancedFields();
    EnableTagFields(true);
    fillFields(tag);
    if (updateRowColumns(row, tag))
        KeepFocusedItemVisible(ListView1, true);
}

bool frmMain::showsWhole(const QString &path) const
{
    return !path.isEmpty() && path == m_shownPath && m_readFailure.isEmpty();
}

// The first reason that holds is shown to the user and gives false; with none it stays silent and
// gives true. The order matters: m_readFailure belongs to the file in m_shownPath, so it says
// something about path only once the two are equal.
bool frmMain::mayChange(const QString &title, const QString &path)
{
    QString why;
    if (path != m_shownPath)
        why = tr("its tags are still being read");
    else if (!m_readFailure.isEmpty())
        why = tr("its tags could not be read (%1)").arg(m_readFailure);
    else if (m_pictureRead.busy())
        why = tr("the picture loaded for it is still being read");
    if (why.isEmpty())
        return true;
    platform::messageBox(this, QMessageBox::Warning, title,
                         tr("The tags of this file could not be written:\n%1\n\nWhy: %2. The file is left as it was.")
                             .arg(path, why));
    return false;
}

void frmMain::removeGoneRow(int row)
{
    // With no row selected the fields show no file: nothing of a file the list no
    // longer holds stays to be read or saved over another.
    ++m_noRowLoad;
    ListView1->rows()->removeListRow(row);
    ListView1->selectRow(-1);
    --m_noRowLoad;
    m_rowRead.cancel();
    m_pictureRead.cancel();
    m_shownPath.clear();
    m_readFailure.clear();
    resetPanel();
    // With other rows left the commands stay enabled although nothing is selected; Command6_Click
    // checks for a row itself.
    if (ListView1->rows()->rowCount() == 0)
        setCommandsEnabled(false);
}

void frmMain::fillFields(clsID3 &tag)
{
    m_shownTexts.clear();
    m_boxValues.clear();
    for (const TextField &f : textFields()) {
        QLineEdit *box = this->*f.box;
        box->setText((tag.*f.get)());
        // The box's own text is kept, not the tag's, because a line edit may alter what it is
        // given, for example by cutting it at its maximum length; that difference must not pass
        // for an edit.
        m_shownTexts.insert(box, box->text());
        m_boxValues.insert(box, tag.Values(f.get));
    }
    cmbGenre->setEditText(GenreDisplayText(tag.GenreID(), tag.Genre()));
    m_shownTexts.insert(cmbGenre, cmbGenre->currentText());
    cmbKey->setEditText(tag.InitialKey());
    m_shownTexts.insert(cmbKey, cmbKey->currentText());
    // The multi-line boxes turn line ends into their own; an untouched box gives
    // back the text as it was read.
    m_commentsLoaded = tag.Comments();
    txtComments->setPlainText(m_commentsLoaded);
    // Both forms are kept: a CR LF line end from the file comes back from the box as a plain LF,
    // so an edit shows only against m_commentsShown, while m_commentsLoaded still has the original
    // line ends.
    m_commentsShown = txtComments->toPlainText();
    m_lyricsLoaded = tag.Lyrics();
    txtLyrics->setPlainText(m_lyricsLoaded);
    m_lyricsShown = txtLyrics->toPlainText();
    LoadArtPictures(ArtistURL, tag.ArtistURL());
    LoadArtPictures(CommercialInfo, tag.CommercialInfo());
    LoadArtPictures(Art, tag.AttachedPictures());
}

// Columns 1 to 10 are compared with the tag just read, in the order readRow fills them; column 0,
// the file name, stays. Duration and bit rate are also stored in G. Returns whether some text
// changed.
bool frmMain::updateRowColumns(int row, clsID3 &tag)
{
    const QString texts[10] = {
        tag.Title(),
        tag.Artist(),
        tag.Album(),
        GenreDisplayText(tag.GenreID(), tag.Genre()),
        tag.TrackNumber(),
        tag.TracksTotal(),
        tag.Year(),
        FormatDuration(tag.Length(), true),
        FormatBitRate(tag.BitRate(), tag.Encoding(), true),
        tag.Comments(),
    };
    bool changed = false, resort = false;
    for (int sub = 1; sub <= 10; ++sub) {
        if (ListView1->rows()->setText(row, sub, texts[sub - 1])) {
            changed = true;
            if (ListView1->SortKey == sub)
                resort = true;
        }
    }
    // Sorted only after the loop, since sorting moves rows and the index would then point at
    // another file; row must not be used after this either.
    if (resort) {
        ++m_noRowLoad;
        SortListViewByColumn(ListView1, ListView1->SortKey + 1, true);
        --m_noRowLoad;
    }
    return changed;
}

void frmMain::EnableTagFields(bool enable)
{
    QWidget *const controls[] = {
        txtTitle, txtArtist, txtAlbum, cmbGenre, txtTrackNumber, txtTracksTotal, txtYear, txtComments, txtLyrics,
        txtComposer, txtBand, txtConductor, txtInterpretedBy, txtLyricist, txtOriginalArtist, txtOriginalAlbum,
        txtOriginalFileName, txtOriginalLyricist, txtOriginalReleaseYear, txtCopyright, txtFileOwner, txtPublisher,
        txtInternetRadioStationName, txtInternetRadioStationOwner, txtISRC, txtLanguages, txtCommercialInfo,
        txtCopyrightInfo, txtAudioURL, txtArtistURL, txtAudioSourceURL, txtInternetRadioStationURL, txtPaymentURL,
        txtPublisherURL, txtEncodedBy, txtBPM, cmbKey, txtDiscNumber, txtDiscsTotal};
    const QPalette standard = palette();
    const QColor colour = enable ? standard.color(QPalette::Active, QPalette::Base)
                                 : standard.color(QPalette::Active, QPalette::Button);
    for (QWidget *w : controls) {
        if (w->isEnabled() == enable)
            continue;
        w->setEnabled(enable);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, colour);
        w->setPalette(pal);
    }
}

// --- the Advanced tab -------------------------------------------------------------------

void frmMain::TabStrip1_Click(int tab)
{
    // The strip's current index decides, not the argument. isHidden tells a frame's own state even
    // while the window itself is not shown, so a frame is touched only when its state is wrong.
    for (int i = 1; i <= 3; ++i) {
        const bool selected = TabStrip1->currentIndex() == i - 1;
        if (Frame2[size_t(i - 1)]->isHidden() == selected)
            Frame2[size_t(i - 1)]->setVisible(selected);
    }
    Q_UNUSED(tab);
    // Layout is skipped while the Advanced panel is hidden; this call, made after the frame is
    // shown, catches up with a revision set in the meantime.
    LayoutAdvancedFields();
    placeArtBox();
}

void frmMain::ShiftControls(int shiftTwips, const QList<QWidget *> &controls)
{
    for (QWidget *w : controls)
        if (w)
            w->move(w->x(), w->y() + twipsToPixels(shiftTwips));
}

// Shows or hides four rows by revision and opens or closes their gaps: going from 3 to 2 hides all
// four, which takes 4 x 360 = 1440 twips off the frame.
void frmMain::LayoutAdvancedFields()
{
    if (Frame2[1]->isHidden() || Frame3->isHidden())
        return;
    const bool show = G.ID3Revision > 2;
    const int shift = show ? RowStep : -RowStep;
    struct RevisionRow {
        const char *label;
        QLineEdit *box;
        const QList<QWidget *> &below;
    };
    const RevisionRow rows[] = {
        {"Label27", txtFileOwner, m_shiftOwner},
        {"Label28", txtInternetRadioStationName, m_shiftNameStation},
        {"Label29", txtInternetRadioStationOwner, m_shiftOwnerStation},
        {"Label22", txtPaymentURL, m_shiftPayment},
    };
    for (const RevisionRow &r : rows) {
        // isHidden equal to show means the row is in the wrong state; any other row is left alone,
        // so calling this again does not shift the controls twice.
        if (r.box->isHidden() != show)
            continue;
        if (auto *label = Frame3->findChild<QLabel *>(QLatin1String(r.label)))
            label->setVisible(show);
        r.box->setVisible(show);
        ShiftControls(shift, r.below);
        // The height is kept in twips and converted afresh, so pixel rounding does not add up.
        m_frame3Height += shift;
        Frame3->resize(Frame3->width(), twipsToPixels(m_frame3Height));
    }
    UpdateAdvancedScroll();
}

// A value with a fraction goes up by one and keeps the fraction: 4.2 gives 5.2, while 4 stays 4.
// The rounding is left to UpdateAdvancedScroll.
double frmMain::NextWholeNumber(double value)
{
    return std::trunc(value) != value ? value + 1 : value;
}

void frmMain::UpdateAdvancedScroll()
{
    const double x = double(m_frame3Height - AdvancedHeight) / RowStep;
    // A frame 4167 twips high overhangs the panel by 1512, which is 4.2 rows; this becomes 5.2,
    // less one 4.2, rounded 4. The last step then covers more than one row, which
    // PlaceAdvancedFrame sees to.
    const int wanted = int(std::nearbyint(NextWholeNumber(x) - 1));
    if (VScroll1->maximum() != wanted) {
        VScroll1->setMaximum(wanted);
        VScroll1->setVisible(wanted != 0);
    }
    const int width = VScroll1->maximum() == 0 ? AdvancedWidth : AdvancedWidth - ScrollBarWidth;
    Frame3->resize(twipsToPixels(width), twipsToPixels(m_frame3Height));
    PlaceAdvancedFrame();
}

void frmMain::PlaceAdvancedFrame()
{
    const int top = -VScroll1->value() * RowStep;
    // The top at which the frame's bottom meets the panel's, such as 2655 - 4167 = -1512. With a
    // maximum of 4, value 3 puts the frame at -1080; value 4 would give -1440 but, being the last,
    // goes to -1512.
    const int lowest = AdvancedHeight - m_frame3Height;
    // The last step puts the bottom row on the panel's bottom edge.
    const int target = top < lowest || (top > lowest && VScroll1->value() == VScroll1->maximum()) ? lowest : top;
    const int y = twipsToPixels(target);
    if (Frame3->y() != y)
        Frame3->move(Frame3->x(), y);
}
