#pragma once
#include "advtags/FileListModel.h"
#include "platform/Worker.h"
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class FileListView;
class MultiFrameData;
class PictureViewer;
class clsID3;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabBar;
class QTimer;
class QWidget;
class TagHolder;

// The advanced tag editor ("Tagreve"): one folder's MP3 or MP2 files (the extension
// in G.TagEditorExtension) in a sortable list with their tag columns, and the ID3v2
// fields and attached pictures of the selected file in the tag panel, saved with
// "Update File" or removed with "Delete Tags". In cover-search modes (G.CoverSearchMode
// 1 and 2) it lists the opener's tracks instead and serves as a finder of covers.
//
// No file is opened on the window's thread: the listing reads its files on a
// worker and shows the rows once every one is read; a selected row's file is
// read on a worker and shown once the read is in whole (a row selected or a
// folder listed meanwhile drops it). Until then the panel is empty and greyed,
// and "Update File" and "Delete Tags" refuse, saying why, as they do for a file
// that could not be read until its row is read again (a file that reads meanwhile
// still holds tags nobody saw). The two write on a worker while the window waits,
// painting but taking no input. Closing drops every read under way.
//
// Shown modally through platform::execModal; the constructor runs the load (stored
// placement, columns, folder) and the first listing follows on Timer1. Settings live in
// QSettings under the application name "Tagreve"; sizes and places are in twips.
class frmMain : public QDialog {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // One field that holds several values: the pictures, the Commercial Info URLs and
    // the Artist URLs. Its controls, then its state: values (URL fields; the pictures'
    // values are ArtData), index of the value shown (0 when none), count and the add
    // flag (the empty slot after the last value is shown).
    struct MultiValueField {
        QWidget *display = nullptr;     // picArt (pictures) or the URL text box
        QString caption;                // "Album Art", "Commercial Info URL", "Artist URL"
        QLabel *countLabel = nullptr;   // "index/count"
        QLabel *prev = nullptr, *next = nullptr, *del = nullptr;
        QStringList urls;
        int index = 0;
        int count = 0;
        bool add = false;
    };

    // Where the window was last seen in the normal state, in twips; State 0 or 2.
    struct Placement {
        int XSize = 0, YSize = 0, XPos = 0, YPos = 0;
        int State = 0;
    };

    // --- the window (load, unload, settings) ---
    void Form_Load();
    void Form_Unload();
    static QString GetSpecialFolderPath(int csidl);
    Placement EditorPlacement;
    QString ListedFolder;   // the folder listed last, ending in a separator

    // --- the list ---
    void LoadFolder(const QString &folder);
    void Command1_Click();
    void Timer1_Timer();
    void ListView1_ColumnClick(int column);
    static QString GenreDisplayText(int genreID, const QString &genre);
    static QString FormatDuration(double seconds, bool store);
    static QString FormatBitRate(double bitsPerSecond, int encoding, bool store);
    // The file of a row: the folder listed, then the row's file name.
    QString rowPath(int row) const;

    // A read of the listing or of the selected row's file is under way.
    bool reading() const { return m_listRead.busy() || m_rowRead.busy() || m_pictureRead.busy(); }

    // --- the tag panel ---
    void ListView1_ItemClick();
    void EnableTagFields(bool enable);
    void TabStrip1_Click(int tab);
    void LayoutAdvancedFields();
    static void ShiftControls(int shiftTwips, const QList<QWidget *> &controls);
    void UpdateAdvancedScroll();
    static double NextWholeNumber(double value);
    void PlaceAdvancedFrame();
    int frame3HeightTwips() const { return m_frame3Height; }

    // --- saving ---
    void Command2_Click();   // "Update File"
    void Command3_Click();   // "Delete Tags"

    // --- pictures ---
    void LoadArtPictures(MultiValueField &field, const std::shared_ptr<MultiFrameData> &frames);
    void FitArtPicture(const QImage &picture);
    void SetArtBackground(bool hasPicture);
    void SetCurrentPicture(const QString &typeWord, const QImage &picture, const QByteArray &bytes);
    void AddPicture(const QString &typeWord, int pictureType, const QByteArray &bytes);
    void RemovePicture(int n);
    void ReencodePicture(int n);
    static bool IsInsidePicture(const QWidget *control, double x, double y);
    void cmbImageType_Click();
    void cmbPictureType_Click();
    static QStringList PictureTypeNames();

    std::shared_ptr<MultiFrameData> ArtFrames;
    QList<QByteArray> ArtData;
    QStringList ArtMimeTypes;
    QList<int> ArtPictureTypes;
    QList<int> ArtFrameIndexes;
    MultiValueField Art, CommercialInfo, ArtistURL;

    // --- multi-value fields ---
    void ShowPreviousValue(MultiValueField &field, bool forced);
    void ShowNextValue(MultiValueField &field);
    void DeleteCurrentValue(MultiValueField &field);
    void UpdateMultiValueField(MultiValueField &field);
    // Puts a text into a URL box from code; its change handling runs at once, as it
    // does for typing.
    void setUrlText(MultiValueField &field, const QString &text);

    // --- controls, by the names the editor's code uses ---
    QLineEdit *Text1;
    QPushButton *Command1;
    FileListView *ListView1;
    QGroupBox *Frame1;
    QTabBar *TabStrip1;
    std::array<QWidget *, 3> Frame2{};
    QWidget *Frame3;
    QScrollBar *VScroll1;
    QPushButton *cmdDone, *Command2, *Command6, *cmdCopyID3, *cmdPasteID3, *Command3;
    QWidget *Pcover;
    QPushButton *cmdGetit;
    QLabel *Label39, *imgCoverPic;
    QWidget *PanelCover;
    QPushButton *cmdSaveImage, *cmdClose;
    QWidget *picArt;
    QLabel *imgArt, *lblBrowse;
    QComboBox *cmbImageType, *cmbPictureType;
    QPushButton *cmdLoadImage, *cmdPaste, *cmdCopy;
    QLabel *prevArt, *nextArt, *delArt, *countArt;
    QMenu *mnuArt;
    std::array<QAction *, 2> mnuArtItem{};
    QTimer *Timer1;

    QLineEdit *txtTitle, *txtArtist, *txtAlbum, *txtTrackNumber, *txtTracksTotal, *txtYear;
    QComboBox *cmbGenre;
    QPlainTextEdit *txtComments, *txtLyrics;
    QLineEdit *txtComposer, *txtBand, *txtConductor, *txtInterpretedBy, *txtLyricist, *txtOriginalArtist,
        *txtOriginalAlbum, *txtOriginalFileName, *txtOriginalLyricist, *txtOriginalReleaseYear, *txtCopyright,
        *txtFileOwner, *txtPublisher, *txtInternetRadioStationName, *txtInternetRadioStationOwner, *txtISRC,
        *txtLanguages, *txtCommercialInfo, *txtCopyrightInfo, *txtAudioURL, *txtArtistURL, *txtAudioSourceURL,
        *txtInternetRadioStationURL, *txtPaymentURL, *txtPublisherURL, *txtEncodedBy, *txtBPM, *txtDiscNumber,
        *txtDiscsTotal;
    QComboBox *cmbKey;
    QLabel *prevCommercialInfo, *nextCommercialInfo, *delCommercialInfo, *countCommercialInfo;
    QLabel *prevArtistURL, *nextArtistURL, *delArtistURL, *countArtistURL;

    // The picture a navigation image shows ("prev", "previ", "next", "add", "addi", "del", "deli").
    static QString buttonKey(const QLabel *image);

    // --- picture sources: files, the clipboard and the art box's menu ---
    void LoadPictureFromFile();
    bool UpdateArtMenu();
    void DoPaste();
    void CopyPicture();
    void ArtBox_MouseUp(QWidget *source, QMouseEvent *e);
    void mnuArtItem_Click(int index);
    QImage artPicture() const { return m_artPicture; }
    // The art box lies on the cover panel while that is shown, else on the Pictures tab.
    void placeArtBox();

    // --- the online lookup and the cover panel ---
    void Command6_Click();
    void cmdGetit_Click();
    void showCoverPanel();
    void cmdSaveImage_Click();
    void cmdClose_Click();
    PictureViewer *Picy;   // converts the cover into JPEG files; never shown
    // Where "Select" delivers a found cover; the opener of a cover search sets them.
    std::function<void(const QImage &)> deliverToCdWindow, deliverToMainWindow;

    // --- whole-tag copy and paste ---
    void cmdCopyID3_Click();
    void cmdPasteID3_Click();
    // The 37 fields Copy takes (index 0 unused); kept for the program's whole run.
    static std::array<QString, 38> CopiedTagFields;
    // The values each copied one-line field stood for (none: a text typed there).
    static std::array<QStringList, 38> CopiedTagValues;
    static bool TagFieldsCopied;
    // The 37 fields of a whole-tag copy, by index (1..37).
    QString tagFieldText(int index) const;
    void setTagFieldText(int index, const QString &text);

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text boxes that show one clsID3 text member each, in the order they are saved.
    struct TextField {
        QLineEdit *frmMain::*box;
        const QString &(clsID3::*get)() const;
        void (clsID3::*set)(const QString &);
    };
    static const std::vector<TextField> &textFields();
    bool changedText(const QWidget *box) const;
    bool isUrlBox(const QLineEdit *box) const;

    // Building the window.
    void buildList();
    void buildPanel();
    void buildBasicPanel(QWidget *panel);
    void buildAdvancedPanel(QWidget *panel);
    void buildPicturePanel(QWidget *panel);
    void buildCoverPanels();
    QLineEdit *textBox(QWidget *parent, const char *name, int left, int top, int width, int height = 285);
    QLabel *caption(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
                    int height = 255);
    QLabel *navImage(QWidget *parent, const char *name, int left, int top);
    void connectSignals();

    // The window's parts of other work.
    void HookMainWindow();
    void UnhookMainWindow();
    void loadPlacement();
    void loadColumns();
    QString startFolder();
    static void readRow(clsID3 &tag, const QString &folder, const QString &name, FileListModel::Cells &cells);
    // The rows of the folder's files of that extension (on the listing's worker).
    static void readRows(const QString &folder, const QString &extension, const platform::Worker &worker,
                         std::vector<FileListModel::Cells> &rows);
    void showListing(std::vector<FileListModel::Cells> rows);
    // A selected row's file read on a worker: its tags, or why, in words, not.
    struct RowRead {
        std::shared_ptr<clsID3> tag;
        QString failure;
    };
    static RowRead readFile(const QString &path);
    void showRowRead(const QString &path, const RowRead &read);
    // The panel shows this file's read whole: its tags were read without a failure.
    bool showsWhole(const QString &path) const;
    // The panel shows this file's read whole, so it may be written or its tags
    // removed; otherwise the user is told why not (title: the button's).
    bool mayChange(const QString &title, const QString &path);
    // Runs a write on a worker while the window waits, painting but taking no input.
    void runWrite(const std::function<void()> &write);
    void fillFields(clsID3 &tag);
    bool updateRowColumns(int row, clsID3 &tag);
    void removeGoneRow(int row);
    void resetPanel();
    void setCommandsEnabled(bool enabled);
    // The track number into a holder with no other field marked; false when it
    // does not fit (the holder keeps its own).
    static bool takeTrack(TagHolder &holder, double trackNumber);
    // The same, then the holder's write of it into the file.
    static void passTrackToHolder(TagHolder &holder, const QString &path, double trackNumber);
    void writeFailed(const QString &path, const QString &action, const QString &why);

    // Pictures and multi-value fields.
    bool isPictureField(const MultiValueField &field) const { return field.display == picArt; }
    void showPicture(int n);
    void showEmptyArtBox();
    // Value `index` of the field, or the empty box (with the add flag) at index 0.
    void showValueOrEmpty(MultiValueField &field);
    void showKey(QLabel *image, const QString &key, const QString &caption);
    void showCount(MultiValueField &field);
    void selectImageType(int index, bool runHandler);
    void selectPictureType(int index, bool runHandler);
    int jpegEntry() const;
    int pngEntry() const;
    void navImageReleased(QLabel *image, QMouseEvent *e);
    void fitImageTypeList();

    // The picture panel's buttons.
    void cmdLoadImage_Click();
    // A picture file read (its format guessed from the extension, -1 for none)
    // made the current picture; a null picture changes nothing.
    void takeLoadedPicture(int format, QByteArray bytes, QImage picture);
    void cmdPaste_Click();
    void cmdCopy_Click();

    QList<QWidget *> m_shiftOwner, m_shiftNameStation, m_shiftOwnerStation, m_shiftPayment;
    QList<QWidget *> m_wheelTargets;
    int m_frame3Height = 9825;   // twips
    int m_wheelRest = 0;
    bool m_hooked = false;
    bool m_unloaded = false;
    int m_noRowLoad = 0;          // > 0 while code moves the selection
    QImage m_artPicture;          // the picture imgArt shows
    QString m_commentsLoaded, m_commentsShown, m_lyricsLoaded, m_lyricsShown;
    // What each one-line box and list showed after the row load: the save gives the tag
    // only the fields whose text differs, so the others keep their frames as read.
    QHash<const QWidget *, QString> m_shownTexts;
    // The values each one-line box stands for, each whole: as the file holds them
    // after the row load, as the copied file held them after a Paste. A box whose
    // text still shows them writes them as they are; any other text as typed.
    QHash<const QWidget *, QStringList> m_boxValues;
    QStringList boxValues(const QLineEdit *box) const;
    platform::WorkerSlot m_listRead, m_rowRead;
    platform::WorkerSlot m_pictureRead;   // a picture file loaded into the panel
    bool m_listCursor = false;     // the listing set the busy cursor
    QString m_shownPath;           // the file the panel shows whole; empty while none
    QString m_readFailure;         // why that file could not be read
};
