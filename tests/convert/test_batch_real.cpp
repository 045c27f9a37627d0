// The batch with the real converter server and sound recorder on small
// synthesised files; outputs checked with ffprobe.
#include "convert/ConversionBatch.h"

#include "RealBatchFixture.h"
#include "common/MediaFixtures.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <cmath>
#include <functional>

using namespace batchtest;

namespace {

QString probeCodec(const QString &path)
{
    return QString::fromUtf8(runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                  "stream=codec_name", "-of", "default=nw=1:nk=1", path})
                                 .trimmed());
}

double probeSeconds(const QString &path)
{
    return runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path})
        .trimmed()
        .toDouble();
}

// Seconds of audio the ffmpeg command decodes from a file, to the end it can reach.
double decodedSeconds(const QString &path)
{
    return double(runTool("ffmpeg", {"-v", "quiet", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"}).size()) /
           (4.0 * 44100);
}

double soxSeconds(const QString &path) { return runTool("soxi", {"-D", path}).trimmed().toDouble(); }

} // namespace

// A source converts whole when it decodes to the length it states: an Opus stream
// that starts late on its time line (its container gives where it ends), a WavPack
// file with APEv2 and ID3v1 tags after its audio (decoded first, and the demuxer
// meets the tags once the audio is in). One whose header promises far more than it
// holds is cut short and fails with that reason; an Ogg stream states no more than
// its last page, so a cut one converts what it holds.
TEST_F(RealBatch, WholeSourcesConvertWholeAndACutOneFailsWithItsReason)
{
    auto late = [](const QString &p) {
        return media::makeAudio(p, {"-c:a", "libopus", "-output_ts_offset", "1.365"}, 3.0);
    };
    auto tagged = [](const QString &p) {
        bool ok = media::makeAudio(p, {"-ac", "2", "-c:a", "wavpack"}, 3.55);
        media::runPython("import sys\nfrom mutagen.apev2 import APEv2\n"
                         "t = APEv2(); t['Title'] = 'Whole'; t['Artist'] = 'Tagger'; t.save(sys.argv[1])\n",
                         {p}, &ok);
        QFile f(p);
        return ok && f.open(QIODevice::Append) && f.write(fx::v1("Whole", "Tagger")) == 128;
    };
    // The file's first third, its header still promising the whole.
    auto cut = [](const std::function<bool(const QString &)> &make) {
        return [make](const QString &p) {
            const QString from = QFileInfo(p).dir().filePath("whole-" + QFileInfo(p).fileName());
            if (!make(from))
                return false;
            const QByteArray whole = fx::readFile(from);
            return QFile::remove(from) && fx::writeFile(p, whole.left(whole.size() / 3));
        };
    };
    struct Row {
        const char *name;
        std::function<bool(const QString &)> make;
        bool converts;
    };
    const Row rows[] = {
        {"late.opus", late, true},
        {"tagged.wv", tagged, true},
        {"cut-tagged.wv", cut(tagged), false},
        {"cut-late.opus", cut(late), true},
    };
    QStringList paths;
    for (const Row &r : rows) {
        paths << platform::joinPath(src, r.name);
        ASSERT_TRUE(r.make(paths.back())) << r.name;
    }
    ASSERT_NEAR(decodedSeconds(paths[0]), 3.0, 0.01);
    ASSERT_NEAR(decodedSeconds(paths[1]), 3.55, 0.01);
    ASSERT_LT(decodedSeconds(paths[2]), 2.0);

    host.setRows(paths);
    host.format = fmt::WAV;
    G.flgContinueOnError = 1;
    batch->btnStart_Click();
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion finished, 3 files converted, 1 failed, files saved in " +
                                          out + "\ncut-tagged.wv: damaged or cut short"}));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].name);
        const QString wav = out + "/" + platform::withoutExtension(QString(rows[i].name)) + ".wav";
        ASSERT_EQ(QFileInfo::exists(wav), rows[i].converts);
        if (rows[i].converts)
            EXPECT_NEAR(soxSeconds(wav), decodedSeconds(paths[i]), 0.005);
    }
    EXPECT_EQ(G.flgConverting, 0);
}

TEST_F(RealBatch, SeveralRowsInSeveralFormats)
{
    host.setRows({make("a.wav"), make("b.m4a"), make("c.mp3")});
    struct { int format; const char *ext; const char *codec; } cases[] = {
        {fmt::MP3, ".mp3", "mp3"},
        {fmt::OGG, ".ogg", "vorbis"},
        {fmt::WAV, ".wav", "pcm_s16le"},
        {fmt::MP2, ".mp2", "mp2"},
        {fmt::M4A, ".m4a", "aac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        answers.boxes.clear();
        host.format = c.format;
        host.selected = 0;
        batch->btnStart_Click();
        EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
        for (const char *base : {"a", "b", "c"}) {
            const QString f = out + "/" + base + c.ext;
            ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
            EXPECT_EQ(probeCodec(f), c.codec) << f.toStdString();
            EXPECT_NEAR(probeSeconds(f), 1.0, 0.15) << f.toStdString();
        }
        EXPECT_EQ(QDir(app).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(G.flgConverting, 0);
    }
}

TEST_F(RealBatch, ARowThatIsNotAudioFailsAndTheBatchGoesOnOrEnds)
{
    const QString junk = platform::joinPath(src, "junk.mp3");
    touch(junk, QByteArray(4096, 'x'));
    host.setRows({make("a.wav"), junk, make("c.wav")});

    G.flgContinueOnError = 1;
    host.selected = 0;
    batch->btnStart_Click();
    EXPECT_TRUE(QFileInfo::exists(out + "/a.mp3"));
    EXPECT_FALSE(QFileInfo::exists(out + "/junk.mp3"));
    EXPECT_TRUE(QFileInfo::exists(out + "/c.mp3"));
    EXPECT_EQ(answers.boxes,
              QStringList({"Wavelorn|Conversion finished, 2 files converted, 1 failed, files saved in " + out +
                           "\njunk.mp3: not audio that can be read"}));
    EXPECT_EQ(host.restarts, 1);

    QFile::remove(out + "/c.mp3");
    answers.boxes.clear();
    G.flgContinueOnError = 0;
    host.selected = 0;
    batch->btnStart_Click();
    // One closing message, naming the row that ended the batch and why.
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion aborted, 1 file converted, 1 failed, files saved in " +
                                          out + "\njunk.mp3: not audio that can be read"}));
    EXPECT_FALSE(QFileInfo::exists(out + "/c.mp3"));
    EXPECT_EQ(G.flgConverting, 0);
}

TEST_F(RealBatch, AnOutputFolderThatCannotBeWrittenFailsTheRow)
{
    const QString notAFolder = dir.file("plain-file");
    touch(notAFolder);
    G.OutputFolder = notAFolder + "/sub";
    G.flgContinueOnError = 0;
    host.setRows({make("a.wav")});
    batch->btnStart_Click();
    // One closing message; the system's reason follows the folder.
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion aborted, no file converted, 1 failed\na.wav: cannot write to " +
                                          notAFolder + "/sub: Not a directory"}));
    EXPECT_EQ(G.flgConverting, 0);
}

// Sources decoded first go to a folder of the batch's own, never to the program
// folder: one that cannot be written (a plain file stands where its parent should
// be, which holds for root too) converts them all the same.
TEST_F(RealBatch, AProgramFolderThatCannotBeWrittenDecodesAllTheSame)
{
    const QString plain = dir.file("plain");
    touch(plain);
    G.AppPath = plain + "/app";
    host.setRows({make("a.flac"), make("b.m4a")});
    host.format = fmt::MP3;
    batch->btnStart_Click();
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
    for (const char *base : {"a", "b"}) {
        const QString f = out + "/" + base + ".mp3";
        EXPECT_EQ(probeCodec(f), "mp3") << f.toStdString();
        EXPECT_NEAR(probeSeconds(f), 1.0, 0.15) << f.toStdString();
    }
}

TEST_F(RealBatch, AWavConvertedToWavInItsOwnFolderTakesAFreeName)
{
    // Same-folder output: the output would be the source itself, which stays; the
    // new file takes the first free name.
    const QString source = make("a.wav");
    const QByteArray before = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    host.setRows({source});
    host.format = fmt::WAV;
    G.OutputFolder = src;
    G.flgSameFolder = 1;
    G.flgContinueOnError = 0;
    batch->btnStart_Click();
    EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in same folders as original files"
                                          "\na.wav in " + src + " was saved as a (2).wav: a.wav is a queued file and stays as it is"}));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(probeCodec(src + "/a (2).wav"), "pcm_s16le");
    EXPECT_NEAR(probeSeconds(src + "/a (2).wav"), 1.0, 0.15);
}

TEST_F(RealBatch, ASourceThatCannotBeDecodedFailsItsRow)
{
    const QString bad = platform::joinPath(src, "bad.flac");
    touch(bad, QByteArray(4096, 'x'));
    host.setRows({bad, make("b.wav")});
    batch->btnStart_Click();
    EXPECT_FALSE(QFileInfo::exists(out + "/bad.mp3"));
    EXPECT_TRUE(QFileInfo::exists(out + "/b.mp3"));
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(G.flgConverting, 0);
}

// VOX packs two samples a byte: a source of any length converts, odd ones too,
// whole or a part of it, each sample in the output (a last odd one with a silent
// one beside it), and sox reads it back.
TEST_F(RealBatch, VoxTakesASourceOfAnyLength)
{
    struct {
        int samples, from, to;
    } cases[] = {{16000, 0, 100}, {16001, 0, 100}, {2667, 0, 100}, {1, 0, 100}, {2, 0, 100}, {3, 0, 100},
                 {16001, 25, 75}, {2667, 10, 90}, {16000, 33, 66}};
    host.format = fmt::VOX;
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 samples, %2-%3%").arg(c.samples).arg(c.from).arg(c.to).toStdString());
        // An 8 kHz mono 16-bit WAV: the converter hands the coder the samples as they are.
        QByteArray pcm;
        for (int i = 0; i < c.samples; ++i) {
            const qint16 v = qint16(8000 * std::sin(i * 0.3));
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
        const QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                               le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
        const QString source = platform::joinPath(src, QString("tone%1.wav").arg(c.samples));
        touch(source, wav);
        const QString vox = out + QString("/tone%1.vox").arg(c.samples);
        QFile::remove(vox);
        G.ConvertStartPercent = c.from;
        G.ConvertEndPercent = c.to;
        host.setRows({source});
        host.selected = 0;
        answers.boxes.clear();
        batch->btnStart_Click();
        EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
        const double part = c.samples * (c.to - c.from) / 100.0;
        EXPECT_NEAR(double(QFileInfo(vox).size()), std::ceil(part / 2), c.from == 0 && c.to == 100 ? 0 : 1);
        int rc = -1;
        const QByteArray back = runTool("sox", {"-t", "vox", "-r", "8000", "-c", "1", vox, "-t", "s16", "-"}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(back.size(), QFileInfo(vox).size() * 4);
    }
}
