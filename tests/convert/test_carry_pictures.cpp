// The picture of every source type that holds one, through the real batch into
// every output that carries pictures: each output holds its own source's
// picture, byte for byte (by its hash, as mutagen reads it back).
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>

using namespace batchtest;

namespace {

struct Output {
    int format;
    const char *ext;
};
const Output kOutputs[] = {{fmt::MP3, "mp3"}, {fmt::MP2, "mp2"}, {fmt::WMA, "wma"}, {fmt::M4A, "m4a"},
                           {fmt::MP4, "mp4"}};

struct Source {
    const char *name;
    QStringList codec;   // ffmpeg's arguments before the output
    QColor colour;       // each source's picture differs from the others'
};

// Tags each source with a title and one JPEG picture, in its own container's way.
const char *kTagScript = R"PY(
import base64, json, sys
from mutagen import id3
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover
from mutagen.oggvorbis import OggVorbis
import struct
for s in json.load(open(sys.argv[1])):
    path, title = s['path'], s['title']
    pic = open(s['picture'], 'rb').read() if 'picture' in s else None
    low = path.lower()
    if low.endswith(('.mp3', '.mp2')):
        t = id3.ID3()
        t.add(id3.TIT2(encoding=3, text=title))
        t.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=pic))
        t.save(path)
    elif low.endswith(('.wav', '.aiff')):
        from mutagen.wave import WAVE
        from mutagen.aiff import AIFF
        f = WAVE(path) if low.endswith('.wav') else AIFF(path)
        f.add_tags()
        f.tags.add(id3.TIT2(encoding=3, text=title))
        f.tags.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=pic))
        f.save()
    elif low.endswith('.wma'):
        a = ASF(path)
        a['Title'] = [title]
        a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', 3, len(pic)) +
                                                 'image/jpeg\0'.encode('utf-16-le') + '\0'.encode('utf-16-le') + pic)]
        a.save()
    elif low.endswith(('.m4a', '.mp4')):
        m = MP4(path)
        m['\xa9nam'] = [title]
        m['covr'] = [MP4Cover(pic, MP4Cover.FORMAT_JPEG)]
        m.save()
    else:
        p = Picture()
        p.type, p.mime, p.width, p.height, p.depth, p.data = 3, 'image/jpeg', 16, 16, 24, pic
        if low.endswith('.flac'):
            f = FLAC(path)
            if pic:
                f.add_picture(p)
        else:
            f = OggVorbis(path)
            f['metadata_block_picture'] = [base64.b64encode(p.write()).decode('ascii')]
        f['title'] = [title]
        f.save()
)PY";

// Each file's pictures, by their hashes, in the file's order.
const char *kReadScript = R"PY(
import hashlib, json, struct, sys
import mutagen
from mutagen.asf import ASF
from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.mp4 import MP4
out = {}
for path in sys.argv[1:]:
    low, pics = path.lower(), []
    try:
        if low.endswith(('.mp3', '.mp2')):
            pics = [f.data for f in ID3(path).getall('APIC')]
        elif low.endswith('.wma'):
            for a in ASF(path).get('WM/Picture', []):
                b = a.value
                pics.append(b[len(b) - struct.unpack_from('<I', b, 1)[0]:])
        else:
            pics = [bytes(c) for c in MP4(path).get('covr', [])]
        out[path] = [hashlib.sha1(p).hexdigest() for p in pics]
    except Exception as e:
        out[path] = ['error: ' + repr(e)]
print(json.dumps(out))
)PY";

} // namespace

class CarryPictures : public CarryBatch {};

TEST_F(CarryPictures, EverySourcesPictureReachesEveryOutputThatHoldsPictures)
{
    const Source kSources[] = {
        {"song.mp3", {"-c:a", "libmp3lame"}, Qt::red},
        {"layer.mp2", {"-c:a", "mp2"}, Qt::green},
        {"talk.wma", {"-c:a", "wmav2"}, Qt::blue},
        {"harbour.m4a", {}, Qt::cyan},
        {"film.mp4", {}, Qt::magenta},
        {"river.flac", {}, Qt::yellow},
        {"night.ogg", {}, Qt::darkRed},
        // An ID3 chunk, as mutagen writes it.
        {"sea.wav", {}, Qt::darkGreen},
        {"bay.aiff", {}, Qt::darkBlue},
        // No picture: its outputs get none, whatever an earlier row left behind.
        {"bare.flac", {}, QColor()},
    };
    G.flgSkipIDForm = 1;
    QStringList rows;
    QHash<QString, QString> wanted;   // output name without its type -> the picture's hash
    QJsonArray specs;
    for (const Source &s : kSources) {
        const QString path = platform::joinPath(src, s.name);
        ASSERT_TRUE(media::makeAudio(path, s.codec, 1.0)) << s.name;
        rows << path;
        if (!s.colour.isValid()) {
            specs.append(QJsonObject{{"path", path}, {"title", platform::titleOf(path)}});
            continue;
        }
        const QByteArray picture = media::picture("JPG", s.colour);
        const QString picFile = platform::joinPath(app, QStringLiteral("pic-") + s.name + ".jpg");
        ASSERT_TRUE(fx::writeFile(picFile, picture));
        specs.append(QJsonObject{{"path", path}, {"title", platform::titleOf(path)}, {"picture", picFile}});
        wanted[platform::withoutExtension(s.name)] =
            QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex());
    }
    const QString specFile = platform::joinPath(app, "specs.json");
    ASSERT_TRUE(fx::writeFile(specFile, QJsonDocument(specs).toJson()));
    bool ok = false;
    media::runPython(QString::fromLatin1(kTagScript), {specFile}, &ok);
    ASSERT_TRUE(ok);
    // The batch reads each row for the panel as it comes, as the main window's does.
    joinPanel();

    QStringList names;
    for (const Source &s : kSources)
        names << s.name;
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        runBatch(rows, o.format);
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_TRUE(answers.boxes[0].contains("Conversion complete")) << answers.boxes[0].toStdString();
        QStringList outs;
        QJsonObject got;
        ASSERT_TRUE(readOutputs(names, o.ext, kReadScript, outs, got));
        for (const QString &f : outs) {
            SCOPED_TRACE(f.toStdString());
            const QJsonArray pics = got[f].toArray();
            EXPECT_EQ(pics.size(), wanted.contains(platform::titleOf(f)) ? 1 : 0)
                << QJsonDocument(pics).toJson().toStdString();
            if (!pics.isEmpty()) {
                EXPECT_EQ(pics[0].toString(), wanted[platform::titleOf(f)]);
            }
        }
    }
}
