#pragma once
// The extraction window "Extract Audio": album values for the tags, the parts of the
// file names, the clean-up choices, and the rip of the ticked tracks, one after the
// other, to WAV files in the program folder's Temp, through the sound recorder.
//
// The CD window shows it modally. Go starts the first track; every later step comes
// from the recorder's events through the main window's handlers, which find the
// window with current(): RipProgress stores G.RipPercent and calls UpdateProgress;
// TrackRipped shows Star and calls RipDone unless G.flgRipCancelPending is 1 (then
// it clears the flag). After the last track the window stores the album values in
// G.Current* and closes; a failed track is named in one message at the end and
// leaves no file. It also hosts the Discavel control (CDA), prepared for the drive
// but never asked to rip.
#include <QDialog>
#include <QList>
#include <QPair>
#include <array>

class cDiscavel;
class frmRipCD;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class RipHost;
class RipRecorder;

class frmExtract : public QDialog {
    Q_OBJECT
public:
    frmExtract(RipHost &host, frmRipCD &cdWindow, QWidget *parent = nullptr);
    ~frmExtract() override;

    // The extraction window that is open now (nullptr when none).
    static frmExtract *current();

    // --- what the main window's handlers call
    void RipDone();
    void UpdateProgress();

    // --- the window's procedures
    void RipTrack(int nTrack);
    void InitGenre();
    // The genre's place in the window's list: an entry equal to text (ignoring case),
    // else the first entry text contains; past the list's end when none.
    int GetListNumber(const QString &text) const;
    void Filters();
    void CheckFilters();
    void Disable();
    // Makes a text fit for a file name: "/" and "-" become "-", : ; ? < > * | \ and "
    // and control characters become blanks, NUL and full stops go; nothing is trimmed.
    static QString FilterBadChars(const QString &text);
    void DoFileNameSample();
    // The window's 80 genre names (ID3v1 genres 0 to 79 in its own wording).
    static const QStringList &genreNames();

    // --- handlers
    void Form_Activate();
    void cmdGo_Click();
    void cmdCancel_Click();
    void cmdMoreInfo_Click();
    void chkCDDBFileName_Click(int index);
    void chkFilters_Click(int index);
    // The Discavel control's Error: offer the standard rip instead.
    void CDA_Error(qint32 number, const QString &description);

    // The path of the WAV file for track n (as the rip step builds it).
    QString wavPath(int n) const;

    // --- controls
    QLabel *Label1;
    QLineEdit *txtFilename;
    QLabel *lblEncType, *lblFilters;
    QCheckBox *chkAddCover;
    QLineEdit *txtYear, *txtAlbum, *txtArtist, *txtComment;
    QComboBox *cboGenre;
    PictureButton *cmdMoreInfo;
    std::array<QCheckBox *, 5> chkCDDBFileName{};
    QLabel *lblCDDBFileName;
    std::array<QCheckBox *, 6> chkFilters{};
    QProgressBar *prgTrack, *prgTotal;
    QLabel *lblTrackProg, *lblTotProg;
    QLabel *sbrPanel1, *sbrPanel2;
    PictureButton *cmdGo, *cmdCancel;
    QLabel *Star;
    cDiscavel *CDA;

    // Window state.
    int16_t TracksDone = 0;
    int16_t NextTrack = 0;
    int32_t RipTrackNumber = 0;
    int16_t TickedCount = 0;
    int16_t flgLoadingNameBoxes = 0;
    // Tracks whose rip failed, with the recorder's reason.
    QList<QPair<int, QString>> failedTracks;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void buildControls();
    void storeCloseValues();

    RipHost &m_host;
    frmRipCD &m_cd;
    RipRecorder &m_rec;
    bool m_activated = false;
    bool m_directRipAsked = false;
    bool m_ripping = false;
};
