#pragma once
// The batch with the real converter and recorder and the real tag carry-over,
// readers and tag writers joined to it; outputs read back by mutagen.
#include "RealBatchFixture.h"

#include "common/MediaFixtures.h"
#include "convert/TagCarryOver.h"
#include "platform/FileNames.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/TrackInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace batchtest {

class CarryBatch : public RealBatch {
protected:
    TestDir priv;
    std::unique_ptr<TagAttributes> tags;
    std::unique_ptr<TrackInfo> info;
    std::unique_ptr<TagCarryOver> carry;

    void SetUp() override
    {
        RealBatch::SetUp();
        platform::setAppPath(app);
        platform::setPrivateFolder(priv.path());
        InitGenre();
        TagHolder::instance()->Clear();
        tags = std::make_unique<TagAttributes>();
        info = std::make_unique<TrackInfo>(nullptr, host.lyrics);
        info->attachTags(tags.get());
        carry = std::make_unique<TagCarryOver>(info.get(), [this] { return tags.get(); });
        host.onCarry = [this](const StepTagInfo &s) { return carry->run(s); };
        host.onM4A = [this](const QString &p) { info->GetM4AID3(p); };
        host.onRowTags = [this](const QString &p) { carry->takeSource(*TagCarryOver::readSourceTags(p)); };
        host.onTrackTotal = [this] { return carry->trackTotal(); };
        host.onUnread = [this] { return carry->unreadTags(); };
        host.onRowCover = [this] { return carry->sourceCover(); };
        host.onPictures = [this](const QString &p) { return carry->picturesWriteM4A(p); };
    }
    // The panel reads each row as it comes, as the main window's does (a ripped
    // track shows only the album in hand).
    void joinPanel()
    {
        host.onUpdate = [this] {
            return G.flgRipConvert != 1 ? info->readRow(host.fullPath(host.selected)) : BatchHost::AsideRead();
        };
    }
    // Runs the rows through one batch into the format, into an empty output folder.
    void runBatch(const QStringList &rows, int format)
    {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        host.setRows(rows);
        host.selected = 0;
        host.posn = 0;
        host.format = format;
        answers.boxes.clear();
        batch->btnStart_Click();
    }
    // The outputs of the named sources in one format, read back by a script that
    // prints one JSON object for the files it is given; false when it failed.
    bool readOutputs(const QStringList &names, const QString &ext, const char *script, QStringList &outs,
                     QJsonObject &got)
    {
        outs = outputsOf(names, ext);
        bool read = false;
        got = QJsonDocument::fromJson(media::runPython(QString::fromLatin1(script), outs, &read)).object();
        return read;
    }
    // The outputs of the named sources in one format.
    QStringList outputsOf(const QStringList &names, const QString &ext) const
    {
        QStringList outs;
        for (const QString &name : names)
            outs << out + "/" + platform::withoutExtension(name) + "." + ext;
        return outs;
    }
    // Runs the rows through one batch that should complete; its outputs.
    QStringList convertAll(const QStringList &rows, int format, const QStringList &names, const QString &ext)
    {
        runBatch(rows, format);
        EXPECT_EQ(answers.boxes.size(), 1);
        EXPECT_TRUE(answers.boxes.value(0).contains("Conversion complete")) << answers.boxes.value(0).toStdString();
        return outputsOf(names, ext);
    }
    void TearDown() override
    {
        carry.reset();
        info.reset();
        RealBatch::TearDown();
    }

    // Each file's tags as mutagen reads them: title, artist, album, genre, track,
    // year, lyrics, composer, isrc, commercial (URLs), pictures (hex bytes) and
    // titles and genres (how many title and genre values the file holds, under any
    // name).
    static QJsonObject readTags(const QStringList &files)
    {
        static const char *script = R"PY(
import json, struct, sys
from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.asf import ASF
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
from mutagen.aiff import AIFF
from mutagen.mp4 import MP4
out = {}
for path in sys.argv[1:]:
    r = {}
    low = path.lower()
    try:
        if low.endswith(('.mp3', '.mp2', '.wav', '.aif')):
            t = None
            if low.endswith('.wav'):
                t = WAVE(path).tags
            elif low.endswith('.aif'):
                t = AIFF(path).tags
            else:
                try:
                    t = ID3(path)
                except ID3NoHeaderError:
                    t = None
            if t is not None:
                def text(k):
                    f = t.get(k)
                    return str(f.text[0]) if f is not None and f.text else ''
                r = {'title': text('TIT2'), 'artist': text('TPE1'), 'album': text('TALB'), 'genre': text('TCON'),
                     'track': text('TRCK'), 'year': text('TDRC') or text('TYER'), 'composer': text('TCOM'),
                     'isrc': text('TSRC'), 'lyrics': ''.join(f.text for f in t.getall('USLT')),
                     'pictures': [f.data.hex() for f in t.getall('APIC')],
                     'commercial': [f.url for f in t.getall('WCOM')],
                     'artistUrls': [f.url for f in t.getall('WOAR')],
                     'titles': sum(len(f.text) for f in t.getall('TIT2')),
                     'genres': sum(len(f.text) for f in t.getall('TCON'))}
        elif low.endswith('.wma'):
            a = ASF(path)
            def v(k):
                x = a.get(k)
                return str(x[0]) if x else ''
            pics = []
            for p in a.get('WM/Picture', []):
                b = p.value
                size = struct.unpack_from('<I', b, 1)[0]
                i = 5
                for _ in range(2):
                    while b[i:i + 2] != b'\0\0':
                        i += 2
                    i += 2
                pics.append(b[i:i + size].hex())
            r = {'title': v('Title'), 'artist': v('Author'), 'album': v('WM/AlbumTitle'), 'genre': v('WM/Genre'),
                 'track': v('WM/TrackNumber'), 'year': v('WM/Year'), 'lyrics': v('WM/Lyrics'), 'pictures': pics,
                 'composer': v('WM/Composer'), 'titles': len(a.get('Title', [])) + len(a.get('title', [])),
                 'genres': len(a.get('WM/Genre', []))}
        elif low.endswith('.ogg'):
            o = OggVorbis(path)
            def v(k):
                x = o.get(k)
                return x[0] if x else ''
            r = {'title': v('title'), 'artist': v('artist'), 'album': v('album'), 'genre': v('genre'),
                 'track': v('tracknumber'), 'year': v('date'), 'lyrics': v('lyrics'), 'pictures': [],
                 'composer': v('composer'), 'titles': len(o.get('title', [])), 'genres': len(o.get('genre', []))}
        elif low.endswith(('.m4a', '.mp4')):
            m = MP4(path)
            def v(k):
                x = m.get(k)
                return str(x[0]) if x else ''
            trkn = m.get('trkn')
            r = {'title': v('\xa9nam'), 'artist': v('\xa9ART'), 'album': v('\xa9alb'), 'genre': v('\xa9gen'),
                 'track': str(trkn[0][0]) if trkn and trkn[0][0] else '', 'year': v('\xa9day'),
                 'lyrics': v('\xa9lyr'), 'pictures': [], 'composer': v('\xa9wrt'), 'comment': v('\xa9cmt'),
                 'titles': len(m.get('\xa9nam', []))}
    except Exception as e:
        r = {'error': repr(e)}
    out[path] = r
print(json.dumps(out))
)PY";
        bool ok = false;
        const QByteArray json = media::runPython(QString::fromLatin1(script), files, &ok);
        EXPECT_TRUE(ok);
        return QJsonDocument::fromJson(json).object();
    }
};

} // namespace batchtest
