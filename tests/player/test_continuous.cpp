// Continuous play, Auto Mix, the mix button and the handlers of the deck
// player's events.
#include "PlayerFixture.h"
#include "player/History.h"
#include "player/SpeedPitch.h"
#include "player/frmSpeedPitch.h"

TEST_F(PlayerTest, FadePointAndEndFollowTheStateTable)
{
    struct Row {
        int continuous, autoMix;
        QStringList atFadePoint;   // deck calls when the song reaches its fade point
        QStringList atEnd;         // deck calls when the song ends
    };
    const QStringList crossFade = {"StopFade", "LoadSong(1,/m/song2.mp3)", "SetupFade(0,0,1)", "StartFade"};
    const QStringList nextOnDeck0 = {"LoadSong(0,/m/song2.mp3)", "PlaySong(0)"};
    const Row table[] = {
        {0, 0, {}, {}},
        {0, 1, {}, {}},
        {1, 0, {"StopFade", "QueueSong(0,/m/song2.mp3,0,0)"}, nextOnDeck0},
        {1, 1, crossFade, {}},
    };
    for (const Row &r : table) {
        SCOPED_TRACE(QString("continuous %1, auto mix %2").arg(r.continuous).arg(r.autoMix).toStdString());
        queue(3);
        G.flgContinuous = int16_t(r.continuous);
        G.flgAutoFade = int16_t(r.autoMix);
        host.panel = {"Panel", "", ""};
        host.panelShows = "/m/song1.mp3";
        playing(0);
        host.info = "before";
        emit decks.FadePointReached(0, 1);
        EXPECT_EQ(decks.calls, r.atFadePoint);
        if (r.continuous == 0) {
            EXPECT_EQ(host.info, "before") << "the line stays as it was";
        } else if (r.autoMix == 0) {
            EXPECT_EQ(host.info, "Title > Panel") << "rebuilt without a length";
        } else {
            // The mixed-in song's line waits for the panel to show it.
            EXPECT_EQ(host.info, "");
            host.panelShows = "/m/song2.mp3";
            player->panelShown("/m/song2.mp3");
            EXPECT_EQ(host.info, "Title > Panel  -  Duration > 03:25");
        }

        playing(0);
        decks.deck[0].status = 0;
        emit decks.SongDone(0);
        EXPECT_EQ(decks.calls.filter(QRegularExpression("^(Load|Play)")), r.atEnd);
        EXPECT_EQ(host.posn, r.atEnd.isEmpty() ? 0 : 1);
    }
}

TEST_F(PlayerTest, ContinuousPlayQueuesTheNextRowOnTheDeckThatLeads)
{
    G.SpeedPitchFiles << "/m/song2.mp3";
    G.SpeedPitchSpeeds << "-5.0";
    G.SpeedPitchPitches << "3";
    G.SpeedPitchCount = 1;
    // Deck 0, and deck 1 after a mix into it: the deck that plays goes on by itself.
    for (const int deck : {0, 1}) {
        SCOPED_TRACE(deck);
        const QString d = QString::number(deck);
        queue(3);
        G.flgContinuous = 1;
        decks.deck = {};
        playing(0, deck);
        // The other deck's fade point queues nothing.
        emit decks.FadePointReached(0, 2 - deck);
        EXPECT_EQ(decks.calls, QStringList({"StopFade"}));
        decks.calls.clear();
        // The next row goes to the deck ahead, at its own memorised speed and pitch.
        emit decks.FadePointReached(0, deck + 1);
        EXPECT_EQ(decks.calls, QStringList({"StopFade", "QueueSong(" + d + ",/m/song2.mp3,-5,3)"}));

        // The deck went on to it by itself: followed in the queue, not loaded again,
        // and it leads on.
        decks.calls.clear();
        decks.playingPath[size_t(deck)] = "/m/song2.mp3";
        host.spectrum = {deck == 0, deck == 1};
        emit decks.SongDone(deck);
        EXPECT_EQ(host.posn, 1);
        EXPECT_EQ(host.selected, 1);
        EXPECT_EQ(player->CurrentDeck, deck);
        EXPECT_TRUE(decks.of("(Load|Play)Song").isEmpty()) << decks.calls.join(' ').toStdString();
        EXPECT_EQ(host.logOf("AdjustSpeedPitch"), QStringList({"AdjustSpeedPitch(" + d + ")"}));
        EXPECT_EQ(host.spectrum[size_t(deck)], true) << "the view of the deck that leads stays";

        // Switched off before the song ends, continuous play takes it back.
        emit decks.FadePointReached(0, deck + 1);
        decks.calls.clear();
        player->cmdContinuousPlay_Click();
        EXPECT_EQ(decks.calls, QStringList({"QueueSong(" + d + ",,0,0)"}));
    }
}

TEST_F(PlayerTest, TheLastRowEndsThePlayerInEveryMode)
{
    for (int autoMix : {0, 1}) {
        SCOPED_TRACE(autoMix);
        queue(2);
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(autoMix);
        host.info = "Title > song2";
        playing(1);
        player->tmrDuration->start();
        emit decks.FadePointReached(0, 1);
        EXPECT_TRUE(decks.calls.isEmpty()) << "the fade point changes nothing";
        EXPECT_EQ(host.info, "Title > song2");
        decks.deck[0].status = 0;
        emit decks.SongDone(0);
        EXPECT_TRUE(decks.of("LoadSong").isEmpty());
        EXPECT_EQ(host.posn, 1);
        // The display of playing is cleared.
        EXPECT_EQ(G.flgPlaying, 0);
        EXPECT_EQ(host.info, "");
        EXPECT_EQ(host.time, "");
        EXPECT_EQ(host.knobs[PlayerHost::PositionKnob], 0);
        EXPECT_FALSE(player->tmrDuration->isActive());
        EXPECT_EQ(host.pictures[PlayerHost::Play], 23);
        EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
        EXPECT_EQ(host.pictures[PlayerHost::SpeedPitch], 47);
        EXPECT_EQ(decks.calls, QStringList({"ShowSpectrum(0,false)"}));
        EXPECT_FALSE(host.scope);
    }
}

TEST_F(PlayerTest, AFadePointOfTheOtherDeckStartsNoMix)
{
    queue(3);
    G.flgContinuous = 1;
    G.flgAutoFade = 1;
    host.panel = {"Panel", "Album", ""};
    host.panelShows = "/m/song1.mp3";
    playing(0, 0);
    emit decks.FadePointReached(0, 2);
    EXPECT_EQ(decks.calls, QStringList({"StopFade"}));
    EXPECT_EQ(host.info, "Title > Panel  -  Album > Album");
    playing(0, 1);
    emit decks.FadePointReached(0, 1);
    EXPECT_EQ(decks.calls, QStringList({"StopFade"}));

    // Mark 2 while deck 1 leads: from deck 1 into deck 0.
    playing(0, 1);
    emit decks.FadePointReached(0, 2);
    EXPECT_EQ(decks.calls, QStringList({"StopFade", "LoadSong(0,/m/song2.mp3)", "SetupFade(0,1,0)", "StartFade"}));
    EXPECT_EQ(host.logOf("AdjustSpeedPitch"), QStringList({"AdjustSpeedPitch(0)"}));
}

TEST_F(PlayerTest, MixButtonTargets)
{
    struct Case {
        int playing, selected, rows;
        QString loaded;   // empty: no mix
    };
    const Case cases[] = {
        {1, 1, 4, "/m/song3.mp3"},    // the playing row selected: the next one
        {1, 3, 4, "/m/song4.mp3"},    // a row after it
        {2, 0, 4, "/m/song1.mp3"},    // a row before it
        {1, -1, 4, "/m/song3.mp3"},   // none selected: the next one
        {3, 0, 4, ""},                // the last row plays: nothing, no message
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("playing %1 selected %2").arg(c.playing).arg(c.selected).toStdString());
        queue(c.rows);
        playing(c.playing, 0);
        host.selected = c.selected;
        player->btnFade_MouseUp();
        EXPECT_EQ(decks.of("LoadSong"), c.loaded.isEmpty() ? QStringList() : QStringList({"LoadSong(1," + c.loaded + ")"}));
        if (!c.loaded.isEmpty()) {
            EXPECT_EQ(decks.calls.first(), "StopFade");
            EXPECT_EQ(decks.calls.mid(2), QStringList({"SetupFade(0,0,1)", "StartFade"}));
            EXPECT_EQ(host.fullPath(host.posn), c.loaded);
            EXPECT_EQ(host.lst, host.posn);
            EXPECT_EQ(host.selected, host.posn) << "the queue follows the player";
        }
        EXPECT_EQ(host.pictures[PlayerHost::Fade], 64) << "pressed until the player reports";
        EXPECT_TRUE(messages.isEmpty());
    }

    // Nothing playing: the message.
    G.flgPlaying = 0;
    decks.calls.clear();
    player->btnFade_MouseUp();
    EXPECT_EQ(messages, QStringList({"Mix|Nothing playing to mix with"}));
    EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
    EXPECT_TRUE(decks.calls.isEmpty());
}

TEST_F(PlayerTest, AutoMixAsksToSwitchContinuousPlayOn)
{
    // Cancel: both stay off.
    boxAnswer = QMessageBox::Cancel;
    player->cmdAutoFade_Click();
    EXPECT_EQ(boxes, QStringList({"Auto Fade|Continuous play is off, switch on?"}));
    EXPECT_EQ(G.flgAutoFade, 0);
    EXPECT_EQ(G.flgContinuous, 0);

    // OK: both on.
    boxAnswer = QMessageBox::Ok;
    player->cmdAutoFade_Click();
    EXPECT_EQ(G.flgAutoFade, 1);
    EXPECT_EQ(G.flgContinuous, 1);
    EXPECT_EQ(host.pictures[PlayerHost::AutoFade], 34);
    EXPECT_EQ(host.pictures[PlayerHost::ContinuousPlay], 34);

    // Off again without a question; switching Continuous Play off leaves Auto Mix alone.
    player->cmdContinuousPlay_Click();
    EXPECT_EQ(G.flgContinuous, 0);
    EXPECT_EQ(G.flgAutoFade, 1);
    player->cmdAutoFade_Click();
    EXPECT_EQ(G.flgAutoFade, 0);
    EXPECT_EQ(host.pictures[PlayerHost::AutoFade], 32);
    EXPECT_EQ(boxes.size(), 2);

    // With Continuous Play on no question is asked.
    player->cmdContinuousPlay_Click();
    player->cmdAutoFade_Click();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(G.flgAutoFade, 1);
}

TEST_F(PlayerTest, AConversionKeepsTheSelectionAndLstPosn)
{
    queue(4);
    G.flgContinuous = 1;
    playing(0);
    G.flgConverting = -1;
    host.selected = 3;
    host.lst = 3;

    decks.deck[0].status = 0;
    emit decks.SongDone(0);
    EXPECT_EQ(host.posn, 1) << "continuous play moves on";
    EXPECT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(0,/m/song2.mp3)"}));

    G.flgAutoFade = 1;
    decks.deck[0].status = 1;
    emit decks.FadePointReached(0, 1);
    EXPECT_EQ(host.posn, 2) << "so does a mix";
    EXPECT_EQ(host.selected, 3);
    EXPECT_EQ(host.lst, 3);
    EXPECT_TRUE(host.logOf("UpdateID").isEmpty());
    EXPECT_TRUE(host.logOf("selectRow").isEmpty());

    // The deck's stop event changes nothing while the batch runs.
    G.flgPlaying = -1;
    host.info = "Converting >";
    emit decks.SongStopped(0);
    EXPECT_EQ(host.info, "Converting >");
    EXPECT_EQ(G.flgPlaying, -1);
}

TEST_F(PlayerTest, TheBatchStopsTheDecksAndThePlayingDisplayAtOnce)
{
    queue(2);
    playing(0, 1);
    player->btnPause_Click();
    player->tmrDuration->start();
    host.info = "Title > x";
    player->stopDecks();
    EXPECT_EQ(decks.of("StopSong"), QStringList({"StopSong(0)", "StopSong(1)"}));
    EXPECT_EQ(player->CurrentDeck, 0);
    EXPECT_EQ(player->flgPaused, 0) << "or Play would only try to resume";
    EXPECT_EQ(G.flgPlaying, 0);
    EXPECT_EQ(host.info, "");
    EXPECT_FALSE(player->tmrDuration->isActive());
}

TEST_F(PlayerTest, EventHandlersKeepTheFlagsAndTheLeadingDeck)
{
    queue(3);
    G.ScopeAutoChange = 1;
    G.ScopePreset = 17;
    emit decks.MixStarted(0);
    EXPECT_EQ(G.flgPlaying, -1);
    EXPECT_EQ(player->flgMixing, 1);
    EXPECT_EQ(G.ScopePreset, 1) << "wraps after the last preset";
    EXPECT_EQ(host.log, QStringList({"SelectPreset(1)"}));
    G.ScopeAutoChange = 0;
    host.log.clear();
    emit decks.MixStarted(0);
    EXPECT_EQ(host.log, QStringList({"SetScope"}));

    emit decks.ActivePlayerChanged(1);
    EXPECT_EQ(player->CurrentDeck, 1);
    EXPECT_EQ(host.spectrum, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
    EXPECT_EQ(host.pictures[PlayerHost::Play], 26);
    EXPECT_TRUE(decks.calls.contains("ShowSpectrum(1,true)"));
    EXPECT_TRUE(player->tmrDuration->isActive());
    EXPECT_TRUE(host.favourites);

    G.flgPlaying = 0;
    emit decks.CrossFadeDone(0);
    EXPECT_EQ(player->flgMixing, 0);
    EXPECT_EQ(G.flgPlaying, -1);
    emit decks.CrossFadeStarted(0);
    EXPECT_EQ(player->flgMixing, 1);

    // One deck stops while the other plays on: favourites stay.
    decks.deck[1].status = 1;
    emit decks.SongStopped(0);
    EXPECT_TRUE(host.favourites);
    decks.deck[1].status = 0;
    emit decks.SongStopped(1);
    EXPECT_FALSE(host.favourites);
    EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
}

TEST_F(PlayerTest, AMixIntoASongThatDoesNotOpenSaysWhyAndGoesOnWithTheRowAfter)
{
    // Auto Mix at the fade point, or the mix button; the song before still
    // playing when the open fails, or ended while the mix waited for it.
    struct Case {
        const char *name;
        bool button, endedFirst;
    };
    const Case cases[] = {{"fade point, song before ended first", false, true},
                          {"fade point, song before still playing", false, false},
                          {"mix button, song before ended first", true, true},
                          {"mix button, song before still playing", true, false}};
    const QString why = "Not played > song2.mp3  -  it did not open within 10 seconds";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queue(4);
        G.flgContinuous = 1;
        G.flgAutoFade = 1;
        decks.loadError = {};
        decks.deck = {};
        playing(0);
        host.info = "Title > One";
        if (c.button)
            player->btnFade_MouseUp();
        else
            emit decks.FadePointReached(0, 1);
        ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
        decks.calls.clear();
        // While it opens the panel shows it: its line has no length yet, and
        // never the one of the song it mixes from.
        decks.deck[0].duration = "04:00";
        decks.deck[1].duration = "";
        host.panelShows = "/m/song2.mp3";
        host.panel = {"Two", "", ""};
        player->panelShown("/m/song2.mp3");
        EXPECT_EQ(host.info, "Title > Two");
        if (c.endedFirst) {
            // The song before ends while the next one opens: the open is waited for.
            decks.deck[0].status = 0;
            emit decks.SongDone(0);
            EXPECT_TRUE(decks.of("(Load|Play)Song").isEmpty()) << decks.calls.join(' ').toStdString();
        }
        // The open fails: the deck it was for reports done.
        decks.loadError[1] = "it did not open within 10 seconds";
        decks.loadPath[1] = "/m/song2.mp3";
        emit decks.SongDone(1);
        EXPECT_EQ(host.pictures[PlayerHost::Fade], 63) << "the mix button is up again";
        if (c.endedFirst) {
            EXPECT_EQ(decks.of("(Load|Play)Song"), QStringList({"LoadSong(0,/m/song3.mp3)", "PlaySong(0)"}));
            EXPECT_EQ(host.posn, 2);
            EXPECT_EQ(host.selected, 2);
            EXPECT_EQ(host.info, why);
            EXPECT_EQ(player->CurrentDeck, 0);
        } else {
            // The song before plays on, the line says why, then shows it again;
            // its fade point mixes into the row after the one passed over.
            EXPECT_TRUE(decks.of("(Load|Play|Stop)Song").isEmpty()) << decks.calls.join(' ').toStdString();
            EXPECT_EQ(host.info, why);
            lineHoldEnds();
            EXPECT_EQ(host.info, "Title > One");
            emit decks.FadePointReached(0, 1);
            EXPECT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song3.mp3)"}));
        }
        player->btnStopPlay_Click();
    }
}

TEST_F(PlayerTest, AfterAMixThatDidNotOpenTheSongThatPlaysOnIsTheNowPlayingRow)
{
    // The mix button early in song1 (Auto Mix off) or Auto Mix at its fade
    // point; the song mixed into does not open. song1 passes half-way while it
    // opens, or after. The history, favourites and Select Now Playing take
    // song1's row, never the other; the next mix takes the row after that one.
    struct Case {
        const char *name;
        bool button, halfWayWhileOpening;
        int into;
    };
    const Case cases[] = {{"mix button, half-way after", true, false, 1},
                          {"mix button, half-way while it opens", true, true, 1},
                          {"mix button into a row further down", true, false, 2},
                          {"fade point, half-way after", false, false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queue(4);
        G.flgContinuous = 1;
        G.flgAutoFade = c.button ? 0 : 1;
        G.FavCount = 0;
        G.FavFiles = QStringList({""});
        G.FavTexts = QStringList({""});
        decks.loadError = {};
        decks.deck = {};
        player->flgHalfPlayed = false;
        playing(0);
        auto halfWay = [&] {
            decks.deck[0].percent = 50;
            host.log.clear();
            player->tmrDuration_Timer();
            return host.logOf("Update100");
        };
        host.selected = c.into;
        if (c.button)
            player->btnFade_MouseUp();
        else
            emit decks.FadePointReached(0, 1);
        const QString into = host.paths[c.into];
        ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1," + into + ")"}));
        if (c.halfWayWhileOpening) {
            EXPECT_EQ(halfWay(), QStringList({"Update100(/m/song1.mp3)"}));
        }
        decks.loadError[1] = "it did not open within 10 seconds";
        decks.loadPath[1] = into;
        emit decks.SongDone(1);
        if (!c.halfWayWhileOpening) {
            EXPECT_EQ(halfWay(), QStringList({"Update100(/m/song1.mp3)"}));
        }
        EXPECT_EQ(host.posn, 0);
        EXPECT_EQ(host.selected, 0) << "the highlight is back on the song that plays";
        player->history->cmdFavourites_Click();
        EXPECT_EQ(G.FavFiles, QStringList({"", "/m/song1.mp3"}));
        host.selected = 3;
        player->btnSelectNowPlaying_Click();
        EXPECT_EQ(host.selected, 0);

        decks.calls.clear();
        if (c.button)
            player->btnFade_MouseUp();
        else
            emit decks.FadePointReached(0, 1);
        EXPECT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1," + host.paths[c.into + 1] + ")"}));
        EXPECT_EQ(host.posn, c.into + 1);
        player->btnStopPlay_Click();
    }
}

namespace {

// A mix from song1 on deck 0 into song2, a row that does not open, in a queue
// of four rows.
struct FailedMix : PlayerTest {
    // song1 plays on deck 0 with the line "Title > One"; returns why song2 will not open.
    QString song1Plays(bool autoMix, bool atOnce)
    {
        queue(4);
        G.flgContinuous = 1;
        G.flgAutoFade = autoMix ? 1 : 0;
        decks.loadError = {};
        decks.deck = {};
        decks.playingPath = {};
        playing(0);
        host.info = "Title > One";
        return atOnce ? "it is not a regular file" : "it did not open within 10 seconds";
    }
    // What the heart, Memorise and the history at half-way save now.
    QStringList saves()
    {
        G.FavCount = 0;
        G.FavFiles = G.FavTexts = QStringList({""});
        player->history->cmdFavourites_Click();
        G.SpeedPitchCount = 0;
        G.SpeedPitchFiles = G.SpeedPitchSpeeds = G.SpeedPitchPitches = QStringList({""});
        player->speedPitch->window()->cmdMemorise_Click();
        player->flgHalfPlayed = false;
        decks.deck[size_t(player->CurrentDeck)].percent = 50;
        host.log.clear();
        player->tmrDuration_Timer();
        decks.deck[size_t(player->CurrentDeck)].percent = 0;
        return QStringList({G.FavFiles.value(1), G.SpeedPitchFiles.value(1), host.logOf("Update100").join(' ')});
    }
    static QStringList savedAll(const QString &path) { return QStringList({path, path, "Update100(" + path + ")"}); }
    QStringList songCalls() const { return decks.of("(Load|Play|Stop|Queue)Song|StopFade"); }
    void fail(const QString &why)
    {
        decks.loadError[1] = why;
        decks.loadPath[1] = "/m/song2.mp3";
        emit decks.SongDone(1);
    }
    // song1 plays on past its fade point (the deck player asks again once the
    // failed mix is reported): the queue goes on with song3, once, then song4.
    void theQueueGoesOnWithSong3(bool autoMix)
    {
        decks.calls.clear();
        emit decks.FadePointReached(0, 1);
        if (autoMix) {
            ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song3.mp3)"}));
            decks.deck[0].status = 0;
            decks.deck[1].status = 1;
            decks.playingPath[1] = "/m/song3.mp3";
            emit decks.MixStarted(0);
            emit decks.SongPlaying(1);
            emit decks.ActivePlayerChanged(1);
            emit decks.CrossFadeDone(0);
        } else {
            ASSERT_EQ(decks.of("QueueSong"), QStringList({"QueueSong(0,/m/song3.mp3,0,0)"}));
            // Deck 0 goes on to it by itself.
            decks.playingPath[0] = "/m/song3.mp3";
            emit decks.SongDone(0);
            emit decks.SongPlaying(0);
        }
        theRowAfterPlays(autoMix);
    }
    // song3 plays, and its fade point takes song4, never song3 again.
    void theRowAfterPlays(bool autoMix)
    {
        EXPECT_EQ(host.posn, 2);
        EXPECT_EQ(host.selected, 2);
        EXPECT_EQ(saves(), savedAll("/m/song3.mp3"));
        decks.calls.clear();
        const int deck = player->CurrentDeck;
        emit decks.FadePointReached(0, deck + 1);
        EXPECT_EQ(decks.of("(Load|Queue)Song"),
                  QStringList({autoMix ? QString("LoadSong(%1,/m/song4.mp3)").arg(1 - deck)
                                       : QString("QueueSong(0,/m/song4.mp3,0,0)")}));
        EXPECT_EQ(host.posn, autoMix ? 3 : 2);
    }
};

} // namespace

TEST_F(FailedMix, AMixIntoARowThatDoesNotOpenSaysWhyWhenAndTheRowsAfterPlayOnceEach)
{
    // song1 plays on deck 0 and a mix goes into song2, which does not open:
    // the mix button pressed before or after song1's fade point, or Auto Mix's
    // own mix at it; the open fails at once or is given up at the open's limit
    // (then after the fade point, and after song1's end where the press came
    // after it). The events come as the deck player raises them: a fade point
    // again when the fade found its song failed while song1 plays on.
    enum When { PressBefore, PressAfter, AutoMixAtFadePoint };
    struct Case {
        const char *name;
        When when;
        bool autoMix, atOnce;
    };
    const Case cases[] = {
        {"press before the fade point, fails at once", PressBefore, false, true},
        {"press before the fade point, given up at the limit", PressBefore, false, false},
        {"press after the fade point, fails at once", PressAfter, false, true},
        {"press after the fade point, given up at the limit", PressAfter, false, false},
        {"Auto Mix on, press before the fade point, fails at once", PressBefore, true, true},
        {"Auto Mix on, press before the fade point, given up at the limit", PressBefore, true, false},
        {"Auto Mix's mix, fails at once", AutoMixAtFadePoint, true, true},
        {"Auto Mix's mix, given up at the limit", AutoMixAtFadePoint, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString why = song1Plays(c.autoMix, c.atOnce);
        auto press = [&] {
            player->btnFade_MouseUp();
            EXPECT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
            decks.calls.clear();
        };
        if (c.when == PressBefore) {
            press();
        } else {
            emit decks.FadePointReached(0, 1);
            if (c.when == PressAfter) {
                EXPECT_EQ(decks.of("QueueSong"), QStringList({"QueueSong(0,/m/song2.mp3,0,0)"}));
                decks.calls.clear();
                press();
            } else {
                EXPECT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
                decks.calls.clear();
            }
        }
        // Past song1's fade point while song2 still opens, song1 still the
        // song that plays: the mix waits on.
        if (c.when == PressBefore && !c.atOnce) {
            emit decks.FadePointReached(0, 1);
            EXPECT_TRUE(songCalls().isEmpty()) << decks.calls.join(' ').toStdString();
            EXPECT_EQ(saves(), savedAll("/m/song1.mp3"));
        }
        const bool song1PlaysOn = c.atOnce || c.when == PressBefore;
        if (!song1PlaysOn) {
            decks.deck[0].status = 0;
            emit decks.SongDone(0);
            EXPECT_TRUE(songCalls().isEmpty()) << decks.calls.join(' ').toStdString();
        }
        fail(why);
        EXPECT_EQ(host.info, "Not played > song2.mp3  -  " + why);
        EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
        if (song1PlaysOn) {
            EXPECT_EQ(host.posn, 0);
            EXPECT_EQ(saves(), savedAll("/m/song1.mp3"));
            lineHoldEnds();
            EXPECT_EQ(host.info, "Title > One");
            // The deck player asks again: the row after the one passed over.
            theQueueGoesOnWithSong3(c.autoMix);
        } else {
            ASSERT_EQ(decks.of("(Load|Play)Song"), QStringList({"LoadSong(0,/m/song3.mp3)", "PlaySong(0)"}));
            decks.playingPath[0] = "/m/song3.mp3";
            emit decks.SongPlaying(0);
            theRowAfterPlays(c.autoMix);
        }
        player->btnStopPlay_Click();
        decks.calls.clear();
    }
}

TEST_F(FailedMix, APausedSongWhoseMixDidNotOpenResumesWhereItPausedAndTheQueueGoesOnAfterTheRow)
{
    // song1 is paused on deck 0 while its mix into song2 waits for song2 to
    // open; song2 then fails (at once, or given up at the open's limit). song1
    // stays the playing song: Play (or Pause) resumes it, and the queue goes on
    // with song3 once song1 reaches its fade point again. The mix by the button
    // (Auto Mix off or on) or Auto Mix's own at the fade point; song1 before or
    // past its fade point; paused after the mix or already before it. Resumed
    // before the failure, song1 plays on as well; Stop before the failure gives
    // the mix up and Play starts the highlighted row.
    enum Mixer { Button, ButtonAutoMixOn, AutoMixAtFadePoint };
    enum End { PlayResumes, PauseResumes, PausedBeforeTheMix, ResumedBeforeTheFailure, StoppedBeforeTheFailure };
    struct Case {
        const char *name;
        Mixer mixer;
        bool pastFadePoint, atOnce;
        End end;
    };
    const Case cases[] = {
        {"button before the fade point, fails at once", Button, false, true, PlayResumes},
        {"button before the fade point, given up", Button, false, false, PlayResumes},
        {"button past the fade point, fails at once", Button, true, true, PlayResumes},
        {"button past the fade point, given up", Button, true, false, PlayResumes},
        {"Auto Mix on, button before the fade point, fails at once", ButtonAutoMixOn, false, true, PlayResumes},
        {"Auto Mix on, button before the fade point, given up", ButtonAutoMixOn, false, false, PlayResumes},
        {"Auto Mix on, button, the fade point passes while it opens, fails at once", ButtonAutoMixOn, true, true,
         PlayResumes},
        {"Auto Mix on, button, the fade point passes while it opens, given up", ButtonAutoMixOn, true, false,
         PlayResumes},
        {"Auto Mix's mix, fails at once", AutoMixAtFadePoint, true, true, PlayResumes},
        {"Auto Mix's mix, given up", AutoMixAtFadePoint, true, false, PlayResumes},
        {"button, Pause resumes", Button, false, true, PauseResumes},
        {"Auto Mix's mix, Pause resumes", AutoMixAtFadePoint, true, false, PauseResumes},
        {"button pressed while paused, fails at once", Button, false, true, PausedBeforeTheMix},
        {"Auto Mix on, button pressed while paused, given up", ButtonAutoMixOn, false, false, PausedBeforeTheMix},
        {"button, resumed before the failure", Button, false, false, ResumedBeforeTheFailure},
        {"Auto Mix's mix, resumed before the failure", AutoMixAtFadePoint, true, false, ResumedBeforeTheFailure},
        {"button, stopped before the failure", Button, false, false, StoppedBeforeTheFailure},
        {"Auto Mix's mix, stopped before the failure", AutoMixAtFadePoint, true, true, StoppedBeforeTheFailure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool autoMix = c.mixer != Button;
        const QString why = song1Plays(autoMix, c.atOnce);
        auto pause = [&] {
            decks.calls.clear();
            player->btnPause_Click();
            EXPECT_EQ(decks.calls, QStringList({"PauseSong(0)"}));
            EXPECT_EQ(player->flgPaused, 1);
        };
        if (c.end == PausedBeforeTheMix)
            pause();
        decks.calls.clear();
        if (c.mixer == Button && c.pastFadePoint) {
            emit decks.FadePointReached(0, 1);
            EXPECT_EQ(decks.of("QueueSong"), QStringList({"QueueSong(0,/m/song2.mp3,0,0)"}));
        }
        if (c.mixer == AutoMixAtFadePoint)
            emit decks.FadePointReached(0, 1);
        else
            player->btnFade_MouseUp();
        ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
        if (c.mixer == ButtonAutoMixOn && c.pastFadePoint) {
            decks.calls.clear();
            emit decks.FadePointReached(0, 1);
            EXPECT_TRUE(songCalls().isEmpty()) << decks.calls.join(' ').toStdString();
        }
        if (c.end != PausedBeforeTheMix)
            pause();
        EXPECT_EQ(host.posn, 1) << "the row the mix waits for";

        if (c.end == StoppedBeforeTheFailure) {
            // The open is given up with the stop: no failure comes.
            player->btnStopPlay_Click();
            emit decks.SongStopped(0);
            EXPECT_EQ(player->flgPaused, 0);
            EXPECT_EQ(G.flgPlaying, 0);
            decks.calls.clear();
            player->btnPlay_Click();
            EXPECT_EQ(decks.of("(Load|Play|Resume)Song"),
                      QStringList({"LoadSong(0,/m/song2.mp3)", "PlaySong(0)"}));
            player->btnStopPlay_Click();
            continue;
        }
        if (c.end == ResumedBeforeTheFailure) {
            decks.calls.clear();
            player->btnPlay_Click();
            EXPECT_EQ(decks.calls, QStringList({"ResumeSong(0)"}));
        }
        decks.calls.clear();
        fail(why);
        EXPECT_EQ(host.info, "Not played > song2.mp3  -  " + why);
        EXPECT_NE(G.flgPlaying, 0) << "song1 is still the song that plays";
        EXPECT_EQ(host.pictures[PlayerHost::Play], 26);
        EXPECT_EQ(host.pictures[PlayerHost::Fade], 63);
        EXPECT_TRUE(host.favourites);
        EXPECT_TRUE(player->tmrDuration->isActive());
        EXPECT_EQ(host.posn, 0);
        EXPECT_EQ(host.selected, 0);
        EXPECT_EQ(saves(), savedAll("/m/song1.mp3"));
        EXPECT_TRUE(decks.of("(Load|Play|Stop|Queue)Song").isEmpty()) << decks.calls.join(' ').toStdString();
        if (c.end != ResumedBeforeTheFailure) {
            EXPECT_EQ(player->flgPaused, 1);
            EXPECT_EQ(host.pictures[PlayerHost::Pause], 52);
            decks.calls.clear();
            if (c.end == PauseResumes)
                player->btnPause_Click();
            else
                player->btnPlay_Click();
            EXPECT_EQ(decks.calls, QStringList({"ResumeSong(0)"}));
            EXPECT_EQ(player->flgPaused, 0);
            EXPECT_EQ(host.pictures[PlayerHost::Pause], 50);
        }
        EXPECT_EQ(decks.deck[0].status, 1);
        lineHoldEnds();
        EXPECT_EQ(host.info, "Title > One");
        theQueueGoesOnWithSong3(autoMix);
        player->btnStopPlay_Click();
    }
}

TEST_F(PlayerTest, AMixAskedForWhilePausedEndsThePauseOnceItsSongLeads)
{
    // The mix button while song1 is paused: once song2 opens, the deck player
    // starts it and stops song1. Pause then pauses song2 at the first press.
    queue(3);
    G.flgContinuous = 1;
    playing(0);
    player->btnPause_Click();
    player->btnFade_MouseUp();
    ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
    decks.deck[0].status = 0;
    decks.deck[1].status = 1;
    emit decks.MixStarted(0);
    emit decks.SongPlaying(1);
    emit decks.ActivePlayerChanged(1);
    emit decks.CrossFadeDone(0);
    EXPECT_EQ(player->flgPaused, 0);
    EXPECT_EQ(host.pictures[PlayerHost::Pause], 50);
    decks.calls.clear();
    player->btnPause_Click();
    EXPECT_EQ(decks.calls, QStringList({"PauseSong(1)"}));
    EXPECT_EQ(player->flgPaused, 1);
}

TEST_F(PlayerTest, PlayWhileAMixWaitsForItsSongGivesTheMixUp)
{
    queue(3);
    G.flgContinuous = 1;
    G.flgAutoFade = 1;
    playing(0);
    emit decks.FadePointReached(0, 1);
    decks.deck[0].status = 0;
    emit decks.SongDone(0);
    G.flgPlaying = 0;
    decks.calls.clear();
    host.selected = 2;
    player->btnPlay_Click();
    EXPECT_EQ(decks.of("(Load|Play|Stop)Song"),
              QStringList({"StopSong(0)", "StopSong(1)", "LoadSong(0,/m/song3.mp3)", "PlaySong(0)"}));
}

TEST_F(PlayerTest, AnUntaggedSongAfterATitledOneShowsOnlyItsOwnFields)
{
    // Continuous play with and without Auto Mix: a titled MP3, then a WAV with
    // no tags. The panel shows the MP3 until its read of the WAV is in.
    for (int autoMix : {0, 1}) {
        SCOPED_TRACE(autoMix);
        host.paths = {"/m/titled.mp3", "/m/plain.wav"};
        host.names = {"titled.mp3", "plain.wav"};
        host.panelShows = "/m/titled.mp3";
        host.panel = {"Titled", "Album", "Band"};
        G.flgContinuous = 1;
        G.flgAutoFade = int16_t(autoMix);
        decks.deck = {};
        playing(0);
        ASSERT_EQ(host.info, "Title > Titled  -  Album > Album  -  Artist > Band");
        host.infos.clear();
        const int deck = autoMix ? 1 : 0;
        emit decks.FadePointReached(0, 1);
        if (!autoMix) {
            // The titled song still plays on to its end.
            host.infos.clear();
            decks.deck[0].status = 0;
            emit decks.SongDone(0);
        }
        decks.deck[size_t(deck)].status = 1;
        emit decks.SongPlaying(deck);
        if (autoMix)
            emit decks.ActivePlayerChanged(1);
        host.panelShows = "/m/plain.wav";
        host.panel = {};
        player->panelShown("/m/plain.wav");
        EXPECT_EQ(host.info, "Title > plain  -  Duration > 03:25");
        EXPECT_TRUE(host.infos.filter(QRegularExpression("Titled|Album|Band")).isEmpty())
            << host.infos.join(" | ").toStdString();
        player->btnStopPlay_Click();
    }
}
