// The lyrics as a user meets them in the main window: a row with lyrics opens the
// panel beside the queue, Full Screen shows them over the whole screen, Play there
// plays the song, and past half the song the player scrolls both to the end. With
// WAVELORN_SHOTS set, pictures of the panel and the full-screen window are saved.
#include "common/Deadlines.h"
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Wait.h"
#include "player/frmLyricsFullScreen.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/TrackInfo.h"
#include <QDir>
#include <QFrame>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name));
}

QString verses()
{
    QString text;
    const char *lines[] = {"Morning light on the water", "Boats asleep in the bay", "We sail when the tide turns",
                           "And the gulls call our name", "", "Oh the harbour, oh the harbour", "Takes us home again",
                           ""};
    for (int verse = 0; verse < 6; ++verse)
        for (const char *l : lines)
            text += QString::fromLatin1(l) + '\n';
    return text;
}

// An MP3 of real audio with title, artist, album and lyrics (written by mutagen).
void makeSong(const QString &path, double seconds, const QString &lyrics)
{
    ASSERT_TRUE(media::makeAudio(path, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k"}, seconds));
    static const char *script = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, USLT
t = ID3()
t.add(TIT2(encoding=3, text='Morning Light')); t.add(TPE1(encoding=3, text='The Paper Boats'))
t.add(TALB(encoding=3, text='Harbour Songs')); t.add(USLT(encoding=3, lang='eng', desc='', text=sys.argv[2]))
t.save(sys.argv[1], v2_version=3)
)PY";
    bool ok = false;
    media::runPython(QString::fromUtf8(script), {path, lyrics}, &ok);
    ASSERT_TRUE(ok);
}

bool atEnd(QTextEdit *box)
{
    return box->textCursor().position() == box->document()->characterCount() - 1 &&
           box->verticalScrollBar()->value() >= box->verticalScrollBar()->maximum() - 20;
}

} // namespace

class LyricsWindow : public Shell {
protected:
    QString song;

    void SetUp() override
    {
        Shell::SetUp();
        song = media.file("Morning Light.mp3");
        makeSong(song, 3.0, verses());
        notFirstRun();
        start();
        w->resize(1100, 720);
        w->show();
        w->queue->AddOne(song, platform::displayName(song));
    }
    void clickRow(int row)
    {
        QTreeWidgetItem *item = w->lstvQueue->topLevelItem(row);
        QTest::mouseClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, w->lstvQueue->visualItemRect(item).center());
        // The panel reads the row's file on a worker.
        ASSERT_TRUE(platform::waitUntil([&] { return !w->trackInfo->panelPending(); }, 20000, 1));
    }
};

TEST_F(LyricsWindow, ARowWithLyricsOpensThePanelAndFullScreenShowsThem)
{
    clickRow(0);
    ASSERT_TRUE(w->PanelLyrics->isVisible());
    EXPECT_EQ(w->txtLyrics->toPlainText(), verses());
    // The queue keeps its title column beside the panel.
    const double columns = (w->lstvQueue->columnWidth(2) + w->lstvQueue->columnWidth(3)) * 15.0;
    EXPECT_EQ(w->lstvQueue->width(), qRound((w->outerWidthTwips() - columns - 90) / 15.0));
    EXPECT_LE(w->PanelLyrics->x(), w->lstvQueue->x() + w->lstvQueue->columnWidth(1) + 4);
    shot(w.get(), "lyrics-panel.png");

    // Full Screen: the lyrics, the song line and the cover; Play plays; the close
    // button ends the window, which the next showing makes anew.
    script.push_back([this](QDialog *d) {
        auto *big = qobject_cast<frmLyricsFullScreen *>(d);
        if (!big)
            return int(QDialog::Rejected);
        big->resize(1000, 700);
        big->show();
        EXPECT_EQ(big->txtLyrics->toPlainText(), verses());
        EXPECT_EQ(big->lblSongInfo->text(), "Morning Light - The Paper Boats - Harbour Songs");
        EXPECT_FALSE(big->imgAlbumCover->pixmap().isNull());
        shot(big, "lyrics-fullscreen.png");
        QTest::mouseClick(big->cmdTextUp, Qt::LeftButton);
        EXPECT_EQ(G.BigLyricsSize, 16);
        QTest::mouseClick(big->cmdPlay, Qt::LeftButton);
        EXPECT_TRUE(platform::waitUntil([] { return G.flgPlaying != 0; }, kHangMs));
        EXPECT_EQ(big->txtLyrics->toPlainText(), verses());
        QTest::mouseClick(big->Image1, Qt::LeftButton);
        return big->result();
    });
    QTest::mouseClick(w->Image12, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"frmLyricsFullScreen"}));
    EXPECT_TRUE(w->fullScreenLyrics.isNull());
    EXPECT_FALSE(w->lblPlayingInfo->text().isEmpty());
    QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
}

TEST_F(LyricsWindow, PastHalfTheSongThePlayerScrollsThePanelAndTheFullScreen)
{
    for (int16_t autoScroll : {0, 1}) {
        SCOPED_TRACE(autoScroll);
        G.flgAutoScroll = autoScroll;
        clickRow(0);
        bool bigAtEnd = false, panelAtEnd = false;
        script.push_back([&](QDialog *d) {
            auto *big = qobject_cast<frmLyricsFullScreen *>(d);
            big->resize(800, 500);
            big->show();
            EXPECT_FALSE(atEnd(big->txtLyrics));
            QTest::mouseClick(big->cmdPlay, Qt::LeftButton);
            // Past half of the 3-second song, and a tick of the position timer more.
            platform::waitUntil([&] { return w->Amp3dj1->PositionPercent(0) >= 75; }, kHangMs);
            bigAtEnd = atEnd(big->txtLyrics);
            panelAtEnd = atEnd(w->txtLyrics);
            QTest::mouseClick(big->Image1, Qt::LeftButton);
            return big->result();
        });
        QTest::mouseClick(w->Image12, Qt::LeftButton);
        EXPECT_EQ(bigAtEnd, autoScroll == 1);
        EXPECT_EQ(panelAtEnd, autoScroll == 1);
        QTest::mouseClick(w->btnStopPlay, Qt::LeftButton);
        ASSERT_TRUE(platform::waitUntil([] { return G.flgPlaying == 0; }, kHangMs));
    }
}
