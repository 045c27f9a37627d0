/*
 * Builds MP3 files by running embedded mutagen scripts or by joining bytes from fx, then compares
 * how mutagen sees a file before and after an edit. A test makes its files, takes their views,
 * edits them, takes the views again and hands both to the expect functions or to runEdits. A view
 * is a JSON object that splits a file into its ID3v2 frames, its audio and the blocks behind the
 * audio, so a difference can be traced to one part. The "before" view has to be taken ahead of the
 * edit, because the edit overwrites the file. Python failures come back as false or as an empty or
 * short list, which callers must check before indexing.
 */
#include "OtherWriters.h"
#include "TagFixtures.h"
#include "common/MediaFixtures.h"
#include "common/QtPrint.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace others {

namespace {

// Takes the audio and then five paths, in the order make() passes them. For the bad encoding,
// index(b'TALB') + 10 skips the ten-byte v2.3 frame header and lands on the encoding byte. The
// Lyrics3 block goes in front of the last 128 bytes, which are the ID3v1 tag that v1=2 made
// mutagen write. Its six-digit size is taken before the digits and LYRICS200 are added, so it
// counts neither. The hand-made ID3v1 tag must come to 128 bytes: 3 + 30 + 30 + 30 + 4 + 30 + 1.
const char *MakeScript = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, TRCK, COMM, TXXX, WOAR, APIC, TYER, TDAT, TIME, TRDA
from mutagen.apev2 import APEv2
audio = open(sys.argv[1], 'rb').read()
rich, bad, lyrics3, ape, v1year = sys.argv[2:7]
g = '\U0001F3B8'
def write(path, frames, v1=0):
    open(path, 'wb').write(audio)
    t = ID3()
    for f in frames: t.add(f)
    t.save(path, v2_version=3, v1=v1)
write(rich, [TIT2(encoding=1, text='Title ' + g), TPE1(encoding=1, text=['Ann ' + g, 'Bob']),
             TALB(encoding=0, text='Album'), TCON(encoding=0, text='Rock'), TRCK(encoding=0, text='3/9'),
             COMM(encoding=0, lang='eng', desc='', text='English'),
             COMM(encoding=1, lang='ger', desc='', text='Deutsch ' + g),
             COMM(encoding=0, lang='eng', desc='iTunNORM', text=' 00000A2B'),
             TXXX(encoding=1, desc='MOOD', text='calm ' + g), WOAR(url='http://one.example/'),
             APIC(encoding=0, mime='image/png', type=3, desc='Front', data=b'\x89PNG\r\n\x1a\n' + bytes(range(64))),
             TYER(encoding=0, text='2019'), TDAT(encoding=0, text='0405'), TIME(encoding=0, text='1230'),
             TRDA(encoding=0, text='May 4th 2019')], v1=2)
write(bad, [TIT2(encoding=0, text='Title'), TALB(encoding=0, text='Album'), TPE1(encoding=1, text='Ann ' + g)])
d = bytearray(open(bad, 'rb').read())
d[d.index(b'TALB') + 10] = 0x31
open(bad, 'wb').write(d)
write(lyrics3, [TIT2(encoding=0, text='Short'), TPE1(encoding=0, text='Ann')], v1=2)
def field(i, v): return i + b'%05d' % len(v) + v
block = b'LYRICSBEGIN' + field(b'IND', b'11') + field(b'LYR', b'[00:01]la la[CR][LF][00:05]lo lo') + \
        field(b'INF', b'typed by hand') + field(b'AUT', b'Lyricist') + \
        field(b'EAL', b'An album title much longer than thirty characters')
block += b'%06d' % len(block) + b'LYRICS200'
d = open(lyrics3, 'rb').read()
open(lyrics3, 'wb').write(d[:-128] + block + d[-128:])
write(ape, [TIT2(encoding=0, text='Title'), TPE1(encoding=0, text='Ann')], v1=2)
a = APEv2()
a['Title'] = 'Title'; a['Artist'] = 'Ann'; a['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
a.save(ape)
write(v1year, [TIT2(encoding=0, text='Title'), TPE1(encoding=0, text='Ann')])
with open(v1year, 'ab') as f:
    f.write(b'TAG' + b'Title'.ljust(30, b'\0') + b'Ann'.ljust(30, b'\0') + bytes(30) + b'1999' + bytes(30) + b'\xff')
)PY";

// Cuts a file from both ends. The front length n is 10 plus a size of four 7-bit bytes: 00 00 02
// 01 is 257, so n is 267. "raw" walks the frames by their stored sizes (plain in 2.3, 7-bit in
// 2.4, three bytes in 2.2) and stops at a zero byte, where padding starts. The tail is peeled
// backwards, since APE, Lyrics3 and ID3v1 are each recognised at their end; inserting at index 0
// restores file order. An APE size leaves out the 32-byte header, which is added when the flag is
// set. What remains between n and end is the audio.
const char *ViewScript = R"PY(
import sys, json, hashlib
from mutagen.id3 import ID3
from mutagen.apev2 import APEv2
def view(path):
    d = open(path, 'rb').read()
    out = {}
    n = 0
    if d[:3] == b'ID3':
        n = 10 + ((d[6] & 127) << 21 | (d[7] & 127) << 14 | (d[8] & 127) << 7 | (d[9] & 127))
        v = d[3]
        out['version'] = v
        out['frames'] = {k: repr(f) for k, f in ID3(path, translate=False, load_v1=False).items()}
        out['date'] = str(ID3(path).get('TDRC', ''))
        raw, pos, head = [], 10, 6 if v == 2 else 10
        while pos + head <= n and d[pos] != 0:
            if v == 2:
                fid, size = d[pos:pos + 3], int.from_bytes(d[pos + 3:pos + 6], 'big')
            else:
                fid, b = d[pos:pos + 4], d[pos + 4:pos + 8]
                size = (b[0] << 21 | b[1] << 14 | b[2] << 7 | b[3]) if v == 4 else int.from_bytes(b, 'big')
            raw.append([fid.decode('latin-1'), hashlib.sha1(d[pos:pos + head + size]).hexdigest()])
            pos += head + size
        out['raw'] = raw
    end, tail = len(d), []
    while end > n:
        if d[end - 32:end - 24] == b'APETAGEX':
            size = int.from_bytes(d[end - 20:end - 16], 'little')
            flags = int.from_bytes(d[end - 12:end - 8], 'little')
            start = end - size - (32 if flags & 0x80000000 else 0)
            tail.insert(0, ['ape', d[start:end].decode('latin-1')])
        elif d[end - 9:end] == b'LYRICS200':
            start = end - 15 - int(d[end - 15:end - 9])
            tail.insert(0, ['lyrics3', d[start:end].decode('latin-1')])
        elif end - 128 >= n and d[end - 128:end - 125] == b'TAG':
            start = end - 128
            tail.insert(0, ['v1', d[start:end].decode('latin-1')])
        else:
            break
        end = start
    out['tail'] = tail
    out['audio'] = hashlib.sha1(d[n:end]).hexdigest()
    try:
        out['ape'] = {k: str(v) for k, v in APEv2(path).items()}
    except Exception:
        out['ape'] = {}
    return out
print(json.dumps([view(p) for p in sys.argv[1:]]))
)PY";

// Takes the audio and four paths, in makeDisagreeing's order. mutagen puts the APE tag at the end
// of the file, so its bytes are found as what the save added beyond the length of head. The file
// is then rewritten as ID3v2 and audio, Lyrics3, APE, ID3v1. The order matters to readers that
// start from the end: ID3v1 has to be the last 128 bytes. Its comment has 28 bytes instead of 30,
// to leave room for a zero and the track number 9.
const char *DisagreeingScript = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, TRCK, COMM, TYER, TDRC
from mutagen.apev2 import APEv2
audio = open(sys.argv[1], 'rb').read()
def field(i, v): return i + b'%05d' % len(v) + v
def make(path, version, album=True, year='2004', v1=True):
    open(path, 'wb').write(audio)
    t = ID3()
    t.add(TIT2(encoding=1, text='Title two'))
    t.add(TPE1(encoding=0, text='Artist two'))
    if album: t.add(TALB(encoding=0, text='Album two'))
    t.add(TYER(encoding=1, text=year))
    t.add(TDRC(encoding=0, text='1337'))
    t.add(TCON(encoding=0, text='Chiptune'))
    t.add(COMM(encoding=0, lang='eng', desc='', text='Comment two'))
    t.add(TRCK(encoding=0, text='3'))
    t.save(path, v2_version=version, v1=0)
    head = open(path, 'rb').read()
    a = APEv2()
    a['Title'] = 'Title ape'; a['Album'] = 'Album ape'; a['Year'] = '1984'
    a['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
    a.save(path)
    ape = open(path, 'rb').read()[len(head):]
    block = b'LYRICSBEGIN' + field(b'IND', b'00') + field(b'ETT', b'Title three') + \
            field(b'EAR', b'Artist three') + field(b'INF', b'typed by hand') + \
            field(b'EAL', b'Album three, from the Lyrics3 block')
    block += b'%06d' % len(block) + b'LYRICS200'
    v1tag = b'TAG' + b'Title one'.ljust(30, b'\0') + b'Artist one'.ljust(30, b'\0') + \
            b'Album one'.ljust(30, b'\0') + b'1999' + b'Comment one'.ljust(28, b'\0') + b'\0\x09\xff'
    open(path, 'wb').write(head + block + ape + (v1tag if v1 else b''))
make(sys.argv[2], 3)
make(sys.argv[3], 4)
make(sys.argv[4], 4, album=False)
make(sys.argv[5], 3, year='unknown', v1=False)
)PY";

// Runs a maker script over MPEG audio (its first argument) and the files it makes.
bool runMaker(const char *script, const QString &folder, const QStringList &files)
{
    // The scripts copy this file's content to the start of what they make, so it has to exist
    // before Python runs. It is 20 frames of 417 bytes, 8340 in all.
    const QString audio = QDir(folder).filePath("maker-audio.bin");
    if (!fx::writeFile(audio, fx::mpegFrames(20)))
        return false;
    // The order of files must be the order in which the script reads sys.argv from index 2 on;
    // nothing here checks it. The audio is removed whether or not the script succeeded, so the
    // folder keeps just the made files.
    bool ok = false;
    media::runPython(QString::fromUtf8(script), QStringList{audio} + files, &ok);
    QFile::remove(audio);
    return ok;
}

} // namespace

// The paths are filled in before the script runs, so they are set even when the result is false
// and the files may not exist.
bool makeDisagreeing(const QString &folder, Disagreeing &files)
{
    const QDir dir(folder);
    files.v23 = dir.filePath("disagreeing-v23.mp3");
    files.v24 = dir.filePath("disagreeing-v24.mp3");
    files.v24NoAlbum = dir.filePath("disagreeing-no-album.mp3");
    files.wordYear = dir.filePath("disagreeing-word-year.mp3");
    return runMaker(DisagreeingScript, folder, {files.v23, files.v24, files.v24NoAlbum, files.wordYear});
}

namespace {

// Gives the first block of that kind, or an empty string when the file has none. The text is
// Latin-1, one character for each byte, so byte offsets can be used on it directly.
QString tailPart(const QJsonObject &view, const QString &kind)
{
    for (const QJsonValue &part : view["tail"].toArray())
        if (part.toArray()[0].toString() == kind)
            return part.toArray()[1].toString();
    return {};
}

// Comparing these lists shows a block that was added, dropped or moved, whatever its content.
QStringList tailKinds(const QJsonObject &view)
{
    QStringList out;
    for (const QJsonValue &part : view["tail"].toArray())
        out << part.toArray()[0].toString();
    return out;
}

} // namespace

// Works out what each block should hold after the edit from the view before it, then compares the
// whole block, so a stray change anywhere in it fails too.
void expectOnlyTyped(const QJsonObject &before, const QJsonObject &after, Typed typed, const QString &value)
{
    const bool album = typed == Typed::Album;
    // mutagen keys lyrics by description and language: "USLT::eng" is English lyrics with an empty
    // description. The id serves the raw list and the key the parsed frames, and for an album the
    // two are the same.
    const QString id = album ? "TALB" : "USLT", key = album ? "TALB" : "USLT::eng";
    EXPECT_EQ(after["audio"], before["audio"]);
    EXPECT_EQ(after["version"], before["version"]);
    EXPECT_EQ(rawWithout(after, {id}), rawWithout(before, {id}));
    EXPECT_EQ(framesWithout(after, {key}), framesWithout(before, {key}));
    // The view holds the frame's repr, so the value is searched for inside it. It has to be text
    // that a repr shows unchanged, without line breaks for instance.
    EXPECT_TRUE(after["frames"][key].toString().contains(value)) << qPrintable(after["frames"][key].toString());
    EXPECT_EQ(tailKinds(after), tailKinds(before));

    // ID3v1: the album's 30 bytes alone take the typed album; lyrics it has no room for.
    QString v1 = tailPart(before, "v1");
    // The album starts at 63, after TAG (3), title (30) and artist (30). The value is padded with
    // zeros or cut to 30, so the tag stays 128 long. A file without ID3v1 gives an empty string
    // here, which replace leaves empty because 63 is past its end.
    if (album)
        v1.replace(63, 30, value.leftJustified(30, QChar(0), true));
    EXPECT_EQ(tailPart(after, "v1"), v1);

    // Lyrics3: a typed album ID3v1 holds whole needs no long form, so the old one goes.
    QList<QPair<QString, QString>> fields = lyrics3Fields(tailPart(before, "lyrics3"));
    // The other fields must keep their order and values, as the lists are compared item by item. A
    // file without a Lyrics3 block gives an empty list on both sides.
    if (album)
        fields.removeIf([](const QPair<QString, QString> &f) { return f.first == "EAL"; });
    EXPECT_EQ(lyrics3Fields(tailPart(after, "lyrics3")), fields);

    QJsonObject ape = before["ape"].toObject();
    // The album is expected among the APE items even if it was not there before, so an album check
    // needs a file with an APE tag.
    if (album)
        ape["Album"] = value;
    EXPECT_EQ(after["ape"].toObject(), ape);
    // Lyrics must leave the APE tag the same byte for byte. For an album the bytes have to change,
    // so its items alone are compared.
    if (!album)
        EXPECT_EQ(tailPart(after, "ape"), tailPart(before, "ape"));
}

// Two files are built from bytes here and five by MakeScript. It stops at the first failure, and
// files written by then stay in the folder.
bool make(const QString &folder, Files &files)
{
    const QDir dir(folder);
    files.rich = dir.filePath("rich.mp3");
    files.badEncoding = dir.filePath("bad-encoding.mp3");
    files.lyrics3 = dir.filePath("lyrics3.mp3");
    files.apeAfterV1 = dir.filePath("ape-after-v1.mp3");
    files.v1Year = dir.filePath("v1-year.mp3");
    files.v22 = dir.filePath("v22.mp3");
    files.unsync24 = dir.filePath("unsync24.mp3");
    // mutagen writes no ID3v2.2: the tag is built here, and mutagen reads it.
    const QByteArray v22Frames =
        fx::text(2, "TT2", "Title") + fx::text(2, "TP1", "Ann") + fx::text(2, "TCP", "1") +
        fx::text(2, "TS2", "Sort Artist") + fx::frame(2, "COM", fx::bytes({0}) + "eng" + fx::bytes({0}) + "note") +
        fx::text(2, "TYE", "2019") + fx::text(2, "TDA", "0405") + fx::frame(2, "XYZ", "kept as it is");
    if (!fx::writeFile(files.v22, fx::tag(2, v22Frames, 64) + fx::mpegFrames(20)))
        return false;
    // mutagen writes no unsynchronised tag either.
    const QByteArray unsyncFrames = fx::frame(4, "TIT2", fx::bytes({0, 0x41, 0xFF, 0x00, 0xE0, 0x42})) +
                                    fx::text(4, "TPE1", "Ann") + fx::text(4, "TALB", "Album");
    if (!fx::writeFile(files.unsync24, fx::tag(4, unsyncFrames, 64, 0x80) + fx::mpegFrames(20)))
        return false;
    return runMaker(MakeScript, folder, {files.rich, files.badEncoding, files.lyrics3, files.apeAfterV1, files.v1Year});
}

namespace {

// The bytes as an unsynchronised tag holds them: a zero after each 0xFF that a sync
// word or a zero follows, and after a last 0xFF.
QByteArray unsynchronised(const QByteArray &b)
{
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); ++i) {
        out += b[i];
        // The end test comes first, so b[i + 1] is not read past the end. The casts are needed
        // because char may be signed, and 0xE0 would then compare as negative.
        if (uchar(b[i]) == 0xFF && (i + 1 == b.size() || uchar(b[i + 1]) >= 0xE0 || b[i + 1] == 0))
            out += '\0';
    }
    return out;
}

} // namespace

// Builds the layouts in a fixed order: two unsynchronised ones, those of fx::flaggedTags, then two
// tags without audio. Any failure gives an empty list rather than a partial one, so a test cannot
// pass on fewer layouts unnoticed if it checks for emptiness.
QList<Layout> makeLayouts(const QString &folder)
{
    const QDir dir(folder);
    QList<Layout> out;
    // The number is taken before the append, so the first file is layout1.mp3. The entry is added
    // even when writing fails; the callers then drop the whole list.
    auto add = [&](const std::string &name, const QByteArray &bytes, const QString &title, bool walkable) {
        const QString path = dir.filePath(QStringLiteral("layout%1.mp3").arg(out.size() + 1));
        out.append({name, path, title, walkable});
        return fx::writeFile(path, bytes);
    };
    // A title whose Latin-1 bytes hold a sync word (FF E0): unsynchronisation changes it.
    const QByteArray syncTitle = fx::bytes({0x41, 0xFF, 0xE0, 0x42});
    const QString syncTitleText = QString::fromLatin1(syncTitle);
    // In 2.3 the whole run of frames is unsynchronised after it is built, so frame sizes count the
    // original bytes. The PRIV body has size 10 but takes 13 bytes in the file, as FF FF 00 FF
    // grows from 4 to 7.
    const QByteArray v23 = fx::text(3, "TIT2", syncTitle) + fx::text(3, "TPE1", "Ann") +
                           fx::frame(3, "PRIV", QByteArray("owner", 6) + fx::bytes({0xFF, 0xFF, 0, 0xFF}));
    if (!add("2.3 unsynchronised", fx::tag(3, unsynchronised(v23), 64, 0x80) + fx::mpegFrames(20), syncTitleText,
             true))
        return {};
    // 2.4 frames unsynchronised each, as the header's flag says of them all.
    const QByteArray v24 = fx::frame(4, "TIT2", unsynchronised(QByteArray(1, '\0') + syncTitle)) +
                           fx::text(4, "TPE1", "Ann") +
                           fx::frame(4, "PRIV", unsynchronised(QByteArray("owner", 6) + fx::bytes({0xFF, 0xFF, 0, 0xFF})));
    if (!add("2.4 unsynchronised", fx::tag(4, v24, 64, 0x80) + fx::mpegFrames(20), syncTitleText, true))
        return {};
    for (const fx::FlaggedTag &f : fx::flaggedTags())
        if (!add(f.name, f.tag + fx::mpegFrames(20), QStringLiteral("Flagged Title"), f.walkable))
            return {};
    // The path does not exist yet, so mutagen creates the file and it holds a tag and nothing
    // behind it. This covers edits where no audio follows the tag.
    for (int version : {3, 4}) {
        const QString path = dir.filePath(QStringLiteral("layout%1.mp3").arg(out.size() + 1));
        out.append({"2." + std::to_string(version) + " tag alone, no audio", path, QStringLiteral("Tag Only"), true});
        bool ok = false;
        media::runPython(QStringLiteral("import sys\n"
                                        "from mutagen.id3 import ID3, TIT2, TPE1, COMM\n"
                                        "t = ID3()\n"
                                        "t.add(TIT2(encoding=3, text=['Tag Only']))\n"
                                        "t.add(TPE1(encoding=3, text=['Ann', 'Bob']))\n"
                                        "t.add(COMM(encoding=3, lang='eng', desc='', text=['note']))\n"
                                        "t.save(sys.argv[1], v2_version=int(sys.argv[2]))\n"),
                         {path, QString::number(version)}, &ok);
        // The exit status alone does not show that a file was made, so its existence is checked as
        // well.
        if (!ok || !QFile::exists(path))
            return {};
    }
    return out;
}

QStringList pathsOf(const QList<Layout> &layouts)
{
    QStringList out;
    for (const Layout &l : layouts)
        out << l.path;
    return out;
}

// Compares the frames as mutagen parses them, not their stored bytes. An edit may thus store the
// other frames differently, no longer unsynchronised for instance, as long as they read the same.
void expectAlbumAlone(const QJsonObject &before, const QString &path, const QString &album)
{
    // If the view fails, value(0) gives an empty object instead of reading out of range, and the
    // album check then fails for any album text that is not empty.
    const QJsonObject after = views({path}).value(0);
    const QString written = after["frames"].toObject()["TALB"].toString();
    EXPECT_TRUE(written.contains(album)) << written.toStdString();
    EXPECT_EQ(framesWithout(after, {"TALB"}), framesWithout(before, {"TALB"}));
    EXPECT_EQ(after["audio"], before["audio"]);
    EXPECT_EQ(after["version"], before["version"]);
}

// Output that is not a JSON array gives an empty list. Callers that index the result should
// compare its size with the number of paths first, as runEdits does.
QList<QJsonObject> runViews(const char *script, const QStringList &paths)
{
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(script), paths, &ok);
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject();
    return out;
}

// One Python process reads all the paths, so a single call with many files is much cheaper than
// many calls.
QList<QJsonObject> views(const QStringList &paths) { return runViews(ViewScript, paths); }

void FilesTest::SetUp()
{
    // This comes before make(), which needs mutagen: a machine without it skips the tests instead
    // of failing them.
    if (fx::mutagenPython().isEmpty())
        GTEST_SKIP() << "python3 with mutagen is not installed";
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(make(m_dir.path(), files));
}

// Views are taken for all the copies at once, so Python starts twice however many cases there are.
// An edit that reports failure is recorded and the comparisons still run, which shows what it did
// to the file.
void FilesTest::runEdits(const QList<EditCase> &cases)
{
    QStringList paths;
    // Numbered names let several cases share one source without touching each other's file or the
    // original.
    for (int i = 0; i < cases.size(); ++i)
        paths << copy(cases[i].source, QStringLiteral("case%1.mp3").arg(i));
    const QList<QJsonObject> before = views(paths);
    // A fatal check, because the loops below index by case; a short list would be read out of
    // range.
    ASSERT_EQ(before.size(), paths.size());
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(cases[i].edit(paths[i])) << cases[i].name;
    const QList<QJsonObject> after = views(paths);
    ASSERT_EQ(after.size(), paths.size());
    for (int i = 0; i < cases.size(); ++i) {
        const EditCase &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(after[i]["audio"], before[i]["audio"]);
        EXPECT_EQ(after[i]["version"], before[i]["version"]);
        // The two comparisons complement each other. The raw one sees changed bytes and order but
        // leaves out every frame with a listed id; the parsed one leaves out single keys. With the
        // id COMM and the key COMM::eng, a lost German comment is still caught by the second.
        EXPECT_EQ(rawWithout(after[i], c.ids), rawWithout(before[i], c.ids));
        EXPECT_EQ(framesWithout(after[i], c.keys), framesWithout(before[i], c.keys));
        c.check(before[i], after[i], paths[i]);
    }
}

// QFile::copy does not overwrite, so the name must be new in this folder. The path is returned
// even when copying failed, with the failure recorded.
QString FilesTest::copy(const QString &source, const QString &name)
{
    const QString to = m_dir.filePath(name);
    EXPECT_TRUE(QFile::copy(source, to));
    return to;
}

// Frames stay in a JSON array, so a changed order counts as a difference. An id removes all frames
// that have it.
std::string rawWithout(const QJsonObject &view, const QStringList &ids)
{
    QJsonArray out;
    for (const QJsonValue &f : view["raw"].toArray())
        if (!ids.contains(f.toArray()[0].toString()))
            out.append(f);
    return QJsonDocument(out).toJson().toStdString();
}

// A JSON object is ordered by key, so the order of frames in the file does not count here. Keys
// that are absent are ignored.
std::string framesWithout(const QJsonObject &view, const QStringList &keys)
{
    QJsonObject out = view["frames"].toObject();
    for (const QString &k : keys)
        out.remove(k);
    return QJsonDocument(out).toJson().toStdString();
}

QList<QPair<QString, QString>> lyrics3Fields(const QString &block)
{
    QList<QPair<QString, QString>> out;
    // The last 15 characters are the six-digit size and LYRICS200, and the first 11 are
    // LYRICSBEGIN. A field is a three-letter id, five digits of length and the value: with
    // IND00002 and 11 at position 11, the value starts at 19 and the next field at 21. An empty
    // block makes end negative, so the loop does not run and the list is empty.
    const qsizetype end = block.size() - 15;
    for (qsizetype p = 11; p + 8 <= end;) {
        const int n = block.mid(p + 3, 5).toInt();
        out.append({block.mid(p, 3), block.mid(p + 8, n)});
        p += 8 + n;
    }
    return out;
}

} // namespace others
