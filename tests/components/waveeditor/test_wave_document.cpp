// The wave-editor document: opening and saving, the selection rule, edits,
// effects and undo, on small WAV files written by the test.
#include "waveeditor/WaveDocument.h"

#include "WaveFixtures.h"
#include "common/TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace wavetest;

namespace {

class WaveDoc : public ::testing::Test {
protected:
    TestDir dir;
    WaveDocument doc;

    // Opens a stereo 44100 Hz document holding these samples.
    void open(const std::vector<int16_t> &s, int rate = 44100, int channels = 2)
    {
        const QString path = dir.file("in.wav");
        ASSERT_TRUE(writeFile(path, wavBytes(rate, channels, s)));
        ASSERT_TRUE(doc.OpenFile(path));
    }
    void select(int64_t start, int64_t end)
    {
        doc.setSelectionStart(start);
        doc.setSelectionEnd(end);
        doc.setSelectionActive(true);
    }
    int16_t left(int64_t frame) const { return doc.samples(frame, 1)[0]; }
};

} // namespace

TEST_F(WaveDoc, OpensWavFilesOfEverySampleSizeAndRefusesBadHeaders)
{
    // 8- and 24-bit files come in at 16 bits.
    const std::vector<int16_t> s{0, 256, -512, 1024, 32512, -32768};
    for (int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        const QString path = dir.file(QString("b%1.wav").arg(bits));
        ASSERT_TRUE(writeFile(path, wavBytes(22050, 1, s, bits)));
        ASSERT_TRUE(doc.OpenFile(path));
        EXPECT_EQ(doc.SampleRate(), 22050);
        EXPECT_EQ(doc.Channels(), 1);
        EXPECT_EQ(doc.samples(), s);
    }

    // What is open stays open when a bad file is offered, and the file is untouched.
    open(ramp(100));
    QByteArray good = wavBytes(44100, 2, ramp(10));
    QByteArray badFormat = good;
    qToLittleEndian<uint16_t>(0, badFormat.data() + 22);   // no channels
    QByteArray aiff("FORM\0\0\0\x20" "AIFFCOMM", 16);
    const struct { const char *name; QByteArray bytes; } bad[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("just some text, not a sound")},
        {"cut header", good.left(30)},
        {"no channels", badFormat},
        {"aiff", aiff + QByteArray(64, '\0')},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        const QString path = dir.file(QString(b.name) + ".wav");
        ASSERT_TRUE(writeFile(path, b.bytes));
        EXPECT_FALSE(doc.OpenFile(path));
        EXPECT_EQ(readFile(path), b.bytes);
        EXPECT_EQ(doc.SampleCount(), 100);
    }
    EXPECT_FALSE(doc.OpenFile(dir.file("missing.wav")));
    EXPECT_TRUE(doc.isOpen());
}

TEST_F(WaveDoc, SavesBitExactAndNeverLeavesAHalfFile)
{
    const auto s = sine(5000, 440, 20000);
    open(s);
    const QString out = dir.file("out.wav");
    ASSERT_TRUE(doc.SaveDocument(out));
    EXPECT_EQ(readFile(out), wavBytes(44100, 2, s));

    select(1000, 1010);
    ASSERT_TRUE(doc.SaveSelectionAs(dir.file("sel.wav")));
    WaveDocument other;
    ASSERT_TRUE(other.OpenFile(dir.file("sel.wav")));
    EXPECT_EQ(other.samples(), doc.samples(1000, 10));

    // A folder that is a regular file, and a write cut short by a size limit:
    // the old file stays whole and no stray file is left.
    writeFile(dir.file("plain"), "x");
    EXPECT_FALSE(doc.SaveDocument(dir.file("plain") + "/x.wav"));
    const QByteArray before = readFile(out);
    ASSERT_TRUE(doc.Amplify(50));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(doc.SaveDocument(out));
    }
    EXPECT_EQ(readFile(out), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);   // in, out, sel, plain
}

// The INFO list of the file opened (odd-sized fields and their pad bytes, a LIST
// chunk after the samples) goes into the saved file.
TEST_F(WaveDoc, TheInfoListOfTheFileOpenedIsSavedWithIt)
{
    const QByteArray plain = wavBytes(8000, 1, ramp(50));
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const QByteArray info = "INFO" + QByteArray("INAM") + le32(5) + "Song" + '\0' + '\0' + "IART" + le32(8) +
                            QByteArray("Me \xF0\x9F\x8E\xB8\0", 8) + "ICMT" + le32(0);
    QByteArray file = plain + "LIST" + le32(quint32(info.size())) + info;
    file.replace(4, 4, le32(quint32(file.size() - 8)));
    const QString in = dir.file("info.wav"), out = dir.file("out.wav");
    ASSERT_TRUE(writeFile(in, file));
    ASSERT_TRUE(doc.OpenFile(in));
    EXPECT_EQ(doc.InfoText(1), "Song");
    EXPECT_EQ(doc.InfoText(2), QString::fromUtf8("Me \xF0\x9F\x8E\xB8"));
    ASSERT_TRUE(doc.SaveDocument(out));
    const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=title,artist", "-of",
                                                  "default=nw=1", out});
    EXPECT_EQ(QString::fromUtf8(probe).trimmed().split('\n'),
              (QStringList{"TAG:title=Song", QString::fromUtf8("TAG:artist=Me \xF0\x9F\x8E\xB8")}));
}

TEST_F(WaveDoc, ASaveReplacesALinkAndIsWholeOrSaysWhyOnAFullDisk)
{
    const auto s = sine(20000, 440, 20000);
    open(s);
    const QByteArray saved = wavBytes(44100, 2, s);
    // A link at the name is replaced; the file it names stays as it was.
    const QString victim = dir.file("victim.txt");
    ASSERT_TRUE(writeFile(victim, "precious"));
    const QString linked = dir.file("linked.wav");
    ASSERT_TRUE(QFile::link(victim, linked));
    ASSERT_TRUE(doc.SaveDocument(linked));
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readFile(linked), saved);
    EXPECT_EQ(readFile(victim), "precious");

    for (const double share : {0.0, 0.5, 1.0, 1.5}) {
        SCOPED_TRACE(share);
        SmallDisk disk;
        const QString out = disk.file("take.wav");
        const QByteArray older(5000, 'o');
        ASSERT_TRUE(writeFile(out, older));
        disk.leaveFree(qint64(saved.size() * share));
        bool ok = false;
        {
            auto limit = disk.limit();
            ok = doc.SaveDocument(out);
        }
        EXPECT_EQ(readFile(out), ok ? saved : older);
        if (!ok) {
            EXPECT_EQ(doc.saveErrorText(), disk.fullText());
        }
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".filler");
        EXPECT_EQ(left, QStringList{"take.wav"});
    }
}

TEST_F(WaveDoc, AnEmptySelectionMeansTheWholeDocumentAndSelectionsAreClamped)
{
    open(std::vector<int16_t>(200, 1000));
    // Inactive: everything.
    doc.setSelectionStart(50);
    doc.setSelectionEnd(60);
    ASSERT_TRUE(doc.Amplify(200));
    EXPECT_EQ(doc.samples(), std::vector<int16_t>(200, 2000));
    // Active but empty (end not after start): everything.
    select(60, 60);
    ASSERT_TRUE(doc.Amplify(50));
    EXPECT_EQ(doc.samples(), std::vector<int16_t>(200, 1000));
    // Active, running past the end: up to the end.
    select(90, 5000);
    ASSERT_TRUE(doc.SilenceSelection());
    EXPECT_EQ(left(89), 1000);
    EXPECT_EQ(left(90), 0);
    EXPECT_EQ(left(99), 0);
    // Negative positions count as 0.
    select(-10, 5);
    ASSERT_TRUE(doc.Cut());
    EXPECT_EQ(doc.SampleCount(), 95);
}

TEST_F(WaveDoc, CutCopyPasteAndMix)
{
    open(ramp(100));
    const auto all = doc.samples();
    select(10, 20);
    ASSERT_TRUE(doc.Cut());
    EXPECT_EQ(doc.SampleCount(), 90);
    EXPECT_EQ(left(10), 20);
    EXPECT_FALSE(doc.SelectionActive());
    EXPECT_EQ(doc.SelectionStart(), 10);

    // No selection: Paste inserts at the selection start; the pasted part is selected.
    doc.setSelectionStart(0);
    ASSERT_TRUE(doc.Paste());
    EXPECT_EQ(doc.SampleCount(), 100);
    EXPECT_EQ(left(0), 10);
    EXPECT_EQ(left(9), 19);
    EXPECT_EQ(left(10), 0);
    EXPECT_TRUE(doc.SelectionActive());
    EXPECT_EQ(doc.SelectionStart(), 0);
    EXPECT_EQ(doc.SelectionEnd(), 10);

    // A selection: Paste replaces it.
    select(50, 80);
    ASSERT_TRUE(doc.Paste());
    EXPECT_EQ(doc.SampleCount(), 80);
    EXPECT_EQ(left(50), 10);
    EXPECT_EQ(left(60), 80);

    // Mix at 50/50 averages; a clip past the end lengthens the document.
    open(std::vector<int16_t>(20, 1000));   // 10 frames
    select(0, 4);
    ASSERT_TRUE(doc.Copy());
    doc.setSelectionActive(false);
    doc.setSelectionStart(8);
    ASSERT_TRUE(doc.MixPaste(50, 50));
    EXPECT_EQ(doc.SampleCount(), 12);
    EXPECT_EQ(left(7), 1000);
    EXPECT_EQ(left(8), 1000);    // 1000/2 + 1000/2
    EXPECT_EQ(left(10), 500);    // past the end: the clip alone at its level
    open(std::vector<int16_t>(20, 30000));
    select(0, 10);
    ASSERT_TRUE(doc.Copy());
    ASSERT_TRUE(doc.MixPaste(100, 100));
    EXPECT_EQ(left(0), 32767);

    // A clip of another rate is refused.
    open(ramp(10), 22050);
    const auto before = doc.samples();
    EXPECT_FALSE(doc.Paste());
    EXPECT_FALSE(doc.MixPaste(50, 50));
    EXPECT_EQ(doc.samples(), before);
    (void)all;
}

TEST_F(WaveDoc, EffectsGiveTheirValuesAndSaturate)
{
    // Amplify, Normalize, Invert at the 16-bit limits.
    const std::vector<int16_t> s{100, -100, 20000, -20000, 32767, -32768};
    struct Case { const char *what; std::function<bool()> run; std::vector<int16_t> want; };
    const Case cases[] = {
        {"amplify 150", [&] { return doc.Amplify(150); }, {150, -150, 30000, -30000, 32767, -32768}},
        {"amplify 0", [&] { return doc.Amplify(0); }, {0, 0, 0, 0, 0, 0}},
        {"invert", [&] { return doc.Invert(); }, {-100, 100, -20000, 20000, -32767, 32767}},
        {"normalize 50", [&] { return doc.Normalize(50); },
         {50, -50, 10000, -10000, 16383, -16384}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(s, 44100, 1);
        ASSERT_TRUE(c.run());
        EXPECT_EQ(doc.samples(), c.want);
    }

    // Normalize: the peak becomes the share of full scale asked for.
    open(sine(4410, 441, 5000));
    ASSERT_TRUE(doc.Normalize(98));
    int peak = 0;
    for (int16_t v : doc.samples())
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_EQ(peak, 32112);   // 98 % of 32767
    // Silence stays silence.
    open(std::vector<int16_t>(100, 0));
    EXPECT_TRUE(doc.Normalize(98));
    EXPECT_EQ(doc.samples(), std::vector<int16_t>(100, 0));

    // Fade: a straight ramp from the start level to the end level over the selection.
    open(std::vector<int16_t>(202, 10000));   // 101 frames
    select(0, 101);
    ASSERT_TRUE(doc.Fade(0, 100));
    EXPECT_EQ(left(0), 0);
    EXPECT_EQ(left(50), 5000);
    EXPECT_EQ(left(100), 10000);
    EXPECT_EQ(doc.samples(25, 1), (std::vector<int16_t>{2500, 2500}));

    // Echo: an impulse comes back once, delayMs later at the amplitude.
    std::vector<int16_t> impulse(1000, 0);
    impulse[0] = 10000;
    open(impulse, 1000, 1);
    ASSERT_TRUE(doc.Echo(100, 50));
    EXPECT_EQ(left(100), 5000);
    EXPECT_EQ(left(200), 0);
    EXPECT_EQ(left(150), 0);
    EXPECT_FALSE(doc.Echo(0, 50));
    EXPECT_FALSE(doc.Echo(10, 101));
}

TEST_F(WaveDoc, ReverseTwiceAndStretchKeepsThePitch)
{
    open(ramp(1001));
    const auto before = doc.samples();
    ASSERT_TRUE(doc.Reverse());
    EXPECT_EQ(left(0), 1000);
    EXPECT_EQ(doc.samples(0, 1), (std::vector<int16_t>{1000, -1000}));
    ASSERT_TRUE(doc.Reverse());
    EXPECT_EQ(doc.samples(), before);

    // 1 s of 440 Hz stretched to 120 %: 1.2 s, still about 440 crossings a second.
    open(sine(44100, 440, 16000));
    ASSERT_TRUE(doc.Stretch(120));
    EXPECT_EQ(doc.SampleCount(), 52920);
    const auto out = doc.samples(4410, 44100);
    int crossings = 0;
    for (size_t i = 2; i < out.size(); i += 2)
        crossings += (out[i - 2] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings / 2.0, 440, 15);
    EXPECT_FALSE(doc.Stretch(5));
}

TEST_F(WaveDoc, UndoAndRedoBringBackTheExactSamplesInMemoryAndFromDisk)
{
    for (int64_t budget : {int64_t(1) << 30, int64_t(0)}) {
        SCOPED_TRACE(budget);
        doc.setUndoMemoryBudget(budget);
        doc.TempFolder = dir.path();
        open(sine(3000, 300, 12000));
        std::vector<std::vector<int16_t>> states{doc.samples()};
        const std::vector<std::function<bool()>> edits{
            [&] { select(100, 600); return doc.Cut(); },
            [&] { doc.setSelectionActive(false); doc.setSelectionStart(2000); return doc.Paste(); },
            [&] { select(0, 1500); return doc.Amplify(300); },
            [&] { doc.setSelectionActive(false); return doc.Reverse(); },
            [&] { doc.setSelectionStart(10); return doc.InsertSilenceMs(5); },
            [&] { select(500, 1500); return doc.Stretch(80); },
            [&] { doc.setSelectionActive(false); doc.setSelectionStart(0); return doc.MixPaste(50, 50); },
        };
        for (const auto &edit : edits) {
            ASSERT_TRUE(edit());
            states.push_back(doc.samples());
        }
        EXPECT_FALSE(doc.WaveCanRedo());
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(doc.WaveCanUndo());
            ASSERT_TRUE(doc.WaveUndo());
            EXPECT_EQ(doc.samples(), states[i - 1]) << "undo to state " << i - 1;
        }
        EXPECT_FALSE(doc.WaveCanUndo());
        EXPECT_FALSE(doc.WaveUndo());
        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(doc.WaveRedo());
            EXPECT_EQ(doc.samples(), states[i]) << "redo to state " << i;
        }
        // A new edit after an undo ends the redo.
        ASSERT_TRUE(doc.WaveUndo());
        ASSERT_TRUE(doc.Invert());
        EXPECT_FALSE(doc.WaveCanRedo());
    }
    // The undo selection comes back too.
    open(ramp(100));
    select(10, 20);
    ASSERT_TRUE(doc.Cut());
    ASSERT_TRUE(doc.WaveUndo());
    EXPECT_TRUE(doc.SelectionActive());
    EXPECT_EQ(doc.SelectionStart(), 10);
    EXPECT_EQ(doc.SelectionEnd(), 20);
    // Without undo nothing is kept.
    doc.setUndoEnabled(false);
    ASSERT_TRUE(doc.Amplify(50));
    EXPECT_FALSE(doc.WaveCanUndo());
}

TEST_F(WaveDoc, AnOperationDuringAnotherIsRefused)
{
    open(std::vector<int16_t>(size_t(2 * 600000), 1000));
    int refused = 0, progressEvents = 0, last = -1;
    QObject::connect(&doc, &WaveDocument::Progress, [&](int percent) {
        ++progressEvents;
        EXPECT_GT(percent, last);
        last = percent;
        EXPECT_TRUE(doc.busy());
        refused += !doc.Amplify(10);
        refused += !doc.Cut();
        refused += !doc.WaveUndo();
        refused += !doc.SaveDocument(dir.file("x.wav"));
    });
    ASSERT_TRUE(doc.Amplify(200));
    EXPECT_GT(progressEvents, 1);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(refused, 4 * progressEvents);
    EXPECT_EQ(doc.samples(0, 1)[0], 2000);
    EXPECT_FALSE(QFileInfo::exists(dir.file("x.wav")));
    EXPECT_FALSE(doc.busy());
}

TEST_F(WaveDoc, LevelAtReadsTheLargerChannelAtTheLastSelectionStart)
{
    open({100, -300, -32768, 5, 7, 7});
    const struct { int64_t at; int level; } cases[] = {{0, 300}, {1, 32768}, {2, 7}, {-5, 300}, {99, 7}};
    for (const auto &c : cases) {
        doc.setSelectionStart(c.at);
        EXPECT_EQ(doc.LevelAt(), c.level) << c.at;
    }
    EXPECT_DOUBLE_EQ(doc.SamplesToSeconds(22050), 0.5);
    doc.CloseDocument();
    EXPECT_EQ(doc.LevelAt(), 0);
    EXPECT_FALSE(doc.Amplify(100));
    EXPECT_FALSE(doc.SaveDocument(dir.file("closed.wav")));
    ASSERT_TRUE(doc.NewDocument(8000, 1));
    EXPECT_EQ(doc.SampleCount(), 0);
    // Every edit of an empty document does nothing, safely.
    for (const auto &edit : std::vector<std::function<bool()>>{
             [&] { return doc.Reverse(); }, [&] { return doc.Amplify(150); }, [&] { return doc.Normalize(98); },
             [&] { return doc.Fade(0, 100); }, [&] { return doc.Invert(); }, [&] { return doc.Echo(10, 50); },
             [&] { return doc.Stretch(120); }, [&] { return doc.SilenceSelection(); }, [&] { return doc.Cut(); }})
        EXPECT_TRUE(edit());
    EXPECT_EQ(doc.SampleCount(), 0);
    ASSERT_TRUE(doc.InsertSilenceMs(250));
    EXPECT_EQ(doc.SampleCount(), 2000);
}
