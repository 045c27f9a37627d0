#pragma once
#include <QDialog>
#include <functional>

class FolderList;
class FolderPathBox;
class PictureButton;
class QComboBox;
class QLabel;

// The folder chooser. The caller sets G.flgExportDirDlg (splitter export) or
// G.flgAudioFolderDlg (default audio folder) before showing it with
// platform::execModal and reads G.ExportFolder, G.DefaultAudioFolder or
// G.OutputFolder afterwards. The chosen folder is the current folder of
// Dir1 (opened by a double click), never a row only highlighted.
class frmSetDir : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Export, DefaultFolder, Output };

    explicit frmSetDir(QWidget *parent = nullptr);
    ~frmSetDir() override;

    Mode mode() const { return m_mode; }
    // The current folder of the folder list, and moving it.
    QString path() const;
    bool setPath(const QString &folder);

    // Hooks set once by the main window.
    static std::function<bool()> isCDWindowShown;             // the CD window is visible
    static std::function<void(const QString &)> onOutputTo;   // viewEvent shows "Output to : ..."

    QComboBox *Drive1;
    FolderList *Dir1;
    FolderPathBox *DirPath;   // the folder typed as a path
    QLabel *lblFolder;
    PictureButton *cmdOK;
    PictureButton *cmdCancel;
    PictureButton *cmdCreateDir;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdCreateDir_Click();
    void Drive1_Change(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;

private:
    Mode m_mode;
};

// A folder name typed by the user, checked: one level, no separators, not "."
// or "..". Returns the name, or an empty text with *why set.
QString checkFolderName(const QString &answer, QString *why);
// The proposal "Artist - Album" made safe as a folder name.
QString cleanFolderProposal(const QString &text);
