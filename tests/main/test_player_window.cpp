// The player from the main window, on the real deck player (SDL's dummy
// driver keeps real time): Play on queued songs, the now-playing line, the
// time, the knobs, the toggles, Stop. With WAVELORN_SHOTS set, pictures of
// the window playing and of the Auto Mix question are saved there.
#include "common/CraftedWav.h"
#include "common/Deadlines.h"
#include "common/SlowFiles.h"
#include "ShellFixture.h"
#include "components/deckplayer/DiskDecks.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "player/Player.h"
#include "queue/ConversionQueue.h"

#include <QCursor>
#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlayerWindow : Shell {
    QString one, two;
    // The window started with two songs of 20 s and 12 s in the queue.
    void startWithTwoSongs();
};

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
    const QString dir = qEnvironmentVariable("WAVELORN_SHOTS");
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

void PlayerWindow::startWithTwoSongs()
{
    one = media.file("one.mp3");
    two = media.file("two.mp3");
    makeSong(one, 20, "First Light", "The Band", "Morning");
    makeSong(two, 12, "Second Wind", "The Band", "");
    notFirstRun();
    start();
    w->resize(1100, 720);
    w->queue->AddOne(one, "one.mp3");
    w->queue->AddOne(two, "two.mp3");
}

TEST_F(PlayerWindow, PlayStopAndTheKnobsFromTheWindow)
{
    startWithTwoSongs();

    // Nothing selected: Play takes the first row and shows it.
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying != 0; }, 30000));
    EXPECT_EQ(w->queue->selectedRow(), 0);
    // The song and the panel's tags are read off the window's thread; the line
    // takes both once they are in.
    const QString line = "Title > First Light  -  Album > Morning  -  Artist > The Band  -  Duration > 00:20";
    EXPECT_TRUE(platform::waitUntil([&] { return w->lblPlayingInfo->text() == line; }, 30000))
        << w->lblPlayingInfo->text().toStdString();
    EXPECT_TRUE(showsPicture(w->btnPlay, 26));
    EXPECT_TRUE(w->cmdFavourites->isVisible());
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblTime->text().startsWith("00:20 / 00:0"); }, 30000))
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
    ASSERT_TRUE(platform::waitUntil([&] { return w->btnSliderPos->x() > 0; }, 30000));
    drag(w->btnSliderPos, 100 - w->btnSliderPos->x());
    EXPECT_EQ(w->btnSliderPos->x(), 100);
    EXPECT_NEAR(w->Amp3dj1->positionMs(0), 10000, 300);
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblTime->text().startsWith("00:20 / 00:1"); }, 30000))
        << w->lblTime->text().toStdString();
    shot(w.get(), "player-playing.png");

    // Stop: the decks stop and the display of playing is cleared.
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, 30000));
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

TEST_F(PlayerWindow, ASongThatNeverOpensLeavesTheWindowAnswering)
{
    startWithTwoSongs();
    // A named pipe that nobody writes: its open never ends by itself.
    const QString pipe = media.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    w->queue->AddOne(pipe, "pipe.wav");
    auto clickRow = [&](int row) {
        QTreeWidgetItem *item = w->lstvQueue->topLevelItem(row);
        QTest::mouseClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, w->lstvQueue->visualItemRect(item).center());
    };
    auto workersEnded = [] { return platform::waitUntil([] { return platform::Worker::running() == 0; }, 20000, 1); };

    // Play returns and the window goes on: a queued timer fires, another row is shown.
    clickRow(2);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    bool fired = false;
    QTimer::singleShot(0, w.get(), [&] { fired = true; });
    ASSERT_TRUE(platform::waitUntil([&] { return fired; }, 20000, 1));
    EXPECT_TRUE(w->Amp3dj1->isOpening(0));
    EXPECT_EQ(G.flgPlaying, 0);
    clickRow(1);
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblCurrentTitle->text() == "Second Wind"; }, 20000, 1));

    // Stop ends the waiting open.
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    EXPECT_FALSE(w->Amp3dj1->isOpening(0));
    ASSERT_TRUE(workersEnded());

    // So does the next song, which plays.
    clickRow(2);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(w->Amp3dj1->isOpening(0));
    clickRow(0);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([&] { return G.flgPlaying != 0 && w->Amp3dj1->SongPath(0) == one; }, 20000, 1));
    ASSERT_TRUE(workersEnded());
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, 20000, 1));

    // A song that takes too long is passed over, and the line says why.
    w->Amp3dj1->setOpenLimitMs(0);
    clickRow(2);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(platform::waitUntil(
        [&] { return w->lblPlayingInfo->text() == "Not played > pipe.wav  -  it did not open within 0 seconds"; },
        20000, 1))
        << w->lblPlayingInfo->text().toStdString();
    ASSERT_TRUE(workersEnded());

    // In continuous play the next song plays at once, and the line keeps saying
    // why the song before was passed over until the user has had time to read it.
    w->Amp3dj1->setOpenLimitMs(10000);
    const QString empty = media.file("empty.wav");
    QFile(empty).open(QIODevice::WriteOnly);
    w->queue->AddOne(empty, "empty.wav");
    w->queue->AddOne(two, "two.mp3");
    G.flgContinuous = 1;
    clickRow(3);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([&] { return G.flgPlaying != 0 && w->Amp3dj1->SongPath(0) == two; }, 20000, 1));
    EXPECT_EQ(w->lblPlayingInfo->text(), "Not played > empty.wav  -  the file is empty");
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblPlayingInfo->text().startsWith("Title > Second Wind"); },
                                    20000, 1))
        << w->lblPlayingInfo->text().toStdString();
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, 20000, 1));
    G.flgContinuous = 0;
    ASSERT_TRUE(workersEnded());

    // The window closes at once with an open still waiting.
    clickRow(2);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(w->Amp3dj1->isOpening(0));
    w->close();
    w.reset();
    ASSERT_TRUE(workersEnded());
}

TEST_F(PlayerWindow, ASongThatOpensSlowlyNeverShowsTheLengthOfTheSongBefore)
{
    startWithTwoSongs();
    // Untagged, and its open takes a while.
    const QString slow = media.file("slow.wav");
    ASSERT_TRUE(crafted::writeInfoHeavyWav(slow, 10000));
    w->queue->AddOne(slow, "slow.wav");
    // A song whose open (and tag read) never ends until the test lets it.
    const QString pipe = media.file("pipe.mp3");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    w->queue->AddOne(pipe, "pipe.mp3");
    w->Amp3dj1->setOpenLimitMs(kHangMs);

    auto at = [this](int row) { return w->lstvQueue->visualItemRect(w->lstvQueue->topLevelItem(row)).center(); };
    auto doubleClick = [this, at](int row) {
        QTest::mouseClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, at(row));
        QTest::mouseDClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, at(row));
    };
    auto playFirst = [this, at] {
        QTest::mouseClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, at(0));
        QTest::mouseClick(w->btnPlay, Qt::LeftButton);
        return platform::waitUntil([&] { return w->lblPlayingInfo->text().endsWith("Duration > 00:20"); }, kHangMs, 1);
    };

    // A slow WAV: while it opens the line never shows the length before, then its own.
    ASSERT_TRUE(playFirst()) << w->lblPlayingInfo->text().toStdString();
    doubleClick(2);
    ASSERT_TRUE(w->Amp3dj1->isOpening(0));
    bool stale = false;
    ASSERT_TRUE(platform::waitUntil([&] {
        stale = stale || w->lblPlayingInfo->text().contains("00:20");
        return !w->Amp3dj1->isOpening(0) && w->lblPlayingInfo->text().endsWith("Duration > 00:01");
    }, kHangMs, 1))
        << w->lblPlayingInfo->text().toStdString();
    EXPECT_FALSE(stale) << "the line showed the length of the song before while this one opened";
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);

    // An MP3 that does not open: the length of the song before does not stay on the
    // line while the window goes on.
    ASSERT_TRUE(playFirst()) << w->lblPlayingInfo->text().toStdString();
    doubleClick(3);
    ASSERT_TRUE(w->Amp3dj1->isOpening(0));
    ASSERT_TRUE(slowfiles::loopGoesOn(w.get()));
    EXPECT_FALSE(w->lblPlayingInfo->text().contains("00:20")) << w->lblPlayingInfo->text().toStdString();
    EXPECT_FALSE(w->lblPlayingInfo->text().contains("First Light")) << w->lblPlayingInfo->text().toStdString();
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    // A writer lets every open of the pipe go, and the reads end.
    EXPECT_TRUE(slowfiles::pipeLetGoUntilWorkersEnd(pipe));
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

// --- the player's effects and lists from the main window ---------------------------------

#include "deckplayer/EqualiserStage.h"
#include "deckplayer/ScopeView.h"
#include "player/Equaliser.h"
#include "player/History.h"
#include "player/Scope.h"
#include "player/SpeedPitch.h"
#include "player/frmEQ.h"
#include "player/frmLast40.h"
#include "player/frmScopeSetup.h"
#include "player/frmSpeedPitch.h"
#include "widgets/ScopeSurface.h"

#include <QListWidget>
#include <QTreeWidget>

TEST_F(PlayerWindow, StartUpSwitchesTheEqualiserAsStoredAndShutdownKeepsThePlayerFiles)
{
    notFirstRun();
    writeFile(app.file("EQConfig.dat"), " 1 \r\n 4 \r\n");
    writeFile(app.file("Scope.rn"), " 255 \r\n 65280 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n 9 \r\n 0 \r\n 3 \r\n");
    start();
    frmEQ *eq = w->player->equaliser->window();
    EXPECT_EQ(G.flgEQOn, 1);
    EXPECT_EQ(eq->lblEQState->text(), "Equalizer [ON]");
    EXPECT_EQ(eq->lblCurrentEQ->text(), "Dance");
    QCoreApplication::processEvents();
    for (int deck = 0; deck < 2; ++deck) {
        const EqualiserStage::Band b = w->Amp3dj1->equaliser(deck)->band(2);
        EXPECT_TRUE(b.enabled);
        EXPECT_EQ(b.frequency, 110);
        EXPECT_EQ(b.gain, 5);
        EXPECT_FALSE(w->Amp3dj1->equaliser(deck)->committed().bypass);
    }
    // The scope as stored: the oscilloscope, rectangular surfaces, auto change off.
    EXPECT_TRUE(w->Amp3dj1->oscilloscopeShown(0));
    EXPECT_EQ(w->BtnSpectrum[0]->ButtonShape(), 0);
    EXPECT_EQ(w->Amp3dj1->Oscilloscope->LineWidth(1), 3);
    EXPECT_EQ(w->btnScope[2]->picture().toImage(), w->imgScope[2].toImage());
    EXPECT_NE(w->Amp3dj1->scopeView(0), nullptr);

    G.Last100Count = 0;
    w->Update100("/m/a.mp3");
    w->close();
    EXPECT_EQ(readFile(app.file("EQConfig.dat")).left(12), " 1 \r\n 4 \r\n 0");
    EXPECT_EQ(readFile(app.file("Scope.rn")), " 255 \r\n 65280 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n 9 \r\n 0 \r\n 3 \r\n");
    EXPECT_EQ(readFile(app.file("Last100.lst")), "/m/a.mp3\r\n\r\n");
    EXPECT_FALSE(QFile::exists(app.file("SpeedPitch.rn")));
    EXPECT_FALSE(QFile::exists(app.file("Favs.lst")));
}

TEST_F(PlayerWindow, TheEffectsWindowsAndTheScopeWhilePlaying)
{
    startWithTwoSongs();

    // Speed / Pitch is refused until a song plays.
    script.assign(1, ok);
    QTest::mouseClick(w->cmdSpeedPitch, Qt::LeftButton);
    EXPECT_TRUE(shown.contains("frmMessage:Speed / Pitch|Song must be playing to adjust Speed or Pitch"));

    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying != 0; }, kHangMs));
    EXPECT_TRUE(w->PanelScope->isVisible());
    ScopeView *view = w->Amp3dj1->scopeView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->running());
    EXPECT_EQ(view->parentWidget(), w->BtnSpectrum[0]);
    ASSERT_TRUE(platform::waitUntil([&] { return view->frames() > 3; }, kHangMs));
    EXPECT_FALSE(w->Amp3dj1->scopeView(1)->running()) << "deck 1's surface is hidden";
    shot(w.get(), "player-spectrum.png");
    // The next preset from the panel until the oscilloscope (preset 9).
    while (G.ScopePreset != 9)
        QTest::mouseClick(w->btnScope[1], Qt::LeftButton);
    EXPECT_TRUE(w->Amp3dj1->oscilloscopeShown(0));
    EXPECT_EQ(w->btnScope[0]->picture().toImage(), w->imgScope[0].toImage());
    const int64_t before = view->frames();
    ASSERT_TRUE(platform::waitUntil([&] { return view->frames() > before + 3 && !view->wave().empty(); }, kHangMs));
    shot(w.get(), "player-oscilloscope.png");

    // The equaliser window: switched on, "Rock", a slider dragged.
    script.assign(1, [&](QDialog *d) {
        auto *eq = qobject_cast<frmEQ *>(d);
        QTest::mouseClick(eq->Image11, Qt::LeftButton);
        eq->popUp = [](QMenu *m) { m->actions().at(3)->trigger(); };   // "Rock"
        QTest::mouseClick(eq->btnEQSelect, Qt::LeftButton);
        QTest::mouseClick(eq->btnBoostInc, Qt::LeftButton);
        shot(eq, "eq.png");
        QTest::mouseClick(eq->cmdDone, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->cmdEQ, Qt::LeftButton);
    EXPECT_EQ(G.flgEQOn, 1);
    EXPECT_EQ(G.EQBoost, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Amp3dj1->equaliser(0)->band(17).gain, 4);

    // Speed / Pitch: memorised for this song.
    script.assign(1, [&](QDialog *d) {
        auto *sp = qobject_cast<frmSpeedPitch *>(d);
        EXPECT_EQ(sp->lblSPeed->text(), "0.0");
        w->Amp3dj1->SetTempo(0, 4.4f);
        w->Amp3dj1->SetPitch(0, 3);
        sp->Form_Activate();
        QTest::mouseClick(sp->cmdMemorise, Qt::LeftButton);
        shot(sp, "speed-pitch.png");
        QTest::mouseClick(sp->cmdDone, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->cmdSpeedPitch, Qt::LeftButton);
    EXPECT_EQ(G.SpeedPitchCount, 1);
    EXPECT_EQ(G.SpeedPitchSpeeds.value(1), "4.4");
    EXPECT_TRUE(showsPicture(w->cmdSpeedPitch, 49));

    // The scope setup window from the panel.
    script.assign(1, [&](QDialog *d) {
        auto *s = qobject_cast<frmScopeSetup *>(d);
        QTest::mouseClick(s->cmdNext, Qt::LeftButton);
        shot(s, "scope-setup.png");
        QTest::mouseClick(s->cmdSelect, Qt::LeftButton);
        QTest::mouseClick(s->cmdOK, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->btnScope[0], Qt::LeftButton);
    EXPECT_EQ(G.ScopePreset, 10);
    EXPECT_TRUE(w->Amp3dj1->spectrumShown(0));
    EXPECT_EQ(w->BtnSpectrum[1]->ButtonShape(), 0);

    // A favourite, then both lists' window; a song from the history goes into the queue.
    script.assign(1, ok);
    QTest::mouseClick(w->cmdFavourites, Qt::LeftButton);
    EXPECT_TRUE(shown.contains("frmMessage:Favourites|Song added to favourites"));
    EXPECT_EQ(G.FavTexts.value(1), "First Light - The Band");
    w->Update100(two);
    script.assign(1, [&](QDialog *d) {
        auto *l = qobject_cast<frmLast40 *>(d);
        EXPECT_EQ(l->lst100->count(), 1);
        shot(l, "last100.png");
        l->lst100->item(0)->setSelected(true);
        QTest::mouseClick(l->cmdAdd, Qt::LeftButton);
        QTest::mouseClick(l->cmdDone, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->btnLast40, Qt::LeftButton);
    ASSERT_EQ(w->queue->count(), 3);
    EXPECT_EQ(w->queue->fullFileName(2), two);
    EXPECT_EQ(w->lstvQueue->topLevelItem(2)->text(1), "two");
    script.assign(1, [&](QDialog *d) {
        auto *l = qobject_cast<frmLast40 *>(d);
        EXPECT_EQ(l->windowTitle(), "Favourites");
        shot(l, "favourites.png");
        QTest::mouseClick(l->cmdDone, Qt::LeftButton);
        return d->result();
    });
    QTest::mouseClick(w->btnFavs, Qt::LeftButton);

    // Stop: the panel goes, and with it the views' work.
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, kHangMs));
    EXPECT_FALSE(w->PanelScope->isVisible());
    EXPECT_FALSE(view->running());
}

TEST_F(PlayerWindow, TheQueuesKeysPlayAndRemoveRows)
{
    startWithTwoSongs();
    w->show();
    QTreeWidget *q = w->lstvQueue;
    // Enter on the second row plays it; a double-click on the first plays that one.
    q->setCurrentItem(q->topLevelItem(1));
    q->setFocus();
    QTest::keyClick(q, Qt::Key_Return);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying != 0; }, 30000));
    EXPECT_TRUE(w->lblPlayingInfo->text().startsWith("Title > Second Wind")) << w->lblPlayingInfo->text().toStdString();
    const QRect first = q->visualItemRect(q->topLevelItem(0));
    QTest::mouseClick(q->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(q->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(platform::waitUntil([&] { return w->lblPlayingInfo->text().startsWith("Title > First Light"); }, 30000))
        << w->lblPlayingInfo->text().toStdString();
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, 30000));

    // Delete asks as Remove does, then takes the selected row out.
    shown.clear();
    script.assign(2, ok);
    q->setCurrentItem(q->topLevelItem(0));
    QTest::keyClick(q, Qt::Key_Delete);
    EXPECT_EQ(shown.value(0), "frmMessage:Remove|Remove selected song?") << shown.join('\n').toStdString();
    ASSERT_EQ(q->topLevelItemCount(), 1);
    EXPECT_EQ(w->queue->fullFileName(0), two);
}

// A VOX file has no header to carry its rate, and every reader takes it as 8000 Hz
// mono: one the program writes (from a 44100 Hz source, the frequency at its default)
// plays at its own speed in the program's player and in sox. What the player played
// is what SDL's disk driver wrote.
TEST_F(PlayerWindow, AVoxFileTheProgramWritesPlaysAtItsOwnSpeed)
{
    notFirstRun();
    start();
    const QString source = media.file("tone.wav");
    int rc = -1;
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:duration=2:sample_rate=44100",
                       "-ac", "2", source},
            &rc);
    ASSERT_EQ(rc, 0);
    w->queue->AddOne(source, "tone.wav");
    w->queue->selectItem(0);
    w->formats->SetFormat(10);   // VOX
    ASSERT_EQ(G.Frequency, 44100);
    // No completion sound: its device would hold the sound system on the silent driver.
    G.flgDoneSound = 0;
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    const QString vox = media.file("tone.vox");
    ASSERT_TRUE(QFileInfo::exists(vox)) << questions.join('\n').toStdString();
    EXPECT_EQ(w->formats->setupWindow()->txtVOXFormatString->text(), "Dialogic ADPCM, 8000 Hz, 4 bit, mono");

    // sox, as a VOX reader: two seconds of the 1 kHz tone.
    const QByteArray raw = runTool("sox", {"-t", "vox", "-r", "8000", "-c", "1", vox, "-t", "f32", "-r", "44100", "-c",
                                           "2", "-"},
                                   &rc);
    ASSERT_EQ(rc, 0);
    disk::Floats bySox(size_t(raw.size()) / sizeof(float));
    std::memcpy(bySox.data(), raw.constData(), bySox.size() * sizeof(float));
    EXPECT_NEAR(double(bySox.size() / 2) / 44100, 2.0, 0.05);
    EXPECT_NEAR(disk::frequencyOf(bySox, 22050, 44100), 1000, 10);

    // The program's own player, on SDL's disk driver.
    TestDir heardDir;
    const QString heard = heardDir.file("heard.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(heard));
    qputenv("SDL_DISKAUDIODELAY", "4");
    w->queue->AddOne(vox, "tone.vox");
    w->queue->selectItem(1);
    QTest::mouseClick(w->btnPlay, Qt::LeftButton);
    const bool played = platform::waitUntil([] { return G.flgPlaying != 0; }, 30000) &&
                        platform::waitUntil([] { return G.flgPlaying == 0; }, 30000);
    w->Amp3dj1->closeDevice();
    qputenv("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(played);
    QFile f(heard);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    disk::Floats out(size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    const size_t at = disk::firstSound(out);
    ASSERT_LT(at + 44100, out.size() / 2);
    // On a busy machine the decoder may fall behind for a moment and the device plays
    // silence meanwhile: the tone is read from the spacing of its waves, not their count.
    EXPECT_NEAR(disk::toneFrequency(out, at + 11025, 44100), 1000, 10);
}
