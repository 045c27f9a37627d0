#pragma once
#include <QDialog>
#include <QSet>
#include <QStringList>
#include <array>
#include <functional>

class ConversionQueue;
class FolderList;
class FolderPathBox;
class FolderWalk;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

// The file picker: browse folders, list the audio files of a folder (or of a
// whole folder tree), narrow them by type, collect a selection, and Done
// replaces the queue with the selection (a stop ends the adding of files; the
// rows the queue held stay).
// Each showing starts the selection from the rows the queue holds then. Done
// and Cancel hide the window; it keeps its other lists until it is closed from
// its title bar. The minimum size applies to the files added here; the rows
// the queue held when the window was shown stay, whatever their size.
class frmSelectFiles : public QDialog {
    Q_OBJECT
public:
    static constexpr int TypeCount = 27;
    // The 27 type captions, in the order of G.FileTypeFilter.
    static QString typeCaption(int i);
    // The type pattern of the ticked boxes ("*.MP1;*.MP2;...").
    static QString buildPattern(const std::array<bool, TypeCount> &ticked);
    // The upper-case extensions a pattern names.
    static QSet<QString> patternExtensions(const QString &pattern);
    // The extension test: the file's real extension is one the pattern names.
    static bool passesExtensionTest(const QString &name, const QSet<QString> &extensions);
    // The matching files of one folder, in name order (names only).
    static QStringList matchingFiles(const QString &folder, const QSet<QString> &extensions);
    // 1 when the file holds the protected-WMA marker, else 0 (also when it
    // cannot be read).
    static int CheckWMA(const QString &path);
    // Minimum size in bytes of an IgnoreIndex (0: none).
    static qint64 minimumSize(int ignoreIndex);

    frmSelectFiles(ConversionQueue *queue, QWidget *parent = nullptr);
    ~frmSelectFiles() override;

    // Listings.
    void SetFilter();
    void GetFiles();
    void GetAllFiles();

    // The commands.
    void AddSelected();
    void AddAll();
    void RemoveSelected();
    void RemoveAll();
    void SearchClicked();   // cmdAddAllFolders: start or stop the folder search
    void Done();
    void Cancel();
    void StopAdding();      // cmdStopList1, cmdAbort

    // State (see the window's description).
    bool flgActivating = false;
    QString FilePattern;
    bool flgAllAdded = false;
    bool flgSearchAll = false;
    bool flgSearching = false;
    bool flgStopAdding = false;
    double TotSize = 0;
    bool busy() const { return m_busy; }

    // Found files (List3 names / List2 paths) and the selection (List1 / List4).
    const QStringList &foundNames() const { return m_foundNames; }
    const QStringList &foundPaths() const { return m_foundPaths; }
    const QStringList &selectedNames() const { return m_selNames; }
    const QStringList &selectedPaths() const { return m_selPaths; }

    // Shows the notice about protected files (the main window's frmAdd).
    static std::function<void(QWidget *)> onProtectedNotice;
    // Called at every yield of the loops (tests use it to press a stop image).
    std::function<void()> onYield;

    QComboBox *Drive1;
    FolderList *Dir1;
    FolderPathBox *DirPath;   // the folder typed as a path
    QListWidget *List3;
    QListWidget *List1;
    std::array<QCheckBox *, TypeCount> chkFilter{};
    QComboBox *cboIgnore;
    PictureButton *cmdAddSelected, *cmdAddAll, *cmdRemoveSelected, *cmdRemoveAll;
    PictureButton *cmdSelectAll, *cmdDeselectAll, *cmdDone, *cmdCancel, *cmdAddAllFolders;
    QWidget *PanelAddingFiles;
    QWidget *PanelAddingToQueue;
    PictureButton *cmdStopList1, *cmdAbort;
    QLabel *lblAddProg;
    QLabel *lblTotSize;

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;
    void paintEvent(QPaintEvent *) override;

private:
    void activate();
    void takeQueue();
    void folderChanged();
    void driveChanged(int index);
    bool searchFolders(const QString &folder, FolderWalk &walk);
    void yieldOnce();
    bool measure(const QString &path, qint64 *bytes);
    void setBusy(bool on, QWidget *keep);
    void setFound(const QStringList &names, const QStringList &paths);
    void appendFound(const QStringList &names, const QString &folder);
    void appendSelection(const QString &name, const QString &path);
    void storeFilters();
    bool isProtectedWma(const QString &name, const QString &path) const;
    void fillDrives();
    void unload();

    ConversionQueue *m_queue;
    QSet<QString> m_extensions;
    QStringList m_foundNames, m_foundPaths, m_selNames, m_selPaths;
    QList<int> m_selRows;   // beside the selection: the queue's row it came from, -1 for none
    QList<QWidget *> m_commands;
    bool m_busy = false;
};
