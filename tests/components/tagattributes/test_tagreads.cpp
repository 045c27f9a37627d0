// Reads of a file's tags: a read that fails is no empty tag, and every tag block
// the container allows is read, as other readers (mutagen, ffprobe) read it.
#include "common/FailingFiles.h"
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QStringList titlesOf(const TagSnapshot &snap)
{
    QStringList out;
    for (const TagAttribute &a : snap.attributes)
        if (a.name == QLatin1String("Title"))
            out << a.text;
    return out;
}

QString firstValue(const TagSnapshot &snap, const QString &name)
{
    for (const TagAttribute &a : snap.attributes)
        if (a.name == name)
            return a.text;
    return {};
}

} // namespace

// A read whose file answers with errors, or that is there but does not open (an
// I/O error, rights taken away for a moment), gives no tag and says why, for
// every type: the caller never takes what the failed read left for the file's
// tags, and no write follows it. Once the file reads again, so do its tags. A
// missing file or a folder is no failed read.
TEST(TagReads, AReadThatFailsIsNoEmptyTag)
{
    TestDir dir;
    const media::Tags t = media::sample();
    QList<QPair<QString, media::Tags>> tagged;
    QStringList files;
    const QString mp3 = dir.file("a.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, t)));
    files << mp3;
    for (const char *name : {"b.wav", "c.aiff", "d.wma", "e.flac", "f.ogg", "g.m4a"}) {
        const QString file = dir.file(name);
        ASSERT_TRUE(media::makeAudio(file, QString(name).endsWith("wma") ? QStringList{"-c:a", "wmav2"} : QStringList{}));
        tagged.append({file, t});
        files << file;
    }
    ASSERT_TRUE(media::tagFiles(tagged));
    // Types TagLib reads whole: an APE tag on a Monkey's Audio file.
    const QString ape = dir.file("h.ape");
    ASSERT_TRUE(fx::writeFile(ape, QByteArray("MAC ") + QByteArray(4000, '\x11')));
    bool ok = false;
    media::runPython("import sys\nfrom mutagen.apev2 import APEv2\nt = APEv2()\nt['Title'] = sys.argv[2]\n"
                     "t.save(sys.argv[1])\n",
                     {ape, t.title}, &ok);
    ASSERT_TRUE(ok);
    files << ape;

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        TagStore::forget();
        int status = -1;
        const auto whole = TagStore::readWhole(file, &status);
        ASSERT_TRUE(whole);
        EXPECT_EQ(status, int(TagStore::Ok));
        EXPECT_EQ(whole->basics().title, t.title);
        const QByteArray before = fx::sha1(fx::readFile(file));
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(fx::failingName(how));
            TagStore::forget();
            {
                fx::FailingFile failing(file, how);
                EXPECT_FALSE(TagStore::readWhole(file, &status));
                EXPECT_EQ(status, int(TagStore::ReadFailed));
                EXPECT_FALSE(TagStore::read(file, &status));
                EXPECT_EQ(status, int(TagStore::ReadFailed));
                EXPECT_EQ(TagStore::readStatus(file), int(TagStore::ReadFailed));
                EXPECT_NE(TagStore::setAttribute(file, 0, "WM/AlbumTitle", TagAttribute::String, "Typed", 0),
                          int(TagStore::Ok));
            }
            EXPECT_EQ(fx::sha1(fx::readFile(file)), before);
            const auto again = TagStore::readWhole(file, &status);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->basics().title, t.title);
        }
    }
    int status = -1;
    EXPECT_FALSE(TagStore::read(dir.file("none.mp3"), &status));
    EXPECT_EQ(status, int(TagStore::CannotOpen));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ogg"));
    EXPECT_FALSE(TagStore::read(dir.file("folder.ogg"), &status));
    EXPECT_EQ(status, int(TagStore::CannotOpen));
}

// Tag blocks TagLib's own view of a file passes over, read as mutagen reads them:
// the ID3v2 tag at the start of a Monkey's Audio file (beside its APE tag, which
// comes first), a TAK file's APEv2 tag, and an ID3v2.4 genre held as its number.
TEST(TagReads, EveryTagBlockTheContainerAllowsIsRead)
{
    TestDir dir;
    struct Case {
        const char *name;
        const char *make;       // Python: writes the file at argv[1]
        const char *title, *artist, *album, *genre;
    };
    // A stream of Monkey's Audio or TAK as far as tag readers look at it.
    const char *mac = "open(sys.argv[1], 'wb').write(b'MAC ' + bytes([0x96, 0x0f]) + b'\\x11' * 4000)\n";
    const char *tak =
        "def bits(fields):\n"
        "    v = n = 0\n"
        "    for width, value in fields:\n"
        "        v |= value << n\n"
        "        n += width\n"
        "    return v.to_bytes((n + 7) // 8, 'little')\n"
        "info = bits([(6, 2), (4, 0), (4, 0), (35, 8820), (3, 0), (18, 44100 - 6000), (5, 8), (4, 1), (1, 0)])\n"
        "block = bytes([1]) + (len(info) + 3).to_bytes(3, 'little') + info + b'\\0\\0\\0'\n"
        "open(sys.argv[1], 'wb').write(b'tBaK' + block + bytes(4) + b'\\x22' * 4000)\n";
    const QString id3 = "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON\n"
                        "t = ID3()\n";
    const Case cases[] = {
        {"id3-at-start.ape", "t.add(TIT2(encoding=3, text='Start Title')); t.add(TPE1(encoding=3, text='Start Artist'))\n"
                             "t.save(sys.argv[1], v2_version=3)\n",
         "Start Title", "Start Artist", "", ""},
        // The APE tag is the file's own and comes first; ID3v2 adds what it lacks.
        {"both.ape", "t.add(TIT2(encoding=3, text='Id3 Title')); t.add(TALB(encoding=3, text='Id3 Album'))\n"
                     "t.save(sys.argv[1], v2_version=4)\n"
                     "from mutagen.apev2 import APEv2\na = APEv2(); a['Title'] = 'Ape Title'; a['Artist'] = 'Ape Artist'\n"
                     "a.save(sys.argv[1])\n",
         "Ape Title", "Ape Artist", "Id3 Album", ""},
        {"tagged.tak", "from mutagen.apev2 import APEv2\na = APEv2(); a['Title'] = 'Tak Title'; a['Artist'] = 'Tak Artist'\n"
                       "a['Album'] = 'Tak Album'; a['Genre'] = 'Jazz'\na.save(sys.argv[1])\n",
         "Tak Title", "Tak Artist", "Tak Album", "Jazz"},
        {"numeric-genre.mp3", "t.add(TIT2(encoding=3, text='Numbers')); t.add(TCON(encoding=3, text='13'))\n"
                              "t.save(sys.argv[1], v2_version=4)\n",
         "Numbers", "", "", "Pop"},
        {"two-numeric-genres.mp3", "t.add(TIT2(encoding=3, text='More')); t.add(TCON(encoding=3, text=['35', 'Jazz']))\n"
                                   "t.save(sys.argv[1], v2_version=4)\n",
         "More", "", "", "House; Jazz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name);
        const QString name = QString::fromLatin1(c.name);
        bool ok = false;
        QString script = QStringLiteral("import sys\n");
        if (name.endsWith(".ape"))
            script += QLatin1String(mac);
        else if (name.endsWith(".tak"))
            script += QLatin1String(tak);
        else
            ASSERT_TRUE(fx::writeFile(file, media::mp3(3, media::Tags())));
        script += id3 + QLatin1String(c.make);
        media::runPython(script, {file}, &ok);
        ASSERT_TRUE(ok);
        // The fixture is what mutagen reads: the TAK file whole, the others' tags.
        const QByteArray peer = media::runPython(
            "import sys, mutagen\nfrom mutagen.tak import TAK\nfrom mutagen.id3 import ID3\n"
            "from mutagen.apev2 import APEv2\np = sys.argv[1]\n"
            "if p.endswith('.tak'):\n    print(TAK(p)['Title'])\n"
            "elif p.endswith('.mp3'):\n    print(ID3(p)['TIT2'])\n"
            "else:\n    print(ID3(p)['TIT2'] if 'both' not in p else APEv2(p)['Title'])\n",
            {file}, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(QString::fromUtf8(peer).trimmed(), QString::fromLatin1(c.title));

        TagStore::forget();
        const auto snap = TagStore::readWhole(file);
        ASSERT_TRUE(snap);
        const TagBasics &b = snap->basics();
        EXPECT_EQ(b.title, QString::fromLatin1(c.title));
        EXPECT_EQ(b.artist, QString::fromLatin1(c.artist));
        EXPECT_EQ(b.album, QString::fromLatin1(c.album));
        EXPECT_EQ(b.genre, QString::fromLatin1(c.genre));
        // One title each, as readers show it: the first tag's.
        EXPECT_EQ(titlesOf(*snap), QStringList{QString::fromLatin1(c.title)});
        if (*c.genre)
            EXPECT_EQ(firstValue(*snap, "WM/Genre"), QString::fromLatin1(c.genre).section("; ", 0, 0));
    }
}
