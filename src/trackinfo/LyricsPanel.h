#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class ConversionQueue;
class PictureButton;
class QAction;
class QLabel;
class QTextEdit;
class QTreeWidget;
class QWidget;
class TrackInfo;

// The main window's lyrics panel: it opens at the right end of the queue while
// the shown file has lyrics (the queue narrows to leave its title column), with
// its own buttons (hide, full screen, text size, bold, auto-scroll), the lyrics
// switch beside the queue, and the launchers of the lyrics editor. The text
// itself is loaded by TrackInfo::UpdateID, which then calls LyricsOnOff and
// UpdateBigLyrics. The controls stay the main window's.
class LyricsPanel : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget *PanelLyrics = nullptr;
        QTextEdit *txtLyrics = nullptr;
        QTreeWidget *lstvQueue = nullptr;
        PictureButton *btnHideNowPlaying = nullptr, *Image12 = nullptr, *cmdTextUp = nullptr, *cmdForward = nullptr;
        std::array<PictureButton *, 2> btnBold{};   // 0 bold, 1 auto-scroll
        PictureButton *cmdLyrics = nullptr;         // the lyrics switch above the queue
        QLabel *lblSwitch = nullptr;                // lblarr(15): "Lyrics On" / "Lyrics Off"
        PictureButton *btnLyrics = nullptr, *btnEditID3 = nullptr;
        QAction *mnuLyricsEditor = nullptr;
    };

    // wmaLyrics is the main window's WMALyrics; info supplies the labels and the cover.
    LyricsPanel(TrackInfo *info, ConversionQueue *queue, QString &wmaLyrics, QObject *parent = nullptr);

    // Takes the controls and connects their clicks to the handlers below.
    void setControls(const Controls &controls);
    const Controls &controls() const { return m_c; }

    // Opens the panel (non-zero) or closes it (0), narrowing or widening the queue.
    // Sets nOnOff to 0 when it refuses to open: the switch is off or there are no lyrics.
    void LyricsOnOff(int &nOnOff);
    // Fills the full-screen lyrics window with the lyrics, the song line and the cover.
    void UpdateBigLyrics();
    // "Title - Artist - Album", each part after the title only when it is not empty.
    QString songInfo() const;

    // --- handlers ----------------------------------------------------------------
    void btnBold_Click(int index);
    void btnHideNowPlaying_Click();
    void Image12_Click();
    void cmdTextUp_Click();
    void cmdForward_Click();
    void cmdLyrics_Click();
    void btnLyrics_Click();     // also the Tools menu's Lyrics Editor
    void btnEditID3_Click();

    // --- what the main window supplies -------------------------------------------------
    std::function<double()> windowWidthTwips;   // the main window's outer width
    // The full-screen window (made when it is not there yet) takes its content.
    std::function<void(const QString &lyrics, const QString &songInfo, const QImage &cover)> fillFullScreen;
    std::function<void()> showFullScreen;       // modal
    std::function<void()> showLyricsEditor;     // frmLyrics, modal, on G.LyricsFile and G.SearchText

private:
    void setPicture(PictureButton *b, int index);
    void applyPanelLook();

    TrackInfo *m_info;
    ConversionQueue *m_queue;
    QString &WMALyrics;
    Controls m_c;
};
