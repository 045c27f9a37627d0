/*
 * Puts a web page with a find bar under it into a widget, and turns the raw notices of an engine
 * loaded at run time into ordered Qt signals. Requests go down through m_engine; notices come back
 * through a small adapter that calls the widget's private handlers. Those handlers share a few
 * flags (a load is running, its page has been announced, a stop was asked for) that decide which
 * signals a load still owes when it ends. Without an engine a label takes the page's place and
 * requests return early, so m_view is set either way.
 */
#include "webbrowser/WebBrowser.h"
#include "platform/Modules.h"
#include "platform/Paths.h"
#include "webbrowser/WebEngineBackend.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef WL_WEBENGINE_MODULE
#define WL_WEBENGINE_MODULE ""
#endif

// Qt's one context that every other shares with; exported by QtGui, in no public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// The engine composes its pages in OpenGL contexts shared with one of the application's,
// and checks for that context when its module loads. It is made here, before the first
// page, not at start-up: on a desktop without a hardware driver, making a context loads
// the software renderer and costs the start-up more than building the whole main window.
// As at start-up, the context is kept even when it cannot be created (the pages are then
// drawn in software), and lives as long as the program.
void shareOpenGLContexts()
{
    // A shared context that already exists is kept: contexts made earlier may share with it, and
    // replacing it would split them from the engine's.
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext;
    // The format counts only when it is set before create().
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

// The engine's module: beside the program (../lib), else where the build put it.
struct Module {
    webengine::CreatePage create = nullptr;
    QString fault;
};

// The first call does the work and its result is kept for the whole run, a failure included: a
// module that could not be loaded is not tried again, and fault keeps the reason.
const Module &module()
{
    static const Module loaded = [] {
        Module m;
        // Must come before the module is loaded, since the engine looks for the shared context at
        // that moment.
        shareOpenGLContexts();
        // The symbol comes back untyped; the cast holds only while CreatePage matches the
        // signature of the module's exported function.
        m.create = reinterpret_cast<webengine::CreatePage>(platform::moduleSymbol(
            QStringLiteral("libwl_webengine.so"), webengine::CreatePageSymbol, QString::fromUtf8(WL_WEBENGINE_MODULE),
            &m.fault));
        return m;
    }();
    return loaded;
}

} // namespace

namespace webbrowser_detail {

// The engine's notices, handed to the browser.
class Events : public webengine::Events {
public:
    explicit Events(WebBrowser *owner) : m_owner(owner) {}
    // Asked anew at each dialog, so setSilent() also takes effect on a page already open.
    bool silent() const override { return m_owner->Silent(); }
    void navigationRequested(const QUrl &url, bool redirect) override { m_owner->navigationRequested(url, redirect); }
    void loadStarted(const QUrl &url) override { m_owner->loadStarted(url); }
    void loadEnded(int outcome, const QUrl &url, int errorCode, int httpStatus, bool errorPage) override
    {
        m_owner->loadEnded(outcome, url, errorCode, httpStatus, errorPage);
    }
    void urlChanged(const QUrl &url) override { m_owner->urlChanged(url); }
    void statusText(const QString &text) override { emit m_owner->StatusTextChange(text); }
    QString downloadTarget(const QUrl &url, const QString &suggestedName) override
    {
        // An empty path means refusal: with no handler set, the engine side gets one and cancels
        // the download.
        return m_owner->m_downloadTarget ? m_owner->m_downloadTarget(url, suggestedName) : QString();
    }
    void downloadEnded(const QString &path, bool ok) override { emit m_owner->DownloadComplete(path, ok); }

private:
    WebBrowser *m_owner;
};

} // namespace webbrowser_detail

QString WebBrowser::profileFolder()
{
    return platform::privateFolder() + QStringLiteral("/WebBrowser");
}

// Asking for the fault loads the module if no browser has done so yet, with the cost that brings.
QString WebBrowser::engineFault() { return module().create ? QString() : module().fault; }

// m_events is made first because the page keeps a bare pointer to it and may report through it as
// long as it lives.
WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent), m_events(std::make_unique<webbrowser_detail::Events>(this))
{
    if (const webengine::CreatePage create = module().create) {
        m_engine.reset(create(m_events.get(), this, profileFolder()));
        m_view = m_engine->view();
    } else {
        auto *fault = new QLabel(tr("Web pages cannot be shown here: %1").arg(module().fault), this);
        fault->setAlignment(Qt::AlignCenter);
        fault->setWordWrap(true);
        m_view = fault;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the page all the height the find bar, fixed in height, does not take.
    layout->addWidget(m_view, 1);
    buildFindBar();
    layout->addWidget(m_findBar);
}

WebBrowser::~WebBrowser()
{
    // The page goes before its view and before the notices it reports to.
    m_engine.reset();
}

void WebBrowser::Navigate(const QString &address)
{
    const QString typed = address.trimmed();
    if (typed.isEmpty())
        return;
    // Text that cannot be made into an address gives an invalid QUrl, which the overload below
    // drops.
    Navigate(QUrl::fromUserInput(typed));
}

void WebBrowser::Navigate(const QUrl &url)
{
    if (!m_engine || !url.isValid() || url.isEmpty())
        return;
    m_engine->load(url);
}

void WebBrowser::GoBack()
{
    if (m_engine)
        m_engine->back();
}
void WebBrowser::GoForward()
{
    if (m_engine)
        m_engine->forward();
}
void WebBrowser::Refresh()
{
    if (m_engine)
        m_engine->reload();
}

void WebBrowser::Stop()
{
    // Noted only while a load runs; a Stop() on an idle page would otherwise excuse a later load
    // that broke off by itself. It is set before the engine is told, so that the flag is already
    // there when loadEnded() comes.
    m_stopAsked = m_loading;
    if (m_engine)
        m_engine->stop();
}

bool WebBrowser::CanGoBack() const { return m_engine && m_engine->canGoBack(); }
bool WebBrowser::CanGoForward() const { return m_engine && m_engine->canGoForward(); }
QUrl WebBrowser::LocationURL() const { return m_engine ? m_engine->url() : QUrl(); }
QString WebBrowser::LocationName() const { return m_engine ? m_engine->title() : QString(); }

// Collects the addresses of one navigation: asking for A, which redirects to B and then C, gives
// {A}, {A, B}, {A, B, C}. The next request that is no redirect starts the list afresh.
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
    // Within a load the first change of address marks the page as arrived; later ones in the same
    // load are swallowed, so that NavigateComplete2 is sent once.
    if (m_loading) {
        if (!m_committed) {
            m_committed = true;
            emit NavigateComplete2(url);
        }
        return;
    }
    // A jump within the page shown: no load follows.
    emit NavigateComplete2(url);
    // Sent here too, so that a listener waiting for DocumentComplete is not left hanging.
    // lastLoad() still describes the last real load.
    emit DocumentComplete(url);
}

void WebBrowser::loadEnded(int outcome, const QUrl &url, int errorCode, int httpStatus, bool errorPage)
{
    LoadInfo info;
    info.url = url;
    info.chain = m_chain.isEmpty() ? QList<QUrl>{url} : m_chain;
    info.errorPage = errorPage;
    info.httpStatus = httpStatus;
    // Outcomes cross the module boundary as plain numbers, matching those the engine page sends: 1
    // succeeded, 2 failed, anything else stopped.
    switch (outcome) {
    case 1:
        // errorCode stays 0 here, because the engine passes the HTTP status in it for good answers
        // too, such as 200.
        info.outcome = LoadInfo::Succeeded;
        break;
    case 2:
        info.outcome = LoadInfo::Failed;
        info.errorCode = errorCode;
        break;
    default:
        info.outcome = LoadInfo::Stopped;
        info.errorCode = errorCode;
        break;
    }
    // The result is stored and the flags are reset before the first signal, so a handler already
    // finds Busy() false and lastLoad() describing this load.
    m_last = info;
    const bool asked = m_stopAsked;
    m_stopAsked = false;
    m_loading = false;
    const bool shows = info.outcome == LoadInfo::Succeeded || errorPage || info.httpStatus >= 400;
    // Covers a load that ended with something to show but without a change of address on the way.
    // A load stopped before anything arrived sends no NavigateComplete2.
    if (shows && !m_committed)
        emit NavigateComplete2(url);
    m_committed = false;
    // A stop nobody asked for through Stop() counts as a failure. For a 404 with outcome 2,
    // NavigateError carries 404 and the status line reads "HTTP status 404"; a network failure has
    // httpStatus 0 and shows its negative code instead.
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
    if (!m_engine)
        return;
    // The answer comes later, when the browser may be gone; the guarded pointer then turns null
    // and done is not called. Without an engine it is not called either.
    QPointer<WebBrowser> self(this);
    m_engine->plainText([self, done = std::move(done), maxChars](const QString &text) {
        // A limit of 0 gives an empty text, and one beyond the length gives the whole text.
        if (self && done)
            done(maxChars >= 0 ? text.left(maxChars) : text);
    });
}

void WebBrowser::findText(const QString &text, bool backward, bool caseSensitive, std::function<void(int)> done)
{
    if (!m_engine)
        return;
    QPointer<WebBrowser> self(this);
    m_engine->findText(text, backward, caseSensitive, [self, done = std::move(done)](int matches) {
        if (self && done)
            done(matches);
    });
}

namespace webbrowser_detail {
// Enter and Shift+Enter find on, Escape closes the bar.
class FindKeys : public QObject {
public:
    // Being a child of the browser, the filter is deleted with it, so m_owner needs no guard.
    FindKeys(WebBrowser *owner, std::function<void(bool)> find) : QObject(owner), m_owner(owner), m_find(std::move(find)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape) {
            m_owner->hideFindBar();
            // Returning true keeps the key from the box and from whatever handles keys after it.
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
    // The #findBar selector keeps the ground and border to the bar itself; the other rules reach
    // the labels and the box inside it.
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
    // Hidden explicitly, or it would appear together with the browser.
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
        // An empty search removes the marks left by the text just deleted.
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
    // The box keeps its text while the bar is closed, but closing cleared the marks. Selecting the
    // text does not fire textChanged, so the search has to be started here.
    if (!m_findBox->text().isEmpty())
        findFromBar(false);
}

void WebBrowser::hideFindBar()
{
    m_findBar->hide();
    m_findStatus->clear();
    findText(QString());
    // Hands the keyboard back to the page, so that its keys work again at once.
    m_view->setFocus();
}

// Tests the bar's own hidden flag, not isVisible(), which would be false whenever the browser
// itself is not on screen.
bool WebBrowser::findBarShown() const { return !m_findBar->isHidden(); }

