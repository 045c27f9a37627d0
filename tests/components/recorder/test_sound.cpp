// The recorder's sound face: loads of every common format in the three modes, pastes,
// edits, exports read back by FFmpeg, the order and count of its events, refusals.
#include "common/Deadlines.h"
#include "common/TestDirs.h"
#include "components/converter/ConvTestUtil.h"
#include "converter/ConvertJob.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "recorder/RecorderSound.h"
#include "recorder/RecorderWaveform.h"
#include "recorder/SoundRecorder.h"
#include "waveeditor/WaveDocument.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <QSignalSpy>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace convtest;

namespace {

// Loads, edits and exports the recorder's in-memory sound and compares the outcome with samples
// worked out separately. A conversion whose destination is this name puts its result into the
// sound instead of a file. Jobs run in the background: a call returns 0 once the job has started,
// and the outcome arrives as an event that the SoundTest fixture logs as text. Tests therefore
// clear the log, start a job, let settle() wait for its end and then compare both the log and the
// samples. Positions are given in milliseconds, while samples are interleaved stereo, two to a
// frame.
const QString Mem = QStringLiteral("C:\\nTemp.wav");

// A stereo WAV whose every frame differs from its neighbours: frame i holds i and -i
// (wrapping), so any lost, doubled or moved frame shows.
bool writeRampWav(const QString &path, int frames, int offset = 0)
{
    QByteArray data;
    data.resize(frames * 4);
    auto *p = reinterpret_cast<int16_t *>(data.data());
    for (int i = 0; i < frames; ++i) {
        // The products are cut to 16 bits: frame 5000 with offset 0 holds 35000 - 65536 = -30536
        // on the left and -15000 on the right. As 7 and 3 are odd, a channel repeats a value only
        // after 65536 frames. The offset makes files start at different points of the ramp.
        p[2 * i] = int16_t((i + offset) * 7);
        p[2 * i + 1] = int16_t(-(i + offset) * 3);
    }
    QByteArray h("RIFF");
    // Appends the low n bytes of v, lowest first, as WAV stores its numbers.
    auto le = [&h](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h.append(char((v >> (8 * i)) & 0xff));
    };
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // data.
    le(36 + data.size(), 4);
    h += "WAVEfmt ";
    // In order: the length of this block, 1 for PCM, two channels, the rate, bytes per second,
    // bytes per frame and bits per sample. The last four must agree with the 4 bytes per frame
    // used above.
    le(16, 4), le(1, 2), le(2, 2), le(44100, 4), le(44100 * 4, 4), le(4, 2), le(16, 2);
    h += "data";
    le(data.size(), 4);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(h + data) == h.size() + data.size();
}

std::vector<int16_t> readWav16(const QString &path)
{
    WaveDocument d;
    // A file that can't be opened gives an empty vector, not a test failure of its own.
    if (!d.OpenFile(path)) return {};
    return d.samples();
}

// The SNR at the lag (in frames, up to maxLag either way) where the two agree best:
// a codec may put its delay before the sound.
double alignedSnrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got, int maxLag)
{
    // Sums the squared differences over count samples of ref. The lag is in frames and is doubled
    // for stereo, so left is compared with left. Places outside got count as silence, so missing
    // sound adds to the error.
    auto err = [&](int lag, size_t from, size_t count) {
        double e = 0;
        for (size_t i = from; i < from + count && i < ref.size(); ++i) {
            const int64_t j = int64_t(i) + int64_t(lag) * 2;
            const double g = j >= 0 && j < int64_t(got.size()) ? got[size_t(j)] : 0;
            e += (ref[i] - g) * (ref[i] - g);
        }
        return e;
    };
    int best = 0;
    // The lag is searched on 8000 samples from 20000 on, not on the whole sound, since up to 2 *
    // maxLag + 1 lags are tried. A ref of 20000 samples or fewer gives an error of 0 at every lag,
    // which leaves the lag at 0.
    double bestErr = err(0, 20000, 8000);
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double e = err(lag, 20000, 8000);
        if (e < bestErr) bestErr = e, best = lag;
    }
    double sig = 0;
    for (int16_t v : ref) sig += double(v) * v;
    // The error at the chosen lag is taken over the whole reference. Its floor of 1 keeps an exact
    // copy from dividing by zero.
    return 10 * std::log10(sig / std::max(err(best, 0, ref.size()), 1.0));
}

// Keeps the recorder's events as lines of text in the order they came, so one list comparison
// checks their kind, order, count and result together.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        QObject::connect(&rec, &SoundRecorder::LoadStarted, [this] { events << "LoadStarted"; });
        QObject::connect(&rec, &SoundRecorder::ConversionDone, [this](int r) { events << QString("ConversionDone %1").arg(r); });
        QObject::connect(&rec, &SoundRecorder::RecordingDone, [this](int r) { events << QString("RecordingDone %1").arg(r); });
        QObject::connect(&rec, &SoundRecorder::EditStarted, [this] { events << "EditStarted"; });
        // The first argument of EditDone is dropped; the log holds just the result, 1 for an edit
        // made and 0 for one that failed.
        QObject::connect(&rec, &SoundRecorder::EditDone, [this](int, int r) { events << QString("EditDone %1").arg(r); });
        QObject::connect(&rec, &SoundRecorder::ExportDone, [this](int r) { events << QString("ExportDone %1").arg(r); });
        QObject::connect(&rec, &SoundRecorder::AnalysisDone, [this] { events << "AnalysisDone"; });
    }
    RecorderSound *sound() { return rec.RecordedSound(); }
    // Waits for the running job to end, then a little more so a second event would show.
    void settle()
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // after a timeout.
        ASSERT_TRUE(platform::waitUntil([this] { return !sound()->busy(); }, 60000));
        platform::waitFor(30);
    }
    // Mode 1 appends, 2 mixes and 3 inserts. The position is in milliseconds and has no effect
    // with mode 1. Since mode 1 is the default, a test that wants just the new file calls
    // FreeSound() first.
    void load(const QString &path, int mode = 1, int at = 0)
    {
        rec.SetLoadMode(mode);
        if (mode == 3) rec.SetInsertPosition(at);
        if (mode == 2) rec.SetMixPosition(at);
        ASSERT_EQ(rec.ConvertFile(44100, 2, 16, Mem, path), 0);
        settle();
    }
    std::vector<int16_t> all() { return sound()->document()->samples(); }
    // Runs one export to its end and returns the code of its event, with 0 for success. Formats
    // are 1 for WAV, 2 for MP3 and 3 for WMA; an end of -1 means the end of the sound. The log is
    // cleared first, so events from before the call are lost to the caller.
    int exportRange(int fmt, int rate, int ch, int bits, int from, int to, const QString &path)
    {
        events.clear();
        rec.setExportFormat(fmt);
        EXPECT_EQ(sound()->ExportRange(rate, ch, bits, from, to, path), 0);
        settle();
        EXPECT_EQ(events.size(), 1) << events.join(", ").toStdString();
        // Takes what follows the first space: "ExportDone 0" gives 0. If no event came, -1 keeps
        // the result from looking like success.
        return events.isEmpty() ? -1 : events.last().section(' ', 1).toInt();
    }

    TestDir dir;
    SoundRecorder rec;
    QStringList events;
};

} // namespace

TEST_F(SoundTest, EveryCommonFormatLoadsWithOneDoneEvent)
{
    const QString wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, 44100, 2, 2.0, 440, 0.5, 0.5));
    const QStringList exts = {"wav", "mp3", "flac", "ogg", "wma", "m4a"};
    for (const QString &ext : exts) {
        SCOPED_TRACE(ext.toStdString());
        QString file = wav;
        if (ext != "wav") {
            file = dir.file("tone." + ext);
            QStringList args = {"-v", "error", "-y", "-i", wav};
            if (ext == "m4a") args << "-c:a" << "aac";
            if (ext == "ogg") args << "-c:a" << "libvorbis";
            if (ext == "wma") args << "-c:a" << "wmav2";
            int code = -1;
            runTool("ffmpeg", args << file, &code);
            ASSERT_EQ(code, 0);
        }
        // load() appends by default, so without this the duration would grow by two seconds with
        // each format.
        sound()->FreeSound();
        events.clear();
        load(file);
        EXPECT_EQ(events, QStringList({"LoadStarted", "ConversionDone 0"}));
        // Lossy formats may add delay or padding, hence the 60 ms either way.
        EXPECT_NEAR(sound()->SoundDuration(), 2000, 60);
        EXPECT_GT(toneShare(all(), 44100, 2, 440), 0.3);
    }
}

TEST_F(SoundTest, LoadModesAndPastesPutTheSoundWhereAsked)
{
    const QString a = dir.file("a.wav"), b = dir.file("b.wav");
    ASSERT_TRUE(writeRampWav(a, 44100));
    ASSERT_TRUE(writeRampWav(b, 4410, 20000));
    const std::vector<int16_t> A = readWav16(a), B = readWav16(b);
    // 250 ms at 44100 Hz is exactly frame 11025, so no rounding enters the expected sounds.
    const int64_t at = WaveDocument::msToFrames(250, 44100);

    // Joins pieces given as frame ranges, end excluded; the factor 2 turns frames into positions
    // in the interleaved samples.
    auto concat = [](std::initializer_list<std::pair<const std::vector<int16_t> *, std::pair<int64_t, int64_t>>> parts) {
        std::vector<int16_t> out;
        for (auto &p : parts) out.insert(out.end(), p.first->begin() + p.second.first * 2, p.first->begin() + p.second.second * 2);
        return out;
    };
    // The mix adds b to a from the given place and clips at the 16-bit limits; the samples before
    // and after b stay those of a.
    std::vector<int16_t> mixed = A;
    for (size_t i = 0; i < B.size(); ++i)
        mixed[size_t(at * 2) + i] = int16_t(std::clamp(int(A[size_t(at * 2) + i]) + int(B[i]), -32768, 32767));
    struct Case {
        const char *name;
        int mode;
        std::vector<int16_t> expected;
    } cases[] = {
        {"append", 1, concat({{&A, {0, 44100}}, {&B, {0, 4410}}})},
        {"insert", 3, concat({{&A, {0, at}}, {&B, {0, 4410}}, {&A, {at, 44100}}})},
        {"mix", 2, mixed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sound()->FreeSound();
        load(a);
        // The position is passed for append too, where it must make no difference.
        load(b, c.mode, 250);
        EXPECT_TRUE(all() == c.expected);

        // The clipboard's sound goes to the same place by the same modes.
        sound()->FreeSound();
        load(b);
        // The sound holds just b at this point, so the whole range put on the clipboard is b
        // alone.
        ASSERT_EQ(sound()->CopyRange(0, -1), 0);
        EXPECT_TRUE(SoundRecorder::ClipboardHasSound());
        sound()->FreeSound();
        load(a);
        rec.SetLoadMode(c.mode);
        // Both positions are set whatever the mode is, and the load mode alone decides whether one
        // of them is used.
        rec.SetInsertPosition(250);
        rec.SetMixPosition(250);
        events.clear();
        ASSERT_EQ(rec.PasteSoundFromClipboard(44100, 2, 16, ""), 0);
        settle();
        EXPECT_EQ(events, QStringList({"LoadStarted", "ConversionDone 0"}));
        EXPECT_TRUE(all() == c.expected);
    }
}

TEST_F(SoundTest, BadFilesFailOnceAndLeaveTheSound)
{
    const QString good = dir.file("good.wav");
    ASSERT_TRUE(writeRampWav(good, 22050));
    const QString text = dir.file("notes.mp3"), empty = dir.file("empty.wav"), cut = dir.file("cut.mp3");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("this is not a sound at all\n").repeated(200));
    }
    // The temporary QFile is closed at the end of the statement and leaves a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        const QString mp3 = dir.file("whole.mp3");
        int code = -1;
        runTool("ffmpeg", {"-v", "error", "-y", "-i", good, mp3}, &code);
        ASSERT_EQ(code, 0);
        QFile in(mp3);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Keeps the first 300 bytes, so the file begins like a real MP3 but has to fail as a load.
        out.write(in.read(300));
    }
    load(good);
    const std::vector<int16_t> before = all();
    for (const QString &bad : {text, empty, cut, dir.file("missing.flac")}) {
        SCOPED_TRACE(bad.toStdString());
        events.clear();
        // load() expects the start to succeed even for the missing file. A load into the sound
        // reports a bad source with RecordingDone 0, unlike a conversion to a WAV file, which
        // refuses a missing source at once.
        load(bad);
        EXPECT_EQ(events, QStringList({"LoadStarted", "RecordingDone 0"}));
        EXPECT_NE(rec.LastError(), 0);
        // Loads append here, so a decoder that had delivered part of a bad file into the sound
        // would show as extra samples.
        EXPECT_TRUE(all() == before);
        EXPECT_EQ(sound()->frames(), 22050);
    }
}

TEST_F(SoundTest, ALoadResamplesAsTheConverterWritesIt)
{
    // The sound decodes in memory; the converter's raw file is the reference.
    const QString mono = dir.file("mono22.wav"), mp3 = dir.file("s48.mp3");
    ASSERT_TRUE(writeSineWav(mono, 22050, 1, 1.5, 440, 0.5));
    int code = -1;
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=2",
                       "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", mp3},
            &code);
    ASSERT_EQ(code, 0);
    // One source has to go up in rate and from one channel to two, the other down from 48000 Hz,
    // so resampling in both directions is compared.
    for (const QString &src : {mono, mp3}) {
        SCOPED_TRACE(src.toStdString());
        conv::Job cj;
        cj.src = src.toStdString();
        cj.dst = dir.file("ref.raw").toStdString();
        cj.out.kind = conv::OutKind::RawPcm;
        std::atomic<bool> abort{false};
        // The job runs to its end inside this call, so the raw file can be read straight after it.
        // The abort flag stays false throughout.
        ASSERT_EQ(conv::runJob(cj, [](int) {}, abort).code, 0);
        QFile raw(dir.file("ref.raw"));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        std::vector<int16_t> ref(size_t(bytes.size()) / 2);
        std::memcpy(ref.data(), bytes.constData(), ref.size() * 2);

        sound()->FreeSound();
        load(src);
        // The sizes are compared separately so that a difference in length shows as two numbers,
        // not just as unequal sounds.
        EXPECT_EQ(all().size(), ref.size());
        EXPECT_TRUE(all() == ref);
    }
}

TEST_F(SoundTest, AppendsInTurnKeepEverySampleAndOneTooLongLeavesTheSound)
{
    // Pieces of different lengths, so the sound grows past its room more than once;
    // while it plays it cannot make room ahead and grows when the piece is merged.
    std::vector<QString> pieces;
    std::vector<int16_t> expected;
    for (int i = 0; i < 5; ++i) {
        pieces.push_back(dir.file(QString("p%1.wav").arg(i)));
        // The lengths are 20000, 27919, 35838, 43757 and 51676 frames. The offset gives each piece
        // its own stretch of the ramp, so pieces joined in the wrong order would not match.
        ASSERT_TRUE(writeRampWav(pieces.back(), 20000 + 7919 * i, 100000 * i));
        const std::vector<int16_t> s = readWav16(pieces.back());
        expected.insert(expected.end(), s.begin(), s.end());
    }
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        sound()->FreeSound();
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The first piece has nothing before it to play. Playback is started again for each
            // later one, so the load begins while the sound is playing.
            if (playing && i > 0) sound()->PlayRange(0, -1);
            load(pieces[i]);
        }
        EXPECT_EQ(all().size(), expected.size());
        EXPECT_TRUE(all() == expected);
    }

    const std::vector<int16_t> before = all();
    // Piece 0 has 20000 frames, so this limit is one frame short of what the longer sound needs.
    sound()->maxFrames = sound()->frames() + 19999;
    // Append and insert both lengthen the sound, so both must respect the limit. The refused
    // append leaves the length as it was, so the same limit serves the insert.
    for (const int mode : {1, 3}) {
        events.clear();
        load(pieces[0], mode, 100);
        EXPECT_EQ(events, QStringList({"LoadStarted", "RecordingDone 0"}));
        EXPECT_EQ(rec.LastError(), RecorderSound::TooLong);
        EXPECT_TRUE(all() == before);
    }
}

TEST_F(SoundTest, ASecondJobIsRefusedAndTheFirstEndsOnce)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 20.0));
    load(a);
    events.clear();
    // The edit runs in the background, and the three calls after it are made before settle() lets
    // it finish.
    ASSERT_EQ(sound()->DeleteRange(0, 1000), 0);
    EXPECT_NE(rec.ConvertFile(44100, 2, 16, Mem, a), 0);
    EXPECT_NE(sound()->InsertSilenceAt(0, 10), 0);
    EXPECT_NE(sound()->ExportRange(44100, 2, 16, 0, -1, dir.file("x.wav")), 0);
    settle();
    // The log holds the first job's two events and nothing else: refused calls answer with their
    // return value and send no event.
    EXPECT_EQ(events, QStringList({"EditStarted", "EditDone 1"}));
    // One second of the twenty was deleted, which leaves 19 * 44100 = 837900 frames.
    EXPECT_EQ(sound()->frames(), 19 * 44100);
    EXPECT_FALSE(QFile::exists(dir.file("x.wav")));
}

TEST_F(SoundTest, EditsChangeExactlyTheirRange)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeRampWav(a, 44100));
    const std::vector<int16_t> A = readWav16(a);
    // At 44100 Hz these are frames 4410 and 13230, so the range holds 8820 frames.
    const int64_t f100 = WaveDocument::msToFrames(100, 44100), f300 = WaveDocument::msToFrames(300, 44100);
    auto slice = [&A](int64_t from, int64_t to) { return std::vector<int16_t>(A.begin() + from * 2, A.begin() + to * 2); };
    // Takes x by value, so the piece is appended to a copy and calls can be nested.
    auto join = [](std::vector<int16_t> x, const std::vector<int16_t> &y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    // The edit is kept as a function because it must run on a sound loaded afresh for its row.
    // What it returns is the start code; result is the number its EditDone event carries. The
    // overlong silence starts normally, ends with 0 and must leave the sound as loaded.
    struct Case {
        const char *name;
        std::function<int()> edit;
        std::vector<int16_t> expected;
        int result;
    } cases[] = {
        {"delete", [this] { return sound()->DeleteRange(100, 300); }, join(slice(0, f100), slice(f300, 44100)), 1},
        {"delete reversed", [this] { return sound()->DeleteRange(300, 100); }, join(slice(0, f100), slice(f300, 44100)), 1},
        {"delete to the end", [this] { return sound()->DeleteRange(100, -1); }, slice(0, f100), 1},
        {"reduce", [this] { return sound()->ReduceToRange(100, 300); }, slice(f100, f300), 1},
        {"silence", [this] { return sound()->InsertSilenceAt(100, 200); },
         join(join(slice(0, f100), std::vector<int16_t>(size_t(f300 - f100) * 2, 0)), slice(f100, 44100)), 1},
        {"silence too long to hold", [this] { return sound()->InsertSilenceAt(100, 999999999); }, A, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sound()->FreeSound();
        load(a);
        events.clear();
        ASSERT_EQ(c.edit(), 0);
        settle();
        EXPECT_EQ(events, QStringList({"EditStarted", QString("EditDone %1").arg(c.result)}));
        EXPECT_TRUE(all() == c.expected);
        // The sound's own frame count must follow the edit along with its samples.
        EXPECT_EQ(sound()->frames(), int64_t(c.expected.size() / 2));
    }
}

TEST_F(SoundTest, WavPiecesCutBetweenSamplesJoinBackToTheSource)
{
    const QString a = dir.file("a.wav");
    // The 17 extra frames end the sound between two whole milliseconds, so the last piece is
    // complete only if -1 means the true end.
    ASSERT_TRUE(writeRampWav(a, 3 * 44100 + 17));
    load(a);
    const std::vector<int16_t> source = all();
    // Every cut falls between two samples (a millisecond is 44.1 frames).
    const int cuts[] = {0, 333, 1001, 2017, -1};
    std::vector<int16_t> joined;
    for (int i = 0; i + 1 < int(std::size(cuts)); ++i) {
        const QString piece = dir.file(QString("p%1.wav").arg(i));
        ASSERT_EQ(exportRange(1, 44100, 2, 16, cuts[i], cuts[i + 1], piece), 0);
        const std::vector<int16_t> s = readWav16(piece);
        joined.insert(joined.end(), s.begin(), s.end());
    }
    EXPECT_EQ(joined.size(), source.size());
    EXPECT_TRUE(joined == source);
    // QDir::Hidden is needed because the names looked for begin with a dot; without it a part file
    // left behind would not be listed.
    EXPECT_TRUE(QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SoundTest, ExportsWriteTheirFormatAtTheExactLength)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 3.0, 440, 0.5, 0.5));
    load(a);
    // These are frames 22050 and 110250, so the reference holds 88200 frames.
    const int64_t from = WaveDocument::msToFrames(500, 44100), to = WaveDocument::msToFrames(2500, 44100);
    const std::vector<int16_t> src = sound()->document()->samples(from, to - from);
    // A minSnr of -100 skips the sample comparison. That is needed for the rows with another rate
    // or channel count, as alignedSnrDb() compares stereo samples one by one.
    struct Case {
        int fmt, rate, ch, bits;
        const char *file, *codec, *format;
        int64_t slack;      // frames the decoded length may differ by
        double minSnr;
        int kbps;           // 0: not checked
    } cases[] = {
        {2, 44100, 2, 16, "s.mp3", "mp3", "mp3", 0, 15, 192},
        {3, 44100, 2, 16, "s.wma", "wmav2", "asf", 2048, 10, 128},
        {2, 22050, 1, 16, "m.mp3", "mp3", "mp3", 0, -100, 96},
        {3, 22050, 1, 16, "m.wma", "wmav2", "asf", 2048, -100, 64},
        {1, 22050, 1, 8, "m8.wav", "pcm_u8", "wav", 0, -100, 0},
        {1, 48000, 2, 16, "h.wav", "pcm_s16le", "wav", 0, -100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = dir.file(c.file);
        ASSERT_EQ(exportRange(c.fmt, c.rate, c.ch, c.bits, 500, 2500, out), 0);
        const auto info = probe(out);
        EXPECT_EQ(info["codec_name"], c.codec);
        EXPECT_EQ(info["format_name"], c.format);
        EXPECT_EQ(info["sample_rate"].toInt(), c.rate);
        EXPECT_EQ(info["channels"].toInt(), c.ch);
        const std::vector<int16_t> back = decode(out, c.rate, c.ch);
        // The range scaled to the output rate: 88200 * 22050 / 44100 = 44100 frames, or 96000 at
        // 48000 Hz.
        const int64_t expected = (to - from) * c.rate / 44100;
        // Resampled output may differ by one more frame, for rounding.
        EXPECT_NEAR(double(back.size() / c.ch), double(expected), double(c.slack + (c.rate == 44100 ? 0 : 1)));
        if (c.minSnr > -100) {
            // The length slack also bounds the lag search: MP3 has to line up without a shift,
            // while WMA may sit up to 2048 frames off.
            EXPECT_GT(alignedSnrDb(src, back, int(c.slack)), c.minSnr);
        }
        if (c.kbps) {
            EXPECT_NEAR(info["bit_rate"].toInt() / 1000.0, c.kbps, 1);
        }
    }
}

TEST_F(SoundTest, AFailedOrStoppedExportLeavesNoFile)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 30.0));
    load(a);
    // A folder that is a regular file refuses the write, for root too.
    const QString plain = dir.file("plain");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (int fmt : {1, 2, 3}) {
        SCOPED_TRACE(fmt);
        // exportRange() expects the start to succeed, so an unwritable place is reported by the
        // ExportDone event. The empty path below is refused by the call itself.
        EXPECT_NE(exportRange(fmt, 44100, 2, 16, 0, 1000, plain + "/x.out"), 0);
    }
    EXPECT_NE(sound()->ExportRange(44100, 2, 16, 0, 100, ""), 0);

    // FreeSound in the middle of an MP3 export: no file, partial or whole, and no event.
    events.clear();
    rec.setExportFormat(2);
    ASSERT_EQ(sound()->ExportRange(44100, 2, 16, 0, -1, dir.file("long.mp3")), 0);
    // Partly written output proves that the export is at work when FreeSound() comes; stopping it
    // earlier would leave nothing to clean up.
    ASSERT_TRUE(platform::waitUntil([this] { return !events.isEmpty() || partWritten(dir.file("long.mp3")); }, kHangMs, 5));
    sound()->FreeSound();
    // The export is given up, not waited for: its thread removes what it wrote as it ends.
    ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 5));
    // Leaves time for an event that is still on its way after the thread has ended, so the empty
    // log means something.
    platform::waitFor(100);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_EQ(sound()->SoundDuration(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({"long*"}).isEmpty());
}

TEST_F(SoundTest, ReloadAnalysesAndTheViewReportsOrderedSelections)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 4.0));
    load(a);
    QWidget host;
    host.resize(400, 200);
    RecorderWaveform *view = rec.WaveformView();
    view->CreateView(&host, 0, 0, 400, 200);
    QSignalSpy started(&rec, &SoundRecorder::AnalysisStarted), progress(&rec, &SoundRecorder::AnalysisProgress);
    events.clear();
    // The analysis is a job of the sound, so settle() waits for it as for a load.
    view->ReloadView();
    settle();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(events, QStringList({"AnalysisDone"}));
    EXPECT_GT(sound()->peakLevel(), 16000);

    QSignalSpy sel(&rec, &SoundRecorder::SelectionChanged);
    int flag = -1, b = -1, e = -1;
    // The ends are given in reverse; both GetSelection() and the signal must report them as 1000
    // to 3000.
    view->SetSelection(1, 3000, 1000);
    view->GetSelection(flag, b, e);
    EXPECT_EQ(QList<int>({flag, b, e}), QList<int>({1, 1000, 3000}));
    ASSERT_EQ(sel.count(), 1);
    EXPECT_EQ(sel.last(), QList<QVariant>({1, 1000, 3000}));
    view->SetSelection(1, 2000, 2000);   // a bare position still counts as selected
    view->GetSelection(flag, b, e);
    EXPECT_EQ(QList<int>({flag, b, e}), QList<int>({1, 2000, 2000}));
    // With the flag at 0 nothing is selected, so just the flag is checked.
    view->SetSelection(0, 0, -1);
    view->GetSelection(flag, b, e);
    EXPECT_EQ(flag, 0);

    QSignalSpy range(&rec, &SoundRecorder::RangeChanged);
    view->DisplayWaveform(1000, 2000);
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.last(), QList<QVariant>({1000, 2000}));
    view->ZoomToFullSound();
    // The full range is reported in milliseconds, 4000 for the four-second file.
    EXPECT_EQ(range.last(), QList<QVariant>({0, 4000}));
}

TEST_F(SoundTest, TimesAndVolume)
{
    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms. The third call turns the last argument off and
    // expects neither hours nor milliseconds for 125 s.
    EXPECT_EQ(rec.FormatTime(3723456, 1, 1), "01:02:03.456");
    EXPECT_EQ(rec.FormatTime(0, 1, 1), "00:00:00.000");
    EXPECT_EQ(rec.FormatTime(125000, 1, 0), "02:05");
    rec.SetOutputVolume(0, 140);
    // Volume is a percentage, and 140 is cut to 100 when stored.
    EXPECT_EQ(rec.OutputVolume(0), 100);
    rec.SetOutputVolume(0, 35);
    EXPECT_EQ(rec.OutputVolume(0), 35);
    // 35 percent of 65535 is 22937.25; the allowance of 1 covers the rounding to a whole number.
    EXPECT_NEAR(sound()->document()->PlayVolume, 65535 * 0.35, 1);
}

TEST_F(SoundTest, SavesNeitherFollowAPlantedPartLinkNorLoseTheReplacedFilesMode)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 1.0));
    load(a);
    const QString victim = dir.file("victim.txt");
    // The sound's own format (written straight from memory) and an MP3 through the converter.
    for (const auto &[fmt, name] : {std::pair{1, "same.wav"}, std::pair{2, "other.mp3"}}) {
        SCOPED_TRACE(name);
        {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
            v.write("not yours");
        }
        const QString out = dir.file(name);
        {
            QFile old(out);
            // The old file must exist before chmod() can give it the mode that the export has to
            // carry over.
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0600), 0);
        // Puts a link to the victim at the output's name plus ".wlpart". An export that opened
        // this name for writing would go through the link and overwrite the victim.
        ASSERT_TRUE(QFile::link(victim, out + ".wlpart"));
        ASSERT_EQ(exportRange(fmt, 44100, 2, 16, 0, 500, out), 0);
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        EXPECT_EQ(v.readAll(), "not yours");
        // The old file was empty, so a codec found here shows that the export really replaced it.
        EXPECT_FALSE(probe(out)["codec_name"].isEmpty());
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST_F(SoundTest, AnExportReplacesALinkAndIsWholeOrSaysWhyOnAFullDisk)
{
    const QString a = dir.file("a.wav");
    ASSERT_TRUE(writeSineWav(a, 44100, 2, 1.0));
    load(a);
    for (const auto &[fmt, name] : {std::pair{1, "take.wav"}, std::pair{2, "take.mp3"}}) {
        SCOPED_TRACE(name);
        // A link at the name is replaced; the file it names stays as it was.
        const QString victim = dir.file("victim.txt");
        {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
            v.write("not yours");
        }
        const QString linked = dir.file(QString("linked-") + name);
        // Here the link stands at the output name itself. Writing through it would change the
        // victim and leave the link in place, and both are checked.
        ASSERT_TRUE(QFile::link(victim, linked));
        ASSERT_EQ(exportRange(fmt, 44100, 2, 16, 0, 500, linked), 0);
        EXPECT_FALSE(QFileInfo(linked).isSymLink());
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        EXPECT_EQ(v.readAll(), "not yours");
        // The size of a complete export, used below to size the free space and to recognise a
        // whole file.
        const qint64 whole = QFileInfo(linked).size();

        // The free space runs from none, through half the file and exactly the file, to half as
        // much again.
        for (const double share : {0.0, 0.5, 1.0, 1.5}) {
            SCOPED_TRACE(share);
            SmallDisk disk;
            const QString out = disk.file(name);
            {
                // The older file is written before the space is cut down, so it already has its
                // room on the disk when the export begins.
                QFile older(out);
                ASSERT_TRUE(older.open(QIODevice::WriteOnly));
                older.write(QByteArray(3000, 'o'));
            }
            disk.leaveFree(qint64(whole * share));
            int result = -1;
            {
                // Held in a block of its own, so it goes out of scope before the files are looked
                // at.
                auto limit = disk.limit();
                result = exportRange(fmt, 44100, 2, 16, 0, 500, out);
            }
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Either outcome is accepted, as a share doesn't say which one must follow. A success
            // has to be the whole file, and a failure has to name the full disk and leave the
            // older file byte for byte.
            if (result == 0) {
                EXPECT_EQ(f.size(), whole);
            } else {
                EXPECT_EQ(result, int(conv::OutputNotWritable));
                EXPECT_TRUE(sound()->lastExportErrorText().endsWith(disk.fullText()))
                    << sound()->lastExportErrorText().toStdString();
                EXPECT_EQ(f.readAll(), QByteArray(3000, 'o'));
            }
            // Hidden files are listed too, so a part file with a leading dot would show. With
            // .filler set aside, the output name must be the one file left after success and
            // failure alike.
            QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(".filler");
            EXPECT_EQ(left, QStringList{name});
        }
    }
}
