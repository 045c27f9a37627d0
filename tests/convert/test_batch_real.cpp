// The batch with the real converter server and sound recorder on small
// synthesised files; outputs checked with ffprobe.
#include "convert/ConversionBatch.h"

#include "RealBatchFixture.h"
#include "common/AudioShapes.h"
#include "common/MediaFixtures.h"
#include "platform/FileNames.h"
#include "tags/TagFixtures.h"

#include <QRandomGenerator>

#include <algorithm>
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

// Seconds a whole source should convert to: what the ffmpeg command decodes; an M4A
// file's edit list, after which FFmpeg's decoder leaves the encoder's padding.
double heardSeconds(const QString &path)
{
    if (!path.endsWith(".m4a"))
        return decodedSeconds(path);
    return runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration", "-of",
                               "default=nw=1:nk=1", path})
        .trimmed()
        .toDouble();
}

using Make = std::function<bool(const QString &)>;

Make encoded(const QStringList &args) { return [args](const QString &p) { return media::makeAudio(p, args, 4.0); }; }

// A file made whole, then changed byte by byte.
Make changed(const Make &make, const std::function<QByteArray(QByteArray)> &change)
{
    return [make, change](const QString &p) {
        const QString whole = QFileInfo(p).dir().filePath("whole-" + QFileInfo(p).fileName());
        if (!make(whole))
            return false;
        const QByteArray bytes = fx::readFile(whole);
        return QFile::remove(whole) && fx::writeFile(p, change(bytes));
    };
}

Make cutTo(const Make &make, int percent)
{
    return changed(make, [percent](QByteArray b) { return b.left(b.size() * percent / 100); });
}

// Random bytes (never 0xFF, so no frame sync of MPEG audio or FLAC) over a file's bytes
// from `at` (a share of the file), at most `most` of them and a share of the file.
Make garbage(const Make &make, double at, int most, int share)
{
    return changed(make, [at, most, share](QByteArray b) {
        QRandomGenerator random(81);
        const qsizetype size = std::min<qsizetype>(most, b.size() / share);
        const qsizetype from = qsizetype(double(b.size()) * at) - size / 2;
        for (qsizetype i = from; i < from + size; ++i)
            b[i] = char(random.bounded(255));
        return b;
    });
}

// A whole Opus file whose OpusHead asks the decoder to drop this many samples first.
Make preSkip(const Make &make, int samples)
{
    return [make, samples](const QString &p) {
        bool ok = make(p);
        media::runPython("import struct, sys\nfrom mutagen.ogg import OggPage\n"
                         "with open(sys.argv[1], 'r+b') as f:\n"
                         "    page = OggPage(f)\n"
                         "    head = bytearray(page.packets[0])\n"
                         "    assert head[:8] == b'OpusHead'\n"
                         "    struct.pack_into('<H', head, 10, int(sys.argv[2]))\n"
                         "    page.packets[0] = bytes(head)\n"
                         "    f.seek(0)\n"
                         "    f.write(page.write())\n",
                         {p, QString::number(samples)}, &ok);
        return ok;
    };
}

// A program's tag after the audio: APEv2 and ID3v1 (MP3, WavPack), ID3v1 alone (FLAC,
// as some taggers add it), an ID3 chunk after a WAV file's data, an MP4 file's tags in
// its index after the audio.
Make tagged(const Make &make)
{
    return [make](const QString &p) {
        bool ok = make(p);
        if (p.endsWith(".wav")) {
            media::runPython("import sys\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2\n"
                             "w = WAVE(sys.argv[1]); w.add_tags(); w.tags.add(TIT2(encoding=3, text='Whole')); w.save()\n",
                             {p}, &ok);
            return ok;
        }
        if (p.endsWith(".m4a")) {
            media::runPython("import sys\nfrom mutagen.mp4 import MP4\n"
                             "t = MP4(sys.argv[1]); t['\\xa9nam'] = ['Whole']; t.save()\n",
                             {p}, &ok);
            return ok;
        }
        if (!p.endsWith(".flac"))
            media::runPython("import sys\nfrom mutagen.apev2 import APEv2\n"
                             "t = APEv2(); t['Title'] = 'Whole'; t['Artist'] = 'Tagger'; t.save(sys.argv[1])\n",
                             {p}, &ok);
        QFile f(p);
        return ok && f.open(QIODevice::Append) && f.write(fx::v1("Whole", "Tagger")) == 128;
    };
}

} // namespace

// A source converts whole when it decodes to the length it states, within its codec's
// slack: exact for PCM, FLAC and WavPack, an MP3 file's Xing count less its delay and
// padding, an Ogg stream's last granule less an Opus pre-skip, whatever the pre-skip
// and wherever the stream starts on its time line; tags after the audio allowed. One
// that decodes to less, or that does not decode somewhere before its stated end, fails
// as damaged or cut short: cut by 2 % or to a third, garbage in its middle or at 98 %.
// An Ogg stream states its last page's length, so a cut one is known by a last page
// that does not end the stream; a cut MP4 file whose index came after the audio no
// longer opens. One batch a format, so that each closing message names every failed row.
TEST_F(RealBatch, WholeSourcesConvertWholeAndACutOneFailsWithItsReason)
{
    struct Row {
        const char *name;
        Make make;
        bool converts;
    };
    struct Format {
        const char *ext;
        Make whole;
        bool coded;   // a WAV file holds samples, where garbage is only noise
        bool tags;    // a tag after the audio
        std::vector<Row> more;
        // 2 % of four seconds cuts the last frame alone (a WavPack block holds half a
        // second): it converts up to that frame; garbage there damages that frame alone.
        bool cut2LastFrame = false;
        // Garbage over an Ogg stream's last page takes its end flag and granule with it:
        // it converts up to the last whole page, named as an end cut by an unknown amount.
        bool garbage98EndGone = false;
        std::vector<Row> rows() const
        {
            std::vector<Row> r{{"whole", whole, true}, {"cut-2", cutTo(whole, 98), cut2LastFrame}, {"third", cutTo(whole, 33), false}};
            if (coded) {
                r.push_back({"garbage-middle", garbage(whole, 0.5, 64 * 1024, 8), false});
                r.push_back({"garbage-98", garbage(whole, 0.98, 1024, 100), cut2LastFrame || garbage98EndGone});
            }
            if (tags)
                r.push_back({"tagged", tagged(whole), true});
            r.insert(r.end(), more.begin(), more.end());
            return r;
        }
    };
    const Make noXing = encoded({"-ac", "2", "-c:a", "libmp3lame", "-write_xing", "0"});
    const Make opus = encoded({"-ac", "2", "-c:a", "libopus"});
    const Make late = encoded({"-ac", "2", "-c:a", "libopus", "-output_ts_offset", "1.365"});
    const Make wavpack = encoded({"-ac", "2", "-c:a", "wavpack"});
    const Make indexLast = encoded({"-ac", "2", "-c:a", "aac"});
    const Format formats[] = {
        {"wav", encoded({"-ac", "2"}), false, true, {}},
        // With its Xing (Info) frame; one without states no length, and only its decode errors tell.
        {"mp3", encoded({"-ac", "2", "-c:a", "libmp3lame"}), true, true,
         {{"no-xing", noXing, true}, {"no-xing-garbage-middle", garbage(noXing, 0.5, 64 * 1024, 8), false}}},
        {"flac", encoded({"-ac", "2"}), true, true, {}},
        {"wv", wavpack, true, true, {{"tagged-third", cutTo(tagged(wavpack), 33), false}}, true},
        {"ogg", encoded({"-ac", "2", "-c:a", "libvorbis"}), true, false, {}, false, true},
        {"opus", opus, true, false,
         {{"pre-skip-500ms", preSkip(opus, 24000), true},
          {"pre-skip-1365ms", preSkip(opus, 65535), true},
          {"pre-skip-500ms-cut-2", cutTo(preSkip(opus, 24000), 98), false},
          {"late", late, true},
          {"late-third", cutTo(late, 33), false}}},
        {"m4a", encoded({"-ac", "2", "-c:a", "aac", "-movflags", "+faststart"}), true, false,
         {{"index-last-tagged", tagged(indexLast), true}, {"index-last-cut-2", cutTo(tagged(indexLast), 98), false}}},
    };

    host.format = fmt::WAV;
    G.flgContinueOnError = 1;
    for (const Format &f : formats) {
        SCOPED_TRACE(f.ext);
        const std::vector<Row> rows = f.rows();
        QStringList paths, failed;
        for (const Row &r : rows) {
            paths << platform::joinPath(src, QStringLiteral("%1-%2.%1").arg(f.ext, r.name));
            ASSERT_TRUE(r.make(paths.back())) << r.name;
            if (!r.converts)
                failed << platform::displayName(paths.back()) + ": damaged or cut short";
        }
        answers.boxes.clear();
        host.setRows(paths);
        host.selected = 0;
        batch->btnStart_Click();
        const qsizetype converted = paths.size() - failed.size();
        // The WavPack cut by 2 % converts up to its last whole block, and is named; so
        // does the one whose last block holds garbage, named damaged.
        const QString shortened = f.cut2LastFrame      ? QStringLiteral(", 2 without their last frames")
                                  : f.garbage98EndGone ? QStringLiteral(", 1 without its end")
                                                       : QString();
        const QString named = f.garbage98EndGone
                                  ? QStringLiteral("\n%1-garbage-98.%1 in %2 was converted without its end: its end "
                                                   "was cut short, by how much is unknown")
                                        .arg(f.ext, src)
                              : f.cut2LastFrame ? QStringLiteral("\n%1-cut-2.%1 in %2 was converted without its last "
                                                               "frame: its last frame was cut short"
                                                               "\n%1-garbage-98.%1 in %2 was converted without its last "
                                                               "frame: its last frame is damaged")
                                                    .arg(f.ext, src)
                                              : QString();
        EXPECT_EQ(answers.boxes, QStringList({QStringLiteral("Wavelorn|Conversion finished, %1 converted%2, %3 failed, "
                                                             "files saved in ")
                                                  .arg(converted == 1 ? "1 file" : QString::number(converted) + " files")
                                                  .arg(shortened)
                                                  .arg(failed.size()) +
                                              out + "\n" + failed.join("\n") + named}));
        for (int i = 0; i < int(rows.size()); ++i) {
            SCOPED_TRACE(rows[i].name);
            const QString wav = out + "/" + platform::withoutExtension(platform::displayName(paths[i])) + ".wav";
            EXPECT_EQ(QFileInfo::exists(wav), rows[i].converts);
            if (rows[i].converts && QFileInfo::exists(wav)) {
                EXPECT_NEAR(soxSeconds(wav), heardSeconds(paths[i]), 0.005);
            }
        }
        EXPECT_EQ(G.flgConverting, 0);
    }
    // The Opus shapes decode to less than the stream's last granule: its pre-skip.
    EXPECT_NEAR(heardSeconds(platform::joinPath(src, "opus-pre-skip-1365ms.opus")), 4.0 - 65535 / 48000.0, 0.01);
    EXPECT_NEAR(heardSeconds(platform::joinPath(src, "opus-late.opus")), 4.0, 0.01);
}

// A source whose last frame alone was cut short converts up to the frame before, and
// the closing message names its row among the converted ones, whatever road the row
// takes: the converter reading it (an MP3 to MP3 or WAV), the recorder decoding it to
// Temp.wav first (a FLAC written to a pipe, as the batch's first row and as a later
// one), the recorder encoding it (an MP3 to M4A) or encoding what it decoded of it (the
// FLAC to M4A). A batch that ends on a failed row, or that goes on after one, names it too.
TEST_F(RealBatch, ARowWhoseLastFrameWasCutShortIsNamedWhateverRoadItTakes)
{
    const QString tone = platform::joinPath(src, "tone.wav");
    ASSERT_TRUE(media::makeAudio(tone, {"-ac", "2"}, 1.5));
    auto shortened = [&](const QString &made, const QString &name) {
        for (const shapes::Source &s : shapes::sources()) {
            if (s.name != made)
                continue;
            const QString whole = platform::joinPath(src, "whole-" + made);
            shapes::Made m;
            EXPECT_TRUE(s.make(tone, whole) && shapes::make(s, shapes::Shape::LastFrameShort, whole,
                                                            platform::joinPath(src, name), m));
            EXPECT_EQ(shapes::expected(s, shapes::Shape::LastFrameShort), shapes::Outcome::LastShort);
            return whole;
        }
        ADD_FAILURE() << made.toStdString();
        return QString();
    };
    const QString wholeMp3 = shortened("lame-vbr.mp3", "mp3-torn.mp3");
    shortened("pipe.flac", "flac-torn.flac");
    touch(platform::joinPath(src, "junk.mp3"), QByteArray(4096, 'x'));
    const QString torn = " in " + src + " was converted without its last frame: its last frame was cut short";
    // A FLAC written to a pipe states no length: how much was cut cannot be told.
    const QString cut = " in " + src + " was converted without its end: its end was cut short, by how much is unknown";

    struct Case {
        const char *road;
        int format;
        QStringList rows;
        bool goOn;   // Continue on Error
        QString message;
    };
    const Case cases[] = {
        {"converter; decoded as a later row", fmt::MP3, {"mp3-torn.mp3", "flac-torn.flac", "whole-lame-vbr.mp3"}, true,
         "Conversion finished, 3 files converted, 1 without its last frame, 1 without its end, files saved in " + out +
             "\nmp3-torn.mp3" + torn + "\nflac-torn.flac" + cut},
        {"decoded as the first row; converter", fmt::WAV, {"flac-torn.flac", "mp3-torn.mp3"}, true,
         "Conversion finished, 2 files converted, 1 without its last frame, 1 without its end, files saved in " + out +
             "\nflac-torn.flac" + cut + "\nmp3-torn.mp3" + torn},
        {"recorder encoding; recorder encoding what it decoded", fmt::M4A, {"mp3-torn.mp3", "flac-torn.flac"}, true,
         "Conversion finished, 2 files converted, 1 without its last frame, 1 without its end, files saved in " + out +
             "\nmp3-torn.mp3" + torn + "\nflac-torn.flac" + cut},
        {"after a failed row, going on", fmt::MP3, {"junk.mp3", "mp3-torn.mp3"}, true,
         "Conversion finished, 1 file converted, 1 without its last frame, 1 failed, files saved in " + out +
             "\njunk.mp3: not audio that can be read\nmp3-torn.mp3" + torn},
        {"ended by a failed row", fmt::MP3, {"mp3-torn.mp3", "junk.mp3", "whole-lame-vbr.mp3"}, false,
         "Conversion aborted, 1 file converted, 1 without its last frame, 1 failed, files saved in " + out +
             "\njunk.mp3: not audio that can be read\nmp3-torn.mp3" + torn},
    };
    const double wholeSeconds = shapes::ffmpegSeconds(wholeMp3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QStringList paths;
        for (const QString &r : c.rows)
            paths << platform::joinPath(src, r);
        host.setRows(paths);
        host.selected = 0;
        host.format = c.format;
        G.flgContinueOnError = c.goOn ? 1 : 0;
        answers.boxes.clear();
        batch->btnStart_Click();
        EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|" + c.message}));
        EXPECT_EQ(G.flgConverting, 0);
        // The MP3 converts up to the frame before the one cut short.
        if (c.format == fmt::WAV) {
            const double seconds = soxSeconds(out + "/mp3-torn.wav");
            EXPECT_LT(seconds, wholeSeconds);
            EXPECT_GT(seconds, wholeSeconds - 0.06);
        }
    }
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

// A row whose server works past every silence limit converts: neither the
// converter's watch on its server nor the batch's on 0 % gives it up while its worker
// covers new ground (the tests' build of the server holding it: reading its source
// once, slowly, as the probe of a source carrying a huge picture does on a slow share;
// decoding and writing at 0 %, as a long source's first percent does). One whose
// worker reads the same bytes again and again saying 0 % (a decoder caught in a loop
// over them) or goes round without reading or writing is given up, and the batch ends
// with the row's reason instead of holding it for ever. The test ends each hold once
// the server has been heard working for more than either limit.
TEST_F(RealBatch, ARowWhoseServerWorksPastTheSilenceLimitConverts)
{
    const QString released = dir.file("released");
    ConversionBatch::Timings t = batch->timings();
    t.stallMs = 1500;   // two ticks at 0 %: a stall after 3 s
    batch->setTimings(t);
    server = QStringLiteral(WL_HELD_SERVER);
    int beats = 0;
    // Each converter's server starts with the hold the case gives it.
    host.onReplace = [&] {
        newConverter();
        converter->setServerTimeout(3000);
        QObject::connect(converter, &AudioConverter::Working, [&] {
            if (++beats == 5)
                touch(released);
        });
    };
    G.flgContinueOnError = 0;
    // Longer than the slow read gets through before the test ends it.
    host.setRows({make("a.wav", 60)});
    struct Case { const char *what; QString hold; bool converts; };
    const Case cases[] = {
        {"reading its source once", "read:" + released, true},
        {"decoding and writing at 0 %", "pace:" + released, true},
        {"reading the same bytes again and again", "reread:" + released, false},
        {"going round without reading or writing", "spin:" + released, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        beats = 0;
        QFile::remove(released);
        QFile::remove(out + "/a.mp3");
        answers.boxes.clear();
        host.log.clear();
        qputenv("WAVELORN_CONVERTER_HOLD", c.hold.toLocal8Bit());
        host.onReplace();
        host.selected = 0;
        batch->btnStart_Click();
        qunsetenv("WAVELORN_CONVERTER_HOLD");
        if (c.converts) {
            EXPECT_EQ(answers.boxes, QStringList({"Wavelorn|Conversion complete, files saved in " + out}));
            EXPECT_EQ(host.log.filter("Start ConvertToMP3").size(), 1) << "the row was run again as stalled";
            EXPECT_GE(beats, 5);
            EXPECT_EQ(probeCodec(out + "/a.mp3"), "mp3");
        } else {
            ASSERT_EQ(answers.boxes.size(), 1);
            EXPECT_EQ(answers.boxes[0], "Wavelorn|Conversion aborted, no file converted, 1 failed\na.wav: "
                                        "the converter stopped answering");
            // Two looks at most may see the first reading of what it then reads again.
            EXPECT_LE(beats, 2);
            EXPECT_FALSE(QFileInfo::exists(out + "/a.mp3"));
        }
    }
}
