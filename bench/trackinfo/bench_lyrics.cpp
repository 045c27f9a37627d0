// The lyrics, each beside a bare Qt peer doing the same work, in one run on the
// offscreen platform:
//  - the lyrics editor opened on a local search page, from construction to the page
//    loaded, beside a bare QWebEngineView loading the same address;
//  - 100 KB of lyrics put into the main window's panel box (centred, bold, in its size)
//    and into the full-screen window, beside the same text put into two bare QTextEdits.
// Run: build/bin/bench_lyrics
#include "common/HttpTestServer.h"
#include "common/WebTestSettings.h"
#include "core/Globals.h"
#include "platform/Wait.h"
#include "player/frmLyricsFullScreen.h"
#include "trackinfo/LyricsLook.h"
#include "trackinfo/frmLyrics.h"
#include "webbrowser/WebBrowser.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

HttpTestServer *server = nullptr;
const QString Words = QStringLiteral("The+Paper+Boats+Morning+Light");

QByteArray resultsPage()
{
    QByteArray html = "<html><head><title>Search</title></head><body><h1>Results</h1><ol>";
    for (int i = 0; i < 200; ++i)
        html += "<li><a href='/song" + QByteArray::number(i) + "'>The Paper Boats - Song " + QByteArray::number(i) +
                "</a> lyrics</li>";
    return html + "</ol></body></html>";
}

QString lyrics100k()
{
    QString text;
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += QStringLiteral("Verse %1: morning light on the water, boats asleep in the bay\n").arg(i);
    return text;
}

void BM_LyricsEditor(benchmark::State &state)
{
    for (auto _ : state) {
        G.SearchText = Words;
        G.LyricsFile.clear();
        auto w = std::make_unique<frmLyrics>();
        bool done = false;
        QObject::connect(w->WebBrowser1, &WebBrowser::DocumentComplete, [&] { done = true; });
        w->setWindowState(Qt::WindowNoState);
        w->resize(1000, 700);
        w->show();
        if (!platform::waitUntil([&] { return done; }, 30000))
            state.SkipWithError("the page did not load");
    }
}

void BM_BareWebEngineView(benchmark::State &state)
{
    const QUrl address = frmLyrics::searchAddress(Words);
    for (auto _ : state) {
        auto v = std::make_unique<QWebEngineView>();
        bool done = false;
        QObject::connect(v.get(), &QWebEngineView::loadFinished, [&] { done = true; });
        v->resize(1000, 700);
        v->show();
        v->load(address);
        if (!platform::waitUntil([&] { return done; }, 30000))
            state.SkipWithError("the page did not load");
    }
}

void BM_LyricsPanelAndFullScreen(benchmark::State &state)
{
    const QString text = lyrics100k();
    QTextEdit panel;
    panel.resize(420, 200);
    panel.show();
    frmLyricsFullScreen big;
    big.setWindowState(Qt::WindowNoState);
    big.resize(1000, 700);
    big.show();
    for (auto _ : state) {
        // What the panel does with a file's lyrics, then what UpdateBigLyrics does.
        lyricslook::setLook(&panel, 8, true);
        panel.setPlainText(text);
        big.showLyrics(text, QStringLiteral("Morning Light - The Paper Boats - Harbour Songs"), QImage());
        QApplication::processEvents();
    }
}

void BM_BareTextEdits(benchmark::State &state)
{
    const QString text = lyrics100k();
    QTextEdit panel, big;
    panel.resize(420, 200);
    big.resize(1000, 517);
    panel.show();
    big.show();
    for (auto _ : state) {
        panel.setPlainText(text);
        big.setPlainText(text);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_LyricsEditor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareWebEngineView)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LyricsPanelAndFullScreen)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BareTextEdits)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpTestServer local;
    local.page("/", "<html><body>Lyrics home</body></html>");
    local.page("/index.php", resultsPage());
    server = &local;
    WebTestSettings web(local.hostPort());
    QTemporaryDir appFolder;
    G.AppPath = appFolder.path();
    // Both start from a running engine: the first browser pays Chromium's start.
    {
        WebBrowser warm;
        bool done = false;
        QObject::connect(&warm, &WebBrowser::DocumentComplete, [&] { done = true; });
        warm.Navigate(QUrl(local.url("/")));
        platform::waitUntil([&] { return done; }, 30000);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
