// Tags, pictures and lyrics carried into what the real batch converts, for
// ordinary, decoded and ripped sources into each kind of output; the ripped
// track's name; outputs that cannot take a tag.
#include "CarryFixture.h"
#include "common/SlowFiles.h"
#include "convert/RipRename.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"

#include <QDate>
#include <QJsonArray>
#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <future>

#include <cerrno>
#include <cstring>

using namespace batchtest;

namespace {

struct Want {
    QString title, artist, album, genre, track, year, lyrics, composer;
    QList<QByteArray> pictures;   // their bytes; an empty entry: any picture
    bool none = false;            // no tag at all
};

void check(const QJsonObject &got, const Want &w, const QString &file)
{
    SCOPED_TRACE(file.toStdString());
    ASSERT_FALSE(got.contains("error")) << got["error"].toString().toStdString();
    if (w.none) {
        // Nothing carried over (the converter's own title may stand).
        EXPECT_EQ(got["artist"].toString(), "");
        EXPECT_EQ(got["album"].toString(), "");
        EXPECT_EQ(got["pictures"].toArray().size(), 0);
        return;
    }
    EXPECT_EQ(got["title"].toString(), w.title);
    EXPECT_EQ(got["artist"].toString(), w.artist);
    EXPECT_EQ(got["album"].toString(), w.album);
    if (!w.genre.isNull()) {
        EXPECT_EQ(got["genre"].toString(), w.genre);
    }
    EXPECT_EQ(got["track"].toString(), w.track);
    EXPECT_EQ(got["year"].toString(), w.year);
    EXPECT_EQ(got["lyrics"].toString(), w.lyrics);
    EXPECT_EQ(got["composer"].toString(), w.composer);
    // Pictures: as many, each wanted one among them byte for byte (WMA lists them in its own order).
    const QJsonArray pics = got["pictures"].toArray();
    ASSERT_EQ(pics.size(), w.pictures.size());
    QList<QByteArray> bytes;
    for (const auto &p : pics)
        bytes << QByteArray::fromHex(p.toString().toLatin1());
    for (const QByteArray &want : w.pictures) {
        if (!want.isEmpty()) {
            EXPECT_TRUE(bytes.contains(want)) << "a picture of " << want.size() << " bytes";
        }
    }
}

// A raw stream must stay raw: no tag at either end.
void checkBare(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("ID3")) << path.toStdString();
    EXPECT_NE(bytes.right(128).left(3), QByteArray("TAG")) << path.toStdString();
    EXPECT_FALSE(bytes.contains("TIT2")) << path.toStdString();
}

struct Format { int number; const char *ext; };
const Format kFormats[] = {{fmt::MP3, "mp3"}, {fmt::MP2, "mp2"}, {fmt::WMA, "wma"},
                           {fmt::WAV, "wav"}, {fmt::OGG, "ogg"}, {fmt::VOX, "vox"}};

} // namespace

class CarryOver : public CarryBatch {};

TEST_F(CarryOver, OrdinaryAndDecodedSourcesIntoEachOutput)
{
    const QByteArray red = media::picture("JPG", Qt::red), blue = media::picture("PNG", Qt::blue);
    const QByteArray green = media::picture("JPG", Qt::green), panel = media::picture("JPG", Qt::yellow);
    media::Tags song = media::sample();
    song.year = "2001";
    song.track = "7";
    song.lyrics = "Row, row";
    song.pictures = {red, blue};
    const QString mp3 = platform::joinPath(src, "song.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, song, 40)));

    const QString wma = platform::joinPath(src, "talk.wma");
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}, 0.5));
    media::Tags talk;
    talk.title = "Talk Show";
    talk.artist = "Host";
    talk.album = "Radio";
    talk.year = "2010";
    talk.track = "2";
    talk.lyrics = "La la";
    talk.pictures = {green};
    ASSERT_TRUE(media::tagFiles({{wma, talk}}));

    const QString flac = platform::joinPath(src, "river.flac");
    ASSERT_TRUE(media::makeAudio(flac, {"-metadata", "title=River", "-metadata", "artist=Flow", "-metadata", "album=Delta"}, 0.5));
    const QString plain = platform::joinPath(src, "03 plain.flac");
    ASSERT_TRUE(media::makeAudio(plain, {}, 0.5));
    // A decoded source with a cover: the panel reads it when the row comes, and
    // the decoded row takes the cover from there.
    const QString tide = platform::joinPath(src, "tide.m4a");
    ASSERT_TRUE(media::makeAudio(tide, {}, 0.5));
    media::Tags sea;
    sea.title = "Tide";
    sea.artist = "Moon";
    sea.album = "Sea";
    sea.year = "2015";
    sea.track = "4";
    sea.pictures = {panel};
    ASSERT_TRUE(media::tagFiles({{tide, sea}}));
    joinPanel();
    // Extra fields of an earlier rip must not reach these files.
    G.MoreInfo[1] = "A. Composer";

    const QString thisYear = QString::number(QDate::currentDate().year());
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString ext = f.ext;
        const bool id3 = ext == "mp3" || ext == "mp2";
        host.setRows({mp3, wma, flac, plain, tide});
        host.selected = 0;
        host.format = f.number;
        answers.boxes.clear();
        batch->btnStart_Click();
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_TRUE(answers.boxes[0].contains("Conversion complete")) << answers.boxes[0].toStdString();
        const QStringList outs{out + "/song." + ext, out + "/talk." + ext, out + "/river." + ext,
                               out + "/03 plain." + ext, out + "/tide." + ext};
        for (const QString &o : outs)
            ASSERT_TRUE(QFileInfo::exists(o)) << o.toStdString() << " among " << QDir(out).entryList().join(", ").toStdString();
        if (ext == "vox") {
            for (const QString &o : outs)
                checkBare(o);
            continue;
        }
        const QJsonObject got = readTags(outs);
        const bool lyrics = id3 || ext == "wma";
        const bool pictures = lyrics;
        Want s{song.title, song.artist, song.album, "Rock", "7", "2001", lyrics ? song.lyrics : "", "", {}};
        if (pictures)
            s.pictures = {red, QByteArray()};   // the PNG comes back as a JPEG
        check(got[outs[0]].toObject(), s, outs[0]);
        Want t{talk.title, talk.artist, talk.album, QString(), "2", "2010", lyrics ? talk.lyrics : "", "", {}};
        if (pictures)
            t.pictures = {green};
        check(got[outs[1]].toObject(), t, outs[1]);
        // A source without a genre gives none, not an empty one.
        EXPECT_EQ(got[outs[1]].toObject()["genres"].toInt(), 0);
        // Decoded sources: their own tags, or the row's name for a title; the cover
        // the panel read from the row's tag into MP3, MP2 and WMA.
        Want r{"River", "Flow", "Delta", QString(), "", "", "", "", {}};
        Want p{"03 plain", "", "", QString(), "3", thisYear, "", "", {}};
        Want w{sea.title, sea.artist, sea.album, QString(), "4", "2015", "", "", {}};
        if (pictures)
            w.pictures = {panel};
        check(got[outs[2]].toObject(), r, outs[2]);
        check(got[outs[3]].toObject(), p, outs[3]);
        check(got[outs[4]].toObject(), w, outs[4]);
    }
}

// An MP3 under a name of no type (mutagen's issue_21.id3 is one: an ID3v2.4 tag, then
// MPEG audio) converts with every field of its tag, as under its own name; one without
// a tag gets its file's name for a title, as an untagged MP3 does.
TEST_F(CarryOver, AnMp3NamedOtherwiseCarriesItsTags)
{
    const QByteArray red = media::picture("JPG", Qt::red);
    media::Tags song = media::sample();
    song.year = "2001";
    song.track = "7";
    song.lyrics = "Row, row";
    song.pictures = {red};
    const QString tagged = platform::joinPath(src, "issue_21.mp3"), bare = platform::joinPath(src, "untagged.mp3");
    for (const QString &p : {tagged, bare})
        ASSERT_TRUE(media::makeAudio(p, {"-c:a", "libmp3lame", "-id3v2_version", "0"}, 0.5));
    ASSERT_TRUE(media::tagFiles({{tagged, song}}));
    const QString named = platform::joinPath(src, "issue_21.id3"), bareNamed = platform::joinPath(src, "bare.id3");
    ASSERT_TRUE(QFile::rename(tagged, named));
    ASSERT_TRUE(QFile::copy(bare, bareNamed));
    for (const Format &f : {Format{fmt::MP3, "mp3"}, Format{fmt::OGG, "ogg"}}) {
        SCOPED_TRACE(f.ext);
        const bool id3 = f.number == fmt::MP3;
        const QStringList outs = convertAll({named, bareNamed, bare}, f.number, {"issue_21", "bare", "untagged"}, f.ext);
        const QJsonObject got = readTags(outs);
        check(got[outs[0]].toObject(),
              {song.title, song.artist, song.album, "Rock", "7", "2001", id3 ? song.lyrics : "", "", id3 ? song.pictures : QList<QByteArray>()},
              outs[0]);
        check(got[outs[1]].toObject(), {"bare", "", "", QString(), "", "", "", "", {}}, outs[1]);
        check(got[outs[2]].toObject(), {"untagged", "", "", QString(), "", "", "", "", {}}, outs[2]);
    }
}

TEST_F(CarryOver, TheSourceIsReadAsideAfterAStepAndStopEndsAReadThatNeverEnds)
{
    // A held read stands for a source whose read never ends: the window answers,
    // Stop ends the read and the batch, and the step's file takes no output's name.
    const QString mp3 = platform::joinPath(src, "song.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, media::sample(), 20)));
    host.setRows({mp3, mp3});
    host.selected = 0;
    host.format = fmt::MP3;
    slowfiles::HeldWork held;
    // Held from the carry-over of the first step on.
    bool holding = false;
    host.onCarry = [&holding, carryOver = host.onCarry](const StepTagInfo &s) {
        holding = true;
        platform::Worker::holdWork(true);
        return carryOver(s);
    };
    EXPECT_TRUE(slowfiles::pressOnceAWorkerRuns([this] { batch->btnStart_Click(); }, [this] { batch->btnStop_Click(); },
                                                [&holding] { return holding; }));
    EXPECT_TRUE(slowfiles::workersEnded());
    EXPECT_EQ(host.carry.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(out + "/song.mp3"));
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].contains("stopped")) << answers.boxes[0].toStdString();
}

TEST_F(CarryOver, ALargeTagIsReadWholeAndWrittenOnAWorkerWhileTheWindowGoesOn)
{
    // A comment of 2 MB stands for a crafted or damaged one: parsing and writing it
    // takes its time, which must never be the window's.
    media::Tags song = media::sample();
    song.comment = QString(2 << 20, QLatin1Char('c'));
    const QString mp3 = platform::joinPath(src, "song.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, song, 20)));

    // Reads handed to the window come with their common fields worked out.
    for (const auto &read : {TagCarryOver::readSourceTags(mp3)->tags, TagStore::readWhole(mp3)}) {
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->basicsMade());
    }

    // The step's writes run on a worker: a call queued from there to the window
    // comes round while the worker is still at them.
    StepTagInfo step;
    step.sourceFile = mp3;
    step.targetFile = platform::joinPath(out, "copy.mp3");
    ASSERT_TRUE(fx::writeFile(step.targetFile, media::mp3(3, media::Tags(), 200)));
    bool onWorker = false, answered = false;
    carry->setBeforeWrites([&onWorker, &answered, this] {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        if (!onWorker)
            return;
        auto came = std::make_shared<std::promise<void>>();
        QMetaObject::invokeMethod(batch.get(), [came] { came->set_value(); }, Qt::QueuedConnection);
        answered = came->get_future().wait_for(std::chrono::milliseconds(kHangMs)) == std::future_status::ready;
    });
    EXPECT_EQ(carry->run(step), "");
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(answered);
    TagStore::forget();
    const auto written = TagStore::readWhole(step.targetFile);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->basics().title, song.title);
    EXPECT_EQ(written->basics().comment, song.comment);
}

TEST_F(CarryOver, RippedTracksTakeTheAlbumTheirNamesAndTheExtraFieldsOfMP3Only)
{
    const QString temp = platform::joinPath(app, "Temp");
    QDir().mkpath(temp);
    const QString one = platform::joinPath(temp, "01 First.wav"), two = platform::joinPath(temp, "02 Second.wav");
    ASSERT_TRUE(media::makeAudio(one, {"-ac", "2"}, 0.5));
    ASSERT_TRUE(media::makeAudio(two, {"-ac", "2"}, 0.5));
    const QByteArray cover = media::picture("JPG", Qt::magenta);
    ASSERT_TRUE(fx::writeFile(platform::joinPath(app, "CoverPhoto.jpg"), cover));

    const QString artistUrl = QString::fromUtf8("http://\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.example/\xCF\x83\xCE\xB5\xCE\xBB\xCE\xAF\xCE\xB4\xCE\xB1");
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString ext = f.ext;
        // CD database names are one value each, whatever they hold.
        G.CurrentArtist = "Simon; Garfunkel";
        G.CurrentAlbum = "Parsley; Sage";
        G.CurrentYear = "1999";
        G.CurrentComment = "ripped";
        G.CurrentGenreID = 17;
        G.TrackNames[1] = "Love; Hate";
        G.TrackArtists[2] = "Guest Singer";
        G.TrackOfRow[1] = 1;
        G.TrackOfRow[2] = 2;
        G.RipFileNames[1] = "Harbour - First Light";
        G.RipFileNames[2] = "../escape";
        G.MoreInfo[1] = "A. Composer";
        G.MoreInfo[15] = "GBXYZ0100001";
        G.MoreInfo[20] = artistUrl;
        G.flgAddPhoto = 1;
        TagHolder::instance()->Clear();
        host.setRows({one, two});
        host.names = QStringList{"01 First", "02 Second"};
        host.selected = 0;
        host.posn = 0;
        host.format = f.number;
        answers.boxes.clear();
        G.flgRipConvert = 1;
        G.flgConverting = -1;
        batch->cmdConvert_Click();
        ASSERT_EQ(answers.boxes.size(), 1);

        const QString first = out + "/Harbour - First Light." + ext, second = out + "/02 Second." + ext;
        ASSERT_TRUE(QFileInfo::exists(first)) << QDir(out).entryList().join(", ").toStdString();
        ASSERT_TRUE(QFileInfo::exists(second));
        EXPECT_FALSE(QFileInfo::exists(out + "/01 First." + ext));
        EXPECT_FALSE(QFileInfo::exists(dir.file("escape." + ext)));
        // A track's own artist stays with it.
        EXPECT_EQ(G.CurrentArtist, "Simon; Garfunkel");
        if (ext == "vox") {
            checkBare(first);
            checkBare(second);
            continue;
        }
        const QJsonObject got = readTags({first, second});
        const bool mp3 = ext == "mp3";
        Want a{"Love; Hate", "Simon; Garfunkel", "Parsley; Sage", "Rock", "1", "1999", "", mp3 ? "A. Composer" : "", {}};
        Want b{"Track 02", "Guest Singer", "Parsley; Sage", "Rock", "2", "1999", "", a.composer, {}};
        if (ext == "mp3" || ext == "wma")
            a.pictures = b.pictures = {cover};
        if (ext == "ogg" || ext == "wma")
            a.genre = b.genre = QString();
        check(got[first].toObject(), a, first);
        check(got[second].toObject(), b, second);
        const media::Values values = media::readValues({first}).value(0);
        EXPECT_EQ(values, (media::Values{{"Love; Hate"}, {"Simon; Garfunkel"}, {"Parsley; Sage"}}));
        if (mp3) {
            EXPECT_EQ(got[first].toObject()["isrc"].toString(), "GBXYZ0100001");
            // An address beyond Latin-1 goes in encoded, leading where it did.
            const QUrl stored(got[first].toObject()["artistUrls"].toArray().first().toString(), QUrl::StrictMode);
            EXPECT_TRUE(stored.isValid());
            EXPECT_EQ(stored.host(QUrl::EncodeUnicode), QUrl(artistUrl).host(QUrl::EncodeUnicode));
            EXPECT_EQ(stored.path(), QUrl(artistUrl).path());
        }
        for (const QString &o : {first, second})
            QFile::remove(o);
    }
}

// The album has a cover (the CD window said so), but its file could not be saved in
// the program folder (nor the private one, for M4A): a track asked to carry it fails
// with the reason rather than going without it.
TEST_F(CarryOver, ARippedTrackWhoseAlbumCoverWasNotSavedFails)
{
    const QString temp = platform::joinPath(app, "Temp");
    QDir().mkpath(temp);
    const QString one = platform::joinPath(temp, "01 First.wav");
    ASSERT_TRUE(media::makeAudio(one, {"-ac", "2"}, 0.5));
    const struct {
        int format;
        QString why;
    } cases[] = {{fmt::MP3, "cannot write to " + out + ": the album cover could not be saved in " + app},
                 {fmt::M4A, "cannot write to " + priv.path() + ": the album cover could not be saved there"}};
    for (const auto &[format, why] : cases) {
        SCOPED_TRACE(format);
        G.CurrentAlbum = "Harbour Songs";
        G.flgAddPhoto = 1;
        G.flgM4APhoto = 1;
        G.flgSkipIDForm = 1;
        G.flgCoverReady = 1;
        host.setRows({one});
        host.names = QStringList{"01 First"};
        host.selected = 0;
        host.posn = 0;
        host.format = format;
        answers.boxes.clear();
        G.flgRipConvert = 1;
        G.flgConverting = -1;
        batch->cmdConvert_Click();
        ASSERT_FALSE(answers.boxes.isEmpty());
        EXPECT_TRUE(answers.boxes.first().contains("\n01 First.wav: " + why)) << answers.boxes.join(" / ").toStdString();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    }
}

TEST(RippedTrackName, ChosenTakenAndHostileNames)
{
    TestDir dir;
    G = ProgramValues();
    const QString outDir = dir.file("out"), other = dir.file("other");
    QDir().mkpath(outDir);
    QDir().mkpath(other);
    G.OutputFolder = outDir;
    fx::writeFile(outDir + "/Taken.mp3", "old");
    const struct { const char *what; QString file; QString name; QString want; } cases[] = {
        {"chosen", outDir + "/03 Track.mp3", "Blue Sky", outDir + "/Blue Sky.mp3"},
        {"into the output folder", other + "/03 Track.ogg", "Blue Sky", outDir + "/Blue Sky.ogg"},
        {"five-letter extension", outDir + "/03 Track.g726", "Blue Sky", outDir + "/Blue Sky.g726"},
        {"taken", outDir + "/03 Track.mp3", "Taken", ""},
        {"parent", outDir + "/03 Track.mp3", "../x", ""},
        {"separator", outDir + "/03 Track.mp3", "a/b", ""},
        {"backslash", outDir + "/03 Track.mp3", "a\\b", ""},
        {"control", outDir + "/03 Track.mp3", QString("a") + QChar(0) + "b", ""},
        {"newline", outDir + "/03 Track.mp3", "a\nb", ""},
        {"dot", outDir + "/03 Track.mp3", ".", ""},
        {"dot dot", outDir + "/03 Track.mp3", "..", ""},
        {"empty", outDir + "/03 Track.mp3", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fx::writeFile(c.file, "sound");
        G.RipFileNames[3] = c.name;
        const QString got = renameRippedOutput(c.file, 3);
        const QString want = c.want.isEmpty() ? c.file : c.want;
        EXPECT_EQ(got, want);
        EXPECT_TRUE(QFileInfo::exists(want));
        if (!c.want.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.file));
        }
        QFile::remove(want);
    }
    EXPECT_EQ(QFile(outDir + "/Taken.mp3").size(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    // Track numbers outside the list give no name.
    fx::writeFile(outDir + "/x.mp3", "sound");
    EXPECT_EQ(renameRippedOutput(outDir + "/x.mp3", 101), outDir + "/x.mp3");
    EXPECT_EQ(renameRippedOutput(outDir + "/x.mp3", -1), outDir + "/x.mp3");
}

TEST_F(CarryOver, M4ACommentsAreCutToFortyUnitsWithoutSplittingACharacter)
{
    const QString guitar = QString::fromUtf8("\xF0\x9F\x8E\xB8"); // two UTF-16 units
    const QString a38(38, 'a'), a39(39, 'a');
    struct Case {
        const char *file;
        QString comment, want;
    };
    const Case cases[] = {
        {"split.mp3", a39 + guitar + "tail", a39},
        {"fits.mp3", a38 + guitar + "tail", a38 + guitar},
        {"short.mp3", "Live " + guitar, "Live " + guitar},
    };
    QStringList rows, outs;
    for (const Case &c : cases) {
        media::Tags song = media::sample();
        song.comment = c.comment;
        rows << platform::joinPath(src, c.file);
        outs << out + "/" + QFileInfo(c.file).completeBaseName() + ".m4a";
        ASSERT_TRUE(fx::writeFile(rows.last(), media::mp3(3, song, 20)));
    }
    host.setRows(rows);
    host.format = fmt::M4A;
    batch->btnStart_Click();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].contains("Conversion complete")) << answers.boxes[0].toStdString();
    const QJsonObject got = readTags(outs);
    for (int i = 0; i < outs.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(got[outs[i]].toObject()["comment"].toString(), cases[i].want);
    }
}

TEST_F(CarryOver, AVanishedOrUnwritableOutputIsPassedOverAndAFailedStepGetsNothing)
{
    media::Tags song = media::sample();
    const QString mp3 = platform::joinPath(src, "song.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, song, 20)));
    StepTagInfo step;
    step.sourceFile = mp3;
    step.targetFile = platform::joinPath(out, "gone.mp3");
    EXPECT_EQ(carry->run(step), "");   // nothing there: nothing done, nothing failed

    // A write that fails (a size limit, real for root): the output stays as it was.
    step.targetFile = platform::joinPath(out, "copy.mp3");
    const QByteArray plain = media::mp3(3, media::Tags(), 200);
    ASSERT_TRUE(fx::writeFile(step.targetFile, plain));
    {
        FileSizeLimit limit(plain.size());
        EXPECT_EQ(carry->run(step), QString::fromLocal8Bit(std::strerror(EFBIG)));   // the reason comes back
    }
    QFile f(step.targetFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), plain);
    f.close();
    // A failed or repeated step: no tag, even where one could be written.
    step.stepFailed = 1;
    carry->run(step);
    EXPECT_EQ(readTags({step.targetFile})[step.targetFile].toObject()["title"].toString(), "");
    step.stepFailed = 0;
    carry->run(step);
    EXPECT_EQ(readTags({step.targetFile})[step.targetFile].toObject()["title"].toString(), song.title);
}

// A title longer than ID3v1 holds puts a Lyrics3 block after an MP3 file's audio when
// this program writes its tags: such an MP3 converts again, to WAV and to MP3, whole
// and with its title.
TEST_F(CarryOver, TheProgramsOwnMp3OfALongTitleConvertsAgain)
{
    const QString title = "A title of forty-eight characters, a Lyrics3 one";
    const QString flac = platform::joinPath(src, "long.flac");
    ASSERT_TRUE(media::makeAudio(flac, {}, 2.0));
    media::Tags t = media::sample();
    t.title = title;
    ASSERT_TRUE(media::tagFiles({{flac, t}}));
    runBatch({flac}, fmt::MP3);
    ASSERT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
    const QByteArray own = fx::readFile(out + "/long.mp3");
    ASSERT_EQ(own.mid(own.size() - 128 - 9, 9), "LYRICS200");
    const QString again = platform::joinPath(src, "again.mp3");
    ASSERT_TRUE(fx::writeFile(again, own));
    for (const Format f : {Format{fmt::WAV, "wav"}, Format{fmt::MP3, "mp3"}}) {
        SCOPED_TRACE(f.ext);
        runBatch({again}, f.number);
        EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
        const QString output = out + "/again." + f.ext;
        const QByteArray seconds = runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                       "default=nw=1:nk=1", output});
        EXPECT_NEAR(seconds.trimmed().toDouble(), 2.0, 0.06);
        EXPECT_EQ(readTags({output})[output].toObject()["title"].toString(), title);
    }
}
