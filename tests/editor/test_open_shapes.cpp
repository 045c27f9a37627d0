// Sources as other programs write them, in the shapes that take each way an open can
// end, opened by the editor and converted by the converter server: a whole one opens
// to what ffmpeg decodes of the untagged file; one whose last frame alone was cut short
// opens up to the frame before and says so, once; a damaged one is refused with the
// converter's reason. The two say the same of the same file. Paste from file, the
// other way a source comes into the document, says it too.
#include "EditorFixture.h"
#include "common/AudioShapes.h"
#include "converter/AudioConvert.h"

#include <QHash>

#include <set>

namespace {

// The converter server's decode of a source to a WAV: its error (0 when none), what it
// said and the samples it wrote.
struct Converted {
    int error = 0;
    QString why, note;
    int64_t frames = -1;
};

QString note(shapes::Words w)
{
    switch (w) {
    case shapes::Words::None: return {};
    case shapes::Words::LastFrameShort: return conv::LastFrameShort;
    case shapes::Words::LastFrameDamaged: return conv::LastFrameDamaged;
    case shapes::Words::EndCutShort: return conv::EndCutShort;
    }
    return {};
}

// The converter server decoding to 16-bit stereo WAV at 44.1 kHz, as the editor does.
void toWav(AudioConverter &conv)
{
    conv.setServerPath(QStringLiteral(WL_BIN_DIR "/wavelorn-converter"));
    conv.setBatchMode(true);
    conv.SetPCMFormat(44100, 2, 16);
}

Converted convert(AudioConverter &conv, const QString &source, const QString &to)
{
    bool done = false;
    int error = -1;
    const auto a = QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { done = p == 100; });
    const auto b = QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
    conv.DecodeToPCM(source, to);
    // The server's own watchdog ends a run that hangs; this only ends a hang of the test.
    platform::waitUntil([&] { return done || error >= 0; }, 300000, 5);
    QObject::disconnect(a);
    QObject::disconnect(b);
    Converted c;
    c.error = error >= 0 ? error : done ? 0 : -2;
    c.why = conv.lastErrorText();
    c.note = conv.lastNote();
    if (c.error == 0)
        c.frames = runTool("soxi", {"-s", to}).trimmed().toLongLong();
    return c;
}

} // namespace

TEST_F(EditorTest, SourcesInEachShapeOpenAsTheConverterConvertsThem)
{
    using shapes::Outcome;
    using shapes::Shape;
    frmDialog2 *e = open();
    AudioConverter conv;
    toWav(conv);
    const QString tone = media.file("tone.wav");
    ASSERT_TRUE(media::makeAudio(tone, {"-ac", "2"}, 1.5));
    // Each way an open ends, and each way the end of the audio is found: a container
    // that states it (a sized WAV), sample frames to the end (a WAV written to a pipe),
    // frames found back from the end (MPEG audio; FLAC and WavPack that state no
    // length), Ogg pages. Every source in every shape is converter_shapes_tests' table,
    // through the same reader.
    struct Case {
        const char *source;
        Shape shape;
    };
    const Case cases[] = {
        {"lame-vbr.mp3", Shape::Whole},          {"lame-vbr.mp3", Shape::Lyrics3Id3v1},
        {"sox.wav", Shape::TagInAudio},          {"pipe.flac", Shape::ApeCoverId3v1},
        {"lame-vbr.mp3", Shape::LastFrameShort}, {"sox.wav", Shape::LastFrameShort},
        {"pipe.wav", Shape::LastShortId3v1},     {"pipe.flac", Shape::LastShortId3v1},
        {"pipe.wv", Shape::LastShortId3v1},      {"lame-vbr.mp3", Shape::CutFramesTagged},
        {"oggenc.ogg", Shape::LastFrameShort},   {"flac.flac", Shape::ZeroedEnd},
        {"lame-cbr.mp3", Shape::CutFramesTagged},
    };
    QHash<QString, shapes::Source> sources;
    for (const shapes::Source &s : shapes::sources())
        sources.insert(s.name, s);
    std::set<Outcome> seen;
    for (const Case &k : cases) {
        ASSERT_TRUE(sources.contains(k.source)) << k.source;
        const shapes::Source &src = sources[k.source];
        const Outcome want = shapes::expected(src, k.shape);
        seen.insert(want);
        SCOPED_TRACE((src.name + " " + shapes::name(k.shape) + ": " + shapes::name(want)).toStdString());
        const QString whole = media.file("whole-" + src.name);
        if (!QFileInfo::exists(whole)) {
            ASSERT_TRUE(src.make(tone, whole));
        }
        const double wholeSeconds = shapes::ffmpegSeconds(whole);
        const QList<shapes::Packet> frames = shapes::packets(whole);
        ASSERT_FALSE(frames.isEmpty());
        // The longest a frame of it lasts (PCM: what ffprobe reads at once).
        const double frameSeconds = wholeSeconds / frames.size() * 1.5 + 0.03;
        const QString source = media.file(QStringLiteral("%1-%2").arg(int(k.shape)).arg(src.name));
        shapes::Made made;
        ASSERT_TRUE(shapes::make(src, k.shape, whole, source, made));

        const Converted c = convert(conv, source, source + ".wav");
        messages.clear();
        ASSERT_TRUE(openFile(source));
        if (want == Outcome::Damaged) {
            EXPECT_EQ(c.error, conv::SourceDamaged) << c.why.toStdString();
            EXPECT_EQ(messages, QStringList({"Open|File has incorrect header information and cannot be edited:\n" + c.why}));
            EXPECT_NE(ED.EditFileName, source);
            continue;
        }
        ASSERT_EQ(c.error, 0) << c.why.toStdString();
        EXPECT_EQ(ED.EditFileName, source);
        // The same samples either way.
        EXPECT_EQ(e->NCTWavPlayer1->SampleCount(), c.frames);
        const double seconds = double(e->NCTWavPlayer1->SampleCount()) / 44100;
        if (want == Outcome::LastShort) {
            EXPECT_EQ(c.note, note(shapes::lastShortWords(src)));
            EXPECT_EQ(messages, QStringList({"Open|" + source + " was opened " + conv::leftOut(c.note.toStdString()) + ": " + c.note + "."}));
            EXPECT_LE(seconds, wholeSeconds + 0.005);
            EXPECT_GE(seconds, wholeSeconds - frameSeconds);
            continue;
        }
        EXPECT_EQ(c.note, QString());
        EXPECT_EQ(messages, QStringList());
        if (want == Outcome::Whole) {
            EXPECT_NEAR(seconds, wholeSeconds, 0.005);
        }
    }
    // Paste from file brings a source into the document the other way: it says the same.
    const struct {
        Shape shape;
        bool named;
    } pastes[] = {{Shape::LastFrameShort, true}, {Shape::Whole, false}};
    for (const auto &p : pastes) {
        const QString pasted = media.file(QStringLiteral("%1-lame-vbr.mp3").arg(int(p.shape)));
        SCOPED_TRACE(pasted.toStdString());
        const int64_t before = e->NCTWavPlayer1->SampleCount();
        messages.clear();
        files.push_back(pasted);
        e->PasteFromFile();
        ASSERT_TRUE(settle());
        EXPECT_GT(e->NCTWavPlayer1->SampleCount(), before);
        EXPECT_EQ(messages, p.named ? QStringList({"Paste From File|" + pasted +
                                                   " was pasted without its last frame: its last frame was cut short."})
                                    : QStringList());
    }
    // The cases take every way an open can end.
    EXPECT_EQ(seen, std::set<Outcome>({Outcome::Whole, Outcome::LastShort, Outcome::Damaged, Outcome::Converts}));
}

// What follows the audio by how it ends (converter_shapes_tests' table of every source in
// every such shape): the editor opens each as the converter converts it, the same
// samples, the same words.
TEST_F(EditorTest, WhatFollowsTheAudioOpensAsItConverts)
{
    using shapes::End;
    using shapes::Follow;
    using shapes::Outcome;
    frmDialog2 *e = open();
    AudioConverter conv;
    toWav(conv);
    const QString tone = media.file("tone.wav");
    ASSERT_TRUE(media::makeAudio(tone, {"-ac", "2"}, 1.5));
    const struct {
        const char *source;
        End end;
        Follow follow;
    } cases[] = {
        {"lame-vbr.mp3", End::Cut, Follow::Zeros},        {"lame-info.mp3", End::Whole, Follow::Id3v23},
        {"lame-cbr.mp3", End::Torn, Follow::Nothing},     {"pipe.wv", End::Whole, Follow::Junk},
        {"pipe.wv", End::Torn, Follow::Junk},             {"pipe.flac", End::Whole, Follow::Junk},
        {"flac.flac", End::Torn, Follow::Junk},           {"ffmpeg.au", End::Whole, Follow::Junk},
        {"ffmpeg.rf64", End::Cut, Follow::Nothing},       {"pipe.wav", End::Whole, Follow::Tag},
        {"pipe.wav", End::Whole, Follow::Id3v23},
    };
    QHash<QString, shapes::Source> sources;
    for (const shapes::Source &s : shapes::followSources())
        sources.insert(s.name, s);
    std::set<Outcome> seen;
    for (const auto &k : cases) {
        ASSERT_TRUE(sources.contains(k.source)) << k.source;
        const shapes::Source &src = sources[k.source];
        const QString whole = media.file(QStringLiteral("whole-%1").arg(src.name));
        if (!QFileInfo::exists(whole)) {
            ASSERT_TRUE(src.make(tone, whole));
        }
        const QString source = media.file(QStringLiteral("%1-%2-%3").arg(int(k.end)).arg(int(k.follow)).arg(src.name));
        shapes::Ended made;
        ASSERT_TRUE(shapes::make(src, k.end, k.follow, whole, source, made));
        const shapes::Expect want = shapes::expected(src, k.end, k.follow, made);
        seen.insert(want.outcome);
        SCOPED_TRACE((src.name + " " + shapes::name(k.end) + " " + shapes::name(k.follow) + ": " + shapes::name(want.outcome))
                         .toStdString());
        const Converted c = convert(conv, source, source + ".wav");
        messages.clear();
        ASSERT_TRUE(openFile(source));
        if (want.outcome == Outcome::Damaged) {
            EXPECT_EQ(c.error, conv::SourceDamaged) << c.why.toStdString();
            EXPECT_EQ(messages, QStringList({"Open|File has incorrect header information and cannot be edited:\n" + c.why}));
            EXPECT_NE(ED.EditFileName, source);
            continue;
        }
        ASSERT_EQ(c.error, 0) << c.why.toStdString();
        EXPECT_EQ(ED.EditFileName, source);
        EXPECT_EQ(e->NCTWavPlayer1->SampleCount(), c.frames);
        EXPECT_EQ(c.note, note(want.words));
        EXPECT_EQ(messages, c.note.isEmpty() ? QStringList()
                                             : QStringList({"Open|" + source + " was opened " + conv::leftOut(c.note.toStdString())
                                                            + ": " + c.note + "."}));
        if (want.outcome == Outcome::Whole) {
            EXPECT_NEAR(double(c.frames) / 44100, shapes::ffmpegSeconds(whole), 0.005);
        }
    }
    EXPECT_EQ(seen, std::set<Outcome>({Outcome::Whole, Outcome::LastShort, Outcome::Damaged}));
}

// Ogg and Opus end at their last whole page whatever follows; a WMA cut short and followed
// by bytes of no packet is held against what its header states: the editor opens each as
// the converter converts it.
TEST_F(EditorTest, PagesAndPacketsOpenAsTheyConvert)
{
    frmDialog2 *e = open();
    AudioConverter conv;
    toWav(conv);
    const QString tone = media.file("tone.wav");
    ASSERT_TRUE(media::makeAudio(tone, {"-ac", "2"}, 1.5));
    auto encode = [&](const QString &name, const QStringList &codec) {
        const QString to = media.file(name);
        int rc = -1;
        runTool("ffmpeg", QStringList{"-v", "error", "-y", "-i", tone} + codec + QStringList{to}, &rc);
        EXPECT_EQ(rc, 0) << name.toStdString();
        QFile f(to);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray ogg = encode("a.ogg", {"-c:a", "libvorbis"}), opus = encode("a.opus", {"-c:a", "libopus"});
    // Long enough that a tenth of it is more than its last packet.
    const QByteArray wma = encode("a.wma", {"-af", "apad=pad_dur=3", "-c:a", "wmav2"});
    const struct {
        const char *file, *alone;   // the audio alone, for a whole one
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"zeros.ogg", "a.ogg", ogg + QByteArray(64 << 10, '\0'), true},
        {"tagged.opus", "a.opus", opus + shapes::id3v23Tag(100000), true},
        {"cut.wma", "", wma.left(wma.size() * 9 / 10) + shapes::junkBytes(64 << 10, 3), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.file);
        const QString source = media.file(k.file);
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(k.bytes), k.bytes.size());
        f.close();
        const Converted c = convert(conv, source, source + ".wav");
        messages.clear();
        ASSERT_TRUE(openFile(source));
        if (!k.whole) {
            EXPECT_EQ(c.error, conv::SourceDamaged) << c.why.toStdString();
            EXPECT_EQ(messages, QStringList({"Open|File has incorrect header information and cannot be edited:\n" + c.why}));
            continue;
        }
        ASSERT_EQ(c.error, 0) << c.why.toStdString();
        EXPECT_EQ(ED.EditFileName, source);
        EXPECT_EQ(e->NCTWavPlayer1->SampleCount(), c.frames);
        EXPECT_EQ(messages, QStringList());
        EXPECT_NEAR(double(c.frames) / 44100, shapes::ffmpegSeconds(media.file(k.alone)), 0.005);
    }
}
