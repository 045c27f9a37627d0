// Speed and pitch: the memorised songs, SpeedPitch.rn and the window's knobs,
// against a scripted deck player.
#include "PlayerFixture.h"

#include "player/SpeedPitch.h"
#include "player/frmSpeedPitch.h"
#include "widgets/DragImage.h"
#include "widgets/PictureButton.h"

#include <QTest>

// Drives the speed and pitch code without sound: host, the cursor and the two decks are scripted,
// and the tests compare the logged deck calls, the labels, the knob positions and the bytes of
// SpeedPitch.rn. Songs are looked up in three parallel lists in G, matched by index, which hold
// the speed and pitch as text. AdjustSpeedPitch takes values from those lists to a deck, the knobs
// set the leading deck directly, and Memorise brings what the window shows back into the lists.
// SaveSpeedPitch and LoadSpeedPitch move the lists to and from the file, so a test that replaces G
// must set AppPath again before either.
struct SpeedPitchTest : PlayerTest {
    SpeedPitch *sp() { return player->speedPitch; }
    frmSpeedPitch *window() { return sp()->window(); }
    void memorised(std::initializer_list<std::array<QString, 3>> entries)
    {
        // The lists start with a blank entry at index 0, so the first song added lands at index 1
        // and SpeedPitchCount is one less than the list length. All three lists must grow
        // together, or a path would be paired with another song's values.
        for (const auto &e : entries) {
            G.SpeedPitchFiles << e[0];
            G.SpeedPitchSpeeds << e[1];
            G.SpeedPitchPitches << e[2];
            ++G.SpeedPitchCount;
        }
    }
    // Drags a knob to p pixels from the left of its bar.
    void dragTo(DragImage *knob, int p)
    {
        // Pressing at 400 plus the knob's own x makes the grab offset 400 wherever the knob
        // stands. Moving the cursor to 400 + p then puts the knob's left edge at p, before any
        // clamping.
        host.cursor = QPoint(400 + knob->x(), 10);
        knob == window()->btnSpeed ? window()->btnSpeed_MouseDown() : window()->btnBposn_MouseDown();
        host.cursor.setX(400 + p);
        knob == window()->btnSpeed ? window()->btnSpeed_MouseMove() : window()->btnBposn_MouseMove();
        window()->knob_MouseUp();
    }
};

TEST_F(SpeedPitchTest, ALoadedSongGetsItsMemorisedSpeedAndPitch)
{
    queue(1);
    memorised({{"/m/slow.mp3", "-5.0", "0"}, {"/m/fast.mp3", "3.4", "0"}, {"/m/high.mp3", "0", "2"},
               {"/m/bad.mp3", "quick", ""}, {"/m/comma.mp3", "12,4", "-3"}, {"/m/far.mp3", "99", "50"}});
    // A song without an entry gets 0 and 0, and so does text that is no number. A comma is read as
    // the decimal point, so "12,4" gives 12.4. The path must match in case, and values out of
    // range (99 and 50) become 0 instead of being clamped. Picture 49 needs a speed or a pitch
    // above 0: 12.4 with -3 shows it, -5 with 0 does not.
    const struct {
        QString path;
        float tempo;
        int pitch, picture;
    } cases[] = {
        {"/m/never.mp3", 0, 0, 47}, {"/m/slow.mp3", -5, 0, 47},  {"/m/fast.mp3", 3.4f, 0, 49},
        {"/m/high.mp3", 0, 2, 49},  {"/m/bad.mp3", 0, 0, 47},    {"/m/comma.mp3", 12.4f, -3, 49},
        {"/m/SLOW.mp3", 0, 0, 47},  {"/m/far.mp3", 0, 0, 47},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // AdjustSpeedPitch looks up the path of the row at host.posn, so changing that row's path
        // is enough to present another song.
        host.paths[0] = c.path;
        decks.calls.clear();
        sp()->AdjustSpeedPitch(1);
        // Both setters are called even when both values are 0; otherwise the deck would keep the
        // speed and pitch of the song before.
        EXPECT_EQ(decks.calls, QStringList({QString("SetTempo(1,%1)").arg(c.tempo), QString("SetPitch(1,%1)").arg(c.pitch)}));
        EXPECT_EQ(host.pictures[PlayerHost::SpeedPitch], c.picture);
    }
}

TEST_F(SpeedPitchTest, TheKnobsSetTheLeadingDeck)
{
    queue(1);
    playing(0, 1);
    window()->show();
    // The bar is 200 pixels long and covers -20 to 20, so the tempo is p / 5 - 20: 50 gives -10
    // and 1 gives -19.8. Drags past an end are clamped first, so 260 counts as 200.
    const struct {
        int p;
        float tempo;
        const char *text;
    } speeds[] = {{0, -20, "-20.0"}, {200, 20, "20.0"}, {100, 0, "0.0"}, {50, -10, "-10.0"}, {1, -19.8f, "-19.8"},
                  {260, 20, "20.0"}, {-30, -20, "-20.0"}};
    for (const auto &s : speeds) {
        SCOPED_TRACE(s.p);
        decks.calls.clear();
        dragTo(window()->btnSpeed, s.p);
        EXPECT_EQ(decks.calls, QStringList({QString("SetTempo(1,%1)").arg(s.tempo)}));
        EXPECT_EQ(window()->lblSPeed->text(), s.text);
        // Positions are in twips, 15 to the pixel: p = 50 gives 750, and p = 260 is held at 200
        // and gives 3000.
        EXPECT_EQ(window()->speedLeft(), std::clamp(s.p, 0, 200) * 15);
    }
    // Pitch uses the same scale but drops the fraction towards zero: 1 gives -19.8 and so -19, 94
    // gives -1.2 and so -1, 99 gives -0.2 and so 0. The left end is a case of its own, with pitch
    // 0 expected at p = 0.
    const struct {
        int p, pitch;
    } pitches[] = {{0, 0}, {1, -19}, {100, 0}, {99, 0}, {94, -1}, {150, 10}, {200, 20}};
    for (const auto &s : pitches) {
        SCOPED_TRACE(s.p);
        decks.calls.clear();
        dragTo(window()->btnBposn, s.p);
        EXPECT_EQ(decks.calls, QStringList({QString("SetPitch(1,%1)").arg(s.pitch)}));
        EXPECT_EQ(window()->lblPitch->text(), QString::number(s.pitch));
    }
    // A move with no knob held does nothing.
    decks.calls.clear();
    window()->btnSpeed_MouseMove();
    EXPECT_TRUE(decks.calls.isEmpty());
}

TEST_F(SpeedPitchTest, OpeningTheWindowShowsTheDeckAsItIs)
{
    // The inverse of the drag: left is (value + 20) * 75 twips, so -3.4 gives 16.6 * 75 = 1245.
    // Only the knob is clamped to its bar; the label keeps the deck's real value, as with -40 and
    // 90.
    const struct {
        float tempo;
        int pitch;
        int speedLeft, pitchLeft;
        const char *speedText;
    } cases[] = {{0, 0, 1500, 1500, "0.0"}, {-20, -19, 0, 75, "-20.0"}, {10, 5, 2250, 1875, "10.0"},
                 {-3.4f, 20, 1245, 3000, "-3.4"}, {-40, -30, 0, 0, "-40.0"}, {90, 0, 3000, 1500, "90.0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tempo);
        decks.tempo[0] = c.tempo;
        decks.pitch[0] = c.pitch;
        window()->Form_Activate();
        EXPECT_EQ(window()->lblSPeed->text(), c.speedText);
        EXPECT_EQ(window()->lblPitch->text(), QString::number(c.pitch));
        EXPECT_EQ(window()->speedLeft(), c.speedLeft);
        EXPECT_EQ(window()->pitchLeft(), c.pitchLeft);
    }
}

TEST_F(SpeedPitchTest, MemorisingTwiceKeepsOneEntryWithTheNewerValues)
{
    queue(2);
    playing(1);
    window()->show();
    // 75 / 5 - 20 = -5.
    dragTo(window()->btnSpeed, 75);   // -5.0
    window()->cmdMemorise_Click();
    EXPECT_EQ(G.SpeedPitchCount, 1);
    EXPECT_EQ(G.SpeedPitchFiles.value(1), "/m/song2.mp3");
    EXPECT_EQ(G.SpeedPitchSpeeds.value(1), "-5.0");
    EXPECT_EQ(G.SpeedPitchPitches.value(1), "0");
    // Slower, pitch 0: nothing above 0, so the plain picture.
    EXPECT_EQ(host.pictures[PlayerHost::SpeedPitch], 47);
    EXPECT_TRUE(window()->lblMem->isVisible());
    EXPECT_TRUE(window()->tmrMem.isActive());
    // The tick is called directly, so the test need not wait; it must both hide the notice and
    // stop its own timer.
    window()->tmrMem_Timer();
    EXPECT_FALSE(window()->lblMem->isVisible());
    EXPECT_FALSE(window()->tmrMem.isActive());

    dragTo(window()->btnBposn, 125);  // +5
    window()->cmdMemorise_Click();
    EXPECT_EQ(G.SpeedPitchCount, 1);
    EXPECT_EQ(G.SpeedPitchSpeeds.value(1), "-5.0");
    EXPECT_EQ(G.SpeedPitchPitches.value(1), "5");
    EXPECT_EQ(host.pictures[PlayerHost::SpeedPitch], 49);

    // Another song: a second entry; and the first one plays at its values.
    host.posn = 0;
    // The row and the path open on the deck are moved to the first song together, so that both
    // name the same playing song when Memorise files its entry.
    decks.playingPath[0] = host.paths[0];
    window()->cmdMemorise_Click();
    EXPECT_EQ(G.SpeedPitchCount, 2);
    host.posn = 1;
    decks.calls.clear();
    sp()->AdjustSpeedPitch(0);
    EXPECT_EQ(decks.calls, QStringList({"SetTempo(0,-5)", "SetPitch(0,5)"}));
}

TEST_F(SpeedPitchTest, ResetAllAsksAndAlwaysCentresTheKnobs)
{
    queue(1);
    playing(0);
    memorised({{"/m/song1.mp3", "2.0", "1"}});
    sp()->SaveSpeedPitch();
    ASSERT_TRUE(QFile::exists(app.file("SpeedPitch.rn")));
    window()->show();
    // No has to come first: it must leave the file and the entry in place, and Yes then removes
    // them.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        boxAnswer = answer;
        // Both knobs are moved well off centre in each round (speed 16, pitch -16), so the checks
        // below can only pass if the reset itself centres them.
        dragTo(window()->btnSpeed, 180);
        dragTo(window()->btnBposn, 20);
        decks.calls.clear();
        window()->cmdReset_Click();
        EXPECT_EQ(boxes.last(), "Reset|Reset Speed and Pitch for all songs?");
        EXPECT_EQ(decks.calls, QStringList({"SetTempo(0,0)", "SetPitch(0,0)"}));
        EXPECT_EQ(window()->speedLeft(), 1500);
        EXPECT_EQ(window()->pitchLeft(), 1500);
        EXPECT_EQ(window()->lblSPeed->text(), "0");
        EXPECT_EQ(window()->lblPitch->text(), "0");
        EXPECT_EQ(QFile::exists(app.file("SpeedPitch.rn")), answer == QMessageBox::No);
        EXPECT_EQ(G.SpeedPitchCount, answer == QMessageBox::No ? 1 : 0);
    }
    // Nothing memorised: shutdown writes no file.
    sp()->SaveSpeedPitch();
    EXPECT_FALSE(QFile::exists(app.file("SpeedPitch.rn")));
}

TEST_F(SpeedPitchTest, TheFileKeepsThreeLinesASongAndReadsAShortLastGroup)
{
    memorised({{"/m/Über ß.mp3", "-3.4", "0"}, {"/m/b.mp3", "12.0", "-7"}});
    sp()->SaveSpeedPitch();
    // Each song is path, speed and pitch on a line of its own, in UTF-8 with CR LF after every
    // line, the last included. The blank entry at index 0 is not written.
    EXPECT_EQ(readFile("SpeedPitch.rn"), QString("/m/Über ß.mp3\r\n-3.4\r\n0\r\n/m/b.mp3\r\n12.0\r\n-7\r\n").toUtf8());
    G = ProgramValues();
    G.AppPath = app.path();
    sp()->LoadSpeedPitch();
    EXPECT_EQ(G.SpeedPitchCount, 2);
    EXPECT_EQ(G.SpeedPitchFiles, QStringList({"", "/m/Über ß.mp3", "/m/b.mp3"}));
    EXPECT_EQ(G.SpeedPitchSpeeds, QStringList({"", "-3.4", "12.0"}));
    EXPECT_EQ(G.SpeedPitchPitches, QStringList({"", "0", "-7"}));

    // Plain LF endings are accepted too. Missing lines of the last group become empty text, which
    // keeps the lists equally long. Bytes that are not valid UTF-8 are read as Latin-1, and the
    // file with control bytes loads nothing. That row gives its length, 13, because a QByteArray
    // built from a plain literal would end at the zero byte.
    const struct {
        const char *name;
        QByteArray file;
        QStringList files, speeds, pitches;
    } cases[] = {
        {"short last group", "/a.mp3\n1.0\n2\n/b.mp3\n", {"", "/a.mp3", "/b.mp3"}, {"", "1.0", ""}, {"", "2", ""}},
        {"one line", "/a.mp3", {"", "/a.mp3"}, {"", ""}, {"", ""}},
        {"Latin-1", "/m/caf\xe9.mp3\r\n1.0\r\n0\r\n", {"", "/m/café.mp3"}, {"", "1.0"}, {"", "0"}},
        {"binary", QByteArray("/a.mp3\n\0\x01\x02\n3\n", 13), {""}, {""}, {""}},
        {"empty", "", {""}, {""}, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        G = ProgramValues();
        G.AppPath = app.path();
        writeFile("SpeedPitch.rn", c.file);
        sp()->LoadSpeedPitch();
        EXPECT_EQ(G.SpeedPitchCount, c.files.size() - 1);
        EXPECT_EQ(G.SpeedPitchFiles, c.files);
        EXPECT_EQ(G.SpeedPitchSpeeds, c.speeds);
        EXPECT_EQ(G.SpeedPitchPitches, c.pitches);
    }
}

TEST_F(SpeedPitchTest, TheButtonOpensTheWindowOnlyWhileASongPlays)
{
    queue(1);
    sp()->cmdSpeedPitch_Click();
    EXPECT_EQ(messages, QStringList({"Speed / Pitch|Song must be playing to adjust Speed or Pitch"}));
    playing(0);
    G.flgPlaying = -1;
    decks.tempo[0] = 6;
    QString shown;
    // The handler stands in for the modal loop. It has to read the title and label while the
    // window is open, then click Done, so that cmdSpeedPitch_Click can return and the checks can
    // follow.
    platform::setModalHandler([&](QDialog *d) {
        shown = d->windowTitle() + "|" + window()->lblSPeed->text();
        QTest::mouseClick(window()->cmdDone, Qt::LeftButton);
        return d->result();
    });
    sp()->cmdSpeedPitch_Click();
    EXPECT_EQ(shown, "Speed / Pitch|6.0");
    EXPECT_FALSE(window()->isVisible());
}

// Memorise keeps what the song that plays now plays at: the window, left open while
// another song takes the lead, shows that song's values at once, whatever brought it
// in, and SpeedPitch.rn gets them under its name. The old song's pitch was changed
// with the knob, which was still held when the lead passed: the hold ends with it.
TEST_F(SpeedPitchTest, TheOpenWindowFollowsTheSongThatPlaysSoMemoriseStoresIt)
{
    // Song starts are passed on to the real AdjustSpeedPitch, so a hand-over really changes the
    // deck's tempo and pitch and the window has new values to show.
    host.adjustSpeedPitch = [this](int deck) { sp()->AdjustSpeedPitch(deck); };
    struct Case {
        const char *what;
        int fromDeck, toDeck;
        std::function<void()> handOver;   // row 1 takes over from row 0
    };
    // With a mix, FadePointReached only prepares the next song; the lead passes at
    // ActivePlayerChanged. The other rows change song through SongDone or Play, in some cases on
    // the same deck, so a change of deck number alone cannot be the signal to refresh.
    const Case cases[] = {
        {"Auto Mix", 0, 1, [this] {
             G.flgContinuous = 1;
             G.flgAutoFade = 1;
             emit decks.FadePointReached(0, 1);
             emit decks.ActivePlayerChanged(1);
         }},
        {"the mix button", 1, 0, [this] {
             player->btnFade_MouseUp();
             emit decks.ActivePlayerChanged(0);
         }},
        {"continuous play, the deck going on by itself", 0, 0, [this] {
             G.flgContinuous = 1;
             emit decks.FadePointReached(0, 1);
             decks.playingPath[0] = host.paths[1];
             emit decks.SongDone(0);
         }},
        {"continuous play after a mix", 1, 0, [this] {
             G.flgContinuous = 1;
             decks.deck[1].status = 0;
             emit decks.SongDone(1);
         }},
        {"Play on another row", 1, 0, [this] {
             host.selected = 1;
             player->btnPlay_Click();
         }},
        {"Stop, then Play", 0, 0, [this] {
             player->btnStopPlay_Click();
             host.selected = 1;
             player->btnPlay_Click();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so globals, file and decks are all put back. The entry is
        // added after G is replaced, since the lists live in G.
        G = ProgramValues();
        G.AppPath = app.path();
        QFile::remove(app.file("SpeedPitch.rn"));
        memorised({{"/m/song2.mp3", "-4.0", "2"}});
        queue(3);
        for (size_t d : {0, 1}) {
            decks.deck[d] = {};
            decks.playingPath[d].clear();
            decks.tempo[d] = 0;
            decks.pitch[d] = 0;
        }
        // The old song runs at 6 and is dragged to pitch 10, unlike the memorised -4.0 and 2 of
        // the next one, so any value left over from it would show.
        decks.tempo[size_t(c.fromDeck)] = 6;
        playing(0, c.fromDeck);
        window()->show();
        dragTo(window()->btnBposn, 150);   // the old song at pitch 10
        ASSERT_EQ(window()->lblPitch->text(), "10");
        host.cursor = QPoint(400 + window()->btnBposn->x(), 10);
        window()->btnBposn_MouseDown();

        c.handOver();
        decks.playingPath[size_t(c.toDeck)] = host.paths[1];   // open on its deck
        ASSERT_EQ(player->CurrentDeck, c.toDeck);
        EXPECT_EQ(player->playingFile(), "/m/song2.mp3");
        EXPECT_EQ(window()->lblSPeed->text(), "-4.0");
        EXPECT_EQ(window()->lblPitch->text(), "2");
        EXPECT_EQ(window()->speedLeft(), 16 * 75);
        EXPECT_EQ(window()->pitchLeft(), 22 * 75);
        decks.calls.clear();
        // Were the knob still held, 40 pixels would shift the pitch by 8 steps and log a SetPitch
        // on the new song.
        host.cursor.setX(host.cursor.x() + 40);
        window()->btnBposn_MouseMove();
        EXPECT_TRUE(decks.calls.isEmpty()) << decks.calls.join(' ').toStdString();

        window()->cmdMemorise_Click();
        sp()->SaveSpeedPitch();
        // One group only: memorising replaced the song's entry, and neither 6 nor 10 from the old
        // song got in.
        EXPECT_EQ(readFile("SpeedPitch.rn"), "/m/song2.mp3\r\n-4.0\r\n2\r\n");
        window()->hide();
    }
}
