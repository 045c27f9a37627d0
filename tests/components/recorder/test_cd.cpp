// The recorder's CD side on disc images: drives, tables against cd-info, exact rips,
// cancelling and the faults a rip must survive.
#include "RecorderCdFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// cd-info's track list: LSN and kind per track, and the lead-out.
struct CdInfoTrack { int lsn; bool audio; };
// Runs cd-info on the image and picks the table out of its text. Both results are reset first, and
// the return value is true when the tool succeeded and a lead-out was found, so a disc whose table
// was cut off does not pass for a valid reference.
bool cdInfo(const QString &cue, QList<CdInfoTrack> &tracks, int &leadOut)
{
    int code = -1;
    const QString out = QString::fromLocal8Bit(
        runTool("cd-info", {"--no-cddb", "--no-header", "--no-device-info", "--no-disc-mode", "-q", cue}, &code));
    // The groups are the track number, the LSN and the kind; the time in between is skipped. A
    // line like "1: 00:02:00 000000 audio" gives LSN 0 and audio. The multiline option lets ^
    // match at the start of each line of the output.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+): \\d\\d:\\d\\d:\\d\\d\\s+(\\d+) (\\w+)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(out);
    tracks.clear();
    leadOut = -1;
    while (it.hasNext()) {
        const auto m = it.next();
        // The lead-out line has the same shape as a track line. Left in the list, it would make
        // the track count one too high.
        if (m.captured(3) == QLatin1String("leadout"))
            leadOut = m.captured(2).toInt();
        else
            tracks << CdInfoTrack{m.captured(2).toInt(), m.captured(3) == QLatin1String("audio")};
    }
    return code == 0 && leadOut > 0;
}

// ffprobe's view of a WAV: codec, rate, channels, samples.
QString probe(const QString &wav)
{
    // csv=p=0 prints the values bare, separated by commas. For PCM in a WAV one tick of
    // duration_ts is one sample, so the last value is the number of samples per channel.
    return QString::fromLocal8Bit(runTool("ffprobe", {"-v", "error", "-show_entries",
                                                      "stream=codec_name,sample_rate,channels,duration_ts",
                                                      "-of", "csv=p=0", wav}))
        .trimmed();
}

// The order of the members matters: ev connects to rec in its constructor and so must come after
// it, and the folder is made first and goes last.
struct RecorderCd : ::testing::Test {
    TestDir dir;
    SoundRecorder rec;
    RecorderEvents ev{rec};
};

// A disc with what makes tables and rips go wrong: a pregap, a data track first.
CdDiscImage mixedDisc()
{
    // Track 1 is the data track. The exact-rip test therefore starts at track 2, the refusal test
    // uses track 1 as its data case, and track 5 is the first number past the end.
    return CdDiscImage({{300, 0, true}, {340, 150}, {200, 75}, {151}});
}

} // namespace

// Three paths go in and two drives come out. The later checks tell an empty drive, which answers
// DriveNotReady, from a number that belongs to no drive, which has 0 tracks and an unknown status.
TEST_F(RecorderCd, DrivesStatusAndMissingImages)
{
    const QString cue = CdDiscImage::audio(2, 3).write(dir.path(), "disc");
    CdDriveList drives({cue, dir.file("gone.cue"), dir.path()});
    ASSERT_EQ(rec.CDDriveCount(), 2); // a folder is no drive; a missing image is an empty one
    EXPECT_EQ(rec.CDDriveName(0), "D: disc.cue");
    EXPECT_EQ(rec.CDDriveName(1), "E: gone.cue");
    EXPECT_EQ(rec.CDDriveName(2), "");
    EXPECT_EQ(rec.CDDriveStatus(0), SoundRecorder::StatusDiscLoaded);
    EXPECT_EQ(rec.CDDriveStatus(1), SoundRecorder::StatusNoDisc);
    EXPECT_EQ(rec.CDDriveStatus(5), SoundRecorder::StatusUnknown);
    EXPECT_EQ(rec.CDTrackCount(0), 2);
    EXPECT_EQ(rec.CDTrackCount(1), SoundRecorder::DriveNotReady);
    EXPECT_EQ(rec.CDDriveError(1), "") << "a drive without a disc is no disc that cannot be read";
    EXPECT_EQ(rec.CDTrackCount(5), 0);

    // Pulling and inserting the disc: the file going away and coming back.
    ASSERT_TRUE(QFile::rename(cue, dir.file("away.cue")));
    // The drive list is not rebuilt after the rename, so the recorder has to look at the file
    // again and must not answer from a table it read earlier.
    EXPECT_EQ(rec.CDDriveStatus(0), SoundRecorder::StatusNoDisc);
    EXPECT_EQ(rec.CDTrackCount(0), SoundRecorder::DriveNotReady);
    EXPECT_EQ(rec.CDDriveError(0), "");
    ASSERT_TRUE(QFile::rename(dir.file("away.cue"), cue));
    EXPECT_EQ(rec.CDDriveStatus(0), SoundRecorder::StatusDiscLoaded);
    EXPECT_EQ(rec.CDTrackCount(0), 2);
}

// Takes cd-info as an independent reference and compares track count, lead-out and track lengths
// for three discs.
TEST_F(RecorderCd, TablesAgreeWithCdInfo)
{
    QList<CdTrackSpec> many;
    // A CD holds at most 99 tracks. They run from 80 to 178 sectors, each longer than the 75
    // sectors of one second.
    for (int i = 0; i < 99; ++i)
        many << CdTrackSpec{80 + i};
    struct Case { const char *what; CdDiscImage disc; };
    const Case cases[] = {
        {"distinct tracks", CdDiscImage({{4 * 75}, {7 * 75 + 20}, {2 * 75 + 74}})},
        {"pregaps and a data track first", mixedDisc()},
        {"99 tracks", CdDiscImage(many)},
    };
    for (const Case &c : cases) {
        const QString cue = c.disc.write(dir.path(), QString::fromLatin1(c.what).replace(' ', '_'));
        CdDriveList drives({cue});
        ASSERT_EQ(rec.CDDriveCount(), 1);
        QList<CdInfoTrack> info;
        int leadOut = 0;
        ASSERT_TRUE(cdInfo(cue, info, leadOut)) << c.what;
        // Asserted, since the loop below takes info's size as the number of tracks to ask for.
        ASSERT_EQ(rec.CDTrackCount(0), info.size()) << c.what;
        EXPECT_EQ(rec.tableOfContents(0).leadOut, leadOut) << c.what;
        for (int t = 1; t <= info.size(); ++t) {
            // Tracks count from 1 and the list from 0, so info[t - 1] is track t and info[t] the
            // one after it. The last track has no successor and ends at the lead-out.
            const int end = t < info.size() ? info[t].lsn : leadOut;
            // Whole seconds, rounded down: 7 * 75 + 20 = 545 sectors give 7, and 2 * 75 + 74 = 224
            // give 2. An audio track shorter than a second still counts as 1, while a data track
            // counts as 0.
            const int expected = info[t - 1].audio ? qMax(1, (end - info[t - 1].lsn) / 75) : 0;
            EXPECT_EQ(rec.CDTrackLength(0, t), expected) << c.what << " track " << t;
        }
        EXPECT_EQ(rec.CDTrackLength(0, 0), 0);
        EXPECT_EQ(rec.CDTrackLength(0, int(info.size()) + 1), 0);
    }
}

TEST_F(RecorderCd, FormatTime)
{
    // Part seconds are dropped, so 61500 ms is 01:01 and 999 ms is 00:00. Minutes are not folded
    // into hours: 6000000 ms is 100:00. A negative time shows as zero.
    const std::pair<qint64, const char *> cases[] = {
        {0, "00:00"}, {999, "00:00"}, {61500, "01:01"}, {3599000, "59:59"}, {6000000, "100:00"}, {-5, "00:00"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(rec.FormatTime(ms, 1, 0), text) << ms;
}

// Rips the audio tracks of the mixed disc with both settings and compares the sound data byte for
// byte with what the image was made from.
TEST_F(RecorderCd, RipsEveryAudioTrackExactlyWithAndWithoutParanoia)
{
    const CdDiscImage disc = mixedDisc();
    CdDriveList drives({disc.write(dir.path(), "mixed")});
    ASSERT_EQ(rec.CDDriveCount(), 1);
    for (int option : {0, 1}) {
        rec.SetCDOption(option);
        EXPECT_EQ(rec.paranoiaChecking(), option == 1);
        for (int t = 2; t <= disc.trackCount(); ++t) {
            // With paranoia, names of the whole 255 bytes a file name may hold.
            const QString base = QStringLiteral("p%1 %2 ").arg(option).arg(t);
            // The base name, such as "p1 2 ", takes 5 bytes, the 123 accented letters take two
            // bytes each in UTF-8, which is 246, and ".wav" takes 4: together 255. A temporary
            // name made by adding to this one would be too long for the file system.
            const QString wav = dir.file(base + (option == 1 ? QString(123, QChar(0xe9)) : QString()) + ".wav");
            if (option == 1)
                ASSERT_EQ(QFileInfo(wav).fileName().toUtf8().size(), 255);
            ASSERT_EQ(ripAndWait(rec, ev, 0, t, wav), 0) << rec.RipErrorText().toStdString();
            EXPECT_EQ(ev.ripped.first(), (QList<int>{0, t, 0}));
            // Compared inside EXPECT_TRUE so that a mismatch does not print the whole track.
            EXPECT_TRUE(wavData(wav) == disc.trackBytes(t)) << "paranoia " << option << " track " << t;
            // One sector is a 75th of a second, and 44100 / 75 = 588 samples per channel.
            const int samples = (disc.end(t) - disc.start(t)) * 588;
            EXPECT_EQ(probe(wav), QStringLiteral("pcm_s16le,44100,2,%1").arg(samples));
            ASSERT_FALSE(ev.progress.isEmpty());
            EXPECT_EQ(ev.progress.last(), 100);
            // Progress may repeat a value but must not fall back, and it has to end at 100.
            EXPECT_TRUE(std::is_sorted(ev.progress.begin(), ev.progress.end()));
        }
    }
    // The names start with a dot, so QDir needs the Hidden flag to list them; without it the check
    // would pass whatever was left.
    EXPECT_EQ(QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A rip that cannot work must still be accepted and then end with one TrackRipped event, an error
// text and no file.
TEST_F(RecorderCd, TracksItCannotRipEndWithoutAFile)
{
    const CdDiscImage disc = mixedDisc();
    const QString cue = disc.write(dir.path(), "mixed");
    CdDriveList drives({cue, dir.file("empty.cue")});
    ASSERT_EQ(rec.CDDriveCount(), 2);
    struct Case { const char *what; int drive, track; };
    const Case cases[] = {
        {"a data track", 0, 1}, {"track 0", 0, 0}, {"past the last track", 0, 5},
        {"a drive without a disc", 1, 1}, {"no such drive", 4, 1},
    };
    for (const Case &c : cases) {
        const QString wav = dir.file("out.wav");
        const int result = ripAndWait(rec, ev, c.drive, c.track, wav);
        // Above zero rules out success and also the two values ripAndWait makes itself: -2 when
        // the rip was not accepted and -1 when no event came.
        EXPECT_GT(result, 0) << c.what;
        EXPECT_EQ(ev.ripped.size(), 1) << c.what;
        EXPECT_FALSE(rec.RipErrorText().isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(wav)) << c.what;
    }
    // One rip at a time: a second while one runs is refused without an event.
    ev.ripped.clear();
    ASSERT_EQ(rec.RipTrackToWav(0, 2, dir.file("a.wav")), 0);
    // Must follow at once, while track 2 is still being ripped. The refusal comes back as the
    // return value 1, not as an event.
    EXPECT_EQ(rec.RipTrackToWav(0, 3, dir.file("b.wav")), 1);
    ASSERT_TRUE(platform::waitUntil([&] { return !rec.isRipping(); }, 30000, 10));
    // Gives a stray second event time to arrive before the events are counted.
    platform::waitFor(50);
    EXPECT_EQ(ev.ripped.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.file("b.wav")));
}

// Holds the rip at a known sector through the hook, cancels it there, and checks that one event
// with result 1 follows and nothing else. That way the outcome does not depend on how fast the
// machine reads.
TEST_F(RecorderCd, CancelEndsTheRipWithItsOneEventAndNoFile)
{
    const CdDiscImage disc = CdDiscImage::audio(1, 120);
    CdDriveList drives({disc.write(dir.path(), "long")});
    ASSERT_EQ(rec.CDDriveCount(), 1);
    for (int option : {1, 0}) {
        rec.SetCDOption(option);
        // The rip waits a third of the way in until the cancel has been given.
        std::atomic<bool> reached{false}, cancelled{false};
        // The hook blocks its own thread until the test thread has cancelled, so the two must be
        // different threads, and the flags they share are atomic. Testing reached as well makes it
        // stop the rip a single time.
        rec.ripSectorHook = [&](int lsn) {
            if (lsn < disc.leadOut() / 3 || reached)
                return;
            reached = true;
            while (!cancelled)
                QThread::msleep(1);
        };
        const QString wav = dir.file("01 Track.wav");
        ev.ripped.clear();
        ASSERT_EQ(rec.RipTrackToWav(0, 1, wav), 0);
        ASSERT_TRUE(platform::waitUntil([&] { return reached.load(); }, 30000, 1));
        // Cancel comes before the hook is released. The other way round, the rip could read on for
        // a while, or even finish, before it learned of the cancel.
        rec.CancelRip();
        cancelled = true;
        // Progress that is added after this point would come from a rip already told to stop.
        const int progressAtCancel = int(ev.progress.size());
        ASSERT_TRUE(platform::waitUntil([&] { return !ev.ripped.isEmpty(); }, 30000, 1)); // a hang guard, not a speed test
        // The hook refers to the two flags of this pass by reference. It has to go before they do,
        // and before the next rip below, which must run through.
        rec.ripSectorHook = nullptr;
        platform::waitFor(50);
        EXPECT_EQ(ev.ripped, (QList<QList<int>>{{0, 1, 1}})) << option;
        EXPECT_EQ(ev.progress.size(), progressAtCancel) << "no progress after the cancel";
        EXPECT_FALSE(QFile::exists(wav));
        EXPECT_EQ(QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden), QStringList());
        // The next rip is not affected.
        EXPECT_EQ(ripAndWait(rec, ev, 0, 1, wav), 0);
        EXPECT_TRUE(wavData(wav) == disc.trackBytes(1));
        // Clears the name, so the check for no file in the next pass does not find this pass's
        // good rip.
        QFile::remove(wav);
    }
}

// Each case expects its own code: 3 when the data runs out inside the track, 2 when the track lies
// wholly past the end of the bin, and 4 when the output cannot be created.
TEST_F(RecorderCd, FaultsAreNamedAndLeaveNoPartialFile)
{
    const CdDiscImage disc = CdDiscImage::audio(3, 4);
    // The bin ends inside track 2: track 2 reads short, track 3 is not there at all.
    const qint64 shortBin = qint64(disc.start(2) + 100) * CdDiscImage::SectorBytes;
    QDir(dir.path()).mkdir("out");
    QFile(dir.file("Temp")).open(QIODevice::WriteOnly); // a file where the folder should be
    struct Case { const char *what; QString cue; int track; QString wav; int result; bool paranoia; };
    const Case cases[] = {
        {"a bin shorter than its cue", disc.write(dir.path(), "short", shortBin), 2, dir.file("out/02.wav"), 3, true},
        {"the same, plain reads", disc.write(dir.path(), "short2", shortBin), 2, dir.file("out/02.wav"), 3, false},
        {"a track past the bin's end", disc.write(dir.path(), "short3", shortBin), 3, dir.file("out/03.wav"), 2, true},
        {"Temp replaced by a file", disc.write(dir.path(), "ok"), 1, dir.file("Temp/01 Track.wav"), 4, true},
    };
    rec.ripRetries = 2;
    for (const Case &c : cases) {
        CdDriveList drives({c.cue});
        ASSERT_EQ(rec.CDDriveCount(), 1) << c.what;
        rec.SetCDOption(c.paranoia ? 1 : 0);
        EXPECT_EQ(ripAndWait(rec, ev, 0, c.track, c.wav), c.result) << c.what << ": " << rec.RipErrorText().toStdString();
        const QString text = rec.RipErrorText();
        // The first letter is left out so that both "Track 2" and "track 2" match. For a fault on
        // the output side, naming the file is enough.
        EXPECT_TRUE(text.contains(QStringLiteral("rack %1").arg(c.track)) || text.contains(c.wav)) << c.what << ": " << text.toStdString();
        EXPECT_FALSE(QFile::exists(c.wav)) << c.what;
        EXPECT_EQ(QDir(QFileInfo(c.wav).path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden), QStringList())
            << c.what;
    }
}

// Breaks the disc from inside the hook, so the fault strikes once a rip is well under way and part
// of the track has already been read.
TEST_F(RecorderCd, ADiscPulledOrUnreadableMidRipFailsTheTrack)
{
    const CdDiscImage disc = CdDiscImage::audio(1, 30);
    struct Case { const char *what; bool pull; bool paranoia; int result; const char *text; };
    const Case cases[] = {
        {"the image removed", true, true, 5, "removed"},
        {"sectors that cannot be read", false, true, 3, "Could not read track 1"},
        {"sectors that cannot be read, plain reads", false, false, 3, "Could not read track 1"},
    };
    rec.ripRetries = 2;
    for (const Case &c : cases) {
        // Written anew for each case, because the case before has renamed the cue or shortened the
        // bin.
        const QString cue = disc.write(dir.path(), "disc");
        CdDriveList drives({cue});
        ASSERT_EQ(rec.CDDriveCount(), 1);
        rec.SetCDOption(c.paranoia ? 1 : 0);
        std::atomic<bool> done{false};
        // A third of the way in, the disc goes or its last part turns unreadable.
        rec.ripSectorHook = [&](int lsn) {
            if (lsn < disc.leadOut() / 3 || done)
                return;
            // The bin is cut at half the disc while the rip stands at a third, so some good
            // sectors still follow before the reads fail. With a lead-out at 2250, the hook acts
            // from sector 750 and the data ends at 1125. The result goes into done, so a rename or
            // resize that failed is reported below.
            done = c.pull ? QFile::rename(cue, dir.file("pulled.cue"))
                          : QFile::resize(dir.file("disc.bin"), qint64(disc.leadOut() / 2) * CdDiscImage::SectorBytes);
        };
        const QString wav = dir.file("01 Track.wav");
        EXPECT_EQ(ripAndWait(rec, ev, 0, 1, wav), c.result) << c.what;
        rec.ripSectorHook = nullptr;
        EXPECT_TRUE(done) << c.what;
        EXPECT_TRUE(rec.RipErrorText().contains(c.text)) << c.what << ": " << rec.RipErrorText().toStdString();
        EXPECT_FALSE(QFile::exists(wav)) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden), QStringList()) << c.what;
        // QFile::rename does not overwrite, so a leftover file would stop a later case from
        // pulling its disc.
        QFile::remove(dir.file("pulled.cue"));
    }
}

// Every kind of image, each as other programs write it, rips sample for sample:
// a cue sheet naming a bin of another name, a cdrdao TOC whose big-endian data file
// is named relative to it (read from another working folder), TOCs naming WAV files
// (one for the disc, one per track), a Nero image.
TEST_F(RecorderCd, EveryImageKindRipsSampleExact)
{
    // One disc is written in five forms, and the rips from each are compared with the same track
    // bytes.
    const CdDiscImage disc = CdDiscImage::audio(3, 1);
    TestDir elsewhere;
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process. It is moved away from the images so that a
    // relative name inside a TOC can be found just through the TOC's own folder, and it is put
    // back at the end for the tests that follow.
    QDir::setCurrent(elsewhere.path());
    struct Case { const char *what; QString image; };
    const QString cue = disc.write(dir.path(), "renamed");
    ASSERT_TRUE(QFile::rename(dir.file("renamed.bin"), dir.file("Audio Data (1).bin")));
    {
        QFile f(cue);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The new name has 18 characters and the old one 11, so the sheet cannot be patched in
        // place: it is read whole, the file is emptied, and the changed text is written from the
        // start.
        const QByteArray sheet = f.readAll().replace("renamed.bin", "Audio Data (1).bin");
        f.resize(0);
        f.seek(0);
        f.write(sheet);
    }
    QDir(dir.path()).mkdir("toc");
    const Case cases[] = {
        {"cue naming another bin", cue},
        {"cdrdao TOC, relative name", disc.writeToc(dir.file("toc"), "disc", "disc data.raw")},
        {"cdrdao TOC naming a WAV", disc.writeToc(dir.file("toc"), "wav", "disc.wav", CdDiscImage::TocData::Wav)},
        {"cdrdao TOC, a WAV per track",
         disc.writeToc(dir.file("toc"), "tracks", "track", CdDiscImage::TocData::WavPerTrack)},
        {"Nero image", disc.writeNrg(dir.path(), "disc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CdDriveList drives({c.image});
        ASSERT_EQ(rec.CDDriveCount(), 1);
        ASSERT_EQ(rec.CDTrackCount(0), disc.trackCount()) << rec.CDDriveError(0).toStdString();
        for (int option : {0, 1}) {
            rec.SetCDOption(option);
            for (int t = 1; t <= disc.trackCount(); ++t) {
                const QString wav = dir.file(QStringLiteral("kind %1 %2.wav").arg(option).arg(t));
                ASSERT_EQ(ripAndWait(rec, ev, 0, t, wav), 0) << rec.RipErrorText().toStdString();
                EXPECT_TRUE(wavData(wav) == disc.trackBytes(t)) << "paranoia " << option << " track " << t;
                // The file names repeat from one kind of image to the next, so each rip is removed
                // once it has been compared.
                QFile::remove(wav);
            }
        }
    }
    QDir::setCurrent(cwd);
}

// An image that cannot be read says why, naming a missing file, and no malformed
// image takes the program down (libcdio once probed every file as a Nero image).
TEST_F(RecorderCd, UnreadableImagesSayWhyAndCrashNothing)
{
    const CdDiscImage disc = CdDiscImage::audio(2, 1);
    // The image is written complete and then loses its data file, so the absent file is its one
    // fault and the error has to name that file, not the sheet.
    const QString missingBin = disc.write(dir.path(), "nobin");
    QFile::remove(dir.file("nobin.bin"));
    const QString missingToc = disc.writeToc(dir.path(), "notoc", "gone.raw");
    QFile::remove(dir.file("gone.raw"));
    auto file = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // of them: 10 zeros, 4 letters and 8 zeros make 22.
    QByteArray nrgChainAtZero("\0\0\0\0\0\0\0\0\0\0NER5\0\0\0\0\0\0\0\0", 22);
    // The chunk declares nearly 4 GB while the whole file has 8 + 10 + 8 = 26 bytes. A reader that
    // trusts the number would run far past the end.
    QByteArray nrgHugeChunk = QByteArray("DAOX\xff\xff\xff\xf0") + QByteArray(10, '\0') + QByteArray("NERO\0\0\0\0", 8);
    struct Case { const char *what; QString image; QString why; };
    const Case cases[] = {
        {"a cue whose bin is missing", missingBin, dir.file("nobin.bin")},
        {"a TOC whose data file is missing", missingToc, dir.file("gone.raw")},
        {"an 18-byte Nero file", file("a.nrg", QByteArray(18, 'N')), "a.nrg"},
        {"a Nero footer pointing at itself", file("b.nrg", nrgChainAtZero), "b.nrg"},
        {"a Nero chunk larger than the file", file("c.nrg", nrgHugeChunk), "c.nrg"},
        {"26 bytes named .cue", file("d.cue", QByteArray("FILE \"\" BINARY\nTRACK 99 \x01")), "d.cue"},
        {"26 bytes named .toc", file("e.toc", QByteArray("TRACK AUDIO\nFILE \"\" 0 9:9")), "e.toc"},
        {"a sheet that is binary", file("f.cue", QByteArray("\0\1\2\3FILE", 8)), "f.cue"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CdDriveList drives({c.image});
        ASSERT_EQ(rec.CDDriveCount(), 1);
        EXPECT_EQ(rec.CDTrackCount(0), SoundRecorder::DriveNotReady);
        const QString why = rec.CDDriveError(0);
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        // Which code comes back is left open here; what counts is that the attempt ends in a
        // failure and leaves no file.
        EXPECT_NE(ripAndWait(rec, ev, 0, 1, dir.file("x.wav")), 0);
        EXPECT_FALSE(QFile::exists(dir.file("x.wav")));
    }
}

// A disk that fills during a rip: the system's reason, not "Unknown error". Made
// real for root too by a file-size limit on the process.
TEST_F(RecorderCd, AFullDiskGivesTheSystemsReason)
{
    const CdDiscImage disc = CdDiscImage::audio(1, 3);
    CdDriveList drives({disc.write(dir.path(), "disc")});
    ASSERT_EQ(rec.CDDriveCount(), 1);
    const QString wav = dir.file("big.wav");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the rip can then report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Just the soft limit goes down, so it can be raised again afterwards without special rights.
    // A second of CD sound is 176400 bytes, so 100000 runs out within the first second. The disc
    // image was written before this, as it would hit the limit as well.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int option : {0, 1}) {
        rec.SetCDOption(option);
        const int result = ripAndWait(rec, ev, 0, 1, wav);
        EXPECT_EQ(result, 4) << option;
        EXPECT_TRUE(rec.RipErrorText().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << rec.RipErrorText().toStdString();
        EXPECT_FALSE(QFile::exists(wav));
    }
    // The limit goes back up before the signal handler is restored; in the other order a large
    // write in between could end the process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

// First rips onto a symbolic link, then onto an older file on a small disk with different amounts
// of free space.
TEST_F(RecorderCd, ARipReplacesAnOlderFileOrALinkOnlyWhenWhole)
{
    const CdDiscImage disc = CdDiscImage::audio(1, 1);
    CdDriveList drives({disc.write(dir.path(), "disc")});
    ASSERT_EQ(rec.CDDriveCount(), 1);
    const QByteArray pcm = disc.trackBytes(1);
    // A link at the name is replaced by the track; the file it names stays.
    const QString victim = dir.file("victim.txt");
    ASSERT_TRUE(QFile(victim).open(QIODevice::WriteOnly));
    const QString linked = dir.file("linked.wav");
    ASSERT_TRUE(QFile::link(victim, linked));
    ASSERT_EQ(ripAndWait(rec, ev, 0, 1, linked), 0) << rec.RipErrorText().toStdString();
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    // A WAV header of 44 bytes stands in front of the sound data. The file the link named must
    // still be empty, which shows that the rip did not write through the link.
    EXPECT_EQ(QFileInfo(linked).size(), 44 + pcm.size());
    EXPECT_EQ(QFileInfo(victim).size(), 0);

    const qint64 whole = 44 + pcm.size();
    // The free space runs from nothing to half as much again as the finished file. For one second
    // of sound that file is 176400 + 44 = 176444 bytes, so the half share leaves 88222.
    for (const double share : {0.0, 0.5, 1.0, 1.5}) {
        SCOPED_TRACE(share);
        SmallDisk disk;
        const QString wav = disk.file("01 Track.wav");
        QFile older(wav);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write(QByteArray(3000, 'o'));
        // Closed before the free space is set, so that its 3000 bytes are on the disk and not
        // still in a buffer.
        older.close();
        disk.leaveFree(qint64(whole * share));
        int result = -1;
        {
            // The limit covers the rip alone; the inner block lifts it before the file is read
            // back.
            auto limit = disk.limit();
            result = ripAndWait(rec, ev, 0, 1, wav);
        }
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // Either outcome is accepted, whatever the share of free space. What must hold is that the
        // name carries the whole new track or the 3000 old bytes, with nothing in between.
        if (result == 0) {
            EXPECT_EQ(now.mid(44), pcm);
        } else {
            EXPECT_EQ(result, 4);
            EXPECT_TRUE(rec.RipErrorText().endsWith(disk.fullText())) << rec.RipErrorText().toStdString();
            EXPECT_EQ(now, QByteArray(3000, 'o'));
        }
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".filler");
        // With the filler taken out of the list, the track's own name must be all that is left,
        // after a success as after a failure. Hidden files are listed too, so a forgotten
        // temporary file would show.
        EXPECT_EQ(left, QStringList{"01 Track.wav"});
    }
}
