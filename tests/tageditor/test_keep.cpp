// What the tag editor writes into files other programs made, compared frame by
// frame with mutagen before and after: a field nobody changed keeps every value,
// values only the end of a file holds are shown and kept (ID3v1, Lyrics3, ID3v1
// before an APE tag), Update All leaves the one new value, the title readers show
// is the one shown and replaced, a New front cover takes the place of the one the
// file shows, a frame that runs past its tag stays.
#include "OtherProgramsFiles.h"
#include "TagEditorFixture.h"
#include "tageditor/frmUpdateAll.h"
#include "tags/clsID3.h"
#include <QCheckBox>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using otherfiles::changed;

namespace {

const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");

// Tags a file with mutagen. Modes: "id3" (the version, then v2.4-style values
// in 2.3 too), "asf", "v1" (an ID3v1 tag after the file's end, no ID3v2 unless
// "title" is given), "ape" (an APE tag appended, as mutagen writes one after an
// ID3v1 tag), "apic" (front and back covers with descriptions).
const char *Script = R"PY(
import sys, json
from mutagen.id3 import ID3, TIT2, TPE1, TCOM, TALB, TRCK, TDRC, COMM, TCON, APIC
from mutagen.asf import ASF
from mutagen.apev2 import APEv2
mode, path = sys.argv[1], sys.argv[2]
arg = sys.argv[3] if len(sys.argv) > 3 else ''
smile = '\U0001F600'
if mode == 'id3':
    t = ID3()
    t.add(TIT2(encoding=3, text=['Title']))
    t.add(TPE1(encoding=3, text=['Artist ' + smile, 'Second Artist']))
    t.add(TCOM(encoding=3, text=['Composer One', 'Composer Two']))
    t.add(TALB(encoding=3, text=['Old Album']))
    t.add(TRCK(encoding=3, text=['3/12']))
    t.add(TDRC(encoding=3, text=['2001']))
    t.add(COMM(encoding=3, lang='eng', desc='', text=['A comment']))
    t.add(TCON(encoding=3, text=['Rock']))
    t.save(path, v2_version=int(arg), v23_sep=None)
elif mode == 'asf':
    f = ASF(path)
    f['Title'] = ['Title']
    f['Author'] = ['Artist ' + smile, 'Second Artist']
    f['WM/Composer'] = ['Composer One', 'Composer Two']
    f['WM/AlbumTitle'] = ['Old Album']
    f['WM/Year'] = ['2001']
    f['Description'] = ['A comment']
    f['WM/Genre'] = ['Rock']
    f.save()
elif mode == 'title':
    t = ID3()
    t.add(TIT2(encoding=3, text=['V2 Title']))
    t.save(path, v2_version=3)
elif mode == 'ape':
    a = APEv2()
    a['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
    a.save(path)
elif mode == 'apic':
    t = ID3(path)
    for kind, desc, colour in ((3, 'Front', arg), (4, 'Back', arg)):
        t.add(APIC(encoding=3, mime='image/png', type=kind, desc=desc, data=bytes.fromhex(colour)))
    t.save(path, v2_version=3)
)PY";

void tag(const QStringList &args)
{
    bool ok = false;
    media::runPython(QString::fromUtf8(Script), args, &ok);
    ASSERT_TRUE(ok) << args.join(' ').toStdString();
}

// The tags ffprobe reads from a file, by lower-case key.
QJsonObject probedTags(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags", "-of", "json", path});
    p.waitForFinished(120000);
    const QJsonObject tags = QJsonDocument::fromJson(p.readAllStandardOutput())["format"]["tags"].toObject();
    QJsonObject out;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        out[it.key().toLower()] = it.value();
    return out;
}

QString text(const QJsonObject &frames, const QString &key) { return QJsonDocument(QJsonArray{frames[key]}).toJson(QJsonDocument::Compact); }

} // namespace

TEST_F(TagEditor, AFieldNobodyChangedKeepsEveryValue)
{
    const struct {
        const char *name;
        const char *album;   // mutagen's key of the album
    } cases[] = {{"v24.mp3", "TALB"}, {"v23.mp3", "TALB"}, {"a.wma", "WM/AlbumTitle"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        if (QString::fromLatin1(c.name).endsWith(".wma")) {
            ASSERT_TRUE(media::makeAudio(path, {"-c:a", "wmav2"}));
            tag({"asf", path});
        } else {
            ASSERT_TRUE(fx::writeFile(path, fx::mpegFrames(20)));
            tag({"id3", path, QString::fromLatin1(c.name).mid(1, 2) == "24" ? "4" : "3"});
        }
        const QJsonObject before = media::mutagenFrames(path);
        open();
        selectFile(path);
        // Both artists and both composers show, whole.
        EXPECT_EQ(w->txtArtist[0]->text(), "Artist " + Smile + "; Second Artist");
        EXPECT_EQ(w->txtComposer[0]->text(), "Composer One; Composer Two");
        w->cmdCopyAll->click();
        type(w->txtAlbum[1], "New Album");
        w->cmdUpdate->click();
        EXPECT_EQ(messages, QStringList());
        const QJsonObject after = media::mutagenFrames(path);
        EXPECT_EQ(changed(before, after), QStringList{QString::fromLatin1(c.album)});
        EXPECT_TRUE(text(after, c.album).contains("New Album"));
        EXPECT_EQ(w->txtArtist[0]->text(), "Artist " + Smile + "; Second Artist");

        // One of the two edited: the other stays beside it.
        type(w->txtComposer[1], "Composer One; Composer Three");
        w->cmdUpdate->click();
        const QJsonObject edited = media::mutagenFrames(path);
        const QString composer = c.album == QLatin1String("TALB") ? "TCOM" : "WM/Composer";
        EXPECT_EQ(changed(after, edited), QStringList{composer});
        EXPECT_TRUE(text(edited, composer).contains("Composer Three"));
        EXPECT_TRUE(text(edited, composer).contains("Composer One"));
    }
}

TEST_F(TagEditor, ValuesOnlyTheEndOfTheFileHoldsAreShownAndKept)
{
    const QByteArray longTitle = "A Title Longer Than Thirty Characters";
    const QByteArray longAlbum = "An Album Longer Than Thirty Characters";
    const QByteArray v1 = fx::v1("Old Title", "Old Artist", "Old Album", "1999", "Old comment", 7, 17);
    const QByteArray lyrics = fx::lyrics3v2({{"IND", "00"}, {"ETT", longTitle}, {"EAL", longAlbum}});
    // A new ID3v2 tag takes what the end held as well, for readers that take the
    // ID3v2 tag alone once there is one: mutagen then reads the comment twice (from
    // ID3v1 and from the new tag), Lyrics3's long title from the new tag, and the
    // values of an ID3v1 tag it does not find before an APE tag.
    const QStringList seeded = {"COMM::eng", "TALB"};
    const struct {
        const char *what;
        QByteArray end;        // what follows the audio
        bool v2Title;          // an ID3v2 tag with only a title
        bool ape;              // an APE tag after it all (as mutagen appends one)
        QStringList shown;     // title, track, album, year, artist, comment, genre as shown
        QStringList changes;   // the frames mutagen reads otherwise after the edit
    } cases[] = {
        {"ID3v1 alone", v1, false, false,
         {"Old Title", "7", "Old Album", "1999", "Old Artist", "Old comment", "Rock"}, seeded},
        {"an ID3v2 title and ID3v1", v1, true, false,
         {"V2 Title", "7", "Old Album", "1999", "Old Artist", "Old comment", "Rock"}, {"TALB"}},
        {"Lyrics3 and ID3v1", lyrics + v1, false, false,
         {QString::fromLatin1(longTitle), "7", QString::fromLatin1(longAlbum), "1999", "Old Artist", "Old comment",
          "Rock"}, seeded + QStringList{"TIT2"}},
        {"ID3v1 before an APE tag", v1, false, true,
         {"Old Title", "7", "Old Album", "1999", "Old Artist", "Old comment", "Rock"},
         seeded + QStringList{"TCON", "TDRC", "TIT2", "TPE1", "TRCK"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file("end.mp3");
        ASSERT_TRUE(fx::writeFile(path, fx::mpegFrames(20)));
        if (c.v2Title)
            tag({"title", path});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(c.end);
        f.close();
        if (c.ape)
            tag({"ape", path});
        const QJsonObject before = media::mutagenFrames(path);
        const QJsonObject probedBefore = probedTags(path);
        open();
        selectFile(path);
        const QStringList now = current();
        EXPECT_EQ((QStringList{now[0], now[1], now[2], now[3], now[4], now[5], now[10]}), c.shown);

        w->cmdCopyAll->click();
        type(w->txtAlbum[1], QString::fromLatin1(longAlbum) + " Two");
        w->cmdUpdate->click();
        EXPECT_EQ(messages, QStringList());
        const QJsonObject after = media::mutagenFrames(path);
        // mutagen reads ID3v1 at the very end only; there it sees the new album.
        QStringList changes = changed(before, after);
        changes.sort();
        EXPECT_EQ(changes, c.changes);
        EXPECT_TRUE(text(after, "TALB").contains(QString::fromLatin1(longAlbum) + " Two"));
        EXPECT_TRUE(text(after, "TPE1").contains("['" + c.shown[4] + "']"));
        // ffmpeg reads ID3v1 only without an ID3v2 tag: what it read before, it
        // still reads.
        const QJsonObject probed = probedTags(path);
        for (auto it = probedBefore.begin(); it != probedBefore.end(); ++it)
            if (it.key() != "album" && it.key() != "title")
                EXPECT_EQ(probed.value(it.key()), it.value()) << qPrintable(it.key());
        EXPECT_EQ(probed.value("title").toString(), c.shown[0]);
        // The MP3 tag library reads the end of the file: the new album there, the
        // rest as it was.
        clsID3 back;
        back.setFileName(path);
        EXPECT_TRUE(back.ID3v1Exists());
        EXPECT_EQ(back.Album(), QString::fromLatin1(longAlbum) + " Two");
        EXPECT_EQ(back.Artist(), "Old Artist");
        EXPECT_EQ(back.Comments(), "Old comment");
        EXPECT_EQ(back.TrackNumber(), "7");
        const QByteArray all = fx::readFile(path);
        const qsizetype v1At = all.lastIndexOf("TAGOld");
        ASSERT_GT(v1At, 0);
        EXPECT_EQ(all.mid(v1At + 63, 30), QByteArray(longAlbum.left(30)));
        if (c.end.startsWith("LYRICSBEGIN")) {
            // The long album in Lyrics3 too; the long title stays.
            EXPECT_TRUE(all.contains("EAL00042" + longAlbum + " Two"));
            EXPECT_TRUE(all.contains("ETT" + QByteArray::number(longTitle.size()).rightJustified(5, '0') + longTitle));
            EXPECT_EQ(back.Title(), QString::fromLatin1(longTitle));
        }
    }
}

TEST_F(TagEditor, UpdateAllLeavesTheOneNewArtist)
{
    for (const char *name : {"a.wma", "a.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = file(QString::fromLatin1(name));
        if (QString::fromLatin1(name).endsWith(".wma")) {
            ASSERT_TRUE(media::makeAudio(path, {"-c:a", "wmav2"}));
            tag({"asf", path});
        } else {
            ASSERT_TRUE(fx::writeFile(path, fx::mpegFrames(20)));
            tag({"id3", path, "4"});
        }
        const QJsonObject before = media::mutagenFrames(path);
        open();
        selectFile(path);
        type(w->txtArtist[1], "UA Artist");
        onModal = [](QDialog *d) {
            auto *picker = qobject_cast<frmUpdateAll *>(d);
            picker->chkArtist->setChecked(true);
            picker->cmdUpdate->click();
            return int(QDialog::Accepted);
        };
        w->Command1->click();
        const QJsonObject after = media::mutagenFrames(path);
        const QString artist = QString::fromLatin1(name).endsWith(".wma") ? "Author" : "TPE1";
        EXPECT_EQ(changed(before, after), QStringList{artist});
        const QJsonValue got = after[artist];
        EXPECT_EQ(got.isArray() ? got.toArray().size() : 1, 1);
        EXPECT_TRUE(text(after, artist).contains("UA Artist"));
        EXPECT_FALSE(text(after, artist).contains("Second"));
        EXPECT_EQ(w->txtArtist[0]->text(), "UA Artist");
    }
}

TEST_F(TagEditor, TheTitleReadersShowIsShownAndReplaced)
{
    const struct {
        const char *what;
        int version;
        QByteArray frames;
    } cases[] = {
        {"two frames", 3, fx::text(3, "TIT2", "First") + fx::text(3, "TIT2", "Second") + fx::text(3, "TALB", "Album")},
        {"two values", 4, fx::frame(4, "TIT2", QByteArray("\0First\0Second", 13)) + fx::text(4, "TALB", "Album")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file("title.mp3");
        ASSERT_TRUE(fx::writeFile(path, fx::tag(c.version, c.frames, 64) + fx::mpegFrames(20)));
        const QJsonObject before = media::mutagenFrames(path);
        ASSERT_TRUE(text(before, "TIT2").contains("First"));
        open();
        selectFile(path);
        // Readers show "First": it leads, the other value beside it.
        EXPECT_EQ(w->txtTitle[0]->text(), "First; Second");
        type(w->txtTitle[1], "New Title");
        w->cmdUpdateTitle->click();
        const QJsonObject after = media::mutagenFrames(path);
        EXPECT_EQ(changed(before, after), QStringList{"TIT2"});
        EXPECT_TRUE(text(after, "TIT2").contains("['New Title']"));
        EXPECT_EQ(w->txtTitle[0]->text(), "New Title");
        clsID3 back;
        back.setFileName(path);
        EXPECT_EQ(back.Title(), "New Title");
    }
}

TEST_F(TagEditor, ANewFrontCoverTakesThePlaceOfTheOneTheFileShows)
{
    const QByteArray red = media::picture("PNG", Qt::red, 12), green = media::picture("PNG", Qt::green, 12);
    // The New frame's front cover, described otherwise, from another file.
    media::Tags source;
    source.pictures = {red};
    selectFile(writeMp3("source.mp3", 3, source));
    w->cmdCopyCover->click();
    ASSERT_EQ(thumbs(true), "100000");
    ASSERT_EQ(w->Images2[1]->details().pictureType, 3);

    const QString path = file("target.mp3");
    ASSERT_TRUE(fx::writeFile(path, fx::mpegFrames(20)));
    tag({"title", path});
    tag({"apic", path, QString::fromLatin1(green.toHex())});
    const QJsonObject before = media::mutagenFrames(path);
    ASSERT_TRUE(before.contains("APIC:Front"));
    selectFile(path);
    w->cmdUpdate->click();
    EXPECT_EQ(messages, QStringList());
    // The old front cover is gone, the back cover stays, and the first picture the
    // file holds is the new front cover.
    const QJsonObject after = media::mutagenFrames(path);
    EXPECT_FALSE(after.contains("APIC:Front"));
    EXPECT_EQ(after["APIC:Back"], before["APIC:Back"]);
    // In the file (mutagen wrote the back cover first), the red cover stands where
    // the old front cover stood.
    const QByteArray all = fx::readFile(path);
    const qsizetype first = all.indexOf("APIC"), second = all.indexOf("APIC", first + 1);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(all.indexOf("APIC", second + 1), -1);
    EXPECT_GT(all.indexOf(green), first);
    EXPECT_LT(all.indexOf(green), second);
    EXPECT_GT(all.indexOf(red), second);
    QStringList rest = changed(before, after);
    rest.sort();
    EXPECT_EQ(rest.size(), 2);   // the new cover's key, and the old one's gone
    EXPECT_TRUE(rest.contains("-APIC:Front"));
}

TEST_F(TagEditor, AFrameThatRunsPastItsTagStays)
{
    // TIT2 claims more bytes than the tag has; readers take the ones it has.
    QByteArray frames = fx::text(3, "TALB", "Album");
    QByteArray cut = fx::text(3, "TIT2", "Cut Title");
    cut.replace(4, 4, fx::be32(40));
    const QString path = file("cut.mp3");
    ASSERT_TRUE(fx::writeFile(path, fx::tag(3, frames + cut, 20) + fx::mpegFrames(20)));
    const QJsonObject before = media::mutagenFrames(path);
    ASSERT_TRUE(text(before, "TIT2").contains("Cut Title"));
    selectFile(path);
    EXPECT_EQ(w->txtTitle[0]->text(), "Cut Title");
    w->cmdCopyAll->click();
    type(w->txtAlbum[1], "New Album");
    w->cmdUpdate->click();
    const QJsonObject after = media::mutagenFrames(path);
    EXPECT_EQ(changed(before, after), QStringList{"TALB"});
    EXPECT_EQ(after["TIT2"], before["TIT2"]);
}

// A user who gives one New field a value (types it, picks it, or clears it with
// Delete in its empty box) changes that field alone: every other frame mutagen and ffprobe read
// is as it was, in ID3v2.3, ID3v2.4, ID3v1-only and WMA files other programs
// wrote. A box nobody filled keeps the file's field.
TEST_F(TagEditor, OneGivenFieldChangesThatFieldAlone)
{
    const QByteArray png = media::picture("PNG", Qt::darkCyan, 24);
    using enum otherfiles::Kind;
    // What the user does in the New frame, and the ffprobe key it changes.
    const struct {
        const char *what;
        std::function<void(frmID3 &)> act;
        const char *probed;
    } actions[] = {
        {"album typed", [](frmID3 &w) { QTest::keyClicks(w.txtAlbum[1], "Typed Album"); }, "album"},
        {"track typed", [](frmID3 &w) { QTest::keyClicks(w.txtTrack[1], "5"); }, "track"},
        {"genre picked", [](frmID3 &w) { QTest::keyClick(w.cboGenre[1], Qt::Key_Down); }, "genre"},
        // Copied with ">", emptied (left out again), then Delete: the artist goes.
        {"artist emptied",
         [](frmID3 &w) {
             w.cmdCopyArtist->click();
             QTest::keyClick(w.txtArtist[1], Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(w.txtArtist[1], Qt::Key_Backspace);
             EXPECT_EQ(w.txtArtist[1]->placeholderText(), "");
             QTest::keyClick(w.txtArtist[1], Qt::Key_Delete);
             EXPECT_EQ(w.txtArtist[1]->placeholderText(), "(cleared)");
         },
         "artist"},
        // Delete in the empty box: the comment goes.
        {"comment emptied",
         [](frmID3 &w) {
             EXPECT_EQ(w.txtComment[1]->placeholderText(), "");
             QTest::keyClick(w.txtComment[1], Qt::Key_Delete);
             EXPECT_EQ(w.txtComment[1]->placeholderText(), "(cleared)");
         },
         "comment"},
    };
    // The frames mutagen reads otherwise afterwards, by kind and action. An
    // ID3v1-only file given a value gains an ID3v2 tag that holds what the ID3v1
    // tag holds (readers that find one read it alone): mutagen then reads the
    // comment from both, COMM::eng beside its "ID3v1 Comment".
    const QStringList expected[4][5] = {
        {{"TALB"}, {"TRCK"}, {"TCON"}, {"-TPE1"}, {"-COMM::eng"}},
        {{"TALB"}, {"TRCK"}, {"TCON"}, {"-TPE1"}, {"-COMM::eng"}},
        {{"COMM::eng", "TALB"}, {"COMM::eng", "TRCK"}, {"COMM::eng", "TCON"}, {"-TPE1"}, {"-COMM:ID3v1 Comment:eng"}},
        {{"WM/AlbumTitle"}, {"WM/TrackNumber"}, {"WM/Genre"}, {"-Author"}, {"-Description"}},
    };
    const char *kinds[] = {"v2.3", "v2.4", "ID3v1 only", "WMA"};
    for (int kind : {V23, V24, V1, Wma}) {
        for (size_t a = 0; a < std::size(actions); ++a) {
            SCOPED_TRACE(std::string(kinds[kind]) + ": " + actions[a].what);
            const QString path = file(kind == Wma ? "given.wma" : "given.mp3");
            ASSERT_TRUE(otherfiles::make(otherfiles::Kind(kind), path, png));
            const QByteArray bytes = fx::readFile(path);
            const QJsonObject before = media::mutagenFrames(path);
            QJsonObject probedBefore = probedTags(path);
            open();
            selectFile(path);
            actions[a].act(*w);
            w->cmdUpdate->click();
            EXPECT_EQ(messages, QStringList());

            const QJsonObject after = media::mutagenFrames(path);
            QStringList changes = changed(before, after);
            changes.sort();
            EXPECT_EQ(changes, expected[kind][a]) << QJsonDocument(after).toJson().toStdString();
            QJsonObject probed = probedTags(path);
            if (kind == Wma) {
                // ffmpeg keeps one of an attribute's two values, the one in the
                // header object it reads last: mutagen puts a second value in the
                // metadata library, TagLib's rewrite keeps both beside the first,
                // so ffmpeg's pick of the two composers moves (mutagen reads both,
                // in their order, as before).
                probed.remove("composer");
                probedBefore.remove("composer");
            }
            EXPECT_EQ(changed(probedBefore, probed), QStringList{QString(a >= 3 ? "-" : "") + actions[a].probed})
                << QJsonDocument(probedBefore).toJson().toStdString() << QJsonDocument(probed).toJson().toStdString();
            EXPECT_EQ(media::audioPart(fx::readFile(path)), media::audioPart(bytes));
            if (kind == V1) {
                // The copied comment is the one ID3v1 holds; the ID3v1 tag changes in
                // the given field's bytes alone.
                EXPECT_TRUE(!after.contains("COMM::eng") || text(after, "COMM::eng").contains("Old comment"));
                const QByteArray v1Before = bytes.right(128), v1After = fx::readFile(path).right(128);
                ASSERT_TRUE(v1After.startsWith("TAG"));
                // Title 3..32, artist 33..62, album 63..92, year 93..96, comment 97..124, track 126, genre 127.
                const struct {
                    int from, size;
                } parts[] = {{63, 30}, {126, 1}, {127, 1}, {33, 30}, {97, 28}};
                QByteArray masked = v1Before, maskedAfter = v1After;
                masked.replace(parts[a].from, parts[a].size, QByteArray(parts[a].size, '?'));
                maskedAfter.replace(parts[a].from, parts[a].size, QByteArray(parts[a].size, '?'));
                EXPECT_EQ(maskedAfter, masked);
                EXPECT_NE(v1After, v1Before);
            }
            messages.clear();
        }
    }
}

// A New frame nobody filled, or one Clear emptied, writes nothing and says why;
// so does Update Title without a typed or copied title. Update All's picker
// still writes the fields it ticks as the New frame shows them.
TEST_F(TagEditor, NothingGivenWritesNothing)
{
    media::Tags t = media::sample();
    t.track = "3";
    const QString path = writeMp3("a.mp3", 4, t);
    const QByteArray bytes = fx::readFile(path);
    const QJsonObject before = media::mutagenFrames(path);
    selectFile(path);
    w->cmdUpdate->click();
    QTest::keyClicks(w->txtAlbum[1], "Typed");
    QTest::keyClicks(w->txtTitle[1], "Typed");
    w->cmdClear->click();
    EXPECT_EQ(w->txtAlbum[1]->text(), "");
    w->cmdUpdate->click();
    w->cmdUpdateTitle->click();
    const QString why = "Nothing to update: type a New value, or copy one with \">\", first. A New box you did not "
                        "fill leaves the file's value as it is.";
    EXPECT_EQ(messages, (QStringList{"Update File|" + why, "Update File|" + why, "Update Title|" + why}));
    EXPECT_EQ(fx::readFile(path), bytes);

    // The track's box keeps what it was given through Clear, as it keeps its text.
    messages.clear();
    QTest::keyClicks(w->txtTrack[1], "9");
    w->cmdClear->click();
    w->cmdUpdate->click();
    EXPECT_EQ(messages, QStringList());
    const QJsonObject after = media::mutagenFrames(path);
    EXPECT_EQ(changed(before, after), QStringList{"TRCK"});
    EXPECT_TRUE(text(after, "TRCK").contains("'9'"));
}
