// Attribute calls on files other programs made (mutagen, ffmpeg, iTunes-style ID3v2.2):
// each call changes its own frame and nothing else, as mutagen sees the file.
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tags/OtherWriters.h"
#include "tags/TagFixtures.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Guitar = QString::fromUtf8("\xF0\x9F\x8E\xB8");

struct Reported {
    int index;
    QString name, value;
};

QList<Reported> attributes(const QString &file)
{
    QList<Reported> out;
    TagAttributes tags;
    QObject::connect(&tags, &TagAttributes::ReadTags,
                     [&](int i, const QString &n, int, int, const QString &, const QString &v) {
                         out.append({i, n, v.mid(1, v.size() - 2)});
                     });
    QObject::connect(&tags, &TagAttributes::ReadBinaryTags,
                     [](int, int, const QString &, const QString &, const QString &, const QString &, int) {});
    tags.ReadAttributes(file, 0);
    return out;
}

// The index of the first attribute of that name (and value), -1 without one.
int indexOf(const QString &file, const QString &name, const QString &value = QString())
{
    for (const Reported &r : attributes(file))
        if (r.name == name && (value.isNull() || r.value == value))
            return r.index;
    return -1;
}

class OtherWriters : public others::FilesTest {};

} // namespace

TEST_F(OtherWriters, EachCallChangesItsOwnFrame)
{
    auto yearIs2020 = [](const QJsonObject &, const QJsonObject &after, const QString &) {
        EXPECT_EQ(after["date"].toString(), "2020");
        for (const char *gone : {"TDAT", "TIME", "TRDA"})
            EXPECT_FALSE(after["frames"].toObject().contains(gone)) << gone;
    };
    const QStringList dateIds{"TYER", "TDAT", "TIME", "TRDA"};
    runEdits({
        {"a new year set on a 2.3 date", files.rich,
         [](const QString &f) { return 0 == TagAttributes().SetAttribute(f, 0, "WM/Year", 1, "2020", 0); }, dateIds,
         dateIds, yearIs2020},
        {"a new year at its index", files.rich,
         [](const QString &f) { return 0 == TagAttributes().ModifyAttribute(f, 0, indexOf(f, "WM/Year"), 1, "2020", 0); },
         dateIds, dateIds, yearIs2020},
        {"a new year through the holder", files.rich,
         [](const QString &f) {
             TagHolder *h = TagHolder::instance();
             h->WriteTagFile(QString());
             h->HolderYear = 2020;
             return h->WriteTagFile(f);
         },
         dateIds, dateIds, yearIs2020},
        {"the same year keeps the date", files.rich,
         [](const QString &f) { return 0 == TagAttributes().SetAttribute(f, 0, "WM/Year", 1, "2019", 0); }, {"TYER"},
         {"TYER"},
         [](const QJsonObject &, const QJsonObject &after, const QString &) {
             EXPECT_EQ(after["date"].toString(), "2019-05-04 12:30:00");
         }},
        {"the first comment at its index: the German one stays", files.rich,
         [](const QString &f) {
             return 0 == TagAttributes().ModifyAttribute(f, 0, indexOf(f, "Description", "English"), 1,
                                                    "Edited", 0);
         },
         {"COMM"}, {"COMM::eng"},
         [](const QJsonObject &before, const QJsonObject &after, const QString &) {
             EXPECT_TRUE(after["frames"]["COMM::eng"].toString().contains("'Edited'"));
             EXPECT_EQ(after["frames"]["COMM::ger"], before["frames"]["COMM::ger"]);
             EXPECT_EQ(after["frames"]["COMM:iTunNORM:eng"], before["frames"]["COMM:iTunNORM:eng"]);
         }},
        {"the title of an ID3v2.2 file: iTunes' frames and unknown ones stay", files.v22,
         [](const QString &f) { return 0 == TagAttributes().SetAttribute(f, 0, "Title", 1, "New title", 0); }, {"TT2"},
         {"TIT2"},
         [](const QJsonObject &, const QJsonObject &after, const QString &) {
             EXPECT_EQ(after["version"].toInt(), 2);
             QStringList ids;
             for (const QJsonValue &f : after["raw"].toArray())
                 ids << f.toArray()[0].toString();
             EXPECT_EQ(ids, QStringList({"TT2", "TP1", "TCP", "TS2", "COM", "TYE", "TDA", "XYZ"}));
             EXPECT_TRUE(after["frames"]["TIT2"].toString().contains("New title"));
         }},
        {"a 2.4 tag unsynchronised as a whole: its title is one value, and stays one", files.unsync24,
         [](const QString &f) {
             EXPECT_GE(indexOf(f, "Title", QString::fromLatin1("A\xFF\xE0" "B")), 0);
             return 0 == TagAttributes().SetAttribute(f, 0, "WM/AlbumTitle", 1, "New album", 0);
         },
         {"TIT2", "TPE1", "TALB"}, {"TALB"},
         [](const QJsonObject &before, const QJsonObject &after, const QString &f) {
             EXPECT_TRUE(before["frames"]["TIT2"].toString().contains(QString::fromLatin1("text=['A\xFF\xE0" "B']")))
                 << qPrintable(before["frames"]["TIT2"].toString());
             EXPECT_TRUE(after["frames"]["TALB"].toString().contains("New album"));
             QStringList titles;
             for (const Reported &r : attributes(f))
                 if (r.name == "Title")
                     titles << r.value;
             EXPECT_EQ(titles, QStringList{QString::fromLatin1("A\xFF\xE0" "B")});
         }},
        {"a frame with an invalid encoding byte reads as Latin-1, and is written valid", files.badEncoding,
         [](const QString &f) {
             EXPECT_GE(indexOf(f, "WM/AlbumTitle", "Album"), 0);
             return 0 == TagAttributes().ModifyAttribute(f, 0, indexOf(f, "WM/AlbumTitle"), 1, "Album " + Guitar, 0);
         },
         {"TALB"}, {"TALB"},
         [](const QJsonObject &, const QJsonObject &after, const QString &) {
             EXPECT_TRUE(after["frames"]["TALB"].toString().contains("Album " + Guitar));
         }},
    });
}

namespace {

// FLAC and Ogg Vorbis as ffmpeg writes them (its "encoder" field in small letters), two
// pictures and a title added by mutagen; and a WMA file with a title, an author and a
// description only.
const char *MoreScript = R"PY(
import sys, base64
from mutagen.flac import FLAC, Picture
from mutagen.oggvorbis import OggVorbis
from mutagen.asf import ASF
flac, ogg, wma = sys.argv[1:4]
def pic(colour, kind):
    p = Picture()
    p.type, p.mime, p.desc, p.data = kind, 'image/png', colour, b'\x89PNG\r\n\x1a\n' + colour.encode() * 8
    return p
f = FLAC(flac)
f['title'] = ['Old']
f.add_picture(pic('red', 3)); f.add_picture(pic('green', 4))
f.save()
o = OggVorbis(ogg)
o['title'] = ['Old']
o['metadata_block_picture'] = [base64.b64encode(pic(c, k).write()).decode() for c, k in (('red', 3), ('green', 4))]
o.save()
a = ASF(wma)
a['Title'] = ['Old']; a['Author'] = ['Ann']; a['Description'] = ['Note']
a.save()
)PY";

// Per file: the comment's field names as written (sorted: a rewrite may order them), the
// pictures' descriptions, whether every Ogg page's checksum holds; a WMA file's names.
const char *MoreView = R"PY(
import sys, json, struct, base64
import mutagen
from mutagen.flac import Picture
from mutagen.asf import ASF
def ogg_crc_ok(d):
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if r & 0x80000000 else (r << 1) & 0xFFFFFFFF
        table.append(r)
    pos = 0
    while pos < len(d):
        if d[pos:pos + 4] != b'OggS': return False
        n = d[pos + 26]
        size = 27 + n + sum(d[pos + 27:pos + 27 + n])
        page = bytearray(d[pos:pos + size]); want = struct.unpack('<I', page[22:26])[0]; page[22:26] = b'\0\0\0\0'
        crc = 0
        for b in page: crc = ((crc << 8) & 0xFFFFFFFF) ^ table[((crc >> 24) & 0xFF) ^ b]
        if crc != want: return False
        pos += size
    return True
out = []
for path in sys.argv[1:]:
    if path.endswith('.wma'):
        out.append({'names': sorted(ASF(path).tags.keys())})
        continue
    f = mutagen.File(path)
    names = sorted(k for k, v in f.tags)
    pics = [p.desc for p in f.pictures] if path.endswith('.flac') else \
           [Picture(base64.b64decode(v)).desc for v in f.get('metadata_block_picture', [])]
    d = open(path, 'rb').read()
    out.append({'names': names, 'pictures': pics, 'title': f.get('title', [''])[0],
                'crc': ogg_crc_ok(d) if path.endswith('.ogg') else True})
print(json.dumps(out))
)PY";

QList<QJsonObject> moreViews(const QStringList &paths) { return others::runViews(MoreView, paths); }

} // namespace

TEST_F(OtherWriters, VorbisCommentsAndWmaKeepWhatTheyHad)
{
    const QString flac = path("a.flac"), ogg = path("a.ogg"), wma = path("a.wma");
    ASSERT_TRUE(media::makeAudio(flac, {"-c:a", "flac"}));
    ASSERT_TRUE(media::makeAudio(ogg, {"-c:a", "libvorbis"}));
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}));
    bool ok = false;
    media::runPython(QString::fromUtf8(MoreScript), {flac, ogg, wma}, &ok);
    ASSERT_TRUE(ok);
    const QList<QJsonObject> before = moreViews({flac, ogg, wma});
    ASSERT_EQ(before.size(), 3);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(before[i]["names"].toArray().contains("encoder")) << QJsonDocument(before[i]).toJson().constData();

    // A title and a deleted picture: the field names keep their letters, the other
    // picture stays, and every Ogg page still checks.
    for (const QString &file : {flac, ogg}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(TagAttributes().SetAttribute(file, 0, "Title", 1, "New", 0), 0);
        EXPECT_EQ(TagAttributes().DeleteAttribute(file, 0, indexOf(file, "WM/Picture")), 0);
    }
    EXPECT_EQ(TagAttributes().SetAttribute(wma, 0, "Title", 1, "New", 0), 0);
    const QList<QJsonObject> after = moreViews({flac, ogg, wma});
    ASSERT_EQ(after.size(), 3);
    auto names = [](const QJsonObject &view) {
        QStringList out;
        for (const QJsonValue &v : view["names"].toArray())
            out << v.toString();
        return out;
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "FLAC" : "Ogg");
        QStringList kept = names(before[i]);
        if (i == 1)
            kept.removeOne("metadata_block_picture");
        EXPECT_EQ(names(after[i]).join(' ').toStdString(), kept.join(' ').toStdString());
        EXPECT_EQ(after[i]["pictures"].toArray(), QJsonArray{"green"});
        EXPECT_EQ(after[i]["title"].toString().toStdString(), "New");
        EXPECT_TRUE(after[i]["crc"].toBool());
    }
    // No empty copyright or rating appears.
    EXPECT_EQ(names(after[2]).join(' ').toStdString(), names(before[2]).join(' ').toStdString());
}

namespace {

// Tags a file through mutagen's own class for its type: the fields in this order,
// names as given (a lower-case one among them), an ID3v2 tag in front of a FLAC
// file when asked, and as many filler fields as asked.
const char *TagScript = R"PY(
import sys, base64
from mutagen.flac import FLAC, Picture
from mutagen.oggvorbis import OggVorbis
from mutagen.oggopus import OggOpus
from mutagen.oggspeex import OggSpeex
from mutagen.oggflac import OggFLAC
path, fillers = sys.argv[1], int(sys.argv[2])
cls = {'flac': FLAC, 'ogg': OggVorbis, 'opus': OggOpus, 'spx': OggSpeex, 'oga': OggFLAC}[path.rsplit('.', 1)[1]]
f = cls(path)
f.delete() if cls is not FLAC else None
f = cls(path)
if f.tags is None:
    f.add_tags()
f.tags.clear()
pairs = [('TITLE', 'Title \U0001F600'), ('artist', 'Artist One'), ('ARTIST', 'Artist Two'),
         ('encoder', 'Lavf59'), ('ALBUM', 'Old Album'), ('Comment', 'x=y = z')]
pairs += [('FILLER', 'value %d=%s' % (i, 'f' * 10)) for i in range(fillers)]
for k, v in pairs:
    f.tags.append((k, v))
p = Picture()
p.type = 3
p.mime = 'image/png'
p.desc = 'front'
p.data = b'\x89PNG\r\n\x1a\n' + b'\0' * 40
if cls is FLAC:
    f.add_picture(p)
else:
    f.tags.append(('METADATA_BLOCK_PICTURE', base64.b64encode(p.write()).decode('ascii')))
f.save()
)PY";

// mutagen's view: the stream type, the comment as a list of [name, value] in file
// order (pictures by their hash), FLAC's picture blocks, and whether every Ogg page
// checks.
const char *ViewScript = R"PY(
import sys, json, hashlib, zlib, mutagen
path = sys.argv[1]
f = mutagen.File(path)
out = {'type': type(f).__name__, 'fields': [], 'blocks': []}
for k, v in f.tags:
    if k.upper() == 'METADATA_BLOCK_PICTURE':
        v = 'sha1:' + hashlib.sha1(v.encode()).hexdigest()
    out['fields'].append([k, v])
for p in getattr(f, 'pictures', []):
    out['blocks'].append([p.type, p.mime, p.desc, hashlib.sha1(p.data).hexdigest()])
d = open(path, 'rb').read()
ok = True
if d[:4] == b'OggS':
    pos = 0
    import struct
    def crc(data):
        c = 0
        for b in data:
            c = ((c << 8) & 0xffffffff) ^ TABLE[((c >> 24) & 0xff) ^ b]
        return c
    TABLE = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04c11db7) if r & 0x80000000 else r << 1
        TABLE.append(r & 0xffffffff)
    while pos < len(d):
        if d[pos:pos + 4] != b'OggS':
            ok = False
            break
        n = d[pos + 26]
        size = 27 + n + sum(d[pos + 27:pos + 27 + n])
        page = bytearray(d[pos:pos + size])
        want = struct.unpack('<I', bytes(page[22:26]))[0]
        page[22:26] = b'\0\0\0\0'
        ok = ok and crc(page) == want
        pos += size
out['crc'] = ok
print(json.dumps(out))
)PY";

QJsonObject view(const QString &path)
{
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(ViewScript), {path}, &ok);
    EXPECT_TRUE(ok) << path.toStdString();
    return QJsonDocument::fromJson(json).object();
}

QJsonArray field(const char *name, const QString &value) { return QJsonArray{QString::fromLatin1(name), value}; }


} // namespace

// Vorbis comments of every stream type, written by mutagen and edited here: the
// comment's fields as mutagen lists them (name as written, value, order) are the
// same after an edit but for the field the edit names.
TEST(VorbisComments, EveryStreamTypeKeepsEachFieldAnEditDoesNotName)
{
    TestDir dir;
    const struct {
        const char *name;
        QStringList codec;
        int fillers;
    } types[] = {
        {"a.flac", {"-c:a", "flac"}, 0},
        {"a.ogg", {"-c:a", "libvorbis"}, 0},
        {"a.opus", {"-c:a", "libopus", "-ar", "48000"}, 0},
        {"a.spx", {"-c:a", "libspeex", "-ar", "16000"}, 0},
        {"a.oga", {"-c:a", "flac"}, 0},
        // A comment of many fields (about 7 MB): the edit follows it field by field.
        {"big.flac", {"-c:a", "flac"}, 250000},
        // An ID3v2 tag in front of the FLAC stream, as some writers leave one: it stays.
        {"id3.flac", {"-c:a", "flac"}, 0},
    };
    for (const auto &t : types) {
        SCOPED_TRACE(t.name);
        const QString path = dir.file(QString::fromLatin1(t.name));
        ASSERT_TRUE(media::makeAudio(path, t.codec));
        bool ok = false;
        media::runPython(QString::fromUtf8(TagScript), {path, QString::number(t.fillers)}, &ok);
        ASSERT_TRUE(ok);
        const QByteArray id3 = fx::tag(3, fx::text(3, "TIT2", "In front"), 100);
        if (QString::fromLatin1(t.name).startsWith("id3"))
            ASSERT_TRUE(fx::writeFile(path, id3 + fx::readFile(path)));
        const QJsonObject before = view(path);
        const QJsonArray fields = before["fields"].toArray();
        ASSERT_EQ(fields.size(), 6 + t.fillers + (QString::fromLatin1(t.name).endsWith(".flac") ? 0 : 1));

        // Several values, read as the file holds them: both artists, in order.
        QStringList artists;
        for (const Reported &r : attributes(path))
            if (r.name == "Author")
                artists << r.value;
        EXPECT_EQ(artists, QStringList({"Artist One", "Artist Two"}));

        // A new album at its index: only that field's value changes.
        ASSERT_EQ(TagAttributes().ModifyAttribute(path, 0, indexOf(path, "WM/AlbumTitle"), 1, "New Album", 0), 0);
        QJsonObject after = view(path);
        QJsonArray wanted = fields;
        wanted[4] = field("ALBUM", "New Album");
        EXPECT_EQ(after["fields"].toArray(), wanted);
        EXPECT_EQ(after["blocks"], before["blocks"]);
        EXPECT_EQ(after["type"], before["type"]);
        EXPECT_TRUE(after["crc"].toBool());
        if (QString::fromLatin1(t.name).startsWith("id3"))
            EXPECT_TRUE(fx::readFile(path).startsWith(id3));
        if (t.fillers)
            continue;

        // One artist for two: the first field keeps its place and its name's letters.
        ASSERT_EQ(TagAttributes().SetAttribute(path, 0, "Author", 1, "Solo", 0), 0);
        after = view(path);
        wanted.removeAt(2);
        wanted[1] = field("artist", "Solo");
        EXPECT_EQ(after["fields"].toArray(), wanted);

        // The picture goes; a new one comes after the fields.
        ASSERT_EQ(TagAttributes().DeleteAttribute(path, 0, indexOf(path, "WM/Picture")), 0);
        ASSERT_EQ(TagStore::addPicture(path, 0, media::picture("PNG", Qt::red, 8), "image/png", "new", 3), 0);
        after = view(path);
        const QJsonArray got = after["fields"].toArray();
        if (QString::fromLatin1(t.name).endsWith(".flac")) {
            EXPECT_EQ(got, wanted);
            ASSERT_EQ(after["blocks"].toArray().size(), 1);
            EXPECT_EQ(after["blocks"][0][2].toString(), "new");
        } else {
            ASSERT_EQ(got.size(), wanted.size());
            EXPECT_EQ(got.last()[0].toString(), "METADATA_BLOCK_PICTURE");
            EXPECT_NE(got.last()[1], wanted.last()[1]);
            for (int i = 0; i + 1 < got.size(); ++i)
                EXPECT_EQ(got[i], wanted[i]);
        }
        EXPECT_TRUE(after["crc"].toBool());
    }
}
