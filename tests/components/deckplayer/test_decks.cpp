// The decks on SDL's disk driver: what comes out, sample by sample.
#include "DiskDecks.h"
#include "common/AudioShapes.h"
#include "deckplayer/Deck.h"

#include <QDir>

using namespace disk;

TEST_F(Decks, WavAtNeutralSettingsComesOutSampleForSample)
{
    const Samples song = noise(44100, 7);
    player->LoadSong(0, wav("song.wav", song));
    ASSERT_TRUE(opened(0));
    EXPECT_EQ(player->DurationText(0), "00:01");
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongDone(0)"));
    EXPECT_EQ(log.events, QStringList({"SongPlaying(0)", "FadePointReached(1)", "SongDone(0)"}));
    EXPECT_EQ(player->PlayerStatus(0), 0);

    const Floats out = heard();
    const size_t at = firstSound(out);
    const Floats want = toFloats(song);
    EXPECT_EQ(matchFrom(out, at, want), want.size() / 2);
    EXPECT_EQ(firstSound(out, at + want.size() / 2), out.size() / 2) << "sound after the song's end";
}

TEST_F(Decks, ContinuousPlayGivesBothSongsInOrderNoneLostOrRepeated)
{
    const Samples a = noise(30000, 1), b = noise(20000, 2);
    const QString pathB = wav("b.wav", b);
    // What the window does at the end of a song: the next one on deck 0.
    log.onEvent = [&](const QString &e) {
        if (e == "SongDone(0)" && log.count("SongDone(0)") == 1) {
            player->LoadSong(0, pathB);
            player->PlaySong(0);
        }
    };
    player->LoadSong(0, wav("a.wav", a));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return log.count("SongDone(0)") == 2; }, 20000, 5));

    const Floats out = heard();
    const size_t atA = firstSound(out);
    ASSERT_EQ(matchFrom(out, atA, toFloats(a)), a.size() / 2);
    const size_t atB = firstSound(out, atA + a.size() / 2);
    EXPECT_EQ(matchFrom(out, atB, toFloats(b)), b.size() / 2);
    EXPECT_EQ(firstSound(out, atB + b.size() / 2), out.size() / 2);
}

namespace {
// How many frames from `at` on are want's from `from` on, each at a gain in
// (0, 1], the same on both channels: the song as it is, or faded.
size_t fadedFrom(const Floats &heard, size_t at, const Floats &want, size_t from)
{
    size_t n = 0;
    while ((at + n) * 2 + 1 < heard.size() && (from + n) * 2 + 1 < want.size()) {
        const float l = heard[(at + n) * 2], r = heard[(at + n) * 2 + 1];
        const float wl = want[(from + n) * 2], wr = want[(from + n) * 2 + 1];
        const float g = l / wl;
        if (!(g > 0 && g <= 1.0f) || std::fabs(r - wr * g) > 1e-5f)
            break;
        ++n;
    }
    return n;
}
} // namespace

TEST_F(Decks, PauseAndResumeLoseNothing)
{
    // A long song, so that however late this thread gets to it the song is
    // still playing; it is stopped once enough has been heard.
    const Samples song = noise(40 * 44100, 3);
    player->LoadSong(0, wav("song.wav", song));
    player->PlaySong(0);
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 300; }, 20000, 1));
    player->PauseSong(0);
    EXPECT_EQ(player->PlayerStatus(0), 2);
    const double heldAt = player->positionMs(0);
    // The pause lasts until the device has taken a few buffers, however late its
    // thread runs on a busy machine.
    const int64_t outAtPause = player->framesOut();
    ASSERT_TRUE(platform::waitUntil([&] { return player->framesOut() >= outAtPause + 2048; }, 20000, 1));
    EXPECT_EQ(player->positionMs(0), heldAt);
    player->ResumeSong(0);
    EXPECT_EQ(player->PlayerStatus(0), 1);
    ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > heldAt + 500; }, 20000, 1));
    player->StopSong(0);
    const size_t played = size_t(player->positionMs(0) * 44.1) - Deck::EdgeFrames - 1;

    const Floats out = heard();
    const Floats want = toFloats(song);
    const size_t at = firstSound(out);
    const size_t paused = matchFrom(out, at, want);
    ASSERT_GT(paused, 0u);
    ASSERT_LT(paused, played) << "no pause was heard";
    // The pause fades the next few milliseconds out (down to a silent frame),
    // each frame the song's own.
    EXPECT_EQ(fadedFrom(out, at + paused, want, paused), size_t(Deck::EdgeFrames - 1));
    // The rest follows the silence of the pause, faded in, without a frame lost
    // or repeated.
    const size_t from = paused + Deck::EdgeFrames;
    const size_t again = firstSound(out, at + from);
    EXPECT_GT(again - (at + from), 1000u) << "no silence between";
    EXPECT_LT(out[again * 2] / want[from * 2], 0.05f) << "not faded in";
    EXPECT_GE(fadedFrom(out, again, want, from), played - from);
    const Floats rest(want.begin() + long(from + Deck::EdgeFrames) * 2, want.begin() + long(played) * 2);
    EXPECT_EQ(matchFrom(out, again + Deck::EdgeFrames, rest), rest.size() / 2) << "not at full level after the fade";
}

// A song whose samples tell their own frame number: left the low 14 bits,
// right the rest (each plus one, so no sample is silent).
namespace {
Samples numbered(int frames)
{
    Samples s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[size_t(i) * 2] = int16_t((i & 0x3fff) + 1);
        s[size_t(i) * 2 + 1] = int16_t((i >> 14) + 1);
    }
    return s;
}
int frameNumber(const Floats &f, size_t frame)
{
    const int lo = int(std::lround(f[frame * 2] * 32768.0f)) - 1;
    const int hi = int(std::lround(f[frame * 2 + 1] * 32768.0f)) - 1;
    return (hi << 14) | lo;
}
} // namespace

TEST_F(Decks, SeekLandsWhereAskedInPercentAndMilliseconds)
{
    // Long enough that the seek comes well before the end however late this
    // thread gets to it; the song is stopped once the landing has been heard.
    const int frames = 40 * 44100;
    const QString plain = wav("marks.wav", numbered(frames));
    ASSERT_TRUE(encode(plain, dir.file("marks.flac"), {"-c:a", "flac"}));
    struct Case {
        const char *file;
        int unit;
        double value;
        int frame;
    };
    const Case cases[] = {{"marks.wav", 4, 50, frames / 2}, {"marks.flac", 4, 50, frames / 2},
                          {"marks.wav", 0, 31000, 31 * 44100}, {"marks.flac", 0, 3000, 3 * 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 unit %2 value %3").arg(c.file).arg(c.unit).arg(c.value).toStdString());
        freshPlayer();
        player->LoadSong(0, dir.file(c.file));
        player->PlaySong(0);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > 200; }, 20000, 1));
        player->setPositionUnit(c.unit);
        player->SeekSong(0, c.value);
        player->setPositionUnit(0);
        ASSERT_TRUE(platform::waitUntil([&] { return player->positionMs(0) > c.frame / 44.1 + 300; }, 20000, 1));
        player->StopSong(0);

        const Floats out = heard();
        const Floats marks = toFloats(numbered(frames));
        size_t i = firstSound(out);
        ASSERT_EQ(frameNumber(out, i), 0);
        i += matchFrom(out, i, marks);
        // The old sound fades out and the new one fades in (alone or over it),
        // at its full level EdgeFrames - 1 frames after it began.
        auto fullFrom = [&](size_t n) {
            const int number = frameNumber(out, n);
            if (out[n * 2] == 0.0f || number <= 0 || number + 1000 > frames)
                return false;
            const Floats next(marks.begin() + number * 2, marks.begin() + (number + 1000) * 2);
            return matchFrom(out, n, next) == 1000;
        };
        size_t exact = i;
        while (exact < out.size() / 2 && !fullFrom(exact))
            ++exact;
        ASSERT_LT(exact, out.size() / 2);
        const int landed = frameNumber(out, exact) - (Deck::EdgeFrames - 1);
        EXPECT_NEAR(landed, c.frame, 220) << "more than 5 ms off";
        EXPECT_EQ(landed, c.frame) << "lossless files land exactly";
        // Where the old sound has faded out: the frames from the landing on at a rising gain.
        for (int j = 0; j + 1 < Deck::EdgeFrames; ++j) {
            const size_t n = exact - size_t(Deck::EdgeFrames - 1) + size_t(j);
            if (n >= i + Deck::EdgeFrames) {
                ASSERT_NEAR(out[n * 2] / marks[size_t(landed + j) * 2], float(j + 1) / Deck::EdgeFrames, 1e-4f)
                    << "at " << j;
            }
        }
        // From there on, every frame in order.
        const Floats rest(marks.begin() + (landed + Deck::EdgeFrames - 1) * 2, marks.end());
        EXPECT_GT(matchFrom(out, exact, rest), size_t(44100 / 4));
    }
}

// A VOX file carries no time of its own (a byte holds two samples): a seek lands where
// asked, in percent and milliseconds, and plays on to the file's end from there.
TEST_F(Decks, AVoxFileSeeksToTheRightPlace)
{
    // Nine seconds written by sox, each with a tone of its own: 300 Hz, 400 Hz .. 1100 Hz.
    Samples steps;
    for (int k = 0; k < 9; ++k) {
        const Samples s = tone(300 + 100 * k, 1.0, 0.4, 8000, 1);
        steps.insert(steps.end(), s.begin(), s.end());
    }
    const QString vox = dir.file("steps.vox");
    int rc = 0;
    runTool("sox", {wav("steps.wav", steps, 8000, 1), "-t", "vox", "-r", "8000", "-c", "1", vox}, &rc);
    ASSERT_EQ(rc, 0);
    const struct {
        int unit;
        double value, seconds, hz;
    } cases[] = {{4, 50, 4.5, 700}, {0, 6500, 6.5, 900}, {0, 1500, 1.5, 400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("unit %1 value %2").arg(c.unit).arg(c.value).toStdString());
        freshPlayer();
        player->LoadSong(0, vox);
        ASSERT_TRUE(opened(0));
        EXPECT_NEAR(player->lengthMs(0), 9000, 1);
        player->setPositionUnit(c.unit);
        player->SeekSong(0, c.value);
        player->setPositionUnit(0);
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)"));
        const Floats out = heard();
        const size_t at = firstSound(out);
        size_t last = out.size() / 2;
        while (last > at && out[(last - 1) * 2] == 0.0f)
            --last;
        ASSERT_GT(last, at + 44100);
        EXPECT_NEAR(toneFrequency(out, at + 441, 8820), c.hz, 10) << "landed in another second";
        EXPECT_NEAR(toneFrequency(out, last - 9261, 8820), 1100, 10) << "the end is not the file's";
        // At the level of the rest (decoded from the middle of the file on, it was a tenth).
        EXPECT_NEAR(amplitude(out, at + 441, 8820, c.hz), amplitude(out, last - 9261, 8820, 1100), 0.03);
        EXPECT_NEAR(double(last - at) / 44100, 9 - c.seconds, 0.05);
    }
}

TEST_F(Decks, CompressedFilesPlayWhatTheFfmpegCommandDecodes)
{
    const QString source = wav("source.wav", tone(440, 1.5, 0.4));
    const struct {
        const char *name;
        QStringList codec;
    } formats[] = {{"song.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
                   {"song.ogg", {"-c:a", "libvorbis", "-q:a", "4"}},
                   {"song.flac", {"-c:a", "flac"}},
                   {"song.m4a", {"-c:a", "aac", "-b:a", "128k"}}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(encode(source, dir.file(f.name), f.codec));
        const Floats want = ffmpegDecode(dir.file(f.name));
        ASSERT_GT(want.size(), 44100u);

        freshPlayer();
        player->LoadSong(0, dir.file(f.name));
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)"));
        const Floats out = heard();
        // The decoded song starts with its first sample (which may be silent):
        // line it up by the first sound of each.
        const size_t mine = firstSound(out), theirs = firstSound(want);
        const Floats tail(want.begin() + long(theirs) * 2, want.end());
        double worst = 0;
        size_t compared = 0;
        for (size_t i = 0; i < tail.size() && mine * 2 + i < out.size(); ++i, ++compared)
            worst = std::max(worst, double(std::fabs(out[mine * 2 + i] - tail[i])));
        EXPECT_EQ(compared, tail.size()) << "song cut short";
        EXPECT_LT(worst, 1e-6);
        // Nothing after the song but silence (no padding heard).
        EXPECT_LE(afterLastSound(out) - mine, tail.size() / 2);
    }
}

// A WAV file written to a pipe never gets its sizes filled in, and the reader takes
// everything to the file's end for samples: the tags a program appended after it
// (ID3v1, Lyrics3 with ID3v1, APEv2, an ID3v2 tag with a footer) would come out as a
// burst of noise after the song. The song plays sample for sample and nothing follows.
// The same for every source other programs write, with an APE cover (whose bytes hold
// MPEG and FLAC frame syncs) and ID3v1 or with an ID3v2 tag with a footer after it:
// its sound ends as the ffmpeg command decodes it, without a click.
TEST_F(Decks, TagsAfterTheAudioAreNeverHeard)
{
    const Samples song = noise(22050, 5);
    QFile plain(wav("plain.wav", song));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QByteArray piped = plain.readAll();
    // Sizes as a writer to a pipe leaves them: RIFF and data both 0xFFFFFFFF.
    piped.replace(4, 4, QByteArray(4, '\xFF'));
    const qsizetype data = piped.indexOf("data");
    ASSERT_GT(data, 0);
    piped.replace(data + 4, 4, QByteArray(4, '\xFF'));
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    // Text a tagger writes, whose bytes would be loud if they were played as samples.
    const QByteArray v1 = "TAG" + QByteArray(60, 'x') + QByteArray(64, '~') + QByteArray(1, '\x0C');
    const QByteArray lyrics = "LYRICSBEGININD00002" + QByteArray("00");
    const QByteArray lyrics3 = lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200";
    const QByteArray item = le32(256) + le32(2) + "Cover Art (Front)" + QByteArray(1, '\0') + QByteArray(256, '\x7F');
    auto apeBlock = [&](quint32 flags) { return "APETAGEX" + le32(2000) + le32(item.size() + 32) + le32(1) + le32(flags) + QByteArray(8, '\0'); };
    const QByteArray ape = apeBlock(0xA0000000) + item + apeBlock(0x80000000);
    const QByteArray frame = "TIT2" + QByteArray("\0\0\0\x05\0\0\0", 7) + "Song";   // 15 bytes
    const QByteArray id3 = QByteArray("ID3\x04\x00\x10\0\0\0\x0F", 10) + frame + QByteArray("3DI\x04\x00\x10\0\0\0\x0F", 10);
    const struct {
        const char *name;
        QByteArray after;
    } cases[] = {{"id3v1", v1}, {"lyrics3-id3v1", lyrics3 + v1}, {"ape", ape}, {"id3v2-footer", id3}};
    const Floats want = toFloats(song);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString("%1.wav").arg(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(piped + c.after), piped.size() + c.after.size());
        f.close();
        freshPlayer();
        player->LoadSong(0, path);
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)"));
        const Floats out = heard();
        const size_t at = firstSound(out);
        EXPECT_EQ(matchFrom(out, at, want), want.size() / 2);
        EXPECT_EQ(firstSound(out, at + want.size() / 2), out.size() / 2) << "sound after the song's end";
    }

    // A second of a tone that fades out over its last 20 ms: its end is quiet.
    Samples faded = tone(440, 1.0, 0.3);
    for (size_t i = 0; i < 882; ++i)
        for (size_t c = 0; c < 2; ++c) {
            int16_t &v = faded[faded.size() - 2 - i * 2 + c];
            v = int16_t(v * double(i) / 882);
        }
    const QString input = wav("faded.wav", faded);
    for (const shapes::Source &src : shapes::sources()) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(input, whole)) << src.name.toStdString();
        // The song as the ffmpeg command decodes it, silence after it: its own steps
        // (a lossy codec's last sample need not be quiet).
        Floats theirs = ffmpegDecode(whole);
        theirs.resize(theirs.size() + 2, 0.0f);
        const size_t theirStart = firstSound(theirs), theirEnd = afterLastSound(theirs);
        ASSERT_GT(theirEnd, theirStart + 40000) << src.name.toStdString();
        const double ownStep = largestStep(theirs, theirStart, theirEnd + 1, Channels::Both);
        for (shapes::Shape shape : {shapes::Shape::ApeCoverId3v1, shapes::Shape::Id3v2Footer}) {
            SCOPED_TRACE((src.name + " " + shapes::name(shape)).toStdString());
            const QString path = dir.file(QStringLiteral("%1-%2").arg(int(shape)).arg(src.name));
            shapes::Made made;
            ASSERT_TRUE(shapes::make(src, shape, whole, path, made));
            freshPlayer();
            player->LoadSong(0, path);
            player->PlaySong(0);
            ASSERT_TRUE(waitFor("SongDone(0)"));
            const Floats out = heard();
            const size_t start = firstSound(out), end = afterLastSound(out);
            // As long as the ffmpeg command has it (Opus is resampled by each: a few frames).
            EXPECT_NEAR(double(end - start), double(theirEnd - theirStart), 64);
            EXPECT_LE(largestStep(out, end - 4410, end + 1, Channels::Both), ownStep + 1e-3) << "a click at the song's end";
        }
    }
}
