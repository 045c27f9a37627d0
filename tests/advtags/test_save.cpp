// "Update File" and "Delete Tags": what reaches the file (read back by the tag library
// and by Python's mutagen), what a failed write does, and the tag holder afterwards.
#include "AdvTagsFixture.h"
#include "common/MediaFixtures.h"
#include "common/FailingFiles.h"
#include "common/SlowFiles.h"
#include "platform/FileTimes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tags/MultiFrameData.h"
#include "tags/OtherWriters.h"
#include "tags/clsID3.h"
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTabBar>
#include <array>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Gives a test a tag reader on the file as it now stands on disk, independent of what the panel
// shows. Build it after the save has settled; built earlier, it would look at the file before the
// edit. As a temporary it lets one assertion read one field, as in Saved(path).tag.Title().
struct Saved {
    clsID3 tag;
    explicit Saved(const QString &path) { tag.setFileName(path); }
};

// The audio after the ID3v2 tag and before the trailing tags.
QByteArray audio(const QString &path)
{
    // The slice starts at the first FF FB pair, the head of an MPEG-1 Layer III frame without a
    // checksum. It therefore suits files whose ID3v2 tag holds no such pair ahead of the audio.
    const QByteArray all = fx::readFile(path);
    const qsizetype start = all.indexOf(QByteArray("\xFF\xFB", 2));
    qsizetype end = all.size();
    // An ID3v1 tag is the last 128 bytes of a file and begins with "TAG": in a 1000-byte file that
    // has one, the audio ends at 872 at the latest.
    if (all.size() >= 128 && all.mid(all.size() - 128, 3) == "TAG")
        end -= 128;
    // A Lyrics3 block sits between the audio and the ID3v1 tag. With no block the search gives -1,
    // which is never above start, so end stays as the ID3v1 check left it.
    const qsizetype lyrics = all.lastIndexOf("LYRICSBEGIN");
    if (lyrics > start)
        end = qMin(end, lyrics);
    return all.mid(start, end - start);
}

} // namespace

// Each case writes song.mp3 anew, loads the folder, edits through the window and judges a fresh
// read of the file. Nothing is clicked, because loading the folder already shows the first row.
TEST_F(AdvTags, UpdateFileWritesTheFieldsAsTheTableSays)
{
    struct Case {
        const char *what;
        // Used to build the starting tag; a case without frames starts from bare audio and ignores
        // it.
        int revision;
        QByteArray frames;
        std::function<void(frmMain *)> edit;
        std::function<void(const clsID3 &)> check;
    };
    // Each frame here holds two parts: a track with its total, and a genre number with a text of
    // its own. The cases can then tell which part an edit changes and which it leaves.
    const QByteArray v3 = fx::text(3, "TIT2", "Song") + fx::text(3, "TRCK", "3/12") + fx::text(3, "TCON", "(12)Chillout");
    // Track number and total share one frame, so typing 4 over 3/12 gives 4 with total 12, while
    // clearing the number takes the total with it. For genres, "rock" is matched to number 17
    // whatever its capitals and keeps the typed spelling; "Nu Yodel" matches no number, so 12
    // stays and the text is replaced; an empty box reads back as 255, no genre.
    const Case cases[] = {
        {"track 3/12 saved as 4", 3, v3, [](frmMain *w) { w->txtTrackNumber->setText("4"); },
         [](const clsID3 &t) { EXPECT_EQ(t.TrackNumber(), "4"); EXPECT_EQ(t.TracksTotal(), "12"); }},
        {"an empty track drops the total too", 3, v3, [](frmMain *w) { w->txtTrackNumber->clear(); },
         [](const clsID3 &t) { EXPECT_EQ(t.TrackNumber(), ""); EXPECT_EQ(t.TracksTotal(), ""); }},
        {"rock typed", 3, v3, [](frmMain *w) { w->cmbGenre->setEditText("rock"); },
         [](const clsID3 &t) { EXPECT_EQ(t.GenreID(), 17); EXPECT_EQ(t.Genre(), "rock"); }},
        {"a genre of its own", 3, v3, [](frmMain *w) { w->cmbGenre->setEditText("Nu Yodel"); },
         [](const clsID3 &t) { EXPECT_EQ(t.GenreID(), 12); EXPECT_EQ(t.Genre(), "Nu Yodel"); }},
        {"no genre", 3, v3, [](frmMain *w) { w->cmbGenre->setEditText(""); },
         [](const clsID3 &t) { EXPECT_EQ(t.GenreID(), 255); EXPECT_EQ(t.Genre(), ""); }},
        {"v2.2 stays v2.2", 2, fx::text(2, "TT2", "Old") + fx::text(2, "TRK", "1/2"),
         [](frmMain *w) { w->txtTitle->setText("Older"); w->txtDiscNumber->setText("1"); w->txtDiscsTotal->setText("2"); },
         [](const clsID3 &t) {
             // The disc number and total were not in the file before, so this also shows that new
             // frames go into a v2.2 tag without lifting it to v2.3.
             EXPECT_EQ(t.ID3RevisionV2(), 2);
             EXPECT_EQ(t.Title(), "Older");
             EXPECT_EQ(t.DiscNumber(), "1");
             EXPECT_EQ(t.DiscsTotal(), "2");
         }},
        {"the same artist URL twice is written once", 3, v3,
         [](frmMain *w) { w->ArtistURL.urls = {"http://same/", "http://same/", "http://other/"}; },
         [](const clsID3 &t) { EXPECT_EQ(t.ArtistURL()->items(), QList<QByteArray>({"http://same/", "http://other/"})); }},
        {"an untagged file gets v2.3", 3, {}, [](frmMain *w) { w->txtComposer->setText("Someone"); },
         [](const clsID3 &t) { EXPECT_EQ(t.ID3RevisionV2(), 3); EXPECT_EQ(t.Composer(), "Someone"); }},
    };
    open(music.path());
    for (const Case &c : cases) {
        // The same name is used again, so the folder holds one file and each case starts from
        // known bytes, not from what the previous save left.
        const QString path = file("song.mp3", c.frames.isEmpty() ? fx::mpegFrames(12) : adv::mp3(c.revision, c.frames));
        w->LoadFolder(music.path());
        settle();
        c.edit(w.get());
        w->Command2_Click();
        settle();
        Saved s(path);
        SCOPED_TRACE(c.what);
        c.check(s.tag);
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(AdvTags, MutagenReadsWhatUpdateFileWrote)
{
    // A missing mutagen fails the test instead of skipping it, so a run on a machine without it
    // cannot pass with this check left out.
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QByteArray jpeg = media::picture("JPG", Qt::darkGreen, 24, 16);
    for (int revision : {3, 4}) {
        SCOPED_TRACE(revision);
        // The year lives in TYER up to v2.3 and in TDRC from v2.4 on, so the starting tag carries
        // the frame its own revision defines.
        const QByteArray date = revision == 3 ? "TYER" : "TDRC";
        const QString path = file(QStringLiteral("v%1.mp3").arg(revision),
                                  adv::mp3(revision, fx::text(revision, "TIT2", "Before") + fx::text(revision, date, "2001")
                                                         + adv::picFrame(revision, "image/jpeg", 3, jpeg),
                                           30));
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(),
                    std::array<timespec, 2>{timespec{1000000000, 0}, timespec{1100000000, 0}}.data(), 0);
        // Hashed before the window touches the file and compared after the save: the tag grows a
        // good deal here, and the audio behind it must come out byte for byte the same.
        const QByteArray audioBefore = fx::sha1(audio(path));
        open(music.path());
        click(QFileInfo(path).fileName());
        int n = 0;
        // Fills the plain boxes of the Advanced panel with a value of their own, so that a box
        // wired to the wrong frame can show up. The two address boxes are left out because they
        // stand for lists and are filled through setUrlText below. The search goes down through
        // nested widgets, so the parent test drops an edit line that belongs to another control.
        for (QLineEdit *box : w->Frame3->findChildren<QLineEdit *>()) {
            if (box == w->txtCommercialInfo || box == w->txtArtistURL || box->parent() != w->Frame3)
                continue;
            // The first three letters of the object name are cut and a running number is added:
            // txtComposer, the first box met, gets "Composer1". The check on TCOM below rests on
            // that order, so a box placed ahead of it changes the expected number.
            box->setText(box->objectName().mid(3) + QString::number(++n));
        }
        w->txtTitle->setText(QStringLiteral("Title é"));
        w->txtArtist->setText(QStringLiteral("Artist ✓"));   // needs Unicode
        w->txtAlbum->setText("Album");
        w->cmbGenre->setEditText("Jazz");
        w->txtTrackNumber->setText("7");
        w->txtYear->setText("2004");
        w->txtComments->setPlainText("A comment");
        w->txtLyrics->setPlainText("Line one\nLine two");
        w->txtBPM->setText("120");
        w->cmbKey->setEditText("A flat");
        w->txtDiscNumber->setText("2");
        w->txtDiscsTotal->setText("3");
        // The step between the two calls matters: setUrlText writes to the entry now shown, and
        // ShowNextValue moves on to a free one. Without the step the second address would take the
        // place of the first.
        w->setUrlText(w->CommercialInfo, "http://shop-one/");
        w->ShowNextValue(w->CommercialInfo);
        w->setUrlText(w->CommercialInfo, "http://shop-two/");
        w->setUrlText(w->ArtistURL, "http://artist-one/");
        w->ShowNextValue(w->ArtistURL);
        w->setUrlText(w->ArtistURL, "http://artist-two/");
        w->Command2_Click();
        settle();
        ASSERT_TRUE(messages.isEmpty());

        // Turns the tag into one JSON object keyed by frame id. Address frames and pictures are
        // gathered in lists since an id may occur more than once; text frames give the list of
        // their values; comment and lyrics give a plain string, where a second frame of the same
        // id would replace the first.
        static const char *script = R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
out = {'version': t.version[1]}
for f in t.values():
    if f.FrameID == 'APIC':
        out.setdefault('APIC', []).append({'mime': f.mime, 'type': int(f.type), 'data': f.data.hex()})
    elif f.FrameID in ('COMM', 'USLT'):
        out[f.FrameID] = str(f.text if f.FrameID == 'USLT' else f.text[0])
    elif f.FrameID.startswith('W'):
        out.setdefault(f.FrameID, []).append(f.url)
    else:
        out[f.FrameID] = [str(x) for x in f.text]
print(json.dumps(out))
)PY";
        bool ok = false;
        const QJsonObject o = QJsonDocument::fromJson(media::runPython(QString::fromUtf8(script), {path}, &ok)).object();
        ASSERT_TRUE(ok);
        // Takes the first value of a text frame, which the script hands over as a list.
        auto text = [&o](const char *id) { return o.value(QLatin1String(id)).toArray().first().toString(); };
        EXPECT_EQ(o["version"].toInt(), revision);
        EXPECT_EQ(text("TIT2"), QStringLiteral("Title é"));
        EXPECT_EQ(text("TPE1"), QStringLiteral("Artist ✓"));
        EXPECT_EQ(text("TALB"), "Album");
        EXPECT_EQ(text("TCON"), "Jazz");   // mutagen names genre (8) by its name
        EXPECT_EQ(text("TRCK"), "7");
        EXPECT_EQ(text("TPOS"), "2/3");
        EXPECT_EQ(text("TBPM"), "120");
        EXPECT_EQ(text("TKEY"), "A flat");
        EXPECT_EQ(o["COMM"].toString(), "A comment");
        EXPECT_EQ(o["USLT"].toString(), "Line one\nLine two");
        // These got their text from the loop over the boxes, so the number at their end depends on
        // the order of the widgets. Apart from the composer, they are checked just for being
        // there.
        const char *ids[] = {"TCOM", "TPE2", "TPE3", "TPE4", "TEXT", "TOPE", "TOAL", "TOFN", "TOLY", "TCOP", "TOWN",
                             "TPUB", "TRSN", "TRSO", "TSRC", "TLAN", "TENC"};
        for (const char *id : ids)
            EXPECT_FALSE(text(id).isEmpty()) << id;
        EXPECT_EQ(text("TCOM"), QStringLiteral("Composer1"));
        EXPECT_TRUE(o["WCOP"].toArray().first().toString().startsWith(QStringLiteral("CopyrightInfo")));
        // Compared as whole arrays, so a lost address, a doubled one or a changed order each fail.
        EXPECT_EQ(o["WCOM"].toArray(), QJsonArray({"http://shop-one/", "http://shop-two/"}));
        EXPECT_EQ(o["WOAR"].toArray(), QJsonArray({"http://artist-one/", "http://artist-two/"}));
        for (const char *id : {"WOAF", "WOAS", "WORS", "WPAY", "WPUB"})
            EXPECT_EQ(o[QLatin1String(id)].toArray().size(), 1) << id;
        // The picture was never edited, so it must come through the rewrite of the tag with the
        // same type, MIME name and bytes.
        const QJsonArray pics = o["APIC"].toArray();
        ASSERT_EQ(pics.size(), 1);
        EXPECT_EQ(pics[0].toObject()["mime"].toString(), "image/jpeg");
        EXPECT_EQ(pics[0].toObject()["type"].toInt(), 3);
        EXPECT_EQ(QByteArray::fromHex(pics[0].toObject()["data"].toString().toLatin1()), jpeg);

        EXPECT_EQ(fx::sha1(audio(path)), audioBefore);
        // The modification time was set to 1100000000 before the window opened; a save must put it
        // back, although it has just written the file.
        const auto times = platform::readFileTimes(path);
        ASSERT_TRUE(times);
        EXPECT_EQ(times->modified.tv_sec, 1100000000);
        // Drops the window with its typed values and address lists, so the v2.4 round starts from
        // a new one.
        w.reset();
    }
}

// Files other programs wrote: several artists and composers, a full date, comments and
// lyrics in other languages, described covers, ReplayGain values in TXXX and APE, no
// genre. The panel shows what mutagen reads first; a save changes the edited field only.
TEST_F(AdvTags, UpdateFileChangesOnlyTheEditedField)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    // One script with two modes. "write" takes the path, the revision and the picture as hex, and
    // stores an ID3v2 tag and an APE tag. "read" prints the repr of each frame, so a change of
    // encoding, language or description counts as a difference too. The comment mutagen derives
    // from an ID3v1 tag is left out, so that it does not count as a change to the ID3v2 frames.
    static const char *script = R"PY(
import sys, json
from mutagen.id3 import ID3, TIT2, TPE1, TCOM, TDRC, TRCK, COMM, USLT, APIC, TXXX
from mutagen.apev2 import APEv2
mode, path = sys.argv[1], sys.argv[2]
if mode == 'write':
    t = ID3()
    t.add(TIT2(encoding=1, text=['Old title']))
    t.add(TPE1(encoding=1, text=['Ann', 'Bob']))
    t.add(TCOM(encoding=1, text=['C1', 'C2']))
    t.add(TDRC(encoding=0, text=['2019-03-01']))
    t.add(TRCK(encoding=0, text=['7/20']))
    t.add(COMM(encoding=1, lang='eng', desc='', text=['first']))
    t.add(COMM(encoding=1, lang='deu', desc='', text=['zweite']))
    t.add(USLT(encoding=1, lang='fra', desc='', text='paroles'))
    for kind, desc in ((3, 'Front'), (4, 'Back')):
        t.add(APIC(encoding=1, mime='image/jpeg', type=kind, desc=desc, data=bytes.fromhex(sys.argv[4])))
    t.add(TXXX(encoding=1, desc='REPLAYGAIN_TRACK_GAIN', text=['-6.50 dB']))
    t.save(path, v2_version=int(sys.argv[3]))
    a = APEv2()
    a['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
    a.save(path)
else:
    out = {k: repr(f) for k, f in ID3(path).items() if k != 'COMM:ID3v1 Comment:eng'}
    out['APE'] = {k: str(v) for k, v in APEv2(path).items()}
    print(json.dumps(out, sort_keys=True))
)PY";
    // In write mode the script prints nothing, so the result is an empty object and the caller
    // drops it.
    auto run = [](const QStringList &args) {
        bool ok = false;
        const QByteArray out = media::runPython(QString::fromUtf8(script), args, &ok);
        EXPECT_TRUE(ok);
        return QJsonDocument::fromJson(out).object();
    };
    const QByteArray jpeg = media::picture("JPG", Qt::darkGreen, 24, 16);
    open(music.path());
    for (int revision : {3, 4}) {
        SCOPED_TRACE(revision);
        // Bare audio is written over the file of the round before, so no v2.3 frame or APE item is
        // left when the v2.4 round starts.
        const QString path = file("other.mp3", fx::mpegFrames(12));
        run({"write", path, QString::number(revision), QString::fromLatin1(jpeg.toHex())});
        const QJsonObject before = run({"read", path});
        w->LoadFolder(music.path());
        settle();
        click("other.mp3");
        // Every value shows, joined as everywhere else; v2.3 holds them as one text.
        EXPECT_EQ(w->txtArtist->text(), revision == 4 ? "Ann; Bob" : "Ann/Bob");
        EXPECT_EQ(w->txtYear->text(), "2019");
        EXPECT_EQ(w->txtTrackNumber->text(), "7");
        // Of two comments without a description, the first (as players show it).
        EXPECT_EQ(w->txtComments->toPlainText(), "first");
        EXPECT_EQ(w->countArt->text(), QStringLiteral("1/2"));

        // A save with nothing edited comes first: mutagen must read the same frames and APE items
        // as before. Only then is a field changed, so a difference seen later comes from that
        // edit.
        w->Command2_Click();

        settle();
        EXPECT_EQ(run({"read", path}), before);

        w->txtTitle->setText("New title");
        w->Command2_Click();
        settle();
        QJsonObject after = run({"read", path});
        // The title is taken out of both views once it has been checked, and what remains is
        // compared as a whole. This catches changes in frames the test does not name.
        EXPECT_TRUE(after.take("TIT2").toString().contains("New title"));
        QJsonObject want = before;
        want.remove("TIT2");
        EXPECT_EQ(after, want);
        EXPECT_TRUE(messages.isEmpty());
    }
    // An address beyond Latin-1 is stored percent-encoded, its host in punycode.
    w->txtAudioURL->setText(QString::fromUtf8("http://пример.example/путь"));
    w->Command2_Click();
    settle();
    // This is the v2.4 file that the last round of the loop left behind.
    Saved s(music.file("other.mp3"));
    // Each path letter becomes its UTF-8 bytes: the first, U+043F, is D0 BF and is written %D0%BF,
    // so four letters give eight escapes. The host cannot be escaped that way and takes its ASCII
    // form, beginning with xn--.
    EXPECT_EQ(s.tag.AudioURL(), "http://xn--e1afmkfd.example/%D0%BF%D1%83%D1%82%D1%8C");
}

// A file several programs tagged in turn, its ID3v2 (TYER and TDRC both), Lyrics3, APE
// and ID3v1 blocks each with values of their own: a typed album changes the album
// alone, in each block.
TEST_F(AdvTags, ATypedAlbumChangesTheAlbumAloneInEachBlock)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    others::Disagreeing blocks;
    ASSERT_TRUE(others::makeDisagreeing(music.path(), blocks));
    // The expected texts show which block the panel goes by: the album comes from ID3v2 where it
    // has one and from Lyrics3 where it has none. The year differs between the v2.3 and the v2.4
    // file.
    const struct {
        QString path;
        const char *album, *year;   // as the panel shows them
    } cases[] = {{blocks.v23, "Album two", "2004"},
                 {blocks.v24, "Album two", "1337"},
                 {blocks.v24NoAlbum, "Album three, from the Lyrics3 block", "1337"}};
    open(music.path());
    for (const auto &c : cases) {
        const QString name = QFileInfo(c.path).fileName();
        SCOPED_TRACE(name.toStdString());
        // Taken before the row is clicked, so it is the state no window has written to. One path
        // goes in and one view comes out; value(0) gives an empty object if there is none.
        const QJsonObject before = others::views({c.path}).value(0);
        click(name);
        EXPECT_EQ(w->txtAlbum->text(), c.album);
        EXPECT_EQ(w->txtYear->text(), c.year);
        EXPECT_EQ(w->txtTitle->text(), "Title two");
        w->txtAlbum->setText("Typed album");
        w->Command2_Click();
        settle();
        others::expectOnlyTyped(before, others::views({c.path}).value(0), others::Typed::Album, "Typed album");
        // The save is followed by a new read of the row, so the panel now shows the album as it
        // came back from the file.
        EXPECT_EQ(w->txtAlbum->text(), "Typed album");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Tags laid out as other programs leave them (unsynchronised, an extended header or its
// flag, a tag with no audio after it): Update File writes each whose panel shows it, as
// the tag editor does, the typed album alone; one whose frames cannot be found is
// refused with that reason, by both editors alike.
TEST_F(AdvTags, UpdateFileWritesEveryTagThePanelShows)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QList<others::Layout> layouts = others::makeLayouts(music.path());
    ASSERT_FALSE(layouts.isEmpty());
    // All views are taken before the first save and paired with the layouts by index, which is why
    // the sizes must agree before the loop starts.
    const QList<QJsonObject> before = others::views(others::pathsOf(layouts));
    ASSERT_EQ(before.size(), layouts.size());
    open(music.path());
    for (int i = 0; i < layouts.size(); ++i) {
        const others::Layout &l = layouts[i];
        SCOPED_TRACE(l.name);
        const QByteArray original = fx::readFile(l.path);
        messages.clear();
        click(QFileInfo(l.path).fileName());
        // A tag whose frames cannot be found is reported as soon as its row is clicked, and again
        // when a save is asked for. The messages are cleared in between, so each step is held to
        // exactly one.
        if (!l.walkable) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], "Read File|Could not read the tags of " + l.path + ": its tag cannot be read.");
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            EXPECT_EQ(w->txtTitle->text(), l.title);
        }
        messages.clear();
        w->txtAlbum->setText("New Album");
        w->Command2_Click();
        settle();
        if (!l.walkable) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], "Update File|The tags of this file could not be written:\n" + l.path
                                       + "\n\nWhy: its tags could not be read (its tag cannot be read). "
                                         "The file is left as it was.");
            // A refusal must leave the very bytes, not merely a tag that reads the same.
            EXPECT_TRUE(fx::readFile(l.path) == original);
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(w->txtAlbum->text(), "New Album");
        EXPECT_EQ(w->txtTitle->text(), l.title);
        others::expectAlbumAlone(before[i], l.path, "New Album");
    }

    // Bytes named MP3 with neither a tag nor audio: shown empty, refused saying so, as
    // the tag editor refuses them.
    const QByteArray garbage(3000, '\x11');
    // The name alone gets the file listed. Unlike the unreadable tags above, clicking it brings no
    // message: there is no tag to fail on, so the panel is simply empty and the refusal comes at
    // the save.
    const QString path = file("garbage.mp3", garbage);
    w->LoadFolder(music.path());
    settle();
    messages.clear();
    click("garbage.mp3");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    w->txtAlbum->setText("New Album");
    w->Command2_Click();
    settle();
    EXPECT_EQ(messages, QStringList{"Update File|The tags of this file could not be written:\n" + path
                                    + "\n\nWhy: it holds no ID3v2 tag and no MPEG audio. The file is left as it was."});
    EXPECT_TRUE(fx::readFile(path) == garbage);
}

TEST_F(AdvTags, AFailedWriteNamesTheFileAndKeepsWhatWasTyped)
{
    // breakIt runs after the panel has read the file and before the save, so the failure meets a
    // row that was shown whole. mend undoes what would otherwise last beyond the case.
    struct Case {
        const char *what;
        std::function<void(const QString &)> breakIt;
        std::function<void()> mend;
        const char *cause;   // what the message says
    };
    // The file size limit holds for the whole process, so the old value is kept here and put back
    // by the "disk full" case.
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"read-only", [](const QString &p) { ::chmod(QFile::encodeName(p).constData(), 0444); },
         [] {}, "the file is read-only"},
        {"gone", [](const QString &p) { QFile::remove(p); }, [] {}, "the file does not exist"},
        {"disk full",
         [](const QString &) {
             // By default this signal ends the process when a write passes the limit. Ignored, it
             // lets the write fail with an error, which is where "File too large" comes from.
             std::signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit drops to 1024 bytes, far less than 30 audio frames need. The
             // hard limit stays open so that the soft one can be raised again.
             rlimit small{1024, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         // The system's reason, never a guess.
         [&saved] { ::setrlimit(RLIMIT_FSIZE, &saved); }, "the new file could not be written: File too large"},
    };
    open(music.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // This needs a song.mp3 that can be written or is not there. Earlier rounds see to that:
        // the retry at the end of a round sets the mode back to 0644, and the "gone" round leaves
        // no file.
        const QString path = file("song.mp3", adv::mp3(3, fx::text(3, "TIT2", "Kept"), 30));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        w->LoadFolder(music.path());
        settle();
        const QByteArray before = fx::readFile(path);
        w->txtTitle->setText("Typed");
        c.breakIt(path);
        w->Command2_Click();
        settle();
        // Comes before the assertions, since a failed ASSERT leaves the test at once and would
        // keep the size limit on for whatever runs next.
        c.mend();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Update File|"));
        EXPECT_TRUE(messages[0].contains(path));
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.cause))) << messages[0].toStdString();
        EXPECT_EQ(w->txtTitle->text(), QStringLiteral("Typed"));
        // The list still shows the title the file holds, while the box above keeps the typed one:
        // a failed save must not update the row.
        EXPECT_EQ(rows()->text(0, 1), QStringLiteral("Kept"));
        if (QFile::exists(path))
            EXPECT_EQ(fx::readFile(path), before);
        // No temporary file may stay behind after a failed write. Hidden has to be asked for,
        // because a directory listing leaves out names with a leading dot by default.
        EXPECT_TRUE(QDir(music.path()).entryList(QDir::Hidden | QDir::Files).filter(".wavelorn").isEmpty());
        // What was typed goes in when tried again once the file can take it.
        if (!QFile::exists(path))
            continue;
        ::chmod(QFile::encodeName(path).constData(), 0644);
        messages.clear();
        w->Command2_Click();
        settle();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(Saved(path).tag.Title(), QStringLiteral("Typed"));
    }
    // Removing tags fails the same way.
    messages.clear();
    // The last round of the loop ended with a retry that went through, so the file can be written
    // again and gets fresh contents here.
    const QString path = file("song.mp3", adv::mp3(3, fx::text(3, "TIT2", "Kept")));
    w->LoadFolder(music.path());
    settle();
    ::chmod(QFile::encodeName(path).constData(), 0444);
    w->Command3_Click();
    settle();
    // The first message is the question, answered with OK; the second is the failure.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Delete Tags|"));
    EXPECT_EQ(w->txtTitle->text(), QStringLiteral("Kept"));
}

// What the question names: the file, the tags Delete Tags removes and those it leaves.
QString deleteQuestion(const QString &path)
{
    // Compared word for word by two tests, so a change to the wording in the window has to be made
    // here as well.
    return "Permanently remove the ID3 and Lyrics3 tags from this file?\n" + path
           + "\nAn APE tag, or an ID3v2 tag another program put after the audio, stays.";
}

TEST_F(AdvTags, DeleteTagsAsksFirstAndLeavesTheAudioValues)
{
    const QString path = file("song.mp3", adv::mp3(3, fx::text(3, "TIT2", "Title") + fx::text(3, "TRCK", "3/12")
                                                          + fx::text(3, "TCON", "(17)") + fx::text(3, "TOWN", "Me"),
                                                   100)
                                              + fx::v1("Title"));
    file("v22.mp3", adv::mp3(2, fx::text(2, "TT2", "Old")));
    open(music.path());
    click("song.mp3");
    const QByteArray before = fx::readFile(path);
    // Sets what the next question box returns. Cancel must leave file and panel as they were, and
    // the question must have been asked exactly once.
    answer = QMessageBox::Cancel;
    w->Command3_Click();
    settle();
    EXPECT_EQ(messages, QStringList{"Remove Tags|" + deleteQuestion(path)});
    EXPECT_EQ(fx::readFile(path), before);
    EXPECT_EQ(w->txtTitle->text(), QStringLiteral("Title"));

    click("v22.mp3");   // the Advanced rows of v2.2, then back to the tagged file
    w->TabStrip1->setCurrentIndex(1);
    click("song.mp3");
    answer = QMessageBox::Ok;
    w->Command3_Click();
    settle();
    const int r = rowOf("song.mp3");
    // The columns filled from the tag go empty, and the genre in column 4 turns to "Unknown".
    // Columns 8 and 9, the length and the bit rate, come from the audio and must still be there.
    for (int c : {1, 2, 3, 5, 6, 7, 10})
        EXPECT_EQ(rows()->text(r, c), QString()) << c;
    EXPECT_EQ(rows()->text(r, 4), QStringLiteral("Unknown"));
    EXPECT_EQ(w->cmbGenre->currentText(), QStringLiteral("Unknown"));
    EXPECT_EQ(rows()->text(r, 8), QStringLiteral("0:02"));
    EXPECT_EQ(rows()->text(r, 9), QStringLiteral("128 kbps CBR"));
    // A file without a tag counts as revision 3, so the file owner row, which v2.2 hides, is on
    // show.
    EXPECT_EQ(G.ID3Revision, 3);
    EXPECT_FALSE(w->txtFileOwner->isHidden());
    // The file was built as ID3v2 tag, 100 audio frames and ID3v1 tag. Equality with the bare
    // frames shows that both tags went and no audio byte did.
    EXPECT_EQ(fx::readFile(path), fx::mpegFrames(100));
}

// Delete Tags removes only tags the panel showed whole. On a row whose read failed
// (at the open or part way) it refuses, saying why and without asking first, however
// the row came to it, and even once the file reads again: the row is read again first
// (a click on it).
// A row read whole is removed on OK and kept on Cancel; a file that fails at the
// delete itself keeps its tags, and the delete goes through once it reads again.
TEST_F(AdvTags, DeleteTagsRemovesOnlyTagsTheRowShowedWhole)
{
    // Refused means no question at all; WriteFailed means the question was answered with OK and
    // the write then failed.
    enum Outcome { Refused, Cancelled, Removed, WriteFailed };
    struct Case {
        const char *what;
        // The file fails while the folder is listed, while the row is read for the
        // panel, and when Delete Tags writes.
        bool failListed, failSelected, failDeleted;
        // This separates a file that reads again from a row that has been read again: with the
        // same failures, only the second click turns Refused into Removed.
        bool readAgain;   // the row is clicked again once the file reads
        Outcome outcome;
    };
    const Case cases[] = {
        {"unreadable throughout", true, true, true, false, Refused},
        {"unreadable when listed and selected, readable again", true, true, false, false, Refused},
        {"readable when listed, unreadable when selected, readable again", false, true, false, false, Refused},
        {"unreadable when selected, read again once readable", true, true, false, true, Removed},
        {"unreadable when listed, read whole when selected", true, false, false, false, Removed},
        {"read whole, Cancel", false, false, false, false, Cancelled},
        {"read whole", false, false, false, false, Removed},
        {"read whole, unreadable at the delete", false, false, true, false, WriteFailed},
    };
    const QByteArray audio = fx::mpegFrames(20);
    // Built from the same 20 frames as the plain audio above, so a complete removal must give
    // exactly those bytes.
    const QByteArray tagged = adv::mp3(3, fx::text(3, "TIT2", "B") + fx::text(3, "TPE1", "Band"), 20) + fx::v1("B");
    const QString question = "Remove Tags|" + deleteQuestion(music.file("b.mp3"));
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    const QString b = music.file("b.mp3");
    open(music.path());
    w->show();
    // The user's way in: a click on the row, a click on the button.
    auto clickRow = [this](const QString &name) {
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        const QRect r = w->ListView1->visualRect(rows()->index(rowOf(name), 0));
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    };
    auto clickDelete = [this] {
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        settle();
    };
    ASSERT_TRUE(w->Command3->isVisible());
    // The button must lie wholly inside the window; a click sent straight to the widget would work
    // even where a user could not reach it.
    ASSERT_TRUE(w->rect().contains(QRect(w->Command3->mapTo(w.get(), QPoint()), w->Command3->size())));

    for (const fx::Failing how : fx::everyFailing) {
        // A read that fails part way gives the bare sentence. A failed open adds the system's text
        // for its error, so the expected reason is built per kind of failure.
        QString reason = "the file could not be read";
        if (how != fx::Failing::Reads)
            reason += ": " + QString::fromLocal8Bit(strerror(how == fx::Failing::OpenEIO ? EIO : EACCES));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(fx::failingName(how)) + ", " + c.what);
            ASSERT_TRUE(fx::writeFile(b, tagged));
            std::optional<fx::FailingFile> failing;
            // The file fails for as long as the FailingFile object lives. The old one is dropped
            // before a new one is made, so two never overlap and failIf(false) simply lets the
            // file read again.
            auto failIf = [&](bool fail) {
                failing.reset();
                if (fail)
                    failing.emplace(b, how);
            };
            failIf(c.failListed);
            w->LoadFolder(music.path());
            settle();
            EXPECT_EQ(column(1).value(rowOf("b.mp3")), c.failListed ? "(the file could not be read)" : "B");
            failIf(c.failSelected);
            clickRow("b.mp3");
            failIf(false);
            if (c.readAgain)
                clickRow("b.mp3");   // the selected row, read again
            // A failed read of the row has left its own message. It is cleared so that the counts
            // below cover the delete alone.
            messages.clear();
            const bool whole = c.outcome != Refused;
            EXPECT_EQ(w->txtTitle->text(), whole ? "B" : "");
            // Both buttons stay on while the list has rows; they refuse instead.
            EXPECT_TRUE(w->Command3->isEnabled());
            EXPECT_TRUE(w->Command2->isEnabled());

            answer = c.outcome == Cancelled ? QMessageBox::Cancel : QMessageBox::Ok;
            // Set after the last click on the row, so this failure meets the delete and not the
            // read for the panel.
            failIf(c.failDeleted);
            clickDelete();
            if (c.outcome == Refused) {
                ASSERT_EQ(messages.size(), 1);
                EXPECT_EQ(messages[0], "Delete Tags|The tags of this file could not be written:\n" + b
                                           + "\n\nWhy: its tags could not be read (" + reason
                                           + "). The file is left as it was.");
            } else if (c.outcome == WriteFailed) {
                ASSERT_EQ(messages.size(), 2);
                EXPECT_EQ(messages[0], question);
                EXPECT_EQ(messages[1], "Delete Tags|The tags of this file could not be written:\n" + b
                                           + "\n\nWhy: the file could not be read. The file is left as it was.");
            } else {
                EXPECT_EQ(messages, QStringList{question});
            }
            // Must be lifted before the file is read back, or the check itself would run into the
            // failure.
            failIf(false);
            const bool removed = c.outcome == Removed;
            EXPECT_EQ(fx::sha1(fx::readFile(b)), fx::sha1(removed ? audio : tagged));
            EXPECT_EQ(w->txtTitle->text(), c.outcome == Refused || removed ? "" : "B");
            // The placeholder stays in the list only if the listing failed and no later read
            // replaced it. A row listed well but refused later keeps "B", because a failed read
            // for the panel does not touch the list.
            const bool neverShown = c.failListed && c.outcome == Refused;
            EXPECT_EQ(column(1).value(rowOf("b.mp3")), removed ? "" : neverShown ? "(the file could not be read)" : "B");

            if (c.outcome == WriteFailed) {
                // Asked again once the file reads, the delete goes through.
                messages.clear();
                // The answer is still OK and the row is not clicked again: the panel's earlier
                // whole read is enough for a second try.
                clickDelete();
                EXPECT_EQ(messages, QStringList{question});
                EXPECT_EQ(fx::sha1(fx::readFile(b)), fx::sha1(audio));
            }
            clickRow("a.mp3");
        }
    }

    // While a row's read is under way its tags are not shown yet: refused.
    ASSERT_TRUE(fx::writeFile(b, tagged));
    // Holds the background reads, so the row stays in the state "being read" until
    // holdWork(false). The button is clicked directly here, since clickDelete also settles and the
    // read cannot finish yet.
    slowfiles::HeldWork held;
    platform::Worker::holdWork(true);
    w->ListView1->selectRow(rowOf("b.mp3"));
    w->ListView1_ItemClick();
    messages.clear();
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Why: its tags are still being read.")) << messages[0].toStdString();
    platform::Worker::holdWork(false);
    settle();
    EXPECT_EQ(fx::sha1(fx::readFile(b)), fx::sha1(tagged));
}

TEST_F(AdvTags, TheTagHolderTakesTheTrackNumberAndLeavesTheFileAlone)
{
    // The file is not rewritten between the cases: each one types over the number the case before
    // it saved.
    const QString path = file("old.mp3", adv::mp3(2, fx::text(2, "TT2", "Old") + fx::text(2, "TRK", "3")));
    open(music.path());
    // The holder keeps a 16-bit whole number while the file takes the text as typed. So 3.5 is 4
    // in the holder and "3.5" in the tag, and 40000, above the limit of 32767, leaves the holder
    // at the -1 set before the save.
    struct Case {
        const char *typed;
        int16_t holder;
    } cases[] = {{"4", 4}, {"3.5", 4}, {"40000", -1}, {"", 0}};   // -1: too big, the holder keeps its number
    for (const Case &c : cases) {
        TagHolder::instance()->HolderTrackNumber = -1;
        // Planted to show that a save takes its fields from the panel: if holder fields were
        // written too, this title would replace "Old" in the file.
        TagHolder::instance()->HolderTitle = QStringLiteral("stale title");
        w->txtTrackNumber->setText(QString::fromLatin1(c.typed));
        w->Command2_Click();
        settle();
        EXPECT_EQ(TagHolder::instance()->HolderTrackNumber, c.holder) << c.typed;
        EXPECT_FALSE(TagHolder::instance()->anyMarked());   // nothing left to ride into another file
        Saved s(path);
        EXPECT_EQ(s.tag.ID3RevisionV2(), 2);
        EXPECT_EQ(s.tag.Title(), QStringLiteral("Old"));   // no stale holder field went in
        EXPECT_EQ(s.tag.TrackNumber(), QString::fromLatin1(c.typed));
    }
    // The holder is one object for the whole program, so it is emptied here for the tests that
    // follow.
    TagHolder::instance()->Clear();
}

// Continuous play changes song while Update File writes: the panel's read of the
// next song lands in the program's holder between every two reads the write
// makes, and none of its fields reaches the saved file.
TEST_F(AdvTags, ASongChangeDuringUpdateFileLeavesTheFileItsOwnFields)
{
    const QString path = file("old.mp3", adv::mp3(3, fx::text(3, "TIT2", "Old") + fx::text(3, "TRCK", "3")));
    // Kept outside the music folder, so that the listing does not show it and old.mp3 is the one
    // row.
    const QString next = home.file("next.mp3");
    ASSERT_TRUE(fx::writeFile(next, adv::mp3(3, fx::text(3, "TIT2", "Next Title") + fx::text(3, "TPE1", "Next Artist") +
                                                  fx::text(3, "TALB", "Next Album") + fx::text(3, "TRCK", "9"))));
    const auto song = TagStore::read(next);
    ASSERT_TRUE(song);
    (void)song->basics();   // computed now, as the panel's worker does before handing it over
    open(music.path());
    click("old.mp3");
    w->txtTrackNumber->setText("4");
    int landed = 0, cleared = 0;
    {
        // Each file read now waits until it is let through. The timer does that from the event
        // loop, which keeps running while Command2_Click writes.
        slowfiles::StalledReads stall;
        QTimer panel;
        QObject::connect(&panel, &QTimer::timeout, [&] {
            if (platform::stalledReads() == 0)
                return;
            // The panel's read stays as it landed: the write never touches the program's holder.
            if (landed > 0 && !TagHolder::instance()->anyMarked())
                ++cleared;
            // The order is the point: the next song is put into the holder first, and then a
            // single read is let through. The holder is thus filled anew before each further read
            // of the write.
            TagHolder::instance()->takeRead(song.get());
            ++landed;
            platform::passStalledReads(1);
        });
        panel.start(0);
        w->Command2_Click();
    }
    // Runs after the block has ended the timer and the stall, so the reads that follow the save
    // are no longer held.
    settle();
    // More than one landing proves that the song change really fell between reads of the write.
    // Otherwise the checks below could pass without the two ever meeting.
    EXPECT_GT(landed, 1);
    EXPECT_EQ(cleared, 0);
    Saved s(path);
    EXPECT_EQ(s.tag.Title(), QStringLiteral("Old"));
    EXPECT_EQ(s.tag.Artist(), QString());
    EXPECT_EQ(s.tag.Album(), QString());
    EXPECT_EQ(s.tag.TrackNumber(), QStringLiteral("4"));
    // The number typed and saved, not the 9 of the next song.
    EXPECT_EQ(TagHolder::instance()->HolderTrackNumber, 4);
    TagHolder::instance()->Clear();
}

TEST_F(AdvTags, TheTitleReadersShowIsShownEditedAndListed)
{
    // Two title frames (readers show the first), and one frame of two titles
    // (shown whole, as every window shows several values).
    const struct {
        const char *what;
        int revision;
        // The frame with two values is given its length, since a zero byte would end a plain
        // string: 1 encoding byte, 5 for First, 1 separator and 6 for Second make 13.
        QByteArray frames;
        const char *shown;
    } cases[] = {
        {"two frames", 3, fx::text(3, "TIT2", "First") + fx::text(3, "TIT2", "Second") + fx::text(3, "TALB", "Album"),
         "First"},
        {"two values", 4, fx::frame(4, "TIT2", QByteArray("\0First\0Second", 13)) + fx::text(4, "TALB", "Album"),
         "First; Second"},
    };
    open(music.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file("t.mp3", adv::mp3(c.revision, c.frames));
        QJsonObject before = media::mutagenFrames(path);
        w->LoadFolder(music.path());
        settle();
        // Checked before the row is clicked, so the list and the panel are each shown to pick the
        // same title.
        EXPECT_EQ(column(1), QStringList{c.shown});
        click("t.mp3");
        EXPECT_EQ(w->txtTitle->text(), c.shown);
        w->txtTitle->setText("New Title");
        w->Command2_Click();
        settle();
        EXPECT_TRUE(messages.isEmpty());
        // The list shows what readers show: the one new title, the only one left.
        EXPECT_EQ(column(1), QStringList{"New Title"});
        QJsonObject after = media::mutagenFrames(path);
        // The new title fits Latin-1 and is stored that way, as a single value in a single frame;
        // the second title must not survive in either form.
        EXPECT_EQ(after.take("TIT2").toString(), "TIT2(encoding=<Encoding.LATIN1: 0>, text=['New Title'])");
        before.remove("TIT2");
        EXPECT_EQ(after, before);
    }
}
