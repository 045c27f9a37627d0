// Cross-checks with an independent ID3 implementation (Python's mutagen).
#include "TagFixtures.h"
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tags/APicDecoder.h"
#include "tags/clsID3.h"
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>

using namespace fx;

namespace {

// Serves as the second opinion for the tests below. "write" builds a tag from a JSON description,
// and "read" prints a tag as JSON: text frames as lists of values under their id, comments as
// "COMM:" plus description, pictures as "APIC" or "APIC:" plus description with the data in hex,
// and addresses as one list for each id. The tests look results up by exactly these keys, so a
// change to them has to be made on both sides.
const char *kScript = R"PY(
import sys, json, hashlib
from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TRCK, TYER, TDRC, APIC, WOAR
mode, path = sys.argv[1], sys.argv[2]
if mode == 'write':
    spec = json.loads(sys.argv[3])
    enc, ver = spec['enc'], spec['version']
    t = ID3()
    t.add(TIT2(encoding=enc, text=[spec['title']]))
    t.add(TPE1(encoding=enc, text=[spec['artist']]))
    t.add(TALB(encoding=enc, text=[spec['album']]))
    t.add(COMM(encoding=enc, lang='eng', desc='', text=[spec['comment']]))
    t.add(TRCK(encoding=enc, text=['3/9']))
    t.add(TDRC(encoding=enc, text=['2007']))
    t.add(WOAR(url='http://artist.example/'))
    t.add(APIC(encoding=enc, mime='image/jpeg', type=3, desc='', data=bytes.fromhex(spec['picture'])))
    if 'back' in spec:
        t.add(APIC(encoding=enc, mime='image/jpeg', type=4, desc=spec['back'], data=bytes.fromhex(spec['picture'])))
    t.save(path, v2_version=ver)
else:
    t = ID3(path)
    out = {'version': t.version[1]}
    for f in t.values():
        if f.FrameID == 'APIC':
            out['APIC' + (':' + f.desc if f.desc else '')] = {'mime': f.mime, 'type': int(f.type), 'data': f.data.hex()}
        elif f.FrameID == 'COMM':
            out['COMM:' + f.desc] = [str(x) for x in f.text]
        elif f.FrameID.startswith('W'):
            out.setdefault(f.FrameID, []).append(f.url)
        else:
            out[f.FrameID] = [str(x) for x in f.text]
    print(json.dumps(out))
)PY";

// Encodes a small real image, because WeReadWhatMutagenWrites has it decoded and compares the
// bytes too. The buffer writes into out and must be open before the image is saved.
QByteArray jpeg()
{
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

// Finds a Python with mutagen and puts the script into the test's own directory. Each test then
// pairs clsID3 with runs of that script on the same file, one side writing and the other reading.
class Mutagen : public ::testing::Test {
protected:
    void SetUp() override
    {
        python = mutagenPython();
        // A skip in SetUp also skips the test body, so the tests can rely on python and script
        // being set.
        if (python.isEmpty())
            GTEST_SKIP() << "python3 with mutagen is not installed";
        script = dir.file("id3tool.py");
        writeFile(script, kScript);
    }
    // Returns an empty object when the output is not JSON, so the checks on its values fail in
    // place of a crash.
    QJsonObject readWithMutagen(const QString &file)
    {
        int code = -1;
        const QByteArray out = runTool(python, {script, "read", file}, &code);
        EXPECT_EQ(code, 0);
        return QJsonDocument::fromJson(out).object();
    }
    // A missing key gives an empty array, whose element 0 is undefined and turns into an empty
    // string, so a lost frame shows up as a failed comparison.
    static QString first(const QJsonObject &o, const char *key) { return o.value(key).toArray().at(0).toString(); }
    // The bytes between the ID3v2 tag and the ID3v1 tag.
    static QByteArray audioPart(const QByteArray &f)
    {
        // An APE tag or Lyrics3 block before ID3v1 would count as audio here. The tests that
        // compare hashes use texts well under 30 characters, such as the 16 of the Greek comment,
        // which need no Lyrics3 block.
        qsizetype start = 0;
        // The size in the header leaves out the header's own ten bytes.
        if (f.startsWith("ID3"))
            start = 10 + ((f[6] << 21) | (f[7] << 14) | (f[8] << 7) | f[9]);
        qsizetype end = f.size();
        if (f.size() >= 128 && f.mid(f.size() - 128, 3) == "TAG")
            end -= 128;
        return f.mid(start, end - start);
    }

    TestDir dir;
    QString python, script;
};

} // namespace

TEST_F(Mutagen, WeReadWhatMutagenWrites)
{
    const QByteArray picture = jpeg();
    const QString greek = QString::fromUtf8("Ψυχή"), latin = QString::fromLatin1("Caf\xE9 cr\xE8me");
    struct Case { int version, enc; QString text; };
    // Encoding 0 is Latin-1 and cannot hold the Greek text, so it is paired with the Latin one.
    // Encoding 3 is UTF-8, which belongs to v2.4.
    const Case cases[] = {{3, 0, latin}, {3, 1, greek}, {4, 0, latin}, {4, 1, greek}, {4, 3, greek}};
    for (const Case &c : cases) {
        const QString path = dir.file(QStringLiteral("m%1%2.mp3").arg(c.version).arg(c.enc));
        ASSERT_TRUE(writeFile(path, mpegFrames(10)));
        // Having "back" in the description makes the script add a second picture, of type 4 and
        // with a description in the script under test.
        QJsonObject spec{{"enc", c.enc}, {"version", c.version}, {"title", "T " + c.text}, {"artist", "A " + c.text},
                         {"album", "B " + c.text}, {"comment", "C " + c.text}, {"picture", QString::fromLatin1(picture.toHex())},
                         {"back", "Back " + c.text}};
        int code = -1;
        // The description travels as a single command line argument, with the picture in hex.
        runTool(python, {script, "write", path, QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))}, &code);
        ASSERT_EQ(code, 0);

        clsID3 t;
        t.setFileName(path);
        SCOPED_TRACE(QStringLiteral("v2.%1 encoding %2").arg(c.version).arg(c.enc).toStdString());
        EXPECT_EQ(t.ID3RevisionV2(), c.version);
        EXPECT_EQ(t.Title(), "T " + c.text);
        EXPECT_EQ(t.Artist(), "A " + c.text);
        EXPECT_EQ(t.Album(), "B " + c.text);
        EXPECT_EQ(t.Comments(), "C " + c.text);
        EXPECT_EQ(t.TrackNumber(), "3");
        EXPECT_EQ(t.TracksTotal(), "9");
        EXPECT_EQ(t.Year(), "2007");
        // The lists of addresses and pictures count from 1.
        EXPECT_EQ(t.ArtistURL()->Item(1), "http://artist.example/");
        // An ASSERT, because the decoding below needs the first picture to be there.
        ASSERT_EQ(t.AttachedPictures()->Count(), 2);
        QString mime;
        int type = 0;
        QImage pic;
        QByteArray data;
        EXPECT_TRUE(APicDecoder().DecodeImage(*t.AttachedPictures(), 1, mime, type, pic, t.ID3RevisionV2(), data));
        EXPECT_EQ(mime, "image/jpeg");
        EXPECT_EQ(type, 3);
        // The picture must come out with the very bytes that went in, not just as an image that
        // looks the same.
        EXPECT_EQ(data, picture);
        // This is the rate of the mpegFrames() audio, so the search for the first frame has passed
        // over the whole tag, pictures included.
        EXPECT_DOUBLE_EQ(t.BitRate(), 128000);

        // Rewritten with unchanged fields: the audio stays byte for byte, mutagen still agrees.
        const QByteArray audioBefore = audioPart(readFile(path));
        ASSERT_TRUE(t.UpdateID3Tags());
        // Comparing hashes keeps a failure message short where the audio itself would fill pages.
        EXPECT_EQ(sha1(audioPart(readFile(path))), sha1(audioBefore));
        const QJsonObject back = readWithMutagen(path);
        EXPECT_EQ(first(back, "TIT2"), "T " + c.text);
        EXPECT_EQ(first(back, "COMM:"), "C " + c.text);
        EXPECT_EQ(back.value("APIC").toObject().value("data").toString(), QString::fromLatin1(picture.toHex()));
        // A described picture keeps its description, whatever its script.
        EXPECT_EQ(back.value("APIC:Back " + c.text).toObject().value("type").toInt(), 4);
    }
}

TEST_F(Mutagen, MutagenReadsWhatWeWrite)
{
    const QByteArray picture = jpeg();
    const QString greek = QString::fromUtf8("Ελληνικά"), latin = QString::fromLatin1("Na\xEFve");
    for (int version : {2, 3, 4}) {
        for (const QString &value : {latin, greek}) {
            const QString path = dir.file(QStringLiteral("w%1.mp3").arg(version));
            const QByteArray audio = mpegFrames(12);
            // An old tag makes the write keep its revision, which covers v2.2 and v2.4. For v2.3
            // the file has no tag, so this round also checks that a new tag is created as v2.3.
            const QByteArray old = version == 3 ? QByteArray() : tag(version, text(version, version == 2 ? "TT2" : "TIT2", "old"), 64);
            ASSERT_TRUE(writeFile(path, old + audio));
            clsID3 t;
            t.setFileName(path);
            t.setTitle("Title " + value);
            t.setArtist("Artist " + value);
            t.setAlbum("Album " + value);
            t.setComments("Comment " + value);
            t.setTrackNumber("4");
            t.setTracksTotal("10");
            t.setYear("1998");
            t.setGenre("Rock");
            t.setGenreID(17);
            t.ArtistURL()->Add("http://artist.example/");
            // v2.2 names the picture format with three letters, later revisions with a MIME type.
            // The revision is passed along because the layout of the entry depends on it.
            APicDecoder().InsertImageData(*t.AttachedPictures(), 1, version == 2 ? "JPG" : "image/jpeg", 3, picture, t.ID3RevisionV2());
            ASSERT_TRUE(t.UpdateID3Tags());
            // The audio is compared with the bytes first generated, so the write may put tags
            // before and after it but change nothing within.
            EXPECT_EQ(sha1(audioPart(readFile(path))), sha1(audio));

            SCOPED_TRACE(QStringLiteral("v2.%1 %2").arg(version).arg(value).toStdString());
            const QJsonObject m = readWithMutagen(path);
            // The version comes from the header of the file, before mutagen's own conversion of
            // the frames.
            EXPECT_EQ(m.value("version").toInt(), version);
            EXPECT_EQ(first(m, "TIT2"), "Title " + value);
            EXPECT_EQ(first(m, "TPE1"), "Artist " + value);
            EXPECT_EQ(first(m, "TALB"), "Album " + value);
            EXPECT_EQ(first(m, "COMM:"), "Comment " + value);
            // Number and total are set apart but stored in one frame.
            EXPECT_EQ(first(m, "TRCK"), "4/10");
            // mutagen turns the older year frames into TDRC when it loads a tag, so one key serves
            // for all three revisions.
            EXPECT_EQ(first(m, "TDRC"), "1998");
            EXPECT_EQ(first(m, "TCON"), "Rock");
            EXPECT_EQ(first(m, "WOAR"), "http://artist.example/");
            const QJsonObject apic = m.value("APIC").toObject();
            // The v2.2 format "JPG" is reported as a MIME type as well, so the expected text is
            // the same for each revision.
            EXPECT_EQ(apic.value("mime").toString(), version == 2 ? "image/jpeg" : "image/jpeg");
            EXPECT_EQ(apic.value("type").toInt(), 3);
            EXPECT_EQ(apic.value("data").toString(), QString::fromLatin1(picture.toHex()));
        }
    }
}

// A text frame of several values (NUL between them, as TagLib and mutagen write
// them) is shown whole, "; " between the values; written back untouched it stays
// as it was, and a text of several values becomes a frame of several values.
TEST_F(Mutagen, AFrameOfSeveralValuesIsShownWholeAndWrittenAsValues)
{
    // The emoji lies outside the basic plane and takes two UTF-16 code units, so a reader that
    // handles units one by one would break it.
    const QString emoji = QString::fromUtf8("Artist \xF0\x9F\x98\x80");
    for (int version : {3, 4}) {
        for (int enc : {0, 1, 3}) {
            // UTF-8 is not an encoding of v2.3.
            if (enc == 3 && version == 3)
                continue;
            SCOPED_TRACE(QStringLiteral("v2.%1 encoding %2").arg(version).arg(enc).toStdString());
            const QString path = dir.file(QStringLiteral("several%1%2.mp3").arg(version).arg(enc));
            ASSERT_TRUE(writeFile(path, mpegFrames(12)));
            const QString first = enc == 0 ? QStringLiteral("Artist \u00c4") : emoji;
            int code = -1;
            // Passing v23_sep=None makes mutagen keep the zero byte between the values in v2.3,
            // where it would otherwise join them with a slash.
            runTool(python,
                    {"-c",
                     "import sys\nfrom mutagen.id3 import ID3, TIT2, TPE1\nt = ID3()\n"
                     "t.add(TIT2(encoding=0, text=['Song']))\n"
                     "t.add(TPE1(encoding=int(sys.argv[3]), text=[sys.argv[2], 'Second Artist']))\n"
                     "t.save(sys.argv[1], v2_version=int(sys.argv[4]), v23_sep=None)\n",
                     path, first, QString::number(enc), QString::number(version)},
                    &code);
            ASSERT_EQ(code, 0);
            const QJsonArray before = readWithMutagen(path).value("TPE1").toArray();
            // Confirms that the file really holds two values; with one joined value the test would
            // show nothing about separators.
            ASSERT_EQ(before.size(), 2);

            clsID3 t;
            t.setFileName(path);
            EXPECT_EQ(t.Artist(), first + "; Second Artist");
            // Changing another field makes the tag be written while the artist stays untouched.
            t.setTitle("New Song");
            ASSERT_TRUE(t.UpdateID3Tags());
            QJsonObject m = readWithMutagen(path);
            EXPECT_EQ(m.value("TPE1").toArray(), before);
            // The local variable first hides the fixture's method, so it is reached through this.
            EXPECT_EQ(this->first(m, "TIT2"), "New Song");

            clsID3 u;
            u.setFileName(path);
            EXPECT_EQ(u.Artist(), first + "; Second Artist");
            u.setArtist(emoji + "; Two; Three");
            ASSERT_TRUE(u.UpdateID3Tags());
            m = readWithMutagen(path);
            // The extra parentheses keep the macro from taking the commas inside the braces as its
            // own argument separators.
            EXPECT_EQ(m.value("TPE1").toArray(), (QJsonArray{emoji, "Two", "Three"}));
            clsID3 back;
            back.setFileName(path);
            EXPECT_EQ(back.Artist(), emoji + "; Two; Three");
        }
    }
}

// What the tag read stays as it was read when the tag is written again: a title,
// artist or album that holds "; " is one value, also where it came from an ID3v1
// tag alone. A typed title or album is one value whatever it holds; a typed
// artist, album artist or composer splits at "; ". Values given as such are
// written as they are.
TEST_F(Mutagen, ReadValuesStayWholeAndOnlyTypedArtistsSplit)
{
    const QJsonArray title{"Love; Hate"}, artist{"Simon; Garfunkel"};
    // Each row holds an edit and the values expected afterwards for title, artist and album. "Tom;
    // Jerry" appears twice on purpose: set through setArtist() it becomes two values, and given
    // through setValues() it stays one.
    const struct {
        const char *name;
        std::function<void(clsID3 &)> edit;
        QJsonArray title, artist, album;
    } edits[] = {
        {"album typed", [](clsID3 &t) { t.setAlbum("Bridge; Water"); }, title, artist, {"Bridge; Water"}},
        {"title and artist typed",
         [](clsID3 &t) {
             t.setTitle("Here; There");
             t.setArtist("Tom; Jerry");
         },
         {"Here; There"}, {"Tom", "Jerry"}, {"Bookends"}},
        {"one value given", [](clsID3 &t) { t.setValues(&clsID3::Artist, {"Tom; Jerry"}); }, title, {"Tom; Jerry"},
         {"Bookends"}},
        {"two values given", [](clsID3 &t) { t.setValues(&clsID3::Title, {"Love", "Hate"}); }, {"Love", "Hate"},
         artist, {"Bookends"}},
    };
    // Revision 1 is a file with an ID3v1 tag alone, so its values must stay whole while they move
    // into a new ID3v2 tag.
    for (const int revision : {1, 3, 4}) {
        for (const auto &e : edits) {
            SCOPED_TRACE(QStringLiteral("%1, revision %2").arg(e.name).arg(revision).toStdString());
            const QString path = dir.file("values.mp3");
            ASSERT_TRUE(writeFile(path, mpegFrames(12)));
            ASSERT_TRUE(media::tagValues({{path, revision, {{"Love; Hate"}, {"Simon; Garfunkel"}, {"Bookends"}}}}));
            clsID3 t;
            t.setFileName(path);
            e.edit(t);
            // Composer and band are typed in each round, so their splitting is checked together
            // with every edit.
            t.setComposer("Paul; Art");
            t.setBand("Duo; Band");
            ASSERT_TRUE(t.UpdateID3Tags());
            const QJsonObject m = readWithMutagen(path);
            EXPECT_EQ(m.value("TIT2").toArray(), e.title);
            EXPECT_EQ(m.value("TPE1").toArray(), e.artist);
            EXPECT_EQ(m.value("TALB").toArray(), e.album);
            EXPECT_EQ(m.value("TCOM").toArray(), (QJsonArray{"Paul", "Art"}));
            EXPECT_EQ(m.value("TPE2").toArray(), (QJsonArray{"Duo", "Band"}));
        }
    }
}

// Several genres in one frame (NUL between them) are the field's values: shown
// whole, kept as they were when the tag is written again (also where the genre
// is given again as the text it shows, with its number worked out from it, as
// the conversion's writer does), written as values when given, the first of
// them in ID3v1.
TEST_F(Mutagen, SeveralGenresStayValues)
{
    // The second row sets the genre to the text it already shows, "Rock; Pop". It must be
    // recognised as unchanged, since otherwise the two values would turn into one.
    const struct {
        const char *name;
        std::function<void(clsID3 &)> edit;
        QJsonArray genres;
        int v1;   // the ID3v1 genre byte
    } edits[] = {
        {"title changed", [](clsID3 &t) { t.setTitle("New Song"); }, {"Rock", "Pop"}, 17},
        {"genre given as its text",
         [](clsID3 &t) {
             t.setGenre(t.Genre());
             t.setGenreID(clsID3::ToGenreID(t.Genre()));
         },
         {"Rock", "Pop"}, 17},
        {"two genres given", [](clsID3 &t) { t.setValues(&clsID3::Genre, {"Jazz", "Blues"}); }, {"Jazz", "Blues"}, 8},
        {"one genre given", [](clsID3 &t) { t.setValues(&clsID3::Genre, {"Jazz"}); }, {"Jazz"}, 8},
    };
    for (int version : {3, 4}) {
        for (const auto &e : edits) {
            SCOPED_TRACE(QStringLiteral("%1, v2.%2").arg(e.name).arg(version).toStdString());
            const QString path = dir.file(QStringLiteral("genres%1.mp3").arg(version));
            ASSERT_TRUE(writeFile(path, mpegFrames(12)));
            int code = -1;
            runTool(python,
                    {"-c",
                     "import sys\nfrom mutagen.id3 import ID3, TIT2, TCON\nt = ID3()\n"
                     "t.add(TIT2(encoding=3, text=['Song']))\n"
                     "t.add(TCON(encoding=1, text=['Rock', 'Pop']))\n"
                     "t.save(sys.argv[1], v2_version=int(sys.argv[2]), v23_sep=None)\n",
                     path, QString::number(version)},
                    &code);
            ASSERT_EQ(code, 0);
            clsID3 t;
            t.setFileName(path);
            // The shown text joins the values, while Values() gives them apart; both are checked
            // before the edit runs.
            EXPECT_EQ(t.Genre(), "Rock; Pop");
            EXPECT_EQ(t.Values(&clsID3::Genre), (QStringList{"Rock", "Pop"}));
            e.edit(t);
            ASSERT_TRUE(t.UpdateID3Tags());
            EXPECT_EQ(readWithMutagen(path).value("TCON").toArray(), e.genres);
            const QByteArray f = readFile(path);
            // The genre is the last byte of an ID3v1 tag, so the last byte of the file means a
            // genre only when such a tag ends it.
            ASSERT_EQ(f.mid(f.size() - 128, 3), "TAG");
            // The first value decides the byte: "Rock" gives 17 and "Jazz" gives 8, whatever
            // follows them. The cast avoids a negative number for bytes from 0x80 up.
            EXPECT_EQ(quint8(f.back()), e.v1);
        }
    }
}
