/*
 * Builds small tagged audio samples and reads tags back, so tests can compare what an editor wrote
 * with what mutagen, an independent reader, finds. MP3 tags can be assembled in memory from ID3v2
 * frames; other samples come from ffmpeg, and Python scripts held here as string literals then tag
 * them in place. The usual path is makeAudio, then tagFiles or tagValues, then one of the readers,
 * since the taggers open files that must already exist. Scripts go through runPython, take their
 * input from sys.argv, and the readers print one JSON document on standard output that is parsed
 * back into Qt types. The functions keep no state between calls; what they share is the files on
 * disk.
 */
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tags/TagFixtures.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace media {

// An empty path from fx::mutagenPython() means falling back to the system interpreter, which then
// needs mutagen installed itself.
QString python()
{
    const QString py = fx::mutagenPython();
    return py.isEmpty() ? QStringLiteral("/usr/bin/python3") : py;
}

// The script text is passed with -c, so args start at sys.argv[1]. Blocks the calling thread until
// Python ends or a wait runs out.
QByteArray runPython(const QString &script, const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(python(), QStringList{QStringLiteral("-c"), script} + args);
    // Up to 10 seconds to start and 120 to finish. When the start fails the second wait is
    // skipped, and a process still running after a timeout is killed when p goes out of scope.
    const bool done = p.waitForStarted(10000) && p.waitForFinished(120000);
    // The exit code has a meaning only after a normal exit, so a crash is ruled out before the
    // code is compared with 0.
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!good)
        fprintf(stderr, "python failed: %s\n", p.readAllStandardError().constData());
    if (ok)
        *ok = good;
    // Whatever was printed is returned even after a failure, so a caller that needs a complete
    // answer has to look at ok.
    return p.readAllStandardOutput();
}

// A height of 0 or less means square: side 16 and height 0 give 16 by 16, side 16 and height 9
// give 16 by 9.
QByteArray picture(const char *format, QColor colour, int side, int height)
{
    QImage img(side, height > 0 ? height : side, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; without the fill the encoded bytes would differ
    // from run to run.
    img.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// rc starts at -1, so the result is true only when runTool stores 0 there. codecArgs stand after
// the input and before the output path, where ffmpeg applies them to the output; -y overwrites an
// existing file instead of asking.
bool makeAudio(const QString &path, const QStringList &codecArgs, double seconds)
{
    int rc = -1;
    runTool(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)} +
                codecArgs + QStringList{"-y", path},
            &rc);
    return rc == 0;
}

// ffprobe prints the bare values one to a line, and simplified() joins them with single spaces:
// "mp2", "22050", "1", "160000" become "mp2 22050 1 160000". The order is ffprobe's own, not that
// of the -show_entries list.
QString probeStream(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=codec_name,sample_rate,channels,bit_rate", "-of", "default=nw=1:nk=1",
                                        path});
    const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    return done && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).simplified()
                                     : QStringLiteral("unreadable");
}

namespace {
// Looks at UTF-16 code units. A character outside the basic plane is two surrogates, both above
// 0xFF, so it counts as not Latin-1; an empty text counts as Latin-1.
bool latin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Encoding byte and text: Latin-1 when it fits, else UTF-16 with a byte order mark.
QByteArray encoded(const QString &s, bool terminate)
{
    if (latin1(s))
        return s.toLatin1() + (terminate ? QByteArray(1, '\0') : QByteArray());
    // The mark FF FE announces little-endian, so the low byte of each unit has to go first: U+20AC
    // becomes FF FE AC 20. The terminator is as wide as a character, two bytes here against one
    // for Latin-1.
    QByteArray u("\xFF\xFE", 2);
    for (QChar c : s) {
        u.append(char(c.unicode() & 0xFF));
        u.append(char(c.unicode() >> 8));
    }
    return u + (terminate ? QByteArray(2, '\0') : QByteArray());
}

// The ID3v2 encoding byte: 0 for Latin-1, 1 for UTF-16 with a byte order mark. It asks the same
// latin1() as encoded(), so the byte and the text after it agree; change the two together.
char encodingOf(const QString &s) { return latin1(s) ? 0 : 1; }

// The body is the encoding byte and the text without a terminator: "Rock" gives the five bytes 00
// 52 6F 63 6B. The header around it comes from fx::frame.
QByteArray textFrame(int rev, const QByteArray &id, const QString &value)
{
    return fx::frame(rev, id, QByteArray(1, encodingOf(value)) + encoded(value, false));
}

// COMM and USLT: encoding, language, empty description, text.
QByteArray langFrame(int rev, const QByteArray &id, const QString &value)
{
    const char enc = encodingOf(value);
    // The description is empty but must still be terminated, or a reader would take the start of
    // the text for it. In UTF-16 that is a byte order mark and two NULs, with the length given
    // explicitly because a plain literal would stop at the first NUL. The text that follows
    // carries a mark of its own.
    const QByteArray emptyDescription = enc ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray(1, '\0');
    return fx::frame(rev, id, QByteArray(1, enc) + "eng" + emptyDescription + encoded(value, false));
}
} // namespace

Tags sample()
{
    Tags t;
    t.title = QStringLiteral("Morning Light");
    t.artist = QStringLiteral("The Paper Boats");
    t.album = QStringLiteral("Harbour Songs");
    t.genre = QStringLiteral("Rock");
    t.comment = QStringLiteral("Live take");
    return t;
}

// Collects the frames in body in a fixed order: texts, comment, lyrics, pictures. Empty values get
// no frame at all, so a reader sees the field as missing rather than blank. genreNumber is not
// used here.
QByteArray mp3(int rev, const Tags &t, int frames)
{
    // The names of one field in ID3v2.2, 2.3 and 2.4. Version 2.2 has three letters where the
    // later ones have four, and the year changes from TYER to TDRC between 2.3 and 2.4.
    struct Id {
        const char *v22, *v23, *v24;
    };
    // A revision other than 2 or 3 takes the 2.4 name.
    auto id = [rev](Id i) { return QByteArray(rev == 2 ? i.v22 : rev == 3 ? i.v23 : i.v24); };
    QByteArray body;
    const QPair<Id, QString> texts[] = {
        {{"TT2", "TIT2", "TIT2"}, t.title}, {{"TP1", "TPE1", "TPE1"}, t.artist},
        {{"TAL", "TALB", "TALB"}, t.album}, {{"TCO", "TCON", "TCON"}, t.genre},
        {{"TYE", "TYER", "TDRC"}, t.year},  {{"TRK", "TRCK", "TRCK"}, t.track},
    };
    for (const auto &[i, value] : texts)
        if (!value.isEmpty())
            body += textFrame(rev, id(i), value);
    if (!t.comment.isEmpty())
        body += langFrame(rev, id({"COM", "COMM", "COMM"}), t.comment);
    if (!t.lyrics.isEmpty())
        body += langFrame(rev, id({"ULT", "USLT", "USLT"}), t.lyrics);
    for (const QByteArray &pic : t.pictures) {
        const bool png = pic.startsWith("\x89PNG");
        // Encoding byte 0, which covers the description further on.
        QByteArray b(1, '\0');
        // A 2.2 PIC frame holds a fixed three-letter format without a terminator; APIC holds a
        // MIME type ended by a NUL. Mixing them up would shift everything after it. Data that does
        // not begin with the PNG signature is labelled JPEG.
        if (rev == 2)
            b += png ? "PNG" : "JPG";
        else
            b += QByteArray(png ? "image/png" : "image/jpeg") + '\0';
        // Picture type 3 is the front cover. The NUL after "cover" marks where the picture's bytes
        // begin.
        b += char(3);
        b += QByteArray("cover") + '\0';
        b += pic;
        body += fx::frame(rev, id({"PIC", "APIC", "APIC"}), b);
    }
    return fx::tag(rev, body, 64) + fx::mpegFrames(frames);
}

// The script picks a tagger by file extension and treats an unlisted one as ASF. Files are saved
// one after another, so when one fails the result is false but those before it stay tagged.
bool tagFiles(const QList<QPair<QString, Tags>> &files)
{
    // Must outlive the Python run: the pictures and the specs are removed with it.
    QTemporaryDir dir;
    QJsonArray specs;
    int n = 0;
    for (const auto &[path, t] : files) {
        QJsonArray pictures;
        for (const QByteArray &pic : t.pictures) {
            // n runs on across all files, so names never collide: a file with two pictures and
            // then one with a single picture use "0", "1" and "2".
            const QString p = dir.filePath(QString::number(n++));
            fx::writeFile(p, pic);
            pictures.append(p);
        }
        // The keys are the ones the script looks up, so rename them in both places. Empty strings
        // are skipped there, and a gnre of 0 or more takes the place of the genre text in M4A.
        specs.append(QJsonObject{{"path", path},       {"title", t.title},     {"artist", t.artist},
                                 {"album", t.album},   {"comment", t.comment}, {"genre", t.genre},
                                 {"year", t.year},     {"track", t.track},     {"lyrics", t.lyrics},
                                 {"pictures", pictures}, {"gnre", t.genreNumber}});
    }
    const QString json = dir.filePath("specs.json");
    fx::writeFile(json, QJsonDocument(specs).toJson());
    // For a genre number, mutagen first writes the text "XX", whose two bytes leave room for a
    // 16-bit number without changing any box size. The box is then renamed to gnre, its data type
    // set to 0 and the number stored counting from one: 17 becomes 00 12. An M4A track must be a
    // plain number, as int() fails on "2/9" and ends the run. WAV and AIFF must have no ID3 chunk
    // yet, since add_tags() raises if there is one. MP3 pictures get their index as description
    // because mutagen keys APIC frames by it and equal ones would replace each other.
    static const char *script = R"PY(
import json, struct, sys
from mutagen.mp4 import MP4, MP4Cover
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute
for s in json.load(open(sys.argv[1])):
    pics = [open(p, 'rb').read() for p in s['pictures']]
    path = s['path']
    if path.lower().endswith(('.m4a', '.mp4')):
        m = MP4(path)
        for key, name in (('\xa9nam', 'title'), ('\xa9ART', 'artist'), ('\xa9alb', 'album'), ('\xa9cmt', 'comment'),
                          ('\xa9day', 'year'), ('\xa9lyr', 'lyrics')):
            if s[name]:
                m[key] = [s[name]]
        if s['gnre'] >= 0:
            m['\xa9gen'] = ['XX']
        elif s['genre']:
            m['\xa9gen'] = [s['genre']]
        if s['track']:
            m['trkn'] = [(int(s['track']), 0)]
        if pics:
            m['covr'] = [MP4Cover(p, MP4Cover.FORMAT_PNG if p.startswith(b'\x89PNG') else MP4Cover.FORMAT_JPEG)
                         for p in pics]
        m.save()
        if s['gnre'] >= 0:
            d = bytearray(open(path, 'rb').read())
            i = d.find(b'\xa9gen\x00\x00\x00\x12data\x00\x00\x00\x01\x00\x00\x00\x00XX')
            assert i >= 0
            d[i:i + 4] = b'gnre'
            d[i + 12:i + 16] = b'\x00\x00\x00\x00'
            d[i + 20:i + 22] = struct.pack('>H', s['gnre'] + 1)
            open(path, 'wb').write(bytes(d))
    elif path.lower().endswith(('.flac', '.ogg')):
        from mutagen.flac import FLAC
        from mutagen.oggvorbis import OggVorbis
        f = FLAC(path) if path.lower().endswith('.flac') else OggVorbis(path)
        for key, name in (('title', 'title'), ('artist', 'artist'), ('album', 'album'), ('comment', 'comment'),
                          ('genre', 'genre'), ('date', 'year'), ('tracknumber', 'track'), ('lyrics', 'lyrics')):
            if s[name]:
                f[key] = [s[name]]
        f.save()
    elif path.lower().endswith('.mp3'):
        from mutagen import id3
        t = id3.ID3()
        for cls, name in ((id3.TIT2, 'title'), (id3.TPE1, 'artist'), (id3.TALB, 'album'), (id3.TCON, 'genre'),
                          (id3.TDRC, 'year'), (id3.TRCK, 'track')):
            if s[name]:
                t.add(cls(encoding=3, text=s[name]))
        if s['comment']:
            t.add(id3.COMM(encoding=3, lang='eng', desc='', text=s['comment']))
        if s['lyrics']:
            t.add(id3.USLT(encoding=3, lang='eng', desc='', text=s['lyrics']))
        for i, p in enumerate(pics):
            t.add(id3.APIC(encoding=3, mime='image/png' if p.startswith(b'\x89PNG') else 'image/jpeg', type=3,
                           desc=str(i), data=p))
        t.save(path, v2_version=4)
    elif path.lower().endswith(('.wav', '.aif', '.aiff')):
        from mutagen.wave import WAVE
        from mutagen.aiff import AIFF
        from mutagen import id3
        f = WAVE(path) if path.lower().endswith('.wav') else AIFF(path)
        f.add_tags()
        for cls, name in ((id3.TIT2, 'title'), (id3.TPE1, 'artist'), (id3.TALB, 'album'), (id3.TCON, 'genre'),
                          (id3.TDRC, 'year'), (id3.TRCK, 'track')):
            if s[name]:
                f.tags.add(cls(encoding=3, text=s[name]))
        if s['comment']:
            f.tags.add(id3.COMM(encoding=3, lang='eng', desc='', text=s['comment']))
        f.save()
    else:
        a = ASF(path)
        for key, name in (('Title', 'title'), ('Author', 'artist'), ('WM/AlbumTitle', 'album'),
                          ('Description', 'comment'), ('WM/Genre', 'genre'), ('WM/Year', 'year'),
                          ('WM/Lyrics', 'lyrics')):
            if s[name]:
                a[key] = [s[name]]
        if s['track']:
            a['WM/TrackNumber'] = [ASFDWordAttribute(int(s['track']))] if s['track'].isdigit() else [s['track']]
        def pic(data):
            mime = 'image/png' if data.startswith(b'\x89PNG') else 'image/jpeg'
            return ASFByteArrayAttribute(struct.pack('<bi', 3, len(data)) + (mime + '\0').encode('utf-16-le') +
                                         ('cover\0').encode('utf-16-le') + data)
        if pics:
            a['WM/Picture'] = [pic(p) for p in pics]
        a.save()
)PY";
    bool ok = false;
    runPython(QString::fromUtf8(script), {json}, &ok);
    return ok;
}

// Takes the specs as JSON in the argument itself, not as a file name. A field with an empty list
// is left out, so in FLAC, Ogg, WMA, WAV and AIFF a value already there stays. The revision
// matters for MP3, WAV and AIFF alone.
bool tagValues(const QList<std::tuple<QString, int, Values>> &files)
{
    // Revision 1 deletes the existing ID3 tags, then appends 128 bytes: "TAG", three fields of 30,
    // a four-digit year, 30 for the comment and a genre byte of FF for none. Those texts must fit
    // Latin-1 and are cut or padded to 30 bytes. For the others, v23_sep=None keeps several values
    // apart by NUL in 2.3, where mutagen would otherwise join them with "/"; v1=0 drops an ID3v1
    // tag from an MP3.
    static const char *script = R"PY(
import json, sys
from mutagen import id3
from mutagen.aiff import AIFF
from mutagen.asf import ASF
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
frames = {'title': id3.TIT2, 'artist': id3.TPE1, 'album': id3.TALB}
asf = {'title': 'Title', 'artist': 'Author', 'album': 'WM/AlbumTitle'}
for f in json.loads(sys.argv[1]):
    path, revision = f['path'], f['revision']
    low = path.lower()
    values = {k: f[k] for k in frames if f[k]}
    if low.endswith('.mp3') and revision == 1:
        id3.delete(path)
        def text(k):
            return (values.get(k, [''])[0].encode('latin-1') + b'\0' * 30)[:30]
        with open(path, 'ab') as out:
            out.write(b'TAG' + text('title') + text('artist') + text('album') + b'2001' + b'\0' * 30 + b'\xff')
    elif low.endswith(('.mp3', '.wav', '.aif', '.aiff')):
        if low.endswith('.mp3'):
            holder, t = None, id3.ID3()
        else:
            holder = WAVE(path) if low.endswith('.wav') else AIFF(path)
            if holder.tags is None:
                holder.add_tags()
            t = holder.tags
        for k, v in values.items():
            t.add(frames[k](encoding=3, text=v))
        if holder is None:
            t.save(path, v1=0, v2_version=revision, v23_sep=None)
        else:
            holder.save(v2_version=revision, v23_sep=None)
    elif low.endswith('.wma'):
        a = ASF(path)
        for k, v in values.items():
            a[asf[k]] = v
        a.save()
    else:
        o = FLAC(path) if low.endswith('.flac') else OggVorbis(path)
        for k, v in values.items():
            o[k] = v
        o.save()
)PY";
    QJsonArray specs;
    for (const auto &[path, revision, v] : files)
        specs.append(QJsonObject{{"path", path},
                                 {"revision", revision},
                                 {"title", QJsonArray::fromStringList(v.title)},
                                 {"artist", QJsonArray::fromStringList(v.artist)},
                                 {"album", QJsonArray::fromStringList(v.album)}});
    bool ok = false;
    runPython(QString::fromUtf8(script), {QString::fromUtf8(QJsonDocument(specs).toJson(QJsonDocument::Compact))}, &ok);
    return ok;
}

// An empty codec list leaves the choice to ffmpeg, by extension. Revision 0 stands where tagValues
// does not read it. ID3v1 has no two-artist entry, because tagValues writes just the first value
// there.
QList<ValueSource> valueSources()
{
    const QStringList mp3{"-c:a", "libmp3lame"}, wma{"-c:a", "wmav2"};
    return {{"v23.mp3", mp3, 3, false},   {"v24.mp3", mp3, 4, false},   {"v1only.mp3", mp3, 1, false},
            {"one.flac", {}, 0, false},   {"one.ogg", {}, 0, false},    {"one.wma", wma, 0, false},
            {"one.wav", {}, 4, false},    {"v23two.mp3", mp3, 3, true}, {"v24two.mp3", mp3, 4, true},
            {"two.flac", {}, 0, true},    {"two.ogg", {}, 0, true},     {"two.wma", wma, 0, true},
            {"two.wav", {}, 4, true}};
}

// An exception for one file is caught inside the script and becomes that file's "error" entry, so
// ok stays true. It turns false when the run as a whole fails. A path given twice yields one
// entry.
QJsonObject fieldsOf(const QStringList &paths, bool *ok)
{
    // An MP4 track pair (2, 9) becomes "2/9" and (2, 0) becomes "2"; a missing one reads "0" in
    // MP4 but is empty in the other formats. In WM/Picture the data length is at bytes 1 to 4 and
    // the picture comes last, so it is cut from the end: 100 bytes with length 60 start at 40.
    // Types read through mutagen.File get an empty picture list.
    static const char *script = R"PY(
import hashlib, json, struct, sys
import mutagen
from mutagen.asf import ASF
from mutagen.id3 import ID3
from mutagen.mp4 import MP4
from mutagen.wave import WAVE
out = {}
for path in sys.argv[1:]:
    low = path.lower()
    r = {'pictures': []}
    try:
        if low.endswith(('.m4a', '.mp4')):
            t = MP4(path).tags
            trkn = t['trkn'][0] if 'trkn' in t else (0, 0)
            r.update({'artists': list(t.get('\xa9ART', [])), 'genres': list(t.get('\xa9gen', [])),
                      'track': '%d/%d' % trkn if trkn[1] else str(trkn[0]),
                      'pictures': [hashlib.sha1(bytes(c)).hexdigest() for c in t.get('covr', [])]})
        elif low.endswith(('.mp3', '.wav')):
            t = WAVE(path).tags if low.endswith('.wav') else ID3(path)
            r.update({'artists': [str(x) for x in t['TPE1'].text] if 'TPE1' in t else [],
                      'genres': [str(x) for x in t['TCON'].text] if 'TCON' in t else [],
                      'track': str(t['TRCK'].text[0]) if 'TRCK' in t else '',
                      'pictures': [hashlib.sha1(f.data).hexdigest() for f in t.getall('APIC')]})
        elif low.endswith('.wma'):
            a = ASF(path)
            pics = []
            for p in a.get('WM/Picture', []):
                b = p.value
                pics.append(hashlib.sha1(b[len(b) - struct.unpack_from('<I', b, 1)[0]:]).hexdigest())
            r.update({'artists': [str(x) for x in a.get('Author', [])],
                      'genres': [str(x) for x in a.get('WM/Genre', [])],
                      'track': str(a['WM/TrackNumber'][0]) if 'WM/TrackNumber' in a else '', 'pictures': pics})
        else:
            f = mutagen.File(path)
            total = (f.get('tracktotal') or [''])[0]
            r.update({'artists': list(f.get('artist', [])), 'genres': list(f.get('genre', [])),
                      'track': (f.get('tracknumber') or [''])[0] + ('/' + total if total else '')})
    except Exception as e:
        r = {'error': repr(e)}
    out[path] = r
print(json.dumps(out))
)PY";
    // Output that is not JSON, as after a failed run, parses to an empty object.
    return QJsonDocument::fromJson(runPython(QString::fromLatin1(script), paths, ok)).object();
}

// The result has an entry for each path, in the order given, so callers can pair the two lists by
// index.
QList<Values> readValues(const QStringList &paths)
{
    // The append stands outside the try, so an unreadable file still adds its entry and those
    // after it do not move up.
    static const char *script = R"PY(
import json, sys
import mutagen
from mutagen import id3
from mutagen.aiff import AIFF
from mutagen.asf import ASF
from mutagen.mp4 import MP4
from mutagen.wave import WAVE
out = []
for path in sys.argv[1:]:
    low = path.lower()
    r = {}
    try:
        if low.endswith(('.mp3', '.mp2', '.wav', '.aif', '.aiff')):
            t = WAVE(path).tags if low.endswith('.wav') else AIFF(path).tags if low.endswith(('.aif', '.aiff')) \
                else id3.ID3(path)
            for k, frame in (('title', 'TIT2'), ('artist', 'TPE1'), ('album', 'TALB')):
                r[k] = [str(x) for f in (t.getall(frame) if t is not None else []) for x in f.text]
        elif low.endswith('.wma'):
            a = ASF(path)
            for k, name in (('title', 'Title'), ('artist', 'Author'), ('album', 'WM/AlbumTitle')):
                r[k] = [str(x) for x in a.get(name, [])]
        elif low.endswith(('.m4a', '.mp4')):
            m = MP4(path).tags or {}
            for k, name in (('title', '\xa9nam'), ('artist', '\xa9ART'), ('album', '\xa9alb')):
                r[k] = [str(x) for x in m.get(name, [])]
        else:
            f = mutagen.File(path)
            for k in ('title', 'artist', 'album'):
                r[k] = list(f.get(k, [])) if f is not None and f.tags is not None else []
    except Exception as e:
        sys.stderr.write('%s: %r\n' % (path, e))
    out.append(r)
print(json.dumps(out))
)PY";
    bool ok = false;
    const QJsonArray all = QJsonDocument::fromJson(runPython(QString::fromUtf8(script), paths, &ok)).array();
    QList<Values> values;
    for (const auto &entry : all) {
        const QJsonObject o = entry.toObject();
        // A missing key converts to an empty array, which turns the empty object of an unreadable
        // file into empty lists.
        auto list = [&o](const char *key) {
            QStringList out;
            for (const auto &v : o[QLatin1String(key)].toArray())
                out << v.toString();
            return out;
        };
        values.append(Values{list("title"), list("artist"), list("album")});
    }
    // When the run itself failed there are no entries to parse; padding keeps indexing by path
    // valid.
    while (values.size() < paths.size())
        values.append(Values{});
    return values;
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty text.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const auto &v : array.toArray())
        out << v.toString();
    return out;
}

// A 24-byte head (size, name, size, "data", type 1 and four zero bytes), the text, then a "free"
// box of 4 + 4 + 2040 = 2048 bytes. Ten bytes of text therefore make a block of 2082. The type
// needs its explicit length because it begins with NULs.
QByteArray oldLyricsBlock(const QByteArray &text)
{
    const QByteArray zero4(4, '\0');
    return zero4 + "\xA9lyr" + zero4 + "data" + QByteArray("\0\0\0\1", 4) + zero4 + text + zero4 + "free" +
           QByteArray(2040, '\0');
}


namespace {
// What a mutagen script prints about a file, as JSON.
QJsonObject mutagenJson(const char *script, const QString &path)
{
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(script), {path}, &ok);
    if (!ok)
        fprintf(stderr, "mutagen could not read %s\n", qPrintable(path));
    return QJsonDocument::fromJson(json).object();
}
} // namespace

QJsonObject mutagenView(const QString &path)
{
    // ID3 keys are cut to four letters, so of two COMM frames the later one replaces the earlier
    // in "tags". The MIME type in WM/Picture is UTF-16, where the high byte of the last letter and
    // the terminator also look like a double NUL. For "image/png" the first hit is at 17; odd
    // offsets are passed over, and 18 is the true end.
    static const char *script = R"PY(
import json, sys, hashlib
import mutagen
f = mutagen.File(sys.argv[1])
out = {'tags': {}, 'pictures': []}
if hasattr(f, 'tags') and f.tags is not None and hasattr(f.tags, 'version'):
    out['version'] = '.'.join(str(x) for x in f.tags.version[:2])
for key in (f.tags.keys() if f.tags is not None else []):
    v = f.tags[key]
    if key.startswith('APIC'):
        out['pictures'].append({'mime': v.mime, 'sha1': hashlib.sha1(v.data).hexdigest(), 'type': int(v.type),
                                'desc': v.desc})
    elif key == 'WM/Picture':
        for a in v:
            import struct
            d = a.value
            n = struct.unpack('<i', d[1:5])[0]
            rest = d[5:]
            mime_end = rest.find(b'\0\0')
            while mime_end % 2: mime_end = rest.find(b'\0\0', mime_end + 1)
            out['pictures'].append({'mime': rest[:mime_end].decode('utf-16-le'),
                                    'sha1': hashlib.sha1(d[len(d) - n:]).hexdigest(), 'type': d[0]})
    elif hasattr(v, 'text'):
        out['tags'][key[:4]] = [str(t) for t in v.text]
    else:
        out['tags'][key] = [str(t) for t in v]
print(json.dumps(out))
)PY";
    return mutagenJson(script, path);
}

QJsonObject mutagenFrames(const QString &path)
{
    // Pictures and binary values are reduced to a SHA-1, which still shows a change without
    // printing the bytes. Pictures kept outside the tags, as in FLAC, are listed under
    // "<pictures>". A file without an APE tag makes APEv2() raise, which simply means no "APE:"
    // entries.
    static const char *script = R"PY(
import sys, json, hashlib, mutagen
from mutagen.apev2 import APEv2
path = sys.argv[1]
def rep(v):
    if getattr(v, 'FrameID', '') == 'APIC':
        return 'APIC(%r, %r, %r, %r, %s)' % (v.encoding, v.mime, v.type, v.desc, hashlib.sha1(v.data).hexdigest())
    if isinstance(getattr(v, 'value', None), bytes):
        return '%s(%s)' % (type(v).__name__, hashlib.sha1(v.value).hexdigest())
    return repr(v)
out = {}
f = mutagen.File(path)
if f is not None and f.tags is not None:
    items = f.tags.as_dict().items() if hasattr(f.tags, 'as_dict') else f.tags.items()
    for k, v in items:
        out[k] = [rep(x) for x in v] if isinstance(v, list) else rep(v)
for p in getattr(f, 'pictures', []) or []:
    out.setdefault('<pictures>', []).append('%r %r %r %s' % (p.type, p.mime, p.desc, hashlib.sha1(p.data).hexdigest()))
try:
    for k, v in APEv2(path).items():
        out['APE:' + k] = repr(v)
except Exception:
    pass
print(json.dumps(out, sort_keys=True))
)PY";
    return mutagenJson(script, path);
}

// Works on the bytes alone, so data with neither kind of header loses at most a trailing ID3v1
// tag.
QByteArray audioPart(const QByteArray &file)
{
    QByteArray audio = file;
    if (audio.startsWith("ID3") && audio.size() >= 10) {
        // The size has seven bits in each byte and leaves out the 10-byte header: 00 00 02 01 is 2
        // * 128 + 1 = 257, so 267 bytes are cut. The uchar casts keep a byte from 0x80 up from
        // being sign-extended.
        const quint32 size = (quint32(uchar(audio[6])) << 21) | (quint32(uchar(audio[7])) << 14) |
                             (quint32(uchar(audio[8])) << 7) | quint32(uchar(audio[9]));
        audio = audio.mid(10 + int(size));
    } else if (audio.startsWith(QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c")) && audio.size() >= 24) {
        // The ASF header object is a 16-byte GUID followed by its size as a 64-bit little-endian
        // number, hence the loop from the highest byte down. That size counts the GUID and itself,
        // so nothing is added: 1E 10 and six zeros cut 0x101E = 4126 bytes.
        quint64 size = 0;
        for (int i = 23; i >= 16; --i)
            size = size << 8 | uchar(audio[i]);
        audio = audio.mid(int(size));
    }
    // An ID3v1 tag is exactly the last 128 bytes and starts with "TAG". The size check comes first
    // so that the offset cannot be negative.
    if (audio.size() >= 128 && audio.mid(audio.size() - 128, 3) == "TAG")
        audio.chop(128);
    return audio;
}

// All measures scale with side. At 300 the disc has its centre at (150, 130) and radius 70, and
// the word sits in a strip from y 220 to 280 in 22 point. Below 14 the integer division makes the
// font size 0. Drawing text needs a QGuiApplication.
QByteArray coverPicture(QColor from, QColor to, const QString &word, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(250, 230, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(side / 2.0, side * 13 / 30.0), side * 7 / 30.0, side * 7 / 30.0);
    // Text is drawn with the pen, which was switched off to give the disc no outline.
    p.setPen(Qt::white);
    p.setFont(QFont("Sans", side * 22 / 300, QFont::Bold));
    p.drawText(QRect(0, side * 22 / 30, side, side / 5), Qt::AlignCenter, word);
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return out;
}

} // namespace media
