// The player from the main window, on the real deck player (SDL's dummy
// driver keeps real time): Play on queued songs, the now-playing line, the
// time, the knobs, the toggles, Stop. With WAVELORN_SHOT_DIR set, pictures of
// the window playing and of the Auto Mix question are saved there.
#include "ShellFixture.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Wait.h"
#include "player/Player.h"
#include "queue/ConversionQueue.h"

#include <QCursor>
#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using PlayerWindow = Shell;

namespace {

void makeSong(const QString &path, double seconds, const QString &title, const QString &artist,
              const QString &album)
{
    int rc = 0;
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(seconds),
                       "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", "3", "-metadata",
                       "title=" + title, "-metadata", "artist=" + artist, "-metadata", "album=" + album, path},
            &rc);
    ASSERT_EQ(rc, 0) << path.toStdString();
}

void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("WAVELORN_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name));
}

// A press, a move and a release on a knob, the cursor where a user's would be.
void drag(QWidget *knob, int dx)
{
    const QPoint at = knob->mapToGlobal(QPoint(knob->width() / 2, knob->height() / 2));
    QCursor::setPos(at);
    QTest::mousePress(knob, Qt::LeftButton, {}, knob->mapFromGlobal(at));
    QCursor::setPos(at + QPoint(dx, 0));
    QMouseEvent move(QEvent::MouseMove, knob->mapFromGlobal(at + QPoint(dx, 0)), at + QPoint(dx, 0), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(knob, &move);
    QTest::mouseRelease(knob, Qt::LeftButton, {}, knob->mapFromGlobal(at + QPoint(dx, 0)));
}

} // namespace

TEST_F(PlayerWindow, PlayStopAndTheKnobsFromTheWindow)
{
    const QString one = media.file("one.mp3"), two = media.file("two.mp3");
    makeSong(one, 20, "First Light", "The Band", "Morning");
    makeSong(two, 12, "Second Wind", "The Band", "");
    notFirstRun();
    start();
    w->resize(1100, 720);
    w->queue->AddOne(one, "one.mp3");
    w->queue->AddOne(two, "two.mp3");

    // Nothing selected: Play takes the first row and shows it.
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying != 0; }, 5000));
    EXPECT_EQ(w->queue->selectedRow(), 0);
    EXPECT_EQ(w->lblPlayingInfo->text(),
              "Title > First Light  -  Album > Morning  -  Artist > The Band  -  Duration > 00:20");
    EXPECT_TRUE(showsPicture(w->btnPlay, 26));
    EXPECT_TRUE(w->cmdFavourites->isVisible());
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblTime->text().startsWith("00:20 / 00:0"); }, 3000))
        << w->lblTime->text().toStdString();
    EXPECT_TRUE(w->tmrDuration->isActive());

    // Continuous Play and Auto Mix lit.
    QTest::mouseClick(w->cmdContinuousPlay, Qt::LeftButton);
    QTest::mouseClick(w->cmdAutoFade, Qt::LeftButton);
    EXPECT_EQ(G.flgContinuous, 1);
    EXPECT_EQ(G.flgAutoFade, 1);
    EXPECT_TRUE(showsPicture(w->cmdAutoFade, 34));
    EXPECT_TRUE(questions.isEmpty());

    // The volume knob: dragged 40 pixels left from the middle of its bar.
    G.Volume = 50;
    w->SetVolume();
    EXPECT_EQ(w->btnVolume->x(), 50);
    drag(w->btnVolume, -40);
    EXPECT_EQ(w->btnVolume->x(), 10);
    EXPECT_EQ(G.Volume, 10);
    EXPECT_EQ(w->Amp3dj1->PlayerVolume(1), 10);

    // The position knob: to the middle of its bar seeks to half the song.
    ASSERT_TRUE(platform::waitUntil([&] { return w->btnSliderPos->x() > 0; }, 3000));
    drag(w->btnSliderPos, 100 - w->btnSliderPos->x());
    EXPECT_EQ(w->btnSliderPos->x(), 100);
    EXPECT_NEAR(w->Amp3dj1->positionMs(0), 10000, 300);
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblTime->text().startsWith("00:20 / 00:1"); }, 3000))
        << w->lblTime->text().toStdString();
    shot(w.get(), "player-playing.png");

    // Stop: the decks stop and the display of playing is cleared.
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, 3000));
    EXPECT_EQ(w->lblPlayingInfo->text(), "");
    EXPECT_EQ(w->lblTime->text(), "");
    EXPECT_EQ(w->btnSliderPos->x(), 0);
    EXPECT_TRUE(showsPicture(w->btnPlay, 23));
    EXPECT_FALSE(w->cmdFavourites->isVisible());
    EXPECT_EQ(w->Amp3dj1->PlayerStatus(0), 0);

    // The mix button with nothing playing says so.
    script.assign(1, ok);
    QTest::mouseClick(w->btnFade, Qt::LeftButton);
    EXPECT_TRUE(shown.contains("frmMessage:Mix|Nothing playing to mix with")) << shown.join('\n').toStdString();
}

TEST_F(PlayerWindow, AutoMixAsksWhileContinuousPlayIsOff)
{
    notFirstRun();
    start();
    // The real box, as the user sees it: pictured, then answered Cancel.
    platform::setMessageHandler({});
    QString asked;
    QTimer::singleShot(200, w.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->windowTitle() + '|' + box->text();
        shot(box, "player-automix-question.png");
        box->button(QMessageBox::Cancel)->click();
    });
    QTest::mouseClick(w->cmdAutoFade, Qt::LeftButton);
    EXPECT_EQ(asked, "Auto Fade|Continuous play is off, switch on?");
    EXPECT_EQ(G.flgAutoFade, 0);
    EXPECT_EQ(G.flgContinuous, 0);
}
