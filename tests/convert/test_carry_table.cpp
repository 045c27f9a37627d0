// Every kind of source, tagged, through the real batch into every output that
// holds tags: each output carries its own source's tags and nothing else, also
// with failing rows between the good ones. Read back by mutagen.
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QJsonArray>

using namespace batchtest;

namespace {

struct Source {
    QString file;
    media::Tags tags;   // empty title: an untagged source
};

struct Output {
    int format;
    const char *ext;
};

const Output kOutputs[] = {{fmt::MP3, "mp3"}, {fmt::MP2, "mp2"}, {fmt::WMA, "wma"}, {fmt::WAV, "wav"},
                           {fmt::OGG, "ogg"}, {fmt::AIFC, "aif"}, {fmt::M4A, "m4a"}, {fmt::MP4, "mp4"}};

media::Tags tagsOf(const QString &title, const QString &genre, const QString &year, const QString &track)
{
    media::Tags t;
    t.title = title;
    t.artist = title + " Band";
    t.album = title + " Album";
    t.genre = genre;
    t.year = year;
    t.track = track;
    return t;
}

} // namespace

class CarryTable : public CarryBatch {
protected:
    QList<Source> sources;
    QString badFlac, badMp3;

    void SetUp() override
    {
        CarryBatch::SetUp();
        G.flgSkipIDForm = 1;
        // Short sources: the table converts each of them eight times over.
        const double seconds = 0.3;
        auto at = [this](const char *name) { return platform::joinPath(src, name); };
        media::Tags mp3Tags = tagsOf("Morning Light", "Rock", "2001", "7");
        sources = {
            {at("07 Salt and Stone.flac"), tagsOf("Salt and Stone", "Jazz", "1998", "3")},
            {at("song.mp3"), mp3Tags},
            {at("talk.wav"), tagsOf("Talk Radio", "Pop", "2004", "11")},
            {at("river.ogg"), tagsOf("River Song", "Metal", "2010", "5")},
            {at("harbour.m4a"), tagsOf("Harbour", "Reggae", "1987", "9")},
            {at("night.wma"), tagsOf("Night Drive", "Country", "2015", "2")},
            {at("field.aiff"), tagsOf("Field Notes", "Techno", "1993", "12")},
            {at("plain.ogg"), media::Tags()},
        };
        EXPECT_TRUE(fx::writeFile(sources[1].file, media::mp3(3, mp3Tags, 12)));
        QList<QPair<QString, media::Tags>> tagged;
        for (const Source &s : sources) {
            const QString ext = platform::extension(s.file);
            if (ext == "MP3")
                continue;
            const QStringList codec = ext == "WMA" ? QStringList{"-c:a", "wmav2"} : QStringList{};
            EXPECT_TRUE(media::makeAudio(s.file, codec, seconds)) << s.file.toStdString();
            if (s.tags.title.isEmpty())
                continue;
            tagged.append({s.file, s.tags});
        }
        EXPECT_TRUE(media::tagFiles(tagged));
        // Rows that fail: one in its decode, one in the converter or encoder.
        badFlac = at("broken.flac");
        badMp3 = at("broken.mp3");
        fx::writeFile(badFlac, QByteArray(3000, 'x'));
        fx::writeFile(badMp3, QByteArray(3000, 'y'));
    }

    QString outputOf(const Source &s, const char *ext) const
    {
        return out + "/" + platform::withoutExtension(platform::displayName(s.file)) + "." + ext;
    }

    // One batch of rows into one format; the outputs of the good rows, read back.
    QJsonObject convert(const QStringList &rows, const Output &o)
    {
        runBatch(rows, o.format);
        QStringList outs;
        for (const Source &s : sources)
            outs << outputOf(s, o.ext);
        for (const QString &f : outs)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString() << " among "
                                              << QDir(out).entryList().join(", ").toStdString();
        return readTags(outs);
    }

    void check(const QJsonObject &all, const Output &o)
    {
        for (const Source &s : sources) {
            const QString path = outputOf(s, o.ext);
            SCOPED_TRACE(path.toStdString());
            const QJsonObject got = all[path].toObject();
            ASSERT_FALSE(got.contains("error")) << got["error"].toString().toStdString();
            const media::Tags &t = s.tags;
            if (t.title.isEmpty()) {
                // Nothing to carry, and nothing of the converter's or an earlier row's stays.
                EXPECT_EQ(got["title"].toString(), "");
                EXPECT_EQ(got["artist"].toString(), "");
                EXPECT_EQ(got["album"].toString(), "");
                EXPECT_EQ(got["track"].toString(), "");
                EXPECT_EQ(got["year"].toString(), "");
                EXPECT_EQ(got["genre"].toString(), "");
                continue;
            }
            EXPECT_EQ(got["title"].toString(), t.title);
            EXPECT_EQ(got["titles"].toInt(), 1);
            EXPECT_EQ(got["artist"].toString(), t.artist);
            EXPECT_EQ(got["album"].toString(), t.album);
            EXPECT_EQ(got["year"].toString(), t.year);
            EXPECT_EQ(got["track"].toString(), t.track);
            EXPECT_EQ(got["genre"].toString(), t.genre);
        }
    }
};

TEST_F(CarryTable, EverySourceIntoEveryTaggedOutputAlsoPastFailingRows)
{
    QStringList good, mixed;
    for (const Source &s : sources)
        good << s.file;
    // The failing rows sit right before the decoded sources and the M4A, whose tags
    // are read when their decode is readied.
    mixed = {sources[1].file, badFlac, sources[0].file, sources[2].file, badMp3, sources[4].file,
             sources[3].file, sources[5].file, badFlac, sources[6].file, sources[7].file};
    G.flgContinueOnError = 1;
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.ext);
        {
            SCOPED_TRACE("good rows only");
            const QJsonObject got = convert(good, o);
            EXPECT_EQ(answers.boxes.size(), 1);
            check(got, o);
        }
        // The encoders of M4A and MP4 end the batch at a failed row, whatever the setting.
        if (o.format == fmt::M4A || o.format == fmt::MP4)
            continue;
        {
            SCOPED_TRACE("failing rows between");
            const QJsonObject got = convert(mixed, o);
            ASSERT_FALSE(answers.boxes.isEmpty());
            EXPECT_TRUE(answers.boxes.last().contains("3 failed")) << answers.boxes.last().toStdString();
            check(got, o);
        }
    }
}
