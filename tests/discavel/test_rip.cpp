// Rips through the control from a BIN/CUE image into each format with the real
// encoders: what the host's settings and tags become in the file.
#include "DiscavelFixture.h"
#include "EncoderFixtures.h"
#include "common/CdImages.h"
#include "common/TestDirs.h"
#include "discavel/cDiscavel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace discavel;

namespace {

// 1: 150 sectors (2 s), 2: 600 sectors.
const CdImage &disc()
{
    // At 75 sectors a second track 2 lasts 8 seconds: 1411200 bytes of PCM, long enough to cancel
    // or to run out of disk midway.
    static const CdImage d(QList<TrackSpec> {{150}, {600}});
    return d;
}

// The members are pointers because the drive list needs the image that SetUp writes first. Reverse
// destruction drops the log, then the control, then the drives, and the folder last.
struct RipFixture : ::testing::Test {
    TestDir dir;
    std::unique_ptr<DriveList> drives;
    std::unique_ptr<cDiscavel> control;
    std::unique_ptr<EventLog> events;

    void SetUp() override
    {
        drives = std::make_unique<DriveList>(QStringList {disc().write(dir.path(), "disc")});
        // Rips get a folder apart from the image's files, so a listing of it shows just what the
        // rips left.
        QDir(dir.path()).mkdir("out");
        control = std::make_unique<cDiscavel>();
        events = std::make_unique<EventLog>(*control);
        ASSERT_EQ(control->Init(), 0);
        control->setDeviceIndex(0);
        control->setTrackNumber(1);
        control->setTag_Title("Title");
        control->setTag_Artist("Artist");
        control->setTag_Album("Album");
        control->setTag_SongYear("2001");
        control->setTag_Genre("Rock");
        control->setTag_Comment("Comment");
        // These tags stay on the control for all rips of a test; this one remains 1 even when
        // track 2 is ripped.
        control->setTag_TrackNumber("1");
    }
    QString out(const QString &name) const { return dir.file("out/" + name); }
};

} // namespace

TEST_F(RipFixture, EachFormatFromTheImage)
{
    // A sector holds 588 stereo samples of 4 bytes, so track 1 has 88200 of them and decodes to
    // 352800 bytes.
    const qint64 frames = 150 * 588;
    struct Case {
        const char *file;
        // Runs on the one control shared by the whole table, so settings of earlier formats remain
        // and each case has to select its own.
        std::function<void(cDiscavel &)> setup;
        QStringList events;
        std::function<void(const QString &)> check;
    };
    const Case cases[] = {
        {"t.wav",
         [](cDiscavel &c) {
             c.setConvertTo(eConvertTo::WAV);
             c.setWAV_WrtieHeader(true);
         },
         {"Done"},
         [](const QString &path) {
             const QByteArray file = readFile(path);
             EXPECT_EQ(file.left(4), "RIFF");
             // The header written here is 46 bytes long; everything after it must be the track's
             // PCM.
             EXPECT_EQ(file.mid(46), disc().trackBytes(1));
         }},
        {"t.mp3",
         [](cDiscavel &c) {
             c.setConvertTo(eConvertTo::MP3);
             c.setMP3_Bitrate(128);
         },
         {"Done"},
         [frames](const QString &path) {
             const QJsonObject s = probeStream(path);
             EXPECT_EQ(s["codec_name"].toString(), "mp3");
             EXPECT_EQ(s["bit_rate"].toString(), "128000");
             // MP3 is lossy, so only the length is compared. It must be exact: padding added by
             // the encoder may not show up as extra sound.
             EXPECT_EQ(decode(path).size(), frames * 4);
             // translate=False keeps the frames as stored; mutagen would otherwise convert them to
             // ID3v2.4, where TYER no longer exists.
             const QByteArray tags = mutagen(R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
print("|".join(t[k].text[0] for k in ("TIT2", "TPE1", "TALB", "TYER", "TCON", "TRCK")))
)", {path});
             // The genre is stored with its ID3 number in front: 17 is Rock.
             EXPECT_EQ(tags.trimmed(), "Title|Artist|Album|2001|(17)Rock|1");
         }},
        {"t.ogg",
         [](cDiscavel &c) {
             c.setConvertTo(eConvertTo::OGG);
             c.setOGG_Quality(5);
         },
         {"Done"},
         [frames](const QString &path) {
             EXPECT_EQ(probeStream(path)["codec_name"].toString(), "vorbis");
             EXPECT_EQ(decode(path).size(), frames * 4);
             const QByteArray title = mutagen(R"(
import sys, mutagen.oggvorbis
print(mutagen.oggvorbis.OggVorbis(sys.argv[1])["title"][0])
)", {path});
             EXPECT_EQ(title.trimmed(), "Title");
         }},
        {"t.wma",
         [](cDiscavel &c) {
             c.setConvertTo(eConvertTo::WMA);
             c.setWMA_Codec(0);
             // The format is looked up by its text, so the test doesn't depend on its position in
             // the list.
             c.setWMA_Format(c.WMACodecFormats(0).indexOf("64 kbit/s, 48000 Hz, stereo"));
         },
         {"Done"},
         [](const QString &path) {
             const QJsonObject s = probeStream(path);
             EXPECT_EQ(s["codec_name"].toString(), "wmav2");
             // The disc is 44100 Hz, so this format also needs the sound resampled; neither
             // samples nor length are compared here.
             EXPECT_EQ(s["sample_rate"].toString(), "48000");
             EXPECT_EQ(s["bit_rate"].toString(), "64000");
         }},
        {"t.ape",
         [](cDiscavel &c) {
             c.setConvertTo(eConvertTo::APE);
             c.setAPE_CompressionLevel(2); // high
         },
         {"Done"},
         [](const QString &path) {
             // Without the Monkey's Audio library: Discavel's own compressor.
             EXPECT_EQ(probeStream(path)["codec_name"].toString(), "ape");
             // APE is lossless, so the bytes must match. EXPECT_TRUE keeps a failure from printing
             // 352800 bytes of sound.
             EXPECT_TRUE(decode(path) == disc().trackBytes(1));
             const QByteArray tags = mutagen(R"(
import sys, mutagen.apev2
t = mutagen.apev2.APEv2(sys.argv[1])
print("|".join(str(t[k]).rstrip("\0") for k in ("Title", "Artist", "Album", "Year", "Genre", "TrackNumber", "Comment")))
)", {path});
             EXPECT_EQ(tags.trimmed(), "Title|Artist|Album|2001|Rock|1|Comment");
         }},
        {"missing/t.wav", [](cDiscavel &c) { c.setConvertTo(eConvertTo::WAV); },
         {"Error 5 Could not init encoder (Track 1)"}, [](const QString &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        c.setup(*control);
        control->setDestinationFileName(out(c.file));
        // Returns only after the closing event, so the checks below read a file that is already
        // closed. An Error counts as an ending too, as the last case shows.
        ASSERT_TRUE(events->rip(*control));
        EXPECT_EQ(events->withoutProgress(), c.events);
        c.check(out(c.file));
    }
    // Only finished files, nothing half-written beside them.
    EXPECT_EQ(filesIn(dir.file("out")), (QStringList {"t.ape", "t.mp3", "t.ogg", "t.wav", "t.wma"}));
}

// cdrdao images naming WAV files, one for the disc or one per track: each track is
// ripped whole and sample for sample, without a WAV header's bytes. An image asking
// for more than its WAV file's samples (a tag chunk follows them) is refused, never
// ripped with the tag's bytes as sound.
TEST(RipToc, WavFilesNamedByATocRipSampleExact)
{
    TestDir dir;
    const CdDiscImage disc = CdDiscImage::audio(3, 2);
    using Data = CdDiscImage::TocData;
    // refused defaults to false, so only the overlong image has to state it.
    struct Case { const char *what; QString toc; bool refused = false; };
    const Case cases[] = {
        {"one WAV file", disc.writeToc(dir.path(), "disc", "disc.wav", Data::Wav)},
        {"a WAV file per track", disc.writeToc(dir.path(), "tracks", "track", Data::WavPerTrack)},
        {"a length past the WAV's samples", writeOverlongToc(dir.path(), disc), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the control so that it outlives it; each image gets a fresh list,
        // control and log.
        DriveList drives({c.toc});
        cDiscavel control;
        EventLog events(control);
        ASSERT_EQ(control.Init(), 0);
        control.setDeviceIndex(0);
        control.setConvertTo(eConvertTo::WAV);
        control.setWAV_WrtieHeader(true);
        if (c.refused) {
            control.setTrackNumber(1);
            control.setDestinationFileName(dir.file("t.wav"));
            ASSERT_TRUE(events.rip(control));
            const QStringList got = events.withoutProgress();
            // Stops here if the list is empty, before got[0] is read.
            ASSERT_EQ(got.size(), 1);
            EXPECT_TRUE(got[0].startsWith("Error 3 Could not open: ") && got[0].contains("asks for more audio than the file"))
                << got[0].toStdString();
            // The refusal comes while opening the source, so no output may have been created, not
            // even an empty one.
            EXPECT_FALSE(QFileInfo::exists(dir.file("t.wav")));
            continue;
        }
        for (int t = 1; t <= disc.trackCount(); ++t) {
            // The name joins the case's text and the track number, so no rip overwrites another's
            // file.
            const QString wav = dir.file(QStringLiteral("%1 %2.wav").arg(c.what).arg(t));
            control.setTrackNumber(t);
            control.setDestinationFileName(wav);
            ASSERT_TRUE(events.rip(control));
            EXPECT_EQ(events.withoutProgress(), QStringList {"Done"});
            // Compared without the header. On failure the file's size is printed, which shows
            // bytes added or lost.
            EXPECT_TRUE(wavData(wav) == disc.trackBytes(t)) << "track " << t << ": " << QFileInfo(wav).size() << " bytes";
        }
    }
}

TEST_F(RipFixture, ACancelledWavHasAHeaderOfItsLength)
{
    control->setConvertTo(eConvertTo::WAV);
    control->setWAV_WrtieHeader(true);
    control->setTrackNumber(2);
    control->setDestinationFileName(out("cut.wav"));
    // The second Progress follows the second block, and one more block is encoded after the
    // cancel, which makes the three expected below.
    QObject::connect(control.get(), &cDiscavel::Progress, control.get(), [&](qint32) {
        if (events->progressCount() == 2)
            control->Cancel();
    });
    ASSERT_TRUE(events->rip(*control));
    EXPECT_EQ(events->withoutProgress(), QStringList {"Stoped"});
    const QByteArray file = readFile(out("cut.wav"));
    ASSERT_EQ(file.size(), 46 + 3 * 16384); // the block after the cancel is written too
    // The RIFF size leaves out its own 8 leading bytes: 49198 - 8 = 49190.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    // The last four header bytes hold the length of the data, here 3 * 16384 = 49152. Both fields
    // must tell the cut length and not that of the whole track.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 42), quint32(file.size() - 46));
    EXPECT_EQ(file.mid(46), disc().trackBytes(2).left(3 * 16384));
}

// A disk that fills during a rip: the system's reason, whatever the format. Made real
// for root too by a file-size limit on the process.
TEST_F(RipFixture, AFullDiskGivesTheSystemsReason)
{
    // Writing past a process's file-size limit fails with EFBIG and not with the error of a full
    // disk, so that is the text to look for.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    // For WAV the header and first block take 16430 bytes and fit; the second block goes over. The
    // optional lets the limit be lifted before the test ends.
    std::optional<FileSizeLimit> limit(std::in_place, 20000);
    for (const auto &[kind, name] : {std::pair {eConvertTo::WAV, "t.wav"}, std::pair {eConvertTo::MP3, "t.mp3"},
                                     std::pair {eConvertTo::OGG, "t.ogg"}}) {
        control->setConvertTo(kind);
        control->setTrackNumber(2);
        control->setDestinationFileName(out(name));
        EXPECT_TRUE(events->rip(*control));
        const QStringList got = events->withoutProgress();
        ASSERT_EQ(got.size(), 1) << name;
        // The prefix also matches 20 to 29, so the failure may surface at different steps in
        // different formats, as long as the system's reason is in the text.
        EXPECT_TRUE(got[0].startsWith("Error 2") && got[0].contains(reason)) << name << ": " << got[0].toStdString();
    }
    limit.reset();
    // None of the three failed rips may leave a partial file.
    EXPECT_EQ(filesIn(dir.file("out")), QStringList {});
}

// A rip onto a nearly full disk, over an older file of the name: either the
// whole file with its tags, or the system's reason and the older file as it was.
TEST_F(RipFixture, OnANearlyFullDiskARipIsWholeOrTheOlderFileStays)
{
    // Filled with one letter and far smaller than a rip, so any overwriting would show in its
    // content or its size.
    const QByteArray older(3000, 'o');
    const QString id3 = R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
print("|".join(t[k].text[0] for k in ("TIT2", "TPE1", "TALB")))
)";
    control->setTrackNumber(2);
    for (const auto &[kind, name] : {std::pair {eConvertTo::WAV, "t.wav"}, std::pair {eConvertTo::MP3, "t.mp3"}}) {
        SCOPED_TRACE(name);
        control->setConvertTo(kind);
        control->setDestinationFileName(out(name));
        ASSERT_TRUE(events->rip(*control));
        ASSERT_EQ(events->withoutProgress(), QStringList {"Done"});
        // A rip with plenty of room gives the size that the free space below is measured against.
        // For the WAV it is 1411200 + 46 = 1411246 bytes.
        const qint64 whole = QFileInfo(out(name)).size();
        // No room, half of what is needed (705623 bytes for the WAV), exactly enough, and half as
        // much again.
        for (const double share : {0.0, 0.5, 1.0, 1.5}) {
            SCOPED_TRACE(share);
            SmallDisk disk;
            const QString file = disk.file(name);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(older) == older.size());
            // Closed first, so the older file's bytes are on the disk before the free space is
            // set.
            f.close();
            disk.leaveFree(qint64(whole * share));
            control->setDestinationFileName(file);
            QStringList got;
            {
                // Holds only for this block, so the limit is gone before the results are checked
                // and mutagen is run.
                auto limit = disk.limit();
                ASSERT_TRUE(events->rip(*control));
                got = events->withoutProgress();
            }
            ASSERT_EQ(got.size(), 1);
            // The test doesn't fix which share succeeds, only that each outcome is a clean one:
            // room for the sound alone, without the tags, must not count as Done.
            if (got[0] == "Done") {
                EXPECT_EQ(QFileInfo(file).size(), whole);
                if (kind == eConvertTo::MP3)
                    EXPECT_EQ(mutagen(id3, {file}).trimmed(), "Title|Artist|Album");
            } else {
                EXPECT_TRUE(got[0].startsWith("Error") && got[0].contains(disk.fullText())) << got[0].toStdString();
                // Byte for byte the same, so the new file may not touch the older one before the
                // rip has succeeded.
                EXPECT_EQ(readFile(file), older);
            }
            // The filler that takes up the disk's space is set aside; after that only the named
            // file may remain, with no temporary one beside it.
            QStringList left = filesIn(disk.path());
            left.removeAll(".filler");
            EXPECT_EQ(left, QStringList {name});
        }
    }
}
