#include "webbrowser/WebBrowser.h"
#include "platform/Paths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

namespace webbrowser_detail {

// The page: dialogs follow Silent, main-frame navigations are reported to the browser.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile *profile, WebBrowser *owner) : QWebEnginePage(profile, owner), m_owner(owner) {}

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!m_owner->Silent())
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        return !m_owner->Silent() && QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &def, QString *result) override
    {
        return !m_owner->Silent() && QWebEnginePage::javaScriptPrompt(origin, msg, def, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &old, const QStringList &types) override
    {
        return m_owner->Silent() ? QStringList() : QWebEnginePage::chooseFiles(mode, old, types);
    }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame)
            m_owner->navigationRequested(url, type == NavigationTypeRedirect);
        return true;
    }
    // Pages never open windows of their own; a link the user clicks that asks for a new
    // window opens here instead (see the newWindowRequested connection).
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    WebBrowser *m_owner;
};

} // namespace webbrowser_detail

namespace webbrowser_detail {

// The engine's one profile, shared by every browser, and the browsers alive.
struct Engine {
    static QSet<WebBrowser *> &browsers()
    {
        static QSet<WebBrowser *> live;
        return live;
    }

    // Chromium refuses to run as root with its sandbox; the flag must be in place before
    // the engine starts, which is when the first profile is made.
    static void prepare()
    {
        // Pages are composed through OpenGL. Where no OpenGL context can be had (a
        // remote or virtual display), Qt's GL path crashes at the window's next
        // repaint, so the pages are drawn in software instead.
        if (QGuiApplication::instance() && !QOpenGLContext().create())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (geteuid() != 0)
            return;
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--no-sandbox")) {
            flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }

    static QWebEngineProfile *profile()
    {
        static QPointer<QWebEngineProfile> shared;
        if (shared)
            return shared;
        prepare();
        const QString folder = WebBrowser::profileFolder();
        QDir().mkpath(folder);
        shared = new QWebEngineProfile(QStringLiteral("Wavelorn"), QCoreApplication::instance());
        shared->setPersistentStoragePath(folder + QStringLiteral("/storage"));
        shared->setCachePath(folder + QStringLiteral("/cache"));
        QObject::connect(shared, &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest *d) {
            for (WebBrowser *b : browsers())
                if (d->page() == b->m_page && b->startDownload(d))
                    return;
            d->cancel();
        });
        return shared;
    }
};

} // namespace webbrowser_detail

using webbrowser_detail::Engine;
using webbrowser_detail::Page;

QString WebBrowser::profileFolder()
{
    return platform::privateFolder() + QStringLiteral("/WebBrowser");
}

WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent)
{
    QWebEngineProfile *profile = Engine::profile();
    Engine::browsers().insert(this);
    m_page = new Page(profile, this);
    // Pop-ups need the user's click; a page cannot open windows by itself.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    buildFindBar();
    layout->addWidget(m_findBar);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &i) {
        if (i.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            loadStarted(i.url());
        else
            loadEnded(i.status(), i.url(), i.errorCode(), i.errorDomain(), i.isErrorPage());
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebBrowser::urlChanged);
    connect(m_page, &QWebEnginePage::linkHovered, this, &WebBrowser::StatusTextChange);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &r) {
        if (r.isUserInitiated())
            m_page->load(r.requestedUrl());
    });
}

WebBrowser::~WebBrowser()
{
    Engine::browsers().remove(this);
    // The view must let go of the page before the page goes.
    m_view->setPage(nullptr);
    delete m_page;
}

void WebBrowser::Navigate(const QString &address)
{
    const QString typed = address.trimmed();
    if (typed.isEmpty())
        return;
    Navigate(QUrl::fromUserInput(typed));
}

void WebBrowser::Navigate(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    m_page->load(url);
}

void WebBrowser::GoBack() { m_page->triggerAction(QWebEnginePage::Back); }
void WebBrowser::GoForward() { m_page->triggerAction(QWebEnginePage::Forward); }
void WebBrowser::Refresh() { m_page->triggerAction(QWebEnginePage::Reload); }

void WebBrowser::Stop()
{
    m_stopAsked = m_loading;
    m_page->triggerAction(QWebEnginePage::Stop);
}

bool WebBrowser::CanGoBack() const { return m_page->history()->canGoBack(); }
bool WebBrowser::CanGoForward() const { return m_page->history()->canGoForward(); }
QUrl WebBrowser::LocationURL() const { return m_page->url(); }
QString WebBrowser::LocationName() const { return m_page->title(); }

void WebBrowser::navigationRequested(const QUrl &url, bool redirect)
{
    if (redirect)
        m_chain << url;
    else
        m_chain = {url};
}

void WebBrowser::loadStarted(const QUrl &url)
{
    m_loading = true;
    m_committed = false;
    emit StatusTextChange(tr("Opening page %1...").arg(url.toDisplayString()));
}

void WebBrowser::urlChanged(const QUrl &url)
{
    if (m_loading) {
        if (!m_committed) {
            m_committed = true;
            emit NavigateComplete2(url);
        }
        return;
    }
    // A jump within the page shown: no load follows.
    emit NavigateComplete2(url);
    emit DocumentComplete(url);
}

void WebBrowser::loadEnded(int status, const QUrl &url, int errorCode, int domain, bool errorPage)
{
    LoadInfo info;
    info.url = url;
    info.chain = m_chain.isEmpty() ? QList<QUrl>{url} : m_chain;
    info.errorPage = errorPage;
    // Chromium reports the status line in the HTTP status domain, for good answers too.
    if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        info.httpStatus = errorCode;
    switch (status) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        info.outcome = LoadInfo::Succeeded;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        info.outcome = LoadInfo::Failed;
        info.errorCode = errorCode;
        break;
    default:
        info.outcome = LoadInfo::Stopped;
        info.errorCode = errorCode;
        break;
    }
    m_last = info;
    const bool asked = m_stopAsked;
    m_stopAsked = false;
    m_loading = false;
    const bool shows = info.outcome == LoadInfo::Succeeded || errorPage || info.httpStatus >= 400;
    if (shows && !m_committed)
        emit NavigateComplete2(url);
    m_committed = false;
    const bool failed = info.outcome == LoadInfo::Failed || (info.outcome == LoadInfo::Stopped && !asked);
    if (failed)
        emit NavigateError(url, errorCode);
    emit DocumentComplete(url);
    if (failed) {
        const QString why = info.httpStatus >= 400 ? tr("HTTP status %1").arg(info.httpStatus)
                                                   : tr("error %1").arg(errorCode);
        emit StatusTextChange(tr("Could not open %1 (%2)").arg(url.toDisplayString(), why));
    } else {
        emit StatusTextChange(tr("Done"));
    }
}

void WebBrowser::pageText(std::function<void(const QString &)> done, int maxChars)
{
    QPointer<WebBrowser> self(this);
    m_page->toPlainText([self, done = std::move(done), maxChars](const QString &text) {
        if (self && done)
            done(maxChars >= 0 ? text.left(maxChars) : text);
    });
}

void WebBrowser::findText(const QString &text, bool backward, bool caseSensitive, std::function<void(int)> done)
{
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    QPointer<WebBrowser> self(this);
    m_page->findText(text, flags, [self, done = std::move(done)](const QWebEngineFindTextResult &r) {
        if (self && done)
            done(r.numberOfMatches());
    });
}

namespace webbrowser_detail {
// Enter and Shift+Enter find on, Escape closes the bar.
class FindKeys : public QObject {
public:
    FindKeys(WebBrowser *owner, std::function<void(bool)> find) : QObject(owner), m_owner(owner), m_find(std::move(find)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape) {
            m_owner->hideFindBar();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_find(k->modifiers() & Qt::ShiftModifier);
            return true;
        }
        return false;
    }

private:
    WebBrowser *m_owner;
    std::function<void(bool)> m_find;
};
} // namespace webbrowser_detail

void WebBrowser::buildFindBar()
{
    m_findBar = new QWidget(this);
    m_findBar->setObjectName("findBar");
    m_findBar->setAttribute(Qt::WA_StyledBackground);
    m_findBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_findBar->setStyleSheet("#findBar { background: #e8ebf0; border-top: 1px solid #a0a8b8; }"
                             " QLabel { color: #202838; } QLineEdit { background: white; color: black;"
                             " border: 1px solid #8090a8; border-radius: 3px; padding: 1px 4px; }");
    auto *row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(8, 4, 8, 4);
    auto *label = new QLabel(tr("Find on page:"), m_findBar);
    m_findBox = new QLineEdit(m_findBar);
    m_findBox->setAccessibleName(tr("Find on page"));
    m_findBox->setClearButtonEnabled(true);
    m_findBox->setMaximumWidth(320);
    auto arrowButton = [this](Qt::ArrowType arrow, const QString &tip) {
        auto *b = new QToolButton(m_findBar);
        b->setArrowType(arrow);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton *previous = arrowButton(Qt::UpArrow, tr("Previous match"));
    QToolButton *next = arrowButton(Qt::DownArrow, tr("Next match"));
    m_findStatus = new QLabel(m_findBar);
    auto *close = new QToolButton(m_findBar);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close the find bar"));
    close->setAutoRaise(true);
    row->addWidget(label);
    row->addWidget(m_findBox, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(m_findStatus, 1);
    row->addWidget(close);
    m_findBar->hide();

    connect(m_findBox, &QLineEdit::textChanged, this, [this] { findFromBar(false); });
    connect(previous, &QToolButton::clicked, this, [this] { findFromBar(true); });
    connect(next, &QToolButton::clicked, this, [this] { findFromBar(false); });
    connect(close, &QToolButton::clicked, this, &WebBrowser::hideFindBar);
    m_findBox->installEventFilter(new webbrowser_detail::FindKeys(this, [this](bool back) { findFromBar(back); }));
}

void WebBrowser::findFromBar(bool backward)
{
    const QString text = m_findBox->text();
    if (text.isEmpty()) {
        m_findStatus->clear();
        findText(QString());
        return;
    }
    QPointer<QLabel> status(m_findStatus);
    findText(text, backward, false, [status](int matches) {
        if (status)
            status->setText(matches == 0 ? tr("No matches") : matches == 1 ? tr("1 match") : tr("%1 matches").arg(matches));
    });
}

void WebBrowser::showFindBar()
{
    m_findBar->show();
    m_findBox->setFocus();
    m_findBox->selectAll();
    if (!m_findBox->text().isEmpty())
        findFromBar(false);
}

void WebBrowser::hideFindBar()
{
    m_findBar->hide();
    m_findStatus->clear();
    findText(QString());
    m_view->setFocus();
}

bool WebBrowser::findBarShown() const { return !m_findBar->isHidden(); }

bool WebBrowser::startDownload(QWebEngineDownloadRequest *d)
{
    if (!m_downloadTarget)
        return false;
    const QString path = m_downloadTarget(d->url(), d->suggestedFileName());
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    d->setDownloadDirectory(target.absolutePath());
    d->setDownloadFileName(target.fileName());
    connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, d, path] {
        emit StatusTextChange(tr("Downloading %1: %2 KB").arg(path).arg(d->receivedBytes() / 1024));
    });
    connect(d, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, d, path] {
        if (!d->isFinished())
            return;
        const bool ok = d->state() == QWebEngineDownloadRequest::DownloadCompleted;
        emit StatusTextChange(ok ? tr("Download complete: %1").arg(path) : tr("Download failed: %1").arg(path));
        emit DownloadComplete(path, ok);
    });
    d->accept();
    return true;
}
