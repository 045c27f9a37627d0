#pragma once
#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include "platform/Worker.h"
#include "tagattributes/FieldValues.h"
#include "tageditor/PictureSlot.h"
#include "tageditor/TagUpdate.h"
#include <array>
#include <functional>
#include <memory>
#include <optional>

class FolderList;
class FolderPathBox;
class PictureViewer;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TagAttributes;
struct TagSnapshot;

// The tag editor "MP2 / MP3 / WMA Tag Editor": a drive, folder and file browser,
// the ID3 queue of files picked for editing, the frame "Current ID3 Info" that
// shows the selected file's tags and up to six pictures (index 0 of the control
// arrays, read-only), and the frame "New ID3 Info" (index 1) whose fields and
// pictures Update File, Update Title and Update All write into the file or
// files. Shown modally with platform::execModal; each opening starts afresh.
//
// Every change to a file goes through an attribute object (the window's cTags,
// or on an update's worker the update's own) and, for the track number, the
// program-wide tag holder, which the window sets once the update is done; the calls of one update
// are held in a TagBatch and written at once, so an update completes or leaves
// the file as it was. The file is read again after every change, and attribute
// indexes come only from the latest read.
//
// No file is opened on the window's thread. A selected row's file is read on a
// worker and shown once the read is in (a row selected meanwhile drops it);
// until then the frame keeps what it showed and stands for no file, so the
// buttons that change the file refuse, saying why, as they do for a file that
// could not be read. An update runs on a worker while the
// window waits, painting but taking no input, and reads the file there again.
//
// The window's temporary files (the pictures the tag library hands over, the New
// frame's pictures as JPEG files) live in a folder of its own with owner-only
// rights, removed when the window goes.
class frmID3 : public QDialog {
    Q_OBJECT
public:
    explicit frmID3(QWidget *parent = nullptr);
    ~frmID3() override;

    // Opens the lyrics editor modally on G.LyricsFile and G.SearchText. The main
    // window installs it (the editor stands on the web browser, which the tag
    // editor does not link).
    static std::function<void(QWidget *owner)> showLyricsEditor;

    // --- folders, files and the queue ---
    QComboBox *Drive1;
    FolderList *Dir1;
    FolderPathBox *DirPath;   // the folder typed as a path
    QListWidget *File1;
    QListWidget *List1;   // the queue's file names
    QStringList List2;    // the queue's full paths, row for row
    std::array<QRadioButton *, 3> OptFilter{};   // "MP2", "MP3", "WMA"
    QPushButton *cmdAddSelected, *cmdAddAll, *cmdRemoveSelected, *cmdRemoveAll, *cmdDone;
    QLabel *Updating;
    bool flgAllAdded = false;

    // --- the two frames: index 0 "Current ID3 Info", index 1 "New ID3 Info" ---
    std::array<QGroupBox *, 2> Frame1{};
    std::array<QLineEdit *, 2> txtTitle{}, txtTrack{}, txtAlbum{}, txtYear{}, txtArtist{}, txtComment{},
        txtOrigArtist{}, txtEncodedBy{}, txtCopyright{}, txtComposer{};
    std::array<QComboBox *, 2> cboGenre{};
    std::array<PictureSlot *, 2> imgCover{};
    std::array<PictureSlot *, 7> images{};    // current thumbnails 1 to 6
    std::array<PictureSlot *, 7> Images2{};   // new thumbnails 1 to 6
    QLabel *lblImageCount;
    QPushButton *cmdAddImage, *cmdClearImage, *cmdSaveImage;
    QPushButton *cmdCopyTitleYear, *cmdCopyAlbum, *cmdCopyArtist, *cmdCopyComment, *cmdCopyOrigArtist,
        *cmdCopyEncodedBy, *cmdCopyCopyright, *cmdCopyComposer, *cmdCopyGenre, *cmdCopyCover, *cmdCopyAll;
    QPushButton *cmdLyrics, *cmdUpdateTitle, *cmdUpdate, *Command1, *cmdClear;
    QCheckBox *chkTitle, *chkBlank;   // hidden, never ticked
    PictureViewer *Pic2;              // hidden: turns pictures into scaled JPEG files
    TagAttributes *cTags = nullptr;

    // --- what the last read left ---
    int nImageCount = 0;
    int nSelectedImage = 0;
    std::array<int, 7> ImageAttrIndex{};   // positions 1 to 6; -1 when the read gave none
    bool flgTagPicture = false;

    // The attribute index a current field shows ("" none; the track's " " after a read).
    static QString tagOf(const QWidget *control);
    static void setTag(QWidget *control, const QString &tag);

    // --- procedures ---
    void SetFilter();
    void InitGenre();
    // Reads the file on a worker and shows it once the read is in.
    void GetTag2(const QString &path);
    // A read for the frame is under way.
    bool reading() const { return m_tagRead.busy(); }
    void ReadBinariesTags(const TagSnapshot &read);
    void SavePics();
    // The selected queue row's file; empty when no row is selected.
    QString selectedPath() const;
    // Where the window keeps its temporary files.
    QString workFolder() const;
    // The New frame's picture file of slot n (1 to 6).
    QString newPictureFile(int n) const;
    // A file, added to the queue as Add Selected would.
    void addToQueue(const QString &path);

public slots:
    void Drive1_Change(int index);
    void Dir1_Change();
    void cmdAddSelected_Click();
    void cmdAddAll_Click();
    void cmdRemoveSelected_Click();
    void cmdRemoveAll_Click();
    void List1_Click();
    void OptFilter_Click(int index);
    void cmdDone_Click();

    void images_Click(int n);
    void Images2_Click(int n);
    void cmdAddImage_Click();
    void cmdClearImage_Click();
    void cmdSaveImage_Click();
    void cmdCopyCover_Click();

    void cmdUpdate_Click();
    void cmdUpdateTitle_Click();
    void Command1_Click();

    void cmdCopyTitleYear_Click();
    void cmdCopyAlbum_Click();
    void cmdCopyArtist_Click();
    void cmdCopyComment_Click();
    void cmdCopyOrigArtist_Click();
    void cmdCopyEncodedBy_Click();
    void cmdCopyCopyright_Click();
    void cmdCopyComposer_Click();
    void cmdCopyGenre_Click();
    void cmdCopyAll_Click();
    void cmdClear_Click();
    void cmdLyrics_Click();

protected:
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildWindow();
    void buildFrame(int index);
    void Form_Activate();
    void cTags_ReadTags(int wIndex, const QString &sName, int wStream, int wLangID, const QString &sType,
                        const QString &sValue);
    void cTags_ReadBinaryTags(int wIndex, int wStreamNum, const QString &pwszAttribName, const QString &pwszBinFile,
                              const QString &pwszBinMIME, const QString &pwszBinDescription, int wLangIndex);
    // Remove All: every current field but the track number empties.
    void clearCurrentFrame();
    // Takes a read (null: no readable tag) into the fields, and its pictures
    // into the thumbnails when asked.
    void takeRead(const TagSnapshot *read, bool pictures);
    // A read for the frame, on a worker: the tag, and its pictures decoded for
    // the thumbnails (thumb) and the cover (cover); why, in words, when it gives
    // nothing.
    struct ShowRead {
        std::shared_ptr<const TagSnapshot> read;
        QString failure;
    };
    static ShowRead readForShow(const QString &path, QSize thumb, QSize cover);
    // Shows a read of the selected row's file in full; the frame stands for it.
    // A read that failed shows its reason when asked (after a change the
    // change's own message tells).
    void showRead(const QString &path, const ShowRead &read, bool tell = true);
    // The frame shows this file's read whole, so a button may change the file;
    // otherwise the user is told why not (title: the button's).
    bool mayChange(const QString &title, const QString &path);
    // Runs step (an update of files) on a worker while the window waits,
    // painting but taking no input; then reads show there (when not empty) and
    // shows it. The step works through an update of its own, made of copies of
    // the New frame, the skip choices and the last read. Returns what step
    // returned.
    QString runStep(const std::function<QString(id3update::TagUpdate &, const platform::Worker &)> &step,
                    const QString &show);
    // The current frame's eleven fields: title, artist, album, year, track,
    // comment, orig artist, encoded by, copyright, composer, genre.
    std::array<QWidget *, 11> currentFields() const;
    // What the last read found, field by field in the order of currentFields().
    id3update::ReadFields m_read;
    // A copy button: the New box of the field takes the current one's text, and
    // the New frame the values it shows.
    void copyField(const std::array<QLineEdit *, 2> &boxes, size_t field);
    std::array<FieldValues, 11> m_copied;
    // A New box stands for a value while it holds a text, however the text came
    // (typed, pasted, picked from the genre list, copied with ">"); a box that is
    // empty, as the window opens it or as undo, a cut or Clear leaves it, is left
    // out and keeps the file's field. Delete in an empty box marks its field
    // "(cleared)", to be removed by Update File, until the box's text changes.
    // Numbered as the read numbers the fields.
    std::array<bool, 11> m_cleared{};
    bool given(size_t field) const;
    void markCleared(size_t field, bool cleared);
    // A text the window puts in a New box (a copy, Clear): it replaces the box's
    // value, a "(cleared)" mark too.
    void setNewText(size_t field, const QString &text);
    // The New frame's boxes in the read's order (the genre's its line edit).
    std::array<QLineEdit *, 11> newBoxes() const;
    // After adding or deleting a picture: a New frame that shows pictures mirrors
    // the current ones again.
    void refreshNewPictures();
    // The picture kind (3 front cover ...) of the attribute at index in the read
    // whose pictures are being shown.
    int pictureTypeAt(int index) const;
    std::shared_ptr<const TagSnapshot> m_picturesRead;
    QString m_shownPath;
    QString m_readFailure;            // why the shown file's read gave nothing
    platform::WorkerSlot m_tagRead;   // the selected row's read
    // The New frame as an update takes it, gathered on the window's thread
    // before the update runs on its worker.
    id3update::NewFrame newFrame() const;
    bool newFrameShowsPictures() const;
    void showFailure(const QString &title, const QString &path, const QString &reason);

    QTemporaryDir m_work;
};
