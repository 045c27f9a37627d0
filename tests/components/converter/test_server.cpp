// The converter server driven from outside over its pipe protocol: what each writer
// leaves on a full disk, the headers, channel layouts, down-mix, length and tags of its
// outputs as independent readers see them, and a server ended by a signal.
#include "components/converter/ConvTestUtil.h"
#include "converter/AudioConvert.h"
#include "platform/RunRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace convtest;

namespace {

const QString kServer = WL_BIN_DIR "/wavelorn-converter";
// The same server built with the hold of its worker (ServerHold.h), for the tests of it.
const QString kHeldServer = WL_HELD_SERVER;

// One server process on the other end of the pipe. With a file-size limit the server
// meets a full disk: writes past the limit fail with EFBIG (SIGXFSZ is ignored), for
// root too.
class Server {
public:
    // records: the folder the program that starts it keeps its run records in;
    // hold: the hold of its worker (WAVELORN_CONVERTER_HOLD) in the tests' build.
    explicit Server(qint64 fileSizeLimit = -1, const QString &records = {}, const QString &hold = {})
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAVELORN_RUN_RECORDS");
        if (!records.isEmpty()) env.insert("WAVELORN_RUN_RECORDS", records);
        if (!hold.isEmpty()) env.insert("WAVELORN_CONVERTER_HOLD", hold);
        m_proc.setProcessEnvironment(env);
        if (fileSizeLimit >= 0) {
            m_proc.setChildProcessModifier([fileSizeLimit] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit lim{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &lim);
            });
        }
        m_proc.start(hold.isEmpty() ? kServer : kHeldServer, {});
        m_ready = m_proc.waitForStarted(10000) && next(10000).value("event").toString() == "ready";
    }
    ~Server()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.closeWriteChannel();
            if (!m_proc.waitForFinished(5000)) m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    bool ready() const { return m_ready; }
    QProcess &process() { return m_proc; }

    void send(const QJsonObject &o)
    {
        m_proc.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_proc.waitForBytesWritten(5000);
    }
    // The next event line; an empty object when none came in time. The server's
    // word that it works comes at its own pace: passed over unless beats.
    QJsonObject next(int timeoutMs = 120000, bool beats = false)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (!m_proc.canReadLine()) {
                const int left = int(timeoutMs - t.elapsed());
                if (left <= 0 || !m_proc.waitForReadyRead(left)) return {};
            }
            const QJsonObject e = QJsonDocument::fromJson(m_proc.readLine()).object();
            if (beats || e.value("event").toString() != "working") return e;
        }
    }
    // Runs a job to its end: 0 for "done", else the error code (-1 no answer).
    int convert(const conv::Job &job, QString *message = nullptr)
    {
        send({{"cmd", "convert"}, {"job", conv::toJson(job)}});
        for (;;) {
            const QJsonObject e = next();
            const QString ev = e.value("event").toString();
            if (ev == "progress") continue;
            if (message) *message = e.value("message").toString();
            if (ev == "done") return 0;
            return ev == "error" ? e.value("code").toInt() : -1;
        }
    }

private:
    QProcess m_proc;
    bool m_ready = false;
};

conv::Job job(const QString &src, const QString &dst, conv::OutKind kind, int rate = 44100, int channels = 2)
{
    conv::Job j;
    j.src = src.toStdString();
    j.dst = dst.toStdString();
    j.out.kind = kind;
    j.out.rate = rate;
    j.out.channels = channels;
    j.intervalMs = 50;
    return j;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::vector<int16_t> channel(const std::vector<int16_t> &s, int channels, int c)
{
    std::vector<int16_t> out;
    out.reserve(s.size() / size_t(channels));
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) out.push_back(s[i]);
    return out;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    QString source(const QString &name, int rate, int channels, double seconds, double amp = 0.5, double spread = 0)
    {
        const QString path = dir.file(name);
        EXPECT_TRUE(writeSineWav(path, rate, channels, seconds, 440.0, amp, spread));
        return path;
    }
    // Files of the folder other than the sources: what a run left behind.
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString &n) { return n.startsWith("src") || n == "keep.old"; });
        return names;
    }
    TestDir dir;
};

} // namespace

TEST_F(ServerTest, AFullDiskFailsEveryWriterWithCode4AndKeepsTheOlderFile)
{
    const QString src = source("src.wav", 44100, 2, 10.0);
    struct Case { const char *name; conv::OutKind kind; int aifcType; const char *ext; };
    const Case cases[] = {
        {"vox", conv::OutKind::Vox, 0, "vox"},        {"aifc-gsm", conv::OutKind::Aifc, 4, "aif"},
        {"aifc-pcm", conv::OutKind::Aifc, 1, "aif"},  {"aifc-ulaw", conv::OutKind::Aifc, 3, "aif"},
        {"wav", conv::OutKind::WavPcm, 0, "wav"},     {"mp3", conv::OutKind::Mp3, 0, "mp3"},
        {"ogg", conv::OutKind::Ogg, 0, "ogg"},        {"wma", conv::OutKind::Wma, 0, "wma"},
        {"dsp", conv::OutKind::Dsp, 0, "wav"},        {"g726", conv::OutKind::G726, 0, "g726"},
    };
    Server server(8 * 1024);
    ASSERT_TRUE(server.ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dst = dir.file(QString("out-%1.%2").arg(c.name, c.ext));
        QFile old(dst);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the older file");
        old.close();
        conv::Job j = job(src, dst, c.kind, c.kind == conv::OutKind::Vox ? 8000 : 44100,
                          c.kind == conv::OutKind::Vox ? 1 : 2);
        j.out.aifcType = c.aifcType;
        j.out.bits = c.kind == conv::OutKind::G726 ? 4 : 16;
        QString message;
        EXPECT_EQ(server.convert(j, &message), conv::OutputNotWritable) << message.toStdString();
        EXPECT_EQ(readAll(dst), "the older file");
        QFile::remove(dst);
    }
    // Nothing else was left, and the server still serves.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    server.send({{"cmd", "ping"}});
    EXPECT_EQ(server.next(5000).value("event").toString(), "pong");
}

// Outputs go to disk a large piece at a time: one whose bytes are all still in hand when
// the samples end meets the full disk only then, and fails as a write, as any other does.
TEST_F(ServerTest, AnOutputTheDiskRefusesAtItsLastPieceFailsAsAWrite)
{
    const QString src = source("src.wav", 44100, 2, 0.3);
    struct Case { const char *name; conv::OutKind kind; int bits; };
    const Case cases[] = {{"pcm", conv::OutKind::WavPcm, 16}, {"float", conv::OutKind::WavFloat, 32},
                          {"a-law", conv::OutKind::WavAlaw, 8}, {"raw", conv::OutKind::RawPcm, 16}};
    Server server(8 * 1024);
    ASSERT_TRUE(server.ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dst = dir.file(QString("out-%1.wav").arg(c.name));
        ASSERT_TRUE(writeAll(dst, "the older file"));
        conv::Job j = job(src, dst, c.kind);
        j.out.bits = c.bits;
        QString message;
        EXPECT_EQ(server.convert(j, &message), conv::OutputNotWritable) << message.toStdString();
        EXPECT_TRUE(message.startsWith("cannot write the output")) << message.toStdString();
        EXPECT_EQ(readAll(dst), "the older file");
        QFile::remove(dst);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ServerTest, ADestinationNameOfTheFullLengthIsWritten)
{
    // 255 bytes: a title cut to the most a file name holds, ending in a character of two bytes.
    const QString src = source("src.wav", 44100, 2, 0.5);
    const QString name = QString(247, QChar('a')) + QChar(0xe9) + "bb.mp3";
    ASSERT_EQ(name.toUtf8().size(), 255);
    Server server;
    ASSERT_TRUE(server.ready());
    QString message;
    EXPECT_EQ(server.convert(job(src, dir.file(name), conv::OutKind::Mp3), &message), 0) << message.toStdString();
    EXPECT_EQ(leftovers(), QStringList{name});
}

TEST_F(ServerTest, AifcGsmHeaderGivesTheLengthAndReadsBack)
{
    const QString src = source("src.wav", 44100, 2, 12.0);
    const QString gsm = dir.file("twelve.aif");
    Server server;
    ASSERT_TRUE(server.ready());
    conv::Job j = job(src, gsm, conv::OutKind::Aifc);
    j.out.aifcType = 4;
    j.tags.title = "Twelve";
    ASSERT_EQ(server.convert(j), 0);

    int code = -1;
    const QString duration = QString::fromUtf8(runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration",
                                                                   "-of", "csv=p=0", gsm}, &code)).trimmed();
    ASSERT_EQ(code, 0);
    EXPECT_NEAR(duration.toDouble(), 12.0, 0.05);
    const auto p = probe(gsm);
    EXPECT_EQ(p["codec_name"], "gsm");
    EXPECT_EQ(p["TAG:title"], "Twelve");

    // Our own server reads it back, whole.
    const QString back = dir.file("back.wav");
    ASSERT_EQ(server.convert(job(gsm, back, conv::OutKind::WavPcm, 8000, 1)), 0);
    EXPECT_NEAR(double(decode(back, 8000, 1).size()), 12.0 * 8000, 160);
    EXPECT_GE(toneShare(decode(back, 8000, 1), 8000, 1, 440.0), 0.6);
}

TEST_F(ServerTest, SurroundChannelsStayInTheirPlaces)
{
    // Each channel with a tone of its own, in WAV files that do not name their speakers:
    // channel n comes back as channel n from a reader of each format. Six channels are
    // 5.1 (FL FR FC LFE and two surrounds); the LFE gets a low tone, as Vorbis encodes it
    // for low frequencies only.
    const std::vector<std::vector<double>> sources = {{440, 660, 880}, {440, 660, 880, 60, 1100, 1320}};
    struct Format { const char *name; conv::OutKind kind; const char *ext; };
    const Format formats[] = {
        {"ogg", conv::OutKind::Ogg, "ogg"}, {"wav", conv::OutKind::WavPcm, "wav"}, {"aifc", conv::OutKind::Aifc, "aif"}};
    Server server;
    ASSERT_TRUE(server.ready());
    for (const std::vector<double> &tones : sources) {
        const int n = int(tones.size());
        const QString src = dir.file(QString("src%1.wav").arg(n));
        ASSERT_TRUE(writeTonesWav(src, 48000, tones, 1.0, 0.3));
        for (const Format &f : formats) {
            SCOPED_TRACE(QString("%1 channels to %2").arg(n).arg(f.name).toStdString());
            const QString out = dir.file(QString("multi%1.%2").arg(n).arg(f.ext));
            conv::Job j = job(src, out, f.kind, 48000, n);
            j.out.quality = 500;
            ASSERT_EQ(server.convert(j), 0);
            EXPECT_EQ(probe(out)["channels"].toInt(), n);
            const std::vector<int16_t> all = decode(out, 48000, n);
            for (int ch = 0; ch < n; ++ch)
                EXPECT_GE(toneShare(channel(all, n, ch), 48000, 1, tones[size_t(ch)]), 0.8) << "channel " << ch;
        }
    }
}

TEST_F(ServerTest, StereoToMonoDoesNotClip)
{
    // Both channels the same, near full scale: the mono mix must keep that level, not add.
    const QString src = source("src.wav", 44100, 2, 2.0, 0.8);
    MP3EncoderSettings voice;
    voice.SetPreset(5);
    struct Case { const char *name; conv::OutKind kind; const char *ext; int rate; };
    const Case cases[] = {{"mp3 voice", conv::OutKind::Mp3, "mp3", 32000}, {"wav", conv::OutKind::WavPcm, "wav", 22050}};
    Server server;
    ASSERT_TRUE(server.ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.file(QString("mono.%1").arg(c.ext));
        conv::Job j = job(src, out, c.kind, c.rate, 1);
        j.out.mp3 = voice.toOptions();
        ASSERT_EQ(server.convert(j), 0);
        ASSERT_EQ(probe(out)["channels"], "1");
        const std::vector<int16_t> s = decode(out, c.rate, 1);
        int peak = 0, clipped = 0;
        for (int16_t v : s) {
            peak = std::max(peak, std::abs(int(v)));
            clipped += std::abs(int(v)) >= 32767;
        }
        EXPECT_EQ(clipped, 0);
        EXPECT_NEAR(peak / 32767.0, 0.8, 0.08);
    }
}

TEST_F(ServerTest, VoxKeepsItsLength)
{
    // A resampled source reaches the writer in pieces of any size: none may add a sample.
    const QString src = source("src.wav", 44100, 2, 60.0);
    const QString vox = dir.file("minute.vox");
    Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(server.convert(job(src, vox, conv::OutKind::Vox, 8000, 1)), 0);
    EXPECT_NEAR(double(QFileInfo(vox).size()) * 2, 60.0 * 8000, 2);
    const QByteArray raw = runTool("sox", {"-t", "vox", "-r", "8000", "-c", "1", vox, "-t", "s16", "-"});
    std::vector<int16_t> back(size_t(raw.size()) / 2);
    memcpy(back.data(), raw.constData(), back.size() * 2);
    EXPECT_NEAR(double(back.size()), 60.0 * 8000, 2);
    // The tone is where it was at the end too: the last second holds the source's tone.
    const std::vector<int16_t> last(back.end() - 8000, back.end());
    EXPECT_GE(toneShare(last, 8000, 1, 440.0), 0.2);
}

// A VOX file has no header to say what it holds: the converter reads one, its own or
// sox's, as every VOX reader does (8000 Hz mono), whole or a part of it at full level.
TEST_F(ServerTest, AVoxFileIsReadAtTheSpeedItWasWrittenAt)
{
    // Two seconds of 440 Hz, then two of 880 Hz.
    const QString src = dir.file("src.wav");
    ASSERT_TRUE(writeSineWav(dir.file("low.wav"), 44100, 2, 2.0, 440.0));
    ASSERT_TRUE(writeSineWav(dir.file("high.wav"), 44100, 2, 2.0, 880.0));
    runTool("sox", {dir.file("low.wav"), dir.file("high.wav"), src});
    const QString ours = dir.file("ours.vox"), sox = dir.file("sox.VOX");
    Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(server.convert(job(src, ours, conv::OutKind::Vox, 8000, 1)), 0);
    runTool("sox", {src, "-r", "8000", "-c", "1", "-t", "vox", sox});
    ASSERT_TRUE(QFileInfo(sox).size() > 0);
    for (const QString &vox : {ours, sox}) {
        SCOPED_TRACE(vox.toStdString());
        // Both parts are split by the change of tone in their middle.
        const struct {
            double from, to, seconds;
        } parts[] = {{0, 100, 4.0}, {25, 75, 2.0}, {40, 60, 0.8}};
        int wholePeak = 0;
        for (const auto &p : parts) {
            SCOPED_TRACE(p.from);
            const QString wav = dir.file("back.wav");
            conv::Job j = job(vox, wav, conv::OutKind::WavPcm, 44100, 2);
            j.startPercent = p.from;
            j.endPercent = p.to;
            QString why;
            ASSERT_EQ(server.convert(j, &why), 0) << why.toStdString();
            const std::vector<int16_t> back = decode(wav, 44100, 2);
            EXPECT_NEAR(double(back.size()) / 2 / 44100, p.seconds, 0.02);
            const auto middle = back.begin() + std::ptrdiff_t(back.size() / 4 * 2);
            EXPECT_GE(toneShare({back.begin(), middle}, 44100, 2, 440.0), 0.8);
            EXPECT_GE(toneShare({middle, back.end()}, 44100, 2, 880.0), 0.8);
            int peak = 0;
            for (int16_t v : back)
                peak = std::max(peak, std::abs(int(v)));
            // A part at the whole's level (decoded from the middle of the file on, it was a tenth).
            if (p.from == 0)
                wholePeak = peak;
            EXPECT_NEAR(peak, wholePeak, wholePeak / 20);
        }
    }
}

TEST_F(ServerTest, TagsReachAifcAndWmaUnderTheNamesReadersUse)
{
    const QString src = source("src.wav", 44100, 2, 1.0);
    Server server;
    ASSERT_TRUE(server.ready());
    conv::Tags tags;
    tags.title = "Title";
    tags.artist = "Artist";
    tags.album = "Album";
    tags.comment = "Comment";
    tags.genre = "Rock";
    tags.year = 1999;
    tags.track = 7;

    const QString aif = dir.file("tagged.aif");
    conv::Job j = job(src, aif, conv::OutKind::Aifc);
    j.out.aifcType = 1;
    j.tags = tags;
    ASSERT_EQ(server.convert(j), 0);
    auto p = probe(aif);
    EXPECT_EQ(p["codec_name"], "pcm_s16be");
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, const char *>>{
             {"TAG:title", "Title"}, {"TAG:artist", "Artist"}, {"TAG:album", "Album"}, {"TAG:genre", "Rock"},
             {"TAG:date", "1999"}, {"TAG:track", "7"}})
        EXPECT_EQ(p[key], value) << key;

    const QString wma = dir.file("tagged.wma");
    j = job(src, wma, conv::OutKind::Wma);
    j.tags = tags;
    ASSERT_EQ(server.convert(j), 0);
    p = probe(wma);
    EXPECT_EQ(p["TAG:WM/Year"], "1999");
    EXPECT_FALSE(p.contains("TAG:date"));
    EXPECT_EQ(p["TAG:album"], "Album");
}

TEST_F(ServerTest, ASignalEndsTheServerWithoutLeavingItsTemporaryOutput)
{
    const QString src = source("src.wav", 44100, 2, 90.0);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Server server;
        ASSERT_TRUE(server.ready());
        server.send({{"cmd", "convert"}, {"job", conv::toJson(job(src, dir.file("long.ogg"), conv::OutKind::Ogg))}});
        ASSERT_EQ(server.next(20000).value("event").toString(), "progress");
        ASSERT_EQ(QDir(dir.path()).entryList({".long.ogg.part-*"}, QDir::Files | QDir::Hidden).size(), 1);
        ::kill(pid_t(server.process().processId()), sig);
        ASSERT_TRUE(server.process().waitForFinished(5000));
        EXPECT_EQ(server.process().exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

TEST_F(ServerTest, APlantedLinkIsReplacedNotFollowedAndAReplacedFileKeepsItsMode)
{
    // One writer of each kind: FFmpeg's muxer (WMA), our own file writer (MP3, Ogg),
    // the TrueSpeech writer (DSP).
    const QString src = source("src.wav", 44100, 2, 0.5);
    const QString victim = dir.file("keep.old");
    struct Case { const char *name; conv::OutKind kind; const char *ext; const char *codec; };
    const Case cases[] = {
        {"wma", conv::OutKind::Wma, "wma", "wmav2"}, {"ogg", conv::OutKind::Ogg, "ogg", "vorbis"},
        {"mp3", conv::OutKind::Mp3, "mp3", "mp3"},   {"dsp", conv::OutKind::Dsp, "wav", "truespeech"},
    };
    Server server;
    ASSERT_TRUE(server.ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(victim, "not yours"));
        const QString dst = dir.file(QString("out-%1.%2").arg(c.name, c.ext));
        ASSERT_TRUE(writeAll(dst, "the older file"));
        ASSERT_EQ(::chmod(QFile::encodeName(dst).constData(), 0640), 0);
        const QString linked = dir.file(QString("linked-%1.%2").arg(c.name, c.ext));
        ASSERT_TRUE(QFile::link(victim, linked));
        QString message;
        EXPECT_EQ(server.convert(job(src, dst, c.kind), &message), 0) << message.toStdString();
        EXPECT_EQ(server.convert(job(src, linked, c.kind), &message), 0) << message.toStdString();
        EXPECT_EQ(readAll(victim), "not yours");
        EXPECT_FALSE(QFileInfo(linked).isSymLink());
        EXPECT_EQ(probe(dst).value("codec_name"), c.codec);
        EXPECT_EQ(probe(linked).value("codec_name"), c.codec);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// A server killed with kill -9 while it writes a file of its own making (the job
// names no new file: a decode to WAV as the audio editor's Open asks, or an output
// written straight to its name): the next start's clean-up leaves nothing behind.
TEST_F(ServerTest, AKilledServerLeavesNothingAfterTheNextStart)
{
    const QString src = source("src.wav", 44100, 2, 300.0), records = dir.file("runs");
    struct Case { const char *what, *dst, *pattern; conv::OutKind kind; bool replace; };
    const Case cases[] = {
        {"a decode to WAV beside its name", "TempN.new.wav", ".TempN.new.wav.part-*", conv::OutKind::WavPcm, true},
        {"an MP3 written straight to its name", "direct.mp3", "direct.mp3", conv::OutKind::Mp3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Server server(-1, records);
        ASSERT_TRUE(server.ready());
        conv::Job j = job(src, dir.file(c.dst), c.kind);
        j.replaceOnSuccess = c.replace;
        j.intervalMs = 20;
        server.send({{"cmd", "convert"}, {"job", conv::toJson(j)}});
        ASSERT_EQ(server.next(60000).value("event").toString(), "progress");
        // Held where it is, so that the check below sees the run as killed.
        ::kill(pid_t(server.process().processId()), SIGSTOP);
        ASSERT_EQ(QDir(dir.path()).entryList({c.pattern}, QDir::Files | QDir::Hidden).size(), 1);
        server.process().kill();
        ASSERT_TRUE(server.process().waitForFinished(5000));
        ASSERT_FALSE(leftovers().isEmpty());
        platform::runrecord::sweep(QFile::encodeName(records).toStdString());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
    }
}

// A server whose record cannot be written (its folder below a regular file, which
// refuses root too) tells the program once, and converts as before.
TEST_F(ServerTest, AServerThatCannotKeepItsRecordSaysSoOnce)
{
    const QString src = source("src.wav", 44100, 2, 1.0);
    ASSERT_TRUE(writeAll(dir.file("plain"), "a file"));
    Server server(-1, dir.file("plain/runs"));
    ASSERT_TRUE(server.ready());
    int said = 0;
    for (const char *name : {"one.mp3", "two.mp3"}) {
        conv::Job j = job(src, dir.file(name), conv::OutKind::Mp3);
        j.replaceOnSuccess = false;
        server.send({{"cmd", "convert"}, {"job", conv::toJson(j)}});
        for (QString ev; ev != "done";) {
            const QJsonObject e = server.next();
            ev = e.value("event").toString();
            if (ev == "no-record") {
                ++said;
                EXPECT_EQ(e.value("error").toInt(), ENOTDIR);
            }
            ASSERT_TRUE(ev == "progress" || ev == "no-record" || ev == "done") << ev.toStdString();
        }
        EXPECT_GT(QFileInfo(dir.file(name)).size(), 0);
    }
    EXPECT_EQ(said, 1);
}

// While its worker covers new ground (held by the tests' build: reading its source
// once, slowly, as the long probe of a source that carries a huge picture on a slow
// share does; or decoding and writing at 0 %, as a long source's first percent does)
// the server says so about once a second, whatever the percentage. While its worker
// reads the same bytes again and again saying 0 % (a decoder caught in a loop over
// them), computes without reading or writing, or waits on a read that never answers,
// it says nothing. Every word names the job it is of. Each hold is ended by the test,
// and the job then ends.
TEST_F(ServerTest, AWorkingServerSaysSoAndABlockedOneSaysNothing)
{
    // Longer than the slow read gets through before the test ends it.
    const QString src = source("src.wav", 44100, 2, 30);
    const QString released = dir.file("released"), pipe = dir.file("share");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto release = [&] { ASSERT_TRUE(writeAll(released, "go")); };
    struct Case { const char *what; QString hold; bool works; std::function<void()> release; };
    const Case cases[] = {
        {"reading its source once", "read:" + released, true, release},
        {"decoding and writing at 0 %", "pace:" + released, true, release},
        {"reading the same bytes again and again", "reread:" + released, false, release},
        {"computing without reading or writing", "spin:" + released, false, release},
        {"blocked on a read", "block:" + pipe, false, [&] {
             // Opened without waiting: the worker holds the pipe open for reading.
             const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "x", 1), 1);
             ::close(fd);
         }},
    };
    int id = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(released);
        Server server(-1, {}, c.hold);
        ASSERT_TRUE(server.ready());
        ++id;
        conv::Job j = job(src, dir.file("held.mp3"), conv::OutKind::Mp3);
        j.intervalMs = 20;
        server.send({{"cmd", "convert"}, {"id", id}, {"job", conv::toJson(j)}});
        QElapsedTimer t;
        t.start();
        QList<qint64> beats;
        while (t.elapsed() < 3500) {
            const QJsonObject e = server.next(int(3500 - t.elapsed()), true);
            if (e.isEmpty()) break;
            EXPECT_EQ(e.value("job").toInt(), id);
            if (e.value("event").toString() == "progress") {
                EXPECT_EQ(e.value("percent").toInt(), 0);
                continue;
            }
            ASSERT_EQ(e.value("event").toString(), "working");
            beats << t.elapsed();
        }
        if (c.works) {
            EXPECT_GE(beats.size(), 2) << "the server said nothing while it worked";
            EXPECT_LE(beats.size(), t.elapsed() / 1000 + 1) << "more often than once a second";
        } else {
            // Two looks at most may see the first reading of what it then reads again.
            EXPECT_LE(beats.size(), 2) << "a worker that covers no new ground was said to work";
        }
        c.release();
        QJsonObject end;
        for (end = server.next(30000); end.value("event").toString() == "progress"; end = server.next(30000))
            EXPECT_EQ(end.value("job").toInt(), id);
        EXPECT_EQ(end.value("event").toString(), "done");
        EXPECT_EQ(end.value("job").toInt(), id);
    }
}
