// The burners on image-file drives: audio CDs as BIN/CUE pairs, data CDs as
// ISO images, each checked with outside readers (cd-info, isoinfo, xorriso).
#include "burner/AudioBurner.h"
#include "burner/BurnJob.h"
#include "burner/DataBurner.h"
#include "burner/WavTrack.h"
#include "common/CdWav.h"
#include "common/TestDirs.h"
#include "platform/Wait.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace cdwav;
using WavSpec = cdwav::Spec;

QByteArray wavBytes(const QByteArray &samples, const WavSpec &s = {}) { return cdwav::wav(samples, s); }

// The events of one burn, in order.
struct Events {
    QStringList order;
    QList<QPair<int, int>> progress;
    QString error;
    bool over = false;
    // The handlers hold a pointer to this object and are not tied to its life, so the burner must
    // send no signal once the Events is gone. The tests declare it after the burner and wait for
    // the end of the burn.
    explicit Events(CdBurner *b)
    {
        // A run of progress signals becomes a single "progress" entry, so a test can compare the
        // whole order however many steps the burn reports. The numbers themselves go to the
        // progress list.
        QObject::connect(b, &CdBurner::BurnProgress, [this](int d, int t) {
            if (order.isEmpty() || order.last() != "progress")
                order << "progress";
            progress << qMakePair(d, t);
        });
        QObject::connect(b, &CdBurner::ClosingDisc, [this](const QString &s) { order << "closing:" + s; });
        QObject::connect(b, &CdBurner::BurnDone, [this] { order << "done"; over = true; });
        QObject::connect(b, &CdBurner::BurnError, [this](const QString &e) { order << "error"; error = e; over = true; });
        // BurnStarted is connected for an AudioBurner only, so the order of a data burn holds no
        // "started".
        if (auto *a = qobject_cast<AudioBurner *>(b))
            QObject::connect(a, &AudioBurner::BurnStarted, [this] { order << "started"; });
    }
    // Both BurnDone and BurnError set over, so a failed burn ends the wait at once and the test
    // can show its error; the long limit is there for a burn that reports neither.
    bool wait() { return platform::waitUntil([this] { return over; }, 120000); }
};

class ImageBurn : public ::testing::Test {
protected:
    TestDir dir;
    QString image;
    void SetUp() override
    {
        image = dir.file("disc.iso");
        useDrives("stdio:" + image);
    }
    // The drive list is an environment variable and so belongs to the whole process: SetUp()
    // overwrites it for each test, and a test that moves its image sets it again before it calls
    // init() on a new burner.
    static void useDrives(const QString &list) { qputenv("WAVELORN_BURNER_DRIVES", list.toLocal8Bit()); }
    template <class B> void init(B &b)
    {
        ASSERT_TRUE(b.InitBurner());
        ASSERT_GE(b.Drives().size(), 1);
        b.setPollInterval(10);
    }
    QString wav(const QString &name, const QByteArray &samples, const WavSpec &s = {})
    {
        const QString p = dir.file(name);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this
        // one hands back the path.
        EXPECT_TRUE(writeFile(p, wavBytes(samples, s)));
        return p;
    }
};

// A burner that runs `change` once the burn is planned, just before its sources are
// read: a source changed there is one changed under the running burn, wherever the
// writer's thread has got to by the time this thread runs again.
template <class B> struct ChangingBurner : B {
    std::function<void()> change;

protected:
    void beforeSourcesRead() override
    {
        // With change left empty this is a plain burner, which lets a table of cases mix
        // undisturbed burns with disturbed ones.
        if (change)
            change();
    }
};

} // namespace

// Asks two separate questions of each file: whether readWavLayout() can find the audio, and
// whether isCdAudio() accepts its format. A 48 kHz file answers yes and then no; a damaged file
// fails at the first question with a reason.
TEST(WavLayout, ChunksAreWalkedAndOnlyCdAudioPasses)
{
    TestDir dir;
    const QByteArray samples = pcm(4000, 1);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool readable, cd;
        const char *reason;
    };
    WavSpec list;
    list.listFirst = true;
    WavSpec r48, bits8, mono, cut, ext;
    r48.rate = 48000;
    bits8.bits = 8;
    mono.channels = 1;
    // The header promises 100 bytes more than the file holds.
    cut.claimedData = samples.size() + 100;
    // An extensible header whose sub-format is PCM.
    QByteArray extensible = wavBytes(samples);
    {
        // The format chunk has 40 bytes here: 16 as in a plain header, 2 for the size of the
        // extension, and the 22 bytes of the extension itself. The sub-format at its end starts
        // with the PCM code 1, which is what a reader has to look at, since the format code in
        // front is 0xFFFE.
        const QByteArray fmt = le16(0xFFFE) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16) + le16(22) +
                               le16(16) + le32(3) + le16(1) + QByteArray(14, '\0');
        // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 8 + 40 for the format
        // chunk and 8 + 4000 for the data chunk make 4060 in a file of 4068 bytes.
        extensible = "RIFF" + le32(quint32(4 + 8 + fmt.size() + 8 + samples.size())) + "WAVE" + "fmt " +
                     le32(quint32(fmt.size())) + fmt + "data" + le32(quint32(samples.size())) + samples;
    }
    // The "not a wav" bytes are given with their length, because the literal holds zero bytes that
    // would otherwise end it. "No data chunk" keeps 36 of the 44 header bytes, so the file stops
    // just before the data chunk's name and size.
    const Case cases[] = {
        {"plain", wavBytes(samples), true, true, ""},
        {"list chunk first", wavBytes(samples, list), true, true, ""},
        {"extensible PCM", extensible, true, true, ""},
        {"48 kHz", wavBytes(samples, r48), true, false, ""},
        {"8-bit", wavBytes(samples, bits8), true, false, ""},
        {"mono", wavBytes(samples, mono), true, false, ""},
        {"empty file", QByteArray(), false, false, "Not a WAV file"},
        {"not a wav", QByteArray("ID3\x03\0\0\0\0\0\0", 10) + samples, false, false, "Not a WAV file"},
        {"cut short", wavBytes(samples, cut), false, false, "cut short"},
        {"no data chunk", wavBytes(samples).left(44 - 8), false, false, "no audio data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.file(QString(c.name) + ".wav");
        ASSERT_TRUE(writeFile(p, c.bytes));
        burner::WavLayout w;
        QString why;
        ASSERT_EQ(burner::readWavLayout(p, w, why), c.readable) << why.toStdString();
        if (!c.readable) {
            EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
            // A file that was refused has no layout to check.
            continue;
        }
        EXPECT_EQ(w.dataBytes, samples.size());
        // Compares the bytes found at the offset, not the offset itself: with a LIST chunk in
        // front or the longer format chunk the samples no longer start at byte 44, and a reader
        // that assumed so would fail here.
        EXPECT_EQ(c.bytes.mid(int(w.dataOffset), int(w.dataBytes)), samples);
        EXPECT_EQ(burner::isCdAudio(w), c.cd);
    }
}

TEST(CueSheet, StartsSurviveTheRoundTripAndOddSheetsAreRejected)
{
    // The third start is 13574 sectors: 3 minutes of 60 x 75 sectors and 74 more. It prints as
    // 03:00:74, the highest frame number before the seconds would go up.
    const std::vector<qint64> starts{0, 300, 75 * 60 * 3 + 74};
    const QByteArray sheet = burner::cueSheet("disc.bin", starts);
    EXPECT_TRUE(sheet.contains("TRACK 03 AUDIO\r\n    INDEX 01 03:00:74")) << sheet.toStdString();
    EXPECT_EQ(burner::cueStarts(sheet, "disc.bin"), starts);
    // From here on each sheet breaks one rule, and the answer is an empty list instead of a
    // partial one: the file name must match, the track numbers must follow one another, there may
    // be no second FILE line, and the last track needs its INDEX.
    EXPECT_TRUE(burner::cueStarts(sheet, "other.bin").empty());
    EXPECT_TRUE(burner::cueStarts(QByteArray(sheet).replace("TRACK 02", "TRACK 05"), "disc.bin").empty());
    EXPECT_TRUE(burner::cueStarts(sheet + "FILE \"x.bin\" BINARY\r\n", "disc.bin").empty());
    EXPECT_TRUE(burner::cueStarts(sheet.left(sheet.lastIndexOf("INDEX")), "disc.bin").empty());
}

// Capacities of real discs: 75 sectors a second, 2048 data or 2352 audio bytes each.
TEST(DiscSizes, MinutesGiveTheSectorsAndBytesOfRealDiscs)
{
    struct Disc { int minutes; qint64 sectors, data, audio; };
    for (const Disc &d : {Disc{74, 333000, 681984000, 783216000}, Disc{80, 360000, 737280000, 846720000},
                          Disc{90, 405000, 829440000, 952560000}}) {
        // For 74 minutes: 74 x 60 x 75 = 333000 sectors, which hold 681984000 bytes as data and
        // 783216000 as audio. The figures are written out in the table so that a wrong constant in
        // the burner cannot agree with itself.
        EXPECT_EQ(qint64(d.minutes) * 60 * 75, d.sectors);
        EXPECT_EQ(d.sectors * burner::kDataSector, d.data);
        EXPECT_EQ(d.sectors * burner::kAudioSector, d.audio);
    }
    EXPECT_EQ(CdBurner::kEightyMinutes, 360000);
    // The 650 and 700 MB choices lie below their discs; 800 MB lies above a 90-minute one.
    EXPECT_LT(680525824, 681984000);
    // The three limits are 649, 699 and 799 times 1048576 bytes, one step below the round figure.
    // The last is the odd one out: a selection may pass it and still not fit a 90-minute disc, so
    // the burner has to check against the disc as well.
    EXPECT_LT(732954624, 737280000);
    EXPECT_GT(837812224, 829440000);
}

// Follows one audio burn to its end and then checks the pair in three ways: the bytes of the
// image, the starts read by cueStarts(), and the track list of cd-info. The outside reader is
// there because our own writer and reader could share a mistake.
TEST_F(ImageBurn, AudioTracksBecomeABinCuePairReadBackAndListedByCdInfo)
{
    AudioBurner b;
    init(b);
    WavSpec list;
    list.listFirst = true;
    // Under 4 s, not a whole number of sectors, and with a LIST chunk first.
    const QByteArray p1 = pcm(2 * 176400 + 400, 11), p2 = pcm(5 * 176400 + 1234 * 4, 12), p3 = pcm(4 * 176400, 13);
    b.AddTrack(wav("one.wav", p1));
    b.AddTrack(wav("two.wav", p2, list));
    b.AddTrack(wav("three.wav", p3));
    Events ev(&b);
    // A result of 1 says that the burn has begun, not that it worked; the events tell the outcome.
    // A result of 0 is a refusal with its reason in LastError().
    ASSERT_EQ(b.BurnAudioCD(false, true, true), 1) << b.LastError().toStdString();
    EXPECT_TRUE(b.isBurning());
    EXPECT_EQ(b.BurnAudioCD(false, true, true), 0) << "one burn at a time";
    ASSERT_TRUE(ev.wait());
    ev.order.removeAll("closing:Verifying"); // may pass between two looks
    // Despite its name, BurnStarted is expected after ClosingDisc, just before BurnDone.
    EXPECT_EQ(ev.order, QStringList({"progress", "closing:Closing", "started", "done"}))
        << ev.order.join(' ').toStdString() << " " << ev.error.toStdString();
    EXPECT_FALSE(b.isBurning());

    const QByteArray bin = readFile(dir.file("disc.bin"));
    // The image is the padded tracks one after another, with no header and no gap between them.
    EXPECT_TRUE(bin == onDisc(p1) + onDisc(p2) + onDisc(p3)) << bin.size();
    // The first track has 353200 bytes, a little over 150 sectors, yet it takes 300 because of the
    // four-second minimum. The second has 886936 bytes, a little over 377 sectors, so its last
    // sector is padded. The third fills exactly 300.
    const qint64 s1 = burner::trackSectors(p1.size()), s2 = burner::trackSectors(p2.size());
    EXPECT_EQ(s1, 300); // padded to 4 s
    EXPECT_EQ(burner::cueStarts(readFile(dir.file("disc.cue")), "disc.bin"), (std::vector<qint64>{0, s1, s1 + s2}));
    // Progress counts sectors of 2352 bytes, and the last report has to reach the total.
    EXPECT_EQ(ev.progress.last(), qMakePair(int(bin.size() / 2352), int(bin.size() / 2352)));
    EXPECT_EQ(QFileInfo(image).size(), 0) << "the drive's own file stays as it was";

    // An independent reader sees three audio tracks at the same starts.
    const QString info = QString::fromUtf8(runTool("cd-info", {"--no-header", "--no-device-info", "--no-cddb",
                                                                "--no-analyze", "--cue-file", dir.file("disc.cue")}));
    // Captures the track number and the start sector. Asking for the word "audio" after them
    // leaves out rows that are no audio track, such as the lead-out.
    const QRegularExpression line(QStringLiteral("^\\s*(\\d+): \\d\\d:\\d\\d:\\d\\d\\s+(\\d+) audio"),
                                  QRegularExpression::MultilineOption);
    QList<int> lsns;
    for (auto it = line.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        lsns << m.captured(2).toInt();
    }
    EXPECT_EQ(lsns, QList<int>({0, int(s1), int(s1 + s2)})) << info.toStdString();

    // The image now holds a disc: a second burn is refused, nothing is touched.
    EXPECT_EQ(b.BurnAudioCD(false, true, true), 0);
    // It names the files the burn wrote, not the image name that does not exist.
    EXPECT_EQ(b.LastError(), "The image already holds a disc: " + dir.file("disc.bin") + ", " + dir.file("disc.cue"));
    EXPECT_EQ(readFile(dir.file("disc.bin")).size(), bin.size());
    b.EjectDisc(); // nothing to open on an image
}

// In each case BurnAudioCD() must refuse before anything begins: it returns 0, LastError() holds
// the reason, no event is sent and no disc.bin appears. The cases prepare the burner after init(),
// so the drive has been found by the time something goes wrong.
TEST_F(ImageBurn, AudioRefusalsKeepTheReasonAndWriteNothing)
{
    const QByteArray fourSeconds = pcm(4 * 176400, 3);
    WavSpec r48, bits8, cut;
    r48.rate = 48000;
    bits8.bits = 8;
    cut.claimedData = fourSeconds.size() * 2;
    struct Case {
        const char *name;
        std::function<void(AudioBurner &)> setUp;
        const char *reason;
    };
    const Case cases[] = {
        {"100 tracks", [&](AudioBurner &b) {
             // One tiny file is added again and again, since the number of tracks is what counts:
             // 100 is one more than a disc can have.
             const QString one = wav("tiny.wav", pcm(400, 4));
             for (int i = 0; i < 100; ++i) b.AddTrack(one);
         }, "at most 99 tracks"},
        {"48 kHz", [&](AudioBurner &b) { b.AddTrack(wav("r48.wav", fourSeconds, r48)); }, "not 44100 Hz 16-bit stereo"},
        {"8-bit", [&](AudioBurner &b) { b.AddTrack(wav("b8.wav", fourSeconds, bits8)); }, "not 44100 Hz 16-bit stereo"},
        {"0-byte file", [&](AudioBurner &b) {
             ASSERT_TRUE(writeFile(dir.file("empty.wav"), {}));
             b.AddTrack(dir.file("empty.wav"));
         }, "Not a WAV file"},
        {"cut short", [&](AudioBurner &b) { b.AddTrack(wav("cut.wav", fourSeconds, cut)); }, "cut short"},
        {"file gone", [&](AudioBurner &b) { b.AddTrack(dir.file("gone.wav")); }, "cannot be read"},
        {"no tracks", [&](AudioBurner &) {}, "no tracks"},
        {"disc too small", [&](AudioBurner &b) {
             // Four seconds need 4 x 75 = 300 sectors, so this disc is one sector short. The
             // message rounds its size down to 0:03, which keeps the two times in it from looking
             // equal.
             b.setImageDiscSectors(299);
             b.AddTrack(wav("ok.wav", fourSeconds));
         }, "The disc holds 0:03 of audio; the tracks need 0:04"},
        {"74 minutes and one sector", [&](AudioBurner &b) {
             b.setImageDiscSectors(333000);
             // 333000 sectors are 74 x 60 x 75, and the track needs one more. The file is sparse:
             // it claims some 783 MB of samples but takes up hardly any room in the scratch
             // folder.
             ASSERT_TRUE(sparseFile(dir.file("long.wav"), 44 + 333001LL * 2352, header(333001LL * 2352)));
             b.AddTrack(dir.file("long.wav"));
         }, "The disc holds 74:00"},
        {"image not blank", [&](AudioBurner &b) {
             // Three bytes are enough for the image to count as a written disc.
             ASSERT_TRUE(writeFile(image, "old"));
             b.AddTrack(wav("ok.wav", fourSeconds));
         }, "already holds a disc"},
        {"image folder replaced by a file", [&](AudioBurner &b) {
             b.AddTrack(wav("ok.wav", fourSeconds));
             // init() has already run with the folder in place, so this is noticed only if the
             // burn itself looks at the folder again.
             QDir(dir.file("sub")).removeRecursively();
             ASSERT_TRUE(writeFile(dir.file("sub"), "a file where the folder was"));
         }, "folder is missing"},
        {"no drive", [&](AudioBurner &b) {
             b.setDriveIndex(3);
             b.AddTrack(wav("ok.wav", fourSeconds));
         }, "No burner drive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(dir.file("sub"));
        // The cases read the member image when they run, so they see the path set here and not the
        // one from SetUp().
        image = dir.file("sub/disc.iso");
        useDrives("stdio:" + image);
        AudioBurner b;
        init(b);
        Events ev(&b);
        c.setUp(b);
        EXPECT_EQ(b.BurnAudioCD(false, true, true), 0);
        EXPECT_TRUE(b.LastError().contains(c.reason)) << b.LastError().toStdString();
        EXPECT_FALSE(b.isBurning());
        EXPECT_FALSE(QFileInfo::exists(dir.file("sub/disc.bin")));
        EXPECT_TRUE(ev.order.isEmpty());
        QFile::remove(image);
        // Clears the plain file that one case leaves at this name, so that mkpath() can make the
        // folder again. Where "sub" is still a folder, QFile::remove() leaves it alone.
        QFile::remove(dir.file("sub"));
    }
}

TEST_F(ImageBurn, ExactlyFullDiscIsWritten)
{
    AudioBurner b;
    init(b);
    // Four seconds fill exactly these 300 sectors. Together with the refusal at 299 this fixes the
    // limit to the sector.
    b.setImageDiscSectors(300);
    b.AddTrack(wav("four.wav", pcm(4 * 176400, 5)));
    Events ev(&b);
    ASSERT_EQ(b.BurnAudioCD(false, true, true), 1) << b.LastError().toStdString();
    ASSERT_TRUE(ev.wait());
    EXPECT_EQ(ev.order.last(), "done") << ev.error.toStdString();
    EXPECT_EQ(QFileInfo(dir.file("disc.bin")).size(), 300 * 2352);
}

// The cut track comes after a whole one, so part of the image is written before
// the cut is found.
TEST_F(ImageBurn, ASourceCutShortDuringTheBurnIsAnErrorAndLeavesTheImageBlank)
{
    ChangingBurner<AudioBurner> b;
    init(b);
    const qint64 bytes = 16LL * 1024 * 1024;
    const QByteArray head = header(bytes);
    ASSERT_TRUE(sparseFile(dir.file("long.wav"), 44 + bytes, head));
    ASSERT_TRUE(sparseFile(dir.file("cut.wav"), 44 + bytes / 8, header(bytes / 8)));
    b.AddTrack(dir.file("long.wav"));
    b.AddTrack(dir.file("cut.wav"));
    // The header still claims 2 MiB of samples while the file now holds 4096 bytes of them. The
    // burn was planned with the full length, so the shortage shows only when the writer comes to
    // read this track.
    b.change = [&] { ASSERT_TRUE(QFile::resize(dir.file("cut.wav"), 44 + 4096)); };
    Events ev(&b);
    ASSERT_EQ(b.BurnAudioCD(false, true, true), 1) << b.LastError().toStdString();
    ASSERT_TRUE(ev.wait());
    EXPECT_EQ(ev.order.last(), "error");
    EXPECT_TRUE(ev.error.contains("could not be read to its end")) << ev.error.toStdString();
    EXPECT_EQ(b.LastError(), ev.error);
    EXPECT_FALSE(ev.order.contains("done"));
    // A failed burn must leave the drive usable: the sectors already written for the first track
    // may not appear as a disc at the image's name.
    EXPECT_TRUE(burner::imageIsBlank(image));
}

namespace {

// Lists hidden entries because the part files start with a dot, and system ones so that a link to
// nowhere shows up too. The filler belongs to SmallDisk and not to the burner, so it is left out.
// The list comes sorted by name and can be compared directly.
QStringList entriesOf(const QString &folder)
{
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    out.removeAll(".filler");
    return out;
}

// lstat() looks at the entry itself, so a link at the name is not taken for the file behind it.
// The mask drops the file type and keeps the permission bits; a path that cannot be examined gives
// 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// The pair is written beside its names and takes them only once it is whole and read
// back: a failed burn leaves what stood there as it was, and a link at a name is
// replaced, never followed.
TEST_F(ImageBurn, TheImageTakesItsNamesOnlyWhenWholeAndLinksAreNotFollowed)
{
    const QString bin = dir.file("disc.bin"), cue = dir.file("disc.cue"), victim = dir.file("victim.txt");
    const QByteArray four = pcm(4 * 176400, 21);
    const QString good = wav("good.wav", four);
    struct Case {
        const char *name;
        std::function<void()> before, during;   // the pair as it stands; a change under the running burn
        const char *error;                      // empty: the burn is done
    };
    // The two modes differ from each other and from the common 0644, so rights that were swapped
    // or newly made would be noticed.
    const auto blankPair = [&] {
        ASSERT_TRUE(writeFile(bin, {}) && writeFile(cue, {}));
        ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0640), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(cue).constData(), 0604), 0);
    };
    const Case cases[] = {
        {"a blank pair with its rights", blankPair, {}, ""},
        {"links to nowhere",
         [&] {
             // Neither target exists, so a burner that wrote through a link could create a file
             // there. The check after the burn looks for exactly that.
             ASSERT_TRUE(QFile::link(dir.file("nowhere/a.bin"), bin) && QFile::link(dir.file("nowhere.cue"), cue));
         },
         {}, ""},
        {"a track cut short", blankPair,
         [&] { ASSERT_TRUE(QFile::resize(dir.file("cut.wav"), 44 + 4096)); }, "could not be read to its end"},
        {"a disc turns up at the name", blankPair, [&] { ASSERT_TRUE(writeFile(bin, "older disc")); },
         "already holds a disc"},
        {"a link to a file turns up at the name", blankPair,
         [&] { ASSERT_TRUE(QFile::remove(cue) && QFile::link(victim, cue)); }, "already holds a disc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::remove() deletes a link and not its target, so this also clears the links that
        // the case before has planted.
        for (const QString &p : {bin, cue, dir.file("cut.wav")})
            QFile::remove(p);
        ASSERT_TRUE(writeFile(victim, "not yours"));
        c.before();
        // The second track is whole when the burn starts, in every case; just one case shortens it
        // later, through the burner's change hook.
        ASSERT_TRUE(writeFile(dir.file("cut.wav"), wavBytes(four)));
        // A link is noted as the word "link", because reading it would give the content of its
        // target. The note is used again below to tell the cases apart.
        const QList<QByteArray> pairBefore = {QFileInfo(bin).isSymLink() ? QByteArray("link") : readFile(bin),
                                              QFileInfo(cue).isSymLink() ? QByteArray("link") : readFile(cue)};
        ChangingBurner<AudioBurner> b;
        init(b);
        b.AddTrack(good);
        b.AddTrack(dir.file("cut.wav"));
        b.change = c.during;
        Events ev(&b);
        ASSERT_EQ(b.BurnAudioCD(false, true, true), 1) << b.LastError().toStdString();
        ASSERT_TRUE(ev.wait());
        // The victim must be unchanged whatever the outcome; in the last case a link to it stands
        // at the cue sheet's name while the burn is running.
        EXPECT_EQ(readFile(victim), "not yours");
        EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere/a.bin")) || QFileInfo::exists(dir.file("nowhere.cue")));
        // No part file may stay behind, after a failure as little as after a success.
        EXPECT_EQ(entriesOf(dir.path()).filter(".part-"), QStringList{});
        if (QByteArray(c.error).isEmpty()) {
            EXPECT_EQ(ev.order.last(), "done") << ev.error.toStdString();
            EXPECT_FALSE(QFileInfo(bin).isSymLink() || QFileInfo(cue).isSymLink());
            // Both tracks hold the same four seconds, so the image is that track twice and the
            // second one starts at sector 300.
            EXPECT_EQ(readFile(bin), onDisc(four) + onDisc(four));
            EXPECT_EQ(burner::cueStarts(readFile(cue), "disc.bin"), (std::vector<qint64>{0, 300}));
            // Rights are carried over from a blank file that stood at the name. Where a link stood
            // there are none to keep, so the modes are checked for the blank pair only.
            if (!QFileInfo(bin).isSymLink() && pairBefore[0] != "link") {
                EXPECT_EQ(modeOf(bin), 0640u);
                EXPECT_EQ(modeOf(cue), 0604u);
            }
        } else {
            EXPECT_EQ(ev.order.last(), "error");
            EXPECT_TRUE(ev.error.contains(c.error)) << ev.error.toStdString();
            // Comparing with the state before the burn makes sense for the shortened track alone.
            // In the other failing cases the test itself has changed the pair during the burn.
            if (QByteArray(c.name).contains("cut")) {
                EXPECT_EQ(readFile(bin), pairBefore[0]);
                EXPECT_EQ(readFile(cue), pairBefore[1]);
                EXPECT_EQ(modeOf(bin), 0640u);
            }
            // A disc that appears at the name during the burn is kept, and the finished image
            // gives way to it. So the name has to be looked at again at the end and not just when
            // the burn is planned.
            if (QByteArray(c.name).contains("disc turns up"))
                EXPECT_EQ(readFile(bin), "older disc");
        }
    }
}

// On a nearly full disk the image is whole, or the burn fails with the reason (the
// system's own once the writing has begun) and the blank pair stays as it was.
TEST_F(ImageBurn, OnANearlyFullDiskTheImageIsWholeOrTheBlankPairStays)
{
    SmallDisk disk;
    const QString img = disk.file("disc.iso"), bin = disk.file("disc.bin"), cue = disk.file("disc.cue");
    useDrives("stdio:" + img);
    const QByteArray four = pcm(4 * 176400, 22);
    const QString track = wav("four.wav", four);
    // Four seconds of audio make 705600 bytes. Each case leaves a share of this free, so "half"
    // means 352800 bytes, give or take the rounding in leaveFree().
    const qint64 size = 300 * 2352;
    struct Case { const char *name; double share; };
    const Case cases[] = {{"nothing free", 0}, {"half", 0.5}, {"as much", 1}, {"half as much again", 1.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // leaveFree() can only add to the filler, so the one from the case before has to go first;
        // otherwise the free space could not grow from one case to the next.
        QFile::remove(disk.file(".filler"));
        ASSERT_TRUE(writeFile(bin, {}) && writeFile(cue, {}));
        disk.leaveFree(qint64(c.share * size));
        AudioBurner b;
        init(b);
        b.AddTrack(track);
        Events ev(&b);
        bool done = false;
        {
            // Held for the burn alone. Where no disk could be mounted this is a size limit on
            // every file the process writes, and it must be lifted before the next case prepares
            // its files. On a mounted disk it is null and does nothing.
            auto limit = disk.limit();
            // A refusal at the start and an error later both leave done false and are judged
            // together below.
            if (b.BurnAudioCD(false, true, true) == 1) {
                ASSERT_TRUE(ev.wait());
                done = ev.order.last() == "done";
            }
        }
        if (done) {
            // Success needs at least as much room as the image, and failure is accepted below one
            // and a half times as much. With a share of exactly 1 both outcomes pass, since the
            // cue sheet and the rounding to blocks decide there.
            EXPECT_GE(c.share, 1.0);
            EXPECT_EQ(readFile(bin), onDisc(four));
        } else {
            EXPECT_LT(c.share, 1.5) << b.LastError().toStdString();
            // The first text is a refusal that found too little room beforehand; the second ends
            // with the system's reason for a write that failed.
            EXPECT_TRUE(b.LastError().contains("has no room") || b.LastError().endsWith(": " + disk.fullText()))
                << b.LastError().toStdString();
            EXPECT_EQ(QFileInfo(bin).size(), 0);
            EXPECT_EQ(QFileInfo(cue).size(), 0);
        }
        // Whether the burn worked or not, the two names are all that is left, without a part file
        // beside them.
        EXPECT_EQ(entriesOf(disk.path()), (QStringList{"disc.bin", "disc.cue"}));
        QFile::remove(bin);
        QFile::remove(cue);
    }
}

namespace {

// isoinfo's long listing: name -> size. With Joliet it writes names in
// ISO 8859-1, a character outside it as "_"; Rock Ridge names come as stored (UTF-8).
QMap<QString, qint64> isoListing(const QString &iso, bool joliet)
{
    const QStringList flags = joliet ? QStringList{"-J", "-R", "-j", "iso8859-1"} : QStringList{"-R"};
    const QByteArray raw = runTool("isoinfo", QStringList{"-l"} + flags + QStringList{"-i", iso});
    const QString out = joliet ? QString::fromLatin1(raw) : QString::fromUtf8(raw);
    QMap<QString, qint64> files;
    // Rows that start with "-" are plain files, so folders do not get into the map. The first
    // group is the size and the second the name, without the blanks that may follow it.
    const QRegularExpression line(
        QStringLiteral("^-\\S+\\s+\\d+\\s+\\d+\\s+\\d+\\s+(\\d+) \\w{3} [ \\d]\\d \\d{4} \\[\\s*\\d+ \\d+\\]\\s+(.*?)\\s*$"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        // Two files listed under one name would share an entry here, which is why the test also
        // compares the number of entries.
        files.insert(m.captured(2), m.captured(1).toLongLong());
    }
    return files;
}

// A name as the Joliet listing shows it: a long one cut (the extension kept),
// a character outside ISO 8859-1 as "_".
QString asJolietListed(QString name, const QMap<QString, qint64> &listing)
{
    // The 124 characters of the long test name do not fit, so this looks for a listed name of at
    // least 64 characters with the same extension whose front part begins the full name. If there
    // is none, the name goes on as it is, is not found in the listing, and the test fails.
    if (name.size() > 64) {
        const QString ext = name.mid(name.lastIndexOf('.'));
        for (const QString &k : listing.keys())
            if (k.size() >= 64 && k.endsWith(ext) && name.startsWith(k.left(k.size() - ext.size())))
                return k;
    }
    // In the accented test name "ü" (0xFC) stays as it is, while the dash (0x2013) and the note
    // (0x266B) each become "_".
    for (QChar &c : name)
        if (c.unicode() > 0xff)
            c = QLatin1Char('_');
    return name;
}

} // namespace

TEST_F(ImageBurn, DataFilesLandAtTheRootWithTheirNamesAndContent)
{
    DataBurner b;
    init(b);
    QDir().mkpath(dir.file("a"));
    QDir().mkpath(dir.file("b"));
    const QString longName = QString(120, 'L') + ".mp3";
    const QString accents = QString::fromUtf8("Müller – Ünïcødé ♫.ogg");
    struct Source { QString path, onDisc; QByteArray bytes; };
    // The three songs would collide at the root of the disc. Names are compared without regard to
    // case, so "SONG.WAV" becomes the third and not a first of its own; the number goes before the
    // extension, and the spelling of each name is kept.
    std::vector<Source> sources{
        {dir.file("a/song.wav"), "song.wav", pcm(70000, 21)},
        {dir.file("b/song.wav"), "song (2).wav", pcm(5000, 22)},
        {dir.file("b/SONG.WAV"), "SONG (3).WAV", pcm(3000, 23)},
        {dir.file("a/" + longName), longName, pcm(2048 * 3, 24)},
        {dir.file("a/" + accents), accents, pcm(1, 25)},
        {dir.file("a/empty.mp2"), "empty.mp2", QByteArray()},
    };
    for (const Source &s : sources) {
        ASSERT_TRUE(writeFile(s.path, s.bytes));
        b.AddFile(QString(), s.path);
    }
    ASSERT_EQ(b.files().size(), sources.size());
    // The names on the disc are settled when the files are added, before the burn, and files()
    // keeps the order in which they came.
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(b.files()[i].name, sources[i].onDisc);
    Events ev(&b);
    ASSERT_EQ(b.BurnDataCD(false, true, true), 1) << b.LastError().toStdString();
    ASSERT_TRUE(ev.wait());
    ev.order.removeAll("closing:Verifying");
    EXPECT_EQ(ev.order, QStringList({"progress", "closing:Closing", "done"}))
        << ev.order.join(' ').toStdString() << " " << ev.error.toStdString();

    // Rock Ridge keeps every name whole; Joliet as far as it can.
    for (const bool joliet : {false, true}) {
        SCOPED_TRACE(joliet ? "Joliet" : "Rock Ridge");
        const auto listing = isoListing(image, joliet);
        EXPECT_EQ(listing.size(), int(sources.size())) << QStringList(listing.keys()).join('|').toStdString();
        for (const Source &s : sources) {
            const QString name = joliet ? asJolietListed(s.onDisc, listing) : s.onDisc;
            // The default of -1 tells a missing file from the empty one, whose size in the listing
            // is 0.
            EXPECT_EQ(listing.value(name, -1), s.bytes.size()) << name.toStdString();
        }
    }
    const QString out = dir.file("out");
    int rc = -1;
    // The listings prove names and sizes; this step proves the content. xorriso copies files out
    // of an image only with -osirrox turned on.
    runTool("xorriso", {"-osirrox", "on", "-indev", image, "-extract", "/", out}, &rc);
    ASSERT_EQ(rc, 0);
    for (const Source &s : sources)
        EXPECT_TRUE(readFile(out + "/" + s.onDisc) == s.bytes) << s.onDisc.toStdString();
}

TEST_F(ImageBurn, DataRefusalsComeBeforeAByteIsWritten)
{
    struct Case {
        const char *name;
        std::function<void(DataBurner &)> setUp;
        const char *reason;
    };
    const Case cases[] = {
        // 800 MB passes the window's check (837,812,224) but not a 90-minute disc (829,440,000).
        {"between a 90-minute disc and 800 MB", [&](DataBurner &b) {
             // 405000 sectors of 2048 bytes are 829440000 bytes, which the message gives as 791.0
             // MB. The file of 833000000 bytes lies above that and below the 837812224 of the
             // window.
             b.setImageDiscSectors(405000);
             ASSERT_TRUE(sparseFile(dir.file("big.wav"), 833000000));
             b.AddFile(QString(), dir.file("big.wav"));
         }, "the disc holds 791.0 MB"},
        {"file gone", [&](DataBurner &b) { b.AddFile(QString(), dir.file("gone.mp3")); }, "missing"},
        {"no files", [&](DataBurner &) {}, "no files"},
        {"image not blank", [&](DataBurner &b) {
             ASSERT_TRUE(writeFile(image, "old"));
             ASSERT_TRUE(writeFile(dir.file("x.mp3"), "x"));
             b.AddFile(QString(), dir.file("x.mp3"));
         }, "already holds a disc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataBurner b;
        init(b);
        c.setUp(b);
        // Taken after setUp(), because one case puts an old image there itself, and that image
        // must come through unchanged.
        const QByteArray before = readFile(image);
        EXPECT_EQ(b.BurnDataCD(false, true, true), 0);
        EXPECT_TRUE(b.LastError().contains(c.reason)) << b.LastError().toStdString();
        EXPECT_EQ(readFile(image), before);
        QFile::remove(image);
    }
}

TEST_F(ImageBurn, AFileCutShortDuringADataBurnIsAnError)
{
    ChangingBurner<DataBurner> b;
    init(b);
    ASSERT_TRUE(sparseFile(dir.file("first.mp3"), 16LL * 1024 * 1024));
    ASSERT_TRUE(sparseFile(dir.file("cut.mp3"), 16LL * 1024 * 1024));
    b.AddFile(QString(), dir.file("first.mp3"));
    b.AddFile(QString(), dir.file("cut.mp3"));
    // The size of each file was fixed when the burn was planned. The first one still has its 16
    // MiB to give, so the failure comes in the middle of the writing.
    b.change = [&] { ASSERT_TRUE(QFile::resize(dir.file("cut.mp3"), 4096)); };
    Events ev(&b);
    ASSERT_EQ(b.BurnDataCD(false, true, true), 1) << b.LastError().toStdString();
    ASSERT_TRUE(ev.wait());
    EXPECT_EQ(ev.order.last(), "error") << ev.order.join(' ').toStdString();
    EXPECT_TRUE(ev.error.contains("could not be read while burning")) << ev.error.toStdString();
    // What libburn wrote never took the image's name: the image is still blank.
    EXPECT_TRUE(burner::imageIsBlank(image));
    // SetUp() has only named the image, so nothing but the two sources may be left: no image and
    // no part file.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"cut.mp3", "first.mp3"}));
}

// On a nearly full disk a data image is whole, or the burn fails with the reason and
// the blank image stays as it was.
TEST_F(ImageBurn, OnANearlyFullDiskTheDataImageIsWholeOrTheBlankImageStays)
{
    ASSERT_TRUE(writeFile(dir.file("song.mp3"), pcm(400000, 27)));
    // A first burn with plenty of room measures the image. It is larger than the song's 400000
    // bytes because the file system takes space too, so the shares below are taken from the real
    // size.
    qint64 size = 0;
    {
        DataBurner b;
        init(b);
        b.AddFile(QString(), dir.file("song.mp3"));
        Events ev(&b);
        ASSERT_EQ(b.BurnDataCD(false, true, true), 1);
        ASSERT_TRUE(ev.wait());
        size = QFileInfo(image).size();
        ASSERT_GT(size, 400000);
    }
    SmallDisk disk;
    const QString img = disk.file("disc.iso");
    useDrives("stdio:" + img);
    struct Case { const char *name; double share; };
    const Case cases[] = {{"nothing free", 0}, {"half", 0.5}, {"as much", 1}, {"half as much again", 1.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(disk.file(".filler"));
        QFile::remove(img);
        ASSERT_TRUE(writeFile(img, {}));
        // The blank image is already in place, so the free space is worked out with everything on
        // the disk that belongs there before the burn.
        disk.leaveFree(qint64(c.share * double(size)));
        DataBurner b;
        init(b);
        b.AddFile(QString(), dir.file("song.mp3"));
        Events ev(&b);
        bool done = false;
        {
            // As with the audio image, the limit ends with this block, before the results are read
            // and the next case writes its files.
            auto limit = disk.limit();
            if (b.BurnDataCD(false, true, true) == 1) {
                ASSERT_TRUE(ev.wait());
                done = ev.order.last() == "done";
            }
        }
        if (done) {
            EXPECT_GE(c.share, 1.0);
            // The same size as the image from the first burn shows that nothing is missing at the
            // end.
            EXPECT_EQ(QFileInfo(img).size(), size);
        } else {
            // Refused before a byte is written, or failed with the system's reason.
            EXPECT_LT(c.share, 1.5) << b.LastError().toStdString();
            EXPECT_TRUE(b.LastError().startsWith("The files need") || b.LastError().contains(disk.fullText()))
                << b.LastError().toStdString();
            EXPECT_EQ(QFileInfo(img).size(), 0);
        }
        EXPECT_EQ(entriesOf(disk.path()), QStringList{"disc.iso"});
    }
}

// libburn writes the data image beside its name; a link at the name is replaced and
// what it named stays, and a blank image keeps its rights.
TEST_F(ImageBurn, ADataImageTakesItsNameOnlyWhenWholeAndALinkIsNotFollowed)
{
    ASSERT_TRUE(writeFile(dir.file("song.mp3"), pcm(70000, 26)));
    ASSERT_TRUE(writeFile(dir.file("empty.iso"), {}));
    struct Case { const char *name; std::function<void()> plant; };
    const Case cases[] = {
        {"a blank image with its rights",
         [&] {
             // 0640 is unlike the mode a new file commonly gets, so rights that were not carried
             // over would show.
             ASSERT_TRUE(writeFile(image, {}));
             ASSERT_EQ(::chmod(QFile::encodeName(image).constData(), 0640), 0);
         }},
        {"a link to an empty file", [&] { ASSERT_TRUE(QFile::link(dir.file("empty.iso"), image)); }},
        {"a link to nowhere", [&] { ASSERT_TRUE(QFile::link(dir.file("nowhere/x.iso"), image)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link or image from the case before, without touching what a link points to.
        QFile::remove(image);
        c.plant();
        DataBurner b;
        init(b);
        b.AddFile(QString(), dir.file("song.mp3"));
        Events ev(&b);
        ASSERT_EQ(b.BurnDataCD(false, true, true), 1) << b.LastError().toStdString();
        ASSERT_TRUE(ev.wait());
        EXPECT_EQ(ev.order.last(), "done") << ev.error.toStdString();
        EXPECT_FALSE(QFileInfo(image).isSymLink());
        EXPECT_EQ(isoListing(image, false).value("song.mp3"), 70000);
        // Had the burn written through the link, the bytes would be in this file.
        EXPECT_EQ(QFileInfo(dir.file("empty.iso")).size(), 0);
        EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere")));
        if (QByteArray(c.name).contains("rights"))
            EXPECT_EQ(modeOf(image), 0640u);
        // The part file has been renamed to the image or removed by now.
        EXPECT_EQ(entriesOf(dir.path()).filter(".part-"), QStringList{});
    }
}
