// The sound recorder's conversion side: the AAC parameter line, decoding to WAV
// (tracker modules included), AAC/M4A/MP4 with tags and cover, stop and refusals.
#include "common/Deadlines.h"
#include "common/AudioFixtures.h"
#include "components/converter/ConvTestUtil.h"
#include "platform/Wait.h"
#include "recorder/AacParameters.h"
#include "recorder/SoundRecorder.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace convtest;

// Checks how a parameter line becomes encoder options, then runs SoundRecorder conversions on
// small generated files and reads the results back. A conversion reports in two stages:
// ConvertFile() returns non-zero when it refuses to start, and a started run ends later with
// ConversionDone. The RecorderTest fixture joins the two into one number, so a test can tell a
// refusal from a failed run. A test sets the target format and its encoder fields on the shared
// recorder first, because the start call reads them from there.
TEST(RecorderAacParameters, LineIsParsedIntoOptionsWithoutAShell)
{
    // Numbers missing from the line are expected as 0 and missing texts as empty, so a row spells
    // out its absent options too.
    struct Case {
        const char *line;
        int q, b, c;
        const char *artist, *title, *album, *cover;
        int track, year;
    };
    const Case cases[] = {
        {R"(-q 100 -b 128 -c 44100)", 100, 128, 44100, "", "", "", "", 0, 0},
        {R"(-q 50 -b 96 -c 22000 --cover-art "C:\Pics\a b.jpg" -w --artist "Say \"Hi\"" --title "--album x; rm -rf ~" --album "" --track "3" --year "1999" --comment "c" --genre "Rock")",
         50, 96, 22000, R"(Say "Hi")", "--album x; rm -rf ~", "", R"(C:\Pics\a b.jpg)", 3, 1999},
        // A value that ends in a backslash has it doubled before the closing quote.
        {R"(-q 100 -b 128 -c 44100 -w --artist "back\slash\\" --title "$(whoami) `id` | & >")", 100, 128, 44100,
         R"(back\slash\)", "$(whoami) `id` | & >", "", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const AacParameters p = parseAacParameters(QString::fromUtf8(c.line));
        EXPECT_EQ(p.quality, c.q);
        EXPECT_EQ(p.bitrateKbps, c.b);
        EXPECT_EQ(p.bandwidth, c.c);
        EXPECT_EQ(p.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(p.title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.album, QString::fromUtf8(c.album));
        EXPECT_EQ(p.coverPath, QString::fromUtf8(c.cover));
        EXPECT_EQ(p.track, c.track);
        EXPECT_EQ(p.year, c.year);
        // The options -w, --comment and --genre have no field compared here, but they must be
        // recognised, or they would be listed as unknown.
        EXPECT_TRUE(p.unknown.isEmpty()) << p.unknown.join(' ').toStdString();
    }
}

namespace {

// Holds one recorder and the codes its runs ended with. The connection in SetUp() fills the list,
// and convert() clears it and waits on it.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        QObject::connect(&rec, &SoundRecorder::ConversionDone, [this](int r) { results << r; });
        src = dir.file("src.wav");
        ASSERT_TRUE(writeSineWav(src, 44100, 2, 1.0));
    }

    // Returns one number for both stages: 1000 plus the code if the start was refused, -2 if no
    // done event came in time, otherwise the code of the event. A refusal with code 3 would give
    // 1003, so it can't be mistaken for a run that ended with 3.
    int convert(int rate, int ch, int bits, const QString &dst, const QString &source, int timeoutMs = 30000)
    {
        // A code left from an earlier run would end the wait at once and be returned as this run's
        // result.
        results.clear();
        const int started = rec.ConvertFile(rate, ch, bits, dst, source);
        if (started != 0) return 1000 + started;
        if (!platform::waitUntil([this] { return !results.isEmpty(); }, timeoutMs, 10)) return -2;
        return results.first();
    }

    // Selects external encoder 1; index 0 is refused, as RefusesWhatItCannotStart checks. The
    // settings stay on the recorder until they are changed, so a later convert() uses them again.
    void aacSetup(bool raw, const QString &params)
    {
        rec.setTargetFormat(SoundRecorder::TargetExternal);
        rec.setExternalEncoderRawAAC(raw);
        rec.setExternalEncoder(1);
        rec.setExternalEncoderParameters(params);
    }

    // Declared before the recorder, so it is destroyed after it and the folder is still there
    // while the recorder shuts down.
    TestDir dir;
    SoundRecorder rec;
    QString src;
    QList<int> results;
};

} // namespace

TEST_F(RecorderTest, StartUpFace)
{
    QSignalSpy cddb(&rec, &SoundRecorder::CDDBConnectDone);
    EXPECT_EQ(rec.InitRecorder(nullptr, 0, -1), 0);
    rec.CDDBConnect(); // no CD-database server set: the attempt fails at once
    // QSignalSpy::wait() counts just the signals that arrive while it waits. The failure therefore
    // has to come through the event loop, not from inside CDDBConnect().
    ASSERT_TRUE(cddb.wait(30000));
    EXPECT_EQ(cddb.first().first().toInt(), 0);
    EXPECT_FALSE(rec.isCDDBReady());
    // The number of drives depends on the machine, so zero is accepted as well.
    EXPECT_GE(rec.CDDriveCount(), 0);
}

// Both sources go to one output name, so the second run has to replace the file of the first. The
// FLAC is mono at 22050 Hz, which makes the run change both rate and channel count.
TEST_F(RecorderTest, DecodesAnySourceToCdWav)
{
    const QString flac = dir.file("mono.flac");
    runTool("sox", {"-n", "-r", "22050", "-c", "1", flac, "synth", "1", "sine", "440"});
    const QString mod = dir.file("tiny.mod");
    QFile f(mod);
    f.open(QIODevice::WriteOnly);
    f.write(trackerModule());
    f.close();

    rec.setTargetFormat(SoundRecorder::TargetWav);
    for (const QString &source : {flac, mod}) {
        SCOPED_TRACE(source.toStdString());
        const QString out = dir.file("Temp.wav");
        ASSERT_EQ(convert(44100, 2, 16, out, source), 0) << rec.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["codec_name"], "pcm_s16le");
        EXPECT_EQ(p["sample_rate"], "44100");
        EXPECT_EQ(p["channels"], "2");
        const std::vector<int16_t> back = decode(out, 44100, 2);
        // The samples are interleaved stereo, so 44100 of them are 22050 frames: more than half a
        // second of sound must come back.
        EXPECT_GT(back.size(), 44100u);
        EXPECT_TRUE(std::any_of(back.begin(), back.end(), [](int16_t v) { return std::abs(v) > 1000; }));
        // The FLAC was generated with a 440 Hz tone; the module promises no such pitch, so for it
        // the check above that the sound isn't near silence has to do.
        if (source == flac) EXPECT_GT(toneShare(back, 44100, 2, 440.0), 0.6);
    }
}

TEST_F(RecorderTest, EncodesAacM4aAndMp4WithTagsAndCover)
{
    const QString cover = dir.file("cover.jpg");
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(cover));
    // The artist holds non-ASCII letters and escaped quotes. They are compared unescaped after the
    // file is probed, which covers the way from the parameter line into the tags.
    const QString tags = QString(R"( --cover-art "%1" -w --artist "Ünïcode \"Artist\"" --title "A Title" --album "Album")"
                                 R"( --track "5" --year "2001" --comment "note" --genre "Jazz")").arg(cover);
    struct Case { const char *ext; bool raw; const char *format; bool tagged; };
    // The mp4 row sets the raw flag and still expects an MP4 container with tags, so the flag
    // alone must not decide the format. The plain aac row gets no tags.
    const Case cases[] = {{"aac", true, "aac", false}, {"m4a", false, "mov,mp4,m4a,3gp,3g2,mj2", true},
                          {"mp4", true, "mov,mp4,m4a,3gp,3g2,mj2", true}};
    QList<QPair<QString, QStringList>> cli;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        aacSetup(c.raw, "-q 100 -b 128 -c 44100" + (c.tagged ? tags : QString()));
        const QString out = dir.file(QString("Song.%1").arg(c.ext));
        ASSERT_EQ(convert(44100, 2, 16, out, src), 0) << rec.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["format_name"], c.format);
        EXPECT_EQ(p["codec_name"], "aac");
        EXPECT_EQ(p["sample_rate"], "44100");
        EXPECT_EQ(p["channels"], "2");
        const std::vector<int16_t> back = decode(out, 44100, 2);
        // An AAC frame holds 1024 samples per channel, so the allowance of 2048 is two codec
        // frames of delay or padding.
        EXPECT_NEAR(long(back.size() / 2), 44100, 2048);
        EXPECT_GT(toneShare(back, 44100, 2, 440.0), 0.6);
        if (c.tagged) {
            EXPECT_EQ(p["TAG:artist"], "Ünïcode \"Artist\"");
            EXPECT_EQ(p["TAG:title"], "A Title");
            EXPECT_EQ(p["TAG:album"], "Album");
            EXPECT_EQ(p["TAG:genre"], "Jazz");
            EXPECT_EQ(p["TAG:date"], "2001");
            EXPECT_EQ(p["TAG:track"], "5");
            EXPECT_EQ(p["attached_pic"], "1");
        }
        cli << qMakePair(out, QStringList());
    }
    EXPECT_EQ(cliAudioStreams(cli), QStringList({"aac 44100 2", "aac 44100 2", "aac 44100 2"}));
}

TEST_F(RecorderTest, StopEndsALongRunAndTheNextRunWorks)
{
    const QString longSrc = dir.file("long.wav");
    // Two minutes of sound keep the encoder at work long enough for the second start and the stop
    // to arrive in the middle of the run.
    ASSERT_TRUE(writeSineWav(longSrc, 44100, 2, 120.0));
    aacSetup(false, "-q 100 -b 128 -c 44100");
    results.clear();
    ASSERT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("long.m4a"), longSrc), 0);
    // The refusal must leave the first run going, since it is that run which is stopped below.
    EXPECT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("other.m4a"), src), conv::Busy);
    // Stopped once the run is under way: its new file holds some of the sound.
    ASSERT_TRUE(platform::waitUntil([this] { return !results.isEmpty() || partWritten(dir.file("long.m4a")); }, kHangMs, 5));
    rec.StopConversion();
    // Aborted, not done: the two minutes were not encoded to the end.
    ASSERT_TRUE(platform::waitUntil([this] { return !results.isEmpty(); }, 30000, 5));
    EXPECT_EQ(results.first(), conv::Aborted);
    EXPECT_FALSE(QFile::exists(dir.file("long.m4a")));
    rec.StopConversion();  // harmless after the end
    // Shows that an aborted run doesn't leave the recorder busy; otherwise the start would be
    // refused and this would be 1000 or more.
    EXPECT_EQ(convert(44100, 2, 16, dir.file("after.m4a"), src), 0);
}

TEST_F(RecorderTest, RefusesWhatItCannotStart)
{
    rec.setTargetFormat(SoundRecorder::TargetExternal);
    rec.setExternalEncoder(0);
    EXPECT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("x.aac"), src), conv::EncoderRefused);
    rec.setTargetFormat(SoundRecorder::TargetWav);
    // A missing source is reported by the start call itself, with no run behind it.
    EXPECT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("x.wav"), dir.file("missing.mp3")), conv::SourceUnreadable);
    // A run that starts but fails still ends with its done event.
    QFile junk(dir.file("junk.mp3"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray("plain words, not sound\n").repeated(40));
    junk.close();
    // The bare code, without the 1000 that convert() adds to a refusal, shows that the run did
    // start and that the error came with its done event.
    EXPECT_EQ(convert(44100, 2, 16, dir.file("y.wav"), junk.fileName()), conv::UnsupportedSource);
}

TEST_F(RecorderTest, EncodesMp3AndWmaInEachModeAndKeepsTheSourceFormatWhenAsked)
{
    // Noise, so that the VBR levels give rates of their own.
    const QString noise = dir.file("noise.wav");
    {
        ASSERT_TRUE(writeSineWav(noise, 44100, 2, 2.0, 440.0, 0.5, 0.3));
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        uint32_t x = 12345;
        // Starts after the 44 bytes of the WAV header, so the file stays readable while its
        // samples are scrambled. The fixed seed gives the same noise in each run, and the top byte
        // of x is used because the low bits of such a generator repeat quickly.
        for (qsizetype i = 44; i < b.size(); ++i) {
            x = x * 1103515245u + 12345u;
            b[i] = char(b[i] ^ char(x >> 24));
        }
        // readAll() left the position at the end; without the seek the noise would be appended
        // instead of replacing the samples.
        f.seek(0);
        f.write(b);
    }
    const QString mono = dir.file("mono22.wav");
    ASSERT_TRUE(writeSineWav(mono, 22050, 1, 1.0));

    // The target and mode decide which recorder field takes the setting: 128000 is a bit rate for
    // MP3 mode 1, while 3 is a preset for mode 0. With keep set, rate and channels are not passed
    // on but are what the output must have.
    struct Case {
        const char *name;
        int target, mode, setting;   // setting: preset, bit/s or quality
        bool keep;
        int rate, channels;          // asked (ConvertFile) or expected (keep)
        const char *codec;
        int minKbps, maxKbps;
    };
    // A maximum of 0 switches the bit rate check off, as in the WAV rows. Constant-rate MP3 must
    // hit its rate exactly; the other MP3 modes and WMA get a band.
    const Case cases[] = {
        {"mp3 cbr 128", 2, 1, 128000, false, 44100, 2, "mp3", 128, 128},
        {"mp3 cbr 64 mono 22050", 2, 1, 64000, false, 22050, 1, "mp3", 64, 64},
        {"mp3 extreme", 2, 0, 3, false, 44100, 2, "mp3", 320, 320},
        {"mp3 medium", 2, 0, 0, true, 44100, 2, "mp3", 100, 260},
        {"mp3 high", 2, 0, 2, true, 44100, 2, "mp3", 150, 320},
        {"mp3 abr 160", 2, 2, 160000, true, 44100, 2, "mp3", 130, 200},
        {"mp3 keeps mono 22050", 2, 1, 64000, true, 22050, 1, "mp3", 64, 64},
        {"wma cbr 96", 3, 1, 96000, false, 44100, 2, "wmav2", 90, 100},
        {"wma quality 90", 3, 0, 90, true, 44100, 2, "wmav2", 150, 170},
        {"wma keeps mono 22050", 3, 1, 32000, true, 22050, 1, "wmav2", 28, 36},
        {"wav 8000 mono", 1, 0, 0, false, 8000, 1, "pcm_s16le", 0, 0},
        {"wav keeps mono 22050", 1, 0, 0, true, 22050, 1, "pcm_s16le", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.setTargetFormat(c.target);
        if (c.target == 2) {
            rec.MP3EncodeMode = c.mode;
            (c.mode == 0 ? rec.MP3EncodePreset : c.mode == 1 ? rec.MP3EncodeCBRBitrate : rec.MP3EncodeVBRBitrate) =
                c.setting;
        } else if (c.target == 3) {
            rec.WMAEncodeMode = c.mode;
            (c.mode == 0 ? rec.WMAEncodeQuality : rec.WMAEncodeBitrate) = c.setting;
        }
        // The word "keeps" in a row's name picks the mono source, so renaming a row can change
        // what it tests. "mp3 cbr 64 mono 22050" lacks the word and so converts the stereo noise
        // down.
        const QString source = QString(c.name).contains("keeps") ? mono : noise;
        const QString out = dir.file(QString(c.name).replace(' ', '_') + (c.target == 2 ? ".mp3" : c.target == 3 ? ".wma" : ".wav"));
        results.clear();
        const int started = c.keep ? rec.ConvertFileKeepFormat(-1, out, source) : rec.ConvertFile(c.rate, c.channels, 16, out, source);
        ASSERT_EQ(started, 0) << rec.lastErrorText().toStdString();
        ASSERT_TRUE(platform::waitUntil([this] { return !results.isEmpty(); }, 30000, 10));
        ASSERT_EQ(results.first(), 0) << rec.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["codec_name"], c.codec);
        EXPECT_EQ(p["sample_rate"], QString::number(c.rate));
        EXPECT_EQ(p["channels"], QString::number(c.channels));
        if (c.maxKbps) {
            const int kbps = int(std::lround(p["bit_rate"].toDouble() / 1000));
            EXPECT_GE(kbps, c.minKbps);
            EXPECT_LE(kbps, c.maxKbps);
        }
        const double seconds = source == mono ? 1.0 : 2.0;
        const std::vector<int16_t> back = decode(out, c.rate, c.channels);
        EXPECT_NEAR(double(back.size()) / c.channels / c.rate, seconds, 0.06);
    }
}

// The values are refused by the start call, not by a run that fails later. The mode goes back to 0
// before preset 4 is tried, so that the preset is the one thing wrong.
TEST_F(RecorderTest, RefusesModesItDoesNotKnow)
{
    rec.setTargetFormat(SoundRecorder::TargetMp3);
    rec.MP3EncodeMode = 5;
    EXPECT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("a.mp3"), src), conv::EncoderRefused);
    rec.MP3EncodeMode = 0;
    rec.MP3EncodePreset = 4;
    EXPECT_EQ(rec.ConvertFileKeepFormat(-1, dir.file("a.mp3"), src), conv::EncoderRefused);
    rec.setTargetFormat(SoundRecorder::TargetWma);
    rec.WMAEncodeMode = 2;
    EXPECT_EQ(rec.ConvertFile(44100, 2, 16, dir.file("a.wma"), src), conv::EncoderRefused);
    EXPECT_FALSE(rec.isConverting());
}

TEST(RecorderFormats, InputFormatsAndTheWmaRatesOfEach)
{
    SoundRecorder rec;
    const int n = rec.EncoderInputFormatCount(0);
    ASSERT_EQ(n, 44);
    EXPECT_EQ(rec.EncoderInputFormatName(0, 0), "8000 Hz, Mono, 8 bits");
    EXPECT_EQ(rec.EncoderInputFormatName(0, n - 1), "96000 Hz, Stereo, 16 bits");
    EXPECT_EQ(rec.EncoderInputFormatName(0, n), "");
    // Rates above 48000 Hz come after every other one.
    bool high = false;
    // Once a rate above 48000 has been met, a lower one later in the list fails the check, so the
    // high rates must form the tail.
    for (int i = 0; i < n; ++i) {
        const auto f = rec.EncoderInputFormat(0, i);
        EXPECT_EQ(rec.EncoderInputFormatName(0, i), QString("%1 Hz, %2, %3 bits").arg(f.rate).arg(f.channels == 2 ? "Stereo" : "Mono").arg(f.bits));
        if (f.rate > 48000) {
            high = true;
        } else {
            EXPECT_FALSE(high) << i;
        }
    }
    // Finds a format by its values, so the checks below don't depend on its place in the list; -1
    // means not found.
    auto index = [&](int rate, int ch, int bits) {
        for (int i = 0; i < n; ++i) {
            const auto f = rec.EncoderInputFormat(0, i);
            if (f.rate == rate && f.channels == ch && f.bits == bits) return i;
        }
        return -1;
    };
    const int cd = index(44100, 2, 16);
    QList<int> rates;
    for (int i = 0; i < rec.WMABitrateCount(0, cd); ++i) rates << rec.WMABitrate(0, cd, i);
    EXPECT_EQ(rates, QList<int>({32000, 40000, 48000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 256000, 320000}));
    EXPECT_EQ(rec.WMABitrateCount(0, index(8000, 2, 16)), 0);
    EXPECT_EQ(rec.WMAQualityCount(0, index(22050, 2, 16)), 0);
    ASSERT_EQ(rec.WMAQualityCount(0, cd), 6);
    EXPECT_EQ(rec.WMAQuality(0, cd, 4), 90);
    // There are six qualities, so index 6 is one past the end and must give 0 rather than a real
    // level.
    EXPECT_EQ(rec.WMAQuality(0, cd, 6), 0);
    // This is the figure the "wma quality 90" row above leans on, with its band of 150 to 170
    // kbit/s.
    EXPECT_EQ(SoundRecorder::wmaQualityKbps(90), 160);
}
