// The length the window shows, its position knob, the last-100 mark and the Auto Mix
// fade point, through the real deck player on SDL's disk driver: every one comes from
// the audio alone, as the ffmpeg command decodes it, whatever tags follow the audio and
// whether or not the file states its length.
#include "PlayerFixture.h"
#include "common/AudioShapes.h"
#include "common/Deadlines.h"
#include "components/deckplayer/DiskDecks.h"
#include "platform/Paths.h"

#include <QCoreApplication>

using namespace disk;

namespace {

QString mmss(double seconds)
{
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Where the window's decks fade (90 tenths): that long before the end, or half-way.
double fadePoint(double seconds) { return std::max(seconds - 9.0, seconds / 2); }

bool tool(const QString &program, const QStringList &args)
{
    int rc = -1;
    runTool(program, args, &rc, 120000);
    return rc == 0;
}

// An APEv2 tag (header, one binary item, footer) holding a cover of `bytes`.
QByteArray apeCover(int bytes)
{
    auto le32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    QByteArray cover = "front.jpg" + QByteArray(1, '\0') + QByteArray("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; cover.size() < bytes; ++i)
        cover += char((i * 7919) & 0xff);
    const QByteArray item = le32(quint32(cover.size())) + le32(2) + "Cover Art (Front)" + QByteArray(1, '\0') + cover;
    auto block = [&](quint32 flags) {
        return "APETAGEX" + le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(flags) + QByteArray(8, '\0');
    };
    return block(0xA0000000) + item + block(0x80000000);
}

bool append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// Silence, then noise: a VBR encoder's bit rate changes on the way, so a length
// guessed from the bit rate of the frames FFmpeg looked at first is far off.
Samples quietThenLoud(double seconds)
{
    const int frames = int(seconds * 44100);
    Samples s = noise(frames, 11);
    std::fill(s.begin(), s.begin() + frames * 2 / 5 * 2, int16_t(0));
    return s;
}

} // namespace

struct Lengths : Decks {
    RecordingHost host;
    std::unique_ptr<Player> ui;

    void SetUp() override
    {
        Decks::SetUp();
        G = ProgramValues();
        G.AppPath = dir.path();
        ui = std::make_unique<Player>(&host, player.get());
        host.panel = {QStringLiteral("Song"), QString(), QString()};
    }
    void TearDown() override
    {
        player->holdCounts(false);
        ui.reset();
        Decks::TearDown();
    }

    // The rows of the queue; the track panel shows the first.
    void rows(const QStringList &paths)
    {
        host.paths = paths;
        host.names.clear();
        for (const QString &p : paths)
            host.names << platform::displayName(p);
        host.selected = 0;
        host.posn = 0;
        host.panelShows = paths.value(0);
    }
    // Play pressed with the sound held where it starts, until the song plays and (unless
    // counts are held) any count of its length is in.
    bool playHeld(bool counted = true)
    {
        player->holdOutput(0);
        ui->btnPlay_Click();
        return platform::waitUntil([&] {
            return G.flgPlaying != 0 && player->PlayerStatus(0) == DeckPlayer::StatusPlaying
                   && !(counted && player->isCounting(0));
        }, kHangMs, 1);
    }
    // The sound goes on by `blocks` of the device and stands again; what the player
    // reported meanwhile has reached the window.
    bool step(int blocks = 1)
    {
        player->holdOutput(blocks);
        const bool held = platform::waitUntil([&] { return player->outputHeld(); }, kHangMs, 1);
        QCoreApplication::processEvents();
        return held;
    }
    bool stop()
    {
        ui->btnStopPlay_Click();
        player->holdOutput(-1);
        return platform::waitUntil([] { return G.flgPlaying == 0; }, kHangMs, 1);
    }

    // As reported: a 5 s MP3 (an Info frame, whose count FFmpeg drops against a file
    // far larger) with a 3 MB APE cover and ID3v1; a 20 s WAV written to a pipe (its
    // sizes never filled in) with Lyrics3, a 3 MB APE cover and ID3v1. Each with the
    // seconds of its audio.
    QList<std::pair<QString, double>> reported()
    {
        const QString mp3 = dir.file("cover.mp3"), piped = dir.file("piped.wav");
        if (!tool("lame", {"--quiet", "-b", "128", wav("five.wav", tone(440, 5, 0.3)), mp3})
            || !tool("bash", {"-c", "ffmpeg -v error -i \"$1\" -f wav - | cat > \"$2\"", "ffmpeg",
                              wav("twenty.wav", tone(660, 20, 0.3)), piped}))
            return {};
        const QList<std::pair<QString, double>> files = {{mp3, shapes::ffmpegSeconds(mp3)},
                                                         {piped, shapes::ffmpegSeconds(piped)}};
        if (!append(mp3, apeCover(3 << 20)) || !shapes::appendTags(mp3, {"v1"}) || !shapes::appendTags(piped, {"lyrics3"})
            || !append(piped, apeCover(3 << 20)) || !shapes::appendTags(piped, {"v1"}))
            return {};
        return files;
    }

    // What the window shows of the song playing on deck 0, whose audio lasts `seconds`:
    // the line's length and the time's, the deck's length and fade point; a drag of
    // the position knob to two thirds of its bar lands two thirds into the audio, and
    // the history takes the song there, not before.
    void showsLengthOf(double seconds, const QString &title)
    {
        host.log.clear();
        ui->tmrDuration_Timer();
        EXPECT_NEAR(player->lengthMs(0) / 1000, seconds, 0.1);
        EXPECT_EQ(host.info, "Title > " + title + "  -  Duration > " + mmss(seconds));
        EXPECT_TRUE(host.time.startsWith(mmss(seconds) + " / ")) << host.time.toStdString();
        EXPECT_NEAR(player->fadePointMs(0) / 1000, fadePoint(seconds), 0.1);
        EXPECT_TRUE(host.logOf("Update100").isEmpty());
        host.cursor = {0, 0};
        ui->btnSliderPos_MouseDown();
        host.cursor = {133, 0};
        ui->btnSliderPos_MouseMove();
        ui->btnSliderPos_MouseUp();
        EXPECT_NEAR(player->positionMs(0) / 1000, seconds * 0.66, 0.1);
        ui->tmrDuration_Timer();
        EXPECT_NEAR(host.knobs[PlayerHost::PositionKnob], 66 * 30, 30);
        EXPECT_EQ(host.logOf("Update100"), QStringList{"Update100(" + host.paths.value(0) + ")"});
    }
};

TEST_F(Lengths, EverySourceShowsTheLengthOfItsAudioWhateverFollowsIt)
{
    const QString input = wav("input.wav", quietThenLoud(4.0));
    QList<shapes::Source> sources = shapes::sources();
    // An MP3 without a Xing frame whose bit rate changes (FFmpeg guesses its length
    // from the first frames').
    sources.append({"vbr-noxing.mp3", false, false, false, false, false, false, [](const QString &wav, const QString &to) {
                        return tool("lame", {"--quiet", "-t", "-V", "2", wav, to});
                    }});
    const QList<shapes::Shape> tagged = {shapes::Shape::Whole, shapes::Shape::TagInAudio, shapes::Shape::Id3v1,
                                         shapes::Shape::Lyrics3Id3v1, shapes::Shape::ApeCoverId3v1,
                                         shapes::Shape::Id3v2Footer};
    for (const shapes::Source &src : sources) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(input, whole)) << src.name.toStdString();
        const double seconds = shapes::ffmpegSeconds(whole);
        for (shapes::Shape shape : tagged) {
            SCOPED_TRACE((src.name + " " + shapes::name(shape)).toStdString());
            const QString path = dir.file(QStringLiteral("%1-%2").arg(int(shape)).arg(src.name));
            shapes::Made made;
            if (!shapes::make(src, shape, whole, path, made)) {
                EXPECT_TRUE(shape == shapes::Shape::TagInAudio && src.checksummed);
                continue;
            }
            // FLAC whose audio spells a tag is made from noise of its own.
            const double want = src.name.endsWith(".flac") && shape == shapes::Shape::TagInAudio
                                    ? shapes::ffmpegSeconds(path) : seconds;
            rows({path});
            ASSERT_TRUE(playHeld());
            showsLengthOf(want, "Song");
            ASSERT_TRUE(stop());
        }
    }

    const auto files = reported();
    ASSERT_EQ(files.size(), 2);
    const char *shown[] = {"00:05", "00:20"};
    for (int i = 0; i < 2; ++i) {
        const auto &[path, seconds] = files[i];
        SCOPED_TRACE(platform::displayName(path).toStdString());
        EXPECT_EQ(mmss(seconds), shown[i]);
        rows({path});
        ASSERT_TRUE(playHeld());
        showsLengthOf(seconds, "Song");
        ASSERT_TRUE(stop());
    }
}

// Auto Mix on, two rows: the song reports its fade point where its audio puts it (9 s
// before its end, or half-way through a song shorter than 18 s), and the window mixes
// the next row in right there, while the song still has that long to play.
TEST_F(Lengths, AutoMixFadesWhereTheAudioPutsTheFadePointNotTheTags)
{
    const auto files = reported();
    ASSERT_EQ(files.size(), 2);
    const QString next = wav("next.wav", tone(1000, 1, 0.3));

    double reachedAt = -1, mixAt = -1;
    log.onEvent = [&](const QString &e) {
        if (e == "FadePointReached(1)" && reachedAt < 0)
            reachedAt = player->positionMs(0) / 1000;
        if (e == "MixStarted")
            mixAt = player->positionMs(0) / 1000;
    };
    for (const auto &[path, seconds] : files) {
        SCOPED_TRACE(platform::displayName(path).toStdString());
        G.flgContinuous = 1;
        G.flgAutoFade = 1;
        reachedAt = mixAt = -1;
        log.events.clear();
        rows({path, next});
        ASSERT_TRUE(playHeld());
        // Block by block, in long strides while the fade point is still far: the
        // position where the player reports it is known to a block.
        const int64_t before = player->framesOut();
        ASSERT_TRUE(step());
        const double block = double(std::max<int64_t>(1, player->framesOut() - before)) / 44100;
        const double want = fadePoint(seconds);
        while (reachedAt < 0 && log.count("SongDone(0)") == 0)
            ASSERT_TRUE(step(std::max(1, int((want - 0.3 - player->positionMs(0) / 1000) / block))));
        ASSERT_GE(reachedAt, 0) << "the song ended first";
        EXPECT_NEAR(reachedAt, want, 0.1);
        // The mix begins there, however long the next row takes to open.
        ASSERT_TRUE(waitFor("MixStarted", kHangMs));
        EXPECT_NEAR(mixAt, want, 0.1);
        EXPECT_EQ(host.posn, 1);
        ASSERT_TRUE(stop());
    }
}

// A file that does not state its length plays before its count is in (a slow disk):
// the window shows what the deck has meanwhile, and takes the count up once it comes,
// on the line, the time, the knob and the fade point alike. The same for a row the
// deck went on to by itself (Continuous Play without Auto Mix), counted while it was
// queued or once it played.
TEST_F(Lengths, ALengthCountedAfterTheSongStartedReachesEverythingTheWindowShows)
{
    const QString input = wav("input.wav", quietThenLoud(4.0));
    const QString flac = dir.file("pipe.flac");
    QList<shapes::Source> all = shapes::sources();
    const auto pipeFlac = std::find_if(all.begin(), all.end(), [](const shapes::Source &s) { return s.name == "pipe.flac"; });
    ASSERT_NE(pipeFlac, all.end());
    ASSERT_TRUE(pipeFlac->make(input, flac));
    const double seconds = shapes::ffmpegSeconds(flac);
    ASSERT_TRUE(shapes::appendTags(flac, {"bigape", "v1"}));

    player->holdCounts(true);
    rows({flac});
    ASSERT_TRUE(playHeld(false));
    EXPECT_TRUE(player->isCounting(0));
    ui->tmrDuration_Timer();
    // FFmpeg guesses nothing for FLAC that states no length.
    EXPECT_EQ(host.info, "Title > Song  -  Duration > 00:00");
    EXPECT_EQ(player->fadePointMs(0), -1);
    player->holdCounts(false);
    ASSERT_TRUE(platform::waitUntil([&] { return !player->isCounting(0); }, kHangMs, 1));
    showsLengthOf(seconds, "Song");
    ASSERT_TRUE(stop());

    const QString first = wav("first.wav", tone(440, 1, 0.3));
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "counted once it plays" : "counted while queued");
        G.flgContinuous = 1;
        G.flgAutoFade = 0;
        log.events.clear();
        rows({first, flac});
        player->holdCounts(true);
        ASSERT_TRUE(playHeld());
        // At the first row's fade point the window queues the next; its count waits
        // once the queued song is open.
        while (log.count("FadePointReached(1)") == 0)
            ASSERT_TRUE(step());
        ASSERT_TRUE(platform::waitUntil([&] { return player->isCounting(0); }, kHangMs, 1));
        if (!late) {
            player->holdCounts(false);
            ASSERT_TRUE(platform::waitUntil([&] { return !player->isCounting(0); }, kHangMs, 1));
        }
        // The deck goes on to it by itself.
        while (player->SongPath(0) != flac) {
            ASSERT_EQ(log.count("SongDone(0)"), 0) << "not queued in time";
            ASSERT_TRUE(step());
        }
        if (late) {
            EXPECT_EQ(player->lengthMs(0), 0);
            player->holdCounts(false);
            ASSERT_TRUE(platform::waitUntil([&] { return !player->isCounting(0); }, kHangMs, 1));
        }
        ASSERT_TRUE(platform::waitUntil([&] { return host.posn == 1 && !host.info.isEmpty(); }, kHangMs, 1));
        host.log.clear();
        ui->tmrDuration_Timer();
        EXPECT_NEAR(player->lengthMs(0) / 1000, seconds, 0.1);
        EXPECT_EQ(host.info, "Title > pipe  -  Duration > " + mmss(seconds));
        EXPECT_TRUE(host.time.startsWith(mmss(seconds) + " / ")) << host.time.toStdString();
        EXPECT_NEAR(player->fadePointMs(0) / 1000, fadePoint(seconds), 0.1);
        ASSERT_TRUE(stop());
    }
}
