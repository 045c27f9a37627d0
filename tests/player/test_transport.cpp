// The transport: Play, Pause, Stop, the knobs, the time display, the
// now-playing line and the history tick.
#include "PlayerFixture.h"
#include "common/TestDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

TEST_F(PlayerTest, PlayButtonCases)
{
    // Empty queue: nothing at all.
    player->btnPlay_Click();
    EXPECT_TRUE(decks.calls.isEmpty());

    // Rows but none selected: row 0 is chosen, shown and played on deck 0.
    queue(3);
    host.panel = {"One", "Album", "Artist"};
    player->CurrentDeck = 1; // a mix ended on deck 1 earlier
    player->btnPlay_Click();
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(host.lst, 0);
    EXPECT_EQ(host.posn, 0);
    EXPECT_EQ(host.log, QStringList({"selectRow(0)", "UpdateID", "AdjustSpeedPitch(0)"}));
    EXPECT_EQ(decks.calls, QStringList({"LoadSong(0,/m/song1.mp3)", "PlaySong(0)"}));
    EXPECT_EQ(player->CurrentDeck, 0);
    // The panel still shows no row: the line waits for its read of this one.
    EXPECT_EQ(host.info, "");
    host.panelShows = "/m/song1.mp3";
    player->panelShown("/m/song1.mp3");
    EXPECT_EQ(host.info, "Title > One  -  Album > Album  -  Artist > Artist  -  Duration > 03:25");

    // While a song plays, Play stops both decks and starts the selected row.
    emit decks.SongPlaying(0);
    host.selected = 2;
    decks.calls.clear();
    player->btnPlay_Click();
    EXPECT_EQ(decks.calls, QStringList({"StopSong(0)", "StopSong(1)", "LoadSong(0,/m/song3.mp3)", "PlaySong(0)"}));
    EXPECT_EQ(host.posn, 2);
    EXPECT_EQ(G.flgPlaying, 0) << "cleared until the deck reports";

    // Paused: Play only resumes the leading deck.
    emit decks.SongPlaying(0);
    player->CurrentDeck = 1;
    player->btnPause_Click();
    EXPECT_EQ(host.pictures[PlayerHost::Pause], 52);
    decks.calls.clear();
    player->btnPlay_Click();
    EXPECT_EQ(decks.calls, QStringList({"ResumeSong(1)"}));
    EXPECT_EQ(host.pictures[PlayerHost::Pause], 50);
    EXPECT_EQ(player->flgPaused, 0);

    // During a conversion: the message, nothing started.
    G.flgConverting = -1;
    decks.calls.clear();
    player->btnPlay_Click();
    EXPECT_EQ(messages, QStringList({"Play|Not available during conversion"}));
    EXPECT_TRUE(decks.calls.isEmpty());
}

TEST_F(PlayerTest, StopAndPauseActOnTheLeadingDeck)
{
    queue(2);
    playing(0, 1);
    player->btnPause_Click();
    EXPECT_EQ(decks.calls, QStringList({"PauseSong(1)"}));
    player->btnStopPlay_Click();
    EXPECT_EQ(decks.calls.mid(1), QStringList({"StopSong(0)", "StopSong(1)"}));
    EXPECT_EQ(player->flgPaused, 0);
    EXPECT_EQ(player->CurrentDeck, 0);
    EXPECT_EQ(host.pictures[PlayerHost::Pause], 50);
    EXPECT_EQ(host.pictures[PlayerHost::SpeedPitch], 47);
    EXPECT_EQ(host.spectrum, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(G.flgPlaying, -1) << "the deck's stop event clears it";

    // Pause does nothing while nothing plays.
    G.flgPlaying = 0;
    decks.calls.clear();
    player->btnPause_Click();
    EXPECT_TRUE(decks.calls.isEmpty());
}

TEST_F(PlayerTest, PlayReadsTheSongsOwnTagsByType)
{
    struct Case {
        QString path;
        QString reader;       // log entry of the reader used, empty for none
        QString info;
    };
    const Case cases[] = {
        {"/m/a.mp3", "readPlayTags(/m/a.mp3)", "Title > T  -  Album > A  -  Artist > R  -  Duration > 03:25"},
        {"/m/b.M4A", "readPlayTags(/m/b.M4A)", "Title > T  -  Album > A  -  Artist > R  -  Duration > 03:25"},
        {"/m/c.mp4", "readPlayTags(/m/c.mp4)", "Title > T  -  Album > A  -  Artist > R  -  Duration > 03:25"},
        {"/m/d.wma", "readPlayTags(/m/d.wma)", "Title > T  -  Album > A  -  Artist > R  -  Duration > 03:25"},
        // No reader for the type: the file's name, never an earlier song's title.
        {"/m/Some Band - Tune.flac", "", "Title > Some Band - Tune  -  Duration > 03:25"},
        {"/m/noext", "", "Title > noext  -  Duration > 03:25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        host.paths = {c.path};
        host.names = {"x"};
        host.posn = 0;
        host.fileTags[c.path] = {"T", "A", "R"};
        host.play = {"Earlier", "Earlier", "Earlier"};
        host.log.clear();
        decks.calls.clear();
        player->CurrentDeck = 1;
        player->Play();
        EXPECT_EQ(player->CurrentDeck, 0);
        EXPECT_EQ(decks.calls, QStringList({"LoadSong(0," + c.path + ")", "PlaySong(0)"}));
        // The song's own memorised speed and pitch, before it starts.
        QStringList log = {"AdjustSpeedPitch(0)"};
        if (!c.reader.isEmpty())
            log << c.reader;
        EXPECT_EQ(host.log, log);
        EXPECT_EQ(host.info, c.info);
        EXPECT_EQ(host.play.title, c.info.section(" > ", 1, 1).section("  -  ", 0, 0));
    }

    // Tracks just ripped from a CD: the row's name with the panel's album and artist.
    G.flgRipConvert = 1;
    host.paths = {"/t/01 x.wav"};
    host.names = {"Track One"};
    host.panel = {"ignored", "The Album", "The Band"};
    host.log.clear();
    player->Play();
    EXPECT_EQ(host.log, QStringList({"AdjustSpeedPitch(0)"}));
    EXPECT_EQ(host.info, "Title > Track One  -  Album > The Album  -  Artist > The Band  -  Duration > 03:25");
}

TEST_F(PlayerTest, NowPlayingLineLeavesOutEmptyParts)
{
    struct Case {
        const char *title, *album, *artist, *duration, *before, *after;
    };
    const Case cases[] = {
        {"T", "A", "R", "03:25", "old", "Title > T  -  Album > A  -  Artist > R  -  Duration > 03:25"},
        {"T", "", "R", "03:25", "old", "Title > T  -  Artist > R  -  Duration > 03:25"},
        {"T", "", "", "", "old", "Title > T"},
        // 100 minutes and more: the minutes whole.
        {"T", "A", "R", "918:40", "", "Title > T  -  Album > A  -  Artist > R  -  Duration > 918:40"},
        // No title: the caption is not cleared first.
        {"", "A", "", "01:00", "old", "old  -  Album > A  -  Duration > 01:00"},
        {"", "", "", "", "as it was", "as it was"},
        // Nothing to show anew (an untagged song's fade point): the line stays whole.
        {"", "", "", "", "  -  Duration > 00:03", "  -  Duration > 00:03"},
        {"", "", "", "", "Title > T  -  Duration > 00:20", "Title > T  -  Duration > 00:20"},
        // A kept caption never gets a part twice (each mix rebuilds the line).
        {"", "", "", "00:20", "Title > T  -  Duration > 00:20", "Title > T  -  Duration > 00:20"},
        {"", "B", "C", "00:21", "Title > T  -  Album > A  -  Artist > R  -  Duration > 00:20",
         "Title > T  -  Album > B  -  Artist > C  -  Duration > 00:21"},
    };
    for (const Case &c : cases) {
        host.info = c.before;
        player->showNowPlaying(c.title, c.album, c.artist, c.duration);
        EXPECT_EQ(host.info, c.after);
    }
}

TEST_F(PlayerTest, PositionKnobDragPinsAtTheEndsAndSeeksOnRelease)
{
    queue(1);
    playing(0, 1);
    player->tmrDuration->start();
    struct Case {
        int downX, moveX;     // cursor x at mouse-down and at the last move
        int left;             // knob's left edge after the move, twips
        QString seek;
    };
    const Case cases[] = {
        {500, 250, 0, "SeekSong(1,0,unit 4)"},         // far past the left end
        {500, 950, 3000, "SeekSong(1,100,unit 4)"},    // far past the right end
        {480, 480, 1500, "SeekSong(1,50,unit 4)"},
        {500, 401, 15, "SeekSong(1,0,unit 4)"},        // p = 1: half a percent, to the even 0
        {500, 403, 45, "SeekSong(1,2,unit 4)"},        // p = 3: 1.5 %, to the even 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seek.toStdString());
        host.knobs[PlayerHost::PositionKnob] = 1500; // 100 px: the grab is 400 px from the screen edge
        decks.calls.clear();
        host.cursor = {c.downX, 10};
        player->btnSliderPos_MouseDown();
        EXPECT_EQ(player->KnobGrabX, c.downX - 100);
        EXPECT_EQ(host.pictures[PlayerHost::SliderPos], 36);
        host.cursor = {c.moveX, 40};
        player->btnSliderPos_MouseMove();
        EXPECT_FALSE(player->tmrDuration->isActive()) << "the timer keeps off while the knob is dragged";
        EXPECT_EQ(host.knobs[PlayerHost::PositionKnob], c.left);
        player->btnSliderPos_MouseUp();
        EXPECT_EQ(decks.calls, QStringList({c.seek}));
        EXPECT_EQ(decks.unit, 0);
        EXPECT_TRUE(player->tmrDuration->isActive());
        EXPECT_EQ(host.pictures[PlayerHost::SliderPos], 35);
        EXPECT_EQ(player->flgKnobDrag, 0);
    }

    // Nothing plays: the knob does not move and nothing seeks; the release
    // still ends a drag.
    G.flgPlaying = 0;
    decks.calls.clear();
    player->flgKnobDrag = 1;
    player->btnSliderPos_MouseUp();
    EXPECT_EQ(player->flgKnobDrag, 0);
    player->btnSliderPos_MouseDown();
    EXPECT_EQ(player->flgKnobDrag, 0);
    EXPECT_TRUE(decks.calls.isEmpty());
}

TEST_F(PlayerTest, VolumeKnobSetsBothDecksAndKeepsWhatDeckZeroReports)
{
    G.Volume = 50;
    player->SetVolume();
    EXPECT_EQ(host.knobs[PlayerHost::VolumeKnob], 750);
    EXPECT_EQ(decks.calls, QStringList({"SetPlayerVolume(0,50)", "SetPlayerVolume(1,50)"}));

    // Dragged past its left end (also while nothing plays).
    decks.calls.clear();
    host.cursor = {300, 0};
    player->btnVolume_MouseDown();
    EXPECT_EQ(player->KnobGrabX, 250);
    EXPECT_EQ(host.pictures[PlayerHost::Volume], 56);
    host.cursor = {100, 0};
    player->btnVolume_MouseMove();
    EXPECT_EQ(host.knobs[PlayerHost::VolumeKnob], 0);
    EXPECT_EQ(decks.calls, QStringList({"SetPlayerVolume(0,0)", "SetPlayerVolume(1,0)"}));
    EXPECT_EQ(G.Volume, 0);
    host.cursor = {900, 0};
    player->btnVolume_MouseMove();
    EXPECT_EQ(host.knobs[PlayerHost::VolumeKnob], 1500);
    EXPECT_EQ(G.Volume, 100);
    player->btnVolume_MouseUp();
    EXPECT_EQ(host.pictures[PlayerHost::Volume], 55);
    decks.calls.clear();
    player->btnVolume_MouseMove();
    EXPECT_TRUE(decks.calls.isEmpty()) << "a move after the release drags nothing";

    // A stored volume out of range is put in range.
    G.Volume = -5;
    player->SetVolume();
    EXPECT_EQ(host.knobs[PlayerHost::VolumeKnob], 0);
    EXPECT_EQ(decks.calls.last(), "SetPlayerVolume(1,0)");
}

TEST_F(PlayerTest, TimerShowsTimeMovesTheKnobAndEntersTheHistoryOnce)
{
    queue(3);
    playing(1, 1);
    host.selected = 2; // the user looks at another row: the playing one goes into the history
    auto tick = [&](int percent, int minutes, int seconds) {
        decks.deck[1] = {1, "04:10", percent, minutes, seconds, 50};
        host.log.clear();
        player->tmrDuration_Timer();
        return host.log;
    };
    EXPECT_TRUE(tick(10, 0, 25).isEmpty());
    EXPECT_EQ(host.time, "04:10 / 00:25");
    EXPECT_EQ(host.knobs[PlayerHost::PositionKnob], 300);
    EXPECT_EQ(tick(50, 2, 5), QStringList({"Update100(/m/song2.mp3)", "scrollLyrics"}));
    EXPECT_EQ(host.time, "04:10 / 02:05");
    EXPECT_EQ(host.knobs[PlayerHost::PositionKnob], 1500);
    EXPECT_TRUE(tick(70, 3, 0).isEmpty()) << "once a song";
    EXPECT_TRUE(tick(5, 0, 10).isEmpty());
    EXPECT_EQ(tick(60, 2, 30).size(), 2) << "a new song is entered again";

    // A tick that sees a cross-fade under way makes no entry; with auto-scroll
    // on, that song gets none later either.
    tick(0, 0, 0);
    player->flgMixing = 1;
    EXPECT_EQ(tick(55, 2, 0), QStringList({"scrollLyrics"}));
    player->flgMixing = 0;
    EXPECT_TRUE(tick(60, 2, 30).isEmpty());

    // Auto-scroll off: each tick past half-way tries again.
    G.flgAutoScroll = 0;
    tick(0, 0, 0);
    EXPECT_EQ(tick(55, 2, 0), QStringList({"Update100(/m/song2.mp3)"}));
    EXPECT_EQ(tick(56, 2, 1), QStringList({"Update100(/m/song2.mp3)"}));
}

TEST_F(PlayerTest, SelectNowPlayingBringsThePlayingRowBack)
{
    queue(4);
    player->btnSelectNowPlaying_Click();
    EXPECT_TRUE(host.log.isEmpty()) << "nothing plays";
    playing(2);
    host.selected = 0;
    player->btnSelectNowPlaying_Click();
    EXPECT_EQ(host.selected, 2);
    EXPECT_EQ(host.log, QStringList({"selectRow(2)", "UpdateID"}));
}


TEST_F(PlayerTest, TagsOfAnEarlierSongThatComeInLateAreDropped)
{
    // The readers answer off the window's thread, in any order.
    host.paths = {"/m/a.mp3", "/m/b.m4a"};
    host.names = {"a", "b"};
    host.fileTags["/m/a.mp3"] = {"A", "", ""};
    host.fileTags["/m/b.m4a"] = {"B", "", ""};
    host.holdReads = true;
    host.posn = 0;
    player->Play();
    host.posn = 1;
    player->Play();
    ASSERT_EQ(host.heldReads.size(), 2);
    host.heldReads[1]();
    EXPECT_EQ(host.info, "Title > B  -  Duration > 03:25");
    host.heldReads[0]();
    EXPECT_EQ(host.info, "Title > B  -  Duration > 03:25");
    EXPECT_EQ(host.play.title, "B");
}

TEST_F(PlayerTest, ThePanelsReadOfThePlayingSongCompletesTheLine)
{
    // The panel reads its file off the window's thread: when what it shows
    // comes in after the song started, the line takes it then.
    queue(2);
    host.panel = {"Earlier", "", ""};
    host.panelShows = "/m/song1.mp3";
    playing(1);
    EXPECT_EQ(host.info, "") << "the panel shows another row: nothing of it on the line";
    decks.deck[0].duration = "02:10";
    host.panel = {"Second", "Album", "Band"};
    player->panelShown("/m/song1.mp3");
    EXPECT_EQ(host.info, "") << "another row's read changes nothing";
    host.panelShows = "/m/song2.mp3";
    player->panelShown("/m/song2.mp3");
    EXPECT_EQ(host.info, "Title > Second  -  Album > Album  -  Artist > Band  -  Duration > 02:10");
    G.flgPlaying = 0;
    host.panel = {"Other", "", ""};
    player->panelShown("/m/song2.mp3");
    EXPECT_EQ(host.info, "Title > Second  -  Album > Album  -  Artist > Band  -  Duration > 02:10");
}

TEST_F(PlayerTest, TheLengthOnTheLineFollowsTheLeadingDecksWhereTheLineShowsOne)
{
    // A file that does not state its length is counted after it starts: the deck's
    // length changes while the song plays, and each tick brings the line up to date.
    queue(3);
    host.panelShows = "/m/song1.mp3";
    host.panel = {"One", "", "Band"};
    decks.deck[0].duration = "00:00";
    playing(0);
    ASSERT_EQ(host.info, "Title > One  -  Artist > Band  -  Duration > 00:00");
    decks.deck[0].duration = "00:04";
    player->tmrDuration_Timer();
    EXPECT_EQ(host.info, "Title > One  -  Artist > Band  -  Duration > 00:04");
    EXPECT_EQ(host.time, "00:04 / 00:00");

    // A line built without a length (a fade point with no mix) gets none.
    G.flgContinuous = 1;
    emit decks.FadePointReached(0, 1);
    ASSERT_EQ(host.info, "Title > One  -  Artist > Band");
    decks.deck[0].duration = "00:05";
    player->tmrDuration_Timer();
    EXPECT_EQ(host.info, "Title > One  -  Artist > Band");

    // A mix waiting for its song: the line is the new song's, the lead still the old one's.
    G.flgAutoFade = 1;
    emit decks.FadePointReached(0, 1);
    ASSERT_EQ(decks.of("LoadSong"), QStringList({"LoadSong(1,/m/song2.mp3)"}));
    host.info = "Title > Two  -  Duration > 01:00";
    player->tmrDuration_Timer();
    EXPECT_EQ(host.info, "Title > Two  -  Duration > 01:00");
}
