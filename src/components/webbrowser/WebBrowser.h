#pragma once
#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace webengine {
struct Page;
}
namespace webbrowser_detail {
class Events;
}

// The web-browser control: one web page in a widget, on Qt WebEngine (Chromium). The
// engine lives in a module loaded when the first browser is made (WebEngineBackend.h);
// where it cannot be loaded the control says so in place of the page and loads nothing.
//
// Every browser of the program shares one profile whose cache and cookies live under
// the private per-user folder (platform::privateFolder()). Events are Qt signals on the
// user-interface thread. A load that a later Navigate(), GoBack(), GoForward() or
// Refresh() supersedes ends without any event.
//
// Each main-frame load reports, in this order:
//   NavigateComplete2(url)  when the answer has arrived and the page (or an error page)
//                           begins to show; also after a jump within the same page;
//   NavigateError(url, code) when the load failed: code is the HTTP status for an
//                           answer of 400 or more, else Chromium's network error (< 0);
//   DocumentComplete(url)   when the load has ended, whatever its outcome.
// lastLoad() then describes the load that ended.
//
// Chromium refuses to start as root with its sandbox on; when the program runs as root
// the first browser adds "--no-sandbox" to QTWEBENGINE_CHROMIUM_FLAGS. For a normal user
// the sandbox stays on.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // Silent: the page may show no dialogs of its own. Alerts are dropped, confirms and
    // prompts answered Cancel, file choosers given no file. Off by default.
    bool Silent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

    // Goes to an address as a user types it ("example.com" is taken as a web address);
    // an empty or unusable text does nothing.
    void Navigate(const QString &address);
    void Navigate(const QUrl &url);
    void GoBack();
    void GoForward();
    // Ends the load in progress; it ends with DocumentComplete and no NavigateError.
    void Stop();
    void Refresh();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // True between the start of a main-frame load and its DocumentComplete.
    bool Busy() const { return m_loading; }

    // The address of the page shown, and its title.
    QUrl LocationURL() const;
    QString LocationName() const;

    // How the last main-frame load ended.
    struct LoadInfo {
        enum Outcome { None, Succeeded, Failed, Stopped };
        Outcome outcome = None;
        QUrl url;              // the address that answered (after redirects)
        QList<QUrl> chain;     // the address asked for, then each redirect's target
        int httpStatus = 0;    // the server's status line; 0 when no answer came
        int errorCode = 0;     // Chromium's network error (< 0) or the HTTP status of a failure
        bool errorPage = false; // the browser shows its own error page
    };
    const LoadInfo &lastLoad() const { return m_last; }

    // The text of the page shown, as a reader sees it (no markup), cut to maxChars
    // when maxChars >= 0. Delivered later; not at all when the browser goes first.
    void pageText(std::function<void(const QString &)> done, int maxChars = -1);

    // Finds text on the page and marks the next match (backward: the previous one);
    // an empty text clears the marks. done receives the number of matches.
    void findText(const QString &text, bool backward = false, bool caseSensitive = false,
                  std::function<void(int matches)> done = {});

    // The find bar under the page, opened with the focus in its box: typing marks the
    // matches, Enter (Shift+Enter) and its arrows go to the next (previous) one, Escape
    // or its close button closes it and clears the marks.
    void showFindBar();
    void hideFindBar();
    bool findBarShown() const;
    QLineEdit *findBox() const { return m_findBox; }
    QLabel *findStatus() const { return m_findStatus; }

    // Where a download the page starts is saved: the handler gets the address and the
    // suggested file name and returns the full path, or an empty text to refuse it.
    // Without a handler every download is refused.
    using DownloadTarget = std::function<QString(const QUrl &url, const QString &suggestedName)>;
    void setDownloadTarget(DownloadTarget target) { m_downloadTarget = std::move(target); }

    // The folder of the shared profile (cache, cookies, local storage).
    static QString profileFolder();

    // The view inside, for grabbing and focus.
    QWidget *view() const { return m_view; }
    // Why no page can be shown (the engine's module could not be loaded); empty when it can.
    static QString engineFault();

signals:
    void NavigateComplete2(const QUrl &url);
    void DocumentComplete(const QUrl &url);
    void NavigateError(const QUrl &url, int statusCode);
    // The status line's text: the address under the pointer (empty when it leaves a
    // link), the page being opened, "Done", a failure, download progress.
    void StatusTextChange(const QString &text);
    // A download the handler accepted has ended; ok is false when it failed or was cut.
    void DownloadComplete(const QString &path, bool ok);

private:
    friend class webbrowser_detail::Events;
    void loadStarted(const QUrl &url);
    void loadEnded(int outcome, const QUrl &url, int errorCode, int httpStatus, bool errorPage);
    void urlChanged(const QUrl &url);
    void navigationRequested(const QUrl &url, bool redirect);

    void buildFindBar();
    void findFromBar(bool backward);

    std::unique_ptr<webbrowser_detail::Events> m_events;
    std::unique_ptr<webengine::Page> m_engine;
    QWidget *m_view = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findBox = nullptr;
    QLabel *m_findStatus = nullptr;
    bool m_silent = false;
    bool m_loading = false;
    bool m_committed = false;    // NavigateComplete2 already sent for this load
    bool m_stopAsked = false;
    QList<QUrl> m_chain;
    LoadInfo m_last;
    DownloadTarget m_downloadTarget;
};
