/*
 * Checks what the track panel shows and keeps for the selected row: its labels, cover, lyrics, the
 * TagHolder values and the cover files it writes. Most tests tag a media file in the fixture's
 * directory, call show() to queue and select it, and compare the panel with what was tagged; some
 * call the readers directly. A read can still be under way when UpdateID or readPlayTags returns,
 * so the tests that look in between wait with platform::waitUntil. The TagHolder is a single
 * instance and the flags in G and info persist, so a test sets markers before a read and puts a
 * mode flag back before a step that needs it off.
 */
#include "trackinfo/TrackInfoFixture.h"
#include "common/FailingFiles.h"
#include "pictureviewer/PictureViewer.h"
#include "tagattributes/TagStore.h"
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QTextBlock>
#include <QTimer>
#include <sys/stat.h>

namespace {
// One colour for each picture of the largest case, seven, so a pixel tells which picture it came
// from.
const QColor Colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white};

// Gives an empty path when the write fails. Callers pass the result straight on, so a failure
// shows up in their checks. The revision is the number after "ID3v2.".
QString writeMp3(const TestDir &dir, const QString &name, int revision, const media::Tags &t)
{
    const QString path = dir.file(name);
    return fx::writeFile(path, media::mp3(revision, t)) ? path : QString();
}
} // namespace

TEST_F(TrackPanel, Mp3ShowsItsTagsCoverAndLyricsInEveryRevision)
{
    for (int rev : {2, 3, 4}) {
        // Seven is one more than the panel keeps, so the limit of six is crossed by the smallest
        // step.
        for (int pictures : {0, 1, 7}) {
            SCOPED_TRACE(QStringLiteral("ID3v2.%1, %2 pictures").arg(rev).arg(pictures).toStdString());
            media::Tags t = media::sample();
            t.year = "2004";
            // Only the part before the slash may reach the holder, so 7 is expected below.
            t.track = "7/12";
            t.lyrics = "Morning light\non the water";
            // Even positions are JPEG and odd ones PNG, so both formats go through the list of
            // kept pictures.
            for (int i = 0; i < pictures; ++i)
                t.pictures << media::picture(i % 2 ? "PNG" : "JPG", Colours[i], 32);
            const QString file = writeMp3(files, QStringLiteral("v%1-%2.mp3").arg(rev).arg(pictures), rev, t);
            // The file is queued twice, which is why the list header counts 2 songs further down.
            show({file, file});

            EXPECT_EQ(labels(), (QStringList{"Morning Light", "Harbour Songs", "The Paper Boats", "Rock", "Live take"}));
            TagHolder *h = TagHolder::instance();
            EXPECT_EQ(h->HolderTitle, "Morning Light");
            EXPECT_EQ(h->HolderGenreText, "Rock");
            EXPECT_EQ(h->HolderGenreIndex, 17);
            EXPECT_EQ(h->HolderYear, 2004);
            EXPECT_EQ(h->HolderTrackNumber, 7);
            EXPECT_EQ(lyrics, "Morning light\non the water");
            EXPECT_EQ(info->nImages, pictures);
            // nImages counts the pictures in the file, while Images2 holds at most six of them.
            // With seven pictures the first is 7 and the count of non-empty entries is 6.
            int kept = 0;
            for (const TagPicture &p : info->Images2)
                kept += p.isEmpty() ? 0 : 1;
            EXPECT_EQ(kept, qMin(pictures, 6));
            if (pictures > 0) {
                // Every picture is a front cover: the box shows the first; the first
                // six are kept in order.
                EXPECT_TRUE(near(coverColour(), Colours[0]));
                // The pictures are 32 pixels wide, so this is the middle, away from edges that
                // JPEG may blur.
                EXPECT_TRUE(near(info->Images2[0].image().pixelColor(16, 16), Colours[0]));
                EXPECT_TRUE(QFileInfo::exists(appFile("TempPic.jpg")));
                EXPECT_TRUE(QFileInfo::exists(privFile("TempPic.jpg")));
            } else {
                EXPECT_TRUE(near(coverColour(), Qt::darkBlue));   // the no-cover picture
                EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));
                EXPECT_FALSE(QFileInfo::exists(privFile("TempPic.jpg")));
            }
            // An MP3 without a cover offers the cover search; one with a cover does not.
            EXPECT_EQ(searchShown(), pictures == 0);
            // The order matters: the old lyrics are switched off before the new ones are switched
            // on.
            EXPECT_EQ(calls, (QStringList{"LyricsOnOff(0)", "LyricsOnOff(1)", "UpdateBigLyrics"}));
            EXPECT_EQ(lyricsBox->toPlainText(), lyrics);
            // Centred: the block's own alignment, else the box's.
            const QTextBlockFormat first = lyricsBox->document()->firstBlock().blockFormat();
            EXPECT_EQ((first.hasProperty(QTextFormat::BlockAlignment)
                           ? first.alignment()
                           : lyricsBox->document()->defaultTextOption().alignment()) & Qt::AlignHCenter,
                      Qt::AlignHCenter);
            EXPECT_EQ(view->headerItem()->text(1), "Title    ( 2 Songs )");
            // Temporary cover files must be gone once the row is shown.
            EXPECT_EQ(QDir(app.path()).entryList({"tmp_cover_pic*"}).size(), 0);
        }
    }
}

TEST_F(TrackPanel, Mp3TitleAndGenreFallBack)
{
    // No title: the file name less its extension. No genre text: the name of
    // the ID3v1 genre number in the main window's own list.
    media::Tags t;
    t.artist = "Band";
    // The ID3v2 tag holds nothing but the artist, so the title has to come from the file name and
    // the genre from number 25 in the ID3v1 tag at the end.
    QByteArray bytes = media::mp3(3, t) + fx::v1("", "Band", "", "", "", -1, 25);
    const QString file = files.file("Track 01.mp3");
    ASSERT_TRUE(fx::writeFile(file, bytes));
    show(file);
    EXPECT_EQ(title->text(), "Track 01");
    // The space before the hyphen belongs to the name in the list, so the expected text has to
    // keep it.
    EXPECT_EQ(genre->text(), "Euro -Techno");
    EXPECT_EQ(TagHolder::instance()->HolderGenreText, "Euro -Techno");
    EXPECT_EQ(TagHolder::instance()->HolderGenreIndex, 25);
    EXPECT_TRUE(lyrics.isEmpty());
    // Without lyrics they are only switched off; there is no second call to show them.
    EXPECT_EQ(calls, QStringList{"LyricsOnOff(0)"});
}

// An MP3 under a name of no type (mutagen's issue_21.id3 is one: an ID3v2.4 tag, then
// MPEG audio) is read as an MP3: every field, its lyrics and its cover; one without a
// tag is named by its file, as an untagged MP3 is.
TEST_F(TrackPanel, AnMp3NamedOtherwiseShowsItsTags)
{
    media::Tags t = media::sample();
    t.year = "2004";
    t.track = "7";
    t.lyrics = "Morning light";
    t.pictures = {media::picture("JPG", Qt::red, 32)};
    const QString tagged = files.file("issue_21.mp3"), bare = files.file("bare.mp3");
    // Encoded under .mp3 names because ffmpeg picks the container by extension; the other names
    // follow later. An ID3v2 version of 0 makes it write no such tag, so the bare file stays
    // untagged.
    for (const QString &p : {tagged, bare})
        ASSERT_TRUE(media::makeAudio(p, {"-c:a", "libmp3lame", "-id3v2_version", "0"}, 0.5));
    ASSERT_TRUE(media::tagFiles({{tagged, t}}));
    const struct {
        QString path;
        QStringList labels;
        QString lyrics;
        int year, pictures;
    } cases[] = {
        {files.file("issue_21.id3"), {"Morning Light", "Harbour Songs", "The Paper Boats", "Rock", "Live take"},
         "Morning light", 2004, 1},
        {files.file("bare.id3"), {"bare", "", "", "", ""}, "", 0, 0},
        {files.file("bare"), {"bare", "", "", "", ""}, "", 0, 0},
    };
    ASSERT_TRUE(QFile::rename(tagged, cases[0].path));
    // The copy has to come before the rename, which takes the source away.
    ASSERT_TRUE(QFile::copy(bare, cases[1].path));
    ASSERT_TRUE(QFile::rename(bare, cases[2].path));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The marker makes an empty result meaningful: for the files without a tag, the read must
        // have cleared it.
        lyrics = "unchanged";
        show(c.path);
        EXPECT_EQ(labels(), c.labels);
        EXPECT_EQ(TagHolder::instance()->HolderYear, c.year);
        EXPECT_EQ(lyrics, c.lyrics);
        EXPECT_EQ(info->nImages, c.pictures);
        if (c.pictures)
            EXPECT_TRUE(near(coverColour(), Qt::red));
    }
}

TEST_F(TrackPanel, NumbersThatAreNotNumbersBecomeZero)
{
    // A leading number counts and the rest is dropped, as in "2004-05-12", and a space before it
    // does no harm. Text without a leading number gives 0, and so does 99999 as a track, which is
    // not cut down to a smaller number.
    const struct {
        const char *year, *track;
        int holderYear, holderTrack;
    } cases[] = {
        {"2004-05-12", "3", 2004, 3},
        {"", "", 0, 0},
        {"unknown", "A1", 0, 0},
        {" 1999", "99999", 1999, 0},
    };
    TagHolder *h = TagHolder::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        h->HolderYear = 1234;   // the last file's values never stay
        h->HolderTrackNumber = 12;
        media::Tags t;
        t.title = "x";
        t.year = c.year;
        t.track = c.track;
        // The same file is overwritten in each round, and the reader is called directly, so the
        // holder can be checked as soon as it returns.
        info->GetIDV2(writeMp3(files, "n.mp3", 3, t));
        EXPECT_EQ(h->HolderYear, c.holderYear);
        EXPECT_EQ(h->HolderTrackNumber, c.holderTrack);
    }
}

TEST_F(TrackPanel, WmaShowsHolderTagsPicturesAndLyrics)
{
    const QString base = files.file("base.wma");
    ASSERT_TRUE(media::makeAudio(base, {"-c:a", "wmav2"}));
    media::Tags t;
    t.title = "Song";
    t.artist = "Band";
    t.album = "Record";
    t.comment = "Remark";
    t.track = "7";
    t.lyrics = "Grüße aus Köln, ñandú";
    t.pictures = {media::picture("JPG", Qt::red, 32), media::picture("PNG", Qt::green, 32),
                  media::picture("JPG", Qt::blue, 32)};
    // Same tags without pictures and lyrics, so whatever differs in the panel comes from those
    // two.
    media::Tags bare = t;
    bare.pictures.clear();
    bare.lyrics.clear();
    bare.genre = "";
    const QString withPictures = files.file("pictures.wma"), plain = files.file("plain.wma");
    ASSERT_TRUE(QFile::copy(base, withPictures) && QFile::copy(base, plain));
    ASSERT_TRUE(media::tagFiles({{withPictures, t}, {plain, bare}}));

    show(withPictures);
    EXPECT_EQ(labels(), (QStringList{"Song", "Record", "Band", "", "Remark"}));
    EXPECT_EQ(TagHolder::instance()->HolderTrackNumber, 7);
    EXPECT_EQ(lyrics, "Grüße aus Köln, ñandú");
    // Lyrics from a WMA file appear in bold.
    EXPECT_TRUE(lyricsBox->document()->defaultFont().bold());
    EXPECT_EQ(info->nImages, 3);
    EXPECT_TRUE(info->flgWMAPicture);
    EXPECT_FALSE(searchShown());
    EXPECT_TRUE(QFileInfo::exists(appFile("TempPic.jpg")));
    EXPECT_TRUE(QFileInfo::exists(privFile("TempPic.jpg")));
    // No working copy may stay in the application directory after the read.
    EXPECT_FALSE(QFileInfo::exists(appFile("WTemp.wma")));

    // Shown second on purpose: the lyrics, the picture count, the flag and TempPic.jpg of the row
    // before would still be there if they were not reset.
    show(plain);
    EXPECT_TRUE(lyrics.isEmpty());
    EXPECT_EQ(info->nImages, 0);
    EXPECT_FALSE(info->flgWMAPicture);
    EXPECT_TRUE(searchShown());
    EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));
    EXPECT_EQ(calls, QStringList{"LyricsOnOff(0)"});
}

TEST_F(TrackPanel, OtherTypesShowTheirOwnTagsNeverThePreviousRows)
{
    media::Tags t;
    t.title = "Previous";
    t.album = "Old";
    t.pictures = {media::picture("JPG", Qt::red, 32)};
    const QString mp3 = writeMp3(files, "a.mp3", 3, t);
    const QString ogg = files.file("b.ogg"), bareOgg = files.file("c.ogg"), wav = files.file("d.wav"),
                  mp2 = files.file("e.mp2");
    for (const QString &f : {ogg, bareOgg, wav, mp2})
        ASSERT_TRUE(media::makeAudio(f));
    TagHolder *h = TagHolder::instance();
    for (const QString &file : {ogg, wav, mp2}) {
        // A write takes the fields set since the last one.
        h->Clear();
        // The album stays unset and the genre is given by number only. The labels must therefore
        // show an empty album and "Rock", the name of 17.
        h->HolderTitle = "Vorbis";
        h->HolderArtist = "Band";
        h->HolderComment = "c";
        h->HolderGenreIndex = 17;
        ASSERT_TRUE(h->WriteTagFile(file));
    }

    for (const QString &file : {ogg, wav, mp2}) {
        SCOPED_TRACE(file.toStdString());
        // The MP3 has an album and a cover, which the files after it lack, so a label or picture
        // left over from it would be noticed. It is shown again before each type.
        show(mp3);
        ASSERT_EQ(title->text(), "Previous");
        show(file);
        EXPECT_EQ(labels(), (QStringList{"Vorbis", "", "Band", "Rock", "c"}));
        EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
        // These types do not offer the cover search even when they have no cover, unlike MP3 and
        // WMA.
        EXPECT_FALSE(searchShown());
        EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));
    }
    // An Ogg file without tags leaves the title empty; the fallback to the file name seen with MP3
    // does not apply.
    show(bareOgg);
    EXPECT_EQ(labels(), (QStringList{"", "", "", "", ""}));
}

TEST_F(TrackPanel, NoSelectionRippedTracksAndTheOutputFolder)
{
    media::Tags t;
    t.title = "Song";
    const QString file = writeMp3(files, "a.mp3", 3, t);
    show(file);
    // Nothing selected: only the lyrics go.
    lyrics = "old";
    // An index of -1 leaves no row selected.
    queue->selectItem(-1);
    // show() has recorded calls of its own, so the list is emptied to catch only those of the
    // UpdateID below.
    calls.clear();
    info->UpdateID();
    EXPECT_EQ(calls, QStringList{"LyricsOnOff(0)"});
    EXPECT_TRUE(lyrics.isEmpty());
    EXPECT_EQ(title->text(), "Song");

    // Ripped tracks show the album in hand, whatever the file holds.
    G.flgRipConvert = 1;
    G.CurrentAlbum = "Disc";
    G.CurrentArtist = "Various";
    G.CurrentGenre = "Pop";
    G.CurrentComment = "ripped";
    show(file);
    EXPECT_EQ(labels(), (QStringList{"a.mp3", "Disc", "Various", "Pop", "ripped"}));
    // The flag would otherwise override the tags in the rest of the test.
    G.flgRipConvert = 0;

    // Same-folder output follows the row; otherwise the chosen folder comes back.
    G.SavedOutputFolder = "/chosen";
    // With the flag set, showing a row changes G.OutputFolder to the folder of its file. With it
    // cleared, the next row brings back SavedOutputFolder.
    G.flgSameFolder = 1;
    show(file);
    EXPECT_EQ(G.OutputFolder, files.path());
    G.flgSameFolder = 0;
    show(file);
    EXPECT_EQ(G.OutputFolder, "/chosen");

    // The path's last three letters decide, dot or not.
    const QString odd = files.file("songmp3");
    ASSERT_TRUE(QFile::copy(file, odd));
    show(odd);
    EXPECT_EQ(title->text(), "Song");

    info->ClearID();
    EXPECT_EQ(labels(), (QStringList{"", "", "", "", ""}));
    EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
    EXPECT_FALSE(searchShown());
}

TEST_F(TrackPanel, PlayerReadsChangeOnlyThePlayValues)
{
    media::Tags t;
    t.title = "Played";
    t.artist = "Band";
    t.album = "Record";
    t.lyrics = "words";
    const QString file = writeMp3(files, "a.mp3", 3, t);
    // Markers in the holder and the label: a read for the player must leave both as they are.
    TagHolder::instance()->HolderTitle = "kept";
    title->setText("kept");
    info->flgPlayRead = 1;
    info->GetIDV2(file);
    info->flgPlayRead = 0;
    EXPECT_EQ(info->PlayTitle, "Played");
    EXPECT_EQ(info->PlayAlbum, "Record");
    EXPECT_EQ(info->PlayArtist, "Band");
    EXPECT_EQ(TagHolder::instance()->HolderTitle, "kept");
    EXPECT_EQ(title->text(), "kept");
    // The tag holds "words", yet a player read of an MP3 does not take the lyrics. For an M4A file
    // it does.
    EXPECT_TRUE(lyrics.isEmpty());

    // An MP2 file fills the holder but leaves the lyrics alone.
    const QString mp2 = files.file("b.mp2");
    // The bytes are those of an MP3; only the name differs. The flag is off again, so this is a
    // normal read that fills the holder, and the .mp2 ending alone makes it leave the lyrics
    // untouched.
    ASSERT_TRUE(fx::writeFile(mp2, media::mp3(3, t)));
    lyrics = "unchanged";
    info->GetIDV2(mp2);
    EXPECT_EQ(TagHolder::instance()->HolderTitle, "Played");
    EXPECT_EQ(lyrics, "unchanged");
}

TEST_F(TrackPanel, DamagedFilesShowWhatCanBeRead)
{
    media::Tags t;
    t.title = "Song";
    t.pictures = {QByteArray("\xFF\xD8\xFF\xE0 not a picture", 20)};
    const QString undecodable = writeMp3(files, "bad-picture.mp3", 3, t);
    show(undecodable);
    EXPECT_EQ(title->text(), "Song");
    // A picture that cannot be decoded still counts, but the box falls back to the no-cover
    // picture and no TempPic.jpg is written.
    EXPECT_EQ(info->nImages, 1);
    EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
    EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));

    // A huge picture costs memory in proportion to what is shown.
    QImage big(6000, 5000, QImage::Format_RGB32);
    big.fill(Qt::green);
    QByteArray jpeg;
    {
        // The braces end the buffer before the array it writes into is extended below.
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        big.save(&b, "JPG", 100);
    }
    jpeg += QByteArray(30 * 1024 * 1024 - jpeg.size(), '\0');   // 30 MB, trailing bytes after the picture
    t.pictures = {jpeg};
    const QString huge = writeMp3(files, "huge.mp3", 3, t);
    show(huge);
    EXPECT_TRUE(near(coverColour(), Qt::green));
    // The longer side is limited to 4096 pixels, so the 6000 of this picture must have been scaled
    // down.
    EXPECT_LE(qMax(info->coverPicture().width(), info->coverPicture().height()), 4096);
    EXPECT_TRUE(QFileInfo::exists(appFile("TempPic.jpg")));

    // A file that vanished after it was queued: the title falls back to its name.
    const QString gone = files.file("gone.mp3");
    // The file was never created. A missing file counts as an MP3 without tags, so it gets a title
    // from its name and the cover search.
    show(gone);
    EXPECT_EQ(labels(), (QStringList{"gone", "", "", "", ""}));
    EXPECT_TRUE(searchShown());
    // The tag still claims the 30 MB picture, but only the first 5000 bytes exist, so the picture
    // cannot be complete and must not be shown.
    const QByteArray truncated = media::mp3(3, t).left(5000);
    const QString cut = files.file("cut.mp3");
    ASSERT_TRUE(fx::writeFile(cut, truncated));
    show(cut);
    EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
}

TEST_F(TrackPanel, ARowWhoseFileNeverOpensLeavesTheWindowAnswering)
{
    // A read that never comes back (held, as a share that stopped answering holds
    // it; a named pipe is refused at once and so cannot stand in for one).
    media::Tags before, held, next;
    before.title = "Before";
    held.title = "Held";
    next.title = "Next";
    const QString first = writeMp3(files, "first.mp3", 3, before), waiting = writeMp3(files, "held.mp3", 3, held),
                  second = writeMp3(files, "second.mp3", 3, next);
    // The first row is the selected one, so its title is what would wrongly stay while the second
    // read hangs.
    show({first, waiting, second});
    ASSERT_EQ(title->text(), "Before");

    // Work has to be held before the row is selected, or the read could finish first and nothing
    // would be waiting.
    platform::Worker::holdWork(true);
    queue->selectItem(1);
    info->UpdateID();
    // The window goes on: a queued timer fires, and after a moment the panel
    // shows nothing rather than the row selected before.
    bool fired = false;
    // A timer of 0 ms fires only when the event loop runs, so it proves that UpdateID returned
    // without blocking the window.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(platform::waitUntil([&] { return fired; }, 20000, 1));
    EXPECT_TRUE(platform::waitUntil([&] { return title->text().isEmpty(); }, 20000, 1));
    EXPECT_TRUE(info->panelPending());
    // While the read is pending the panel belongs to no file, so nothing can be taken for the tags
    // of a row.
    EXPECT_TRUE(info->panelFile().isEmpty());
    EXPECT_TRUE(near(coverColour(), Qt::darkBlue));

    // Another row: the waiting read is ended and dropped, and the row is shown.
    queue->selectItem(2);
    info->UpdateID();
    // Released only after the third row was requested, so the held read is already outdated when
    // it gets to run.
    platform::Worker::holdWork(false);
    settle();
    // Waiting for all workers and then handling the queued events gives a late result of the held
    // row its chance to arrive. If it were not dropped, "Held" would replace "Next" before the
    // checks.
    ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, 20000, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(title->text(), "Next");
    EXPECT_EQ(info->panelFile(), second);
}

TEST_F(TrackPanel, PlayTagsAreReadInPlaceLeavingThePanelAndTheFilesAlone)
{
    media::Tags t;
    t.title = "Windy";
    t.artist = "Gale";
    t.album = "Weather";
    t.lyrics = "Blow, wind";
    const QString mp3 = writeMp3(files, "a.mp3", 3, t), wma = files.file("b.wma"), m4a = files.file("c.m4a");
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}) && media::makeAudio(m4a, {"-c:a", "aac"}));
    ASSERT_TRUE(media::tagFiles({{wma, t}, {m4a, t}}));
    media::Tags shown;
    shown.title = "Shown";
    // Gives the panel and the holder known content that the player's reads must not touch.
    show(writeMp3(files, "shown.mp3", 3, shown));
    TagHolder *h = TagHolder::instance();
    for (const QString &file : {mp3, wma, m4a}) {
        SCOPED_TRACE(file.toStdString());
        // Contents and modification time are both compared, since rewriting a file with the same
        // bytes would show only in the time.
        const QByteArray bytes = fx::readFile(file);
        const QDateTime modified = QFileInfo(file).lastModified();
        lyrics.clear();
        QStringList got;
        // The result arrives through the callback, so the wait below watches this list until it is
        // filled. The parameter called title hides the fixture's label of that name inside the
        // lambda.
        info->readPlayTags(file, [&](const QString &title, const QString &album, const QString &artist) {
            got = {title, album, artist};
        });
        ASSERT_TRUE(platform::waitUntil([&] { return !got.isEmpty(); }, 20000, 1));
        EXPECT_EQ(got, (QStringList{"Windy", "Weather", "Gale"}));
        EXPECT_EQ(info->PlayTitle, "Windy");
        // The lyrics of an M4A file come along, as the player's reader always took them.
        EXPECT_EQ(lyrics, file == m4a ? "Blow, wind" : "");
        EXPECT_EQ(title->text(), "Shown");
        EXPECT_EQ(h->HolderTitle, "Shown");
        EXPECT_EQ(fx::readFile(file), bytes);
        EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    }
    EXPECT_EQ(QDir(app.path()).entryList({"WTemp*"}), QStringList()) << "no copy made";
}

// A field of several values shows whole, "; " between them, whatever the type holds
// it in; the picture of every type that holds one shows in the cover box and
// becomes the row's cover.
TEST_F(TrackPanel, SeveralValuesShowWholeAndEveryTypesPictureIsTheCover)
{
    const QString mp3 = files.file("a.mp3"), mp2 = files.file("b.mp2"), flac = files.file("c.flac"),
                  ogg = files.file("d.ogg"), wma = files.file("e.wma"), wav = files.file("f.wav");
    // Bare MPEG frames are enough for the MP3, since the script adds the tag; the other types need
    // a real container to be tagged.
    ASSERT_TRUE(fx::writeFile(mp3, fx::mpegFrames(20)));
    for (const QString &f : {mp2, flac, ogg, wav})
        ASSERT_TRUE(media::makeAudio(f));
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}));
    const QString picFile = files.file("green.jpg");
    ASSERT_TRUE(fx::writeFile(picFile, media::picture("JPG", Qt::green, 32)));
    bool ok = false;
    // One script writes the same values in the form each type uses. For WMA the picture is packed
    // by hand: a type byte, a 32-bit little-endian length, the MIME type and an empty description
    // as zero-terminated UTF-16, then the picture. Ogg holds a FLAC picture block as base64 text.
    // Type 3 is the front cover.
    media::runPython(QString::fromUtf8(R"PY(
import base64, struct, sys
from mutagen import id3
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import FLAC, Picture
from mutagen.oggvorbis import OggVorbis
artists = ['Artist \U0001F600', 'Second Artist']
pic = open(sys.argv[1], 'rb').read()
for path in sys.argv[2:]:
    if path.endswith(('.mp3', '.mp2')):
        t = id3.ID3()
        t.add(id3.TIT2(encoding=3, text='Song'))
        t.add(id3.TPE1(encoding=3, text=artists))
        t.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=pic))
        t.save(path, v2_version=4)
    elif path.endswith('.wav'):
        from mutagen.wave import WAVE
        w = WAVE(path)
        w.add_tags()
        w.tags.add(id3.TIT2(encoding=3, text='Song'))
        w.tags.add(id3.TPE1(encoding=3, text=artists))
        w.tags.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=pic))
        w.save()
    elif path.endswith('.wma'):
        a = ASF(path)
        a['Title'] = ['Song']
        a['Author'] = artists
        a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', 3, len(pic)) +
                                                 'image/jpeg\0\0'.encode('utf-16-le') + pic)]
        a.save()
    else:
        p = Picture()
        p.type, p.mime, p.data = 3, 'image/jpeg', pic
        f = FLAC(path) if path.endswith('.flac') else OggVorbis(path)
        if path.endswith('.flac'):
            f.add_picture(p)
        else:
            f['metadata_block_picture'] = [base64.b64encode(p.write()).decode('ascii')]
        f['title'] = ['Song']
        f['artist'] = artists
        f.save()
)PY"),
                     {picFile, mp3, mp2, flac, ogg, wma, wav}, &ok);
    ASSERT_TRUE(ok);
    for (const QString &f : {mp3, mp2, flac, ogg, wma, wav}) {
        SCOPED_TRACE(f.toStdString());
        show(f);
        EXPECT_EQ(title->text(), "Song");
        // The emoji takes two UTF-16 units in a QString, so a reader that handles characters
        // singly could damage it. The two artists are joined only for display.
        EXPECT_EQ(artist->text(), QStringLiteral("Artist \U0001F600; Second Artist"));
        EXPECT_TRUE(near(coverColour(), Qt::green));
        EXPECT_FALSE(info->rowCoverJpeg().isEmpty());
    }
}

// The box shows the front cover wherever it stands among the pictures, else the
// first picture, whatever the type holds them in; the row's cover (what outputs
// of one picture take) is the same picture, byte for byte.
TEST_F(TrackPanel, TheBoxShowsTheFrontCoverElseTheFirstPicture)
{
    // The shown colour names the expected picture, because each position in types has its own
    // colour.
    struct Case {
        const char *name;
        QList<int> types;   // of a red, a green and a blue picture, in the file's order
        QColor shown;
    };
    // Type 3 is the front cover, 4 the back cover and 0 any other picture. In {4, 0, 3} the front
    // cover is third, so blue is expected; {0, 0} has none, so the first picture, red, is shown.
    const Case cases[] = {{"back-front", {4, 3}, Qt::green},
                          {"others", {0, 0}, Qt::red},
                          {"back-other-front", {4, 0, 3}, Qt::blue}};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    QStringList paths, pictureFiles;
    for (int i = 0; i < 3; ++i) {
        pictureFiles << files.file(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(fx::writeFile(pictureFiles.last(), media::picture("JPG", colours[i], 32)));
    }
    QJsonArray specs;
    // Paths are added case by case with three extensions each, and the checks below rely on that
    // order to find the case again.
    for (const Case &c : cases) {
        for (const char *ext : {".mp3", ".flac", ".wma"}) {
            const QString path = files.file(QLatin1String(c.name) + ext);
            ASSERT_TRUE(media::makeAudio(path, QLatin1String(ext) == ".mp3"   ? QStringList{"-c:a", "libmp3lame"}
                                               : QLatin1String(ext) == ".wma" ? QStringList{"-c:a", "wmav2"}
                                                                              : QStringList()));
            paths << path;
            QJsonArray types;
            for (int t : c.types)
                types.append(t);
            specs.append(QJsonObject{{"path", path}, {"types", types}});
        }
    }
    // The list goes to Python as a file and the pictures as further arguments, so position i in
    // types refers to picture i. A case with two types leaves the blue picture unused.
    const QString specFile = files.file("specs.json");
    ASSERT_TRUE(fx::writeFile(specFile, QJsonDocument(specs).toJson()));
    bool ok = false;
    media::runPython(QString::fromUtf8(R"PY(
import json, struct, sys
from mutagen import id3
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import FLAC, Picture
pics = [open(p, 'rb').read() for p in sys.argv[2:]]
for s in json.load(open(sys.argv[1])):
    path, types = s['path'], s['types']
    if path.endswith('.mp3'):
        t = id3.ID3()
        for i, kind in enumerate(types):
            t.add(id3.APIC(encoding=3, mime='image/jpeg', type=kind, desc='p%d' % i, data=pics[i]))
        t.save(path)
    elif path.endswith('.wma'):
        a = ASF(path)
        a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', kind, len(pics[i])) +
                                                 'image/jpeg\0\0'.encode('utf-16-le') + pics[i])
                           for i, kind in enumerate(types)]
        a.save()
    else:
        f = FLAC(path)
        for i, kind in enumerate(types):
            p = Picture()
            p.type, p.mime, p.data = kind, 'image/jpeg', pics[i]
            f.add_picture(p)
        f.save()
)PY"),
                     QStringList{specFile} + pictureFiles, &ok);
    ASSERT_TRUE(ok);
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        // Three files belong to each case, so integer division finds it: path 5 is the .wma of
        // case 5 / 3 = 1, "others".
        const Case &c = cases[i / 3];
        show(paths[i]);
        EXPECT_TRUE(near(coverColour(), c.shown));
        const int shownIndex = c.shown == Qt::red ? 0 : c.shown == Qt::green ? 1 : 2;
        EXPECT_EQ(info->rowCoverJpeg(), fx::readFile(pictureFiles[shownIndex]));
    }
}

// A file that is there but cannot be read (its reads or its open fail: a share
// that answers with errors, rights taken away for a moment) is no file without
// tags: the panel says so, shows neither a name for a title nor an empty tag, and
// offers nothing that writes into it (no cover search, no paste of a copied
// picture). Once it reads again, its tags are back.
TEST_F(TrackPanel, AFileThatCannotBeReadIsShownAsSoAndGetsNothingWritten)
{
    media::Tags t;
    t.title = "Song";
    t.artist = "Band";
    t.album = "Record";
    t.pictures = {media::picture("JPG", Qt::red, 32)};
    const QString mp3 = writeMp3(files, "a.mp3", 3, t);
    QList<QPair<QString, media::Tags>> tagged;
    // The MP3 gets its tag while it is written, so it is listed here but left out of the mutagen
    // run for the other five.
    QStringList sources{mp3};
    for (const char *name : {"b.ogg", "c.wav", "d.wma", "e.flac", "f.m4a"}) {
        const QString file = files.file(name);
        ASSERT_TRUE(media::makeAudio(file, QString(name).endsWith("wma") ? QStringList{"-c:a", "wmav2"} : QStringList{}));
        tagged.append({file, t});
        sources << file;
    }
    ASSERT_TRUE(media::tagFiles(tagged));
    // Green, while the files hold a red cover, so it is a picture that a paste would really have
    // changed.
    const QImage copied = PictureViewer::decodeData(media::picture("PNG", Qt::green, 32));

    for (const QString &file : sources) {
        show(file);
        // Labels and cover of a good read are kept to compare with the read after each failure.
        const QStringList read = labels();
        ASSERT_EQ(read.value(0), "Song");
        const QColor readCover = coverColour();
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(file.toStdString() + ", " + fx::failingName(how));
            const QByteArray before = fx::sha1(fx::readFile(file));
            // Drops what was remembered of the good read, so the next show has to go to the file
            // and meet the failure.
            TagStore::forget();
            {
                // The failure ends with the braces. From there on the file could be written again,
                // so the refusals below must come from what the panel knows of the failed read.
                fx::FailingFile failing(file, how);
                show(file);
            }
            EXPECT_EQ(labels(), (QStringList{"Its tags are unknown: the file could not be read", "", "", "", ""}));
            // The message stands in the title label only. In the holder it would count as a title
            // to be written.
            EXPECT_EQ(QString(TagHolder::instance()->HolderTitle), "");
            EXPECT_EQ(info->nImages, 0);
            EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
            EXPECT_FALSE(searchShown());
            EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));
            // Neither the menu of the cover box nor a paste or a search writes.
            info->imgAlbumCover_MouseUp();
            EXPECT_FALSE(calls.join(' ').contains("popup")) << calls.join(' ').toStdString();
            // Set as if a picture had been copied, so the paste is refused because of the unread
            // tags and not for want of a picture.
            G.flgPictureCopied = 1;
            info->imgCopy = copied;
            // Emptied so that the one message expected below is the answer to the paste.
            messages.clear();
            info->mnuPaste_Click();
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains("its tags could not be read (the file could not be read)"))
                << messages[0].toStdString();
            info->cmdCoverSearch_Click();
            // Compared after the menu, the paste and the search, so a write by one of the three
            // would change the hash.
            EXPECT_EQ(fx::sha1(fx::readFile(file)), before);

            // TagStore::forget is not called this time: the failed read must not have been kept as
            // the tags of this file.
            show(file);
            EXPECT_EQ(labels(), read);
            EXPECT_EQ(coverColour(), readCover);
        }
    }
}
