// M4A and MP4 sources through the real batch: each field reaches the outputs as
// the source holds it (one artist that holds "; " stays one value, two genres
// stay two, the track keeps its count, the first cover goes in), whether the
// rows go in one batch or one at a time, and a row never takes the values of
// the row converted before it (two artists in the MP3 ahead of them). Read back
// by mutagen.
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>

using namespace batchtest;

namespace {

// Sources: an MP3 with two artists ahead of the M4A and MP4 files, which hold
// one artist "Simon; Garfunkel", genres Rock and Pop, track 2 of 9 and two covers.
const char *kTagScript = R"PY(
import json, sys
from mutagen import id3
from mutagen.mp4 import MP4, MP4Cover
spec = json.load(open(sys.argv[1]))
covers = [open(p, 'rb').read() for p in spec['covers']]
for path in spec['paths']:
    if path.lower().endswith('.mp3'):
        t = id3.ID3()
        t.add(id3.TIT2(encoding=3, text='Before'))
        t.add(id3.TPE1(encoding=3, text=['Simon', 'Garfunkel']))
        t.add(id3.TCON(encoding=3, text=['Jazz']))
        t.save(path, v2_version=4)
    else:
        m = MP4(path)
        m['\xa9nam'] = ['Love; Hate']
        m['\xa9ART'] = ['Simon; Garfunkel']
        m['\xa9gen'] = ['Rock', 'Pop']
        m['trkn'] = [(2, 9)]
        m['covr'] = [MP4Cover(c, MP4Cover.FORMAT_PNG if c.startswith(b'\x89PNG') else MP4Cover.FORMAT_JPEG)
                     for c in covers]
        m.save()
)PY";

struct Output {
    int format;
    const char *ext;
    bool genresAsOneText;   // the encoder's one genre text
    bool pictures;          // holds pictures the carry-over adds
    const char *track;      // what the output holds of track 2 of 9
};
const Output kOutputs[] = {{fmt::MP3, "mp3", false, true, "2/9"},  {fmt::OGG, "ogg", false, false, "2/9"},
                           {fmt::WMA, "wma", false, true, "2"},     {fmt::WAV, "wav", false, false, "2/9"},
                           {fmt::M4A, "m4a", true, false, "2/9"}};

} // namespace

class CarryM4A : public CarryBatch {
protected:
    QStringList rows, names;
    QString firstCover;   // the hash of the sources' first cover

    void SetUp() override
    {
        CarryBatch::SetUp();
        G.flgSkipIDForm = 1;
        const QByteArray jpeg = media::picture("JPG", Qt::red, 24), png = media::picture("PNG", Qt::green, 24);
        firstCover = QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Sha1).toHex());
        const QString jpegFile = platform::joinPath(app, "cover.jpg"), pngFile = platform::joinPath(app, "cover.png");
        ASSERT_TRUE(fx::writeFile(jpegFile, jpeg));
        ASSERT_TRUE(fx::writeFile(pngFile, png));
        const std::pair<const char *, QStringList> sources[] = {
            {"before.mp3", {"-c:a", "libmp3lame"}},
            {"song.m4a", {"-c:a", "aac"}},
            {"film.mp4", {"-c:a", "aac", "-movflags", "+faststart"}}};
        for (const auto &[name, codec] : sources) {
            names << name;
            rows << platform::joinPath(src, name);
            ASSERT_TRUE(media::makeAudio(rows.last(), codec, 0.3)) << name;
        }
        const QString spec = platform::joinPath(app, "spec.json");
        ASSERT_TRUE(fx::writeFile(spec, QJsonDocument(QJsonObject{{"paths", QJsonArray::fromStringList(rows)},
                                                                  {"covers", QJsonArray{jpegFile, pngFile}}})
                                            .toJson()));
        bool ok = false;
        media::runPython(QString::fromLatin1(kTagScript), {spec}, &ok);
        ASSERT_TRUE(ok);
        joinPanel();
    }

    // The outputs of the M4A and MP4 rows: their own values, nothing of the MP3's.
    void check(const Output &o, const QStringList &outs)
    {
        bool ok = false;
        const QJsonObject got = media::fieldsOf(outs, &ok);
        ASSERT_TRUE(ok);
        for (const QString &f : outs) {
            if (f.endsWith("before." + QString::fromLatin1(o.ext)))
                continue;
            SCOPED_TRACE(f.toStdString());
            const QJsonObject r = got[f].toObject();
            ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
            EXPECT_EQ(media::strings(r["artists"]), QStringList{"Simon; Garfunkel"});
            EXPECT_EQ(media::strings(r["genres"]), o.genresAsOneText ? QStringList{"Rock; Pop"} : QStringList({"Rock", "Pop"}));
            EXPECT_EQ(r["track"].toString(), o.track);
            if (o.pictures) {
                const QStringList pictures = media::strings(r["pictures"]);
                ASSERT_FALSE(pictures.isEmpty());
                EXPECT_EQ(pictures.first(), firstCover);
            }
        }
    }
};

TEST_F(CarryM4A, OneBatchGivesEachRowItsOwnValues)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        check(o, convertAll(rows, o.format, names, o.ext));
    }
}

TEST_F(CarryM4A, RowsOneAtATimeGiveEachItsOwnValues)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        for (int i = 0; i < rows.size(); ++i)
            check(o, convertAll({rows[i]}, o.format, {names[i]}, o.ext));
    }
}
