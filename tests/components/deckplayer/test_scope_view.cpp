// The spectrum view on a real X server: a frame written straight into the
// window's backing store must show on the screen what a full paint of the
// view draws, frame after frame, and after the view has moved and changed size.
#include "common/Deadlines.h"
#include "DiskDecks.h"

#include "deckplayer/ScopeView.h"

#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>

using namespace disk;

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// What the X server shows where the view lies.
QImage onScreen(ScopeView *view)
{
    const QPoint at = view->mapTo(view->window(), QPoint());
    return view->screen()
        ->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What a paint of the view's present state draws.
QImage painted(ScopeView *view) { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

TEST_F(Decks, SpectrumFramesOnTheScreenAreWhatAFullPaintDraws)
{
    QWidget window;
    window.resize(520, 220);
    auto *surface = new QWidget(&window);   // the player's surface: a native window of its own
    surface->setAttribute(Qt::WA_NativeWindow);
    surface->setGeometry(20, 30, 428, 126);
    surface->setProperty("ButtonShape", 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kHangMs));
    player->Spectrum->CreateForPlayer(0, surface->winId());
    player->ShowSpectrum(0, true);
    player->Spectrum->BackColour(0, 0x202020);
    player->Spectrum->LineColour(0, 0x00c000);
    player->Spectrum->PeakColour(0, 0xffffff);
    ScopeView *view = player->scopeView(0);
    ASSERT_NE(view, nullptr);
    PaintCounter counter;
    view->installEventFilter(&counter);
    // Noise: every bar moves on every frame.
    player->LoadSong(0, wav("noise.wav", noise(44100 * 60, 7)));
    player->PlaySong(0);

    for (const QRect &place : {QRect(20, 30, 428, 126), QRect(60, 12, 300, 90)}) {
        surface->setGeometry(place);
        const int64_t moved = view->frames();
        ASSERT_TRUE(platform::waitUntil([&] { return view->frames() > moved + 5; }, 10000, 5));
        const int64_t frames = view->frames();
        const int paints = counter.paints;
        ASSERT_TRUE(platform::waitUntil([&] { return view->frames() > frames + 10; }, 10000, 5));
        EXPECT_EQ(counter.paints, paints) << "frames are written into the backing store, not painted";
        // Frames one after another with nothing else drawn between them.
        for (int i = 0; i < 8; ++i) {
            QThread::msleep(20);
            view->refresh();
        }
        const QImage shown = onScreen(view), expected = painted(view);
        ASSERT_EQ(shown.size(), expected.size());
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differ += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differ, 0) << "at " << place.x() << "," << place.y();
    }
    player->StopSong(0);
}
