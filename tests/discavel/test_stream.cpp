// The track stream: opening a track by its name, finding it among several drives,
// reading it in blocks of 4 sectors, and the PCM preparation on top of it.
#include "discavel/IDSPCallback.h"
#include "discavel/cdaccess/CDAccessIOCTL.h"
#include "discavel/cdaccess/PCMPreparator.h"
#include "discavel/cdaccess/StreamCDA.h"
#include "common/CdImages.h"
#include "common/TestDirs.h"
#include "DiscavelFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

// The image is built on the first call and then lives until the program ends, so tests may hand
// out &disc() without thinking about lifetime. Track 2, marked true, is the data track: the tests
// that read tracks 1, 3 and 4 skip it, and it must stay at that place for the name cases to hold.
const CdImage &disc()
{
    static const CdImage d(QList<TrackSpec> {{11}, {300, true}, {150}, {77}});
    return d;
}

// Reads a whole open track in pieces of size bytes.
QByteArray readAll(ISoundStream &s, qint32 piece, qint32 *lastStatus = nullptr)
{
    QByteArray all;
    QByteArray buffer(piece, 0);
    // got starts at 0 on each round because it goes into Read as well as out of it: MemorySource
    // below counts what is already there as delivered and adds to it.
    for (;;) {
        qint32 got = 0;
        const qint32 status = s.Read(buffer.data(), piece, got);
        // The bytes are kept before the status is looked at, since a last call may deliver a short
        // piece together with the end or the failure.
        all.append(buffer.constData(), got);
        if (status != Sound_OK) {
            // An ended track and a failed one both stop the loop, so a caller that must tell them
            // apart has to pass lastStatus.
            if (lastStatus)
                *lastStatus = status;
            return all;
        }
    }
}

} // namespace

TEST(Stream, OpensTracksByName)
{
    TestDir dir;
    // StreamCDA takes no arguments, so the fake drives and the drive list have to stand before it
    // is built. Being locals, they are also destroyed in reverse order, the stream first.
    FakeMmc mmc;
    FakeDrive &drive = mmc.add(dir.file("d0"), &disc());
    DriveList list({drive.path});
    StreamCDA stream;
    ASSERT_TRUE(stream.Ready());
    struct Case { const char *name; qint32 status; };
    // The accepted names show that case does not matter and that the first drive answers to the
    // letter D. The refused ones cover a folder before the file name, numbers outside the disc's
    // four tracks, a sign in the number and a different extension.
    const Case cases[] = {
        {"D:\\Track01.cda", Sound_OK},
        {"d:\\track03.CDA", Sound_OK},
        {"C:\\Music\\Track01.cda", Sound_BadName},
        {"D:\\Track02.cda", Sound_BadName}, // a data track shows no track file
        {"D:\\Track00.cda", Sound_BadName},
        {"D:\\Track05.cda", Sound_BadName},
        {"D:\\Track100.cda", Sound_BadName},
        {"D:\\Track-01.cda", Sound_BadName},
        {"E:\\Track01.cda", Sound_BadName}, // no drive E
        {":\\Track01.cda", Sound_BadName},
        {"D:\\Track01.wav", Sound_BadName},
        {"", Sound_BadName},
    };
    // One stream takes all the names in turn with no CloseSource between them, so OpenSource must
    // cope with a track still open and with an earlier refusal.
    for (const Case &c : cases)
        EXPECT_EQ(stream.OpenSource(c.name), c.status) << c.name;
}

TEST(Stream, NoBackEndAnswers4)
{
    DriveList list({});
    StreamCDA stream;
    EXPECT_FALSE(stream.Ready());
    // The same name opens in the test above. Without a back end the answer is Sound_NotFound and
    // not Sound_BadName, which lets a caller tell a missing drive from a wrong name.
    EXPECT_EQ(stream.OpenSource("D:\\Track01.cda"), Sound_NotFound);
    EXPECT_EQ(stream.DeviceCount(), 0);
    EXPECT_FALSE(stream.toc());
}

TEST(Stream, ReadsInBlocksOfFourSectors)
{
    TestDir dir;
    FakeMmc mmc;
    FakeDrive &drive = mmc.add(dir.file("d0"), &disc());
    DriveList list({drive.path});
    StreamCDA stream;
    ASSERT_EQ(stream.OpenSource("D:\\Track01.cda"), Sound_OK);
    // 11 * 40 / 3 is 146.67, so the duration is rounded to the nearest millisecond, not cut.
    EXPECT_EQ(stream.Info().Duration(), 147); // 11 sectors of 40/3 ms
    // Whatever opening the track sent to the drive is dropped here, so the list checked below
    // holds the commands of the reads alone.
    drive.commands.clear();
    qint32 status = 0;
    qint32 got = 0;
    QByteArray first(1000, 0);
    ASSERT_EQ(stream.Read(first.data(), 1000, got), Sound_OK);
    // The position follows what was fetched from the drive, not what was handed out: 4 sectors
    // last 53.3 ms, whereas the 1000 bytes delivered last under 6 ms.
    EXPECT_EQ(stream.Info().position(), 53); // one block of 4 sectors fetched
    // This goes on in the middle of the first block. That block holds 4 * 2352 = 9408 bytes, so
    // 8408 of them must still come out of the stream's buffer before the drive is asked again.
    const QByteArray rest = readAll(stream, 5000, &status);
    EXPECT_EQ(status, Sound_End);
    EXPECT_EQ(first + rest, disc().trackBytes(1));
    const auto reads = drive.commandsOf(0xBE);
    // 11 sectors make blocks of 4, 4 and 3. In the commands, bytes 2 to 5 hold the first sector
    // (0, 4, 8) and bytes 6 to 8 the number of sectors. The last block is shortened so that it
    // does not run into track 2. The count is asserted because the lines below index the list.
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(reads[0], QByteArray::fromHex("BE0000000000000004F80000"));
    EXPECT_EQ(reads[1], QByteArray::fromHex("BE0000000004000004F80000"));
    EXPECT_EQ(reads[2], QByteArray::fromHex("BE0000000008000003F80000"));
    got = 0;
    // Reading past the end stays harmless: it gives the end status again and no bytes.
    EXPECT_EQ(stream.Read(first.data(), 10, got), Sound_End);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(stream.EndOfStream());

    // The next track starts afresh at its own first sector.
    ASSERT_EQ(stream.OpenSource("D:\\Track04.cda"), Sound_OK);
    // 7777 is no multiple of a sector or of a block, so the pieces cross both kinds of boundary.
    // The 77 sectors also leave a last block of a single sector.
    EXPECT_EQ(readAll(stream, 7777), disc().trackBytes(4));
}

TEST(Stream, LongTrackTimes)
{
    TestDir dir;
    FakeMmc mmc;
    // At 75 sectors a second, 18000 sectors last exactly 240 seconds. They hold 42336000 bytes,
    // and that number times 1000 no longer fits 32 bits, so the order of multiplying and dividing
    // matters in the duration. The second track has 3 sectors more so that it ends on a partial
    // block.
    const CdImage big(QList<TrackSpec> {{18000}, {18003}});
    FakeDrive &drive = mmc.add(dir.file("d0"), &big);
    DriveList list({drive.path});
    StreamCDA stream;
    ASSERT_EQ(stream.OpenSource("D:\\Track01.cda"), Sound_OK);
    EXPECT_EQ(stream.Duration(), 240000);
    ASSERT_EQ(stream.OpenSource("D:\\Track02.cda"), Sound_OK);
    // Only the reads of the second track are to be counted, so the commands sent up to here are
    // forgotten.
    drive.commands.clear();
    qint32 status = 0;
    EXPECT_EQ(readAll(stream, 65536, &status).size(), 18003 * 2352);
    EXPECT_EQ(status, Sound_End);
    const auto reads = drive.commandsOf(0xBE);
    // 18003 sectors are 4500 full blocks and one of 3, hence 4501 commands. Byte 8 is the low byte
    // of the sector count, which is 3 in the last one.
    ASSERT_EQ(reads.size(), 4501);
    EXPECT_EQ(quint8(reads.last()[8]), 3);
}

TEST(Stream, AnUnreadableSectorIsNotTheEnd)
{
    TestDir dir;
    FakeMmc mmc;
    FakeDrive &drive = mmc.add(dir.file("d0"), &disc());
    // The bad sector is set before the track is opened and lies inside the second block, sectors 4
    // to 7.
    drive.badSectors = {6};
    DriveList list({drive.path});
    StreamCDA stream;
    ASSERT_EQ(stream.OpenSource("D:\\Track01.cda"), Sound_OK);
    qint32 status = 0;
    // Only the first block arrives. Sectors 4 and 5 are good, but they share a command with sector
    // 6, so nothing of their block is delivered.
    EXPECT_EQ(readAll(stream, 3000, &status).size(), 4 * 2352);
    EXPECT_EQ(status, Sound_Unreadable);
    // The failure is reported as the block that was asked for, start 4 and count 4, not as the
    // single sector 6 in it.
    EXPECT_EQ(stream.Manager().FailedStart(), 4);
    EXPECT_EQ(stream.Manager().FailedCount(), 4);
}

TEST(Stream, FindsTheTrackOnTheFirstDriveHoldingIt)
{
    TestDir dir;
    // This disc has two audio tracks and no third, so Track03 can only come from disc(). Its track
    // 2 is audio where disc() has data, which the last case relies on.
    const CdImage other(QList<TrackSpec> {{500}, {90}});
    struct Case { const char *what; QList<const CdImage *> discs; const char *name; int reader; };
    // A null disc stands for an empty drive, and reader is the index of the drive expected to
    // deliver the samples. In the first case the name says E, the second drive, yet drive 0 reads,
    // because it holds the same disc and comes first.
    const Case cases[] = {
        {"two drives with the same disc: the lower index", {&disc(), &disc()}, "E:\\Track03.cda", 0},
        {"no disc in the first drive", {nullptr, &disc()}, "E:\\Track03.cda", 1},
        {"another disc first", {&other, &disc()}, "E:\\Track03.cda", 1},
        {"the name's drive holds the other disc", {&other, &disc()}, "D:\\Track02.cda", 0},
    };
    for (const Case &c : cases) {
        // Each case gets its own fake, so the drives of the case before do not add to its count.
        FakeMmc mmc;
        QStringList paths;
        for (int i = 0; i < c.discs.size(); ++i)
            paths << mmc.add(dir.file(QString("drive%1").arg(i)), c.discs[i]).path;
        DriveList list(paths);
        StreamCDA stream;
        ASSERT_EQ(stream.DeviceCount(), c.discs.size()) << c.what;
        // Selecting drive 1 beforehand makes the cases read from drive 0 meaningful: the drive
        // that reads and the drive that is selected are separate state, and finding a track must
        // change the first alone.
        ASSERT_TRUE(stream.SelectDevice(1));
        ASSERT_EQ(stream.OpenSource(c.name), Sound_OK) << c.what;
        EXPECT_EQ(stream.Manager().ReadingDevice(), c.reader) << c.what;
        EXPECT_EQ(stream.Manager().SelectedDevice(), 1) << c.what << ": the host's selection stays";
    }
}

TEST(Stream, AnOpenTrackKeepsItsDrive)
{
    TestDir dir;
    FakeMmc mmc;
    const CdImage other(QList<TrackSpec> {{500}, {90}});
    const QString d0 = mmc.add(dir.file("d0"), &disc()).path;
    const QString d1 = mmc.add(dir.file("d1"), &other).path;
    DriveList list({d0, d1});
    StreamCDA stream;
    // Only the first drive has a track 3, so the stream is now bound to drive 0.
    ASSERT_EQ(stream.OpenSource("D:\\Track03.cda"), Sound_OK);
    ASSERT_TRUE(stream.SelectDevice(1)); // the host looks at the other drive meanwhile
    // The table follows the selection: the other disc's two tracks and the lead-out make 3
    // entries. The open track goes on reading from the first drive all the same.
    EXPECT_EQ(stream.toc()->TrackCount(), 3);
    EXPECT_EQ(readAll(stream, 10000), disc().trackBytes(3));
    EXPECT_EQ(stream.Manager().SelectedDevice(), 1);
}

TEST(Stream, EveryTrackEqualsTheImageOnBothBackEnds)
{
    TestDir dir;
    // The same cue path serves both rounds. In the first it is registered as a fake drive, in the
    // second it is just an image file on disk.
    const QString cue = disc().write(dir.path(), "disc");
    for (bool passThrough : {true, false}) {
        // The fake exists only in the pass-through round. Left empty in the other one, it leaves
        // the path to the back end that reads images.
        std::optional<FakeMmc> mmc;
        if (passThrough)
            mmc.emplace().add(cue, &disc());
        DriveList list({cue});
        StreamCDA stream;
        ASSERT_TRUE(stream.Ready());
        // CDAccessIOCTL is the back end of the image round, whatever its name suggests: the cast
        // gives null exactly when the fake drive is in use.
        EXPECT_EQ(dynamic_cast<CDAccessIOCTL *>(stream.Manager().ActiveBackEnd()) == nullptr, passThrough);
        for (int t : {1, 3, 4}) {
            // The number is padded with zeros to two digits, so 3 becomes Track03.
            ASSERT_EQ(stream.OpenSource(QString("D:\\Track%1.cda").arg(t, 2, 10, QChar('0'))), Sound_OK);
            EXPECT_EQ(readAll(stream, 4096), disc().trackBytes(t)) << "track " << t << (passThrough ? " pass-through" : " image");
        }
    }
}

// A cdrdao image holds big-endian samples in a data file named relative to it, or
// names WAV files (one for the disc, one per track) whose samples follow their
// headers; a Nero image keeps its tables at its end: each track reads as the disc's
// own samples.
TEST(Stream, TocAndNeroImagesReadInTheDiscsByteOrder)
{
    TestDir dir, elsewhere;
    const QString cwd = QDir::currentPath();
    // The process now stands in a folder without any of the files, so a data file named inside an
    // image can be found only relative to that image.
    QDir::setCurrent(elsewhere.path());
    const CdDiscImage image = CdDiscImage::audio(3, 1);
    using Data = CdDiscImage::TocData;
    for (const QString &path : {image.writeToc(dir.path(), "disc", "disc.dat"), image.writeToc(dir.path(), "wav", "disc.wav", Data::Wav),
                                image.writeToc(dir.path(), "tracks", "track", Data::WavPerTrack), image.writeNrg(dir.path(), "disc")}) {
        DriveList list({path});
        StreamCDA stream;
        ASSERT_TRUE(stream.Ready());
        for (int t = 1; t <= image.trackCount(); ++t) {
            ASSERT_EQ(stream.OpenSource(QString("D:\\Track%1.cda").arg(t, 2, 10, QChar('0'))), Sound_OK) << path.toStdString();
            // The comparison is made inside EXPECT_TRUE so that a mismatch names the image and the
            // track without printing two whole tracks of bytes.
            EXPECT_TRUE(readAll(stream, 4096) == image.trackBytes(t)) << path.toStdString() << " track " << t;
        }
    }
    QDir::setCurrent(cwd);
}

TEST(Stream, CueDeclaringMoreThanItsBin)
{
    TestDir dir;
    // Track 2 starts past the end of the bin: no usable table, so no track opens.
    const QString cue = CdImage(QList<TrackSpec> {{100}, {100}}).write(dir.path(), "short", 60);
    DriveList list({cue});
    StreamCDA stream;
    // The back end is there although the image is unusable, so the names below are refused with
    // Sound_BadName and not with the Sound_NotFound of an empty drive list.
    ASSERT_TRUE(stream.Ready());
    stream.SelectDevice(0);
    EXPECT_FALSE(stream.toc());
    // Track 1 starts inside the bin but is refused too: one bad entry makes the whole table
    // unusable.
    EXPECT_EQ(stream.OpenSource("D:\\Track01.cda"), Sound_BadName);
    EXPECT_EQ(stream.OpenSource("D:\\Track02.cda"), Sound_BadName);
}

namespace {

// A source of plain PCM bytes in memory, failing at a chosen byte when asked.
class MemorySource final : public ISoundStream, public ISoundInfo {
public:
    MemorySource(QByteArray bytes, WAVEFORMATEX format, bool force16 = false)
        : m_bytes(std::move(bytes)), m_format(format), m_force16(force16) {}
    // A negative value means no failure. Otherwise the bytes before this offset are delivered and
    // then Read reports Sound_Unreadable.
    qint32 failAt = -1;

    ISoundInfo &Info() override { return *this; }
    // This looks at the real size and not at failAt, so a source set to fail early does not claim
    // to have ended; its reader learns of the failure from the status.
    bool EndOfStream() const override { return m_at >= m_bytes.size(); }
    const WAVEFORMATEX &WFXPointer() const override { return m_format; }
    qint32 OpenSource(const QString &) override { return 0; }
    qint32 CloseSource() override { return 0; }
    qint32 Read(void *destination, qint32 wanted, qint32 &delivered) override
    {
        const qint32 end = failAt >= 0 ? failAt : qint32(m_bytes.size());
        // delivered says how much of the destination is already filled; the new bytes go behind
        // it. With failAt 100000, 88200 bytes read before and 88200 wanted, n is 11800. The
        // std::max calls below keep a negative n from being copied or counted.
        const qint32 n = std::min<qint32>(wanted - delivered, end - m_at);
        std::memcpy(static_cast<char *>(destination) + delivered, m_bytes.constData() + m_at, size_t(std::max(n, 0)));
        delivered += std::max(n, 0);
        m_at += std::max(n, 0);
        // A read that ends exactly on the last byte still gives Sound_OK, and the end shows only
        // in the next call, with no bytes.
        if (delivered < wanted)
            return failAt >= 0 ? Sound_Unreadable : Sound_End;
        return Sound_OK;
    }
    bool Force16Bit() const override { return m_force16; }
    qint32 position() const override { return 0; }
    qint32 Duration() const override { return 1; }

private:
    QByteArray m_bytes;
    WAVEFORMATEX m_format;
    bool m_force16;
    qint32 m_at = 0;
};

struct Watcher : IDSPCallback {
    QList<qint32> lengths;
    void Samples(std::span<qint16> samples, qint32 datalength, qint16 channels) override
    {
        lengths.append(datalength);
        EXPECT_EQ(channels, 2);
        // The span may be longer than the pass. Only its first datalength bytes belong to it,
        // which matters for a short last pass.
        EXPECT_GE(qint32(samples.size_bytes()), datalength);
        samples[0] = 0; // the receiver may change the pass in place
    }
};

// Pieces are taken until the preparator itself reports the end, which covers a failed source too.
// got starts at -1 because GetSamples has to set the count, unlike Read, which adds to it.
QByteArray drain(PCMPreparator &pcm, qint32 piece, QList<qint32> *pieces = nullptr)
{
    QByteArray all, buffer(piece, 0);
    while (!pcm.EndOfStream()) {
        qint32 got = -1;
        EXPECT_TRUE(pcm.GetSamples(buffer.data(), piece, got));
        if (pieces)
            pieces->append(got);
        all.append(buffer.constData(), got);
    }
    return all;
}

} // namespace

TEST(Pcm, CdAudioPassesUnchangedInHalfSecondPasses)
{
    const QByteArray audio = disc().sectorsBytes(0, 80); // 188160 bytes
    MemorySource source(audio, CreatePCMWFX(44100, 2, 16), true);
    PCMPreparator pcm;
    qint32 got = 5;
    // Before InitConversion the call is refused and the count is left as the caller had it.
    EXPECT_FALSE(pcm.GetSamples(nullptr, 10, got));
    EXPECT_EQ(got, 5);
    Watcher watcher;
    ASSERT_TRUE(pcm.InitConversion(source, &watcher, false));
    // 44100 samples of 2 channels and 2 bytes are 176400 bytes a second, so a pass of 88200 is
    // half a second.
    EXPECT_EQ(pcm.OutputSize(), 88200);
    EXPECT_EQ(pcm.OutputSamplerate(), 44100);
    EXPECT_EQ(pcm.OutputBitsPerSample(), 16);
    QList<qint32> pieces;
    const QByteArray out = drain(pcm, 8192, &pieces);
    // The last pass is the remainder, 11760 bytes. The watcher is told that length and not the
    // size of the buffer.
    EXPECT_EQ(watcher.lengths, (QList<qint32> {88200, 88200, 188160 - 2 * 88200}));
    EXPECT_EQ(out.size(), audio.size());
    // Every piece is full until the data runs out; the one finding it gone ends the stream.
    for (int i = 0; i + 2 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i], 8192) << i;
    EXPECT_EQ(pcm.SourceStatus(), Sound_End);
    // Only the first sample of each pass was changed by the watcher.
    QByteArray expected = audio;
    // The passes begin at these offsets, and the watcher clears one 16-bit sample, two bytes, at
    // each. Finding the zeros in the output shows that its changes reach the caller.
    for (qint32 at : {0, 88200, 176400})
        expected[at] = expected[at + 1] = 0;
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(pcm.CloseConverter());
    // out is not empty here, so the pointer is a real one and the refusal comes from the closed
    // converter. The temporary array lives until the end of the statement.
    EXPECT_FALSE(pcm.GetSamples(out.isEmpty() ? nullptr : QByteArray(8, 0).data(), 8, got));
}

TEST(Pcm, EightBitSources)
{
    // The bytes run through all 256 values again and again, so every 8-bit sample value is
    // converted.
    QByteArray audio(44100, 0);
    for (int i = 0; i < audio.size(); ++i)
        audio[i] = char(i % 256);
    {
        MemorySource source(audio, CreatePCMWFX(22050, 2, 8));
        PCMPreparator pcm;
        Watcher watcher;
        ASSERT_TRUE(pcm.InitConversion(source, &watcher, false));
        EXPECT_EQ(pcm.OutputBitsPerSample(), 8);
        EXPECT_EQ(drain(pcm, 1000), audio);
        EXPECT_TRUE(watcher.lengths.isEmpty()); // 8-bit passes are not shown
    }
    {
        // The same source is now opened with the last argument true, which asks for 16-bit output
        // and doubles the size.
        MemorySource source(audio, CreatePCMWFX(22050, 2, 8));
        PCMPreparator pcm;
        ASSERT_TRUE(pcm.InitConversion(source, nullptr, true));
        EXPECT_EQ(pcm.OutputBitsPerSample(), 16);
        const QByteArray out = drain(pcm, 4096);
        ASSERT_EQ(out.size(), 2 * audio.size());
        const auto *samples = reinterpret_cast<const qint16 *>(out.constData());
        // 8-bit PCM is unsigned with silence at 128. Byte 0 becomes -32768, 127 becomes -256, 128
        // becomes 0 and 255 becomes 32512; index 300 holds byte 44, which gives -21504.
        for (int i : {0, 1, 127, 128, 255, 300})
            EXPECT_EQ(samples[i], qint16((quint8(audio[i]) - 128) << 8)) << i;
    }
}

TEST(Pcm, RefusesWhatItCannotConvert)
{
    WAVEFORMATEX odd = CreatePCMWFX(44100, 2, 24);
    MemorySource source(QByteArray(600, 0), odd);
    PCMPreparator pcm;
    EXPECT_FALSE(pcm.InitConversion(source, nullptr, false));
    WAVEFORMATEX notPcm = CreatePCMWFX(44100, 2, 16);
    // Only the format tag differs from plain CD audio, so the refusal can rest on nothing else.
    notPcm.wFormatTag = 2;
    MemorySource adpcm(QByteArray(600, 0), notPcm);
    EXPECT_FALSE(pcm.InitConversion(adpcm, nullptr, false));
}

TEST(Pcm, KeepsHowTheSourceEnded)
{
    MemorySource source(disc().sectorsBytes(0, 80), CreatePCMWFX(44100, 2, 16), true);
    source.failAt = 100000;
    PCMPreparator pcm;
    ASSERT_TRUE(pcm.InitConversion(source, nullptr, false));
    // 100000 bytes are one full pass and 11800 bytes of the next. What was read before the failure
    // is still handed out, and only SourceStatus shows that the data is incomplete.
    EXPECT_EQ(drain(pcm, 16384).size(), 100000);
    EXPECT_EQ(pcm.SourceStatus(), Sound_Unreadable);
}
