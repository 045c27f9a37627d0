// The folder line, "Select Folder" and the file list: listing a folder (or the
// opener's tracks in a cover search), the column texts and the header click.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "advtags/mLVSort.h"
#include "advtags/modBrowse.h"
#include "core/Globals.h"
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

namespace {

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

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

QString frmMain::FormatDuration(double seconds, bool store)
{
    if (!(seconds > 0)) {
        if (store)
            G.LookupDuration = 0;
        return {};
    }
    if (store)
        G.LookupDuration = seconds;
    const qint64 s = seconds < 9.0e15 ? qint64(seconds) : qint64(9.0e15);
    qint64 m = s / 60;
    const qint64 sec = s - 60 * m;
    const qint64 h = m / 60;
    m -= 60 * h;
    const QString ss = QStringLiteral("%1").arg(sec, 2, 10, QLatin1Char('0'));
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

void frmMain::readRow(clsID3 &tag, const QString &name, std::array<QString, 11> &cells) const
{
    tag.setFileName(ListedFolder + name);
    cells[0] = name;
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

bool frmMain::busyBegin()
{
    if (testAttribute(Qt::WA_SetCursor))
        return false;
    setCursor(Qt::WaitCursor);
    // Lets the pointer show; the controls that could start other work are disabled
    // or ignore input meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void frmMain::busyEnd(bool wasSet)
{
    if (wasSet)
        unsetCursor();
}

void frmMain::setCommandsEnabled(bool enabled)
{
    for (QPushButton *b : {Command2, Command3, Command6})
        if (b->isEnabled() != enabled)
            b->setEnabled(enabled);
}

void frmMain::resetPanel()
{
    G.ID3Revision = 3;
    LayoutAdvancedFields();
    for (QLineEdit *box : Frame2[0]->findChildren<QLineEdit *>())
        box->clear();
    for (QLineEdit *box : Frame3->findChildren<QLineEdit *>())
        if (box != txtCommercialInfo && box != txtArtistURL && box->parent() == Frame3)
            box->clear();
    cmbGenre->setEditText(QString());
    cmbKey->setEditText(QString());
    txtComments->clear();
    txtLyrics->clear();
    m_commentsLoaded = m_commentsShown = m_lyricsLoaded = m_lyricsShown = QString();
    m_shownTexts.clear();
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
    ++m_noRowLoad;
    ListView1->rows()->clear();
    --m_noRowLoad;
    resetPanel();
    if (Command1->isEnabled())
        Command1->setEnabled(false);
    setCommandsEnabled(false);

    std::vector<FileListModel::Cells> rows;
    bool busy = false;
    if (G.CoverSearchMode != 0) {
        const int tracks = qBound(0, int(G.CoverSearchTracks), int(G.TrackNames.size()) - 1);
        for (int n = 1; n <= tracks; ++n)
            rows.push_back({G.TrackNames[size_t(n)], G.TrackNames[size_t(n)], G.CurrentArtist, G.CurrentAlbum,
                            QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(),
                            QString(), QString()});
    } else if (!path.isEmpty()) {
        // Regular files only: a FIFO or device named like a track would block the read.
        QDirIterator it(path, QDir::Files);
        std::unique_ptr<clsID3> tag;
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (name.right(4).toLower() != G.TagEditorExtension || !it.fileInfo().isFile())
                continue;
            if (!busy)
                busy = busyBegin();
            if (!tag)
                tag = std::make_unique<clsID3>();
            FileListModel::Cells cells;
            readRow(*tag, name, cells);
            rows.push_back(std::move(cells));
        }
    }
    const bool any = !rows.empty();
    ++m_noRowLoad;
    ListView1->rows()->setRows(std::move(rows));
    SortListViewByColumn(ListView1, ListView1->SortKey + 1, true);
    --m_noRowLoad;
    busyEnd(busy);
    Command1->setEnabled(true);
    if (any) {
        EnableTagFields(true);
        setCommandsEnabled(true);
        ++m_noRowLoad;
        ListView1->selectRow(0);
        --m_noRowLoad;
        ListView1_ItemClick();
    } else {
        EnableTagFields(false);
    }
}

void frmMain::Timer1_Timer()
{
    Timer1->stop();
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
