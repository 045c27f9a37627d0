#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class QLineEdit;
class QModelIndex;
class QWidget;
class DeckPlayer;
class frmSelectFiles;

// The texts of one queue row (the list view's sub-items 1 to 3).
struct RowTexts {
    QString title;
    QString folder;
    QString size;
};

// The rows of the queue as they stand: paths, names, the texts each row shows, the
// highlighted row and the positions. Kept aside while another job uses the queue
// as its work list, and put back whole after.
struct QueueRows {
    QStringList paths, names;
    QList<QStringList> texts;   // the list view's columns of each row
    int selected = -1;
    int lstPosn = 0, playPosn = 0;
    QString currentFile;
};

// The conversion queue: the rows the converter, the player and the CD burner
// work on. One model behind the three lists the rest of the program uses:
// the visible list view lstvQueue (item i+1 is row i; here: top-level item i),
// the display names lstQueue and the full paths lstFullFileName, always in
// step. LstPosn is the converter's row, PlayPosn the player's, both from 0.
class ConversionQueue : public QObject {
    Q_OBJECT
public:
    // The main window owns lstvQueue (columns: hidden, "Title",
    // "Folders \ File Type", "File Size") and the player.
    ConversionQueue(QTreeWidget *lstvQueue, DeckPlayer *player, QObject *parent = nullptr);
    ~ConversionQueue() override;

    // --- the model --------------------------------------------------------
    int count() const { return m_names.size(); }
    const QStringList &lstQueue() const { return m_names; }
    const QStringList &lstFullFileName() const { return m_paths; }
    // The full path of a row; empty past the end or for -1.
    QString fullFileName(int row) const;
    QString displayName(int row) const;
    QTreeWidget *lstvQueue() const { return m_view; }
    DeckPlayer *player() const { return m_player; }

    // The selected row (the selected index of lstQueue), -1 when none.
    // Setting it runs no handler.
    int selectedRow() const { return m_selected; }
    void setSelectedRow(int row);
    // Selects the list-view item of a row (and the row), scrolls it into
    // view; runs no handler. -1 clears the view's selection.
    void selectItem(int row);

    int LstPosn = 0;
    int PlayPosn = 0;
    QString CurrentFile;   // full path of the row last clicked outside a conversion

    // Search state: kept between searches for the whole run.
    int flgSearchFolder = 0;  // 0 title column, 1 folder column
    int SearchPosn = 0;       // item number (from 1) of the last match

    // Texts of a row from its path and display name. typeFromName: the type
    // is taken from the display name rather than the path (play-list rows).
    static RowTexts rowTexts(const QString &path, const QString &displayName, bool typeFromName = false);
    // The same with the file's length measured already (on a worker): no file is read.
    static RowTexts rowTexts(const QString &path, const QString &displayName, bool typeFromName, qint64 bytes);
    static QString sizeText(qint64 bytes);
    static QString headerText(int rows);

    // --- operations ---------------------------------------------------------
    // Appends one row; selection, positions and header stay as they are. The
    // title column shows `title`, or when that is empty the display name less
    // its extension.
    void AddOne(const QString &path, const QString &displayName, const QString &title = QString());
    // Replaces every row at once (the picker's Done, the play-list loader).
    // Selection is cleared; positions and header stay as they are. fromRows,
    // beside the paths: the row of the queue a path stands in now, whose texts
    // it keeps (-1 or none: texts made anew). sizes, beside the paths: the length
    // of a file measured already (-1 or none: measured here).
    void replaceAll(const QStringList &paths, const QStringList &names, bool typeFromName = false,
                    const QList<int> &fromRows = {}, const QList<qint64> &sizes = {});
    // The rows as they stand, and putting them back so (no file is read; the header
    // counts them).
    QueueRows rowsNow() const;
    void putBack(const QueueRows &rows);
    // A job that takes the queue as its work list (a CD rip) keeps the user's rows
    // here while it runs and gives them back at its end: whatever ends the program
    // meanwhile (a close, an end signal) saves the user's queue, never the job's rows.
    void keepUsersRows();
    void giveBackUsersRows();
    // The paths of the user's queue: the rows kept aside while a job works on the
    // queue, else the rows as they stand.
    QStringList usersPaths() const;
    // Empties the three lists and nothing else.
    void clearLists();
    // Removes the selected row, rebuilds the rest, selects the row above and
    // runs the row-click handler.
    void RemoveSelected();
    // Empties the queue, clears the track panel, PlayPosn and LstPosn to 0,
    // header to 0 songs.
    void ClearAll();
    // The row-click handler: the view's selected item becomes the selected row,
    // LstPosn (outside a conversion), PlayPosn (while idle), CurrentFile, and
    // the track panel is refreshed. The queue runs it itself whenever the user
    // moves the highlight (mouse, keys), so the panel follows the highlighted
    // row; selectItem and the other moves of the program run no handler.
    void rowClicked();
    // A click on a row (the main window connects the view's itemClicked to it):
    // the row-click handler, unless the press had moved the highlight already.
    void viewClicked();
    // Writes the header of the title column with the current row count.
    void writeHeader();

    // Loads a play list into the queue. Empty path: the user picks one in an
    // Open dialog (a cancelled dialog leaves the queue alone). Any other
    // path: the default queue file PL.m3u in AppPath. Returns true when the
    // queue was replaced.
    bool LoadPlayList(const QString &path);
    // Writes the path of every row of the user's queue (see usersPaths) to PL.m3u in
    // AppPath (M3U). Silent.
    void SaveDefaultPlayList();
    static QString defaultPlayListPath();

    // Runs a search from SearchPosn+1; true when a row was found and selected.
    bool Search(const QString &text);

    // The search box of the main window: Enter searches, a key in an empty
    // box restarts the search from the first row.
    void attachSearchBox(QLineEdit *txtSearch);

    // The file picker; created at its first use and kept (its lists survive
    // between showings).
    frmSelectFiles *picker();

    // Windows filter text ("desc|*.a;*.b|...") as a Qt file-dialog filter.
    static QString qtFilter(const QString &windowsFilter);
    static const QString LoadFilter;
    static const QString SaveFilter;

    // The window dialogs are shown over (defaults to lstvQueue's window).
    void setDialogParent(QWidget *w) { m_dialogParent = w; }
    QWidget *dialogParent() const;

    // --- hooks the main window sets ----------------------------------------
    std::function<void()> onUpdateID;      // refresh the track panel (rewrites the header)
    std::function<void()> onPlay;          // start the player's row (kept for the player; the queue does not call it)
    std::function<void()> onClearCurrent;  // clear the track panel's current-track labels and cover
    std::function<void()> onClearID;       // clear the track panel's labels and cover
    std::function<void()> onLyricsOff;     // empty WMALyrics and hide the lyrics panel
    std::function<bool()> isAPE;           // APE is the chosen output format
    std::function<int()> showFilePicker;   // replaces the default picker (tests)

public slots:
    // Queue commands (buttons and menus of the main window).
    void cmdSearch();                  // btnSearch(0), Enter in txtSearch
    void cmdSearchMode(int index);     // btnSearch(1) title, (2) folder
    void cmdRemove();                  // btnRemove
    void cmdClear();                   // btnClearPlayList
    // BtnOpen: refuses during a conversion, else sets PlayPosn to 0 and
    // returns true; the main window then pops up its menu.
    bool cmdOpen();
    void mnuSelectFiles();             // pop-up "Select Files"
    void mnuFiles();                   // File menu "Select files into conversion queue"
    void cmdAddFile();                 // shows the picker, selects the first row
    void mnuClearQueue();              // File menu "Clear conversion queue"
    void cmdClearQueue();              // hidden "Clear Queue": the same as ClearAll
    void mnuLoadPlayList();            // File menu "Load files from a Play List"
    void mnuSelectPlayList();          // pop-up "Get files from a Play List"
    void mnuSavePlayList();            // "Save Queue as Play List" (both menus)

signals:
    void queueChanged();
    void searchModeChanged(int flgSearchFolder);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The view's highlighted row moved: by the user, the panel follows.
    void highlightMoved(const QModelIndex &current);
    void takeRow(int row);
    void selectFirstRow();
    void refreshTrackPanel();
    void fillSaveSlot(const QStringList &paths);
    bool refuseDuringConversion(const QString &caption, const QString &text);

    QTreeWidget *m_view;
    DeckPlayer *m_player;
    QWidget *m_dialogParent = nullptr;
    QLineEdit *m_searchBox = nullptr;
    QStringList m_names;
    QStringList m_paths;
    int m_selected = -1;
    std::optional<QueueRows> m_usersRows;   // kept aside while a job works on the queue
    bool m_quiet = false;        // the program moves the highlight: no handler runs
    bool m_pressMoved = false;   // the mouse press under way moved the highlight
    QPointer<frmSelectFiles> m_picker;
    QStringList m_notText;   // names added that cannot be opened, told once the adding ends
};
