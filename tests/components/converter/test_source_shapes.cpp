// Sources as other programs write them (lame, flac, oggenc, sox and ffmpeg, to a file or
// to a pipe) in every shape: whole, whole with audio that spells a tag, with the tags
// programs append after the audio, a last frame a few bytes short, cut at a frame and
// then tagged, cut in a frame, overwritten in the middle or at the end. A whole one
// converts to the length ffmpeg decodes of it untagged; one whose last frame alone was
// cut short converts up to it and says so; one that lacks more fails as damaged.
#include "components/converter/ConvTestUtil.h"
#include "components/converter/DecodeFixture.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"

#include "common/AudioShapes.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace convtest;

namespace {

class SourceShapes : public DecodeFixture {
protected:
    void SetUp() override
    {
        DecodeFixture::SetUp();
        if (HasFatalFailure()) return;
        wav = dir.file("tone.wav");
        ASSERT_TRUE(writeTonesWav(wav, 44100, {440.0, 660.0}, 4.0));
    }

    QString wav;
};

const char *words(shapes::Words w)
{
    switch (w) {
    case shapes::Words::None: return "";
    case shapes::Words::LastFrameShort: return conv::LastFrameShort;
    case shapes::Words::LastFrameDamaged: return conv::LastFrameDamaged;
    case shapes::Words::EndCutShort: return conv::EndCutShort;
    }
    return "?";
}

double soxSeconds(const QString &path) { return runTool("soxi", {"-D", path}).trimmed().toDouble(); }

// The file's bytes up to `end`, beside it: what a reader that stops there decodes.
QString upTo(const QString &path, int64_t end)
{
    const QString to = path + ".audio";
    QFile::remove(to);
    QFile::copy(path, to);
    QFile f(to);
    f.resize(end);
    return to;
}

} // namespace

TEST_F(SourceShapes, EverySourceInEveryShapeConvertsOrFailsAsItShould)
{
    using shapes::Outcome;
    for (const shapes::Source &src : shapes::sources()) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(wav, whole)) << src.name.toStdString();
        const double wholeSeconds = shapes::ffmpegSeconds(whole);
        const QList<shapes::Packet> frames = shapes::packets(whole);
        ASSERT_FALSE(frames.isEmpty());
        // The longest a frame of it lasts (TTA: about a second; PCM: what ffprobe reads at once).
        const double frameSeconds = wholeSeconds / frames.size() * 1.5 + 0.03;
        for (shapes::Shape shape : shapes::allShapes()) {
            const Outcome want = shapes::expected(src, shape);
            SCOPED_TRACE((src.name + " " + shapes::name(shape) + ": " + shapes::name(want)).toStdString());
            const QString source = dir.file(QStringLiteral("%1-%2").arg(int(shape)).arg(src.name));
            shapes::Made made;
            if (!shapes::make(src, shape, whole, source, made)) {
                EXPECT_TRUE(shape == shapes::Shape::TagInAudio && src.checksummed);
                continue;
            }
            const QString out = source + ".wav";
            const int code = decode(source, out);
            const QString why = conv.lastErrorText();
            if (want == Outcome::Damaged) {
                EXPECT_EQ(code, conv::SourceDamaged) << why.toStdString();
                EXPECT_FALSE(QFile::exists(out));
                continue;
            }
            ASSERT_EQ(code, 0) << why.toStdString();
            const double seconds = soxSeconds(out);
            switch (want) {
            case Outcome::Whole:
                EXPECT_EQ(conv.lastNote(), QString());
                EXPECT_NEAR(seconds, src.name.endsWith(".flac") && shape == shapes::Shape::TagInAudio
                                         ? shapes::ffmpegSeconds(source) : wholeSeconds,
                            0.005);
                break;
            case Outcome::LastShort:
                EXPECT_EQ(conv.lastNote(), QString::fromLatin1(words(shapes::lastShortWords(src))));
                EXPECT_LE(seconds, wholeSeconds + 0.005);
                EXPECT_GE(seconds, wholeSeconds - frameSeconds);
                break;
            default:
                // What it holds: what the ffmpeg command decodes of the audio before the tags.
                EXPECT_NEAR(seconds, shapes::ffmpegSeconds(made.tagsStart > 0 ? upTo(source, made.tagsStart) : source),
                            frameSeconds);
                break;
            }
        }
    }
}


// What follows the audio (nothing, a tag we know, zeros, junk, an ID3v2 tag without a
// footer) by how the audio ends (whole, its last frame torn, cut in a frame, cut at a
// frame): whole converts to what ffmpeg decodes of the whole file alone; one whose last
// frame is torn converts up to the frame before, saying what is known of it; one cut
// that states its length fails, whatever bytes stand where its audio was.
TEST_F(SourceShapes, WhatFollowsTheAudioIsNeverTakenForIt)
{
    using shapes::Outcome;
    const QString shortWav = dir.file("short.wav");
    ASSERT_TRUE(writeTonesWav(shortWav, 44100, {440.0, 660.0}, 2.0));
    for (const shapes::Source &src : shapes::followSources()) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(shortWav, whole)) << src.name.toStdString();
        const double wholeSeconds = shapes::ffmpegSeconds(whole);
        const QList<shapes::Packet> frames = shapes::packets(whole);
        ASSERT_FALSE(frames.isEmpty());
        const double frameSeconds = wholeSeconds / frames.size() * 1.5 + 0.03;
        for (const shapes::End end : shapes::allEnds())
            for (const shapes::Follow follow : shapes::allFollows()) {
                const QString source = dir.file(QStringLiteral("%1-%2-%3").arg(int(end)).arg(int(follow)).arg(src.name));
                shapes::Ended made;
                ASSERT_TRUE(shapes::make(src, end, follow, whole, source, made));
                const shapes::Expect want = shapes::expected(src, end, follow, made);
                SCOPED_TRACE((src.name + " " + shapes::name(end) + " " + shapes::name(follow) + ": "
                              + shapes::name(want.outcome) + " " + words(want.words))
                                 .toStdString());
                const QString out = source + ".wav";
                const int code = decode(source, out);
                const QString why = conv.lastErrorText();
                if (want.outcome == Outcome::Damaged) {
                    EXPECT_EQ(code, conv::SourceDamaged) << why.toStdString();
                    EXPECT_FALSE(QFile::exists(out));
                    continue;
                }
                ASSERT_EQ(code, 0) << why.toStdString();
                EXPECT_EQ(conv.lastNote(), QString::fromLatin1(words(want.words)));
                const double seconds = soxSeconds(out);
                switch (want.outcome) {
                case Outcome::Whole: EXPECT_NEAR(seconds, wholeSeconds, 0.005); break;
                case Outcome::LastShort:
                    // Up to the frame the end falls in.
                    EXPECT_NEAR(seconds, shapes::ffmpegSeconds(upTo(source, made.lastStart)), frameSeconds);
                    EXPECT_LE(seconds, shapes::ffmpegSeconds(upTo(source, made.kept)) + 0.005);
                    break;
                default:
                    // What the ffmpeg command decodes of the file as it stands; a container's
                    // audio chunk, where what follows fills its place.
                    EXPECT_NEAR(seconds, src.bounded ? wholeSeconds : shapes::ffmpegSeconds(source), frameSeconds);
                    break;
                }
            }
    }
}

// Ogg and Opus end at their last whole page whatever follows it, and say nothing of what
// follows; a WMA cut short is held against the packets and the play time its header states,
// whatever bytes take the place of those cut off.
TEST_F(SourceShapes, PagesAndPacketsEndWhereTheySayWhateverFollows)
{
    const QString shortWav = dir.file("short.wav");
    ASSERT_TRUE(writeTonesWav(shortWav, 44100, {440.0, 660.0}, 3.0));
    auto encode = [&](const QString &name, const QStringList &codec) {
        const QString to = dir.file(name);
        int rc = -1;
        runTool("ffmpeg", QStringList{"-v", "error", "-y", "-i", shortWav} + codec + QStringList{to}, &rc);
        EXPECT_EQ(rc, 0) << name.toStdString();
        QFile f(to);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray ogg = encode("a.ogg", {"-c:a", "libvorbis"});
    const QByteArray opus = encode("a.opus", {"-c:a", "libopus"});
    const QByteArray wma = encode("a.wma", {"-c:a", "wmav2"});
    ASSERT_FALSE(ogg.isEmpty() || opus.isEmpty() || wma.isEmpty());
    const struct {
        const char *name;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"ogg + 64 KiB of zeros", ogg + QByteArray(64 << 10, '\0'), true},
        {"ogg + 1 MiB of junk", ogg + shapes::junkBytes(1 << 20, 5), true},
        {"opus + ID3v2.3 with a 100 KB picture", opus + shapes::id3v23Tag(100000), true},
        {"opus + 64 KiB of junk", opus + shapes::junkBytes(64 << 10, 6), true},
        {"wma cut by a tenth + 64 KiB of junk", wma.left(wma.size() * 9 / 10) + shapes::junkBytes(64 << 10, 1), false},
        {"wma cut by a tenth + 64 KiB of junk (2)", wma.left(wma.size() * 9 / 10) + shapes::junkBytes(64 << 10, 2), false},
        {"wma cut by a tenth + 64 KiB of zeros", wma.left(wma.size() * 9 / 10) + QByteArray(64 << 10, '\0'), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString ext = QString::fromLatin1(k.name).section(' ', 0, 0);
        const QString source = dir.file(QStringLiteral("case.") + ext);
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(k.bytes), k.bytes.size());
        f.close();
        const QString out = source + ".wav";
        QFile::remove(out);
        const int code = decode(source, out);
        const QString why = conv.lastErrorText();
        if (!k.whole) {
            EXPECT_EQ(code, conv::SourceDamaged) << why.toStdString();
            EXPECT_TRUE(why.contains("truncated or damaged")) << why.toStdString();
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        ASSERT_EQ(code, 0) << why.toStdString();
        EXPECT_EQ(conv.lastNote(), QString());
        EXPECT_NEAR(soxSeconds(out), shapes::ffmpegSeconds(dir.file("a." + ext)), 0.005);
    }
}
