// The in-program browser window opened on a local page, from construction to the page
// loaded, beside a bare QWebEngineView loading the same page, in one run on the offscreen
// platform. Run: build/bin/bench_browser
#include "common/HttpTestServer.h"
#include "common/WebTestSettings.h"
#include "core/Globals.h"
#include "net/FRMbROWSER.h"
#include "platform/Wait.h"
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

HttpTestServer *server = nullptr;

QByteArray samplePage()
{
    QByteArray html = "<html><head><title>Sample</title></head><body><h1>Tolvane</h1>";
    for (int i = 0; i < 300; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + " of a page with <a href='/x'>links</a> and text.</p>";
    return html + "</body></html>";
}

void BM_BrowserWindow(benchmark::State &state)
{
    G.BrowserPage = 0;
    for (auto _ : state) {
        auto w = std::make_unique<FRMbROWSER>(QString());
        bool done = false;
        QObject::connect(w->WebBrowser1, &WebBrowser::DocumentComplete, [&] { done = true; });
        w->resize(1000, 700);
        w->show();
        w->WebBrowser1->Navigate(QUrl(server->url("/page")));
        if (!platform::waitUntil([&] { return done; }, 30000))
            state.SkipWithError("the page did not load");
    }
}

void BM_BareWebEngineView(benchmark::State &state)
{
    for (auto _ : state) {
        auto v = std::make_unique<QWebEngineView>();
        bool done = false;
        QObject::connect(v.get(), &QWebEngineView::loadFinished, [&] { done = true; });
        v->resize(1000, 700);
        v->show();
        v->load(QUrl(server->url("/page")));
        if (!platform::waitUntil([&] { return done; }, 30000))
            state.SkipWithError("the page did not load");
    }
}

} // namespace

BENCHMARK(BM_BrowserWindow)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareWebEngineView)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpTestServer local;
    local.page("/page", samplePage());
    server = &local;
    WebTestSettings web(local.hostPort());
    // Both start from a running engine: the first browser pays Chromium's start (and
    // is ours, which adds what Chromium needs to start as root).
    {
        WebBrowser warm;
        bool done = false;
        QObject::connect(&warm, &WebBrowser::DocumentComplete, [&] { done = true; });
        warm.Navigate(QUrl(local.url("/page")));
        platform::waitUntil([&] { return done; }, 30000);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
