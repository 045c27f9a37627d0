// The folder line, "Select Folder" and the file list: listing a folder (or the
// opener's tracks in a cover search), the column texts and the header click.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "advtags/mLVSort.h"
#include "advtags/modBrowse.h"
#include "core/Globals.h"
#include "tagattributes/TagStore.h"
#include "tags/MultiFrameData.h"
#include "tags/clsID3.h"
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <utility>

namespace {

// An empty folder becomes "/" here, so a caller that must tell "no folder" from the root has to
// test the text first, as LoadFolder does.
QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Works because ListedFolder ends in a separator and column 0 holds the bare file name; a row
// outside the list gives an empty path.
QString frmMain::rowPath(int row) const
{
    if (row < 0 || row >= ListView1->rows()->rowCount())
        return {};
    return ListedFolder + ListView1->rows()->text(row, 0);
}

QString frmMain::GenreDisplayText(int genreID, const QString &genre)
{
    // A text of its own shows only where the number says "Other" or none.
    if (!genre.isEmpty() && (genreID == 12 || genreID == 255))
        return genre;
    return clsID3::GenreName(genreID);
}

// With store set the value also goes to G.LookupDuration, or 0 when there is none. The folder
// listing passes false, since it runs on a worker and for each file; the row load in
// updateRowColumns passes true.
QString frmMain::FormatDuration(double seconds, bool store)
{
    // Written as a negated test so that NaN ends here too, along with zero and negative lengths.
    if (!(seconds > 0)) {
        if (store)
            G.LookupDuration = 0;
        return {};
    }
    if (store)
        G.LookupDuration = seconds;
    // Capped first, because converting a double too large for qint64 is undefined behaviour.
    const qint64 s = seconds < 9.0e15 ? qint64(seconds) : qint64(9.0e15);
    qint64 m = s / 60;
    const qint64 sec = s - 60 * m;
    const qint64 h = m / 60;
    m -= 60 * h;
    const QString ss = QStringLiteral("%1").arg(sec, 2, 10, QLatin1Char('0'));
    // 3725.9 seconds gives s 3725, h 1, m 2 and sec 5, shown as "1:02:05"; 185 seconds has no
    // hours and shows as "3:05".
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

QString frmMain::FormatBitRate(double bitsPerSecond, int encoding, bool store)
{
    if (!(bitsPerSecond > 0)) {
        if (store)
            G.LookupBitrate = 0;
        return {};
    }
    if (store)
        G.LookupBitrate = bitsPerSecond;
    const double kbps = std::floor(bitsPerSecond / 1000);
    return QString::number(kbps < 9.0e15 ? qint64(kbps) : qint64(9.0e15)) + QStringLiteral(" kbps ")
           + (encoding == 0 ? QStringLiteral("CBR") : QStringLiteral("VBR"));
}

void frmMain::readRow(clsID3 &tag, const QString &folder, const QString &name, FileListModel::Cells &cells)
{
    tag.setFileName(folder + name);
    cells[0] = name;
    // What a failed read left is not the file's tag: the row says so instead.
    if (tag.ReadFailed()) {
        cells[1] = QStringLiteral("(%1)").arg(tag.ReadFailure());
        return;
    }
    cells[1] = tag.Title();
    cells[2] = tag.Artist();
    cells[3] = tag.Album();
    cells[4] = GenreDisplayText(tag.GenreID(), tag.Genre());
    cells[5] = tag.TrackNumber();
    cells[6] = tag.TracksTotal();
    cells[7] = tag.Year();
    cells[8] = FormatDuration(tag.Length(), false);
    cells[9] = FormatBitRate(tag.BitRate(), tag.Encoding(), false);
    cells[10] = tag.Comments();
}

void frmMain::setCommandsEnabled(bool enabled)
{
    for (QPushButton *b : {Command2, Command3, Command6})
        if (b->isEnabled() != enabled)
            b->setEnabled(enabled);
}

// Empties the panel and greys it, before another file is read or when no file is shown. Revision 3
// makes LayoutAdvancedFields show the rows that need a revision above 2.
void frmMain::resetPanel()
{
    G.ID3Revision = 3;
    LayoutAdvancedFields();
    for (QLineEdit *box : Frame2[0]->findChildren<QLineEdit *>())
        box->clear();
    // The two URL boxes are emptied through their multi-value fields below, so that index, count
    // and text stay in step; the parent test passes over line edits nested inside other widgets,
    // such as an editable combo box.
    for (QLineEdit *box : Frame3->findChildren<QLineEdit *>())
        if (box != txtCommercialInfo && box != txtArtistURL && box->parent() == Frame3)
            box->clear();
    cmbGenre->setEditText(QString());
    cmbKey->setEditText(QString());
    txtComments->clear();
    txtLyrics->clear();
    m_commentsLoaded = m_commentsShown = m_lyricsLoaded = m_lyricsShown = QString();
    m_shownTexts.clear();
    m_boxValues.clear();
    LoadArtPictures(CommercialInfo, std::make_shared<MultiFrameData>());
    LoadArtPictures(ArtistURL, std::make_shared<MultiFrameData>());
    LoadArtPictures(Art, std::make_shared<MultiFrameData>());
    lblBrowse->hide();
    EnableTagFields(false);
}

void frmMain::LoadFolder(const QString &path)
{
    // "/" stays the root; any other folder gets its separator.
    const QString folder = withSeparator(path);
    ListedFolder = folder;
    m_listRead.cancel();
    m_rowRead.cancel();
    m_pictureRead.cancel();
    // Forgotten before the rows go, so that showsWhole answers false until a file has been read
    // from the new list.
    m_shownPath.clear();
    // A counter rather than a flag, so that bracketed stretches can nest; each raise needs its own
    // lowering.
    ++m_noRowLoad;
    ListView1->rows()->clear();
    --m_noRowLoad;
    resetPanel();
    setCommandsEnabled(false);

    if (G.CoverSearchMode != 0) {
        std::vector<FileListModel::Cells> rows;
        // Entry 0 of TrackNames is not listed, hence the limit of size minus one: 12 tracks with
        // 10 entries give rows 1 to 9.
        const int tracks = qBound(0, int(G.CoverSearchTracks), int(G.TrackNames.size()) - 1);
        for (int n = 1; n <= tracks; ++n)
            rows.push_back({G.TrackNames[size_t(n)], G.TrackNames[size_t(n)], G.CurrentArtist, G.CurrentAlbum,
                            QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(),
                            QString(), QString()});
        showListing(std::move(rows));
        return;
    }
    // Tests path and not folder, which is already "/" for an empty path and would list the root.
    if (path.isEmpty()) {
        showListing({});
        return;
    }
    // The files are read on a worker; "Select Folder" stays at hand, and a new
    // folder drops this listing.
    if (!testAttribute(Qt::WA_SetCursor)) {
        setCursor(Qt::BusyCursor);
        m_listCursor = true;
    }
    // Held by both functions, so the rows outlive a dropped listing while the worker still fills
    // them; extension is copied so that the worker does not read G.
    auto rows = std::make_shared<std::vector<FileListModel::Cells>>();
    const QString extension = G.TagEditorExtension;
    m_listRead.start(
        this, [rows, folder, extension](const platform::Worker &worker) { readRows(folder, extension, worker, *rows); },
        [this, rows] { showListing(std::move(*rows)); });
}

void frmMain::readRows(const QString &folder, const QString &extension, const platform::Worker &worker,
                       std::vector<FileListModel::Cells> &rows)
{
    // Regular files only: a FIFO or device named like a track would block the read.
    QDirIterator it(folder, QDir::Files);
    std::unique_ptr<clsID3> tag;
    while (it.hasNext() && !worker.cancelled()) {
        it.next();
        const QString name = it.fileName();
        // The name's last four characters are lowered before comparing, so the setting has to be
        // lower case with its dot, such as ".mp3" to match "Song.MP3".
        if (name.right(4).toLower() != extension || !it.fileInfo().isFile())
            continue;
        if (!tag)
            tag = std::make_unique<clsID3>();
        FileListModel::Cells cells;
        readRow(*tag, folder, name, cells);
        rows.push_back(std::move(cells));
    }
}

void frmMain::showListing(std::vector<FileListModel::Cells> rows)
{
    const bool any = !rows.empty();
    ++m_noRowLoad;
    ListView1->rows()->setRows(std::move(rows));
    SortListViewByColumn(ListView1, ListView1->SortKey + 1, true);
    --m_noRowLoad;
    // Gives the cursor back once, and only if LoadFolder set it.
    if (std::exchange(m_listCursor, false))
        unsetCursor();
    if (!Command1->isEnabled())
        Command1->setEnabled(true);
    if (any) {
        setCommandsEnabled(true);
        ++m_noRowLoad;
        ListView1->selectRow(0);
        --m_noRowLoad;
        // Called directly because the selection above is made with m_noRowLoad raised.
        ListView1_ItemClick();
    } else {
        EnableTagFields(false);
    }
}

void frmMain::Timer1_Timer()
{
    Timer1->stop();
    // Lets pending painting happen before the listing starts, while clicks and keys are held back
    // until later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LoadFolder(Text1->text());
}

void frmMain::Command1_Click()
{
    if (G.CoverSearchMode == 1 || G.CoverSearchMode == 2) {
        close();
        return;
    }
    const QString path = BrowseForFolder(this, tr("Select a folder:"), withSeparator(Text1->text()));
    if (path.isEmpty())
        return;
    Text1->setText(path);
    LoadFolder(path);
}

void frmMain::ListView1_ColumnClick(int column)
{
    if (G.CoverSearchMode == 0) {
        SortListViewByColumn(ListView1, column);
        KeepFocusedItemVisible(ListView1, false);
    }
    // The header turns its own arrow on a click; the list's order decides it.
    ShowSortIcons(ListView1);
}
