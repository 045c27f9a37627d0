// The tags an opened source carries into the editor's saves: Open, "ID3 TAG
// Info" answered OK or Cancel, then Save as MP3, WMA, M4A and MP4, read back by
// mutagen. Each source follows another with other tags, so nothing may stay.
#include "EditorFixture.h"
#include "common/FailingFiles.h"
#include "tagattributes/TagStore.h"

#include <QAction>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSet>

namespace {

struct Expected {
    QString title, artist, album, year, track, genre;   // empty: none in the file
};

// The six fields as one text per format's own names ("-" for a field the file lacks).
QString fieldsOf(const QJsonObject &t, const QString &ext)
{
    auto v = [&t](const char *key) {
        const QString s = t.value(QString::fromUtf8(key)).toString();
        return s.isEmpty() ? QStringLiteral("-") : s;
    };
    QStringList f;
    if (ext == "mp3") {
        const QString year = t.contains("TDRC") ? v("TDRC") : v("TYER");
        f << v("TIT2") << v("TPE1") << v("TALB") << year << v("TRCK") << v("TCON");
    } else if (ext == "wma") {
        // The converter's own title must not stand beside the real one.
        f << v("Title") + (t.contains("title") ? "+" + v("title") : QString()) << v("Author") << v("WM/AlbumTitle")
          << v("WM/Year") << v("WM/TrackNumber") << v("WM/Genre");
    } else {
        const QString track = v("trkn") == "0" ? QStringLiteral("-") : v("trkn");
        f << v("\u00a9nam") << v("\u00a9ART") << v("\u00a9alb") << v("\u00a9day") << track << v("\u00a9gen");
    }
    return f.join(" / ");
}

QString fieldsOf(const Expected &e)
{
    QStringList f;
    for (const QString &s : {e.title, e.artist, e.album, e.year, e.track, e.genre})
        f << (s.isEmpty() ? QStringLiteral("-") : s);
    return f.join(" / ");
}

media::Tags tags(const QString &title, const QString &genre, const QString &year, const QString &track)
{
    media::Tags t;
    t.title = title;
    t.artist = title + " Band";
    t.album = title + " Album";
    t.comment = "note";
    t.genre = genre;
    t.year = year;
    t.track = track;
    return t;
}

} // namespace

TEST_F(EditorTest, OpenTagWindowAndSaveCarryTheSourcesOwnTags)
{
    frmDialog2 *e = open();
    const QString dir = media.file("in");
    QDir().mkpath(dir);
    const media::Tags mp3Tags = tags("Morning Light", "Rock", "1999", "7");
    const media::Tags wavTags = tags("Talk Radio", "Jazz", "2004", "11");
    const media::Tags m4aTags = tags("Harbour", "Pop", "1987", "4");
    const QString mp3 = dir + "/song.mp3", wav = dir + "/talk.wav", m4a = dir + "/harbour.m4a",
                  plain = dir + "/plain.wav";
    ASSERT_TRUE(taggedMp3(mp3, 3, mp3Tags));
    ASSERT_TRUE(media::makeAudio(wav, {}, 0.3));
    ASSERT_TRUE(media::makeAudio(m4a, {"-c:a", "aac"}, 0.3));
    ASSERT_TRUE(media::tagFiles({{wav, wavTags}, {m4a, m4aTags}}));
    ASSERT_TRUE(media::makeAudio(plain, {}, 0.3));

    auto expected = [](const media::Tags &t) { return Expected{t.title, t.artist, t.album, t.year, t.track, t.genre}; };
    const struct {
        QString source;
        Expected want;
    } sources[] = {
        {mp3, expected(mp3Tags)},
        {wav, expected(wavTags)},
        {m4a, expected(m4aTags)},
        {plain, {}},   // untagged: no genre, no track or year of the file opened before
    };
    const struct {
        QAction *command;
        const char *ext;
    } saves[] = {{e->mnuSaveAsMP3, "mp3"}, {e->mnuSaveAsWMA, "wma"}, {e->mnuSaveasM4A, "m4a"}, {e->mnuSaveasMP4, "mp4"}};

    int n = 0;
    for (const auto &s : sources) {
        for (const bool ok : {true, false}) {
            for (const auto &save : saves) {
                // Cancel changes nothing: what matters is the holder, which the M4A and MP4 saves read.
                if (!ok && (QLatin1String(save.ext) == "mp3" || QLatin1String(save.ext) == "wma"))
                    continue;
                SCOPED_TRACE(QString("%1, %2, %3").arg(s.source, ok ? "OK" : "Cancel", save.ext).toStdString());
                ASSERT_TRUE(openFile(s.source));
                ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
                modals.clear();
                script.push_back([ok](QDialog *d) {
                    if (!ok)
                        return int(QDialog::Rejected);
                    d->findChild<QPushButton *>("cmdOK")->click();
                    return d->result();
                });
                const QString dest = media.file(QString("out%1.%2").arg(n++).arg(save.ext));
                files.push_back(dest);
                save.command->trigger();
                ASSERT_TRUE(settle());
                EXPECT_EQ(modals, QStringList({"frmAACID"}));
                ASSERT_EQ(messages, QStringList({"File Save|File Saved as " + dest}));
                messages.clear();
                EXPECT_EQ(fieldsOf(mutagenTags(dest), save.ext), fieldsOf(s.want));
            }
        }
    }
}

TEST_F(EditorTest, ASourceThatDoesNotOpenLeavesTheTagsOfTheDocumentInHand)
{
    frmDialog2 *e = open();
    const media::Tags t = tags("Talk Radio", "Jazz", "2004", "11");
    const QString wav = media.file("talk.wav"), bad = media.file("bad.mp3");
    ASSERT_TRUE(media::makeAudio(wav, {}, 0.3));
    ASSERT_TRUE(media::tagFiles({{wav, t}}));
    ASSERT_TRUE(taggedMp3(bad, 3, tags("Other", "Metal", "1970", "2")));
    // The tag whole, the sound after it not sound at all.
    const QByteArray bytes = readFile(bad);
    ASSERT_TRUE(bytes.startsWith("ID3"));
    const int tagSize = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
    writeFile(bad, bytes.left(tagSize) + QByteArray(4000, 'z'));
    ASSERT_TRUE(openFile(wav));
    ASSERT_TRUE(openFile(bad));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Open|File has incorrect header information and cannot be edited"))
        << messages[0].toStdString();
    messages.clear();
    EXPECT_EQ(G.TagTitle, t.title);
    EXPECT_EQ(G.TagGenre, t.genre);
    EXPECT_EQ(G.TagTrack, t.track);
    const TagHolder *h = TagHolder::instance();
    EXPECT_EQ(QString(h->HolderTitle), t.title);
    EXPECT_EQ(QString(h->HolderArtist), t.artist);
    EXPECT_EQ(int(h->HolderTrackNumber), 11);
    EXPECT_EQ(int(h->HolderYear), 2004);

    // The next save writes the tags of the document in hand.
    const QString dest = media.file("kept.m4a");
    files.push_back(dest);
    e->mnuSaveasM4A->trigger();   // "ID3 TAG Info" cancelled
    ASSERT_TRUE(settle());
    EXPECT_EQ(fieldsOf(mutagenTags(dest), "m4a"), fieldsOf(Expected{t.title, t.artist, t.album, t.year, t.track, t.genre}));
}

// Values read from the source reach the saves whole: a title or artist that holds
// "; " stays one value, two artists stay two.
TEST_F(EditorTest, SavesKeepTheSourcesValuesWhole)
{
    frmDialog2 *e = open();
    const QString dir = media.file("values");
    QDir().mkpath(dir);
    const QString mp3 = dir + "/one.mp3", wav = dir + "/two.wav";
    ASSERT_TRUE(media::makeAudio(mp3, {"-c:a", "libmp3lame"}, 0.3));
    ASSERT_TRUE(media::makeAudio(wav, {}, 0.3));
    const media::Values one{{"Love; Hate"}, {"Simon; Garfunkel"}, {"Parsley; Sage"}};
    const media::Values two{{"Love; Hate"}, {"Simon", "Garfunkel"}, {"Parsley; Sage"}};
    ASSERT_TRUE(media::tagValues({{mp3, 4, one}, {wav, 4, two}}));
    int n = 0;
    for (const auto &[source, want] : {std::pair{mp3, one}, std::pair{wav, two}}) {
        for (const auto &[command, ext] : {std::pair{e->mnuSaveAsMP3, "mp3"}, std::pair{e->mnuSaveAsWMA, "wma"}}) {
            SCOPED_TRACE(QString("%1 as %2").arg(source, ext).toStdString());
            ASSERT_TRUE(openFile(source));
            script.push_back([](QDialog *d) {
                d->findChild<QPushButton *>("cmdOK")->click();
                return d->result();
            });
            const QString dest = media.file(QString("whole%1.%2").arg(n++).arg(ext));
            files.push_back(dest);
            command->trigger();
            ASSERT_TRUE(settle());
            ASSERT_EQ(messages, QStringList({"File Save|File Saved as " + dest}));
            messages.clear();
            const media::Values got = media::readValues({dest}).value(0);
            EXPECT_EQ(got.title, want.title);
            EXPECT_EQ(got.artist, want.artist);
            EXPECT_EQ(got.album, want.album);
        }
    }
}

namespace {
// Sources: an M4A and an MP3 that hold one artist "Simon; Garfunkel", track 2
// of 9 and two pictures; the M4A genres Rock and Pop, the MP3 Rock.
const char *kSeveralScript = R"PY(
import sys
from mutagen import id3
from mutagen.mp4 import MP4, MP4Cover
m4a, mp3, front, back = sys.argv[1:5]
front, back = open(front, 'rb').read(), open(back, 'rb').read()
m = MP4(m4a)
m['\xa9nam'] = ['Love; Hate']
m['\xa9ART'] = ['Simon; Garfunkel']
m['\xa9gen'] = ['Rock', 'Pop']
m['trkn'] = [(2, 9)]
m['covr'] = [MP4Cover(front, MP4Cover.FORMAT_JPEG), MP4Cover(back, MP4Cover.FORMAT_PNG)]
m.save()
t = id3.ID3()
t.add(id3.TIT2(encoding=3, text='Love; Hate'))
t.add(id3.TPE1(encoding=3, text='Simon; Garfunkel'))
t.add(id3.TCON(encoding=3, text=['Rock']))
t.add(id3.TRCK(encoding=3, text='2/9'))
t.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='cover 1', data=front))
t.add(id3.APIC(encoding=3, mime='image/png', type=4, desc='cover 2', data=back))
t.save(mp3, v2_version=4)
)PY";

} // namespace

// A source's values, track total and pictures reach the saves: the MP3 and WMA
// saves every picture in order, the M4A save the front cover (the encoder takes
// one); one artist that holds "; " stays one value, an M4A's two genres two (one
// text where the encoder takes one).
TEST_F(EditorTest, SavesKeepTheSourcesTrackTotalPicturesAndValues)
{
    frmDialog2 *e = open();
    const QString dir = media.file("several");
    QDir().mkpath(dir);
    const QString m4a = dir + "/song.m4a", mp3 = dir + "/song.mp3";
    const QString frontFile = dir + "/front.bin", backFile = dir + "/back.bin";
    const QByteArray front = media::picture("JPG", Qt::red, 24), back = media::picture("PNG", Qt::green, 24);
    writeFile(frontFile, front);
    writeFile(backFile, back);
    ASSERT_TRUE(media::makeAudio(m4a, {"-c:a", "aac"}, 0.3));
    ASSERT_TRUE(media::makeAudio(mp3, {"-c:a", "libmp3lame"}, 0.3));
    bool ok = false;
    media::runPython(QString::fromLatin1(kSeveralScript), {m4a, mp3, frontFile, backFile}, &ok);
    ASSERT_TRUE(ok);
    auto hash = [](const QByteArray &b) {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex());
    };
    const QStringList both{hash(front), hash(back)};
    const struct {
        QAction *command;
        const char *ext;
        QStringList genres;   // of the M4A source
        bool everyPicture;    // else the front cover
        const char *track;
    } saves[] = {{e->mnuSaveAsMP3, "mp3", {"Rock", "Pop"}, true, "2/9"},
                 {e->mnuSaveAsWMA, "wma", {"Rock", "Pop"}, true, "2"},   // WMA keeps no count of tracks
                 {e->mnuSaveasM4A, "m4a", {"Rock; Pop"}, false, "2/9"}};
    auto read = [](const QString &path) {
        bool ok = false;
        const QJsonObject got = media::fieldsOf({path}, &ok)[path].toObject();
        EXPECT_TRUE(ok) << path.toStdString();
        return got;
    };
    int n = 0;
    for (const QString &source : {m4a, mp3}) {
        const bool fromM4A = source == m4a;
        // The source's pictures in its own order (mutagen writes an MP3's smaller one first).
        const QStringList pictures = media::strings(read(source)["pictures"]);
        ASSERT_EQ(QSet<QString>(pictures.begin(), pictures.end()), QSet<QString>(both.begin(), both.end()));
        for (const auto &save : saves) {
            SCOPED_TRACE(QString("%1 as %2").arg(source, save.ext).toStdString());
            ASSERT_TRUE(openFile(source));
            script.push_back([](QDialog *d) {
                d->findChild<QPushButton *>("cmdOK")->click();
                return d->result();
            });
            const QString dest = media.file(QString("several%1.%2").arg(n++).arg(save.ext));
            files.push_back(dest);
            save.command->trigger();
            ASSERT_TRUE(settle());
            ASSERT_EQ(messages, QStringList({"File Save|File Saved as " + dest}));
            messages.clear();
            const QJsonObject got = read(dest);
            EXPECT_EQ(media::strings(got["artists"]), QStringList{"Simon; Garfunkel"});
            EXPECT_EQ(media::strings(got["genres"]), fromM4A ? save.genres : QStringList{"Rock"});
            EXPECT_EQ(got["track"].toString(), save.track);
            EXPECT_EQ(media::strings(got["pictures"]), save.everyPicture ? pictures : QStringList{hash(front)});
        }
    }
}

// A source that is there but whose tags cannot be read (its reads or its open
// fail in this process: a share that answers with errors, rights taken away for a
// moment) opens without them and the user is told: a save gets none of its tags
// and says so, and the source itself is never a save's destination.
TEST_F(EditorTest, ASourceWhoseTagsCannotBeReadIsSavedWithoutThemAndSaidSo)
{
    frmDialog2 *e = open();
    const media::Tags t = tags("Unread", "Jazz", "2004", "11");
    const QString dir = media.file("in");
    QDir().mkpath(dir);
    const QString mp3 = dir + "/song.mp3";
    ASSERT_TRUE(taggedMp3(mp3, 3, t));
    QStringList sources{mp3};
    QList<QPair<QString, media::Tags>> tagged;
    for (const char *name : {"talk.wav", "river.ogg", "night.wma", "salt.flac", "harbour.m4a"}) {
        const QString file = dir + "/" + name;
        ASSERT_TRUE(media::makeAudio(file, QString(name).endsWith("wma") ? QStringList{"-c:a", "wmav2"} : QStringList{}, 0.3));
        tagged.append({file, t});
        sources << file;
    }
    ASSERT_TRUE(media::tagFiles(tagged));

    int n = 0;
    for (const QString &source : sources) {
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(source.toStdString() + ", " + fx::failingName(how));
            const QByteArray before = QCryptographicHash::hash(readFile(source), QCryptographicHash::Sha1);
            TagStore::forget();
            messages.clear();
            {
                fx::FailingFile failing(source, how);
                ASSERT_TRUE(openFile(source));
            }
            ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
            EXPECT_TRUE(messages[0].startsWith("Open|The tags of this file could not be read: the file could not be read."))
                << messages[0].toStdString();
            messages.clear();
            EXPECT_EQ(G.TagTitle, "");
            EXPECT_EQ(QString(TagHolder::instance()->HolderArtist), "");

            const QString dest = media.file(QString("unread%1.mp3").arg(n++));
            files.push_back(dest);
            script.push_back([](QDialog *d) {
                d->findChild<QPushButton *>("cmdOK")->click();
                return d->result();
            });
            e->mnuSaveAsMP3->trigger();
            ASSERT_TRUE(settle());
            ASSERT_EQ(messages, QStringList({"File Save|File Saved as " + dest + "\nIt was saved without the tags of " +
                                             source + ": the file could not be read."}));
            messages.clear();
            const QString written = fieldsOf(mutagenTags(dest), "mp3");
            EXPECT_FALSE(written.contains("Unread")) << written.toStdString();

            // Saved over itself, the source would lose its tags.
            const QString sameName = source.left(source.size() - 3) + "mp3";
            if (sameName == source) {
                files.push_back(source);
                script.push_back([](QDialog *d) {
                    d->findChild<QPushButton *>("cmdOK")->click();
                    return d->result();
                });
                e->mnuSaveAsMP3->trigger();
                ASSERT_TRUE(settle());
                ASSERT_EQ(messages.size(), 1);
                EXPECT_TRUE(messages[0].contains("cannot be saved over: its tags could not be read"))
                    << messages[0].toStdString();
                messages.clear();
                script.clear();
            }
            EXPECT_EQ(QCryptographicHash::hash(readFile(source), QCryptographicHash::Sha1), before);
        }
    }
}
