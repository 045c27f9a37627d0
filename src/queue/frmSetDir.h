#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QTreeView;
class QFileSystemModel;
class PictureButton;

// The folder chooser. The caller sets G.flgExportDirDlg (splitter export) or
// G.flgAudioFolderDlg (default audio folder) before showing it with
// platform::execModal and reads G.ExportFolder, G.DefaultAudioFolder or
// G.OutputFolder afterwards. The chosen folder is the current folder of
// Dir1 (opened by a double click), never a row only highlighted.
class frmSetDir : public QDialog {
    Q_OBJECT
public:
    explicit frmSetDir(QWidget *parent = nullptr);
    ~frmSetDir() override;

    // The current folder of the folder list, and moving it.
    QString path() const { return m_path; }
    bool setPath(const QString &folder);

    // Hooks set once by the main window.
    static std::function<bool()> isCDWindowShown;             // the CD window is visible
    static std::function<void(const QString &)> onOutputTo;   // viewEvent shows "Output to : ..."

    QComboBox *Drive1;
    QTreeView *Dir1;
    QLabel *lblCurrent;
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

private:
    void openFolder(const QModelIndex &index);
    QFileSystemModel *m_model;
    QString m_path;
};

// A folder name typed by the user, checked: one level, no separators, not "."
// or "..". Returns the cleaned name, or an empty text with *why set.
QString checkFolderName(const QString &answer, QString *why);
// The proposal "Artist - Album" made safe as a folder name.
QString cleanFolderProposal(const QString &text);
