// Opening sources made in the test: the document, the names, the tags carried
// and the cover found beside; bad sources leave the document as it was.
#include "EditorFixture.h"
#include "common/CraftedWav.h"
#include "common/MediaFixtures.h"
#include "common/SlowFiles.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "tags/clsID3.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <sys/stat.h>

namespace {

struct Carried {
    QString title, artist, album, comment, year, genre, track;
};
Carried carried() { return {G.TagTitle, G.TagArtist, G.TagAlbum, G.TagComment, G.TagYear, G.TagGenre, G.TagTrack}; }

} // namespace

TEST_F(EditorTest, OpensEachKindOfSourceWithItsTags)
{
    frmDialog2 *e = open();
    media::Tags t = media::sample();
    t.year = "1999";
    t.track = "7";
    const QString dir = media.file("Songs");
    QDir().mkpath(dir);
    const QString mp3v3 = dir + "/Song.Mp3", mp3v4 = dir + "/four.mp3";
    ASSERT_TRUE(taggedMp3(mp3v3, 3, t));
    t.title = "Четыре";
    ASSERT_TRUE(taggedMp3(mp3v4, 4, t));
    const QString wav = dir + "/info.wav";
    ASSERT_TRUE(media::makeAudio(wav, {"-metadata", "title=Info Title", "-metadata", "artist=Info Artist",
                                       "-metadata", "album=Info Album", "-metadata", "genre=Jazz"}));
    const QString wma = dir + "/song.wma", m4a = dir + "/genre.m4a", bare = dir + "/bare.m4a";
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}));
    ASSERT_TRUE(media::makeAudio(m4a, {"-c:a", "aac"}));
    ASSERT_TRUE(media::makeAudio(bare, {"-c:a", "aac"}));
    media::Tags w = media::sample();
    w.year = "2004";
    w.track = "3";
    media::Tags m = media::sample();
    m.track = "300";
    m.year = "2011";
    m.genre.clear();
    m.genreNumber = 8;   // "Jazz" as a genre number
    media::Tags b;
    b.artist = "Only Artist";
    ASSERT_TRUE(media::tagFiles({{wma, w}, {m4a, m}, {bare, b}}));
    ASSERT_LT(QFileInfo(m4a).size(), 32000);
    const QString flac = dir + "/plain.flac";
    ASSERT_TRUE(media::makeAudio(flac));

    struct Case {
        QString path;
        Carried tags;
        QString holderTitle;   // "-" when not looked at
    };
    const Case cases[] = {
        {mp3v3, {"Morning Light", "The Paper Boats", "Harbour Songs", "Live take", "1999", "Rock", "7"}, "-"},
        {mp3v4, {"Четыре", "The Paper Boats", "Harbour Songs", "Live take", "1999", "Rock", "7"}, "-"},
        {wav, {"Info Title", "Info Artist", "Info Album", "", "", "Jazz", ""}, "Info Title"},
        {wma, {"Morning Light", "The Paper Boats", "Harbour Songs", "Live take", "2004", "Rock", "3"}, "-"},
        {m4a, {"Morning Light", "The Paper Boats", "Harbour Songs", "Live take", "2011", "Jazz", "300"}, "Morning Light"},
        // No genre atom: no genre (not the list's first); no title: the holder takes the file's name.
        {bare, {"", "Only Artist", "", "", "", "", ""}, "bare"},
        // A FLAC after an MP3 carries none of the MP3's tags.
        {mp3v3, {"Morning Light", "The Paper Boats", "Harbour Songs", "Live take", "1999", "Rock", "7"}, "-"},
        {flac, {"", "", "", "", "", "", ""}, "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(openFile(c.path));
        ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        WaveDocument *d = e->NCTWavPlayer1;
        EXPECT_EQ(d->SampleRate(), 44100);
        EXPECT_EQ(d->Channels(), 2);
        const double seconds = c.path.endsWith("mp3", Qt::CaseInsensitive) ? 0.5 : 0.2;
        EXPECT_NEAR(double(d->SampleCount()), seconds * 44100, 2500);
        EXPECT_EQ(ED.WorkFile, frmDialog2::tempNPath());
        EXPECT_TRUE(QFileInfo::exists(frmDialog2::tempNPath()));
        EXPECT_EQ(ED.EditFileName, c.path);
        EXPECT_EQ(ED.LastFolder, dir + "/");
        EXPECT_EQ(ED.EdSourceFolder, dir + "/");
        EXPECT_EQ(e->windowTitle(), "Audio Edit - File: " + c.path);
        EXPECT_TRUE(e->mnuPasteFromFile->isEnabled());
        const Carried got = carried();
        EXPECT_EQ(got.title, c.tags.title);
        EXPECT_EQ(got.artist, c.tags.artist);
        EXPECT_EQ(got.album, c.tags.album);
        EXPECT_EQ(got.comment, c.tags.comment);
        EXPECT_EQ(got.year, c.tags.year);
        EXPECT_EQ(got.genre, c.tags.genre);
        EXPECT_EQ(got.track, c.tags.track);
        if (c.holderTitle != "-") {
            EXPECT_EQ(QString(TagHolder::instance()->HolderTitle), c.holderTitle);
        }
    }
}

TEST_F(EditorTest, TheCoverIsTheFirstGifBesideTheSourceElseAJpg)
{
    frmDialog2 *e = open();
    struct Case {
        QStringList pictures;
        QString cover;
    };
    const Case cases[] = {
        {{"b.jpg", "a.gif"}, "a.gif"},
        {{"front.jpg", "notes.txt"}, "front.jpg"},
        {{"notes.txt"}, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cover.toStdString());
        const QString dir = media.file(QString("album%1").arg(n++));
        QDir().mkpath(dir);
        for (const QString &p : c.pictures)
            writeFile(dir + "/" + p, media::picture(p.endsWith("gif") ? "GIF" : "JPG", Qt::red));
        const QString song = dir + "/song.wav";
        ASSERT_TRUE(media::makeAudio(song));
        ASSERT_TRUE(openFile(song));
        EXPECT_EQ(ED.EdCoverFile, c.cover.isEmpty() ? QString() : dir + "/" + c.cover);
    }
    Q_UNUSED(e);
}

TEST_F(EditorTest, ABadSourceLeavesTheDocumentAndItsNamesAsTheyWere)
{
    frmDialog2 *e = open();
    const QString good = media.file("good.wav");
    ASSERT_TRUE(media::makeAudio(good, {}, 0.3));
    ASSERT_TRUE(openFile(good));
    G.TagTitle = "kept until a file is chosen";
    const int64_t frames = e->NCTWavPlayer1->SampleCount();
    const QByteArray work = readFile(frmDialog2::tempNPath());

    // Cancelling the dialog changes nothing at all.
    files.push_back(QString());
    e->OpenForEdit();
    EXPECT_EQ(G.TagTitle, "kept until a file is chosen");

    QByteArray cut = readFile(good);
    cut.truncate(30);
    QByteArray claims = readFile(good);
    claims.truncate(claims.size() / 2);   // the header still claims all of it
    const QString cutWav = media.file("cut.wav"), claimWav = media.file("claims.wav"), text = media.file("text.mp3");
    writeFile(cutWav, cut);
    writeFile(claimWav, claims);
    writeFile(text, QByteArray("just some words, no sound\n").repeated(100));
    for (const QString &bad : {cutWav, text, claimWav}) {
        SCOPED_TRACE(bad.toStdString());
        messages.clear();
        ASSERT_TRUE(openFile(bad));
        // The converter's reason follows where it gave one.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Open|File has incorrect header information and cannot be edited"))
            << messages[0].toStdString();
        EXPECT_TRUE(e->NCTWavPlayer1->isOpen());
        EXPECT_EQ(e->NCTWavPlayer1->SampleCount(), frames);
        EXPECT_EQ(ED.EditFileName, good);
        EXPECT_EQ(ED.WorkFile, frmDialog2::tempNPath());
        EXPECT_EQ(e->windowTitle(), "Audio Edit - File: " + good);
        EXPECT_EQ(readFile(frmDialog2::tempNPath()), work);
        EXPECT_EQ(G.TagTitle, "kept until a file is chosen");
        EXPECT_FALSE(QFileInfo::exists(app.file("TempN.new.wav")));
        EXPECT_TRUE(e->PanelLoad->isHidden());
    }
}

// An MP3 whose title, artist or album is longer than ID3v1 holds carries a Lyrics3
// block after its audio once this program's tag library has written it; it opens
// whole, with or without the frame that states its length.
TEST_F(EditorTest, AnMp3ThisProgramTaggedWithALongTitleOpens)
{
    frmDialog2 *e = open();
    const QString title = "A title of forty-eight characters, a Lyrics3 one";
    ASSERT_EQ(title.size(), 48);
    struct Case {
        const char *name;
        QStringList lame;
    };
    const Case cases[] = {{"xing.mp3", {"--quiet", "-b", "64"}}, {"no-xing.mp3", {"--quiet", "-t", "-b", "64"}}};
    const QString wav = media.file("tone.wav");
    ASSERT_TRUE(media::makeAudio(wav, {}, 0.5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = media.file(c.name);
        int rc = -1;
        runTool("lame", c.lame + QStringList{wav, mp3}, &rc);
        ASSERT_EQ(rc, 0);
        clsID3 tag;
        tag.setFileName(mp3);
        tag.setTitle(title);
        tag.setArtist("Somebody");
        ASSERT_TRUE(tag.UpdateID3Tags());
        const QByteArray bytes = readFile(mp3);
        ASSERT_EQ(bytes.mid(bytes.size() - 128 - 9, 9), "LYRICS200");
        messages.clear();
        ASSERT_TRUE(openFile(mp3));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(ED.EditFileName, mp3);
        EXPECT_EQ(G.TagTitle, title);
        EXPECT_NEAR(double(e->NCTWavPlayer1->SampleCount()), 0.5 * 44100, 2500);   // without a LAME frame, with its padding
    }
}

TEST_F(EditorTest, NewAndCloseKeepTheNamesOfTheFileOpenedLast)
{
    frmDialog2 *e = open();
    const QString song = media.file("song.wav");
    ASSERT_TRUE(media::makeAudio(song));
    ASSERT_TRUE(openFile(song));
    e->NewFile();
    EXPECT_EQ(e->NCTWavPlayer1->SampleCount(), 0);
    EXPECT_EQ(e->windowTitle(), "Audio Edit - File: " + song);
    EXPECT_EQ(ED.EditFileName, song);
    EXPECT_TRUE(e->mnuPasteFromFile->isEnabled());
    e->CloseFile();
    EXPECT_FALSE(e->NCTWavPlayer1->isOpen());
    EXPECT_FALSE(e->mnuPasteFromFile->isEnabled());
    EXPECT_EQ(e->windowTitle(), "Audio Edit - File: " + song);
}

TEST_F(EditorTest, ASourceThatTakesLongToOpenLeavesTheWindowAnswering)
{
    frmDialog2 *e = open();
    // A named pipe that nobody writes: the open of its tags waits for ever. The
    // recorder refuses it at once, and the tags' read is given up with it.
    const QString pipe = media.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(openFile(pipe));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).startsWith("Open|File has incorrect header information")) << messages.join('\n').toStdString();
    ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, 20000, 1));

    // A WAV whose header keeps FFmpeg busy for seconds: Open returns, the window
    // goes on, and closing the editor ends the conversion at once.
    const QString slow = media.file("info.wav");
    ASSERT_TRUE(crafted::writeInfoHeavyWav(slow, 100000));
    files.push_back(slow);
    e->OpenForEdit();
    bool fired = false;
    QTimer::singleShot(0, e, [&] { fired = true; });
    ASSERT_TRUE(platform::waitUntil([&] { return fired; }, 20000, 1));
    EXPECT_EQ(e->job(), frmDialog2::Job::Open);
    e->close();
    ed.reset();
    ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, 20000, 1));
}

// A source on a share whose reads never answer: closing the editor while its Open
// waits returns at once, the window's loop goes on, and the threads of the open
// (the conversion's look at the source, the tags' read) end once given up.
TEST_F(EditorTest, ClosingWhileTheOpenWaitsOnAStalledShareReturnsAtOnce)
{
    frmDialog2 *e = open();
    const QString song = media.file("stalled.wma");
    ASSERT_TRUE(media::makeAudio(song, {"-c:a", "wmav2"}));
    const int before = slowfiles::workerThreads();
    {
        slowfiles::StalledReads stall;
        files.push_back(song);
        e->OpenForEdit();
        ASSERT_TRUE(slowfiles::aReadStalls());
        EXPECT_EQ(e->job(), frmDialog2::Job::Open);
        e->close();
        EXPECT_TRUE(slowfiles::loopGoesOn(e));
        ed.reset();
        EXPECT_TRUE(slowfiles::workerThreadsBackTo(before)) << slowfiles::workerThreads() - before << " left";
    }
}
