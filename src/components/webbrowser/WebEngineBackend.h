#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The seam between the web-browser control and Qt WebEngine, which lives in a module of
// its own (libwl_webengine.so) that is loaded when the first browser is made: a program
// that shows no page never maps Chromium. Calls in both directions are virtual, so the
// module needs no symbol of the program.
namespace webengine {

// What the module tells the browser that owns a page.
struct Events {
    virtual ~Events() = default;
    virtual bool silent() const = 0;
    virtual void navigationRequested(const QUrl &url, bool redirect) = 0;
    virtual void loadStarted(const QUrl &url) = 0;
    // outcome: 1 succeeded, 2 failed, 3 stopped; httpStatus 0 when no answer came.
    virtual void loadEnded(int outcome, const QUrl &url, int errorCode, int httpStatus, bool errorPage) = 0;
    virtual void urlChanged(const QUrl &url) = 0;
    virtual void statusText(const QString &text) = 0;
    // Where a download goes; empty refuses it.
    virtual QString downloadTarget(const QUrl &url, const QString &suggestedName) = 0;
    virtual void downloadEnded(const QString &path, bool ok) = 0;
};

// One page and its view.
struct Page {
    virtual ~Page() = default;
    virtual QWidget *view() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void plainText(std::function<void(const QString &)> done) = 0;
    virtual void findText(const QString &text, bool backward, bool caseSensitive, std::function<void(int)> done) = 0;
};

// The module's one entry: a page in a view whose parent is parent, its profile's files
// under profileFolder. The last page to go takes the engine's page processes with it.
using CreatePage = Page *(*)(Events *events, QWidget *parent, const QString &profileFolder);
inline constexpr const char *CreatePageSymbol = "wl_webengine_create_page";

} // namespace webengine
