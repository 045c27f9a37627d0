#pragma once
#include "main/MainLayout.h"
#include "platform/Worker.h"
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>

class AudioBurner;
class AudioConverter;
class CompletionSound;
class ConversionBatch;
class ConversionQueue;
class DataBurner;
class DeckPlayer;
class FillBar;
class FRMbROWSER;
class LyricsPanel;
class OutputFormats;
class PictureButton;
class Player;
class SoundRecorder;
class TagAttributes;
class TagCarryOver;
class TrackInfo;
class WaveDocument;
struct StepTagInfo;
class PageFetch;
class frmAbout;
class frmLyricsFullScreen;
class frmMain;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;
class QTreeWidget;
class ScopeSurface;
class RipDriver;
class RipDriverHost;
class RipEvents;

// The main window: the shell every other window opens from. It owns the queue
// and the outside components it shares with other windows (player, recorder,
// burners, converter, attribute tags, completion sound), starts the program
// (Form_Load), lays itself out (Form_Resize), saves everything when it closes
// (Form_QueryUnload) and keeps the settings files (LoadConfig / SaveConfig).
//
// Controls carry the names the rest of the program knows them by; positions are
// in twips (15 to a pixel) in the code that places them.
class frmDialog : public QMainWindow {
    Q_OBJECT
public:
    explicit frmDialog(QWidget *parent = nullptr);
    ~frmDialog() override;

    // The one main window of the run (nullptr before it exists).
    static frmDialog *instance();

    // The command line: the program's arguments, each one path (a path in double
    // quotes loses them). setCommandLine takes it as one text, a single path.
    // Read by Form_Load.
    void setCommandLineArguments(const QStringList &paths) { m_arguments = paths; }
    void setCommandLine(const QString &text) { m_arguments = text.isEmpty() ? QStringList() : QStringList{text}; }
    QStringList commandLineArguments() const { return m_arguments; }
    // Runs once, right before the first start-up reads the history and the
    // favourites (main's settle of what a killed run left of them).
    void beforeReadingLists(std::function<void()> f) { m_beforeLists = std::move(f); }
    // Whether those pairs stand settled, asked as the lists are read and at the close
    // (see History::setPairsSettled).
    void listPairsSettled(std::function<bool()> f);

    // --- start-up and shutdown -------------------------------------------
    // The start-up sequence. The first call starts the program; every later
    // call is the re-start that the conversion engine's abort path makes after
    // SaveConfig: defaults and settings again, a new converter and attribute
    // tag object, but the queue, the command line, the player files and the
    // drive list of this session are kept. An end (Form_QueryUnload) while it
    // waits or asks ends it there.
    void Form_Load();
    bool startedOnce() const { return m_startedOnce; }
    // The closing sequence: temporary files, PL.m3u, player files, windows,
    // output format, settings, converter. Runs once, whatever closes the window;
    // a file the start-up has not read yet is left as it is.
    void Form_QueryUnload();
    // Form_QueryUnload has run: the program is ending.
    bool closed() const { return m_closed; }
    // The layout for the window's present size.
    void Form_Resize();
    const MainLayout &layoutState() const { return m_layout; }
    // Outer size in twips as the layout reads it (client area plus the frame).
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    // Gives the window an outer size in twips.
    void setOuterSizeTwips(int width, int height);

    // --- settings ---------------------------------------------------------
    void LoadConfig();
    void SaveConfig();
    void IsVista();
    // The Windows update log the Vista question reads (absent off Windows).
    QString WindowsUpdateLog = QStringLiteral("C:/Windows/WindowsUpdate.log");

    // --- launchers ----------------------------------------------------------
    // True (after showing the refusal) while a conversion runs.
    bool refuseDuringConversion(const QString &title);
    void LoadEditor();
    void LoadSplitter();
    void Wizard();
    void btnWizard_Click();
    void mnuQuickGuide_Click();
    void BtnSetup_Click();
    void mnuSetupParams_Click();
    void mnuAudioEditor_Click();
    void mnuContenetsAndIndex_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void cmdBatchConvert_Click();
    void cmdContinuousPlay_Click();
    void btnPlay_Click();
    // Shows the in-program browser on G.BrowserPage (modal: waits until it closes; else
    // one modeless browser, which a later call sends to the new start page).
    void ShowBrowser(bool modal);
    // A help page in the program's own browser; over a modal window (owner) it is modal to
    // that window, which would otherwise keep it from being used.
    void ShowHelpInBrowser(const QString &path, QWidget *owner = nullptr);
    void playSelectedRow();
    // Asks before a close would stop the batch in hand; true: close.
    bool mayCloseDuringBatch();

    // --- work of other parts of the program, called from start-up/shutdown ----
    void LoadLast100();
    void LoadFavs();
    void SaveLast100();
    void SaveFavs();
    void EQDefault();
    void LoadEQ();
    void SaveEQ();
    void SetEQ();
    void SetVolume();
    void LoadScope();
    void SaveScope();
    void LoadSpeedPitch();
    void SaveSpeedPitch();
    void InitGenre();
    void UpdateID();
    // The panel, its lyrics and the full-screen lyrics follow the highlighted row: read
    // again, or emptied when no row is highlighted. Run where a batch, a rip or a burn
    // has moved the highlight or emptied the queue.
    void showSelectedRow();
    void ClearID();
    void LyricsOnOff(int &value);
    void tmrUpdates_Timer();
    void SetMP3Format();
    void UpdateSaveLable();

    // --- track information: the panel, its readers and the cover box (trackInfo) ----
    TrackInfo *trackInfo = nullptr;
    void ClearCurrent();
    // The windows the panel and its launchers open, one call each (modal).
    void ShowTagEditor();           // frmID3
    void ShowAdvancedTagEditor();   // frmMain, in G.CoverSearchMode
    void ShowImageEditor();         // frmImageEditor
    void ShowTagInfo();             // frmTagInfo
    void createTrackInfo();

    // --- lyrics: the panel beside the queue, the lyrics editor, full screen (frmDialogLyrics.cpp) ---
    LyricsPanel *lyricsPanel = nullptr;
    PictureButton *btnHideNowPlaying = nullptr, *Image12 = nullptr, *cmdTextUp = nullptr, *cmdForward = nullptr;
    QLabel *lblTextSize = nullptr;
    QPointer<frmLyricsFullScreen> fullScreenLyrics;   // made by UpdateBigLyrics, unloaded when it closes
    void UpdateBigLyrics();
    void ShowLyricsEditor();   // frmLyrics, modal, on G.LyricsFile and G.SearchText
    void createLyrics();

    // --- audio editor (frmDialogEditor.cpp) ------------------------------------------
    // Shows the audio editor modally (LoadEditor and the Audio Editor menu item).
    void ShowAudioEditor();

    // --- player: transport, knobs, continuous play and mixing (player) ---------------
    Player *player = nullptr;
    QTimer *tmrDuration = nullptr;                 // the player's position timer
    PictureButton *btnSelectNowPlaying = nullptr;
    void createPlayer();
    // Procedures of the player's other windows, each called from one place.
    void AdjustSpeedPitch(int deck);
    void SetScope();
    void SelectPreset(int preset);
    void Update100(const QString &path);
    // The scope panel's buttons (0 setup, 1 next, 2 auto change, 3 previous)
    // and the hidden faces they take: imgScope 0/1 setup for the oscilloscope
    // and the spectrum, 2/3 auto change off and on.
    std::array<PictureButton *, 4> btnScope{};
    std::array<QPixmap, 4> imgScope;

    // --- the advanced tag editor: set while it is open; shutdown closes it ----------
    QPointer<frmMain> advancedTagEditor;
    void closeAdvancedTagEditor();

    // --- owned components ------------------------------------------------
    DeckPlayer *Amp3dj1 = nullptr;
    SoundRecorder *ActiveSoundRecorder1 = nullptr;
    AudioBurner *AudioBurner1 = nullptr;
    DataBurner *DataBurner1 = nullptr;
    QPointer<AudioConverter> AudioConvert1;
    QPointer<TagAttributes> cTags;
    CompletionSound *MMControl = nullptr;
    ConversionQueue *queue = nullptr;
    OutputFormats *formats = nullptr;
    ConversionBatch *batch = nullptr;   // the conversion batch (Start, Stop, steps)
    // A new converter with the whole start-up set-up (the batch's watchdog asks for it).
    void renewConverter();

    // --- batch display: what a running conversion shows (the player uses it too) ---
    FillBar *ProgressConvert = nullptr;   // the file in hand (2805 twips full)
    FillBar *ProgressTotal = nullptr;     // the queue
    QLabel *lblAborting = nullptr;        // "Aborting...": a stopped batch is winding down
    QPushButton *cmdConvert = nullptr;    // hidden; pressed by code, its caption is the step state
    void setAborting(bool shown);
    void setConvertCaption(const QString &caption);
    // Bar fills in twips; 2805 is full.
    void setProgress(double convertTwips, double totalTwips);
    // The busy sweep in the file bar while work of unknown length runs, and its position.
    void showScroller(bool on);
    void moveScroller(int leftTwips);

    // --- queue search: the search box and its three buttons -------------------
    QLineEdit *txtSearch = nullptr;
    std::array<PictureButton *, 3> btnSearch{};   // 0 search, 1 title mode, 2 folder mode
    frmAbout *about();

    // --- controls ------------------------------------------------------------
    QWidget *central = nullptr;
    QWidget *imgTop = nullptr;
    PictureButton *BtnOpen, *BtnDir, *BtnCD, *btnID3, *btnLyrics, *btnAudioEditor, *btnCoverEditor,
        *cmdBurnCD, *btnWizard, *BtnSetup, *BtnHelp;
    std::array<QFrame *, 10> LineMenu{};
    QLabel *SivrantLogo = nullptr;
    QWidget *imgMainInfo = nullptr;
    PictureButton *btnClearPlayList, *btnRemove, *cmdBatchConvert, *cmdContinuousPlay, *cmdEQ,
        *cmdSpeedPitch, *cmdAutoFade, *cmdLyrics, *btnLast40, *btnFavs;
    std::array<QLabel *, 21> lblarr{};
    QTreeWidget *lstvQueue = nullptr;
    QFrame *PanelLyrics = nullptr;
    QTextEdit *txtLyrics = nullptr;
    std::array<PictureButton *, 2> btnBold{};
    QWidget *PanelBottom = nullptr;
    QWidget *PanelOutput = nullptr;   // holds the output-format area
    QFrame *PanelScope = nullptr;
    std::array<ScopeSurface *, 2> BtnSpectrum{};
    QFrame *PanelCDBurner = nullptr;
    QComboBox *cboCDDrive = nullptr;
    QFrame *PanelCover = nullptr;
    QLabel *imgAlbumCover = nullptr;
    PictureButton *btnOfficialWebsite = nullptr;
    PictureButton *btnEditID3 = nullptr;
    PictureButton *cmdFavourites = nullptr;
    QLabel *imgTitle, *imgAlbum, *imgArtist, *imgGenre, *imgComment;
    QLabel *lblCurrentTitle, *lblCurrentAlbum, *lblCurrentArtist, *lblGenre, *lblComment;
    QWidget *imgPathInfo = nullptr;
    QFrame *ShapePlaying = nullptr;
    QLabel *lblNowPlaying = nullptr;
    QLabel *lblPlayingInfo = nullptr;
    QWidget *PanelControls = nullptr;
    PictureButton *btnStart, *btnStop, *btnPlay, *btnPause, *btnStopPlay, *btnFade;
    QLabel *lblProgress = nullptr;
    QWidget *PanelVolume = nullptr;
    PictureButton *btnVolume = nullptr;      // the volume knob inside PanelVolume
    QWidget *PanelPlayPos = nullptr;
    PictureButton *btnSliderPos = nullptr;   // the position knob inside PanelPlayPos
    QWidget *imgCounter = nullptr;
    QLabel *lblTime = nullptr;
    QLabel *viewEvent = nullptr;
    QLabel *lblReadingDisk = nullptr;
    QTimer *tmrInitDelay = nullptr;
    QTimer *tmrUpdates = nullptr;

    // --- menus -------------------------------------------------------------
    QMenu *mnuFile, *mnuCD, *mnuTools, *mnuHelp, *mnuSetup, *mnuOnline;
    QAction *mnuFiles, *mnuLoadPlayList, *mnuSavePlayList, *mnuOutputDirectory, *mnuClearQueue, *mnuExit;
    QAction *mnuExtractAudio;
    QAction *mnuAudioEditor, *mnuDoID3, *mnuMP3ID3V2, *mnuMP2ID3V2, *mnuLyricsEditor, *mnuCoverEditor,
        *mnuCreateAudioCD, *mnuCreateCDOf, *mnuCreateCDAll;
    QAction *mnuContenetsAndIndex, *mnuAbout, *mnuCheckforUpdates, *mnuQuickGuide, *mnuHomePage, *mnuUpdates;
    QAction *mnuSetupParams, *mnuSpectrum;
    QMenu *mnuPopTools, *mnuCopyPaste, *mnuSelectFilesConvert, *mnuCDW, *mnuEdit;
    QAction *mnuPopDoID3, *mnuPopMP3ID3V2, *mnuPopMP2ID3V2, *mnuCopy, *mnuPaste;
    QAction *mnuSelectFiles, *mnuSelectPlayList, *mnuSavePlayList2;
    QAction *mnuCDDrive, *mnuCreateCD, *mnuDataCDSelectedFormat, *mnuCreateCDOtherFormats;
    QAction *mnuSplitter, *mnuEditor;

    // --- web pages and the update check (frmDialogWeb.cpp) ---------------------
    void btnOfficialWebsite_Click();
    void mnuHomePage_Click();
    void mnuUpdates_Click();
    void mnuCheckforUpdates_Click();
    // The version page's fetch has ended: while a check is pending, its text is read.
    void versionPageFetched();
    PageFetch *versionFetch = nullptr;   // made for a check and released after it
    int16_t VersionCheckMode = 0;        // 0 start-up check, 1 asked from the Help menu, 2 nothing newer
    QString UpdateVersion;               // the newest version read, "7.4.2.5.0"; "...." when none

    // --- tags of converted files and the clean-up of ripped tracks (frmDialogTagCarry.cpp) ---
    WaveDocument *NCTWavPlayer1 = nullptr;   // hidden; the clean-up works on it
    TagCarryOver *tagCarry = nullptr;
    void createTagCarry();
    QString carryOverTags(const StepTagInfo &step);
    void cleanUpRippedTrack(const QString &path);     // frmNormalise, modal

    // --- CD burning (frmDialogBurn.cpp) ----------------------------------------
    void mnuCreateAudioCD_Click();
    void mnuCreateCD_Click();
    void StartBurn();
    // Why the chosen drive cannot take an audio CD now, or empty (asked on a worker).
    QString audioTargetProblem();
    void ShowBurn(int mode);
    void CompleteCDBurning();
    void tmrCD_Timer();
    void AudioBurner1_BurnProgress(int nDone, int nTotal);
    void AudioBurner1_BurnDone();
    void AudioBurner1_BurnStarted();
    void AudioBurner1_BurnError(const QString &reason);
    void AudioBurner1_ClosingDisc(const QString &stage);
    void DataBurner1_BurnProgress(int nDone, int nTotal);
    void DataBurner1_BurnDone();
    void DataBurner1_BurnError(const QString &reason);
    void DataBurner1_ClosingDisc(const QString &stage);
    void mnuCreateCDAll_Click();
    void mnuCreateCDOf_Click();
    void mnuCreateCDOtherFormats_Click();
    void mnuDataCDSelectedFormat_Click();
    void opt650_Click();
    void opt700_Click();
    void opt800_Click();
    void cboCDDrive_Click();
    void mnuCDDrive_Click();
    // The drive both burners write on; a position outside the list takes drive 0.
    void setBurnerDrive(int index);
    // PBCDCap shows the audio of the tracks converted so far against what the disc
    // holds, in minutes as the capacity check counts them; a total past the disc's is
    // not taken (the check asks then).
    void showCDSectors(qint64 sectors);
    QLabel *lblBurnProgress = nullptr, *lblBurningCD = nullptr, *imgCDSmall = nullptr, *lblBurnPcnt = nullptr;
    QProgressBar *PBCDCap = nullptr;
    qint64 PBCDCapSectors = 0;         // the bar's value: audio sectors, 75 a second
    int CDSizeMB = 700;                // the disc size chosen: 650, 700 or 800
    QRadioButton *opt650 = nullptr, *opt700 = nullptr, *opt800 = nullptr;
    std::array<QPixmap, 3> CD;         // CD1..CD3: frames of the turning disc
    QTimer *tmrCD = nullptr;
    int CDFrame = 0;

    // --- CD ripping: the CD button, "Extract Audio", DoCD (frmDialogCD.cpp) and the
    // handlers of the recorder's CD events (frmDialogRecorder.cpp) ---------------
    void BtnCD_Click();
    void mnuExtractAudio_Click();
    void DoCD();
    RipDriverHost *ripHost = nullptr;   // what the CD windows and the rip driver ask of this window
    RipDriver *ripDriver = nullptr;
    RipEvents *ripEvents = nullptr;     // the handlers of ActiveSoundRecorder1's CD events

    // The main window's own values.
    int16_t flgInitDelayDone = 0;
    double CDCapacity = 732954624.0;
    qint64 CDAudioSectors = 80LL * 60 * 75; // the audio an audio CD of that size holds
    QString WMALyrics;
    QString HelpFile = QStringLiteral("help/index.html");

    // Shows a pop-up menu at the pointer (tests replace it so no menu blocks).
    std::function<void(QMenu *)> popUp;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildControls();
    void buildTopRow();
    void buildToggleBar();
    void buildBottom();
    void buildScopeButtons();
    void buildMenus();
    void wireActions();
    void createRecorder();
    void recorderInit();
    void recorderCDDBConnect();
    void recorderDriveCount();
    void createRipping();
    void connectRecorderCdEvents();
    void applyLayout();
    void createConverter();
    void createBatch();
    void buildSearch();
    void showSearchMode(int flgSearchFolder);
    friend class frmDialogBatchHost;
    friend class frmDialogPlayerHost;
    void listBurners();
    void addDrivesToList();
    void handleCommandLine();
    void firstRunQuestions();
    void hideDataCDItems(bool hide);
    void buildBurnControls();
    void wireBurn();
    QString burnRefusal(bool audioCD) const;
    void setCDSize(int megabytes);
    void burnDataCD(bool chosenFormatOnly);
    void burnEnded();
    void deleteFiles(const QString &folder, const QString &pattern);
    void setPicture(PictureButton *b, int index);

    MainLayout m_layout;
    QStringList m_arguments;
    std::function<void()> m_beforeLists;
    bool m_startedOnce = false;
    bool m_updateTimerArmed = false;  // the start-up check runs once per program run
    bool m_closed = false;
    // What the start-up has read so far: only that is saved again on the way out,
    // so an end during the start-up never puts defaults in place of the user's files.
    struct Loaded {
        bool lists = false, config = false, scope = false, eq = false, speedPitch = false, queue = false;
    } m_loaded;
    frmAbout *m_about = nullptr;
    // The burners' drives: scanned on a worker once the window is up (unless named).
    platform::WorkerSlot m_burnerScan;
    bool m_burnersListed = false;
    // Web pages and the update check.
    void wireWeb();
    void startVersionCheck();
    void versionPageRead(const QString &text);
    QPointer<FRMbROWSER> m_browser;   // the modeless browser, while it is open
};
