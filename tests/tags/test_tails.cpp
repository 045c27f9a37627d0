// The tags programs append after an MP3's audio, as both tag libraries meet them: the MP3
// tag library (clsID3) and the tag component (the attribute object and its parts loader)
// take where the audio ends and which blocks follow it, in any order, from the one finder
// of a file's layout. An edit of one field changes that field alone: mutagen reads the
// one change, every other frame and every block after the audio stays byte for byte and
// in its place, and the audio (a last frame cut short included) is copied whole. Audio
// that happens to spell "TAG" is never taken for an ID3v1 tag.
#include "TagFixtures.h"
#include "common/AudioShapes.h"
#include "common/FailingFiles.h"
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "platform/OwnFiles.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFile.h"
#include "tags/clsID3.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Edited = QStringLiteral("Edited album");

// One block after the audio, as the test walks it: by its own structure, forward from
// where the audio is known to end (not by the code under test).
struct Block {
    QByteArray kind;   // "v1", "ape", "lyrics3", "id3v2"
    QByteArray bytes;
    bool operator==(const Block &) const = default;
};

void PrintTo(const Block &b, std::ostream *os) { *os << b.kind.constData() << " (" << b.bytes.size() << " bytes)"; }

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

qint64 syncsafe(const QByteArray &b, qsizetype at)
{
    return qint64(b[at] & 0x7F) << 21 | qint64(b[at + 1] & 0x7F) << 14 | qint64(b[at + 2] & 0x7F) << 7 | (b[at + 3] & 0x7F);
}

// The blocks the bytes after the audio are made of; a byte that starts none fails the walk.
QList<Block> walk(const QByteArray &tail)
{
    QList<Block> out;
    for (qsizetype p = 0; p < tail.size();) {
        const QByteArray rest = tail.mid(p);
        QByteArray kind;
        qsizetype n = 0;
        if (rest.startsWith("TAG") && rest.size() >= 128) {
            kind = "v1";
            n = 128;
        } else if (rest.startsWith("APETAGEX") && rest.size() >= 32) {
            kind = "ape";   // its header: the size counts the items and the footer
            n = 32 + le32(rest, 12);
        } else if (rest.startsWith("LYRICSBEGIN")) {
            kind = "lyrics3";
            const qsizetype end = rest.indexOf("LYRICS200");
            n = end < 0 || rest.mid(end - 6, 6).toLongLong() != end - 6 ? 0 : end + 9;
        } else if (rest.startsWith("ID3") && rest.size() >= 10) {
            kind = "id3v2";
            n = 10 + syncsafe(rest, 6) + ((rest[5] & 0x10) ? 10 : 0);
        }
        if (n <= 0 || n > rest.size()) {
            ADD_FAILURE() << "no tag at " << p << " of the bytes after the audio";
            return out;
        }
        out.append({kind, rest.left(n)});
        p += n;
    }
    return out;
}

qsizetype id3Size(const QByteArray &file) { return file.startsWith("ID3") ? 10 + syncsafe(file, 6) : 0; }

// mutagen's reading of each file: its ID3v2 frames (the tag at the start) and its APE
// items.
const char *ViewScript = R"PY(
import sys, json, hashlib
from mutagen.id3 import ID3
from mutagen.apev2 import APEv2
out = []
for path in sys.argv[1:]:
    v = {}
    try:
        v['frames'] = {k: repr(f) for k, f in ID3(path, load_v1=False).items()}
    except Exception as e:
        v['frames'] = {}
    try:
        v['ape'] = {k: hashlib.sha1(x.value if isinstance(x.value, bytes) else x.value.encode('utf-8')).hexdigest()
                    for k, x in APEv2(path).items()}
    except Exception:
        v['ape'] = {}
    out.append(v)
print(json.dumps(out))
)PY";

QList<QJsonObject> views(const QStringList &paths)
{
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(ViewScript), paths, &ok);
    EXPECT_TRUE(ok);
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject();
    EXPECT_EQ(out.size(), paths.size());
    while (out.size() < paths.size())
        out << QJsonObject();
    return out;
}

// The ID3v1 tag with the album given: every other byte as it was.
QByteArray withAlbum(QByteArray v1, const QString &album)
{
    QByteArray field = album.toLatin1();
    field.resize(30, '\0');
    return v1.replace(63, 30, field);
}

// The two writers of a tag: the MP3 tag library and the tag component.
enum class Writer { Library, Component };
const char *name(Writer w) { return w == Writer::Library ? "clsID3" : "tag component"; }

bool setAlbum(Writer w, const QString &path, const QString &album)
{
    if (w == Writer::Library) {
        clsID3 t;
        t.setFileName(path);
        t.setAlbum(album);
        return t.UpdateID3Tags();
    }
    TagStore::forget();
    return TagAttributes().SetAttribute(path, 0, QStringLiteral("WM/AlbumTitle"), 1, album, 0) == int(TagStore::Ok);
}

// Adds an ID3v2.3 tag at the start with mutagen (before any tag after the audio: mutagen
// would take an ID3v1 tag away).
bool tagFront(const QString &path)
{
    bool ok = false;
    media::runPython("import sys\nfrom mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM\nt = ID3()\n"
                     "t.add(TIT2(encoding=1, text='A song')); t.add(TPE1(encoding=0, text='Somebody'))\n"
                     "t.add(TALB(encoding=0, text='Album')); t.add(COMM(encoding=0, lang='eng', desc='', text='Said'))\n"
                     "t.save(sys.argv[1], v2_version=3, v1=0)\n",
                     {path}, &ok);
    return ok;
}

class Tails : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (media::python().isEmpty() || runTool("lame", {"--version"}).isEmpty())
            GTEST_SKIP() << "python3 with mutagen or lame is not installed";
        wav = dir.file("tone.wav");
        runTool("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1.5", "sine", "440", "sine", "660"});
        ASSERT_TRUE(QFile::exists(wav));
    }
    // The whole file a source makes (lame with and without a Xing frame, ffmpeg's MP2).
    QString whole(const QString &sourceName)
    {
        const QString path = dir.file("whole-" + sourceName);
        if (!QFile::exists(path)) {
            for (const shapes::Source &s : shapes::sources()) {
                if (s.name == sourceName)
                    EXPECT_TRUE(s.make(wav, path)) << sourceName.toStdString();
            }
        }
        return path;
    }
    shapes::Source source(const QString &sourceName)
    {
        for (const shapes::Source &s : shapes::sources())
            if (s.name == sourceName)
                return s;
        ADD_FAILURE() << sourceName.toStdString();
        return {};
    }
    TestDir dir;
    QString wav;
};

} // namespace

// Files lame and ffmpeg wrote, an ID3v2.3 tag before the audio, the tags others append
// after it in several orders; the album edited through each writer. mutagen reads the
// new album, every other frame and APE item as before; the audio is the same bytes; the
// blocks after it stand in the same order, each byte for byte but the ID3v1 tag's album.
TEST_F(Tails, EachWriterEditsOneFieldAndKeepsTheTailInItsOrder)
{
    struct TailCase {
        const char *name;
        QStringList kinds;   // shapes::appendTags
    };
    const TailCase tails[] = {
        {"none", {}},
        {"ID3v1, APE (as mutagen adds APE)", {"v1", "ape"}},
        {"Lyrics3 v2, APE, ID3v1", {"lyrics3", "ape", "v1"}},
        {"APE, Lyrics3 v2, ID3v1", {"ape", "lyrics3", "v1"}},
        {"ID3v2.4 with a footer", {"id3foot"}},
        {"ID3v2.4 with a footer, ID3v1", {"id3foot", "v1"}},
    };
    struct Row {
        QString path, label;
        Writer writer;
        QByteArray audio, before;
    };
    QList<Row> rows;
    for (const QString &src : {QStringLiteral("lame-cbr.mp3"), QStringLiteral("lame-vbr.mp3"), QStringLiteral("ffmpeg.mp2")}) {
        const QByteArray audio = fx::readFile(whole(src));
        ASSERT_FALSE(audio.isEmpty());
        for (const TailCase &t : tails)
            for (Writer w : {Writer::Library, Writer::Component}) {
                const QString path = dir.file(QStringLiteral("row%1.%2").arg(rows.size()).arg(src.section('.', -1)));
                ASSERT_TRUE(fx::writeFile(path, audio));
                ASSERT_TRUE(tagFront(path));
                ASSERT_TRUE(shapes::appendTags(path, t.kinds));
                rows.append({path, src + ", " + t.name + ", " + name(w), w, audio, fx::readFile(path)});
            }
    }
    QStringList paths;
    for (const Row &r : rows)
        paths << r.path;
    const QList<QJsonObject> before = views(paths);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label.toStdString());
        EXPECT_TRUE(setAlbum(r.writer, r.path, Edited));
    }
    const QList<QJsonObject> after = views(paths);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.label.toStdString());
        const QByteArray now = fx::readFile(r.path);
        const qsizetype was = id3Size(r.before), is = id3Size(now);
        ASSERT_GT(is, 0);
        // The audio, byte for byte, right after the tag.
        EXPECT_EQ(fx::sha1(now.mid(is, r.audio.size())), fx::sha1(r.audio));
        // The blocks after it, in their order; the ID3v1 tag changed in its album alone.
        // The MP3 tag library gives a file without one an ID3v1 tag, last.
        QList<Block> expected = walk(r.before.mid(was + r.audio.size()));
        bool v1 = false;
        for (Block &b : expected) {
            if (b.kind == "v1") {
                b.bytes = withAlbum(b.bytes, Edited);
                v1 = true;
            }
        }
        QList<Block> blocks = walk(now.mid(is + r.audio.size()));
        if (!v1 && r.writer == Writer::Library) {
            ASSERT_FALSE(blocks.isEmpty());
            EXPECT_EQ(blocks.last().kind, "v1");
            EXPECT_EQ(blocks.last().bytes.mid(63, 30), withAlbum(QByteArray(128, '\0'), Edited).mid(63, 30));
            blocks.removeLast();
        }
        EXPECT_EQ(blocks, expected);
        // mutagen: the album changed, nothing else.
        QJsonObject frames = before[i]["frames"].toObject();
        ASSERT_TRUE(frames.contains("TALB"));
        EXPECT_TRUE(after[i]["frames"]["TALB"].toString().contains(Edited)) << after[i]["frames"]["TALB"].toString().toStdString();
        frames["TALB"] = after[i]["frames"]["TALB"];
        EXPECT_EQ(after[i]["frames"].toObject(), frames);
        EXPECT_EQ(after[i]["ape"].toObject(), before[i]["ape"].toObject());
        // Both readers read the file's tail as it is now.
        clsID3 back;
        back.setFileName(r.path);
        EXPECT_EQ(back.Album(), Edited);
        EXPECT_EQ(back.ID3v1Exists(), v1 || r.writer == Writer::Library);
        EXPECT_EQ(back.Lyrics3v2Exists(), r.label.contains("Lyrics3"));
        TagStore::forget();
        const auto snap = TagStore::readWhole(r.path);
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->basics().album, Edited);
    }
}

// A new Lyrics3 block (a title over 30 characters) goes right before the ID3v1 tag and
// a new ID3v1 tag last: no block the file had moves.
TEST_F(Tails, ANewBlockGoesWhereItBelongsAndMovesNoOther)
{
    const QByteArray audio = fx::readFile(whole("lame-cbr.mp3"));
    ASSERT_FALSE(audio.isEmpty());
    const QString title = QStringLiteral("A title well over the thirty characters of ID3v1");
    struct Case {
        const char *name;
        QStringList kinds;
        QList<QByteArray> after;   // the kinds of the blocks after the edit
    };
    const Case cases[] = {
        {"ID3v1, APE", {"v1", "ape"}, {"lyrics3", "v1", "ape"}},
        {"APE, ID3v1", {"ape", "v1"}, {"ape", "lyrics3", "v1"}},
        {"APE alone", {"ape"}, {"ape", "lyrics3", "v1"}},
        {"ID3v2.4 with a footer", {"id3foot"}, {"id3v2", "lyrics3", "v1"}},
        {"ID3v1, ID3v2.4 with a footer", {"v1", "id3foot"}, {"lyrics3", "v1", "id3v2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("new.mp3");
        ASSERT_TRUE(fx::writeFile(path, audio));
        ASSERT_TRUE(shapes::appendTags(path, c.kinds));
        const QList<Block> before = walk(fx::readFile(path).mid(audio.size()));
        clsID3 t;
        t.setFileName(path);
        t.setTitle(title);
        ASSERT_TRUE(t.UpdateID3Tags());
        const QByteArray now = fx::readFile(path);
        const qsizetype at = id3Size(now);
        EXPECT_EQ(fx::sha1(now.mid(at, audio.size())), fx::sha1(audio));
        const QList<Block> blocks = walk(now.mid(at + audio.size()));
        QList<QByteArray> kinds;
        for (const Block &b : blocks)
            kinds << b.kind;
        EXPECT_EQ(kinds, c.after);
        // The blocks the file had stay as they were; the ID3v1 tag and the APE tag's
        // title item take the new title.
        for (const Block &b : before) {
            if (b.kind == "v1" || b.kind == "ape")
                continue;
            EXPECT_TRUE(blocks.contains(b)) << b.kind.constData();
        }
        const QJsonObject view = views({path}).value(0);
        if (c.kinds.contains("ape"))
            EXPECT_EQ(view["ape"]["Title"].toString(), QString::fromLatin1(QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex()));
        clsID3 back;
        back.setFileName(path);
        EXPECT_EQ(back.Title(), title);
        EXPECT_TRUE(back.ID3v1Exists());
        EXPECT_TRUE(back.Lyrics3v2Exists());
    }
}

// A whole MP3 or MP2 whose last 128 bytes of audio begin "TAG" (by chance, about one file
// in 16 million): no reader shows an ID3v1 tag, and no write touches those bytes; the
// MP3 tag library appends a real ID3v1 tag after them.
TEST_F(Tails, AudioThatSpellsATagIsNeverEditedAsOne)
{
    for (const QString &src : {QStringLiteral("lame-cbr.mp3"), QStringLiteral("lame-vbr.mp3"), QStringLiteral("ffmpeg.mp2")}) {
        for (Writer w : {Writer::Library, Writer::Component}) {
            SCOPED_TRACE((src + ", " + name(w)).toStdString());
            const QString path = dir.file("spells." + src.section('.', -1));
            shapes::Made made;
            ASSERT_TRUE(shapes::make(source(src), shapes::Shape::TagInAudio, whole(src), path, made));
            const QByteArray audio = fx::readFile(path);
            ASSERT_EQ(audio.mid(audio.size() - 128, 3), "TAG");

            clsID3 read;
            read.setFileName(path);
            EXPECT_FALSE(read.ID3v1Exists());
            EXPECT_TRUE(read.Title().isEmpty());
            EXPECT_TRUE(read.Album().isEmpty());
            EXPECT_EQ(read.SamplingRateFrequency(), 44100);   // its first frame found
            TagStore::forget();
            const auto snap = TagStore::readWhole(path);
            ASSERT_TRUE(snap);
            for (const TagAttribute &a : snap->attributes)
                EXPECT_TRUE(a.text.isEmpty()) << a.name.toStdString() << ": " << a.text.toStdString();

            ASSERT_TRUE(setAlbum(w, path, Edited));
            const QByteArray now = fx::readFile(path);
            const qsizetype at = id3Size(now);
            ASSERT_GT(at, 0);
            EXPECT_EQ(fx::sha1(now.mid(at, audio.size())), fx::sha1(audio));
            if (w == Writer::Library) {
                // A real ID3v1 tag after the audio.
                ASSERT_EQ(now.size(), at + audio.size() + 128);
                EXPECT_EQ(now.right(128).mid(63, 12), Edited.toLatin1());
            } else {
                EXPECT_EQ(now.size(), at + audio.size());   // the component writes ID3v2 alone
            }
            clsID3 back;
            back.setFileName(path);
            EXPECT_EQ(back.Album(), Edited);
            EXPECT_EQ(back.ID3v1Exists(), w == Writer::Library);
            const QJsonObject view = views({path}).value(0);
            EXPECT_TRUE(view["frames"]["TALB"].toString().contains(Edited));
        }
    }
}

// An MP3 whose last frame was cut short, then given an ID3v1 tag (or none): every write
// keeps the bytes left of that frame where they stood.
TEST_F(Tails, ALastFrameCutShortIsKeptByEveryWrite)
{
    for (const shapes::Shape shape : {shapes::Shape::LastShortId3v1, shapes::Shape::LastFrameShort}) {
        for (Writer w : {Writer::Library, Writer::Component}) {
            SCOPED_TRACE(std::string(shapes::name(shape)) + ", " + name(w));
            const QString path = dir.file("torn.mp3");
            shapes::Made made;
            ASSERT_TRUE(shapes::make(source("lame-cbr.mp3"), shape, whole("lame-cbr.mp3"), path, made));
            const QByteArray before = fx::readFile(path);
            ASSERT_LT(made.audioEnd, made.tagsStart);
            const QByteArray audio = before.left(made.tagsStart);
            ASSERT_TRUE(setAlbum(w, path, Edited));
            const QByteArray now = fx::readFile(path);
            const qsizetype at = id3Size(now);
            EXPECT_EQ(fx::sha1(now.mid(at, audio.size())), fx::sha1(audio));
            const QByteArray tail = now.mid(at + audio.size());
            if (shape == shapes::Shape::LastShortId3v1)
                EXPECT_EQ(tail, withAlbum(before.right(128), Edited));
            else if (w == Writer::Library)
                EXPECT_EQ(tail.left(3), "TAG");   // a new ID3v1 tag after the torn frame
            else
                EXPECT_TRUE(tail.isEmpty());
            clsID3 back;
            back.setFileName(path);
            EXPECT_EQ(back.Album(), Edited);
        }
    }
}

// Each step of a write that fails (a read of the file, its open, a full disk) leaves the
// file byte for byte as it was: for tails in an unusual order, a last frame cut short.
TEST_F(Tails, AFailedStepLeavesTheFileAsItWas)
{
    const QByteArray audio = fx::readFile(whole("lame-cbr.mp3"));
    ASSERT_FALSE(audio.isEmpty());
    const QString made = dir.file("made.mp3");
    ASSERT_TRUE(fx::writeFile(made, audio.left(audio.size() - 60)));   // its last frame cut short
    ASSERT_TRUE(tagFront(made));
    ASSERT_TRUE(shapes::appendTags(made, {"ape", "lyrics3", "id3foot", "v1"}));
    const QByteArray original = fx::readFile(made);
    for (Writer w : {Writer::Library, Writer::Component}) {
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(std::string(name(w)) + ", " + fx::failingName(how));
            const QString path = dir.file("fails.mp3");
            ASSERT_TRUE(fx::writeFile(path, original));
            if (w == Writer::Library) {
                clsID3 t;
                t.setFileName(path);
                ASSERT_FALSE(t.ReadFailed());
                t.setAlbum(Edited);
                fx::FailingFile failing(path, how);
                EXPECT_FALSE(t.UpdateID3Tags());
                EXPECT_FALSE(t.DeleteID3Tags());
            } else {
                TagStore::forget();
                fx::FailingFile failing(path, how);
                EXPECT_FALSE(setAlbum(w, path, Edited));
            }
            EXPECT_EQ(fx::sha1(fx::readFile(path)), fx::sha1(original));
            EXPECT_EQ(QDir(dir.path()).entryList({"*fails*"}, QDir::Files | QDir::Hidden), QStringList{"fails.mp3"});
        }
        // A disk too full for the new file.
        SCOPED_TRACE(std::string(name(w)) + ", a full disk");
        SmallDisk disk(2 * original.size() + (1 << 20));
        const QString path = disk.file("full.mp3");
        ASSERT_TRUE(fx::writeFile(path, original));
        disk.leaveFree(original.size() / 2);
        bool ok = true;
        {
            auto limit = disk.limit();
            // A longer album: the tag does not keep its size, so the file is written anew.
            ok = setAlbum(w, path, Edited + QString(5000, QLatin1Char('x')));
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(fx::sha1(fx::readFile(path)), fx::sha1(original));
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".filler");
        EXPECT_EQ(left, QStringList{"full.mp3"});
    }
}

// A tag read pays two reads of the file, its first and last bytes, however the tags
// before and after its audio stand, the look at its layout included. An ID3v2 tag larger
// than the first read (a cover) costs one read more, of its rest joined to what was read:
// no byte of the file is read twice.
TEST_F(Tails, ATagReadReadsTheFileTwice)
{
    // The reads this thread made so far ("syscr" counts read, pread and the like; "rchar"
    // their bytes) and the bytes of this look itself, which the next look counts.
    struct Io {
        qint64 calls = -1, bytes = 0, own = 0;
    };
    auto io = [] {
        Io r;
        char buffer[1024];
        const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer - 1);
        if (fd >= 0)
            ::close(fd);
        if (n <= 0)
            return r;
        const QByteArray text(buffer, int(n));
        auto field = [&text](const char *name) {
            const qsizetype at = text.indexOf(name);
            const qsizetype from = at + qsizetype(strlen(name));
            return at < 0 ? qint64(-1) : text.mid(from, text.indexOf('\n', at) - from).trimmed().toLongLong();
        };
        r.calls = field("syscr:");
        r.bytes = field("rchar:");
        r.own = n;
        return r;
    };
    if (io().calls < 0)
        GTEST_SKIP() << "no /proc/thread-self/io";
    const QByteArray audio = fx::readFile(whole("lame-cbr.mp3"));
    ASSERT_GT(audio.size(), 20000);
    // A cover far larger than the first read.
    const QString cover = dir.file("cover.bin");
    ASSERT_TRUE(fx::writeFile(cover, QByteArray(150 * 1024, 'c')));
    struct Front {
        const char *name;
        bool tag, cover;
    };
    const Front fronts[] = {{"no ID3v2", false, false}, {"ID3v2 smaller than the first read", true, false},
                            {"ID3v2 with a cover", true, true}};
    struct Tail {
        const char *name;
        QStringList kinds;
    };
    const Tail tails[] = {{"none", {}}, {"ID3v1", {"v1"}}, {"ID3v1, APE", {"v1", "ape"}},
                          {"Lyrics3, APE, ID3v1", {"lyrics3", "ape", "v1"}}, {"ID3v2.4 with a footer", {"id3foot"}}};
    for (const Front &f : fronts)
        for (const Tail &c : tails) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            const QString path = dir.file("count.mp3");
            ASSERT_TRUE(fx::writeFile(path, audio));
            if (f.tag)
                ASSERT_TRUE(tagFront(path));
            if (f.cover)
                media::runPython("import sys\nfrom mutagen.id3 import ID3, APIC\nt = ID3(sys.argv[1])\n"
                                 "t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=open(sys.argv[2], 'rb').read()))\n"
                                 "t.save(sys.argv[1], v2_version=3, v1=0)\n",
                                 {path, cover});
            ASSERT_TRUE(shapes::appendTags(path, c.kinds));
            const QByteArray file = fx::readFile(path);
            // Where the audio begins: the ID3v2 tag's end, by its header.
            const qint64 tagEnd = file.startsWith("ID3") ? 10 + (qint64(file[6]) << 21 | qint64(file[7]) << 14 |
                                                                  qint64(file[8]) << 7 | qint64(file[9]))
                                                         : 0;
            ASSERT_EQ(tagEnd > tags::detail::KeptHeadBytes, f.cover);
            clsID3 t;
            const Io from = io();
            t.setFileName(path);
            const Io to = io();
            EXPECT_EQ(to.calls - from.calls - 1, f.cover ? 3 : 2);   // less the look at the count itself
            // The first bytes, to the audio's first frames after the tag, and the last.
            const qint64 head = qMax(tags::detail::KeptHeadBytes, tagEnd + platform::audio::HeadLook);
            EXPECT_LE(to.bytes - from.bytes - from.own, head + tags::detail::KeptTailBytes);
            EXPECT_EQ(t.ID3v2Exists(), f.tag);
            if (f.tag)
                EXPECT_EQ(t.Album(), "Album");
            EXPECT_EQ(t.SamplingRateFrequency(), 44100);
            EXPECT_EQ(t.AttachedPictures()->Count(), f.cover ? 1 : 0);
        }
}
