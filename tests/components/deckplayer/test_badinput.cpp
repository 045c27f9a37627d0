// Files the decks meet in a real queue: broken, vanished, odd. None may crash
// or hang the player; every one ends with SongDone so continuous play moves on.
#include "DiskDecks.h"
#include "common/AudioFixtures.h"

#include <QDir>

using namespace disk;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A one-second WAV with `chunks` chunks in all: empty ones between the format and the sound.
void wavOfChunks(const QString &path, int chunks)
{
    disk::writeWav(path, disk::tone(440, 1, 0.3));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    bytes.insert(36, QByteArray("junk\0\0\0\0", 8).repeated(chunks - 2));
    const quint32 riff = qToLittleEndian(quint32(bytes.size() - 8));
    std::memcpy(bytes.data() + 4, &riff, 4);
    writeBytes(path, bytes);
}

} // namespace

TEST_F(Decks, AwkwardFilesEndWithSongDoneAndPlayWhatTheyHold)
{
    struct Case {
        QString name;
        std::function<void(const QString &)> make;
        double seconds; // heard; < 0: nothing
    };
    const QString source = dir.file("source.wav");
    writeWav(source, tone(440, 2, 0.3));
    const Case cases[] = {
        {"not audio.mp3", [](const QString &p) { writeBytes(p, QByteArray("this is a text file, not a song\n").repeated(200)); }, -1},
        {"empty.wav", [](const QString &p) { writeBytes(p, {}); }, -1},
        {"gone.mp3", [&](const QString &p) { ASSERT_TRUE(encode(source, p, {})); QFile::remove(p); }, -1},
        {"truncated.mp3", [&](const QString &p) {
             ASSERT_TRUE(encode(source, p, {"-c:a", "libmp3lame", "-b:a", "128k"}));
             QFile f(p);
             ASSERT_TRUE(f.resize(f.size() / 2));
         }, 1.0},
        {"truncated.wav", [](const QString &p) {
             // The header promises two seconds; half a second is there.
             writeWav(p, tone(440, 2, 0.3));
             QFile f(p);
             ASSERT_TRUE(f.resize(44 + 44100 / 2 * 4));
         }, 0.5},
        {QString::fromUtf8("Ünïcödé ♫ 日本.flac"), [&](const QString &p) { ASSERT_TRUE(encode(source, p, {"-c:a", "flac"})); }, 2.0},
        {"8k mono.wav", [](const QString &p) { writeWav(p, tone(440, 1, 0.3, 8000, 1), 8000, 1); }, 1.0},
        {"96k six.wav", [](const QString &p) { writeWav(p, tone(440, 1, 0.3, 96000, 6), 96000, 6); }, 1.0},
        {"speech.vox", [&](const QString &p) {
             int rc = 0;
             runTool("sox", {source, "-r", "8000", "-c", "1", p}, &rc);
             ASSERT_EQ(rc, 0);
         }, 2.0},
        {"tune.mod", [](const QString &p) { writeBytes(p, trackerModule(16)); }, 0},
        // Sample rates no recording has: refused like a file that cannot be
        // read (played, 2 Hz would be resampled 22,050 times over).
        {"2 Hz.wav", [](const QString &p) { writeWav(p, noise(64, 3), 2); }, -1},
        {"800 kHz.wav", [](const QString &p) { writeWav(p, noise(8000, 3), 800000); }, -1},
        {"1 kHz.wav", [](const QString &p) { writeWav(p, tone(100, 1, 0.3, 1000), 1000); }, 1.0},
        // Chunks by the million would keep FFmpeg busy for seconds while the
        // window waits: more than real files ever hold are refused.
        {"4096 chunks.wav", [](const QString &p) { wavOfChunks(p, 4096); }, 1.0},
        {"4097 chunks.wav", [](const QString &p) { wavOfChunks(p, 4097); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.file(c.name);
        c.make(path);
        freshPlayer();
        player->LoadSong(0, path);
        ASSERT_TRUE(opened(0));
        EXPECT_EQ(player->DurationText(0).isEmpty(), c.seconds < 0);
        EXPECT_EQ(player->LoadError(0).isEmpty(), c.seconds >= 0) << player->LoadError(0).toStdString();
        player->PlaySong(0);
        ASSERT_TRUE(waitFor("SongDone(0)")) << log.events.join(' ').toStdString();
        EXPECT_EQ(player->PlayerStatus(0), 0);

        const Floats out = heard();
        const size_t first = firstSound(out);
        size_t last = out.size() / 2;
        while (last > first && out[(last - 1) * 2] == 0.0f)
            --last;
        const double seconds = double(last - first) / 44100.0;
        if (c.seconds < 0)
            EXPECT_EQ(first, out.size() / 2) << "sound from a file that holds none";
        else if (c.seconds == 0)
            EXPECT_GT(seconds, 0.5);
        else
            EXPECT_NEAR(seconds, c.seconds, 0.1);
    }
}

TEST_F(Decks, WithoutASoundDeviceSongsStillKeepTheirTime)
{
    // A machine with no working driver: the player plays silently in real time.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    freshPlayer();
    player->LoadSong(0, wav("short.wav", noise(44100 / 4, 9)));
    ASSERT_TRUE(opened(0));
    EXPECT_EQ(player->DurationText(0), "00:00");
    EXPECT_NEAR(player->lengthMs(0), 250, 1);
    player->PlaySong(0);
    ASSERT_TRUE(waitFor("SongDone(0)"));
    EXPECT_TRUE(player->deviceOpen());
    player->closeDevice();
}
