// The Qt WebEngine side of the web-browser control, built as a module that the control
// loads when the first browser is made.
#include "webbrowser/WebEngineBackend.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <malloc.h>
#include <unistd.h>

namespace {

class EnginePage;

// The engine's one profile, shared by every page, and the pages alive.
struct Engine {
    static QSet<EnginePage *> &pages()
    {
        static QSet<EnginePage *> live;
        return live;
    }

    static QPointer<QWebEngineProfile> &shared()
    {
        static QPointer<QWebEngineProfile> profile;
        return profile;
    }

    static bool openGLUsable()
    {
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        context.doneCurrent();
        return true;
    }

    // Before the engine starts: the way pages are drawn, and the sandbox flag for root.
    static void prepare()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        // Pages are composed through OpenGL. Where no OpenGL context can be had, or one
        // can be made but not made current (a remote or virtual display), Qt's GL path
        // fails at every repaint of the window, so the pages are drawn in software.
        if (QGuiApplication::instance() && !openGLUsable())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Chromium refuses to run as root with its sandbox on.
        if (geteuid() != 0)
            return;
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--no-sandbox")) {
            flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }

    static QWebEngineProfile *profile(const QString &folder);

    // Once the last page has gone, the profile goes too: the engine's page processes end
    // and the memory they held is given back. The next page makes a new one.
    static void releaseSoon()
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (!pages().isEmpty())
                return;
            delete shared().data();
            malloc_trim(0);
        });
    }
};

// The page: dialogs follow Silent, main-frame navigations are reported to the owner.
class WebPage : public QWebEnginePage {
public:
    WebPage(QWebEngineProfile *profile, webengine::Events *events, QObject *parent)
        : QWebEnginePage(profile, parent), m_events(events)
    {
    }

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!m_events->silent())
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        return !m_events->silent() && QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &def, QString *result) override
    {
        return !m_events->silent() && QWebEnginePage::javaScriptPrompt(origin, msg, def, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &old, const QStringList &types) override
    {
        return m_events->silent() ? QStringList() : QWebEnginePage::chooseFiles(mode, old, types);
    }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame)
            m_events->navigationRequested(url, type == NavigationTypeRedirect);
        return true;
    }
    // Pages never open windows of their own; a link the user clicks that asks for a new
    // window opens here instead (see the newWindowRequested connection).
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    webengine::Events *m_events;
};

class EnginePage : public webengine::Page {
public:
    EnginePage(webengine::Events *events, QWidget *parent, const QString &folder) : m_events(events)
    {
        QWebEngineProfile *profile = Engine::profile(folder);
        Engine::pages().insert(this);
        m_view = new QWebEngineView(parent);
        m_page = new WebPage(profile, events, m_view);
        // Pop-ups need the user's click; a page cannot open windows by itself.
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        m_view->setPage(m_page);
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo &i) {
            if (i.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                m_events->loadStarted(i.url());
                return;
            }
            const int outcome = i.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? 1
                                : i.status() == QWebEngineLoadingInfo::LoadFailedStatus  ? 2
                                                                                          : 3;
            // Chromium reports the status line in the HTTP status domain, for good answers too.
            const int http = i.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? i.errorCode() : 0;
            m_events->loadEnded(outcome, i.url(), i.errorCode(), http, i.isErrorPage());
        });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view, [this](const QUrl &u) { m_events->urlChanged(u); });
        QObject::connect(m_page, &QWebEnginePage::linkHovered, m_view, [this](const QString &t) { m_events->statusText(t); });
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, m_view, [this](QWebEngineNewWindowRequest &r) {
            if (r.isUserInitiated())
                m_page->load(r.requestedUrl());
        });
    }

    ~EnginePage() override
    {
        Engine::pages().remove(this);
        // The view must let go of the page before the page goes.
        if (m_view) {
            m_view->setPage(nullptr);
            delete m_page;
        }
        if (Engine::pages().isEmpty())
            Engine::releaseSoon();
    }

    QWidget *view() override { return m_view; }
    void load(const QUrl &url) override { m_page->load(url); }
    void back() override { m_page->triggerAction(QWebEnginePage::Back); }
    void forward() override { m_page->triggerAction(QWebEnginePage::Forward); }
    void reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    bool canGoBack() const override { return m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page->history()->canGoForward(); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }

    void plainText(std::function<void(const QString &)> done) override
    {
        QPointer<QWebEngineView> alive(m_view.data());
        m_page->toPlainText([alive, done = std::move(done)](const QString &text) {
            if (alive && done)
                done(text);
        });
    }

    void findText(const QString &text, bool backward, bool caseSensitive, std::function<void(int)> done) override
    {
        QWebEnginePage::FindFlags flags;
        if (backward)
            flags |= QWebEnginePage::FindBackward;
        if (caseSensitive)
            flags |= QWebEnginePage::FindCaseSensitively;
        QPointer<QWebEngineView> alive(m_view.data());
        m_page->findText(text, flags, [alive, done = std::move(done)](const QWebEngineFindTextResult &r) {
            if (alive && done)
                done(r.numberOfMatches());
        });
    }

    // Saves a download where the owner says; false when it refuses.
    bool startDownload(QWebEngineDownloadRequest *d)
    {
        const QString path = m_events->downloadTarget(d->url(), d->suggestedFileName());
        if (path.isEmpty())
            return false;
        const QFileInfo target(path);
        d->setDownloadDirectory(target.absolutePath());
        d->setDownloadFileName(target.fileName());
        webengine::Events *events = m_events;
        QObject::connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, m_view, [events, d, path] {
            events->statusText(QCoreApplication::translate("WebBrowser", "Downloading %1: %2 KB")
                                   .arg(path)
                                   .arg(d->receivedBytes() / 1024));
        });
        QObject::connect(d, &QWebEngineDownloadRequest::isFinishedChanged, m_view, [events, d, path] {
            if (!d->isFinished())
                return;
            const bool ok = d->state() == QWebEngineDownloadRequest::DownloadCompleted;
            events->statusText(ok ? QCoreApplication::translate("WebBrowser", "Download complete: %1").arg(path)
                                  : QCoreApplication::translate("WebBrowser", "Download failed: %1").arg(path));
            events->downloadEnded(path, ok);
        });
        d->accept();
        return true;
    }

    QWebEnginePage *page() const { return m_page; }

private:
    webengine::Events *m_events;
    QPointer<QWebEngineView> m_view;
    WebPage *m_page = nullptr;
};

QWebEngineProfile *Engine::profile(const QString &folder)
{
    QPointer<QWebEngineProfile> &profile = shared();
    if (profile)
        return profile;
    prepare();
    QDir().mkpath(folder);
    profile = new QWebEngineProfile(QStringLiteral("Wavelorn"), QCoreApplication::instance());
    profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile->setCachePath(folder + QStringLiteral("/cache"));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest *d) {
        for (EnginePage *p : pages())
            if (d->page() == p->page() && p->startDownload(d))
                return;
        d->cancel();
    });
    return profile;
}

} // namespace

extern "C" Q_DECL_EXPORT webengine::Page *wl_webengine_create_page(webengine::Events *events, QWidget *parent,
                                                                     const QString &profileFolder)
{
    return new EnginePage(events, parent, profileFolder);
}
