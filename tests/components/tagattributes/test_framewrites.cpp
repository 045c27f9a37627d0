// Each call writes its own frame or attribute and nothing else: files tagged by
// mutagen (several comments and artist URLs, credits, ReplayGain, 2.3-only
// frames, pictures with descriptions, emoji), one call each, every other frame
// compared with mutagen before and after.
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "platform/OwnFiles.h"
#include "tags/OtherWriters.h"
#include "tags/TagFixtures.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Guitar = QString::fromUtf8("\xF0\x9F\x8E\xB8");

// Tags one MP3 (2.3), one MP3 (2.4), one WAV (2.3) and one AIFF (2.4) alike, and a WMA.
// The back cover is large (100 KB), as a picture is held apart from its frame's bytes.
const char *FixtureScript = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, COMM, WOAR, TXXX, APIC, TYER, TRDA, TSIZ, RVAD, IPLS, TDRC, TIPL
from mutagen.wave import WAVE
from mutagen.aiff import AIFF
from mutagen.asf import ASF
mp3_3, mp3_4, wav, aiff, wma, png, jpg = sys.argv[1:8]
png = open(png, 'rb').read(); jpg = open(jpg, 'rb').read()
g = '\U0001F3B8'
def frames(v):
    fs = [TIT2(encoding=1, text='Old title ' + g), TPE1(encoding=1, text=['Ann ' + g, 'Bob']),
          TALB(encoding=0, text='Album'), TCON(encoding=0, text='Rock'),
          COMM(encoding=1, lang='eng', desc='', text='English ' + g), COMM(encoding=0, lang='deu', desc='', text='Deutsch'),
          COMM(encoding=0, lang='eng', desc='iTunNORM', text=' 00000A2B'),
          WOAR(url='http://one.example/'), WOAR(url='http://two.example/'),
          TXXX(encoding=1, desc='REPLAYGAIN_TRACK_GAIN', text='-6.50 dB'), TXXX(encoding=1, desc='MOOD', text='calm ' + g),
          APIC(encoding=1, mime='image/png', type=3, desc='Front ' + g, data=png),
          APIC(encoding=0, mime='image/jpeg', type=4, desc='Back', data=jpg + bytes(range(256)) * 400)]
    if v == 3:
        fs += [TYER(encoding=0, text='2011'), TRDA(encoding=0, text='May 2nd'), TSIZ(encoding=0, text='123456'),
               RVAD(adjustments=[10, 20, 0, 0]), IPLS(encoding=1, people=[['producer', 'Pat ' + g], ['engineer', 'Eve']])]
    else:
        fs += [TDRC(encoding=3, text='2011-05-02'), TIPL(encoding=3, people=[['producer', 'Pat ' + g], ['engineer', 'Eve']])]
    return fs
for path, v in ((mp3_3, 3), (mp3_4, 4)):
    t = ID3()
    for f in frames(v): t.add(f)
    t.save(path, v2_version=v)
for cls, path, v in ((WAVE, wav, 3), (AIFF, aiff, 4)):
    f = cls(path); f.add_tags()
    for fr in frames(v): f.tags.add(fr)
    f.save(v2_version=v)
a = ASF(wma)
a['Title'] = ['Old title']; a['Author'] = ['Ann ' + g]; a['WM/Composer'] = ['C1', 'C2']
a['WM/Genre'] = ['Rock']; a['Description'] = ['Note ' + g]; a['WM/AlbumTitle'] = ['Album']
a.save()
)PY";

// Per file: the ID3v2 frames as mutagen sees them untranslated (by hash key),
// their raw ids and bytes in file order, and a hash of the audio; or a WMA's
// attributes in order.
const char *ViewScript = R"PY(
import sys, json, hashlib, io, struct
from mutagen.id3 import ID3
from mutagen.asf import ASF
def chunks(d, big):
    pos = 12
    while pos + 8 <= len(d):
        cid = d[pos:pos+4]; n = struct.unpack('>I' if big else '<I', d[pos+4:pos+8])[0]
        yield cid, d[pos+8:pos+8+n]
        pos += 8 + n + (n & 1)
def view(path):
    if path.endswith('.wma'):
        a = ASF(path)
        return {'asf': [[k, [str(v) for v in a.tags[k]]] for k in a.tags.keys()]}
    d = open(path, 'rb').read()
    tag, audio = b'', b''
    if path.endswith('.mp3'):
        n = 0
        if d[:3] == b'ID3':
            n = 10 + ((d[6] & 127) << 21 | (d[7] & 127) << 14 | (d[8] & 127) << 7 | (d[9] & 127))
        tag, audio = d[:n], d[n:]
        if audio[-128:-125] == b'TAG': audio = audio[:-128]
    else:
        for cid, body in chunks(d, path.endswith('.aiff')):
            if cid in (b'id3 ', b'ID3 '): tag = body
            if cid in (b'data', b'SSND'): audio = body
    t = ID3(fileobj=io.BytesIO(tag), translate=False)
    raw, pos, v = [], 10, tag[3]
    size = 10 + ((tag[6] & 127) << 21 | (tag[7] & 127) << 14 | (tag[8] & 127) << 7 | (tag[9] & 127))
    while pos + 10 <= size and tag[pos] != 0:
        b = tag[pos+4:pos+8]
        n = (b[0] << 21 | b[1] << 14 | b[2] << 7 | b[3]) if v == 4 else struct.unpack('>I', b)[0]
        raw.append([tag[pos:pos+4].decode(), hashlib.sha1(tag[pos:pos+10+n]).hexdigest()])
        pos += 10 + n
    return {'version': v, 'frames': {k: repr(f) for k, f in t.items()}, 'raw': raw,
            'audio': hashlib.sha1(audio).hexdigest()}
print(json.dumps([view(p) for p in sys.argv[1:]]))
)PY";

QList<QJsonObject> views(const QStringList &paths) { return others::runViews(ViewScript, paths); }

int indexOf(const QString &file, const QString &name, const QString &valuePart = QString())
{
    TagAttributes tags;
    int found = -1;
    QObject::connect(&tags, &TagAttributes::ReadTags,
                     [&](int i, const QString &n, int, int, const QString &, const QString &v) {
                         if (found < 0 && n == name && v.contains(valuePart))
                             found = i;
                     });
    QObject::connect(&tags, &TagAttributes::ReadBinaryTags, [](int, int, const QString &, const QString &,
                                                                const QString &, const QString &, int) {});
    tags.ReadAttributes(file, 0);
    return found;
}

// The frames of a view without the frames of these ids (raw) or hash keys (mutagen).
QJsonArray rawWithout(const QJsonObject &view, const QStringList &ids)
{
    QJsonArray out;
    for (const QJsonValue &f : view["raw"].toArray())
        if (!ids.contains(f.toArray()[0].toString()))
            out.append(f);
    return out;
}

QJsonObject framesWithout(const QJsonObject &view, const QStringList &keys)
{
    QJsonObject out = view["frames"].toObject();
    for (const QString &k : keys)
        out.remove(k);
    return out;
}

struct Fixtures {
    TestDir dir;
    QByteArray png = media::picture("PNG", Qt::green, 24), jpg = media::picture("JPG", Qt::blue, 24);
    QString mp3v3 = dir.file("v3.mp3"), mp3v4 = dir.file("v4.mp3"), wav = dir.file("a.wav"),
            aiff = dir.file("a.aiff"), wma = dir.file("a.wma");
    bool make()
    {
        const QByteArray audio = media::audioPart(media::mp3(3, media::Tags{}, 40));
        const QString pngFile = dir.file("p.png"), jpgFile = dir.file("p.jpg");
        bool ok = fx::writeFile(mp3v3, audio) && fx::writeFile(mp3v4, audio) && fx::writeFile(pngFile, png) &&
                  fx::writeFile(jpgFile, jpg) && media::makeAudio(wav, {"-c:a", "pcm_s16le"}) &&
                  media::makeAudio(aiff, {"-c:a", "pcm_s16be"}) && media::makeAudio(wma, {"-c:a", "wmav2"});
        if (ok)
            media::runPython(QString::fromUtf8(FixtureScript), {mp3v3, mp3v4, wav, aiff, wma, pngFile, jpgFile}, &ok);
        return ok;
    }
};

} // namespace

TEST(TagWrites, EachCallChangesItsOwnFrameAndNothingElse)
{
    Fixtures fx;
    ASSERT_TRUE(fx.make());
    const QString added = fx.dir.file("added.jpg");
    ASSERT_TRUE(fx::writeFile(added, media::picture("JPG", Qt::red, 20)));
    const QString newTitle = "New title " + Guitar;

    struct Call {
        const char *name;
        std::function<int(const QString &)> run;
        QStringList ids;    // frames whose bytes may change
        QStringList keys;   // mutagen's keys of those frames
        std::function<void(const QJsonObject &before, const QJsonObject &after)> check;
    };
    auto setTitle = [&](const QString &f) { return TagAttributes().SetAttribute(f, 0, "Title", 1, newTitle, 0); };
    auto titleIs = [&](const QJsonObject &, const QJsonObject &after) {
        EXPECT_TRUE(after["frames"]["TIT2"].toString().contains(newTitle)) << qPrintable(after["frames"]["TIT2"].toString());
    };
    const QList<Call> calls = {
        {"set the title", setTitle, {"TIT2"}, {"TIT2"}, titleIs},
        {"modify the title at its index",
         [&](const QString &f) { return TagAttributes().ModifyAttribute(f, 0, indexOf(f, "Title"), 1, newTitle, 0); },
         {"TIT2"}, {"TIT2"}, titleIs},
        {"write the title through the holder",
         [&](const QString &f) {
             TagHolder *h = TagHolder::instance();
             h->WriteTagFile(QString());
             h->HolderTitle = newTitle;
             return h->WriteTagFile(f) ? 0 : 1;
         },
         {"TIT2"}, {"TIT2"}, titleIs},
        {"write the comment through the holder: only the first comment without a description",
         [&](const QString &f) {
             TagHolder *h = TagHolder::instance();
             h->WriteTagFile(QString());
             h->HolderComment = "Changed " + Guitar;
             return h->WriteTagFile(f) ? 0 : 1;
         },
         {"COMM"}, {"COMM::eng", "COMM::deu"},
         [&](const QJsonObject &before, const QJsonObject &after) {
             // The first in the file is the one readers show; the other stays.
             int changed = 0;
             for (const char *k : {"COMM::eng", "COMM::deu"}) {
                 if (after["frames"][k] == before["frames"][k])
                     continue;
                 ++changed;
                 EXPECT_TRUE(after["frames"][k].toString().contains("Changed " + Guitar)) << k;
             }
             EXPECT_EQ(changed, 1);
         }},
        {"set the genre",
         [](const QString &f) { return TagAttributes().SetAttribute(f, 0, "WM/Genre", 1, "Jazz", 0); }, {"TCON"},
         {"TCON"},
         [](const QJsonObject &, const QJsonObject &after) {
             EXPECT_TRUE(after["frames"]["TCON"].toString().contains("'Jazz'"));
         }},
        {"delete the back cover",
         [](const QString &f) { return TagAttributes().DeleteAttribute(f, 0, indexOf(f, "WM/Picture") + 1); },
         {"APIC"}, {"APIC:Back"},
         [](const QJsonObject &, const QJsonObject &after) { EXPECT_FALSE(after["frames"].toObject().contains("APIC:Back")); }},
        {"add a picture",
         [&](const QString &f) {
             return TagAttributes().AddPictureAttribute(f, 0, "WM/Picture", added, "image\\jpg", "Added " + Guitar, 3);
         },
         {"APIC"}, {"APIC:Added " + Guitar},
         [&](const QJsonObject &, const QJsonObject &after) {
             EXPECT_TRUE(after["frames"]["APIC:Added " + Guitar].toString().contains("image/jpeg"));
         }},
    };

    QStringList sources{fx.mp3v3, fx.mp3v4, fx.wav, fx.aiff};
    QStringList files;
    for (const QString &source : sources)
        for (int c = 0; c < calls.size(); ++c) {
            const QFileInfo info(source);
            files << fx.dir.file(QStringLiteral("%1-%2.%3").arg(info.baseName()).arg(c).arg(info.suffix()));
            ASSERT_TRUE(QFile::copy(source, files.last()));
        }
    const QList<QJsonObject> before = views(files);
    ASSERT_EQ(before.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(calls[i % calls.size()].run(files[i]), 0) << qPrintable(files[i]);
    const QList<QJsonObject> after = views(files);
    ASSERT_EQ(after.size(), files.size());

    for (int i = 0; i < files.size(); ++i) {
        const Call &call = calls[i % calls.size()];
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QFileInfo(files[i]).fileName(), call.name).toStdString());
        EXPECT_EQ(after[i]["version"], before[i]["version"]);
        EXPECT_EQ(after[i]["audio"], before[i]["audio"]);
        // Every other frame keeps its bytes and its place.
        EXPECT_EQ(rawWithout(after[i], call.ids), rawWithout(before[i], call.ids));
        EXPECT_EQ(framesWithout(after[i], call.keys), framesWithout(before[i], call.keys));
        call.check(before[i], after[i]);
    }
    // The 2.3 frames that 2.4 has no name for are among the kept ones.
    for (const char *id : {"RVAD", "TRDA", "TSIZ", "IPLS"})
        EXPECT_TRUE(after[0]["frames"].toObject().contains(id)) << id;
}

// Large pictures are read once, apart from their frames' other bytes: what a read
// gives is what mutagen reads, and an edit of another frame writes each picture
// frame back byte for byte; a description too long to be read from the frame's
// first bytes, and a picture frame of another tag revision, read the same.
TEST(TagWrites, LargePicturesReadAsMutagenReadsThemAndAreWrittenBackWhole)
{
    TestDir dir;
    const QByteArray audio = media::audioPart(media::mp3(3, media::Tags{}, 40));
    QStringList files;
    for (const char *name : {"v3.mp3", "v4.mp3"}) {
        files << dir.file(name);
        ASSERT_TRUE(fx::writeFile(files.last(), audio));
    }
    bool ok = false;
    const QByteArray made = media::runPython(QStringLiteral(R"PY(
import sys, hashlib, json
from mutagen.id3 import ID3, APIC, TIT2
out = []
for path, v in ((sys.argv[1], 3), (sys.argv[2], 4)):
    t = ID3()
    t.add(TIT2(encoding=1, text='Old'))
    pics = [('Front', bytes(range(256)) * 800), ('x' * 70000, bytes(range(255, -1, -1)) * 700), ('Small', b'\x89PNG' * 10)]
    for i, (desc, data) in enumerate(pics):
        t.add(APIC(encoding=1, mime='image/png', type=3 + i, desc=desc, data=data))
    t.save(path, v2_version=v)
    out.append([[d[:20], hashlib.sha1(p).hexdigest()] for d, p in pics])
print(json.dumps(out))
)PY"),
                                             files, &ok);
    ASSERT_TRUE(ok);
    const QJsonArray expected = QJsonDocument::fromJson(made).array();
    const QList<QJsonObject> before = views(files);
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        TagStore::forget();
        const auto snap = TagStore::read(files[i]);
        ASSERT_TRUE(snap);
        QJsonArray got;
        for (const TagAttribute &a : snap->attributes)
            if (a.picture)
                got.append(QJsonArray{a.description.left(20),
                                      QString::fromLatin1(QCryptographicHash::hash(a.bytes, QCryptographicHash::Sha1).toHex())});
        // mutagen puts the frames in an order of its own.
        auto sorted = [](const QJsonArray &a) {
            QStringList out;
            for (const QJsonValue &v : a)
                out << v.toArray()[0].toString() + ' ' + v.toArray()[1].toString();
            out.sort();
            return out;
        };
        EXPECT_EQ(sorted(got), sorted(expected[i].toArray()));
        EXPECT_EQ(TagAttributes().SetAttribute(files[i], 0, "Title", 1, "New", 0), 0);
    }
    const QList<QJsonObject> after = views(files);
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(rawWithout(after[i], {"TIT2"}), rawWithout(before[i], {"TIT2"}));
        EXPECT_EQ(framesWithout(after[i], {"TIT2"}), framesWithout(before[i], {"TIT2"}));
    }
}

TEST(TagWrites, EmojiAndCreditsReadAndWriteWhole)
{
    Fixtures fx;
    ASSERT_TRUE(fx.make());
    for (const QString &file : {fx.mp3v3, fx.mp3v4, fx.wma}) {
        SCOPED_TRACE(file.toStdString());
        QMap<QString, QStringList> seen;
        TagAttributes tags;
        QObject::connect(&tags, &TagAttributes::ReadTags,
                         [&](int, const QString &n, int, int, const QString &, const QString &v) { seen[n] << v; });
        ASSERT_EQ(tags.ReadAttributes(file, 0), 0);
        EXPECT_TRUE(seen["Author"].first().startsWith("\"Ann " + Guitar)) << qPrintable(seen["Author"].first());
        if (file.endsWith(".wma")) {
            EXPECT_EQ(seen["WM/Composer"], QStringList({"\"C1\"", "\"C2\""}));
            continue;
        }
        QStringList comments = seen["Description"];
        comments.sort();
        EXPECT_EQ(comments, QStringList({"\"Deutsch\"", "\"English " + Guitar + "\""}));
        EXPECT_EQ(seen["ARTISTWEBPAGE"], QStringList({"\"http://one.example/\"", "\"http://two.example/\""}));
        EXPECT_EQ(seen["PRODUCER"], QStringList({"\"Pat " + Guitar + "\""}));

        // Changing one credit keeps the other role's.
        ASSERT_EQ(tags.ModifyAttribute(file, 0, indexOf(file, "PRODUCER"), 1, "Quinn", 0), 0);
        seen.clear();
        tags.ReadAttributes(file, 0);
        EXPECT_EQ(seen["PRODUCER"], QStringList({"\"Quinn\""}));
        EXPECT_EQ(seen["ENGINEER"], QStringList({"\"Eve\""}));
    }

    // A WMA write keeps the order of every multi-valued attribute and emoji.
    const QList<QJsonObject> before = views({fx.wma});
    ASSERT_EQ(TagAttributes().SetAttribute(fx.wma, 0, "Title", 1, "New " + Guitar, 0), 0);
    const QList<QJsonObject> after = views({fx.wma});
    ASSERT_EQ(before.size(), 1);
    ASSERT_EQ(after.size(), 1);
    // By name (the content fields always stand in one object, empty or not),
    // each name's values in order.
    auto byName = [](const QJsonObject &view) {
        QJsonObject out;
        for (const QJsonValue &v : view["asf"].toArray())
            if (v.toArray()[1].toArray() != QJsonArray{""})
                out[v.toArray()[0].toString()] = v.toArray()[1];
        return out;
    };
    QJsonObject expected = byName(before[0]);
    expected["Title"] = QJsonArray{"New " + Guitar};
    EXPECT_EQ(byName(after[0]), expected) << QJsonDocument(byName(after[0])).toJson().constData();
    EXPECT_EQ(expected["WM/Composer"], (QJsonArray{"C1", "C2"}));
}

TEST(TagWrites, WavAndAiffTagsAreRewrittenInPlaceOrStreamedKeepingTheMode)
{
    TestDir dir;
    // ffmpeg puts the INFO list in front of the audio; mutagen adds its ID3 chunk after it.
    const QString wav = dir.file("a.wav");
    ASSERT_TRUE(media::makeAudio(wav, {"-c:a", "pcm_s16le", "-metadata", "title=Short"}, 2));
    bool ok = false;
    media::runPython(QStringLiteral("import sys\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2\n"
                                    "f = WAVE(sys.argv[1]); f.add_tags(); f.tags.add(TIT2(encoding=0, text='Short'))\n"
                                    "f.save()\n"),
                     {wav}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(::chmod(QFile::encodeName(wav).constData(), 0640), 0);
    auto inode = [](const QString &f) {
        struct stat st {};
        ::stat(QFile::encodeName(f).constData(), &st);
        return std::pair(st.st_ino, st.st_mode & 07777);
    };
    const auto first = inode(wav);
    const QString audio = views({wav}).value(0)["audio"].toString();

    // The ID3 chunk at the end outgrows its room: a new file of the same mode takes
    // the file's place. A later edit that fits the room it left is written over
    // the tag's own bytes: the same file, of the same size.
    ASSERT_EQ(TagAttributes().SetAttribute(wav, 0, "WM/Composer", 1, QString(3000, 'c'), 0), 0);
    EXPECT_NE(inode(wav).first, first.first);
    EXPECT_EQ(inode(wav).second, 0640u);
    const auto grown = inode(wav);
    const qint64 grownSize = QFileInfo(wav).size();
    ASSERT_EQ(TagAttributes().SetAttribute(wav, 0, "WM/Composer", 1, QString(2000, 'c'), 0), 0);
    EXPECT_EQ(inode(wav), grown);
    EXPECT_EQ(QFileInfo(wav).size(), grownSize);
    ASSERT_EQ(TagAttributes().SetAttribute(wav, 0, "WM/Composer", 1, QString(3000, 'c'), 0), 0);
    EXPECT_EQ(inode(wav), grown);
    // The INFO list in front of the audio grows: the audio moves into a new file of the same mode.
    TagHolder *h = TagHolder::instance();
    h->WriteTagFile(QString());
    h->HolderTitle = "A title much longer than the one before";
    ASSERT_TRUE(h->WriteTagFile(wav));
    EXPECT_NE(inode(wav).first, grown.first);
    EXPECT_EQ(inode(wav).second, 0640u);
    const QJsonObject view = views({wav}).value(0);
    EXPECT_EQ(view["audio"].toString(), audio);
    EXPECT_TRUE(view["frames"]["TIT2"].toString().contains("A title much longer"));
    EXPECT_TRUE(view["frames"]["TCOM"].toString().contains(QString(3000, 'c')));
    const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of",
                                                  "default=nw=1:nk=1", wav});
    EXPECT_EQ(probe.trimmed(), "A title much longer than the one before");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);   // no temporary file left

    // In place or streamed, a write the disk refuses leaves the file as it was.
    const QByteArray before = fx::readFile(wav);
    for (const QString &value : {QString(4000, 'x'), QString()}) {
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(before.size() + 100), rlim_t(before.size() + 100)};
            setrlimit(RLIMIT_FSIZE, &limit);
            if (value.isEmpty()) {
                TagHolder *holder = TagHolder::instance();
                holder->WriteTagFile(QString());
                holder->HolderTitle = QString(500, 't');   // INFO in front: a new file
                _exit(holder->WriteTagFile(wav) ? 0 : int(TagStore::CannotWrite));
            }
            _exit(TagAttributes().SetAttribute(wav, 0, "WM/Lyrics", 1, value, 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), int(TagStore::CannotWrite));
        EXPECT_EQ(fx::readFile(wav), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(TagWrites, ANewTagChunkIsNotAddedAfterBytesThatAreNotChunks)
{
    // A chunk added after them would be read as part of the bytes before it: the
    // edit is refused and the file stays as it was.
    TestDir dir;
    const QString clean = dir.file("clean.wav");
    ASSERT_TRUE(media::makeAudio(clean, {"-c:a", "pcm_s16le"}));
    const struct {
        const char *name;
        QByteArray tail;
    } cases[] = {
        {"fewer bytes than a chunk header", "abc"},
        {"a chunk longer than the file", QByteArray("junk\xff\xff\x00\x00", 8) + "short"},
        {"a header that is not a chunk name", QByteArray("\x01\x02\x03\x04\x04\x00\x00\x00body", 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = dir.file(QStringLiteral("a.wav"));
        const QByteArray before = fx::readFile(clean) + c.tail;
        ASSERT_TRUE(fx::writeFile(wav, before));
        TagStore::forget();
        EXPECT_EQ(TagAttributes().SetAttribute(wav, 0, "Title", 1, "New", 0), int(TagStore::Unsupported));
        EXPECT_EQ(fx::readFile(wav), before);
    }
}

// 8-bit mono at 8000 Hz, 1601 samples: the sound chunk is the last, odd-sized, and
// the file ends without the pad byte that should follow it.
QByteArray unpaddedWav()
{
    auto le = [](quint32 v, int n) { return QByteArray(reinterpret_cast<const char *>(&v), n); };
    QByteArray pcm(1601, '\0');
    for (qsizetype i = 0; i < pcm.size(); ++i)
        pcm[i] = char(128 + (i % 40 < 20 ? 60 : -60));
    const QByteArray body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) +
                            le(8, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
    return "RIFF" + le(quint32(body.size()), 4) + body;
}
QByteArray unpaddedAiff()
{
    auto be = [](quint32 v, int n) {
        QByteArray b;
        for (int i = n - 1; i >= 0; --i)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray pcm(1601, '\0');
    for (qsizetype i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i % 40 < 20 ? 60 : -60);
    const QByteArray rate = QByteArray::fromHex("400bfa00000000000000");   // 8000 as an 80-bit float
    const QByteArray body = "AIFFCOMM" + be(18, 4) + be(1, 2) + be(quint32(pcm.size()), 4) + be(8, 2) + rate +
                            "SSND" + be(quint32(8 + pcm.size()), 4) + be(0, 4) + be(0, 4) + pcm;
    return "FORM" + be(quint32(body.size()), 4) + body;
}

// An INFO list in its writer's own order (not sorted by name), with a field of odd
// length: an edit leaves every field it did not change as it was, byte for byte and
// in place, and writes a changed one where it stood.
TEST(TagWrites, AWavInfoListKeepsItsOrderAndItsBytes)
{
    TestDir dir;
    auto le = [](quint32 v, int n) { return QByteArray(reinterpret_cast<const char *>(&v), n); };
    auto field = [&](const char *id, const QByteArray &text) {
        const QByteArray body = text + '\0';
        return id + le(quint32(body.size()), 4) + body + (body.size() & 1 ? QByteArray(1, '\0') : QByteArray());
    };
    const QByteArray title = field("INAM", "Morning");
    const QByteArray rest = field("IART", "The Paper Boats") + field("ISFT", "Writer 1.0 beta") +
                            field("ICMT", "Live take") + field("IPRD", "Harbour Songs");
    const QByteArray list = "LIST" + le(quint32(4 + title.size() + rest.size()), 4) + "INFO" + title + rest;
    QByteArray file = unpaddedWav() + '\0' + list;   // after the sound and its pad byte
    qToLittleEndian(quint32(file.size() - 8), file.data() + 4);
    const QString wav = dir.file("info.wav");
    ASSERT_TRUE(fx::writeFile(wav, file));
    auto listNow = [&] {
        const QByteArray now = fx::readFile(wav);
        const qsizetype at = now.indexOf("LIST");
        return at < 0 ? QByteArray() : now.mid(at, 8 + qFromLittleEndian<quint32>(now.constData() + at + 4));
    };
    auto probed = [&](const char *key) {
        return runTool("ffprobe", {"-v", "error", "-show_entries", QStringLiteral("format_tags=%1").arg(key), "-of",
                                   "default=nw=1:nk=1", wav})
            .trimmed();
    };

    auto frames = [&] {
        bool ok = false;
        const QByteArray out = media::runPython(
            QStringLiteral("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                           "print('|'.join(sorted(k + '=' + str(v) for k, v in f.tags.items())))\n"),
            {wav}, &ok);
        EXPECT_TRUE(ok);
        return QString::fromUtf8(out.trimmed());
    };

    // A field the list has no place for adds the ID3 chunk; the list stays as it was.
    TagStore::forget();
    ASSERT_EQ(TagAttributes().SetAttribute(wav, 0, "WM/Composer", 1, "A. Composer", 0), 0);
    EXPECT_EQ(listNow(), list);
    const QString before = frames();
    EXPECT_TRUE(before.contains("TCOM=A. Composer|")) << before.toStdString();
    EXPECT_TRUE(before.contains("TIT2=Morning")) << before.toStdString();
    EXPECT_EQ(probed("artist"), "The Paper Boats");
    EXPECT_EQ(probed("comment"), "Live take");

    // A new title takes the first field's place; the others keep their bytes.
    TagHolder *h = TagHolder::instance();
    h->WriteTagFile(QString());
    h->HolderTitle = "Evening";
    ASSERT_TRUE(h->WriteTagFile(wav));
    const QByteArray changed = field("INAM", "Evening");
    EXPECT_EQ(listNow(), "LIST" + le(quint32(4 + changed.size() + rest.size()), 4) + "INFO" + changed + rest);
    EXPECT_EQ(frames(), QString(before).replace("TIT2=Morning", "TIT2=Evening"));
}

TEST(TagWrites, ATagChunkAfterAnOddLastChunkWithoutItsPadByteIsFoundByEveryReader)
{
    // The pad byte goes in first: a chunk at an odd offset is found by no reader.
    TestDir dir;
    const QString title = "Odd " + Guitar;
    const struct {
        const char *name;
        QByteArray file;
        std::function<bool(const QString &)> write;
    } cases[] = {
        {"a.wav", unpaddedWav(), [&](const QString &f) { return TagAttributes().SetAttribute(f, 0, "Title", 1, title, 0) == 0; }},
        {"a.aiff", unpaddedAiff(), [&](const QString &f) { return TagAttributes().SetAttribute(f, 0, "Title", 1, title, 0) == 0; }},
        // The INFO list most WAV readers know, and the ID3 chunk after it.
        {"b.wav", unpaddedWav(), [&](const QString &f) {
             TagHolder *h = TagHolder::instance();
             h->WriteTagFile(QString());
             h->HolderTitle = title;
             return h->WriteTagFile(f);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name);
        ASSERT_TRUE(fx::writeFile(file, c.file));
        ASSERT_EQ(media::probeStream(file).section(' ', 1, 2), "8000 1");   // ffprobe takes the file as it is
        TagStore::forget();
        ASSERT_TRUE(c.write(file));
        const QByteArray after = fx::readFile(file);
        // Everything that was there stays, then the pad byte, then the new chunks.
        EXPECT_EQ(after.mid(8, c.file.size() - 8), c.file.mid(8));
        EXPECT_EQ(after.mid(c.file.size(), 1), QByteArray(1, '\0'));
        bool ok = false;
        const QByteArray seen = media::runPython(
            QStringLiteral("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                           "sys.stdout.buffer.write(str(f.tags['TIT2']).encode())\n"),
            {file}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(QString::fromUtf8(seen), title);
        const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of",
                                                      "default=nw=1:nk=1", file});
        EXPECT_EQ(QString::fromUtf8(probe.trimmed()), title);
        EXPECT_EQ(media::probeStream(file).section(' ', 1, 2), "8000 1");
        TagStore::forget();
        const auto snap = TagStore::read(file);
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->basics().title, title);
    }
}

// Tags an M4A with mutagen, then gives its chunk-offset box (stco) a 64-bit size:
// legal, and read by mutagen and ffprobe alike.
const char *LongStcoScript = R"PY(
import sys, struct
from mutagen.mp4 import MP4
p = sys.argv[1]
f = MP4(p); f['\xa9nam'] = ['Old']; f['\xa9ART'] = ['One', 'Two']; f.save()
d = bytearray(open(p, 'rb').read())
def find(start, end, path):
    pos = start
    while pos + 8 <= end:
        n, t = struct.unpack('>I4s', d[pos:pos + 8])
        if t == path[0]:
            if len(path) == 1:
                return [pos]
            rest = find(pos + 8, pos + n, path[1:])
            return [pos] + rest if rest else None
        pos += n
top = {}
pos = 0
while pos + 8 <= len(d):
    n, t = struct.unpack('>I4s', d[pos:pos + 8]); top[t] = pos; pos += n
chain = find(0, len(d), [b'moov', b'trak', b'mdia', b'minf', b'stbl', b'stco'])
at = chain[-1]
n, count = struct.unpack('>I', d[at:at + 4])[0], struct.unpack('>I', d[at + 12:at + 16])[0]
body = d[at + 8:at + n]
if top[b'moov'] < top[b'mdat']:   # the audio moves 8 bytes on
    for i in range(count):
        struct.pack_into('>I', body, 8 + 4 * i, struct.unpack('>I', body[8 + 4 * i:12 + 4 * i])[0] + 8)
d[at:at + n] = struct.pack('>I4sQ', 1, b'stco', n + 8) + body
for a in chain[:-1]:
    struct.pack_into('>I', d, a, struct.unpack('>I', d[a:a + 4])[0] + 8)
open(p, 'wb').write(d)
print(MP4(p)['\xa9nam'][0])
)PY";

TEST(TagWrites, AnM4AWhoseChunkOffsetBoxHasA64BitSizeIsReadAndNeverWrittenOver)
{
    // TagLib rewrites such a table from where a 32-bit header would put it, over
    // the boxes after it: every edit is refused with the reason, the file untouched.
    TestDir dir;
    const QString m4a = dir.file("a.m4a");
    ASSERT_TRUE(media::makeAudio(m4a, {"-c:a", "aac"}));
    bool ok = false;
    ASSERT_EQ(media::runPython(LongStcoScript, {m4a}, &ok).trimmed(), "Old");
    ASSERT_TRUE(ok);
    const QString stream = media::probeStream(m4a);
    ASSERT_TRUE(stream.startsWith("aac ")) << stream.toStdString();
    const QByteArray before = fx::readFile(m4a);

    TagStore::forget();
    const auto snap = TagStore::read(m4a);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->basics().title, "Old");
    const QString cover = dir.file("c.png");
    ASSERT_TRUE(fx::writeFile(cover, media::picture("PNG", Qt::red)));
    const int statuses[] = {
        TagAttributes().SetAttribute(m4a, 0, "Title", 1, "New", 0),
        TagAttributes().SetAttribute(m4a, 0, "WM/Lyrics", 1, QString(5000, 'l'), 0),
        TagAttributes().DeleteAttribute(m4a, 0, 0),
        TagAttributes().AddPictureAttribute(m4a, 0, "WM/Picture", cover, "image/png", "Front", 3),
    };
    for (const int status : statuses) {
        EXPECT_EQ(status, int(TagStore::UnsafeLayout));
        EXPECT_TRUE(TagStore::statusText(status).contains("64-bit"));
    }
    TagHolder *h = TagHolder::instance();
    h->WriteTagFile(QString());
    h->HolderTitle = "New";
    EXPECT_FALSE(h->WriteTagFile(m4a));
    EXPECT_TRUE(fx::readFile(m4a) == before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.m4a", "c.png"}));
}

TEST(TagWrites, OnANearlyFullDiskAnEditIsWholeOrTheFileStaysAsItWas)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    const QByteArray original = media::mp3(3, t, 200);
    const QString cover = dir.file("cover.jpg");
    ASSERT_TRUE(fx::writeFile(cover, media::coverPicture(Qt::red, Qt::blue, "Big")));
    ASSERT_GT(QFileInfo(cover).size(), 4096);   // more than the tag's padding holds
    for (const double share : {0.0, 0.5, 1.0, 1.5}) {
        SCOPED_TRACE(share);
        SmallDisk disk;
        const QString file = disk.file("a.mp3");
        ASSERT_TRUE(fx::writeFile(file, original));
        disk.leaveFree(qint64(original.size() * share));
        int titled = -1, pictured = -1;
        QByteArray before;
        platform::clearWriteError();
        {
            auto limit = disk.limit();
            TagAttributes tags;
            // A title that fits the tag's room is written over its own bytes: no
            // free space needed.
            titled = tags.SetAttribute(file, 0, "Title", 1, "Sung", 0);
            before = fx::readFile(file);
            // A picture that does not fit makes the file larger: a new file.
            pictured = tags.AddPictureAttribute(file, 0, "WM/Picture", cover, "image/jpeg", "Cover Comment.", 0);
        }
        const QJsonObject view = media::mutagenView(file);
        if (disk.mounted()) {   // a size limit stands for the free space less well
            EXPECT_EQ(titled, int(TagStore::Ok));
            EXPECT_EQ(view["tags"]["TIT2"].toArray().first().toString(), "Sung");
        }
        if (pictured == int(TagStore::Ok)) {
            EXPECT_EQ(view["pictures"].toArray().size(), 1);
        } else {
            EXPECT_EQ(pictured, int(TagStore::CannotWrite));
            EXPECT_EQ(QString::fromLocal8Bit(platform::errorText(platform::lastWriteError()).c_str()), disk.fullText());
            EXPECT_EQ(fx::readFile(file), before);
        }
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".filler");
        EXPECT_EQ(left, QStringList{"a.mp3"});
    }
}

// A WAV file whose values stand in its INFO list alone (as ffmpeg writes it): an edit
// of a field the list lacks makes a new ID3 chunk, which holds the list's values too,
// so that readers of the ID3 chunk (mutagen) and the windows still show them, each
// text one value whatever it holds; the list stays byte for byte.
TEST(TagWrites, ANewTagChunkInAWavFileCarriesItsInfoValues)
{
    TestDir dir;
    const QString wav = dir.file("info.wav");
    ASSERT_TRUE(media::makeAudio(wav, {"-c:a", "pcm_s16le", "-metadata", "title=Talk", "-metadata",
                                       "artist=Host; Guest", "-metadata", "album=Radio", "-metadata",
                                       "genre=Speech"},
                                 0.3));
    auto infoList = [](const QByteArray &file) {
        const qsizetype at = file.indexOf("LIST");
        return at < 0 ? QByteArray() : file.mid(at, 8 + qFromLittleEndian<quint32>(file.constData() + at + 4));
    };
    const QByteArray info = infoList(fx::readFile(wav));
    ASSERT_TRUE(info.contains("INFO"));
    ASSERT_FALSE(fx::readFile(wav).contains("id3 "));

    ASSERT_EQ(TagAttributes().SetAttribute(wav, 0, "WM/Composer", 1, "Writer", 0), 0);
    const QJsonObject view = media::mutagenView(wav);
    const QJsonObject tags = view["tags"].toObject();
    auto values = [&tags](const char *key) {
        QStringList out;
        for (const auto &v : tags[key].toArray())
            out << v.toString();
        return out;
    };
    EXPECT_EQ(values("TIT2"), QStringList{"Talk"});
    EXPECT_EQ(values("TPE1"), QStringList{"Host; Guest"});
    EXPECT_EQ(values("TALB"), QStringList{"Radio"});
    EXPECT_EQ(values("TCON"), QStringList{"Speech"});
    EXPECT_EQ(values("TCOM"), QStringList{"Writer"});
    EXPECT_EQ(infoList(fx::readFile(wav)), info);
    // The windows read what mutagen reads.
    TagStore::forget();
    const auto snap = TagStore::read(wav);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->basics().title, "Talk");
    EXPECT_EQ(snap->basics().artist, "Host; Guest");
    EXPECT_EQ(snap->basics().album, "Radio");
}
