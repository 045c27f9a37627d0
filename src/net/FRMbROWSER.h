#pragma once
#include <QDialog>
#include <QString>

class PictureButton;
class QLabel;
class QLineEdit;
class QTimer;
class WebBrowser;

// The in-program browser (caption "Browser", opens maximised). The opener sets
// G.BrowserPage (and G.SearchText for page 12) and shows the window; the start page is
// read once, when the window is made: 1 the maker's home page, 3 its updates page,
// 4 Quillet.htm, 11 the search for the artist's official website, 12 the cover-picture
// search; any other number opens an empty browser. artist is the caption of the main
// window's artist label (page 11 and the favourites' title).
//
// It offers back and forward, an address box with a status line, favourites (Favs.txt)
// and a screen capture handed to the cover image editor.
class FRMbROWSER : public QDialog {
    Q_OBJECT
public:
    explicit FRMbROWSER(const QString &artist, QWidget *parent = nullptr);
    ~FRMbROWSER() override;

    // Goes to the start page of G.BrowserPage for the artist caption given (the window
    // does this when it is made, and again when an open window is asked for anew).
    void openStartPage(const QString &artist);
    void openAddress(const QUrl &url);

    // The handlers, by the names the program has always used.
    void cmdHomePage_MouseUp();
    void cmdUpdates_MouseUp();
    void cmdBack_MouseUp();
    void cmdForward_MouseUp();
    void cmdFavs_Click();
    void btnCapture_Click();
    void cmdGotoURL_Click();
    void tmrImage_Timer();
    void WebBrowser1_NavigateComplete2(const QUrl &url);
    void WebBrowser1_DocumentComplete();
    void WebBrowser1_StatusTextChange(const QString &text);

    PictureButton *cmdHomePage, *cmdUpdates, *cmdBack, *cmdForward, *cmdFavs, *btnCapture, *cmdGotoURL;
    QLineEdit *txtURL;
    QLabel *lblInfo;
    QLabel *Image12;
    QTimer *tmrImage;
    WebBrowser *WebBrowser1;

    bool AddressShown = false;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QString saveDownloadAs(const QString &suggestedName);
    QString m_artist;
    bool m_drawn = false;   // painted once: the window manager has shown it
};
