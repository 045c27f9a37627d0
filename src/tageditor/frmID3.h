#pragma once
#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include "tagattributes/FieldValues.h"
#include <array>
#include <functional>

class FolderList;
class PictureSlot;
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

// The tag editor "MP2 / MP3 / WMA Tag Editor": a drive, folder and file browser,
// the ID3 queue of files picked for editing, the frame "Current ID3 Info" that
// shows the selected file's tags and up to six pictures (index 0 of the control
// arrays, read-only), and the frame "New ID3 Info" (index 1) whose fields and
// pictures Update File, Update Title and Update All write into the file or
// files. Shown modally with platform::execModal; each opening starts afresh.
//
// Every change to a file goes through the window's attribute object cTags and,
// for the track number, the program-wide tag holder; the calls of one update
// are held in a TagBatch and written at once, so an update completes or leaves
// the file as it was. The file is read again after every change, and attribute
// indexes come only from the latest read.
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
    void GetTag2(const QString &path);
    // GetTag2 without the picture pass: the fields and every attribute index,
    // the last picture's included, but no thumbnails. The steps of an update
    // read this way between their calls, and in full at the end.
    void readIndexes(const QString &path);
    void ReadBinariesTags(const QString &path);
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
    void readFile(const QString &path, bool pictures);
    // The current frame's eleven fields: title, artist, album, year, track,
    // comment, orig artist, encoded by, copyright, composer, genre.
    std::array<QWidget *, 11> currentFields() const;
    // What the last read found, field by field in the order of currentFields():
    // the values (FieldValues: what readers show, and the field whole), the text
    // shown, and the attribute index as the field's Tag holds it.
    struct ReadFields {
        std::array<FieldValues, 11> values;
        std::array<QString, 11> texts, tags;
        int pictures = 0;        // pictures the attribute read reported
        int lastPicture = -1;    // the attribute index of the last of them
    };
    ReadFields m_read;
    // While set, reads fill m_read and show nothing: the rows of Update All, of
    // which the user sees the progress and, at the end, the selected row.
    bool m_quiet = false;
    // After adding or deleting a picture: a New frame that shows pictures mirrors
    // the current ones again.
    void refreshNewPictures();
    // The picture kind (3 front cover ...) of the attribute at index in the file whose
    // pictures are being read.
    int pictureTypeAt(int index) const;
    QString m_picturesPath;
    // Gives the file the New frame's pictures it lacks, each in the place of a
    // picture of its kind and description the New frame does not show; removes
    // no other.
    QString updatePictures(const QString &path);
    bool newFrameShowsPictures() const;

    // Writes a New frame text into its field of currentFields() (attribute name),
    // as the last read left the field: nothing when it is the text the field
    // showed (a field of several values keeps them all), else the values the
    // text stands for. A TagStore status.
    int writeField(const QString &path, size_t field, const QString &name, const QString &text);

    // One Update File step on the selected row. Empty when it completed, else the
    // reason (the file is then as it was). The frame shows the file afterwards
    // unless reads are quiet.
    QString updateFile(const QString &path);
    void showFailure(const QString &title, const QString &path, const QString &reason);

    QTemporaryDir m_work;
};
