#pragma once
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Worker.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"

class EditorSlider;
class MasterMixer;
class PictureButton;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolBar;
class SoundRecorder;
class TagAttributes;
class WaveDocument;
class WaveView;
class clsID3;
struct M4AMetadata;
struct PanelRead;
class frmAACSetup;
class frmMP3Setup;
class frmWAVSetup;
class frmWMASetup;
namespace platform {
class FileReplacement;
}

// The audio editor "Audio Editor": one document at a time in the wave editor
// (NCTWavPlayer1, drawn by waveView), opened through a WAV that the editor's own
// sound recorder makes of any source, saved as WAV, MP3, WMA, AAC, M4A or MP4 with
// the source's tags. A fixed window of 9495 x 6540 twips under its menu bar,
// shown modally by the main window; every opening makes it anew and runs
// Form_Load. What outlives it is in EditorValues (ED) and the tag strings (G).
//
// Recorder jobs: one at a time. Opening, pasting a file and saving each start one
// conversion and return; its ConversionDone finishes that job (m_job), whatever
// the user does meanwhile. A job that cannot start hides the busy panel and says why.
class frmDialog2 : public QDialog {
    Q_OBJECT
public:
    // mainRecorder: the main window's recorder, which the WMA window asks for its
    // rates and qualities.
    explicit frmDialog2(std::function<SoundRecorder *()> mainRecorder, QWidget *parent = nullptr);
    ~frmDialog2() override;

    // --- start-up and closing -----------------------------------------------------
    // The start-up of every opening: devices, the recorder's wait (skipped under
    // WAVELORN_NO_INIT_DELAY), encoder lists and defaults, AEConfig.dat, levels.
    void Form_Load();
    // Closing: a save in hand ends and is reported first; then AEConfig.dat, the
    // document and the option windows. Runs once, whatever closes the window.
    void Form_QueryUnload();
    void LoadConfig();
    void SaveConfig();
    void InitMP3EncoderOptions();
    void SetMP3Defaults();
    void SetWAVDefaults();
    void InitWMAEncoder();
    void SetWMADefaults();
    void SetAACDefaults();
    // The help file F1 opens (the program folder's HelpAudioEditor.chm).
    QString HelpFile;
    // Shows a help page in the program's own browser, owned by the window given: the
    // opener's way when the desktop has no viewer of its own. Unset: F1 says where the page is.
    std::function<void(QWidget *owner, const QString &page)> showHelpInBrowser;

    // --- opening, creating, closing (recorder job Open) -----------------------------
    // kind 0: an open dialog for sound files, 1: a save dialog for ED.EdSaveFormat.
    // The chosen path; empty when cancelled. A save name without an extension gets
    // the format's.
    QString ShowDialog(const QString &title, int kind);
    void OpenForEdit();
    void NewFile();
    void CloseFile();
    void ConversionDone(int result);

    // --- tags and cover ---------------------------------------------------------------
    void ClearID();
    void ClearInfo();
    void GetIDV2(const QString &path);
    void GetM4AID3(const QString &path);
    void GetCover();
    // The same from reads already made.
    void takeID3(const clsID3 &id3);
    void takeM4A(const QString &path, const M4AMetadata &m);
    // The first GIF or JPEG picture in a folder (ending in a separator); empty without one.
    static QString coverIn(const QString &folder);
    bool SaveIDV2(const QString &path);
    bool SaveWMATag(const QString &path);
    void mnuID3_Click();

    // --- saving -----------------------------------------------------------------------
    void mnuSave_Click();            // Save as WAV
    void mnuSaveAsMP3_Click();
    void mnuSaveAsWMA_Click();
    void mnuSaveasAAC_Click();
    void mnuSaveasM4A_Click();
    void mnuSaveasMP4_Click();
    void mnuSaveSelectedWAV_Click();
    void mnuSaveSelectedMP3_Click();
    void mnuSaveSelectedWMA_Click();
    void mnuSaveSelectedasAAC_Click();
    void mnuSaveSelectedasM4A_Click();
    void mnuSaveSelectedasMP4_Click();
    void SaveSelectedAsWAV();
    void SaveSelectedAsMP3();
    void SaveSelectedasWMA();
    void SaveSelectedasAAC();
    void SaveSelectedasM4A();
    void SaveSelectedasMP4();
    // The toolbar's Save: the document as a WAV file through the wave editor alone.
    void SaveFile();
    // The AAC encoder's line of a save: format 3 AAC, 4 M4A, 5 MP4; the genre text
    // at its end (none when empty).
    static QString aacParameters(int format, const QString &genre, const QString &sourceCover,
                                 const QString &trackTotal);

    // --- status and busy display ------------------------------------------------------
    void RefreshStatus();
    void ResetStatus();
    void showBusy(const QString &text);
    void hideBusy();
    void tmrImgLoad_Timer();
    void SelectMicInput();
    void Toolbar1_ButtonClick(const QString &key);

    // --- editing commands (one at a time; a second is refused while one runs) ----------
    void UndoEdit();
    void RedoEdit();
    void mnuSelectAll_Click();
    void CutSelection();
    void CopySelection();
    void PasteClip();
    void MixClip();
    void PasteFromFile();
    void ZoomInView();
    void ZoomOutView();
    void ZoomFullView();
    void ChooseFormat();
    void AmplifyIncrease();
    void AmplifyDecrease();
    void NullSignal();
    void InsertSilence();
    void FadeIn();
    void FadeOut();
    void InvertSignal();
    void NormalizeSignal();
    void ReverseSignal();
    void ApplyEcho();
    void ApplyStretch();
    // True while an edit, an effect or a recorder job runs.
    bool commandRunning() const;
    // Insert silence refuses to make a document longer than this.
    static constexpr int64_t MaxDocumentSeconds = 3 * 3600;
    // The wave editor's progress: the bar, and one turn of the event loop.
    void WaveProgress(int percent);
    // A double-click on a status panel (1..5); the fourth asks for the end position.
    void StatusBar1_PanelDblClick(int panel);

    // --- transport ---------------------------------------------------------------------
    void PlayAudio();
    void PauseAudio();
    void StopAudio();
    void cmdPlay_MouseUp();
    void cmdPause_Click();
    void cmdStop_MouseUp();
    void cmdToStart_MouseUp();
    void cmdPunchInOut_Click();
    void cmdSelect_Click();
    void cmdRecord_Click();
    void NCTWavPlayer1_WavePlaybackDone();
    void NCTWavPlayer1_StateChanged();
    void tmrPlayTime_Timer();
    void Volume_ValueChanged();
    void Gain_ValueChanged();
    void Check6_Click();
    void Mixer_MixerChanged(int line, int control, const QString &name, int id0, int id1, int kind, int value);
    int64_t PunchStart = 0, PunchEnd = 0;
    int16_t flgPunchOpen = 0;

    // --- encoding options -------------------------------------------------------------
    void mnuMP3Encoder_Click();
    void mnuWAVSettings_Click();
    void mnuWMAEncoder_Click();
    void mnuAACEncoder_Click();

    // --- components -------------------------------------------------------------------
    WaveDocument *NCTWavPlayer1 = nullptr;
    WaveView *waveView = nullptr;
    SoundRecorder *ActiveSoundRecorder1 = nullptr;
    MasterMixer *Mixer = nullptr;
    TagAttributes *EdTags = nullptr;
    std::array<int, 3> MasterVolumeInfo{};

    // --- option windows (loaded with the editor, hidden) ------------------------------
    frmMP3Setup *mp3Setup = nullptr;
    frmWAVSetup *wavSetup = nullptr;
    frmWMASetup *wmaSetup = nullptr;
    frmAACSetup *aacSetup = nullptr;

    // --- controls ---------------------------------------------------------------------
    QMenuBar *menuBar = nullptr;
    QWidget *client = nullptr;   // the client area under the menu bar
    QToolBar *Toolbar1 = nullptr;
    QLabel *lblProgress = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    PictureButton *cmdToStart, *cmdPlay, *cmdStop, *cmdPause, *cmdPunchInOut, *cmdSelect, *cmdRecord;
    QLabel *lblPosn = nullptr, *LED = nullptr, *lblStart = nullptr, *lblEnd = nullptr, *Label4 = nullptr;
    QLabel *imgStopPlayToSelect = nullptr;
    QFrame *Shape1 = nullptr, *Shape2 = nullptr;
    EditorSlider *Volume, *Gain, *SlAmpInc, *SlAmpDec, *SlNormalize, *SlEchoDelay, *SlEchoAmp, *SlStretch,
        *SlFadeStart, *slFadeEnd;
    QProgressBar *VUGain = nullptr, *VUVolume = nullptr;
    QCheckBox *Check6 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 5> StatusPanels{};
    QFrame *PanelLoad = nullptr;
    QLabel *lblInfo = nullptr, *lblTime = nullptr, *imgLoadAni = nullptr;
    QTimer *tmrFormatsDelay = nullptr, *tmrPlayTime = nullptr, *tmrImgLoad = nullptr;

    QMenu *mnuFile, *mnuEdit, *mnuView, *mnuEncoding;
    QAction *mnuNew, *mnuOpen, *mnuClose, *mnuSaveAsMP3, *mnuSaveSelectedMP3, *mnuSave, *mnuSaveSelectedWAV,
        *mnuSaveAsWMA, *mnuSaveSelectedWMA, *mnuSaveasAAC, *mnuSaveSelectedasAAC, *mnuSaveasM4A,
        *mnuSaveSelectedasM4A, *mnuSaveasMP4, *mnuSaveSelectedasMP4, *mnuConvertFromMenu, *mnuExit;
    QAction *mnuUndo, *mnuRedo, *mnuSelectAll, *mnuCut, *mnuCopy, *mnuPaste, *mnuMix, *mnuPasteFromFile;
    QAction *mnuZoomIn, *mnuZoomOut, *mnuFull, *mnuID3;
    QAction *mnuMP3Encoder, *mnuWMAEncoder, *mnuAACEncoder, *mnuWAVSettings;

    // --- window values ----------------------------------------------------------------
    int16_t flgFormatsReady = 0;
    int16_t flgPaused = 0;
    float BusySeconds = 0;
    // The recorder job in hand.
    enum class Job { None, Open, Paste, Save };
    Job job() const { return m_job; }

    // Files in the program folder.
    static QString tempEdPath();   // TempEd.wav: the document or selection before a save
    static QString tempNPath();    // TempN.wav: the WAV of the opened file
    static QString tempNewPath();  // TempN.new.wav: that WAV while an Open makes it
    static QString tempPastePath(); // TempPaste.wav: the WAV of a file pasted in
    // Removes those files: every Open, save and paste writes its own anew, so nothing
    // needs them once the program ends.
    static void removeScratchFiles();

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct SaveSpec;
    void buildMenus();
    void buildToolbar();
    void buildControls();
    void wire();
    void saveThroughRecorder(const SaveSpec &s);
    // Starts a recorder job; a job in hand, or a start the recorder refuses, is
    // reported under title and gives false.
    bool startJob(Job job, const QString &title, const std::function<int()> &start);
    bool refuseWhileBusy(const QString &title);
    // "No file to save" when the document has no samples.
    bool refuseEmpty();
    QString saveDialog(const QString &title, int format);
    // TempEd.wav and TempN.wav: never a save's destination.
    bool isWorkingFile(const QString &path) const;
    // The opened file whose tags could not be read is never a save's destination
    // (its tags would be lost): says so and gives true.
    bool refusedOverUnreadSource(const QString &path);
    void finishOpen(int result);
    // What the recorder's last run left out of source, said as "<source> was <done>
    // without its last frame: ..." (or "without its end: ...") for a box; empty when it
    // left nothing out.
    QString noteText(const QString &source, const QString &done) const;
    // The tags an Open read of its file (off this thread) and the cover beside it.
    void takeOpenTags(const PanelRead &r, const QString &cover);
    void finishSave(int result);
    void message(const QString &title, const QString &text);
    void finishPaste(int result);
    // The common course of a command: hourglass, the label's text, the work,
    // RefreshStatus. False, doing nothing, while another command runs.
    bool runCommand(bool hourglass, const QString &label, const std::function<void()> &work);
    void showBusyLabel(const QString &text);
    // Every command but the transport's, shown disabled while one runs.
    void updateCommandState();
    void setLamp(int state);   // 0 off, 1 playing, 2 paused

    // The carried tags and cover an Open replaces, put back when the new file
    // does not open: the document in hand keeps its own.
    struct KeptTags {
        QString tagTitle, tagArtist, tagAlbum, tagComment, tagYear, tagGenre, tagTrack;
        HolderText title, artist, album, comment, genreText;   // with the values they stand for
        int16_t genreIndex = -1, track = 0;
        int32_t year = 0;
        QString cover;
        QString trackTotal;
        QList<TagAttribute> pictures;
    };
    KeptTags keepTags() const;
    void restoreTags(const KeptTags &k);
    KeptTags m_keptTags;

    std::function<SoundRecorder *()> m_mainRecorder;
    Job m_job = Job::None;
    QString m_openPath;          // the file an Open converts
    QString m_openTemp;          // its fresh WAV, TempN.wav only once it opened
    // Its tags and cover, read on a worker meanwhile; the Open ends once both
    // they and the WAV are in.
    platform::WorkerSlot m_openRead;
    std::shared_ptr<PanelRead> m_openTags;
    QString m_openCover;
    QList<TagAttribute> m_openPictures;
    // What the opened file held besides the carried tags, for the saves: its
    // count of tracks ("9" of "2/9") and its pictures, in its order.
    QString m_trackTotal;
    QList<TagAttribute> m_sourcePictures;
    // Why the opened file's tags are unknown (its read failed); empty when read.
    QString m_sourceUnread;
    // The source's cover as the M4A and MP4 saves hand it to the encoder (a file
    // in the private folder); empty without one. False when it could not be written.
    bool sourceCoverFile(QString &path, QString &why) const;
    // The opened file's pictures into a saved MP3 or WMA file, in order.
    bool addSourcePictures(const QString &path) const;
    int m_openResult = -1;       // the WAV's result while the tags are still being read
    int m_saveFormat = 0;        // the format of the save in hand
    bool m_closed = false;
    QString m_pasteFile;           // TempPaste.wav of the paste in hand
    QString m_pasteSource;         // the file it is made of
    bool m_command = false;        // an edit or effect is running
    bool m_closePending = false;   // the window was closed during one
    bool m_started = false;        // Form_Load has run: slider moves are the user's
    bool m_savingWhole = false;    // the save in hand writes the whole document
    // The save in hand's new file beside its destination: the recorder writes it,
    // the tags go into it, and only then does it take the destination's place.
    std::unique_ptr<platform::FileReplacement> m_saveOutput;
    // Asks before unsaved changes go with the window; false: the user keeps it open.
    bool closeMayDiscard();
    // A range of samples is selected (a click alone leaves a cursor, no range).
    bool hasRange() const;
};
