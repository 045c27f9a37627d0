// Outputs of the real batch on a nearly full disk and over planted links: a row
// ends either with everything it carries (tags, lyrics, cover; read back by
// mutagen) or failed with the system's reason, the older file as it was.
#include "CarryFixture.h"
#include "tags/TagFixtures.h"
#include "trackinfo/M4AMetadata.h"

#include <QJsonArray>

using namespace batchtest;

namespace {

QStringList entries(const QString &folder)
{
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    out.removeAll(".filler");
    return out;
}

// The cover pictures of an M4A file as mutagen reads them (hex).
QStringList m4aCovers(const QString &path)
{
    bool ok = false;
    const QByteArray hex = media::runPython(QStringLiteral("import sys\nfrom mutagen.mp4 import MP4\n"
                                                           "for c in MP4(sys.argv[1]).get('covr', []): print(bytes(c).hex())\n"),
                                            {path}, &ok);
    EXPECT_TRUE(ok);
    return QString::fromLatin1(hex).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class FullDisk : public CarryBatch {
protected:
    QString song;
    media::Tags tags;
    QByteArray red, cover;

    void SetUp() override
    {
        CarryBatch::SetUp();
        host.onLyrics = [this](const QString &p) { return info->AddLyricsM4A(p); };
        red = media::picture("JPG", Qt::red);
        tags = media::sample();
        tags.year = "2001";
        tags.track = "7";
        tags.lyrics = "Row, row";
        tags.pictures = {red};
        song = platform::joinPath(src, "song.mp3");
        ASSERT_TRUE(fx::writeFile(song, media::mp3(3, tags, 40)));
        // The cover an M4A output takes.
        cover = media::picture("JPG", Qt::cyan);
        ASSERT_TRUE(fx::writeFile(platform::joinPath(priv.path(), "TempPic.jpg"), cover));
        G.flgM4APhoto = 1;
        G.flgSkipIDForm = 1;
    }

    // Converts the one row into the folder; the boxes the batch showed.
    QStringList convert(const QString &folder, int format)
    {
        G.OutputFolder = folder;
        host.setRows({song});
        host.selected = 0;
        host.format = format;
        answers.boxes.clear();
        batch->btnStart_Click();
        return answers.boxes;
    }

    // Everything the row carries is in the output.
    void checkWhole(const QString &output, const QString &ext)
    {
        const QJsonObject got = readTags({output})[output].toObject();
        ASSERT_FALSE(got.contains("error")) << got["error"].toString().toStdString();
        EXPECT_EQ(got["title"].toString(), tags.title);
        EXPECT_EQ(got["artist"].toString(), tags.artist);
        EXPECT_EQ(got["album"].toString(), tags.album);
        EXPECT_EQ(got["track"].toString(), "7");
        EXPECT_EQ(got["year"].toString(), "2001");
        if (ext == "mp3") {
            EXPECT_EQ(got["lyrics"].toString(), tags.lyrics);
            const QJsonArray pics = got["pictures"].toArray();
            ASSERT_EQ(pics.size(), 1);
            EXPECT_EQ(QByteArray::fromHex(pics[0].toString().toLatin1()), red);
        } else {
            // The lyrics block after the movie is the program's own; mutagen reads the rest.
            EXPECT_EQ(readM4AMetadata(output).lyrics, tags.lyrics);
            EXPECT_EQ(m4aCovers(output), QStringList{QString::fromLatin1(cover.toHex())});
        }
    }
};

TEST_F(FullDisk, ARowGetsEverythingOrFailsWithTheReasonAndTheOlderFileStays)
{
    struct Format { int number; const char *ext; };
    for (const Format f : {Format{fmt::MP3, "mp3"}, Format{fmt::M4A, "m4a"}}) {
        SCOPED_TRACE(f.ext);
        const QString ext = f.ext;
        // The whole output's size, with room to spare.
        const QStringList roomy = convert(out, f.number);
        ASSERT_EQ(roomy, QStringList{"Wavelorn|Conversion complete, files saved in " + out});
        const QString whole = out + "/song." + ext;
        checkWhole(whole, ext);
        const qint64 size = QFileInfo(whole).size();

        for (const double share : {0.0, 0.5, 1.0, 1.5}) {
            SCOPED_TRACE(share);
            SmallDisk disk;
            const QString output = disk.file("song." + ext);
            const QByteArray older(3000, 'o');
            ASSERT_TRUE(fx::writeFile(output, older));
            disk.leaveFree(qint64(size * share));
            QStringList boxes;
            {
                auto limit = disk.limit();
                if (limit)
                    newConverter();   // a server started under the limit
                boxes = convert(disk.path(), f.number);
            }
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_EQ(entries(disk.path()), QStringList{"song." + ext});
            if (boxes.last().contains("Conversion complete")) {
                checkWhole(output, ext);
                continue;
            }
            // Failed: the message names the system's reason (at the end, where failed
            // rows are passed over; at once on the AAC road, which always stops);
            // nothing of the new file is left and the older one is byte for byte what it was.
            const QString why = "song.mp3: cannot write to " + disk.path() + ": " + disk.fullText();
            if (f.number == fmt::MP3)
                EXPECT_EQ(boxes, QStringList{"Wavelorn|Conversion failed, the file could not be converted\n" + why});
            else
                EXPECT_EQ(boxes, (QStringList{"Wavelorn|Error 4 - File cannot be converted\n" + why,
                                              "Wavelorn|Conversion aborted, no file converted, 1 failed"}));
            EXPECT_EQ(fx::readFile(output), older);
            EXPECT_LT(share, 2.0);
        }
        EXPECT_TRUE(QFile::remove(whole));
    }
}

TEST_F(FullDisk, PlantedLinksAndPicturesAreNeverFollowedOrTaken)
{
    // A link where the output goes and at the decoder's fixed name: each is
    // replaced, the files they name stay as they were.
    const QString victim = platform::joinPath(dir.path(), "victim.txt");
    ASSERT_TRUE(fx::writeFile(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, out + "/song.mp3"));
    ASSERT_TRUE(QFile::link(victim, out + "/river.mp3"));
    ASSERT_TRUE(QFile::link(victim, app + "/Temp.wav"));
    // A picture planted under the extractor's bare name is not this run's.
    const QByteArray planted = media::picture("JPG", Qt::darkGreen);
    ASSERT_TRUE(fx::writeFile(app + "/tmp_cover_pic", planted));
    const QString flac = platform::joinPath(src, "river.flac");
    ASSERT_TRUE(media::makeAudio(flac, {"-metadata", "title=River"}, 0.5));

    host.setRows({song, flac});
    host.selected = 0;
    host.format = fmt::MP3;
    batch->btnStart_Click();
    ASSERT_EQ(answers.boxes, QStringList{"Wavelorn|Conversion complete, files saved in " + out});
    EXPECT_EQ(fx::readFile(victim), "precious");
    for (const QString &o : {out + "/song.mp3", out + "/river.mp3"})
        EXPECT_FALSE(QFileInfo(o).isSymLink()) << o.toStdString();
    const QJsonObject got = readTags({out + "/song.mp3", out + "/river.mp3"});
    EXPECT_EQ(got[out + "/river.mp3"].toObject()["title"].toString(), "River");
    const QJsonArray pics = got[out + "/song.mp3"].toObject()["pictures"].toArray();
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(QByteArray::fromHex(pics[0].toString().toLatin1()), red);
    EXPECT_EQ(entries(out), (QStringList{"river.mp3", "song.mp3"}));
}
