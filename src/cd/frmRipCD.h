#pragma once
// The CD window "CD": the first step of ripping an audio CD. It lists the drives and
// the disc's tracks, polls the drive for a disc, asks the CD database for the names,
// offers the album's output folder, shows and saves the cover, takes the ticks and
// opens the extraction window (frmExtract).
//
// The main window's CD routine shows it modally (platform::execModal) with itself as
// RipHost; the window closes itself when the extraction ends, leaving G.flgRipStarted,
// G.flgRipCancelled, G.TrackNames, G.TrackArtists and the album values for the
// conversion. The recorder's events reach it through the main window's handlers,
// which find it with current(): CDDBQueryDone calls FillNamedTracksList, sets
// lblAlbumName and lblArtist and calls Suggest; CDPictureAvailable puts a picture
// into PicAlbum (setAlbumPicture) and enables the three cover buttons.
#include <QDialog>
#include <QImage>
#include <array>

class PictureButton;
class PictureViewer;
class QComboBox;
class QFrame;
class QLabel;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RipHost;
class RipRecorder;

class frmRipCD : public QDialog {
    Q_OBJECT
public:
    explicit frmRipCD(RipHost &host, QWidget *parent = nullptr);
    ~frmRipCD() override;

    // The CD window that is open now (nullptr when none).
    static frmRipCD *current();

    // --- what other windows and the main window's handlers call
    // Puts the CD database's titles into G.TrackNames and the list, cleaned for file
    // names; offers to split "artist - title" titles; leaves the cover-search
    // placeholders in TmpFiles.
    void FillNamedTracksList(int nDrive);
    void Split(int nDrive);
    // After a CD-database answer: opens the album-folder panel.
    void Suggest();
    void SetPanel();
    void Toggle();
    void DisableButtons();
    void EnableButtons();

    // The drive the window reads: cboDevices' index (-1 without drives).
    int drive() const;
    // Track rows (row i + 1 is track i + 1).
    int rowCount() const;
    bool isTicked(int track) const;
    void setTicked(int track, bool on);
    bool isDataRow(int track) const;
    QString rowText(int track, int column) const;
    QString statusText(int panel) const;   // panel 1 or 2

    // The album picture in PicAlbum (stretched); an empty image shows imgNothing.
    QImage albumPicture() const { return m_picture; }
    void setAlbumPicture(const QImage &picture);
    QImage imgNothing;

    // --- the window's own steps (each a control's handler)
    void Form_Activate();
    void cboDevices_Click();       // fills the track list
    void Timer1_Timer();
    void tmrGetCD_Timer();
    void tmrFlash_Timer();
    void cmdCDDB_Click();
    void optFolder_Click(int index);
    void Image7_Click();
    void cmdManual_Click();
    void cmdAuto_Click();
    void cmdPanelClose_Click();
    void Command1_Click();
    void Command2_Click();
    void lvwTracks_Click();
    void cmdExtract_Click();
    void cmdFindCover_Click();
    void cmdFullSize_Click();
    void cmdPrintCover_Click();
    void cmdSaveCover_Click();
    void cmdChangeDir_Click();
    void cmdContinue_Click();
    void btnInfo_Click();

    // Failed CD-database connections since the last message pair (the whole run).
    static int CDDBFailCount;

    // --- controls
    QComboBox *cboDevices;
    QTreeWidget *lvwTracks;
    QLabel *sbrPanel1, *sbrPanel2;
    PictureButton *Command1, *Command2, *cmdExtract, *cmdCDDB, *cmdChangeDir, *cmdFindCover, *Command3;
    PictureButton *btnInfo;
    QLabel *lblInfo;
    QWidget *iconRow;              // Image3 to Image6 and Label3 "CDDB"
    QLabel *PicAlbum;
    QLabel *lblAlbumName, *lblArtist;
    PictureButton *cmdSaveCover, *cmdFullSize, *cmdPrintCover;
    QFrame *PanelFolder;
    std::array<QRadioButton *, 2> optFolder{};
    QLabel *imgAlbum, *imgArtistAlbum, *lblMainFolder;
    PictureButton *cmdManual, *cmdAuto, *Image7, *cmdPanelClose;
    QFrame *PanelWaiting;
    QFrame *PanelWizard;
    PictureButton *cmdContinue;
    PictureViewer *Pic;
    QTimer *Timer1, *tmrGetCD, *tmrFlash;

    // Window state.
    int16_t flgTracksStale = 0;
    int16_t FlashTarget = 0;
    int16_t FlashPhase = 0;
    int16_t FlashTicks = 0;

protected:
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void done(int r) override;

private:
    void Form_Load();
    void buildControls();
    void untickDataRows();
    // The disc's track count for the title readers ("CD Drive not ready" at -36).
    int namedTrackCount(int nDrive);
    void setStatus(int panel, const QString &text);
    void showRipFolder();
    PictureButton *flashButton() const;

    RipHost &m_host;
    RipRecorder &m_rec;
    QImage m_picture;
    void showHelp(const QString &text);
    int m_helpPixels = 0;     // the help line's own size, before any text shrank it
    QString m_discError;      // the reason last given for a disc that cannot be read
    bool m_discErrorUntold = false;
    void tellDiscError();
    bool m_leaving = false;   // the extraction has begun: no activation work any more
};

// A CD-database title made fit for a file name: "/" and "-" become "-", the other
// characters of : ; ? < > * | \ ( ) [ ] { } " and control characters become blanks,
// NUL and full stops go, blanks at either end are cut, and the name is cut on a
// character boundary to maxBytes of UTF-8. *separator tells whether the title held
// a "/" or "-".
QString cleanTrackTitle(const QString &title, bool *separator = nullptr, int maxBytes = 248);
// The text cut on a character boundary to at most maxBytes of UTF-8.
QString cutToBytes(const QString &text, int maxBytes);
