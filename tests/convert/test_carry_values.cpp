// Fields of several values and track totals, through the real batch: each
// output keeps every value and the total where its format holds them (ID3v2
// as the source had them, Vorbis comments as fields, WMA as attributes, MP4's
// track item with its total), read back by mutagen and ffprobe.
//
// MP4 keeps the artists as the one text the program shows ("A; B"): readers of
// an artist item take its first value only (ffprobe among them), so several
// values would show one artist where the text shows them all. WMA has no
// standard attribute for the count of tracks.
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QJsonArray>

using namespace batchtest;

namespace {

const QStringList kArtists{QStringLiteral("Artist \u00c4"), QStringLiteral("Second Artist")};

struct Output {
    int format;
    const char *ext;
    bool holdsTotal;   // a count of tracks beside the number
    bool oneText;      // the artists as one text, "; " between them
};
const Output kOutputs[] = {{fmt::MP3, "mp3", true, false}, {fmt::MP2, "mp2", true, false},
                           {fmt::WMA, "wma", false, false}, {fmt::OGG, "ogg", true, false},
                           {fmt::WAV, "wav", true, false},  {fmt::M4A, "m4a", true, true},
                           {fmt::MP4, "mp4", true, true}};

// Sources with two artists and track 2 of 9, each in its container's own way.
const char *kTagScript = R"PY(
import sys
from mutagen import id3
from mutagen.asf import ASF
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
artists = ['Artist \u00c4', 'Second Artist']
for path in sys.argv[1:]:
    low = path.lower()
    if low.endswith('.mp3'):
        t = id3.ID3()
        t.add(id3.TIT2(encoding=3, text='Song'))
        t.add(id3.TPE1(encoding=3, text=artists))
        t.add(id3.TRCK(encoding=3, text='2/9'))
        t.save(path, v2_version=4)
    elif low.endswith('.wma'):
        a = ASF(path)
        a['Title'] = ['Song']
        a['Author'] = artists
        a['WM/TrackNumber'] = ['2']
        a.save()
    else:
        f = FLAC(path) if low.endswith('.flac') else OggVorbis(path)
        f['title'] = ['Song']
        f['artist'] = artists
        f['tracknumber'] = ['2']
        f['tracktotal'] = ['9']
        f.save()
)PY";

// Each output's artists, track number and total as mutagen lists them; for
// MP4 files also ffprobe's artist and track.
const char *kReadScript = R"PY(
import json, subprocess, sys
import mutagen
from mutagen.asf import ASF
from mutagen.id3 import ID3
from mutagen.mp4 import MP4
from mutagen.wave import WAVE
out = {}
for path in sys.argv[1:]:
    low = path.lower()
    try:
        if low.endswith(('.m4a', '.mp4')):
            t = MP4(path).tags
            trkn = t['trkn'][0] if 'trkn' in t else (0, 0)
            probe = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'format_tags', '-of', 'json',
                                               path], capture_output=True, check=True).stdout)
            tags = probe.get('format', {}).get('tags', {})
            r = {'artists': list(t.get('\xa9ART', [])), 'track': str(trkn[0]) if trkn[0] else '',
                 'total': str(trkn[1]) if trkn[1] else '',
                 'probe': [tags.get('artist', ''), tags.get('track', '')]}
        elif low.endswith(('.mp3', '.mp2', '.wav')):
            t = WAVE(path).tags if low.endswith('.wav') else ID3(path)
            trck = str(t['TRCK'].text[0]) if 'TRCK' in t else ''
            r = {'artists': [str(x) for x in t['TPE1'].text] if 'TPE1' in t else [],
                 'track': trck.split('/')[0], 'total': trck.split('/')[1] if '/' in trck else '',
                 'version': t.version[1]}
        elif low.endswith('.wma'):
            a = ASF(path)
            r = {'artists': [str(x) for x in a.get('Author', [])],
                 'track': str(a['WM/TrackNumber'][0]) if 'WM/TrackNumber' in a else '', 'total': ''}
        else:
            f = mutagen.File(path)
            r = {'artists': list(f.get('artist', [])), 'track': (f.get('tracknumber') or [''])[0],
                 'total': (f.get('tracktotal') or [''])[0]}
    except Exception as e:
        r = {'error': repr(e)}
    out[path] = r
print(json.dumps(out))
)PY";

} // namespace

class CarryValues : public CarryBatch {};

TEST_F(CarryValues, EveryArtistAndTheTrackTotalReachEachOutputThatHoldsThem)
{
    G.flgSkipIDForm = 1;
    struct Source {
        const char *name;
        QStringList codec;
        bool hasTotal;
    };
    const Source kSources[] = {{"v24.mp3", {"-c:a", "libmp3lame"}, true},
                               {"lossless.flac", {}, true},
                               {"talk.wma", {"-c:a", "wmav2"}, false},
                               {"night.ogg", {}, true}};
    QStringList rows;
    for (const Source &s : kSources) {
        const QString path = platform::joinPath(src, s.name);
        ASSERT_TRUE(media::makeAudio(path, s.codec, 0.5)) << s.name;
        rows << path;
    }
    bool ok = false;
    media::runPython(QString::fromUtf8(kTagScript), rows, &ok);
    ASSERT_TRUE(ok);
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
        for (int i = 0; i < outs.size(); ++i) {
            SCOPED_TRACE(outs[i].toStdString());
            const QJsonObject r = got[outs[i]].toObject();
            ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
            QStringList artists;
            for (const auto &a : r["artists"].toArray())
                artists << a.toString();
            const QString total = o.holdsTotal && kSources[i].hasTotal ? "9" : "";
            EXPECT_EQ(artists, o.oneText ? QStringList{kArtists.join("; ")} : kArtists);
            EXPECT_EQ(r["track"].toString(), "2");
            EXPECT_EQ(r["total"].toString(), total);
            if (o.oneText) {
                const QJsonArray probe = r["probe"].toArray();
                EXPECT_EQ(probe.at(0).toString(), kArtists.join("; "));
                EXPECT_EQ(probe.at(1).toString(), total.isEmpty() ? "2" : "2/" + total);
            }
        }
    }
}
