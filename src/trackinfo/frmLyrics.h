#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Worker.h"

class PictureButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class WebBrowser;

// The lyrics editor "MP3 / WMA Lyrics Editor": the upper part holds the lyrics of
// one MP3 or WMA file with open, clear, copy, paste, update and zoom; the lower
// part is a browser on a lyrics site, with an address box, back, forward, stop,
// refresh, find on page, favourite addresses kept in Favs.wvn and a screen
// capture handed to the cover image editor; a bottom strip shows the file and
// Done. Every showing is a fresh window: the opener sets G.LyricsFile (a file to
// open 50 ms after the window is up) and G.SearchText (words of the first search)
// and shows it modally; ShowLyricsEditor() does all of that.
class frmLyrics : public QDialog {
    Q_OBJECT
public:
    explicit frmLyrics(QWidget *parent = nullptr);
    ~frmLyrics() override;

    // --- the lyrics --------------------------------------------------------------------
    // What a file holds of lyrics, read on a worker thread: an MP3 file's tag, a
    // WMA file's "WM/Lyrics"; other types give nothing.
    struct LyricsRead {
        enum Kind { None, Mp3, Wma } kind = None;
        bool found = false;   // WMA: the file has the attribute
        QString lyrics;
        QString failure;      // why the file could not be read, in words
    };
    static LyricsRead ReadLyrics(const QString &fname);
    // A read into the box: an MP3 file's lyrics replace it; a WMA file without
    // "WM/Lyrics" empties it, an empty value leaves it as it is; other types
    // leave it as it is.
    void takeLyrics(const LyricsRead &read);
    // The text into an MP3 or MP2 file's tag; false, with why in words (when
    // given), when the file could not be written. Any thread.
    static bool UpdateNew(const QString &fname, const QString &lyrics, QString *why = nullptr);
    // Writes the box into EditFile (MP3/MP2 tag or WMA attribute) and reads it back,
    // on a worker while the window waits. False, with a message, when nothing
    // could be written.
    bool Update();
    // A file's lyrics are being read (Open); the box is read-only meanwhile.
    bool reading() const { return m_read.busy(); }

    // --- the favourites ------------------------------------------------------------------
    void LoadFavs();
    void SaveFavs();
    static QString favouritesPath();   // Favs.wvn in the program folder
    // One address a line (CR LF, LF or CR); a line wholly in double quotes loses
    // them; empty lines are skipped. UTF-8, else Latin-1. False when unreadable.
    static bool readFavourites(const QString &path, QStringList &addresses);
    // The list as UTF-8 lines ended by CR LF, replacing the old file only when complete.
    static bool writeFavourites(const QString &path, const QStringList &addresses);
    // The two addresses the list starts with: the lyrics site's and the maker's home pages.
    static QStringList builtInFavourites();
    QStringList favourites() const;

    // --- addresses ------------------------------------------------------------------------
    // The lyrics site's search for the words: blanks and "+" stay word separators,
    // everything else that could change the address is percent-encoded.
    static QUrl searchAddress(const QString &searchText);
    static QUrl homeAddress();        // the lyrics site's home page
    static QString homeText();        // the same as the address box shows it: the host setting

    // --- handlers ---------------------------------------------------------------------------
    void Form_Activate();
    void cmdOpen_Click();
    void cmdClear_Click();
    void cmdCopy_Click();
    void cmdPaste_Click();
    void cmdUpdate_Click();
    void cmdZoomUp_Click();
    void cmdZoomDown_Click();
    void cmdDone_Click();
    void txtLyrics_Change();
    void tmrLyrics_Timer();
    void Combo1_Click(int index);
    void cmdRefresh_Click();
    void cmdStop_Click();
    void cmdBack_Click();
    void cmdForward_Click();
    void cmdAdd_Click();
    void cmdGo_Click();
    void cmdFindOnPage_Click();
    void cmdScreenCapture_Click();
    void tmrImage_Timer();
    void WebBrowser1_NavigateComplete2();
    void WebBrowser1_NavigateError();

    // --- state of one showing -------------------------------------------------------------
    QString EditFile;          // the file being edited
    QString DialogFile;        // the path last chosen in the open dialog
    QString DialogFileName;    // its name less the extension
    bool flgUnchanged = true;  // no edit since the window was last activated
    bool flgLoading = false;   // a file's lyrics are being loaded into the box
    bool flgHadLyrics = false; // the opened file already had lyrics
    bool flgUpdated = false;   // the file was written since it was opened or the box cleared

    // --- controls ------------------------------------------------------------------------------
    QFrame *Shape1;
    PictureButton *cmdOpen, *cmdClear, *cmdCopy, *cmdPaste, *cmdUpdate, *cmdZoomUp, *cmdZoomDown;
    QLabel *Label3;
    QTextEdit *txtLyrics;
    QFrame *PanelButtons;
    QLabel *Label4;
    QComboBox *Combo1;
    PictureButton *cmdRefresh, *cmdStop, *cmdBack, *cmdForward, *cmdAdd, *cmdGo, *cmdFindOnPage, *cmdScreenCapture;
    QLineEdit *txtURL;
    WebBrowser *WebBrowser1;
    QFrame *PanelFile;
    QPushButton *cmdDone;
    QLabel *Label1, *lblFileName;
    QTimer *tmrLyrics, *tmrImage;

public:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;   // the close box: as Done

private:
    QString PickLyricsFile(const QString &title);
    void openAction();
    // Before typed lyrics would go (Done, Escape, the close box, opening another file):
    // offers to write them. False when the window is to stay with them.
    bool offerTypedLyrics();
    void setBusy(bool busy);
    void setLyricsText(const QString &text);
    // Puts an opened file's read in place; shown: the name the bottom strip gives it.
    void opened(const QString &file, const QString &shown, const LyricsRead &read);
    // While a write runs the window takes no command.
    void setWriting(bool writing);
    bool m_unloaded = false;
    bool m_writing = false;
    QString m_fileLyrics;      // what the file held when opened or last written
    platform::WorkerSlot m_read;   // Open's read of its file
    QString m_heldFileName;        // the file line from before that read
};

// Shows the lyrics editor modally for G.LyricsFile and G.SearchText (either may be
// empty) and returns when it has closed.
void ShowLyricsEditor(QWidget *parent);
