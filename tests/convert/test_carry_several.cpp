// A source's several pictures and several genres, through the real batch into
// every output: each output that holds several pictures holds every one of its
// own source's, in the source's order and with their types (ID3, WMA; MP4's
// cover list has no types: from it the first is the front cover); each output
// that holds a list of genres holds both genres as two values (M4A and MP4 as
// the one text the program shows, as they keep artists), and one artist whose
// name holds "; " stays one value everywhere. Read back by mutagen,
// the MP4 genre by ffprobe too. Run as one batch and as a batch of each row
// alone; a source without pictures after the others gets none, and its own
// genre. No source has an album, nor does any output.
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>

using namespace batchtest;

namespace {

const QStringList kGenres{QStringLiteral("Rock"), QStringLiteral("Pop")};

struct Output {
    int format;
    const char *ext;
    bool pictures;      // holds several pictures
    bool types;         // and their types
    bool genreAsText;   // the genres as one text, "; " between them
};
const Output kOutputs[] = {
    {fmt::MP3, "mp3", true, true, false},   {fmt::MP2, "mp2", true, true, false},
    {fmt::WMA, "wma", true, true, false},   {fmt::OGG, "ogg", false, false, false},
    {fmt::WAV, "wav", false, false, false}, {fmt::AIFC, "aif", false, false, false},
    {fmt::M4A, "m4a", true, false, true},   {fmt::MP4, "mp4", true, false, true}};

struct Source {
    const char *name;
    QStringList codec;
    int revision;   // ID3v2 revision where the source holds ID3
};
const Source kSources[] = {
    {"v23.mp3", {"-c:a", "libmp3lame"}, 3}, {"v24.mp3", {"-c:a", "libmp3lame"}, 4},
    {"layer.mp2", {"-c:a", "mp2"}, 4},      {"talk.wma", {"-c:a", "wmav2"}, 0},
    {"river.flac", {}, 0},                  {"night.ogg", {}, 0},
    {"sea.wav", {}, 4},                     {"bay.aiff", {}, 4},
    {"harbour.m4a", {}, 0},                 {"film.mp4", {}, 0},
    {"stream.wv", {"-c:a", "wavpack"}, 0},  {"voice.opus", {"-c:a", "libopus"}, 0},
};
// After the others: no picture, one genre.
const Source kBare{"bare.flac", {}, 0};
const QString kBareGenre = QStringLiteral("Jazz");
// One artist whose name holds "; ": one value in every output.
const QString kArtist = QStringLiteral("Simon; Garfunkel"), kBareArtist = QStringLiteral("Bare");

// Tags each source with its genres and its pictures (front cover, then back
// cover), in its container's own way.
const char *kTagScript = R"PY(
import base64, json, struct, sys
from mutagen import id3
from mutagen.aiff import AIFF
from mutagen.apev2 import APEValue, BINARY
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
from mutagen.wavpack import WavPack
for s in json.load(open(sys.argv[1])):
    path, genres, revision, artist = s['path'], s['genres'], s['revision'], s['artist']
    pics = [(t, open(f, 'rb').read()) for t, f in s['pictures']]
    low = path.lower()
    if low.endswith(('.mp3', '.mp2', '.wav', '.aiff')):
        holder = None
        if low.endswith(('.wav', '.aiff')):
            holder = WAVE(path) if low.endswith('.wav') else AIFF(path)
            holder.add_tags()
            t = holder.tags
        else:
            t = id3.ID3()
        t.add(id3.TIT2(encoding=3, text='Song'))
        t.add(id3.TPE1(encoding=3, text=[artist]))
        t.add(id3.TCON(encoding=3, text=genres))
        for i, (kind, data) in enumerate(pics):
            t.add(id3.APIC(encoding=3, mime='image/jpeg', type=kind, desc='side %d' % i, data=data))
        if holder is None:
            t.save(path, v1=0, v2_version=revision, v23_sep=None)
        else:
            holder.save(v2_version=revision, v23_sep=None)
    elif low.endswith('.wma'):
        a = ASF(path)
        a['Title'] = ['Song']
        a['Author'] = [artist]
        a['WM/Genre'] = genres
        a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', kind, len(data)) + 'image/jpeg\0'.encode('utf-16-le')
                                                 + '\0'.encode('utf-16-le') + data) for kind, data in pics]
        a.save()
    elif low.endswith(('.m4a', '.mp4')):
        m = MP4(path)
        m['\xa9nam'] = ['Song']
        m['\xa9ART'] = [artist]
        m['\xa9gen'] = genres
        if pics:
            m['covr'] = [MP4Cover(data, MP4Cover.FORMAT_JPEG) for kind, data in pics]
        m.save()
    elif low.endswith('.wv'):
        w = WavPack(path)
        if w.tags is None:
            w.add_tags()
        w['Title'] = 'Song'
        w['Artist'] = artist
        w['Genre'] = genres
        names = {3: 'Front', 4: 'Back'}
        for kind, data in pics:
            w['Cover Art (%s)' % names[kind]] = APEValue(b'side.jpg\0' + data, BINARY)
        w.save()
    else:
        f = FLAC(path) if low.endswith('.flac') else OggOpus(path) if low.endswith('.opus') else OggVorbis(path)
        blocks = []
        for kind, data in pics:
            p = Picture()
            p.type, p.mime, p.width, p.height, p.depth, p.data = kind, 'image/jpeg', 16, 16, 24, data
            if low.endswith('.flac'):
                f.add_picture(p)
            else:
                blocks.append(base64.b64encode(p.write()).decode('ascii'))
        if blocks:
            f['metadata_block_picture'] = blocks
        f['title'] = ['Song']
        f['artist'] = [artist]
        f['genre'] = genres
        f.save()
)PY";

// Each file's pictures ([hash, type], type -1 where the file keeps none) in
// its order, its genres as mutagen lists them and, for MP4, ffprobe's genre.
// Sources too: mutagen writes an ID3 tag's pictures by their size, so their
// order is the file's, not the one they were given in.
const char *kReadScript = R"PY(
import base64, hashlib, json, struct, subprocess, sys
import mutagen
from mutagen.asf import ASF
from mutagen.flac import FLAC, Picture
from mutagen.id3 import ID3
from mutagen.mp4 import MP4
from mutagen.wave import WAVE
from mutagen.aiff import AIFF
def sha(b):
    return hashlib.sha1(b).hexdigest()
out = {}
for path in sys.argv[1:]:
    low = path.lower()
    r = {'pictures': [], 'genres': []}
    try:
        if low.endswith(('.mp3', '.mp2', '.wav', '.aif', '.aiff')):
            t = WAVE(path).tags if low.endswith('.wav') else \
                AIFF(path).tags if low.endswith(('.aif', '.aiff')) else ID3(path)
            r['pictures'] = [[sha(f.data), int(f.type)] for f in t.getall('APIC')]
            r['genres'] = [str(x) for f in t.getall('TCON') for x in f.text]
            r['artists'] = [str(x) for f in t.getall('TPE1') for x in f.text]
        elif low.endswith('.wma'):
            a = ASF(path)
            for p in a.get('WM/Picture', []):
                b = p.value
                r['pictures'].append([sha(b[len(b) - struct.unpack_from('<I', b, 1)[0]:]), b[0]])
            r['genres'] = [str(x) for x in a.get('WM/Genre', [])]
            r['artists'] = [str(x) for x in a.get('Author', [])]
            r['albums'] = len(a.get('WM/AlbumTitle', []))
        elif low.endswith(('.m4a', '.mp4')):
            m = MP4(path).tags or {}
            r['pictures'] = [[sha(bytes(c)), -1] for c in m.get('covr', [])]
            r['genres'] = [str(x) for x in m.get('\xa9gen', [])]
            r['artists'] = [str(x) for x in m.get('\xa9ART', [])]
            probe = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'format_tags=genre',
                                               '-of', 'json', path], capture_output=True, check=True).stdout)
            r['probe'] = probe.get('format', {}).get('tags', {}).get('genre', '')
        elif low.endswith('.wv'):
            f = mutagen.File(path)
            r['genres'] = list(f['Genre']) if 'Genre' in f else []
            r['artists'] = list(f['Artist']) if 'Artist' in f else []
            kinds = {'Cover Art (Front)': 3, 'Cover Art (Back)': 4}
            for key, kind in kinds.items():
                if key in f:
                    v = f[key].value
                    r['pictures'].append([sha(v[v.index(b'\0') + 1:]), kind])
        else:
            f = mutagen.File(path)
            r['genres'] = list(f.get('genre', []))
            r['artists'] = list(f.get('artist', []))
            pics = f.pictures if low.endswith('.flac') else \
                [Picture(base64.b64decode(b)) for b in f.get('metadata_block_picture', [])]
            r['pictures'] = [[sha(p.data), int(p.type)] for p in pics]
    except Exception as e:
        r = {'error': repr(e)}
    out[path] = r
print(json.dumps(out))
)PY";

QString sha1(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

} // namespace

class CarrySeveral : public CarryBatch {
protected:
    QStringList rows, names;
    // Each source's pictures: [hash, type] in its order.
    QHash<QString, QList<QPair<QString, int>>> wanted;

    static QList<QPair<QString, int>> picturesIn(const QJsonObject &read)
    {
        QList<QPair<QString, int>> pictures;
        for (const auto &p : read["pictures"].toArray())
            pictures.append({p[0].toString(), p[1].toInt()});
        return pictures;
    }

    void SetUp() override
    {
        CarryBatch::SetUp();
        G.flgSkipIDForm = 1;
        G.flgM4APhoto = 1;
        QJsonArray specs;
        QHash<QString, QList<QPair<QString, int>>> given;
        int n = 0;
        QList<Source> all(std::begin(kSources), std::end(kSources));
        all << kBare;
        for (const Source &s : all) {
            const QString path = platform::joinPath(src, s.name);
            ASSERT_TRUE(media::makeAudio(path, s.codec, 0.3)) << s.name;
            rows << path;
            names << s.name;
            QJsonArray pictures;
            const bool bare = QLatin1String(s.name) == QLatin1String(kBare.name);
            // A front cover, then a back cover, each of its own colour.
            for (int kind : {3, 4}) {
                if (bare)
                    break;
                const QByteArray picture = media::picture("JPG", QColor::fromHsv((n++ * 23) % 360, 200, 200));
                const QString file = platform::joinPath(app, QStringLiteral("pic-%1-%2.jpg").arg(s.name).arg(kind));
                ASSERT_TRUE(fx::writeFile(file, picture));
                pictures.append(QJsonArray{kind, file});
                given[s.name].append({sha1(picture), kind});
            }
            specs.append(QJsonObject{{"path", path},
                                     {"genres", QJsonArray::fromStringList(bare ? QStringList{kBareGenre} : kGenres)},
                                     {"revision", s.revision},
                                     {"artist", bare ? kBareArtist : kArtist},
                                     {"pictures", pictures}});
        }
        const QString specFile = platform::joinPath(app, "specs.json");
        ASSERT_TRUE(fx::writeFile(specFile, QJsonDocument(specs).toJson()));
        bool ok = false;
        media::runPython(QString::fromLatin1(kTagScript), {specFile}, &ok);
        ASSERT_TRUE(ok);
        const QJsonObject read = QJsonDocument::fromJson(media::runPython(QString::fromLatin1(kReadScript), rows, &ok)).object();
        ASSERT_TRUE(ok);
        for (int i = 0; i < rows.size(); ++i) {
            QList<QPair<QString, int>> pictures = picturesIn(read[rows[i]].toObject());
            QList<QPair<QString, int>> mine = given[names[i]];
            // MP4's cover list keeps no types: its first is the front cover, the
            // others pictures of no kind.
            for (qsizetype k = 0; k < pictures.size(); ++k) {
                if (pictures[k].second == -1) {
                    pictures[k].second = k == 0 ? 3 : 0;
                    mine[k].second = pictures[k].second;
                }
            }
            // The same pictures as given, front and back, whatever their order.
            using Set = QSet<QPair<QString, int>>;
            ASSERT_EQ(Set(pictures.begin(), pictures.end()), Set(mine.begin(), mine.end())) << names[i].toStdString();
            wanted[platform::withoutExtension(names[i])] = pictures;
        }
        joinPanel();
    }

    // The outputs of the named sources in one format, each against its source.
    void check(const Output &o, const QStringList &of)
    {
        QStringList outs;
        QJsonObject got;
        ASSERT_TRUE(readOutputs(of, o.ext, kReadScript, outs, got));
        for (const QString &f : outs) {
            SCOPED_TRACE(f.toStdString());
            const QJsonObject r = got[f].toObject();
            ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
            const QString name = platform::titleOf(f);
            const QStringList genres = name == platform::withoutExtension(kBare.name) ? QStringList{kBareGenre} : kGenres;
            QStringList gotGenres;
            for (const auto &g : r["genres"].toArray())
                gotGenres << g.toString();
            EXPECT_EQ(gotGenres, o.genreAsText ? QStringList{genres.join("; ")} : genres);
            QStringList gotArtists;
            for (const auto &a : r["artists"].toArray())
                gotArtists << a.toString();
            EXPECT_EQ(gotArtists, QStringList{name == platform::withoutExtension(kBare.name) ? kBareArtist : kArtist});
            // No source has an album: none, not an empty one.
            EXPECT_EQ(r["albums"].toInt(), 0);
            if (o.genreAsText) {
                EXPECT_EQ(r["probe"].toString(), genres.join("; "));
            }
            if (!o.pictures)
                continue;
            const QList<QPair<QString, int>> pictures = picturesIn(r);
            QList<QPair<QString, int>> expected = wanted.value(name);
            for (auto &e : expected)
                e.second = o.types ? e.second : -1;
            EXPECT_EQ(pictures, expected);
        }
    }
};

TEST_F(CarrySeveral, EveryPictureEveryGenreAndTheWholeArtistReachEachOutputInOneBatch)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        convertAll(rows, o.format, names, o.ext);
        check(o, names);
    }
}

TEST_F(CarrySeveral, EveryPictureEveryGenreAndTheWholeArtistReachEachOutputRowByRow)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            convertAll({rows[i]}, o.format, {names[i]}, o.ext);
            check(o, {names[i]});
        }
    }
}
