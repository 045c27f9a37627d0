// The converter object and its server, end to end: every output choice checked by
// an independent reader, the failure codes, abort, and a server that dies or hangs.
#include "components/converter/ConvTestUtil.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

using namespace convtest;

namespace {

const QString kServer = WL_BIN_DIR "/wavelorn-converter";
// The same server built with the hold of its worker (ServerHold.h), for the tests of it.
const QString kHeldServer = WL_HELD_SERVER;

// An MP3 file whose ID3v2 tag carries a picture of `bytes` bytes ahead of the audio of
// mp3 (written in pieces: the picture is never held whole).
bool withHugeCover(const QString &mp3, const QString &out, qint64 bytes)
{
    QFile audio(mp3), f(out);
    if (!audio.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray head = QByteArray("\0image/jpeg\0", 12) + char(3) + '\0';
    const qint64 frame = head.size() + bytes;
    const qint64 tag = 10 + frame;
    QByteArray header("ID3\x03\0\0", 6);
    for (int shift = 21; shift >= 0; shift -= 7) header += char((tag >> shift) & 0x7f);
    header += "APIC";
    for (int shift = 24; shift >= 0; shift -= 8) header += char((frame >> shift) & 0xff);
    header += QByteArray(2, '\0');
    bool ok = f.write(header + head) == header.size() + head.size();
    const QByteArray piece = QByteArray("\xff\xd8\xff\xe0") + QByteArray(1 << 20, '\0');
    for (qint64 left = bytes; ok && left > 0; left -= piece.size())
        ok = f.write(piece.constData(), std::min<qint64>(left, piece.size())) == std::min<qint64>(left, piece.size());
    return ok && f.write(audio.readAll()) > 0;
}

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        conv.setServerPath(kServer);
        conv.SetBlockInterval(20);
        QObject::connect(&conv, &AudioConverter::ConvertBlock, [this](int p) { percents << p; });
        QObject::connect(&conv, &AudioConverter::Error, [this](int c) { error = c; });
        src = dir.file("src.wav");
        ASSERT_TRUE(writeSineWav(src, 44100, 2, 1.0));
    }

    // Runs one step to its end; returns 0 on success or the Error code.
    int run(const std::function<void()> &start, int timeoutMs = 60000)
    {
        percents.clear();
        error = -1;
        start();
        const bool ended = platform::waitUntil(
            [this] { return error >= 0 || (!percents.isEmpty() && percents.last() == 100); }, timeoutMs, 10);
        if (!ended) return -2;
        return error >= 0 ? error : 0;
    }

    TestDir dir;
    AudioConverter conv;
    QString src;
    QList<int> percents;
    int error = -1;
};

struct FormatCase {
    const char *name;
    std::function<void(AudioConverter &, const QString &, const QString &)> encode;
    const char *ext;
    QStringList probeArgs;  // input options for a headerless output
    const char *codec;      // "" = not probed (ffprobe has no reader)
    int rate, channels;
    bool lossless;
    int slack = 2100;       // samples of length allowed to differ (one codec frame)
    double minShare = 0.6;  // share of the decoded energy that must lie at the tone
};

using A = AudioConverter;

std::vector<FormatCase> formatCases()
{
    return {
        {"wav", [](A &c, auto s, auto d) { c.SetPCMFormat(44100, 2, 16); c.EncodeACM(s, d); }, "wav", {},
         "pcm_s16le", 44100, 2, true},
        {"pcm-raw", [](A &c, auto s, auto d) { c.SetRAWFormat(1, 44100, 2, 16); c.EncodeRAW(s, d); }, "raw",
         {"-f", "s16le", "-sample_rate", "44100", "-ch_layout", "stereo"}, "pcm_s16le", 44100, 2, true},
        {"aifc-none", [](A &c, auto s, auto d) { c.SetAIFCFormat(1, 44100, 2, 16); c.EncodeAIFC(s, d); }, "aif", {},
         "pcm_s16be", 44100, 2, true},
        {"decode-to-pcm", [](A &c, auto s, auto d) { c.SetPCMFormat(22050, 1, 8); c.DecodeToPCM(s, d); }, "wav", {},
         "pcm_u8", 22050, 1, false},
        {"mp3", [](A &c, auto s, auto d) { c.EncodeMP3(s, d); }, "mp3", {}, "mp3", 44100, 2, false},
        {"mp2", [](A &c, auto s, auto d) { c.SetMP2Format(44100, 192, 2); c.EncodeMP2(s, d); }, "mp2", {}, "mp2",
         44100, 2, false},
        {"ogg", [](A &c, auto s, auto d) { c.SetOggFormat(44100, 2, 128, 0, 0, -1); c.EncodeOgg(s, d); }, "ogg", {},
         "vorbis", 44100, 2, false},
        {"wma", [](A &c, auto s, auto d) { c.SetWMAFormat(44100, 128, 2); c.EncodeWMA(s, d); }, "wma", {}, "wmav2",
         44100, 2, false, 4200},
        {"gsm", [](A &c, auto s, auto d) { c.SetGSMFormat(44100); c.EncodeGSM(s, d); }, "wav", {}, "gsm_ms", 8000,
         1, false},
        {"adpcm", [](A &c, auto s, auto d) { c.SetADPCMFormat(22050, 1); c.EncodeADPCM(s, d); }, "wav", {},
         "adpcm_ima_wav", 22050, 1, false},
        {"ulaw", [](A &c, auto s, auto d) { c.SetULAWFormat(8000, 1); c.EncodeULAW(s, d); }, "wav", {}, "pcm_mulaw",
         8000, 1, false},
        {"alaw", [](A &c, auto s, auto d) { c.SetALAWFormat(16000, 2); c.EncodeALAW(s, d); }, "wav", {}, "pcm_alaw",
         16000, 2, false},
        {"g721", [](A &c, auto s, auto d) { c.SetG721Format(44100); c.EncodeG721(s, d); }, "g721",
         {"-f", "g726le", "-code_size", "4", "-sample_rate", "8000"}, "adpcm_g726le", 8000, 1, false},
        {"g723-3bit", [](A &c, auto s, auto d) { c.SetG723Format(44100, 3); c.EncodeG723(s, d); }, "g723",
         {"-f", "g726le", "-code_size", "3", "-sample_rate", "8000"}, "adpcm_g726le", 8000, 1, false},
        {"g723-5bit", [](A &c, auto s, auto d) { c.SetG723Format(44100, 5); c.EncodeG723(s, d); }, "g723",
         {"-f", "g726le", "-code_size", "5", "-sample_rate", "8000"}, "adpcm_g726le", 8000, 1, false},
        {"g726-2bit", [](A &c, auto s, auto d) { c.SetG726Format(44100, 2); c.EncodeG726(s, d); }, "g726",
         {"-f", "g726le", "-code_size", "2", "-sample_rate", "8000"}, "adpcm_g726le", 8000, 1, false},
        {"aifc-alaw", [](A &c, auto s, auto d) { c.SetAIFCFormat(2, 22050, 2, 16); c.EncodeAIFC(s, d); }, "aif", {},
         "pcm_alaw", 22050, 2, false},
        {"aifc-ulaw", [](A &c, auto s, auto d) { c.SetAIFCFormat(3, 22050, 1, 16); c.EncodeAIFC(s, d); }, "aif", {},
         "pcm_mulaw", 22050, 1, false},
        {"aifc-gsm", [](A &c, auto s, auto d) { c.SetAIFCFormat(4, 44100, 2, 16); c.EncodeAIFC(s, d); }, "aif", {},
         "gsm", 8000, 1, false},
        {"aifc-ima4", [](A &c, auto s, auto d) { c.SetAIFCFormat(5, 44100, 2, 16); c.EncodeAIFC(s, d); }, "aif", {},
         "adpcm_ima_qt", 44100, 2, false},
                // OKI ADPCM adapts its step slowly: a loud tone comes back with slope distortion.
        {"vox", [](A &c, auto s, auto d) { c.SetVOXFormat(8000); c.EncodeVOX(s, d); }, "vox", {}, "", 8000, 1,
         false, 2100, 0.2},
        // TrueSpeech models speech, not tones: only the stream and its length are checked here.
        {"dsp", [](A &c, auto s, auto d) { c.EncodeDSP(s, d); }, "wav", {}, "truespeech", 8000, 1, false, 2100, 0},
    };
}

std::vector<int16_t> readSource(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll().mid(44);
    std::vector<int16_t> s(size_t(b.size()) / 2);
    memcpy(s.data(), b.constData(), s.size() * 2);
    return s;
}

} // namespace

TEST_F(ConverterTest, EveryChoiceWritesWhatItsSettingsAskFor)
{
    const std::vector<int16_t> original = readSource(src);
    QList<QPair<QString, QStringList>> cliInputs;
    QStringList cliExpected;
    for (const FormatCase &fc : formatCases()) {
        SCOPED_TRACE(fc.name);
        const QString out = dir.file(QString("out-%1.%2").arg(fc.name, fc.ext));
        ASSERT_EQ(run([&] { fc.encode(conv, src, out); }), 0) << conv.lastErrorText().toStdString();
        ASSERT_EQ(percents.last(), 100);
        ASSERT_TRUE(QFileInfo(out).size() > 0);

        if (*fc.codec) {
            const auto p = probe(out, fc.probeArgs);
            EXPECT_EQ(p["codec_name"], fc.codec);
            EXPECT_EQ(p["sample_rate"].toInt(), fc.rate);
            EXPECT_EQ(p["channels"].toInt(), fc.channels);
            cliInputs << qMakePair(out, fc.probeArgs);
            cliExpected << QString("%1 %2 %3").arg(fc.codec).arg(fc.rate).arg(fc.channels);
        }
        std::vector<int16_t> back;
        if (QString(fc.name) == "vox") {
            const QByteArray raw = runTool("sox", {"-t", "vox", "-r", "8000", "-c", "1", out, "-t", "s16", "-"});
            back.resize(size_t(raw.size()) / 2);
            memcpy(back.data(), raw.constData(), back.size() * 2);
        } else {
            back = decode(out, fc.rate, fc.channels, fc.probeArgs);
        }
        if (fc.lossless) {
            EXPECT_TRUE(back == original) << "decoded " << back.size() << " samples, wrote " << original.size();
            continue;
        }
        const long frames = long(back.size()) / fc.channels;
        EXPECT_NEAR(frames, fc.rate, fc.slack);
        EXPECT_GE(toneShare(back, fc.rate, fc.channels, 440.0), fc.minShare);
    }
    // The ffmpeg command agrees on every output's codec, rate and channels.
    EXPECT_EQ(cliAudioStreams(cliInputs), cliExpected);
}

TEST_F(ConverterTest, WavTakesTheWaveFormatOfTheSampleFile)
{
    // Sample files: a RIFF header whose fmt chunk names the wave format (the data is not read).
    struct Case { int tag, bits; const char *codec; int rate, channels; };
    const std::vector<Case> cases = {
        {1, 8, "pcm_u8", 22050, 1},          {1, 24, "pcm_s24le", 48000, 2},
        {3, 32, "pcm_f32le", 44100, 2},      {7, 8, "pcm_mulaw", 8000, 1},
        {6, 8, "pcm_alaw", 8000, 2},         {0x11, 4, "adpcm_ima_wav", 22050, 2},
        {2, 4, "adpcm_ms", 11025, 1},        {0x31, 0, "gsm_ms", 8000, 1},
    };
    auto sampleFile = [](const QString &path, int tag, int ch, int rate, int bits) {
        QByteArray b("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20);
        auto u16 = [&b](int v) { b.append(char(v)); b.append(char(v >> 8)); };
        auto u32 = [&](int v) { u16(v & 0xFFFF); u16(v >> 16); };
        u16(tag), u16(ch), u32(rate), u32(rate * ch * qMax(bits, 8) / 8), u16(ch * qMax(bits, 8) / 8), u16(bits);
        b.append("data\0\0\0\0", 8);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        const QString sample = dir.file(QString("sample%1.wav").arg(i));
        const QString out = dir.file(QString("acm%1.wav").arg(i++));
        sampleFile(sample, c.tag, c.channels, c.rate, c.bits);
        conv.SetACMSampleFile(sample);
        ASSERT_EQ(run([&] { conv.EncodeACM(src, out); }), 0) << conv.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["codec_name"], c.codec);
        EXPECT_EQ(p["sample_rate"].toInt(), c.rate);
        EXPECT_EQ(p["channels"].toInt(), c.channels);
    }

    // The sample is read where the conversion runs, not on the caller's thread: reads
    // held here, as a share that does not answer holds them, stop nothing.
    platform::stallReads(true);
    conv.SetACMSampleFile(dir.file("sample0.wav"));
    const int held = run([&] { conv.EncodeACM(src, dir.file("held.wav")); });
    platform::stallReads(false);
    ASSERT_EQ(held, 0) << conv.lastErrorText().toStdString();
    EXPECT_EQ(probe(dir.file("held.wav"))["codec_name"], "pcm_u8");

    // No usable sample (junk, a named pipe nobody writes): PCM 16-bit at the PCM
    // format; the audio-CD sample: CD audio.
    QFile junk(dir.file("junk.wav"));
    junk.open(QIODevice::WriteOnly);
    junk.write("not a wave file at all");
    junk.close();
    const QString pipe = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    conv.SetPCMFormat(22050, 1, 16);
    const struct { QString sample; int rate, channels; } fallbacks[] = {
        {junk.fileName(), 22050, 1},
        {pipe, 22050, 1},
        {dir.file("missing/44000Hz 16Bit Stereo 172Kbs.WAV"), 44100, 2},
    };
    for (const auto &f : fallbacks) {
        conv.SetACMSampleFile(f.sample);
        const QString out = dir.file("fallback.wav");
        ASSERT_EQ(run([&] { conv.EncodeACM(src, out); }), 0);
        const auto p = probe(out);
        EXPECT_EQ(p["codec_name"], "pcm_s16le");
        EXPECT_EQ(p["sample_rate"].toInt(), f.rate);
        EXPECT_EQ(p["channels"].toInt(), f.channels);
    }
}

// The format text of the WAV line comes from a read aside: until it is in, the text
// is the PCM format, and a sample whose reads do not answer never holds the caller.
TEST_F(ConverterTest, WavFormatTextIsReadAside)
{
    const QString good = dir.file("good.wav");
    {
        QByteArray b("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x07\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\0\0\0\0", 44);
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    const QString pipe = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    conv.SetPCMFormat(22050, 1, 16);
    const QString pcm = "PCM, 22050 Hz, 16 bit, mono";
    int reads = 0;
    QObject::connect(&conv, &AudioConverter::ACMFormatRead, [&reads] { ++reads; });

    platform::stallReads(true);
    conv.SetACMSampleFile(good);
    EXPECT_EQ(conv.ACMFormatText(), pcm);
    ASSERT_TRUE(platform::waitUntil([] { return platform::stalledReads() > 0; }, 20000, 5));
    platform::stallReads(false);
    ASSERT_TRUE(platform::waitUntil([&reads] { return reads == 1; }, 20000, 5));
    EXPECT_EQ(conv.ACMFormatText(), "CCITT u-Law, 8000 Hz, 8 bit, mono");

    // A later sample replaces the earlier result; what cannot be used reads as PCM,
    // at the PCM format in force when the text is asked for.
    const struct { QString sample, text; } cases[] = {
        {pipe, pcm},
        {dir.file("missing.wav"), pcm},
        {dir.file("x/44000Hz 16Bit Stereo 172Kbs.WAV"), "PCM, 44100 Hz, 16 bit, stereo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample.toStdString());
        reads = 0;
        conv.SetACMSampleFile(c.sample);
        ASSERT_TRUE(platform::waitUntil([&reads] { return reads == 1; }, 20000, 5));
        EXPECT_EQ(conv.ACMFormatText(), c.text);
    }
    conv.SetACMSampleFile(pipe);
    ASSERT_TRUE(platform::waitUntil([&reads] { return reads == 2; }, 20000, 5));
    conv.SetPCMFormat(48000, 2, 16);
    EXPECT_EQ(conv.ACMFormatText(), "PCM, 48000 Hz, 16 bit, stereo");
}

TEST_F(ConverterTest, Mp3SettingsReachLame)
{
    struct Case {
        const char *name;
        std::function<void(MP3EncoderSettings &)> set;
        int rate, channels, kbps;  // kbps 0: not checked
        const char *header;        // in the first frame: "Xing" (VBR), "Info" (CBR), "" none, null unchecked
        bool crc;
    };
    const std::vector<Case> cases = {
        {"cbr192", [](auto &s) { s.EncoderBitrate = 192; }, 44100, 2, 192, "Info", false},
        {"mono22k", [](auto &s) { s.EncoderChannels = 1; s.EncoderSampleRate = 22050; s.EncoderBitrate = 64; },
         22050, 1, 64, "Info", false},
        {"vbr", [](auto &s) { s.VBRMethod = 2; s.EncoderVBRQuality = 2; s.EncoderBitrate = 32; }, 44100, 2, 0,
         "Xing", false},
        {"abr", [](auto &s) { s.VBRMethod = 4; s.ABRBitrate = 160; s.EncoderBitrate = 32; }, 44100, 2, 0, "Xing",
         false},
        {"crc-no-header", [](auto &s) { s.ErrorProtection = true; s.WriteVBRHeader = false; }, 44100, 2, 128, "",
         true},
        {"preset-phone", [](auto &s) { s.SetPreset(1); }, 11025, 1, 16, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *conv.MP3Settings() = MP3EncoderSettings{};
        c.set(*conv.MP3Settings());
        const QString out = dir.file(QString("%1.mp3").arg(c.name));
        ASSERT_EQ(run([&] { conv.EncodeMP3(src, out); }), 0) << conv.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["sample_rate"].toInt(), c.rate);
        EXPECT_EQ(p["channels"].toInt(), c.channels);
        if (c.kbps) EXPECT_EQ(p["bit_rate"].toInt(), c.kbps * 1000);
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        const QByteArray head = f.read(256);
        ASSERT_EQ(quint8(head[0]), 0xFF);  // no tag: the first frame starts the file
        EXPECT_EQ((quint8(head[1]) & 1) == 0, c.crc);
        if (!c.header) continue;
        if (*c.header) EXPECT_TRUE(head.contains(c.header));
        else EXPECT_FALSE(head.contains("Xing") || head.contains("Info"));
    }
}

TEST_F(ConverterTest, ConverterTagsAreWrittenIntoTaggedOutputs)
{
    ConverterTagSet &t = conv.ConverterTags();
    t.ConverterTitle = "Ünïcødé \"quoted\" title";
    t.ConverterArtist = "Artist ☺";
    t.ConverterAlbum = "Album";
    t.ConverterYear = 1999;
    t.ConverterTrackNumber = 7;
    t.ConverterGenreIndex = 17;
    const char *exts[] = {"mp3", "ogg", "wma", "wav", "mp2"};
    for (const char *ext : exts) {
        SCOPED_TRACE(ext);
        const QString out = dir.file(QString("tagged.%1").arg(ext));
        ASSERT_EQ(run([&] {
            const QString e = ext;
            if (e == "mp3") conv.EncodeMP3(src, out);
            else if (e == "ogg") conv.EncodeOgg(src, out);
            else if (e == "wma") conv.EncodeWMA(src, out);
            else if (e == "mp2") conv.EncodeMP2(src, out);
            else conv.EncodeACM(src, out);
        }), 0);
        auto p = probe(out);
        auto tag = [&p](const char *k) {
            for (auto it = p.begin(); it != p.end(); ++it)
                if (it.key().compare(QString("TAG:") + k, Qt::CaseInsensitive) == 0) return it.value();
            return QString();
        };
        EXPECT_EQ(tag("title"), t.ConverterTitle);
        EXPECT_EQ(tag("artist"), t.ConverterArtist);
        EXPECT_EQ(tag("album"), "Album");
        EXPECT_EQ(tag("genre"), "Rock");
    }
}

// MP2 settings that layer II has no stream for become the nearest it has, and the
// format text says which: the file is written, never refused.
TEST_F(ConverterTest, Mp2SettlesOnThePairLayerTwoCarries)
{
    struct Case {
        int rate, kbps, channels;   // asked for
        int wroteRate, wroteKbps;   // what the text says and ffprobe reads
    };
    const Case cases[] = {
        {44100, 320, 1, 44100, 192},   // mono stops at 192
        {8000, 64, 2, 16000, 64},      // no 8000 Hz layer II: the nearest rate it has
        {11025, 320, 1, 16000, 160},
        {48000, 32, 2, 48000, 64},     // stereo starts at 64
        {22050, 192, 2, 22050, 160},   // MPEG-2 stops at 160
        {22050, 64, 1, 22050, 64},     // pairs that exist stay
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 Hz %2 kbit/s %3 ch").arg(c.rate).arg(c.kbps).arg(c.channels).toStdString());
        conv.SetMP2Format(c.rate, c.kbps, c.channels);
        EXPECT_TRUE(conv.MP2FormatText().startsWith(QString("MPEG Layer-2, %1 kbit/s, %2 Hz").arg(c.wroteKbps).arg(c.wroteRate)))
            << conv.MP2FormatText().toStdString();
        const QString out = dir.file(QString("%1-%2-%3.mp2").arg(c.rate).arg(c.kbps).arg(c.channels));
        ASSERT_EQ(run([&] { conv.EncodeMP2(src, out); }), 0) << conv.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["codec_name"], "mp2");
        EXPECT_EQ(p["sample_rate"].toInt(), c.wroteRate);
        EXPECT_EQ(p["channels"].toInt(), c.channels);
        EXPECT_EQ(p["bit_rate"].toInt(), c.wroteKbps * 1000);
    }
    EXPECT_TRUE(AudioConverter::mp2Carries(8000, 160, 2));
    EXPECT_FALSE(AudioConverter::mp2Carries(24000, 192, 2));
    EXPECT_FALSE(AudioConverter::mp2Carries(32000, 256, 1));
}

TEST_F(ConverterTest, ImpossibleSettingsRaiseFormatUnavailable)
{
    conv.SetAIFCFormat(6, 44100, 2, 16);
    EXPECT_EQ(run([&] { conv.EncodeAIFC(src, dir.file("ms.aif")); }), conv::FormatUnavailable);
    EXPECT_FALSE(QFile::exists(dir.file("ms.aif")));
}

TEST_F(ConverterTest, EveryWmaProfileEncodes)
{
    const QString shortSrc = dir.file("short.wav");
    ASSERT_TRUE(writeSineWav(shortSrc, 44100, 2, 0.3));
    EXPECT_FALSE(conv.WMAFormatText().isEmpty());
    for (int i = 0; i < AudioConverter::wmaProfileCount(); ++i) {
        SCOPED_TRACE(i);
        conv.SetWMAProfile(i);
        const auto prof = AudioConverter::wmaProfile(i);
        const QString out = dir.file(QString("p%1.wma").arg(i));
        ASSERT_EQ(run([&] { conv.EncodeWMA(shortSrc, out); }), 0) << conv.lastErrorText().toStdString();
        const auto p = probe(out);
        EXPECT_EQ(p["sample_rate"].toInt(), prof.rate);
        EXPECT_EQ(p["channels"].toInt(), prof.channels);
    }
}

TEST_F(ConverterTest, OggBitRatesAndQuality)
{
    const QString out = dir.file("q.ogg");
    conv.SetOggFormat(44100, 2, 128, 0, 0, 500);
    ASSERT_EQ(run([&] { conv.EncodeOgg(src, out); }), 0);
    EXPECT_EQ(probe(out)["codec_name"], "vorbis");
    conv.SetOggFormat(44100, 2, 192, 0, 0, -1);
    ASSERT_EQ(run([&] { conv.EncodeOgg(src, out); }), 0);
    EXPECT_EQ(probe(out)["bit_rate"].toInt(), 192000);  // the stream's nominal rate
    conv.SetOggFormat(44100, 1, 128, 320, 112, -1);     // min above max: taken in order
    ASSERT_EQ(run([&] { conv.EncodeOgg(src, out); }), 0);
    EXPECT_EQ(probe(out)["channels"].toInt(), 1);
}

TEST_F(ConverterTest, StartAndEndPercentConvertThatPart)
{
    const QString two = dir.file("two.wav");
    ASSERT_TRUE(writeSineWav(two, 44100, 2, 2.0, 440.0, 0.5, 0.5));
    const std::vector<int16_t> all = readSource(two);
    conv.SetPCMFormat(44100, 2, 16);
    conv.setStartPercent(25);
    conv.setEndPercent(75);
    const QString out = dir.file("part.wav");
    ASSERT_EQ(run([&] { conv.DecodeToPCM(two, out); }), 0);
    const std::vector<int16_t> part = decode(out, 44100, 2);
    const std::vector<int16_t> expect(all.begin() + 22050 * 2, all.begin() + 66150 * 2);
    EXPECT_TRUE(part == expect) << part.size() << " samples";

    conv.setStartPercent(60);
    conv.setEndPercent(40);
    EXPECT_EQ(run([&] { conv.DecodeToPCM(two, dir.file("none.wav")); }), conv::BadRange);
}

// A part of an MP3 or WMA file written by another encoder is a share of what it
// decodes to, not of its container's length, which counts whole frames: the
// decoder's delay and the encoder's padding among them. So is a part of an Opus
// stream that starts late on its time line, whose container gives where it ends.
TEST_F(ConverterTest, APartIsAShareOfTheDecodedLength)
{
    const QString wav = dir.file("five.wav");
    ASSERT_TRUE(writeSineWav(wav, 44100, 2, 5.0));
    const struct {
        const char *ext, *codec;
        int slack;   // samples: a WMA file is sought to a frame's start; an Opus part ends some hundred early
        QStringList more;
    } cases[] = {{"mp3", "libmp3lame", 0, {}}, {"wma", "wmav2", 64, {}},
                 {"opus", "libopus", 1024, {"-output_ts_offset", "1.365"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        const QString src = dir.file(QStringLiteral("five.") + c.ext);
        int code = -1;
        runTool("ffmpeg", QStringList{"-v", "error", "-i", wav, "-c:a", c.codec} + c.more + QStringList{src}, &code);
        ASSERT_EQ(code, 0);
        const qint64 heard = qint64(decode(src, 44100, 2).size() / 2);
        conv.SetPCMFormat(44100, 2, 16);
        conv.setStartPercent(10);
        conv.setEndPercent(90);
        const QString out = dir.file(QStringLiteral("part-%1.wav").arg(c.ext));
        ASSERT_EQ(run([&] { conv.DecodeToPCM(src, out); }), 0);
        const qint64 got = runTool("soxi", {"-s", out}).trimmed().toLongLong();
        EXPECT_LE(std::abs(got - std::llround(heard * 0.8)), c.slack) << got << " of " << heard;
    }
}

TEST_F(ConverterTest, BadSourcesAndDestinationsRaiseTheirCodes)
{
    auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile f(dir.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QFile whole(src);
    whole.open(QIODevice::ReadOnly);
    const QByteArray wav = whole.readAll();

    // A WMA whose header carries a content-encryption object.
    const QString wma = dir.file("clear.wma");
    ASSERT_EQ(run([&] { conv.EncodeWMA(src, wma); }), 0);
    QFile wf(wma);
    wf.open(QIODevice::ReadOnly);
    QByteArray asf = wf.readAll();
    QByteArray drm = QByteArray::fromHex("FBB3112223BDD211B4B700A0C955FC6E");
    QByteArray body = QByteArray::fromHex("00000000") + QByteArray::fromHex("04000000") + QByteArray("DRM\0", 4)
                      + QByteArray::fromHex("00000000") + QByteArray::fromHex("00000000");
    const quint64 objSize = quint64(24 + body.size());
    for (int i = 0; i < 8; ++i) drm.append(char(objSize >> (8 * i)));
    drm += body;
    quint64 hsize = 0;
    for (int i = 0; i < 8; ++i) hsize |= quint64(quint8(asf[16 + i])) << (8 * i);
    hsize += objSize;
    for (int i = 0; i < 8; ++i) asf[16 + i] = char(hsize >> (8 * i));
    asf[24] = char(quint8(asf[24]) + 1);
    asf.insert(30, drm);

    // A header claiming 1 Hz: 4,000 frames would become more than an hour at 44.1 kHz.
    QByteArray oneHz = wav.left(44 + 16000);
    for (int i = 0; i < 4; ++i) oneHz[24 + i] = char(i == 0 ? 1 : 0);
    for (int i = 0; i < 4; ++i) oneHz[28 + i] = char(i == 0 ? 4 : 0);
    for (int i = 0; i < 4; ++i) oneHz[40 + i] = char((16000 >> (8 * i)) & 0xFF);

    const QString pipe = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Case { const char *name; QString source; QString dest; int code; const char *says = ""; };
    const std::vector<Case> cases = {
        {"missing", dir.file("nothing-here.wav"), dir.file("o1.wav"), conv::SourceUnreadable},
        {"zero length", write("empty.wav", {}), dir.file("o2.wav"), conv::SourceUnreadable, "the source is empty"},
        {"folder", dir.path(), dir.file("o3.wav"), conv::SourceUnreadable, "the source is a folder"},
        {"named pipe", pipe, dir.file("o9.wav"), conv::SourceUnreadable, "the source is not a file"},
        {"not audio", write("text.wav", QByteArray("hello, this is plain text and nothing else\n").repeated(50)),
         dir.file("o4.wav"), conv::UnsupportedSource},
        {"truncated", write("cut.wav", wav.left(wav.size() / 3)), dir.file("o5.wav"), conv::SourceDamaged},
        {"no such folder", src, dir.file("nope/o6.wav"), conv::OutputNotWritable},
        {"onto itself", src, src, conv::OutputNotWritable},
        {"protected wma", write("drm.wma", asf), dir.file("o7.wav"), conv::ProtectedWma},
        {"1 Hz header", write("onehz.wav", oneHz), dir.file("o8.mp3"), conv::UnsupportedSource},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run([&] { c.dest.endsWith(".mp3") ? conv.EncodeMP3(c.source, c.dest) : conv.DecodeToPCM(c.source, c.dest); }), c.code);
        EXPECT_TRUE(conv.lastErrorText().contains(c.says)) << conv.lastErrorText().toStdString();
        if (c.dest != src) EXPECT_FALSE(QFile::exists(c.dest));
    }
    // The source written onto itself is untouched.
    QFile again(src);
    again.open(QIODevice::ReadOnly);
    EXPECT_EQ(again.readAll(), wav);
}

TEST_F(ConverterTest, AFailedConversionLeavesAnOlderDestinationAlone)
{
    QFile cut(dir.file("cut.wav"));
    QFile whole(src);
    whole.open(QIODevice::ReadOnly);
    cut.open(QIODevice::WriteOnly);
    cut.write(whole.readAll().left(20000));
    cut.close();
    const QString dst = dir.file("keep.mp3");
    QFile old(dst);
    old.open(QIODevice::WriteOnly);
    old.write("precious");
    old.close();
    EXPECT_EQ(run([&] { conv.EncodeMP3(cut.fileName(), dst); }), conv::SourceDamaged);
    old.open(QIODevice::ReadOnly);
    EXPECT_EQ(old.readAll(), "precious");
}

TEST_F(ConverterTest, ABareDestinationGoesBesideTheSource)
{
    ASSERT_EQ(run([&] { conv.DecodeToPCM(src, "Song_MP3_BACK.wav"); }), 0);
    EXPECT_TRUE(QFile::exists(dir.file("Song_MP3_BACK.wav")));
}

TEST_F(ConverterTest, ProgressRisesTo100)
{
    const QString longer = dir.file("six.wav");
    ASSERT_TRUE(writeSineWav(longer, 44100, 2, 6.0));
    ASSERT_EQ(run([&] { conv.EncodeOgg(longer, dir.file("six.ogg")); }), 0);
    ASSERT_GE(percents.size(), 2);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.last(), 100);
    EXPECT_EQ(percents.count(100), 1);
}

class LongSourceTest : public ConverterTest {
protected:
    void SetUp() override
    {
        ConverterTest::SetUp();
        longSrc = dir.file("long.wav");
        ASSERT_TRUE(writeSineWav(longSrc, 44100, 2, 90.0));
    }
    // Starts a long Ogg encode and waits for its first real progress.
    void startLong()
    {
        percents.clear();
        error = -1;
        conv.EncodeOgg(longSrc, dir.file("long.ogg"));
        ASSERT_TRUE(platform::waitUntil([this] { return !percents.isEmpty() && percents.last() > 0; }, 20000, 5));
        ASSERT_EQ(error, -1);
    }
    QString longSrc;
};

TEST_F(LongSourceTest, AbortStopsALongFileQuicklyAndTheNextFileConverts)
{
    startLong();
    conv.AbortConversion();
    ASSERT_TRUE(platform::waitUntil([this] { return error >= 0; }, 30000, 5));
    EXPECT_EQ(error, conv::Aborted);
    EXPECT_FALSE(percents.contains(100)) << "the abort waited for the end of the file";
    EXPECT_FALSE(QFile::exists(dir.file("long.ogg")));
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("next.mp3")); }), 0);
}

TEST_F(LongSourceTest, ADeadServerRaisesErrorAndAFreshOneServesTheNextStep)
{
    startLong();
    const qint64 pid = conv.serverProcessId();
    ASSERT_GT(pid, 0);
    auto parts = [this] { return QDir(dir.path()).entryList({".long.ogg.part-*"}, QDir::Files | QDir::Hidden); };
    ASSERT_EQ(parts().size(), 1);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(platform::waitUntil([this] { return error >= 0; }, 30000, 5));
    EXPECT_EQ(error, conv::ServerFailed);
    EXPECT_TRUE(parts().isEmpty()) << "the dead server's part file stayed";
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("after.mp3")); }), 0);
    EXPECT_NE(conv.serverProcessId(), pid);
}

TEST_F(ConverterTest, AHungOrMissingServerRaisesErrorAndIsReplaced)
{
    const QString fake = dir.file("hang.sh");
    QFile f(fake);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nexec sleep 30\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    conv.setServerPath(fake);
    conv.setServerTimeout(800);
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("x.mp3")); }, 10000), conv::ServerFailed);

    conv.setServerPath(dir.file("no-such-server"));
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("y.mp3")); }, 10000), conv::ServerFailed);

    // The real server, with the usual patience: a loaded machine may keep it
    // silent for longer than the hang above was given.
    conv.setServerPath(kServer);
    conv.setServerTimeout(15000);
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("z.mp3")); }), 0) << conv.lastErrorText().toStdString();
}

// A server whose work outlasts the silence limit is given up only when it makes no
// headway, that is when its worker covers no new ground: one that reads a source
// carrying a 150 MB picture once, slowly (the tests' build holding it, as the probe of
// such a source holds it on a slow share), and one that decodes and writes a long
// source at 0 % (the same build saying no percentage) are heard working and convert;
// one whose worker reads the same bytes again and again saying 0 % (a decoder caught
// in a loop over them), computes without reading or writing, or waits on a read that
// never answers is given up at the limit with its message, and a fresh one serves the
// next step. The test ends each hold once the server has been heard working for
// twice the limit.
TEST_F(ConverterTest, AServerIsGivenUpOnlyWhenItStopsWorking)
{
    const QString released = dir.file("released"), pipe = dir.file("share"), covered = dir.file("covered.mp3");
    const QString longer = dir.file("long.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(run([&] { conv.EncodeMP3(src, dir.file("plain.mp3")); }), 0) << conv.lastErrorText().toStdString();
    ASSERT_TRUE(withHugeCover(dir.file("plain.mp3"), covered, qint64(150) << 20));
    ASSERT_TRUE(writeSineWav(longer, 44100, 2, 10.0));
    conv.setServerPath(kHeldServer);
    // Past the second or so a loaded machine spends in FFmpeg's look into the picture
    // (its decoder's scan of the 150 MB), which covers no new ground.
    conv.setServerTimeout(4000);
    conv.setBatchMode(false);   // each step's server starts with the hold it is given
    int beats = 0;
    QObject::connect(&conv, &AudioConverter::Working, [&] {
        if (++beats == 5)
            QFile(released).open(QIODevice::WriteOnly);
    });
    struct Case { const char *what; QString source, hold; int result; };
    const Case cases[] = {
        {"reading its source once, slowly", covered, "read:" + released, 0},
        {"decoding and writing at 0 %", longer, "pace:" + released, 0},
        {"reading the same bytes again and again", src, "reread:" + released, conv::ServerFailed},
        {"computing without reading or writing", covered, "spin:" + released, conv::ServerFailed},
        {"blocked on a read", covered, "block:" + pipe, conv::ServerFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        beats = 0;
        QFile::remove(released);
        QFile::remove(dir.file("held.mp3"));
        qputenv("WAVELORN_CONVERTER_HOLD", c.hold.toLocal8Bit());
        const int result = run([&] { conv.EncodeMP3(c.source, dir.file("held.mp3")); });
        qunsetenv("WAVELORN_CONVERTER_HOLD");
        EXPECT_EQ(result, c.result) << conv.lastErrorText().toStdString();
        if (c.result == 0) {
            EXPECT_GE(beats, 5);
            EXPECT_GT(QFileInfo(dir.file("held.mp3")).size(), 0);
        } else {
            // Two looks at most may see the first reading of what it then reads again.
            EXPECT_LE(beats, 2) << "a worker that covers no new ground was said to work";
            EXPECT_TRUE(conv.lastErrorText().contains("stopped answering")) << conv.lastErrorText().toStdString();
            EXPECT_FALSE(QFileInfo::exists(dir.file("held.mp3")));
        }
    }
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("after.mp3")); }), 0) << conv.lastErrorText().toStdString();
}

// A word the server says of one run as it ends (its work, its percentage) may come in
// after the next run has begun: it is none of that run's. Here a stand-in server says
// "working" of its first run only once the second has begun, and then nothing of the
// second: no word of work is raised, and the second run is given up at the limit.
TEST_F(ConverterTest, AWordOfOneRunNeverCountsForTheNext)
{
    const QString fake = dir.file("late.py");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/usr/bin/python3\n"
                                "import json, sys\n"
                                "def say(o):\n"
                                "    print(json.dumps(o), flush=True)\n"
                                "say({'event': 'ready', 'protocol': 1})\n"
                                "runs = []\n"
                                "for line in sys.stdin:\n"
                                "    cmd = json.loads(line)\n"
                                "    if cmd.get('cmd') != 'convert':\n"
                                "        continue\n"
                                "    runs.append(cmd.get('id'))\n"
                                "    if len(runs) == 1:\n"
                                "        say({'event': 'done', 'job': runs[0]})\n"
                                "    else:\n"
                                "        for n in range(3):\n"
                                "            say({'event': 'working', 'job': runs[0]})\n"
                                "            say({'event': 'progress', 'job': runs[0], 'percent': 50 + n})\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    conv.setServerPath(fake);
    conv.setServerTimeout(1500);
    conv.SetConverterOption(1);   // the stand-in writes nothing: no new file to put in place
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("first.mp3")); }), 0) << conv.lastErrorText().toStdString();
    int beats = 0;
    QObject::connect(&conv, &AudioConverter::Working, [&] { ++beats; });
    EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("second.mp3")); }), conv::ServerFailed);
    EXPECT_EQ(beats, 0);
    EXPECT_TRUE(percents.isEmpty()) << percents.size();
}

// A percentage shows headway only where it passes the highest its run has reached:
// a stand-in server that rises a percent at a time past the limit converts, one that
// goes back and forth over the same percentages (a run going round over the same part)
// is given up at the limit with its message.
TEST_F(ConverterTest, APercentageIsHeardOnlyAboveTheHighestReached)
{
    struct Case { const char *what; const char *says; int result; };
    const Case cases[] = {
        {"rising", "        for n in range(20):\n"
                   "            say({'event': 'progress', 'job': cmd['id'], 'percent': 10 + n})\n"
                   "            time.sleep(0.2)\n"
                   "        say({'event': 'done', 'job': cmd['id']})\n", 0},
        {"back and forth", "        while True:\n"
                           "            for n in (10, 11, 12, 11):\n"
                           "                say({'event': 'progress', 'job': cmd['id'], 'percent': n})\n"
                           "                time.sleep(0.2)\n", conv::ServerFailed},
    };
    conv.setServerTimeout(3000);
    conv.setBatchMode(false);
    conv.SetConverterOption(1);   // the stand-in writes nothing: no new file to put in place
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString fake = dir.file("percent.py");
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QByteArray("#!/usr/bin/python3\n"
                                "import json, sys, time\n"
                                "def say(o):\n"
                                "    print(json.dumps(o), flush=True)\n"
                                "say({'event': 'ready', 'protocol': 1})\n"
                                "for line in sys.stdin:\n"
                                "    cmd = json.loads(line)\n"
                                "    if cmd.get('cmd') == 'convert':\n")
                     + c.says);
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        conv.setServerPath(fake);
        EXPECT_EQ(run([&] { conv.EncodeMP3(src, dir.file("said.mp3")); }), c.result) << conv.lastErrorText().toStdString();
        if (c.result)
            EXPECT_TRUE(conv.lastErrorText().contains("stopped answering")) << conv.lastErrorText().toStdString();
    }
}

TEST_F(ConverterTest, OneConversionAtATime)
{
    const QString longer = dir.file("five.wav");
    ASSERT_TRUE(writeSineWav(longer, 44100, 2, 20.0));
    percents.clear();
    error = -1;
    conv.EncodeOgg(longer, dir.file("five.ogg"));
    conv.EncodeMP3(src, dir.file("second.mp3"));
    ASSERT_TRUE(platform::waitUntil([this] { return error >= 0; }, 30000, 5));
    EXPECT_EQ(error, conv::Busy);
    error = -1;
    ASSERT_TRUE(platform::waitUntil([this] { return !percents.isEmpty() && percents.last() == 100; }, 60000, 10));
    EXPECT_EQ(error, -1);
}
