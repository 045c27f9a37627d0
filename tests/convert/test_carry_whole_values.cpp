// A value read from a source reaches every output whole: a title, artist or
// album that holds "; " stays one value, two artists stay two, whatever the
// source's container and the output's. Read back by mutagen. M4A and MP4 keep
// artists as the one text the program shows (see test_carry_values.cpp).
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

using namespace batchtest;

namespace {

const QString kTitle = QStringLiteral("Love; Hate");
const QString kAlbum = QStringLiteral("Parsley; Sage");
const QStringList kOneArtist{QStringLiteral("Simon; Garfunkel")};
const QStringList kTwoArtists{QStringLiteral("Simon"), QStringLiteral("Garfunkel")};

struct Output {
    int format;
    const char *ext;
    bool artistsAsOneText;
};
const Output kOutputs[] = {{fmt::MP3, "mp3", false}, {fmt::MP2, "mp2", false}, {fmt::WMA, "wma", false},
                           {fmt::OGG, "ogg", false}, {fmt::WAV, "wav", false}, {fmt::AIFC, "aif", false},
                           {fmt::M4A, "m4a", true},  {fmt::MP4, "mp4", true}};

} // namespace

class CarryWholeValues : public CarryBatch {};

TEST_F(CarryWholeValues, EachSourceValueReachesEveryOutputWhole)
{
    G.flgSkipIDForm = 1;
    const QList<media::ValueSource> sources = media::valueSources();
    QStringList rows, names;
    QList<std::tuple<QString, int, media::Values>> tagged;
    for (const media::ValueSource &s : sources) {
        names << s.name;
        rows << platform::joinPath(src, s.name);
        ASSERT_TRUE(media::makeAudio(rows.last(), s.codec, 0.3)) << s.name.toStdString();
        tagged.append({rows.last(), s.revision, {{kTitle}, s.twoArtists ? kTwoArtists : kOneArtist, {kAlbum}}});
    }
    ASSERT_TRUE(media::tagValues(tagged));
    joinPanel();

    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        const QStringList outs = convertAll(rows, o.format, names, o.ext);
        const QList<media::Values> got = media::readValues(outs);
        for (int i = 0; i < outs.size(); ++i) {
            SCOPED_TRACE(sources[i].name.toStdString());
            const QStringList artists = sources[i].twoArtists ? kTwoArtists : kOneArtist;
            EXPECT_EQ(got[i].title, QStringList{kTitle});
            EXPECT_EQ(got[i].album, QStringList{kAlbum});
            EXPECT_EQ(got[i].artist, o.artistsAsOneText ? QStringList{artists.join("; ")} : artists);
        }
    }
}
