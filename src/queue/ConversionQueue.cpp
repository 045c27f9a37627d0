/*
 * Keeps the list of songs as rows in a tree view and, beside it, the paths and names under the
 * same row numbers. Whatever changes the rows must change all three together. A click or a moved
 * highlight ends in takeRow, which sets the positions and the current file and refreshes the track
 * panel. Changes made by the code itself raise m_quiet so that the highlight signal does not run
 * that path too. Play lists are read and written through numbered slots of the player. The hooks
 * for the track panel, lyrics and file picker are optional and are tested before use.
 */
#include "queue/ConversionQueue.h"
#include "deckplayer/DeckPlayer.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "queue/frmSelectFiles.h"
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The last separator (either kind) before position `before`; -1 when none.
qsizetype lastSeparator(const QString &path, qsizetype before)
{
    // The search starts just below the given position, so passing a separator's own index finds
    // the one before it. Position 0 leaves nothing to search and gives -1.
    for (qsizetype i = before - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\'))
            return i;
    return -1;
}

// A missing file or a folder counts as 0 bytes, so its row can still be shown.
qint64 fileSize(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() ? fi.size() : 0;
}

// Shows the hourglass for the life of the object.
struct WaitCursor {
    // Qt stacks override cursors. Restoring in the destructor keeps the stack even on early
    // returns too.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

bool converting() { return G.flgConverting != 0; }
bool playing() { return G.flgPlaying != 0; }

} // namespace

// Captions and patterns alternate between the bars. qtFilter turns the string into Qt's form
// before a dialog gets it.
const QString ConversionQueue::LoadFilter = QStringLiteral(
    "Play List Formats  WPL / M3U / PLS|*.m3u;*.pls;*.wpl|M3U PlayList (*.m3u)|*.m3u|"
    "PLS PlayList (*.pls)|*.pls|WPL PlayList (*.wpl)|*.wpl");
const QString ConversionQueue::SaveFilter =
    QStringLiteral("M3U PlayList (*.m3u)|*.m3u|PLS PlayList (*.pls)|*.pls|WPL PlayList (*.wpl)|*.wpl");

ConversionQueue::ConversionQueue(QTreeWidget *lstvQueue, DeckPlayer *player, QObject *parent)
    : QObject(parent), m_view(lstvQueue), m_player(player)
{
    Q_ASSERT(m_view && m_player);
    // Column 0 is an empty hidden one, so title, folder and size are columns 1, 2 and 3. The
    // search and the header text use these numbers. A view that already has four columns keeps its
    // own headers.
    if (m_view->columnCount() < 4) {
        m_view->setColumnCount(4);
        m_view->setHeaderLabels({QString(), QStringLiteral("Title"), QStringLiteral("Folders \\ File Type"),
                                 QStringLiteral("File Size")});
        m_view->setColumnHidden(0, true);
    }
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setRootIsDecorated(false);
    // Row i of the view must stay entry i of the paths and names, which sorting by a column would
    // break.
    m_view->setSortingEnabled(false);
    m_view->setUniformRowHeights(true);
    // However the user moves the highlight (a click, the arrow and page keys,
    // Home, End), the panel and what it offers follow that row.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { highlightMoved(current); });
    // Mouse events of a scrolling view go to its viewport, so the filter for presses sits there.
    m_view->viewport()->installEventFilter(this);
}

ConversionQueue::~ConversionQueue()
{
    // A picker with a parent is left for that parent to delete.
    if (m_picker && !m_picker->parent())
        delete m_picker;
}

// A row outside the lists, -1 included, gives an empty string. takeRow relies on this when nothing
// is selected.
QString ConversionQueue::fullFileName(int row) const { return m_paths.value(row); }
QString ConversionQueue::displayName(int row) const { return m_names.value(row); }

void ConversionQueue::setSelectedRow(int row) { m_selected = row >= 0 && row < count() ? row : -1; }

// Marks a row in the view and in m_selected and does no more. The positions, the current file and
// the panel stay as they are until the caller sees to them. A row out of range clears the
// selection.
void ConversionQueue::selectItem(int row)
{
    // The old value comes back at the end rather than false, so a call made inside another quiet
    // block, as in putBack, does not end that block early.
    const QScopedValueRollback quiet(m_quiet, true);
    setSelectedRow(row);
    if (m_selected < 0) {
        m_view->clearSelection();
        return;
    }
    QTreeWidgetItem *item = m_view->topLevelItem(m_selected);
    m_view->setCurrentItem(item);
    item->setSelected(true);
    m_view->scrollToItem(item);
}

// Reads the size from the disk. The overload below takes a size that is already known and spares
// that.
RowTexts ConversionQueue::rowTexts(const QString &path, const QString &displayName, bool typeFromName)
{
    return rowTexts(path, displayName, typeFromName, fileSize(path));
}

RowTexts ConversionQueue::rowTexts(const QString &path, const QString &displayName, bool typeFromName, qint64 bytes)
{
    RowTexts t;
    // The extension whole: ".flac" shows "FLAC", not "LAC", and leaves no dot in the title.
    t.title = platform::withoutExtension(displayName);
    const QString type = platform::extension(typeFromName ? displayName : path);
    const qsizetype L = lastSeparator(path, path.size());
    const qsizetype F = L >= 0 ? lastSeparator(path, L) : -1;
    const qsizetype P = F >= 0 ? lastSeparator(path, F) : -1;
    const QString folder = L >= 0 ? path.mid(F + 1, L - F - 1) : QString();
    const QString parent = F >= 0 ? path.mid(P + 1, F - P - 1) : QString();
    t.folder = parent + QStringLiteral(" \\ ") + folder + QStringLiteral(" - ") + type;
    t.size = sizeText(bytes);
    return t;
}

QString ConversionQueue::sizeText(qint64 bytes)
{
    // At least five characters with leading zeros, so sizes below 100 MB line up: 3670016 bytes is
    // 3.5 and shows as "03.50 MB". asprintf writes a point, which is then changed to the user's
    // decimal sign.
    QString s = QString::asprintf("%05.2f", double(bytes) / 1048576.0);
    s.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return s + QStringLiteral(" MB");
}

QString ConversionQueue::headerText(int rows)
{
    return QStringLiteral("Title    ( ") + QString::number(rows) + QStringLiteral(" Songs )");
}

void ConversionQueue::writeHeader()
{
    if (QTreeWidgetItem *h = m_view->headerItem())
        h->setText(1, headerText(count()));
}

// A negative size means unknown and has the file measured. 0 is a known size and is shown as it
// is.
static QTreeWidgetItem *makeItem(const QString &path, const QString &name, bool typeFromName, qint64 bytes = -1)
{
    const RowTexts t = bytes < 0 ? ConversionQueue::rowTexts(path, name, typeFromName)
                                 : ConversionQueue::rowTexts(path, name, typeFromName, bytes);
    return new QTreeWidgetItem(QStringList{QString(), t.title, t.folder, t.size});
}

// Adds one song at the end of the rows and both lists, and tells listeners at once. The song count
// in the header is left to the caller. A title that is given replaces the one made from the name.
void ConversionQueue::AddOne(const QString &path, const QString &displayName, const QString &title)
{
    QTreeWidgetItem *item = makeItem(path, displayName, false);
    if (!title.isEmpty())
        item->setText(1, title);
    m_names << displayName;
    m_paths << path;
    m_view->addTopLevelItem(item);
    // One message for a whole folder of such names, after the adding.
    if (platform::nameNotText(path)) {
        // An empty list means no message is waiting, so the first such name alone starts the
        // timer. It fires once control is back in the event loop, when the whole batch has been
        // added. With 25 names the text has 10 of them and "... and 15 more."
        if (m_notText.isEmpty())
            QTimer::singleShot(0, this, [this] {
                const QStringList lines = m_notText.mid(0, 10);
                QString text;
                for (const QString &p : lines)
                    text += platform::nameNotTextMessage(p) + QLatin1Char('\n');
                if (m_notText.size() > lines.size())
                    text += QStringLiteral("... and %1 more.").arg(m_notText.size() - lines.size());
                // Emptied before the box opens, because the box runs an event loop of its own:
                // names added meanwhile then start a message of their own.
                m_notText.clear();
                platform::messageBox(dialogParent(), QMessageBox::Warning, QStringLiteral("Add Files"), text.trimmed());
            });
        m_notText << path;
    }
    emit queueChanged();
}

// Replaces all the rows in one go, with one signal at the end. For each new row fromRows can name
// the old row it came from, and sizes its size in bytes. Either list may be short or empty, and
// the missing entries count as -1: build the row anew and measure the file. The selection is lost,
// so the caller selects again.
void ConversionQueue::replaceAll(const QStringList &paths, const QStringList &names, bool typeFromName,
                                  const QList<int> &fromRows, const QList<qint64> &sizes)
{
    // When the lists differ in length the extra entries are dropped, so that paths and names stay
    // paired.
    const qsizetype n = qMin(paths.size(), names.size());
    const QScopedValueRollback quiet(m_quiet, true);
    m_view->setUpdatesEnabled(false);
    QList<QTreeWidgetItem *> items;
    items.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A row the queue holds still keeps its texts as shown (a title of its own,
        // a play list's type).
        const int from = fromRows.value(i, -1);
        // The old row is reused only if it still holds the same path, so a row number that no
        // longer fits leads to a new row and not to another song's texts.
        const bool kept = from >= 0 && from < count() && m_paths[from] == paths[i];
        QTreeWidgetItem *old = kept ? m_view->topLevelItem(from) : nullptr;
        // The old rows are cloned because clear below deletes them. All of this has to happen
        // while the view and m_paths still hold the old queue.
        items << (old ? old->clone() : makeItem(paths[i], names[i], typeFromName, sizes.value(i, -1)));
    }
    m_view->clear();
    m_selected = -1;
    m_paths = paths.mid(0, n);
    m_names = names.mid(0, n);
    m_view->addTopLevelItems(items);
    m_view->setUpdatesEnabled(true);
    emit queueChanged();
}

// Copies the texts and not the items, so the snapshot outlives any clearing of the view.
QueueRows ConversionQueue::rowsNow() const
{
    QueueRows r;
    r.paths = m_paths;
    r.names = m_names;
    r.texts.reserve(count());
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_view->topLevelItem(i);
        QStringList texts;
        for (int c = 0; c < item->columnCount(); ++c)
            texts << item->text(c);
        r.texts << texts;
    }
    r.selected = m_selected;
    r.lstPosn = LstPosn;
    r.playPosn = PlayPosn;
    r.currentFile = CurrentFile;
    return r;
}

// Restores a snapshot from rowsNow. The texts come back as they were shown, without measuring the
// files again, and a row that has no saved texts is built from its path and name.
void ConversionQueue::putBack(const QueueRows &rows)
{
    const QScopedValueRollback quiet(m_quiet, true);
    const qsizetype n = qMin(rows.paths.size(), rows.names.size());
    QList<QTreeWidgetItem *> items;
    items.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        items << (i < rows.texts.size() ? new QTreeWidgetItem(rows.texts[i]) : makeItem(rows.paths[i], rows.names[i], false));
    m_view->setUpdatesEnabled(false);
    m_view->clear();
    m_paths = rows.paths.mid(0, n);
    m_names = rows.names.mid(0, n);
    m_view->addTopLevelItems(items);
    m_view->setUpdatesEnabled(true);
    // Has to follow the refilling of lists and view: the row number is checked against the new
    // count and its item is looked up in the view.
    selectItem(rows.selected);
    LstPosn = rows.lstPosn;
    PlayPosn = rows.playPosn;
    CurrentFile = rows.currentFile;
    writeHeader();
    emit queueChanged();
}

void ConversionQueue::keepUsersRows()
{
    // A job inside another job's keeps the rows the first one kept: those are the user's.
    if (!m_usersRows)
        m_usersRows = rowsNow();
}

void ConversionQueue::giveBackUsersRows()
{
    // The snapshot is taken out before putBack runs, so a listener to queueChanged that asks for
    // usersPaths gets the live queue. A second call finds nothing and does nothing.
    if (std::optional<QueueRows> rows = std::exchange(m_usersRows, std::nullopt))
        putBack(*rows);
}

// While a job has put its own rows in the queue these are the rows set aside, cut to the same
// length that putBack would restore. Otherwise they are the rows on show.
QStringList ConversionQueue::usersPaths() const
{
    return m_usersRows ? m_usersRows->paths.mid(0, qMin(m_usersRows->paths.size(), m_usersRows->names.size())) : m_paths;
}

// Empties rows, lists and selection, but not the positions, the current file or the header.
// ClearAll resets those as well.
void ConversionQueue::clearLists()
{
    const QScopedValueRollback quiet(m_quiet, true);
    m_view->clear();
    m_names.clear();
    m_paths.clear();
    m_selected = -1;
    emit queueChanged();
}

void ConversionQueue::RemoveSelected()
{
    const int s = m_selected;
    // Works on copies, as replaceAll compares against the old lists while it builds the new ones.
    QStringList paths = m_paths, names = m_names;
    if (s >= 0 && s < paths.size()) {
        paths.removeAt(s);
        names.removeAt(s);
    }
    // Every remaining row is rebuilt and measured again.
    replaceAll(paths, names);
    // With row 3 removed, row 2 is selected. With row 0 removed nothing is, and rowClicked then
    // empties the current file and clears the panel.
    if (s >= 1)
        selectItem(s - 1); // the row that stood above the removed one
    rowClicked();
}

void ConversionQueue::ClearAll()
{
    if (onClearCurrent)
        onClearCurrent();
    clearLists();
    PlayPosn = 0;
    LstPosn = 0;
    CurrentFile.clear();
    if (onLyricsOff)
        onLyricsOff();
    writeHeader();
}

void ConversionQueue::rowClicked()
{
    // Stays -1 when no row is selected. takeRow then keeps m_selected and refreshes from that.
    int row = -1;
    for (const QModelIndex &ix : m_view->selectionModel()->selectedRows())
        row = qMax(row, ix.row()); // with several selected items the last one wins
    takeRow(row);
}

// Makes a row the chosen one. LstPosn stands still while converting and PlayPosn while playing, so
// a click cannot move the place a running job works from.
void ConversionQueue::takeRow(int row)
{
    if (row >= 0 && row < count()) {
        m_selected = row;
        if (!converting())
            LstPosn = row;
        if (!playing())
            PlayPosn = row;
    }
    // During a conversion the highlight may move, but the current file and the panel keep their
    // state.
    if (converting())
        return;
    CurrentFile = fullFileName(m_selected);
    refreshTrackPanel();
}

void ConversionQueue::viewClicked()
{
    // One mouse click on another row comes in twice, first as a moved highlight and then as a
    // click. highlightMoved has done the work by then, so the click just lowers the flag. A click
    // on the row already highlighted moves nothing and is handled here.
    if (m_pressMoved) {
        m_pressMoved = false;
        return;
    }
    rowClicked();
}

void ConversionQueue::highlightMoved(const QModelIndex &current)
{
    // Clearing the view reports an invalid index, and a row may be in the view before the lists
    // have it. Neither stands for a song that can be taken.
    if (m_quiet || !current.isValid() || current.parent().isValid() || current.row() >= count())
        return;
    // Set for moves by keyboard too, which is why eventFilter lowers it at the next mouse press.
    // Otherwise a click after an arrow key would be lost.
    m_pressMoved = true;
    // A mouse press moves the highlight before it selects the row, and the focus
    // given by Tab moves it without selecting: the row under the highlight is
    // the one picked either way.
    QItemSelectionModel *selection = m_view->selectionModel();
    // Without this test a row already selected would be selected again for nothing.
    if (!selection->isRowSelected(current.row(), current.parent()))
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    takeRow(current.row());
}

void ConversionQueue::refreshTrackPanel()
{
    // The panel's refresh brings the song count up to date when it shows a row;
    // with no row highlighted (the first row removed, the queue emptied) it
    // stands for no file.
    if (m_selected >= 0 && !fullFileName(m_selected).isEmpty())
        writeHeader();
    else if (onClearCurrent)
        onClearCurrent();
    // Runs for a shown row and for none, after the header or the clearing above.
    if (onUpdateID)
        onUpdateID();
}

// Sets both positions to the first row but neither the current file nor the panel, so its callers
// refresh the panel afterwards. An empty queue keeps its old positions.
void ConversionQueue::selectFirstRow()
{
    if (count() == 0)
        return;
    selectItem(0);
    LstPosn = 0;
    PlayPosn = 0;
}

// --- play lists -------------------------------------------------------------

QString ConversionQueue::defaultPlayListPath()
{
    const QString app = G.AppPath.isEmpty() ? platform::appPath() : G.AppPath;
    return platform::joinPath(app, QStringLiteral("PL.m3u"));
}

QString ConversionQueue::qtFilter(const QString &windowsFilter)
{
    return platform::qtFileFilter(windowsFilter);
}

// An empty path asks the user for a file and reports what goes wrong. Any other path loads the
// default list and fails silently. The list is read into a slot of the player first, so the queue
// is untouched until reading has succeeded.
bool ConversionQueue::LoadPlayList(const QString &path)
{
    constexpr int slot = 2;
    const bool ask = path.isEmpty();
    if (ask) {
        const QString start = !G.DefaultAudioFolder.isEmpty() ? G.DefaultAudioFolder : G.LastInputFolder;
        const QStringList chosen = platform::fileDialog(dialogParent(), platform::FileDialogKind::Open, QString(),
                                                        start, qtFilter(LoadFilter));
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false; // cancelled: the queue stays as it was
        // Created after the file dialog has closed, so the hourglass covers the reading and not
        // the choosing.
        WaitCursor busy;
        if (m_player->OpenPlayList(slot, chosen.first(), 0) != 0) {
            platform::messageBox(dialogParent(), QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                                 QStringLiteral("Error loading playlist"));
            return false;
        }
    } else {
        WaitCursor busy;
        if (m_player->OpenPlayList(slot, defaultPlayListPath(), 0) != 0)
            return false; // no default file: nothing to say
    }
    const QList<playlist::Entry> &entries = m_player->playList(slot);
    const int n = entries.size();
    // An empty list chosen by the user leaves the queue alone. An empty default list goes on and
    // empties the queue.
    if (ask && n == 0) {
        platform::messageBox(dialogParent(), QMessageBox::Information, QStringLiteral("Load Play List"),
                             QStringLiteral("No audio files found"));
        return false;
    }
    WaitCursor busy;
    QStringList paths, names;
    paths.reserve(n);
    names.reserve(n);
    for (const playlist::Entry &e : entries) {
        paths << e.path;
        names << e.name;
    }
    // true takes the file type shown in each row from the entry's name instead of its path.
    replaceAll(paths, names, true);
    if (n > 0) {
        selectFirstRow();
        refreshTrackPanel();
    }
    return true;
}

// Slot 3 of the player is built from the queue for every save.
static constexpr int SaveSlot = 3;

// Clears the slot before filling it, so nothing of an earlier save remains. The index passed along
// keeps the order of the queue.
void ConversionQueue::fillSaveSlot(const QStringList &paths)
{
    m_player->ClearPlayList(SaveSlot);
    m_player->OpenPlayList(SaveSlot, QString(), 0);
    for (int i = 0; i < paths.size(); ++i)
        m_player->AddToPlayList(SaveSlot, paths[i], i);
}

void ConversionQueue::SaveDefaultPlayList()
{
    // Saves the user's own rows even while a job has replaced them on show.
    fillSaveSlot(usersPaths());
    m_player->SavePlayList(SaveSlot, defaultPlayListPath(), 0);
}

void ConversionQueue::mnuSavePlayList()
{
    if (count() == 0) {
        Message(QStringLiteral("save"), QStringLiteral("Queue empty, select files to the queue"), 0);
        return;
    }
    // The slot is filled before the dialog opens, so what is saved is the queue as it stood when
    // the command was given.
    fillSaveSlot(m_paths);
    const QStringList chosen = platform::fileDialog(dialogParent(), platform::FileDialogKind::Save, QString(),
                                                    G.DefaultAudioFolder, qtFilter(SaveFilter));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The format follows the chosen name's extension (the dialog's filter
    // adds it); a name without one of the three is saved as M3U.
    QString file = chosen.first();
    // The extension is compared in capitals. "mix.pls" gives format 1, while "mix.txt" matches
    // none and becomes "mix.txt.m3u" in format 0.
    const QString ext = platform::extension(file);
    int format = 0;
    if (ext == QLatin1String("PLS"))
        format = 1;
    else if (ext == QLatin1String("WPL"))
        format = 2;
    else if (ext != QLatin1String("M3U"))
        file += QStringLiteral(".m3u");
    // The reason goes below the message: the old list stays as it was.
    if (m_player->SavePlayList(SaveSlot, file, format) != 0) {
        const QString why = m_player->PlayListSaveError();
        platform::messageBox(dialogParent(), QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                             QStringLiteral("Error Saving Play List") +
                                 (why.isEmpty() ? QString() : QStringLiteral("\n\n") + file + QStringLiteral(": ") + why));
    }
}

// Adds the conversion check that mnuSelectPlayList does not make itself.
void ConversionQueue::mnuLoadPlayList()
{
    if (refuseDuringConversion(QStringLiteral("Play List"), QStringLiteral("Not available during conversion")))
        return;
    mnuSelectPlayList();
}

void ConversionQueue::mnuSelectPlayList()
{
    // Runs before the file dialog, so it has taken effect even when the user cancels.
    if (onClearID)
        onClearID();
    G.flgRipConvert = 0;
    LoadPlayList(QString());
}

// --- search -----------------------------------------------------------------

bool ConversionQueue::Search(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QString needle = text.toUpper();
    const int column = flgSearchFolder ? 2 : 1;
    // SearchPosn is the last match counted from 1, and the search goes on with the row after it.
    // With matches in the third and sixth rows, the first call stops at 3 and the next starts at 4
    // and stops at 6.
    for (int i = qMax(0, SearchPosn) + 1; i <= count(); ++i) {
        if (!m_view->topLevelItem(i - 1)->text(column).toUpper().contains(needle))
            continue;
        SearchPosn = i;
        // selectItem is silent, so rowClicked follows to set the positions and the panel as a real
        // click would.
        selectItem(i - 1);
        rowClicked();
        return true;
    }
    return false; // not found: nothing changes, and the search does not wrap
}

// The filter is taken off the old box first, so that box no longer triggers searches. A null
// pointer just detaches.
void ConversionQueue::attachSearchBox(QLineEdit *txtSearch)
{
    if (m_searchBox)
        m_searchBox->removeEventFilter(this);
    m_searchBox = txtSearch;
    if (m_searchBox)
        m_searchBox->installEventFilter(this);
}

bool ConversionQueue::eventFilter(QObject *o, QEvent *e)
{
    // Starts each mouse press with the flag down, so viewClicked sees whether this very press
    // moved the highlight.
    if (o == m_view->viewport() && e->type() == QEvent::MouseButtonPress)
        m_pressMoved = false;
    if (o == m_searchBox && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The filter runs before the box receives the key, so the text is still empty when its
        // first letter is typed.
        if (m_searchBox->text().isEmpty())
            SearchPosn = 0; // a new text typed into an empty box starts at the first row
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            cmdSearch();
            // Enter stops here and does not travel on to the box or its window.
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

void ConversionQueue::cmdSearch()
{
    if (refuseDuringConversion(QStringLiteral("Search"), QStringLiteral("Not available during convertion")))
        return;
    if (m_searchBox)
        Search(m_searchBox->text());
}

// 1 searches titles and 2 folders. Any other index changes nothing and sends no signal. SearchPosn
// is kept, so the next search goes on from the last match.
void ConversionQueue::cmdSearchMode(int index)
{
    if (index == 1)
        flgSearchFolder = 0;
    else if (index == 2)
        flgSearchFolder = 1;
    else
        return;
    emit searchModeChanged(flgSearchFolder);
}

// --- commands ---------------------------------------------------------------

bool ConversionQueue::refuseDuringConversion(const QString &caption, const QString &text)
{
    // True tells the caller to stop, and the user has then already been told why.
    if (!converting())
        return false;
    Message(caption, text, 0);
    return true;
}

void ConversionQueue::cmdRemove()
{
    if (playing() || converting()) {
        Message(QStringLiteral("Remove selected song"), QStringLiteral("Not available during Converting or Playback"), 0);
        return;
    }
    Message(QStringLiteral("Remove"), QStringLiteral("Remove selected song?"), 1);
    // Message leaves its answer in G.flgMessageNo, where 1 means the user declined. It is read at
    // once, before another message can replace it.
    if (G.flgMessageNo == 1)
        return;
    if (m_selected < 0) {
        Message(QStringLiteral("Remove"), QStringLiteral("Click on a song to select"), 0);
        return;
    }
    RemoveSelected();
}

void ConversionQueue::cmdClear()
{
    if (playing() || converting()) {
        Message(QStringLiteral("Clear"), QStringLiteral("Not available during Converting or Playback"), 0);
        return;
    }
    Message(QStringLiteral("Queue"), QStringLiteral("Clear Queue"), 1);
    if (G.flgMessageNo == 1)
        return;
    ClearAll();
}

// Opens nothing itself: it resets the play position and tells the caller whether it may go on.
bool ConversionQueue::cmdOpen()
{
    if (refuseDuringConversion(QStringLiteral("Select Files"), QStringLiteral("Not available during conversion")))
        return false;
    PlayPosn = 0;
    return true;
}

void ConversionQueue::mnuSelectFiles()
{
    if (onClearID)
        onClearID();
    // Tested before the picker opens, so no files are added while that format is selected.
    if (isAPE && isAPE()) {
        platform::messageBox(dialogParent(), QMessageBox::Information, QStringLiteral("APE Format Selected"),
                             QStringLiteral("APE Monkey Audio format for CD conversion only"));
        return;
    }
    G.flgRipConvert = 0;
    cmdAddFile();
}

void ConversionQueue::mnuFiles()
{
    if (refuseDuringConversion(QStringLiteral("Files"), QStringLiteral("Not available during conversion")))
        return;
    cmdAddFile();
}

void ConversionQueue::cmdAddFile()
{
    // A hook that is set takes the place of the built-in dialog. What follows runs for both and
    // does not ask whether files were added, so closing the picker also goes back to the first
    // row.
    if (showFilePicker)
        showFilePicker();
    else
        platform::execModal(picker());
    if (QWidget *w = dialogParent())
        w->update();
    selectFirstRow();
    refreshTrackPanel();
}

// Clears without asking, unlike cmdClear, and checks for a conversion but not for playback.
void ConversionQueue::mnuClearQueue()
{
    if (refuseDuringConversion(QStringLiteral("Clear"), QStringLiteral("Not available during conversion")))
        return;
    cmdClearQueue();
}

void ConversionQueue::cmdClearQueue()
{
    // Leaves nothing stale: header, positions and the track panel go with the rows.
    ClearAll();
}

QWidget *ConversionQueue::dialogParent() const
{
    return m_dialogParent ? m_dialogParent : m_view->window();
}

frmSelectFiles *ConversionQueue::picker()
{
    // Made at first use and kept for later calls, so it keeps the parent that dialogParent gave at
    // that moment.
    if (!m_picker)
        m_picker = new frmSelectFiles(this, dialogParent());
    return m_picker;
}
