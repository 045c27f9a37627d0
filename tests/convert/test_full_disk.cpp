// Outputs of the real batch on a nearly full disk, with the program folder full,
// over read-only and planted files and over each other: a row ends either with
// everything it carries (tags, lyrics, cover; read back by mutagen) or failed with
// the system's reason, the older file as it was.
#include "CarryFixture.h"
#include "tags/TagFixtures.h"
#include "trackinfo/M4AMetadata.h"

#include <QJsonArray>

#include <sys/stat.h>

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

struct Format {
    int number;
    const char *ext;
};
const Format kTagged[] = {{fmt::MP3, "mp3"}, {fmt::WMA, "wma"}, {fmt::M4A, "m4a"}};

} // namespace

class FullDisk : public CarryBatch {
protected:
    QString song;
    media::Tags tags;
    QByteArray red;

    void SetUp() override
    {
        CarryBatch::SetUp();
        host.onLyrics = [this](const QString &p) { return info->lyricsWriteM4A(p); };
        red = media::picture("JPG", Qt::red);
        tags = media::sample();
        tags.year = "2001";
        tags.track = "7";
        tags.lyrics = "Row, row";
        tags.pictures = {red};
        song = platform::joinPath(src, "song.mp3");
        ASSERT_TRUE(fx::writeFile(song, media::mp3(3, tags, 40)));
        // An earlier row's cover where the M4A encoder is handed its cover: never
        // this row's.
        ASSERT_TRUE(fx::writeFile(platform::joinPath(priv.path(), "TempPic.jpg"), media::picture("JPG", Qt::cyan)));
        G.flgM4APhoto = 1;
        G.flgSkipIDForm = 1;
    }

    // Converts the rows into the folder; the boxes the batch showed.
    QStringList convert(const QString &folder, int format, const QStringList &rows = {})
    {
        G.OutputFolder = folder;
        host.setRows(rows.isEmpty() ? QStringList{song} : rows);
        host.selected = 0;
        host.format = format;
        answers.boxes.clear();
        batch->btnStart_Click();
        return answers.boxes;
    }

    // Everything the row carries is in the output; an M4A's cover is m4aCover.
    void checkWhole(const QString &output, const QString &ext, const QByteArray &m4aCover)
    {
        const QJsonObject got = readTags({output})[output].toObject();
        ASSERT_FALSE(got.contains("error")) << got["error"].toString().toStdString();
        EXPECT_EQ(got["title"].toString(), tags.title);
        EXPECT_EQ(got["artist"].toString(), tags.artist);
        EXPECT_EQ(got["album"].toString(), tags.album);
        EXPECT_EQ(got["track"].toString(), "7");
        EXPECT_EQ(got["year"].toString(), "2001");
        if (ext != "m4a") {
            EXPECT_EQ(got["lyrics"].toString(), tags.lyrics);
            const QJsonArray pics = got["pictures"].toArray();
            ASSERT_EQ(pics.size(), 1);
            EXPECT_EQ(QByteArray::fromHex(pics[0].toString().toLatin1()), red);
        } else {
            // The lyrics block after the movie is the program's own; mutagen reads the rest.
            EXPECT_EQ(readM4AMetadata(output).lyrics, tags.lyrics);
            EXPECT_EQ(m4aCovers(output), QStringList{QString::fromLatin1(m4aCover.toHex())});
        }
    }
};

TEST_F(FullDisk, ARowGetsEverythingOrFailsWithTheReasonAndTheOlderFileStays)
{
    for (const Format f : kTagged) {
        SCOPED_TRACE(f.ext);
        const QString ext = f.ext;
        // The whole output's size, with room to spare.
        const QStringList roomy = convert(out, f.number);
        ASSERT_EQ(roomy, QStringList{"Wavelorn|Conversion complete, files saved in " + out});
        const QString whole = out + "/song." + ext;
        checkWhole(whole, ext, red);
        const qint64 size = QFileInfo(whole).size();

        for (const double share : {0.0, 0.5, 1.0, 1.5}) {
            SCOPED_TRACE(share);
            SmallDisk disk;
            const QString output = disk.file("song." + ext);
            const QByteArray older(3000, 'o');
            ASSERT_TRUE(fx::writeFile(output, older));
            disk.leaveFree(qint64(double(size) * share));
            QStringList boxes;
            {
                auto limit = disk.limit();
                if (limit)
                    newConverter();   // a server started under the limit
                boxes = convert(disk.path(), f.number);
            }
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_EQ(entries(disk.path()), QStringList{"song." + ext});
            // With half the output's size to spare, its tags take the room they add,
            // not a second copy of it: the row is whole.
            if (share >= 1.5 || boxes.last().contains("Conversion complete")) {
                EXPECT_EQ(boxes, QStringList{"Wavelorn|Conversion complete, files saved in " + disk.path()});
                checkWhole(output, ext, red);
                continue;
            }
            // Failed: the one closing message names the system's reason (the AAC road
            // always ends its batch there); nothing of the new file is left and the
            // older one is byte for byte what it was.
            const QString why = "song.mp3: cannot write to " + disk.path() + ": " + disk.fullText();
            if (f.number != fmt::M4A)
                EXPECT_EQ(boxes, QStringList{"Wavelorn|Conversion failed, the file could not be converted\n" + why});
            else
                EXPECT_EQ(boxes, QStringList{"Wavelorn|Conversion aborted, no file converted, 1 failed\n" + why});
            EXPECT_EQ(fx::readFile(output), older);
        }
        EXPECT_TRUE(QFile::remove(whole));
    }
}

// The program folder has no room left, the output disk has plenty: the cover goes
// from the source's tag into MP3, WMA and M4A outputs all the same. Where the
// private folder is full too, the M4A encoder cannot be handed its cover: that
// row fails with the reason, and the older file stays.
TEST_F(FullDisk, AFullProgramFolderTakesNoCoverAway)
{
    joinPanel();
    SmallDisk full;
    full.leaveFree(0);
    platform::setAppPath(full.path());
    G.AppPath = full.path();
    for (const Format f : kTagged) {
        SCOPED_TRACE(f.ext);
        ASSERT_EQ(convert(out, f.number), QStringList{"Wavelorn|Conversion complete, files saved in " + out});
        checkWhole(out + "/song." + f.ext, f.ext, red);
    }

    SmallDisk fullToo;
    fullToo.leaveFree(0);
    platform::setPrivateFolder(fullToo.path());
    const QByteArray older(3000, 'o');
    ASSERT_TRUE(fx::writeFile(out + "/song.m4a", older));
    EXPECT_EQ(convert(out, fmt::M4A),
              QStringList{"Wavelorn|Conversion aborted, no file converted, 1 failed\nsong.mp3: cannot write to " +
                          fullToo.path() + ": " + fullToo.fullText()});
    EXPECT_EQ(fx::readFile(out + "/song.m4a"), older);
    platform::setPrivateFolder(priv.path());
}

// An older output that is read-only is replaced all the same (the folder allows
// it), the new file whole, with the older file's rights.
TEST_F(FullDisk, AReadOnlyOlderOutputIsReplacedWholeAndStaysReadOnly)
{
    for (const Format f : kTagged) {
        SCOPED_TRACE(f.ext);
        const QString output = out + "/song." + f.ext;
        ASSERT_TRUE(fx::writeFile(output, QByteArray(3000, 'o')));
        ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0444), 0);
        ASSERT_EQ(convert(out, f.number), QStringList{"Wavelorn|Conversion complete, files saved in " + out});
        checkWhole(output, f.ext, red);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(entries(out), QStringList{"song." + QString(f.ext)});
        QFile::remove(output);
    }
}

// Rows of one name into one folder: each keeps its own output. The first takes the
// name (an older file of it is replaced as ever), each later one the first free
// "name (n)", and the closing message says so.
TEST_F(FullDisk, OutputsOfOneNameInABatchKeepEachOther)
{
    QStringList rows;
    QList<QPair<QString, media::Tags>> tagged;
    for (const char *ext : {"aiff", "flac", "m4a", "ogg"}) {
        const QString path = platform::joinPath(src, QStringLiteral("song.") + ext);
        ASSERT_TRUE(media::makeAudio(path, {}, 0.3)) << ext;
        media::Tags t;
        t.title = QStringLiteral("From ") + ext;
        tagged.append({path, t});
        rows << path;
    }
    ASSERT_TRUE(media::tagFiles(tagged));
    ASSERT_TRUE(fx::writeFile(out + "/song.mp3", "older"));
    ASSERT_TRUE(fx::writeFile(out + "/song (3).mp3", "not this batch's"));

    const QStringList boxes = convert(out, fmt::MP3, rows);
    EXPECT_EQ(boxes, QStringList{"Wavelorn|Conversion complete, files saved in " + out +
                                 "\nsong.flac in " + src + " was saved as song (2).mp3 in " + out +
                                 ": song.mp3 is another file of this batch"
                                 "\nsong.m4a in " + src + " was saved as song (4).mp3 in " + out +
                                 ": song.mp3 is another file of this batch"
                                 "\nsong.ogg in " + src + " was saved as song (5).mp3 in " + out +
                                 ": song.mp3 is another file of this batch"});
    const QStringList outs{out + "/song.mp3", out + "/song (2).mp3", out + "/song (4).mp3", out + "/song (5).mp3"};
    const QJsonObject got = readTags(outs);
    for (int i = 0; i < outs.size(); ++i)
        EXPECT_EQ(got[outs[i]].toObject()["title"].toString(), tagged[i].second.title) << outs[i].toStdString();
    EXPECT_EQ(fx::readFile(out + "/song (3).mp3"), "not this batch's");
    EXPECT_EQ(entries(out).size(), 5);

    // A new batch replaces what the last one wrote, as any older file.
    EXPECT_EQ(convert(out, fmt::MP3, {rows[0]}), QStringList{"Wavelorn|Conversion complete, files saved in " + out});
    EXPECT_EQ(entries(out).size(), 5);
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
