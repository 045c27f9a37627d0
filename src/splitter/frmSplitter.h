#pragma once
// frmSplitter: "Audio Splitter / Joiner". Holds one sound in its recorder, loads and
// joins files, edits and plays the sound, keeps up to 100 stored splits with their
// tags (G.Split*) and saves them, or the whole sound, as tagged MP3, WAV or WMA.
//
// The window is built afresh at each opening; its form values (form()) and the split
// table outlive it for the program run. It does no audio work itself: every command
// goes to its SplitterRecorder, whose events carry the work on.
//
// Waits: the opening waits formatsDelayMs() before it is shown (waitForOpening), and
// a save pauses the same before each split after the first; both are timers, and
// setWaitMs (or WAVELORN_NO_INIT_DELAY) shortens them.
#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class PictureButton;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTimer;
class SplitterRecorder;
class TagAttributes;
namespace platform {
class FileReplacement;
}

class frmSplitter : public QDialog {
    Q_OBJECT
public:
    // The values that outlive the window.
    struct Form {
        int32_t m_nPlayFromMs = 0;
        int16_t nProgLeft = 0;
        QString m_strSoundName;
        bool m_bJoining = false;
        int32_t m_nSelBeginMs = 0, m_nSelEndMs = 0;
        int16_t m_nPlayState = 0;
    };
    static Form &form();

    // The window takes its recorder (and owns it) and runs the first part of the
    // opening; waitForOpening() runs the wait and the rest, before it is shown.
    explicit frmSplitter(SplitterRecorder *recorder, QWidget *parent = nullptr);
    ~frmSplitter() override;
    void waitForOpening();
    SplitterRecorder *recorder() const { return m_rec; }

    static void setWaitMs(int ms);
    static int waitMs();

    // Stored splits
    void StoreID(int n);
    void UpdateStoredInfo(int n);
    void ShowSplitInfo(int n);
    void InitGenre();
    int currentSplit() const;
    void DoNext(int result);

    bool saving() const { return m_saving; }

    // --- controls (names as the window's code knows them)
    QMenuBar *menuBar;
    QMenu *mnuFile, *mnuEdit, *mnuTools, *mnuZoom;
    QAction *mnuFileNew, *mnuFileLoad, *mnuFileExport, *mnuSaveFile, *mnuFileExit;
    QAction *mnuEditCut, *mnuEditCopy, *mnuEditPaste, *mnuEditPasteInsert, *mnuEditPasteMix, *mnuEditBar0;
    QAction *mnuEditDeleteSel, *mnuEditReduceToSel, *mnuEditSelectAll, *mnuEditRemoveSel;
    QAction *mnuToolsInsertSilence, *mnuToolsAppendSound;
    QAction *mnuZoomToSelection, *mnuZoomToFullWaveform, *mnuZoomIn, *mnuZoomOut;

    QWidget *body;
    QWidget *Picture1;
    QFrame *PanelPlay;
    PictureButton *btnBack, *btnPlay, *BtnOffsetPlay, *btnPause;
    QFrame *PanelVolume;
    QLabel *btnVolume;
    QWidget *PicSpec;
    QLabel *lblStatus;
    QProgressBar *ProgressBar1;
    QLabel *imgProg;
    QLabel *LabelTotalDuration, *lblPlayPos, *LabelSelectionBegin, *LabelSelectionEnd, *LabelSelectionDuration;
    QFrame *Frame4;
    QLabel *LabelRangeBegin, *LabelRangeEnd, *LabelRangeDuration;
    PictureButton *cmdSetGraphicStart, *cmdSetGraphicEnd, *cmdStore;
    PictureButton *cmdBack, *cmdForward, *btnDelete, *btnShow;
    QLabel *SplitNumber;
    QLineEdit *txtSTitle, *txtSAlbum, *txtSTrack, *txtSArtist;
    QComboBox *cboGenre;
    QLabel *lblStoredStart, *lblStoredEnd, *lblStoredDuration;

    QTimer *TimerMenuEnabler, *tmrFormatsDelay, *TimerReload, *TimerDisplayWaveform, *tmrLoading, *tmrPlaying,
        *tmrDelay;

public slots:
    // File, Edit, Tools, Zoom
    void mnuFileNew_Click();
    void mnuFileLoad_Click();
    void mnuFileExport_Click();
    void mnuSaveFile_Click();
    void mnuToolsAppendSound_Click();
    void mnuEditCopy_Click();
    void mnuEditCut_Click();
    void mnuEditPaste_Click();
    void mnuEditPasteInsert_Click();
    void mnuEditPasteMix_Click();
    void mnuEditDeleteSel_Click();
    void mnuEditReduceToSel_Click();
    void mnuEditSelectAll_Click();
    void mnuEditRemoveSel_Click();
    void mnuToolsInsertSilence_Click();
    // Play panel
    void btnPlay_Click();
    void BtnOffsetPlay_Click();
    void btnPause_Click();
    void btnBack_Click();
    // Split panel
    void cmdSetGraphicStart_Click();
    void cmdSetGraphicEnd_Click();
    void cmdStore_Click();
    void cmdBack_Click();
    void cmdForward_Click();
    void btnDelete_Click();
    void btnShow_Click();
    // Timers
    void TimerMenuEnabler_Timer();
    void TimerReload_Timer();
    void tmrLoading_Timer();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildMenus();
    void connectRecorder();
    void openingRest();
    void setSevenLabels();
    void busy(const QString &status);
    void endBusy();
    void setPlayPictures();
    bool askFolder(bool completeFile = false);
    bool askFormat(bool completeFile = false);
    void startExport(int begin, int end);
    void continueSave();
    QString extension() const;
    bool tagFile(const QString &path, const QString &title, const QString &artist, const QString &album,
                 const QString &track, const QString &genre);
    void finishSplits();
    void closingSteps();
    void wheelVolume(int v);

    SplitterRecorder *m_rec;
    std::unique_ptr<TagAttributes> m_tags;
    int m_nCurrDeviceIndex = 0, m_nCurrChannelIndex = -1;
    int m_nFormatsDelayDone = 0;
    bool m_bDelayDone = false;
    int m_nSavedVolume = 100;
    bool m_bVolumeDragging = false;
    int m_nVolumeGrabOffset = 0;
    bool m_closed = false;

    // Saving: the table as it stood when the save began.
    struct Planned {
        int begin = 0, end = 0;
        QString title, artist, album, track, genre, path;
    };
    // The file in hand is exported into a new file beside its name (beginExport),
    // tagged, and only then put in place (finishExport): each answers empty when
    // all went well, else why not (the system's reason where there is one). A
    // failure leaves an older file of the name as it was.
    QString beginExport(const Planned &p);
    QString finishExport(const Planned &p, int result);
    std::vector<Planned> m_plan;
    int m_nExportSplit = 0;
    QString m_strExportPath;   // where the recorder writes: the new file beside the name
    QString m_exportWhy;       // why the export in hand could not start
    bool m_bSaveComplete = false;
    bool m_saving = false;
    bool m_pausing = false;
    QStringList m_notSaved;
    int m_saved = 0;
    std::unique_ptr<platform::FileReplacement> m_output;   // the new file of the export in hand
};
