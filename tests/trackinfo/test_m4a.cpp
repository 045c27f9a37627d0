/*
 * Checks how tags, covers and lyrics come out of M4A and MP4 files, from single boxes up to the
 * track panel. The TrackPanel tests encode real audio, tag it through mutagen and read it back, so
 * the expected values come from a writer other than the code under test. The panel, the lyrics
 * string and the one TagHolder outlive a single read, so values are cleared or set to a marker
 * where a leftover could hide a mistake. The M4ABoxes tests need no panel: they hand bytes built
 * in the test to mp4box and readM4AMetadata, for damaged, deeply nested and stalled input.
 */
#include "trackinfo/M4AMetadata.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "trackinfo/TrackInfoFixture.h"
#include "common/SlowFiles.h"
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {
// The name doubles as the file name in the test directory, so its extension picks .m4a or .mp4.
// Names must differ: makeM4A removes an existing file of the same name before it copies.
struct M4ACase {
    const char *name;
    bool front;            // the movie box before the media data
    media::Tags tags;
    QByteArray appended;   // bytes appended after tagging (lyrics blocks)
};

// Encodes one M4A/MP4 file of each layout, then copies and tags them all in one mutagen run.
QStringList makeM4A(const TestDir &dir, const QList<M4ACase> &cases)
{
    const QString end = dir.file("base-end.m4a"), front = dir.file("base-front.m4a");
    // An empty list is the sign of failure at each step, so callers compare its size with the
    // number of cases.
    if (!media::makeAudio(end, {"-c:a", "aac"}) || !media::makeAudio(front, {"-c:a", "aac", "-movflags", "+faststart"}))
        return {};
    QStringList out;
    QList<QPair<QString, media::Tags>> specs;
    for (const M4ACase &c : cases) {
        const QString path = dir.file(c.name);
        // QFile::copy refuses to overwrite, so an older file of that name has to go first.
        QFile::remove(path);
        if (!QFile::copy(c.front ? front : end, path))
            return {};
        out << path;
        specs.append({path, c.tags});
    }
    if (!media::tagFiles(specs))
        return {};
    // Appending comes after tagging, so the lyrics block ends the file whatever mutagen rewrote
    // before. A case without a block writes 0 bytes, which equals its size and passes.
    for (int i = 0; i < cases.size(); ++i) {
        QFile f(out[i]);
        if (!f.open(QIODevice::Append) || f.write(cases[i].appended) != cases[i].appended.size())
            return {};
    }
    return out;
}

// Fixes the fields that the cases have in common and takes those that vary. The cases pass -1 as
// gnre where the file is to hold no genre number.
media::Tags tagsOf(const QString &title, const QString &genre, int gnre, const QString &lyrics,
                   const QList<QByteArray> &pictures)
{
    media::Tags t;
    t.title = title;
    t.artist = "Artist";
    t.album = "Album";
    t.comment = "Comment";
    t.year = "2004-05-12";
    t.track = "5";
    t.genre = genre;
    t.genreNumber = gnre;
    t.lyrics = lyrics;
    t.pictures = pictures;
    return t;
}
} // namespace

TEST_F(TrackPanel, M4AAndMp4ShowTagsLyricsAndCover)
{
    // Format and colour differ together, so the colour in the cover box tells which picture was
    // taken.
    const QByteArray png = media::picture("PNG", Qt::green, 32), jpeg = media::picture("JPG", Qt::red, 32);
    // The genre comes once as a number, once as text, once not at all and once as 240, a number
    // without a name. The lyrics come from the tag, from an old block, from a new block, or are
    // missing.
    const QList<M4ACase> cases = {
        {"end-jpeg-gnre.m4a", false, tagsOf("One", "", 17, "ilst lyrics", {jpeg}), {}},
        {"front-png-gen.m4a", true, tagsOf("Two", "Trip-Hop", -1, "", {png}), media::oldLyricsBlock("old block")},
        {"front-none.mp4", true, tagsOf("", "", -1, "", {}), m4aLyricsBlock("new block ñ")},
        {"end-none-gnre-out.mp4", false, tagsOf("Four", "", 240, "", {}), {}},
    };
    const QStringList paths = makeM4A(files, cases);
    // Without this check a failed setup would give an empty list, and the loop below would pass
    // without checking a file.
    ASSERT_EQ(paths.size(), cases.size());
    struct Expect {
        QString title, genre;
        int genreIndex;
        QString lyrics;
        QColor cover;
    };
    // Matched to the cases by index. The text "Trip-Hop" has to be looked up to give 27, the
    // untitled file is named "front-none" without its extension, and 240 gives no text and index
    // -1. An invalid QColor means no cover.
    const Expect expected[] = {
        {"One", "Rock", 17, "ilst lyrics", Qt::red},
        {"Two", "Trip-Hop", 27, "old block", Qt::green},
        {"front-none", "", -1, "new block ñ", QColor()},
        {"Four", "", -1, "", QColor()},
    };
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Expect &e = expected[i];
        // The extracted covers have fixed names, so files left by the previous case would satisfy
        // the checks below.
        QFile::remove(appFile("AAC.jpg"));
        QFile::remove(appFile("AAC.png"));
        show(paths[i]);
        EXPECT_EQ(labels(), (QStringList{e.title, "Album", "Artist", e.genre, "Comment"}));
        TagHolder *h = TagHolder::instance();
        EXPECT_EQ(h->HolderTitle, e.title);
        EXPECT_EQ(h->HolderGenreText, e.genre);
        EXPECT_EQ(h->HolderGenreIndex, e.genreIndex);
        // The file holds "2004-05-12"; only the year part reaches the holder.
        EXPECT_EQ(h->HolderYear, 2004);
        EXPECT_EQ(h->HolderTrackNumber, 5);
        EXPECT_EQ(lyrics, e.lyrics);
        EXPECT_EQ(info->flgM4ACover, e.cover.isValid());
        EXPECT_FALSE(searchShown());
        if (e.cover.isValid()) {
            EXPECT_TRUE(near(coverColour(), e.cover));
            EXPECT_TRUE(QFileInfo::exists(appFile("AAC.jpg")));
            // A PNG cover leaves both AAC.png and AAC.jpg behind, a JPEG cover only AAC.jpg.
            EXPECT_EQ(QFileInfo::exists(appFile("AAC.png")), e.cover == Qt::green);
            EXPECT_TRUE(QFileInfo::exists(appFile("TempPic.jpg")));
            EXPECT_TRUE(QFileInfo::exists(privFile("TempPic.jpg")));
        } else {
            EXPECT_TRUE(near(coverColour(), Qt::darkBlue));
            EXPECT_FALSE(QFileInfo::exists(appFile("AAC.jpg")));
            EXPECT_FALSE(QFileInfo::exists(appFile("TempPic.jpg")));
        }
    }

    // The player's read: its three values and the lyrics, nothing of the panel.
    title->setText("kept");
    TagHolder::instance()->HolderTitle = "kept";
    lyrics.clear();
    // The flag sends the result of the same reader to the Play values. The "kept" markers would be
    // overwritten if it still filled the label or the holder.
    info->flgPlayRead = 1;
    info->GetM4AID3(paths[0]);
    info->flgPlayRead = 0;
    EXPECT_EQ(info->PlayTitle, "One");
    EXPECT_EQ(info->PlayAlbum, "Album");
    EXPECT_EQ(info->PlayArtist, "Artist");
    EXPECT_EQ(lyrics, "ilst lyrics");
    EXPECT_EQ(title->text(), "kept");
    EXPECT_EQ(TagHolder::instance()->HolderTitle, "kept");
}

namespace {
// Tags M4A/MP4 files with mutagen, each item as the list of values given
// ("trkn" as [number, total], "covr" as picture files).
const char *kItemsScript = R"PY(
import json, sys
from mutagen.mp4 import MP4, MP4Cover
for spec in json.load(open(sys.argv[1])):
    m = MP4(spec['path'])
    for key, values in spec['items'].items():
        if key == 'trkn':
            m[key] = [tuple(values)]
        elif key == 'covr':
            pics = [open(p, 'rb').read() for p in values]
            m[key] = [MP4Cover(p, MP4Cover.FORMAT_PNG if p.startswith(b'\x89PNG') else MP4Cover.FORMAT_JPEG)
                      for p in pics]
        else:
            m[key] = values
    m.save()
)PY";
} // namespace

// Each field comes out as the values the file holds, each whole: one artist that
// holds "; " is one value, two artists are two, two genres two; every cover in
// the file's order; the track with its count. The panel shows them whole, and
// the holder gives a write the same values.
TEST_F(TrackPanel, M4AAndMp4ValuesAreReadAsTheFileHoldsThem)
{
    const QByteArray png = media::picture("PNG", Qt::green, 24), jpeg = media::picture("JPG", Qt::red, 24);
    // The JSON given to the script can carry only paths, so the pictures are also written to
    // files; the byte arrays stay for the comparison.
    const QString pngFile = files.file("cover.png"), jpegFile = files.file("cover.jpg");
    ASSERT_TRUE(fx::writeFile(pngFile, png));
    ASSERT_TRUE(fx::writeFile(jpegFile, jpeg));
    // What the script writes and what the reader must return stand side by side in one row.
    struct Case {
        const char *name;
        QStringList codec;
        QJsonObject items;
        M4AMetadata want;
    };
    // Leaves the single cover field unset; the test compares that one with the first entry of
    // covers instead.
    auto want = [](QStringList artists, QStringList genres, QStringList composers, int track, int total,
                   QList<QByteArray> covers) {
        M4AMetadata m;
        // Title and album contain "; " as well, so a reader that splits on it would return two
        // values here.
        m.titles = {"Love; Hate"};
        m.albums = {"Parsley; Sage"};
        m.artists = artists;
        m.genres = genres;
        m.composers = composers;
        m.track = track;
        m.trackTotal = total;
        m.covers = covers;
        return m;
    };
    auto list = [](const QStringList &l) { return QJsonArray::fromStringList(l); };
    // The escape with u takes exactly four hex digits. Written as \xA9, it would also swallow the
    // a of "alb".
    const QJsonObject common{{"\u00a9nam", list({"Love; Hate"})}, {"\u00a9alb", list({"Parsley; Sage"})}};
    // Copies the common title and album, then adds what differs. A track of {3, 0} must come back
    // with a total of 0.
    auto items = [&](QStringList artists, QStringList genres, QStringList composers, QJsonArray trkn, QStringList covers) {
        QJsonObject o = common;
        o["\u00a9ART"] = list(artists);
        o["\u00a9gen"] = list(genres);
        o["\u00a9wrt"] = list(composers);
        o["trkn"] = trkn;
        o["covr"] = list(covers);
        return o;
    };
    const Case cases[] = {
        {"one-artist.m4a", {"-c:a", "aac"},
         items({"Simon; Garfunkel"}, {"Rock", "Pop"}, {"Paul; Art"}, {2, 9}, {pngFile, jpegFile}),
         want({"Simon; Garfunkel"}, {"Rock", "Pop"}, {"Paul; Art"}, 2, 9, {png, jpeg})},
        {"two-artists.mp4", {"-c:a", "aac", "-movflags", "+faststart"},
         items({"Simon", "Garfunkel"}, {"Folk"}, {"Paul", "Art"}, {3, 0}, {jpegFile}),
         want({"Simon", "Garfunkel"}, {"Folk"}, {"Paul", "Art"}, 3, 0, {jpeg})},
    };
    QJsonArray specs;
    QStringList paths;
    for (const Case &c : cases) {
        paths << files.file(c.name);
        ASSERT_TRUE(media::makeAudio(paths.last(), c.codec)) << c.name;
        specs.append(QJsonObject{{"path", paths.last()}, {"items", c.items}});
    }
    const QString specFile = files.file("items.json");
    ASSERT_TRUE(fx::writeFile(specFile, QJsonDocument(specs).toJson()));
    bool ok = false;
    // The raw literal leaves \x89 as four characters for Python to interpret, so the script is
    // plain ASCII and fromLatin1 loses nothing.
    media::runPython(QString::fromLatin1(kItemsScript), {specFile}, &ok);
    ASSERT_TRUE(ok);

    for (int i = 0; i < paths.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const M4AMetadata m = readM4AMetadata(paths[i]);
        EXPECT_EQ(m.titles, c.want.titles);
        EXPECT_EQ(m.albums, c.want.albums);
        EXPECT_EQ(m.artists, c.want.artists);
        EXPECT_EQ(m.genres, c.want.genres);
        EXPECT_EQ(m.composers, c.want.composers);
        EXPECT_EQ(m.track, c.want.track);
        EXPECT_EQ(m.trackTotal, c.want.trackTotal);
        EXPECT_EQ(m.covers, c.want.covers);
        EXPECT_EQ(m.cover, c.want.covers.first());

        show(paths[i]);
        // The last label is the comment, empty because the script writes none.
        EXPECT_EQ(labels(), (QStringList{"Love; Hate", "Parsley; Sage", c.want.artists.join("; "),
                                         c.want.genres.join("; "), ""}));
        const TagBasics b = TagHolder::instance()->takeMarked();
        EXPECT_EQ(b.values(TagBasics::Title), c.want.titles);
        EXPECT_EQ(b.values(TagBasics::Album), c.want.albums);
        EXPECT_EQ(b.values(TagBasics::Artist), c.want.artists);
        EXPECT_EQ(b.values(TagBasics::Genre), c.want.genres);
        EXPECT_EQ(b.track, unsigned(c.want.track));
    }
}

TEST_F(TrackPanel, LyricsBlockIsAppendedAndReadBack)
{
    const QList<M4ACase> cases = {{"song.m4a", false, tagsOf("Song", "", -1, "", {}), {}}};
    const QStringList paths = makeM4A(files, cases);
    ASSERT_EQ(paths.size(), 1);
    const QByteArray before = fx::readFile(paths[0]);
    lyrics = "first line\nsecond line";
    ASSERT_TRUE(info->AddLyricsM4A(paths[0]));
    const QByteArray after = fx::readFile(paths[0]);
    // Sizes in the block count UTF-8 bytes, not characters.
    const QByteArray text = lyrics.toUtf8();
    // 2072 is 24 bytes before the text, 8 for the header of the "free" box and 2040 zeros. With
    // the 22 bytes of this text the file grows by 2094.
    ASSERT_EQ(after.size(), before.size() + 2072 + text.size());
    const QByteArray block = after.mid(before.size());
    EXPECT_EQ(block.mid(4, 4), QByteArray("\xA9lyr"));
    // The size covers the lyrics box alone, here 24 + 22 = 46; the padding after it is a box of
    // its own.
    EXPECT_EQ(qFromBigEndian<quint32>(block.constData()), quint32(24 + text.size()));
    EXPECT_EQ(block.mid(12, 4), QByteArray("data"));
    EXPECT_EQ(block.mid(24, text.size()), text);
    EXPECT_EQ(block.mid(28 + text.size(), 4), QByteArray("free"));
    EXPECT_EQ(block.right(2040), QByteArray(2040, '\0'));

    // A second block follows the first; the first is read. Other readers still read the file.
    lyrics = "second call";
    ASSERT_TRUE(info->AddLyricsM4A(paths[0]));
    EXPECT_EQ(readM4AMetadata(paths[0]).lyrics, "first line\nsecond line");
    // Starting at -1 keeps the check from passing on a value that runTool did not set.
    int rc = -1;
    runTool("ffprobe", {"-v", "error", paths[0]}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(info->AddLyricsM4A(files.file("missing.m4a")));
    EXPECT_FALSE(QFileInfo::exists(files.file("missing.m4a")));

    // A disk that cannot take the whole block (a size limit, real for root): the
    // file stays as it was, not cut short, and no stray file is left beside it.
    const QByteArray whole = fx::readFile(paths[0]);
    lyrics = QString(4000, QLatin1Char('x'));
    {
        // The block needs 2072 + 4000 = 6072 bytes, but only 100 more fit. The braces lift the
        // limit before the file is compared.
        FileSizeLimit limit(whole.size() + 100);
        EXPECT_FALSE(info->AddLyricsM4A(paths[0]));
    }
    EXPECT_EQ(fx::readFile(paths[0]), whole);
    // The two counts differ as soon as a hidden file is left in the directory.
    EXPECT_EQ(QDir(QFileInfo(paths[0]).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              QDir(QFileInfo(paths[0]).absolutePath()).entryList(QDir::Files).size());
}

TEST(M4ABoxes, DamagedBoxesEndTheWalkInsideTheFile)
{
    // Writes the size as given instead of working it out from the body, so a case can state a
    // wrong one.
    auto box = [](quint32 size, const char *type, const QByteArray &body) {
        QByteArray b(4, '\0');
        qToBigEndian(size, b.data());
        return b + QByteArray(type, 4) + body;
    };
    const QByteArray moov = box(16, "moov", QByteArray(8, 'm'));
    // In the first case the text starts after 8 header and 16 zero bytes and is cut at the end of
    // the file, giving "tail". A size of 3 is less than the 8-byte header and ends the walk, so
    // the block behind it is not found. A size of 0 means up to the end of the file.
    const struct {
        const char *name;
        QByteArray bytes;
        QString lyrics;
    } cases[] = {
        {"size past the end", moov + box(0xFFFFFFFF, "\xA9lyr", QByteArray(16, '\0') + "tail"), "tail"},
        {"64-bit size past the end", moov + QByteArray("\0\0\0\1\xA9lyr", 8) + QByteArray(8, '\xFF') + "x",
         QString()},
        {"size smaller than a header", moov + box(3, "free", {}) + box(0, "\xA9lyr", QByteArray(16, '\0') + "z"),
         QString()},
        {"block before the movie", box(0, "\xA9lyr", QByteArray(16, '\0') + "early"), QString()},
        {"empty", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(mp4box::appendedLyrics(buffer), c.lyrics);
        EXPECT_EQ(mp4box::storedGenre(buffer), 0);
        // Even a stated size of 0xFFFFFFFF must be clamped or dropped, so that no caller reads
        // past the data.
        for (const mp4box::Box &b : mp4box::children(buffer, 0, bytes.size()))
            EXPECT_LE(b.end, bytes.size());
    }
}

TEST(M4ABoxes, DeeplyNestedBoxesAreRefusedBeforeTagLibReadsThem)
{
    TestDir dir;
    // 60,000 "moov" boxes each holding the next.
    QByteArray deep;
    // Counting down puts the largest box first: 8 * 60000 = 480,000 bytes, the whole file. The
    // innermost has size 8, a bare header. A reader that recurses once per level could exhaust its
    // stack.
    for (quint32 i = 60000; i > 0; --i) {
        QByteArray size(4, '\0');
        qToBigEndian(8 * i, size.data());
        deep += size + "moov";
    }
    const QString path = dir.file("nested.m4a");
    ASSERT_TRUE(fx::writeFile(path, deep));
    const M4AMetadata m = readM4AMetadata(path);
    EXPECT_TRUE(m.title.isEmpty());
    EXPECT_TRUE(m.cover.isEmpty());
}

// An M4A on a share that stops answering: the read ends once its worker is given
// up, instead of trying again until the program ends.
TEST(M4ABoxes, AStalledReadEndsWhenGivenUp)
{
    TestDir dir;
    const QString path = dir.file("song.m4a");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A 16-byte "ftyp" box and an empty 8-byte "moov" make 24 bytes. The literal is split after
    // \x10 because the f of "ftyp" is a hex digit and would join the escape.
    f.write(QByteArray("\0\0\0\x10" "ftypM4A \0\0\0\0" "\0\0\0\x08" "moov", 24));
    f.close();
    EXPECT_TRUE(slowfiles::aStalledReadEndsWhenGivenUp([path] { readM4AMetadata(path); }));
    // The same file opens normally afterwards, so giving up one read does not block the next.
    EXPECT_TRUE(readM4AMetadata(path).opened);
}
